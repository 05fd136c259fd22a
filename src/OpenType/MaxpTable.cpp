/*
 * Reads the maxp table into its 16-bit fields, writes them back, and recomputes those that depend
 * on the glyphs. Reading and writing go through one field list, which fixes the layout for both. A
 * rebuild needs startRefresh first and then update for each glyph: update only raises values, so
 * maxima left from before would otherwise survive.
 */
#include "OpenType/MaxpTable.h"

#include <algorithm>
#include <cassert>

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"

namespace OpenType {

namespace {

constexpr std::uint32_t tableVersion = 0x00010000;

}  // namespace

template <class Visit>
void MaxpTable::eachField(Visit visit) {
    // Pointers, so that a visitor can assign the members; reordering them changes the file layout.
    for (std::uint16_t* field : {&numGlyphs_, &maxPoints_, &maxContours_, &maxCompositePoints_,
                                 &maxCompositeContours_, &maxZones_, &maxTwilightPoints_, &maxStorage_,
                                 &maxFunctionDefs_, &maxInstructionDefs_, &maxStackElements_,
                                 &maxSizeOfInstructions_, &maxComponentElements_, &maxComponentDepth_})
        visit(*field);
}

MaxpTable::MaxpTable(Font* font, const Ref<ByteBuffer>& data) : Table(font) {
    ByteReader reader(data);
    std::uint32_t version = reader.readU32();
    // Version 0.5 (0x00005000), which carries only the glyph count, is refused here too.
    if (version != tableVersion) throw Exception("Unknown maxp table version number: " + hexText(version));
    eachField([&](std::uint16_t& field) { field = reader.readU16(); });
}

Ref<ByteBuffer> MaxpTable::fileData() {
    ByteWriter writer;
    writer.writeU32(tableVersion);
    eachField([&](std::uint16_t& field) { writer.writeU16(field); });
    // 4 bytes of version and 14 fields of 2 make 32.
    assert(writer.position() == tableSize);
    return writer.buffer();
}

// The zone count is derived from the values held now, so set the twilight points beforehand: 0
// zones become 2 with 16 twilight points, 1 with none.
void MaxpTable::startRefresh(std::uint16_t glyphCount) {
    numGlyphs_ = glyphCount;
    // Every glyph program runs in zone 1, the glyph's; zone 0, the twilight
    // zone, is there where twilight points are. A font that declares no
    // zones, or more than the two there are, is refused by sanitisers.
    maxZones_ = maxTwilightPoints_ != 0 || maxZones_ >= 2 ? 2 : 1;
    maxPoints_ = maxContours_ = maxCompositePoints_ = maxCompositeContours_ = 0;
    maxSizeOfInstructions_ = maxComponentElements_ = maxComponentDepth_ = 0;
}

// Limits left at 0 change nothing, and glyph order does not matter: 40 points, then 25, leave 40.
void MaxpTable::update(const GlyphLimits& glyph) {
    maxPoints_ = std::max(maxPoints_, glyph.points);
    maxContours_ = std::max(maxContours_, glyph.contours);
    maxCompositePoints_ = std::max(maxCompositePoints_, glyph.compositePoints);
    maxCompositeContours_ = std::max(maxCompositeContours_, glyph.compositeContours);
    maxSizeOfInstructions_ = std::max(maxSizeOfInstructions_, glyph.instructionSize);
    maxComponentElements_ = std::max(maxComponentElements_, glyph.componentElements);
    maxComponentDepth_ = std::max(maxComponentDepth_, glyph.componentDepth);
}

}  // namespace OpenType
