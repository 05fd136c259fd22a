#pragma once
// The font header: font-wide box, units and the loca format.

#include <cstdint>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Table.h"
#include "util/Ref.h"

namespace OpenType {

class LocaTable;

class HeadTable : public Table {
public:
    // The whole table as written; bytes after it are ignored when reading.
    static constexpr std::uint32_t tableSize = 54;

    HeadTable(Font* font, const Ref<ByteBuffer>& data);

    // tableSize bytes, checkSumAdjustment 0 (the container patches it) and
    // the proper magic number whatever was read.
    Ref<ByteBuffer> fileData() override;
    Tag tag() const override { return "head"; }

    std::uint32_t fontRevision() const { return fontRevision_; }
    std::uint32_t magicNumber() const { return magicNumber_; }
    std::uint16_t flags() const { return flags_; }
    std::uint16_t unitsPerEm() const { return unitsPerEm_; }
    std::int64_t created() const { return created_; }
    std::int64_t modified() const { return modified_; }
    std::int16_t xMin() const { return xMin_; }
    std::int16_t yMin() const { return yMin_; }
    std::int16_t xMax() const { return xMax_; }
    std::int16_t yMax() const { return yMax_; }
    std::uint16_t macStyle() const { return macStyle_; }
    std::uint16_t lowestRecPPEM() const { return lowestRecPPEM_; }
    std::int16_t fontDirectionHint() const { return fontDirectionHint_; }
    std::int16_t indexToLocFormat() const { return indexToLocFormat_; }
    std::int16_t glyphDataFormat() const { return glyphDataFormat_; }

    // Recomputes the box from every non-empty glyph (each calls updateBox
    // through its addToHead(HeadTable&)) and takes the format of the newly
    // built loca. Glyphs is any sequence of pointer-like glyph handles.
    template <class Glyphs>
    void refresh(const Glyphs& glyphs, const LocaTable& loca) {
        startBoxRefresh();
        for (const auto& glyph : glyphs)
            if (!glyph->isEmpty()) glyph->addToHead(*this);
        finishRefresh(loca);
    }
    void startBoxRefresh();
    // A font with no outline at all gets a zero box.
    void finishRefresh(const LocaTable& loca);
    // Widens the box to include a glyph's box.
    void updateBox(std::int16_t xMin, std::int16_t yMin, std::int16_t xMax, std::int16_t yMax);

private:
    // In file order, after the 32-bit version 1.0; checkSumAdjustment, which
    // follows fontRevision, is not kept.
    std::uint32_t fontRevision_ = 0;  // 16.16 fixed point, the maker's own numbering
    std::uint32_t magicNumber_ = 0;   // as read; the proper one is written
    std::uint16_t flags_ = 0;         // bits
    std::uint16_t unitsPerEm_ = 0;    // font units per em
    std::int64_t created_ = 0;        // seconds since 1904
    std::int64_t modified_ = 0;       // seconds since 1904, kept as read
    // The box of all outlines, in font units.
    std::int16_t xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;
    std::uint16_t macStyle_ = 0;          // bits
    std::uint16_t lowestRecPPEM_ = 0;     // pixels per em
    std::int16_t fontDirectionHint_ = 0;  // -2 to 2
    std::int16_t indexToLocFormat_ = 0;   // 0: 16-bit loca offsets, 1: 32-bit
    std::int16_t glyphDataFormat_ = 0;    // always 0

    // Outlines added since the refresh started.
    std::uint32_t boxesAdded_ = 0;
};

}  // namespace OpenType
