#pragma once
// The parts of a composite glyph: another glyph of the font, transformed by a
// 2x2 matrix of 2.14 values and placed either by an offset or by matching one
// of its points to a point of the components before it.

#include "OpenType/Outline.h"
#include "util/Ref.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace OpenType {

class ByteWriter;
class TrueTypeFont;

// Component flags of the glyph data format.
namespace ComponentFlag {
constexpr std::uint16_t ARG_1_AND_2_ARE_WORDS = 0x0001;
constexpr std::uint16_t ARGS_ARE_XY_VALUES = 0x0002;
constexpr std::uint16_t ROUND_XY_TO_GRID = 0x0004;
constexpr std::uint16_t WE_HAVE_A_SCALE = 0x0008;
constexpr std::uint16_t MORE_COMPONENTS = 0x0020;
constexpr std::uint16_t WE_HAVE_AN_X_AND_Y_SCALE = 0x0040;
constexpr std::uint16_t WE_HAVE_A_TWO_BY_TWO = 0x0080;
constexpr std::uint16_t WE_HAVE_INSTRUCTIONS = 0x0100;
constexpr std::uint16_t USE_MY_METRICS = 0x0200;
constexpr std::uint16_t OVERLAP_COMPOUND = 0x0400;
constexpr std::uint16_t SCALED_COMPONENT_OFFSET = 0x0800;
constexpr std::uint16_t UNSCALED_COMPONENT_OFFSET = 0x1000;
// Carried through unchanged; nothing here acts on them.
constexpr std::uint16_t KEPT = 0x1E04;
}  // namespace ComponentFlag

// 2.14 values (0x4000 = 1.0) in the file order xscale, scale01, scale10,
// yscale: x' = xx x + yx y, y' = xy x + yy y.
struct ComponentMatrix {
    std::int16_t xx = 0x4000;
    std::int16_t xy = 0;
    std::int16_t yx = 0;
    std::int16_t yy = 0x4000;

    bool isIdentity() const { return xx == 0x4000 && xy == 0 && yx == 0 && yy == 0x4000; }
    // Rounded to the nearest font unit, halves toward positive infinity, and
    // wrapped to 16 bits.
    Point apply(const Point& point) const;

    friend bool operator==(const ComponentMatrix&, const ComponentMatrix&) = default;
};

struct ComponentOffset {
    std::int16_t dx = 0;
    std::int16_t dy = 0;

    friend bool operator==(const ComponentOffset&, const ComponentOffset&) = default;
};

class Component : public util::Object {
public:
    // Writes the component record with extraFlags (MORE_COMPONENTS,
    // WE_HAVE_INSTRUCTIONS) added to the flags its own form needs.
    virtual void write(ByteWriter& writer, std::uint16_t extraFlags) const = 0;
    ~Component() override = default;
    // The component glyph's outline, transformed and moved into place next to
    // the outline assembled from the components before this one. The result
    // is a private copy. Throws when the glyph index is out of range or a
    // matched point does not exist.
    std::pair<ComponentOffset, Ref<Outline>> placedOutline(const Outline& assembled) const;
    // The same in place: the component glyph's points were appended to the
    // assembled points at start, and are transformed and moved there.
    virtual ComponentOffset place(FlatOutline& outline, std::size_t start) const = 0;
    // -1 for components placed by offset.
    virtual std::int32_t parentPoint() const = 0;
    virtual std::int32_t childPoint() const = 0;
    // (0, 0) for components placed by matching points.
    virtual ComponentOffset offsetArguments() const = 0;

    TrueTypeFont* font() const { return font_; }
    std::uint16_t glyphIndex() const { return glyphIndex_; }
    std::uint16_t keptFlags() const { return keptFlags_; }
    const ComponentMatrix& matrix() const { return matrix_; }

protected:
    Component(TrueTypeFont* font, std::uint16_t glyphIndex, std::uint16_t flags, const ComponentMatrix& matrix);

    // Applies the matrix to the points from start on.
    void transform(FlatOutline& outline, std::size_t start) const;
    // Flags for the matrix form, after writing the glyph index and arguments.
    std::uint16_t writeMatrix(ByteWriter& writer) const;

private:
    TrueTypeFont* font_;
    std::uint16_t glyphIndex_;
    std::uint16_t keptFlags_;
    ComponentMatrix matrix_;
};

class OffsetComponent : public Component {
public:
    OffsetComponent(TrueTypeFont* font, std::uint16_t glyphIndex, std::uint16_t flags, const ComponentMatrix& matrix,
                    ComponentOffset offset);

    void write(ByteWriter& writer, std::uint16_t extraFlags) const override;
    ComponentOffset place(FlatOutline& outline, std::size_t start) const override;
    std::int32_t parentPoint() const override { return -1; }
    std::int32_t childPoint() const override { return -1; }
    ComponentOffset offsetArguments() const override { return offset_; }

private:
    ComponentOffset offset_;
};

class AnchorComponent : public Component {
public:
    AnchorComponent(TrueTypeFont* font, std::uint16_t glyphIndex, std::uint16_t flags, const ComponentMatrix& matrix,
                    std::uint16_t parentPoint, std::uint16_t childPoint);

    void write(ByteWriter& writer, std::uint16_t extraFlags) const override;
    ComponentOffset place(FlatOutline& outline, std::size_t start) const override;
    std::int32_t parentPoint() const override { return parentPoint_; }
    std::int32_t childPoint() const override { return childPoint_; }
    ComponentOffset offsetArguments() const override { return {}; }

private:
    std::uint16_t parentPoint_;
    std::uint16_t childPoint_;
};

}  // namespace OpenType
