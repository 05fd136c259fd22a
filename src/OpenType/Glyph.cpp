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

Ref<Outline> Glyph::outline() const { return makeRef<Outline>(); }

void Glyph::updateBoundingBox() {
    box_ = outline()->box().value_or(BoundingBox{});
    boxStale_ = false;
}

std::uint16_t Glyph::programSize() const {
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

void Glyph::writeProgram(ByteWriter& writer) const {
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
    const std::uint16_t bearing = std::uint16_t(metric_.leftSideBearing);
    const auto rightBearing = std::int16_t(std::uint16_t(metric_.advanceWidth - bearing - width));
    const auto extent = std::int16_t(std::uint16_t(bearing + width));
    hhea.update(metric_.advanceWidth, metric_.leftSideBearing, rightBearing, extent);
}

}  // namespace OpenType
