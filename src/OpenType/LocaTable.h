#pragma once
// Where each glyph's data start in glyf, one offset more than there are
// glyphs.

#include <cstdint>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Table.h"
#include "util/Ref.h"

namespace OpenType {

class HeadTable;
class MaxpTable;

class LocaTable : public Table {
public:
    LocaTable(Font* font, const HeadTable& head, const MaxpTable& maxp, const Ref<ByteBuffer>& data);
    // Empty, short offsets: the start of a rebuild.
    explicit LocaTable(Font* font);

    Ref<ByteBuffer> fileData() override;
    Tag tag() const override { return "loca"; }

    // 0 for short (halved 16-bit) offsets, 1 for long ones.
    std::int16_t format() const { return format_; }
    const std::vector<std::uint32_t>& offsets() const { return offsets_; }
    // Switches to long offsets for good once an offset passes 65535.
    void addOffset(std::uint32_t offset);

private:
    std::int16_t format_ = 0;
    std::vector<std::uint32_t> offsets_;
};

}  // namespace OpenType
