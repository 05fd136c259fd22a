/*
 * Places the components of a composite glyph in an outline and writes their records in binary
 * form. Placement works on a flat point list: points before start belong to earlier components,
 * and those from start on are transformed by the matrix, then shifted by an offset that is either
 * stored or measured between two points. Writing picks the shortest argument and matrix form that
 * holds the values and sets the flags to match.
 */
#include "OpenType/Component.h"

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/TrueTypeFont.h"

namespace OpenType {

namespace {

// Keeps the low 16 bits, so 40000 becomes -25536 rather than being clamped.
std::int16_t wrap16(std::int64_t value) {
    return std::int16_t(std::uint16_t(std::uint64_t(value)));
}

// Products of 16-bit values fit 64 bits exactly; the arithmetic shift is a
// floor division, so adding half first rounds halves upward.
std::int16_t roundF2Dot14(std::int64_t sum) {
    // A sum of 0x6000 (1.5) gives 0x8000 >> 14 = 2, and -0x6000 gives -0x4000 >> 14 = -1.
    return wrap16((sum + 0x2000) >> 14);
}

void movePoints(FlatOutline& outline, std::size_t start, ComponentOffset offset) {
    if (offset.dx == 0 && offset.dy == 0) return;
    for (std::size_t i = start; i < outline.points.size(); ++i) {
        Point& point = outline.points[i];
        point.x = wrap16(std::int64_t(point.x) + offset.dx);
        point.y = wrap16(std::int64_t(point.y) + offset.dy);
    }
}

bool fitsSignedByte(std::int16_t value) { return value >= -128 && value <= 127; }

}  // namespace

Point ComponentMatrix::apply(const Point& point) const {
    const std::int64_t x = point.x;
    const std::int64_t y = point.y;
    return Point{roundF2Dot14(xx * x + yx * y), roundF2Dot14(xy * x + yy * y), point.onCurve};
}

// The mask drops the flags that describe the record's form, because write works them out anew:
// 0x0227 keeps 0x0204.
Component::Component(TrueTypeFont* font, std::uint16_t glyphIndex, std::uint16_t flags,
                     const ComponentMatrix& matrix)
    : font_(font), glyphIndex_(glyphIndex), keptFlags_(flags & ComponentFlag::KEPT), matrix_(matrix) {}

std::pair<ComponentOffset, Ref<Outline>> Component::placedOutline(const Outline& assembled) const {
    FlatOutline outline;
    // The earlier points go in first so that a matched parent point keeps its index within the
    // whole composite; firstContour then separates them from the result.
    outline.append(assembled);
    const std::size_t start = outline.points.size();
    const std::size_t firstContour = outline.ends.size();
    font_->glyph(glyphIndex_)->appendOutline(outline);
    const ComponentOffset offset = place(outline, start);
    return {offset, outline.toOutline(firstContour)};
}

void Component::transform(FlatOutline& outline, std::size_t start) const {
    if (matrix_.isIdentity()) return;
    for (std::size_t i = start; i < outline.points.size(); ++i) outline.points[i] = matrix_.apply(outline.points[i]);
}

// Writes four, one or two values, or none for the identity, and returns the flag that tells a
// reader which. The off-diagonal test comes first because the shorter forms cannot hold those
// terms; xx = yy = 0x2000 without them takes one value.
std::uint16_t Component::writeMatrix(ByteWriter& writer) const {
    const ComponentMatrix& m = matrix_;
    if (m.xy != 0 || m.yx != 0) {
        writer.writeS16(m.xx);
        writer.writeS16(m.xy);
        writer.writeS16(m.yx);
        writer.writeS16(m.yy);
        return ComponentFlag::WE_HAVE_A_TWO_BY_TWO;
    }
    if (m.xx == m.yy) {
        if (m.xx == 0x4000) return 0;
        writer.writeS16(m.xx);
        return ComponentFlag::WE_HAVE_A_SCALE;
    }
    writer.writeS16(m.xx);
    writer.writeS16(m.yy);
    return ComponentFlag::WE_HAVE_AN_X_AND_Y_SCALE;
}

OffsetComponent::OffsetComponent(TrueTypeFont* font, std::uint16_t glyphIndex, std::uint16_t flags,
                                 const ComponentMatrix& matrix, ComponentOffset offset)
    : Component(font, glyphIndex, flags, matrix), offset_(offset) {}

void OffsetComponent::write(ByteWriter& writer, std::uint16_t extraFlags) const {
    // The flags come first in the record but depend on what follows, so the
    // record is written behind a placeholder.
    ByteWriter flagsSlot(writer, 0);
    writer.advance(2);
    writer.writeU16(glyphIndex());
    std::uint16_t flags = ComponentFlag::ARGS_ARE_XY_VALUES;
    // Both arguments share one width, so dx = 200 makes a dy of 5 a word too.
    if (fitsSignedByte(offset_.dx) && fitsSignedByte(offset_.dy)) {
        writer.writeU8(std::uint8_t(offset_.dx));
        writer.writeU8(std::uint8_t(offset_.dy));
    } else {
        flags |= ComponentFlag::ARG_1_AND_2_ARE_WORDS;
        writer.writeS16(offset_.dx);
        writer.writeS16(offset_.dy);
    }
    flags |= writeMatrix(writer);
    flagsSlot.writeU16(flags | extraFlags | keptFlags());
}

ComponentOffset OffsetComponent::place(FlatOutline& outline, std::size_t start) const {
    // The offset is applied as stored: this program never scales it or rounds
    // it to the grid, whatever the kept flags ask of a rasteriser.
    transform(outline, start);
    movePoints(outline, start, offset_);
    return offset_;
}

AnchorComponent::AnchorComponent(TrueTypeFont* font, std::uint16_t glyphIndex, std::uint16_t flags,
                                 const ComponentMatrix& matrix, std::uint16_t parentPoint,
                                 std::uint16_t childPoint)
    : Component(font, glyphIndex, flags, matrix), parentPoint_(parentPoint), childPoint_(childPoint) {}

void AnchorComponent::write(ByteWriter& writer, std::uint16_t extraFlags) const {
    ByteWriter flagsSlot(writer, 0);
    writer.advance(2);
    writer.writeU16(glyphIndex());
    std::uint16_t flags = 0;
    // Point numbers are unsigned, so the byte form reaches 255 here, not the 127 of an offset.
    if (parentPoint_ <= 255 && childPoint_ <= 255) {
        writer.writeU8(std::uint8_t(parentPoint_));
        writer.writeU8(std::uint8_t(childPoint_));
    } else {
        flags |= ComponentFlag::ARG_1_AND_2_ARE_WORDS;
        writer.writeU16(parentPoint_);
        writer.writeU16(childPoint_);
    }
    flags |= writeMatrix(writer);
    flagsSlot.writeU16(flags | extraFlags | keptFlags());
}

ComponentOffset AnchorComponent::place(FlatOutline& outline, std::size_t start) const {
    // The matrix must come first: the offset is measured from where the transform leaves the child
    // point.
    transform(outline, start);
    ActivityScope activity("calculating points positions");
    // A parent must lie before start. With start 0 there is none, so a first component placed this
    // way throws.
    if (parentPoint_ >= start)
        throw Exception("Matched glyph attachment point " + decimalText(parentPoint_) + " too large in composite glyph");
    if (childPoint_ >= outline.points.size() - start)
        throw Exception("New glyph attachment point " + decimalText(childPoint_) + " too large in composite glyph");
    const Point& parent = outline.points[parentPoint_];
    const Point& child = outline.points[start + childPoint_];
    // Parent (100, 50) and child (30, 70) give (70, -20), which brings the child onto the parent.
    const ComponentOffset offset{wrap16(std::int64_t(parent.x) - child.x), wrap16(std::int64_t(parent.y) - child.y)};
    movePoints(outline, start, offset);
    return offset;
}

}  // namespace OpenType
