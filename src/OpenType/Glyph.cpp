/*
 * Carries the state glyphs share, namely box, metrics and program, from a reader to a writer and
 * into the font-wide tables. A box that was read counts as stale until it is recomputed, and a
 * program that was read stays in its source buffer until instructions() is called. The writing and
 * outline functions here produce nothing by themselves.
 */
#include "OpenType/Glyph.h"

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/HeadTable.h"
#include "OpenType/HheaTable.h"
#include "OpenType/MaxpTable.h"

namespace OpenType {

Glyph::Glyph(TrueTypeFont* font, const util::String& name, const HorizontalMetric& metric)
    : font_(font), name_(name), metric_(metric) {}

Glyph::~Glyph() = default;

void Glyph::write(ByteWriter&) const {}

void Glyph::writeUpdated(ByteWriter& writer, bool keepStored) {
    // Recomputing overwrites the values that were read, so they can be kept only while the box is
    // still stale.
    if (keepStored && boxStale_)
        keepStoredBox();
    else
        updateBoundingBox();
    write(writer);
}

Ref<Outline> Glyph::outline() const { return makeRef<Outline>(); }

void Glyph::appendOutline(FlatOutline&) const {}

Ref<ByteBuffer> Glyph::instructions() const {
    // The first call copies the program out; from then on writeProgram and programSize use that
    // copy and no longer the source bytes.
    if (programInSource_) {
        program_ = makeRef<ByteBuffer>(source_->data() + programOffset_, programLength_);
        programInSource_ = false;
    }
    return program_;
}

void Glyph::updateBoundingBox() {
    box_ = tightBox().value_or(BoundingBox{});
    boxStale_ = false;
}

std::uint16_t Glyph::programSize() const {
    if (programInSource_) return programLength_;
    return program_ ? std::uint16_t(program_->size()) : 0;
}

void Glyph::readBox(ByteReader& reader) {
    box_.xMin = reader.readS16();
    box_.yMin = reader.readS16();
    box_.xMax = reader.readS16();
    box_.yMax = reader.readS16();
    boxStale_ = true;
}

void Glyph::writeBox(ByteWriter& writer) const {
    writer.writeS16(box_.xMin);
    writer.writeS16(box_.yMin);
    writer.writeS16(box_.xMax);
    writer.writeS16(box_.yMax);
}

void Glyph::readProgram(ByteReader& reader) {
    programLength_ = reader.readU16();
    programOffset_ = reader.position();
    reader.skip(programLength_);
    // Holding the buffer keeps the noted offset usable after the reader is gone.
    source_ = reader.buffer();
    program_.reset();
    programInSource_ = true;
}

void Glyph::writeProgram(ByteWriter& writer) const {
    if (programInSource_) {
        writer.writeU16(programLength_);
        writer.writeBytes(source_->data() + programOffset_, programLength_);
        return;
    }
    const std::uint32_t size = program_ ? program_->size() : 0;
    // The length field would silently cut a longer program.
    if (size > 0xFFFF) throw Exception("Glyph program of " + decimalText(size) + " bytes is too long");
    writer.writeU16(std::uint16_t(size));
    if (program_) writer.writeBuffer(program_);
}

void Glyph::addToMaxp(MaxpTable& maxp) {
    maxp.update({.instructionSize = programSize(), .componentDepth = 1});
}

void Glyph::addToHead(HeadTable& head) {
    // The values read from the font must not reach the font-wide box, so a stale box is recomputed
    // first.
    if (boxStale_) updateBoundingBox();
    if (isEmpty()) return;
    head.updateBox(box_.xMin, box_.yMin, box_.xMax, box_.yMax);
}

void Glyph::addToHhea(HheaTable& hhea) {
    if (boxStale_) updateBoundingBox();
    if (isEmpty()) {
        hhea.updateAdvance(metric_.advanceWidth);
        return;
    }
    // hhea keeps these as 16-bit values; out-of-range sums wrap as they would there.
    const std::uint16_t width = std::uint16_t(std::uint16_t(box_.xMax) - std::uint16_t(box_.xMin));
    // The bearing is taken as unsigned so that the sums wrap modulo 65536. With advance 500,
    // bearing -20 and width 400, it becomes 65516; the right bearing is then 120 and the extent
    // 380.
    const std::uint16_t bearing = std::uint16_t(metric_.leftSideBearing);
    const auto rightBearing = std::int16_t(std::uint16_t(metric_.advanceWidth - bearing - width));
    const auto extent = std::int16_t(std::uint16_t(bearing + width));
    hhea.update(metric_.advanceWidth, metric_.leftSideBearing, rightBearing, extent);
}

}  // namespace OpenType
