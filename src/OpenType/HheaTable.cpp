/*
 * Reads and rewrites the 36-byte horizontal header and gathers its extremes from the glyphs. A
 * rebuild runs startRefresh, then updateAdvance or update for each glyph, then finishRefresh. The
 * number of full hmtx entries is not part of that pass: the HmtxTable rebuild sets it, so it must
 * run before fileData for the two tables to agree.
 */
#include "OpenType/HheaTable.h"

#include <algorithm>
#include <cassert>

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"

namespace OpenType {

namespace {
constexpr std::uint32_t tableVersion = 0x00010000;
constexpr std::uint32_t reservedWords = 4;
}  // namespace

HheaTable::HheaTable(Font* font, const Ref<ByteBuffer>& data) : Table(font) {
    ByteReader reader(data);
    std::uint32_t version = reader.readU32();
    if (version != tableVersion) throw Exception("Unknown table version number " + hexText(version));
    ascender_ = reader.readS16();
    descender_ = reader.readS16();
    lineGap_ = reader.readS16();
    advanceWidthMax_ = reader.readU16();
    minLeftSideBearing_ = reader.readS16();
    minRightSideBearing_ = reader.readS16();
    xMaxExtent_ = reader.readS16();
    caretSlopeRise_ = reader.readS16();
    caretSlopeRun_ = reader.readS16();
    caretOffset_ = reader.readS16();
    // Two bytes for each reserved word, 8 in all, which leaves the reader at metricDataFormat.
    reader.skip(2 * reservedWords);
    metricDataFormat_ = reader.readS16();
    if (metricDataFormat_ != 0) throw Exception("Unknown metric data format: " + decimalText(metricDataFormat_));
    numberOfHMetrics_ = reader.readU16();
}

Ref<ByteBuffer> HheaTable::fileData() {
    ByteWriter writer;
    writer.writeU32(tableVersion);
    writer.writeS16(ascender_);
    writer.writeS16(descender_);
    writer.writeS16(lineGap_);
    writer.writeU16(advanceWidthMax_);
    writer.writeS16(minLeftSideBearing_);
    writer.writeS16(minRightSideBearing_);
    writer.writeS16(xMaxExtent_);
    writer.writeS16(caretSlopeRise_);
    writer.writeS16(caretSlopeRun_);
    writer.writeS16(caretOffset_);
    for (std::uint32_t i = 0; i < reservedWords; ++i) writer.writeU16(0);
    writer.writeS16(metricDataFormat_);
    writer.writeU16(numberOfHMetrics_);
    assert(writer.position() == tableSize);
    return writer.buffer();
}

void HheaTable::startRefresh() {
    // Zero is low enough for an unsigned maximum, while the signed values below need the ends of
    // their range. Ascender, descender, line gap and caret values stay as read, since no glyph
    // changes them.
    advanceWidthMax_ = 0;
    minLeftSideBearing_ = minRightSideBearing_ = 32767;
    xMaxExtent_ = -32768;
    outlinesAdded_ = 0;
}

void HheaTable::finishRefresh() {
    // Judged by outlines, not glyphs: a font of empty glyphs keeps its advance maximum but has no
    // bearings to report.
    if (outlinesAdded_ == 0) minLeftSideBearing_ = minRightSideBearing_ = xMaxExtent_ = 0;
}

void HheaTable::updateAdvance(std::uint16_t advanceWidth) {
    advanceWidthMax_ = std::max(advanceWidthMax_, advanceWidth);
}

// An outline of advance 600, bearings 50 and 20 and extent 580, beside an empty glyph of advance
// 700, gives a maximum advance of 700 and leaves 50, 20 and 580 to the outline alone.
void HheaTable::update(std::uint16_t advanceWidth, std::int16_t leftSideBearing, std::int16_t rightSideBearing,
                       std::int16_t extent) {
    updateAdvance(advanceWidth);
    minLeftSideBearing_ = std::min(minLeftSideBearing_, leftSideBearing);
    minRightSideBearing_ = std::min(minRightSideBearing_, rightSideBearing);
    xMaxExtent_ = std::max(xMaxExtent_, extent);
    ++outlinesAdded_;
}

}  // namespace OpenType
