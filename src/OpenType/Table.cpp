/*
 * Turns tags into display text and passes table warnings on to the font.
 */
#include "OpenType/Table.h"

#include <utility>

#include "OpenType/Exception.h"
#include "OpenType/Font.h"

namespace OpenType {

util::String Tag::text() const {
    std::size_t length = 4;
    while (length > 1 && bytes[length - 1] == ' ') --length;
    // The length is passed because the array has no terminating zero.
    return util::String(reinterpret_cast<const char*>(bytes.data()), length);
}

// With a null font the message is dropped.
void Table::warn(const util::String& message) const {
    if (font_) font_->warning(makeRef<Exception>(message));
}

RawTable::RawTable(Font* font, Tag tag, Ref<ByteBuffer> data) : Table(font), tag_(tag), data_(std::move(data)) {}

}  // namespace OpenType
