/*
 * Keeps glyph offsets in bytes whatever the file's format, so short entries are doubled on reading
 * (100 becomes 200) and halved on writing.
 */
#include "OpenType/LocaTable.h"

#include "OpenType/ByteStream.h"
#include "OpenType/HeadTable.h"
#include "OpenType/MaxpTable.h"

namespace OpenType {

LocaTable::LocaTable(Font* font, const HeadTable& head, const MaxpTable& maxp, const Ref<ByteBuffer>& data)
    : Table(font), format_(head.indexToLocFormat()) {
    ByteReader reader(data);
    // Widened before adding, so 65535 glyphs give 65536 entries instead of wrapping to 0.
    std::uint32_t count = std::uint32_t(maxp.numGlyphs()) + 1;
    offsets_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        offsets_.push_back(format_ == 1 ? reader.readU32() : std::uint32_t(reader.readU16()) * 2);
}

LocaTable::LocaTable(Font* font) : Table(font) {}

void LocaTable::addOffset(std::uint32_t offset) {
    offsets_.push_back(offset);
    // Earlier offsets need no change, as the format applies to the whole table only when fileData
    // writes it.
    if (offset > 0xFFFF) format_ = 1;
}

Ref<ByteBuffer> LocaTable::fileData() {
    ByteWriter writer;
    for (std::uint32_t offset : offsets_) {
        // Halving drops the lowest bit, so short offsets must be even to survive.
        if (format_ == 1)
            writer.writeU32(offset);
        else
            writer.writeU16(static_cast<std::uint16_t>(offset >> 1));
    }
    return writer.buffer();
}

}  // namespace OpenType
