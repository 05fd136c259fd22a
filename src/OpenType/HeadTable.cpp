/*
 * Reads and rewrites the 54-byte font header and rebuilds its font-wide box from the glyphs. The
 * constructor and fileData go through the same fields in the same order, so a field changed in one
 * must change in the other. A rebuild runs startBoxRefresh, updateBox for each outline, then
 * finishRefresh, which needs a loca that already holds its last offset, since addOffset can still
 * change the format.
 */
#include "OpenType/HeadTable.h"

#include <algorithm>
#include <cassert>

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/LocaTable.h"

namespace OpenType {

namespace {
constexpr std::uint32_t tableVersion = 0x00010000;
constexpr std::uint32_t magic = 0x5F0F3CF5;
}  // namespace

HeadTable::HeadTable(Font* font, const Ref<ByteBuffer>& data) : Table(font) {
    ByteReader reader(data);
    std::uint32_t version = reader.readU32();
    if (version != tableVersion) throw Exception("Unknown table version " + hexText(version));
    fontRevision_ = reader.readU32();
    reader.skip(4);  // checkSumAdjustment is recomputed on every write
    magicNumber_ = reader.readU32();
    // Only a warning, because fileData writes the proper number whatever was read.
    if (magicNumber_ != magic) warn("Invalid magic number: " + hexText(magicNumber_));
    flags_ = reader.readU16();
    unitsPerEm_ = reader.readU16();
    created_ = reader.readS64();
    modified_ = reader.readS64();
    xMin_ = reader.readS16();
    yMin_ = reader.readS16();
    xMax_ = reader.readS16();
    yMax_ = reader.readS16();
    macStyle_ = reader.readU16();
    lowestRecPPEM_ = reader.readU16();
    fontDirectionHint_ = reader.readS16();
    if (fontDirectionHint_ < -2 || fontDirectionHint_ > 2)
        throw Exception("Undefined font direction hint value: " + decimalText(fontDirectionHint_));
    indexToLocFormat_ = reader.readS16();
    // LocaTable takes its entry width from this value and treats anything but 1 as short, so other
    // values must stop here.
    if (indexToLocFormat_ != 0 && indexToLocFormat_ != 1)
        throw Exception("Unknown index to location format: " + decimalText(indexToLocFormat_));
    glyphDataFormat_ = reader.readS16();
    if (glyphDataFormat_ != 0) throw Exception("Unknown glyph data format: " + decimalText(glyphDataFormat_));
}

Ref<ByteBuffer> HeadTable::fileData() {
    ByteWriter writer;
    writer.writeU32(tableVersion);
    writer.writeU32(fontRevision_);
    writer.writeU32(0);
    writer.writeU32(magic);
    writer.writeU16(flags_);
    writer.writeU16(unitsPerEm_);
    writer.writeS64(created_);
    writer.writeS64(modified_);
    writer.writeS16(xMin_);
    writer.writeS16(yMin_);
    writer.writeS16(xMax_);
    writer.writeS16(yMax_);
    writer.writeU16(macStyle_);
    writer.writeU16(lowestRecPPEM_);
    writer.writeS16(fontDirectionHint_);
    writer.writeS16(indexToLocFormat_);
    writer.writeS16(glyphDataFormat_);
    assert(writer.position() == tableSize);
    return writer.buffer();
}

void HeadTable::startBoxRefresh() {
    // The limits start inverted so that the first box replaces all four: (10, -200, 500, 700) and
    // then (-30, 0, 450, 720) leave (-30, -200, 500, 720).
    xMin_ = yMin_ = 32767;
    xMax_ = yMax_ = -32768;
    boxesAdded_ = 0;
}

void HeadTable::finishRefresh(const LocaTable& loca) {
    // With no box added the limits are still inverted, and would be written that way.
    if (boxesAdded_ == 0) xMin_ = yMin_ = xMax_ = yMax_ = 0;
    indexToLocFormat_ = loca.format();
}

void HeadTable::updateBox(std::int16_t xMin, std::int16_t yMin, std::int16_t xMax, std::int16_t yMax) {
    xMin_ = std::min(xMin_, xMin);
    yMin_ = std::min(yMin_, yMin);
    xMax_ = std::max(xMax_, xMax);
    yMax_ = std::max(yMax_, yMax);
    ++boxesAdded_;
}

}  // namespace OpenType
