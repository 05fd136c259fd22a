#pragma once
// The glyphs of a font once its glyph data are extracted: the empty Glyph
// (no outline), SimpleGlyph (contours of points) and CompositeGlyph (other
// glyphs placed by offsets or matched points). Each carries its name, its
// horizontal metric and its program, recomputes its box from its outline,
// writes itself back in one canonical encoding and contributes to the
// font-wide extremes of maxp, head and hhea.

#include "OpenType/ByteBuffer.h"
#include "OpenType/HmtxTable.h"
#include "OpenType/Outline.h"
#include "util/Ref.h"
#include "util/String.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace OpenType {

class ByteReader;
class ByteWriter;
class Component;
class HeadTable;
class HheaTable;
class MaxpTable;
class TrueTypeFont;

// Point flags of the glyph data format.
namespace PointFlag {
constexpr std::uint8_t ON_CURVE_POINT = 0x01;
constexpr std::uint8_t X_SHORT_VECTOR = 0x02;
constexpr std::uint8_t Y_SHORT_VECTOR = 0x04;
constexpr std::uint8_t REPEAT_FLAG = 0x08;
constexpr std::uint8_t X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR = 0x10;
constexpr std::uint8_t Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR = 0x20;
}  // namespace PointFlag

class Glyph : public util::Object {
public:
    // The empty glyph: box (0, 0, 0, 0), no program.
    Glyph(TrueTypeFont* font, const util::String& name, const HorizontalMetric& metric);

    // Appends the glyph's data; the empty glyph has none.
    virtual void write(ByteWriter& writer) const;
    // Settles the box, as stored when keepStored and the box is stale,
    // otherwise recomputed, then writes the glyph.
    virtual void writeUpdated(ByteWriter& writer, bool keepStored);
    virtual void addToMaxp(MaxpTable& maxp);
    virtual void addToHead(HeadTable& head);
    virtual void addToHhea(HheaTable& hhea);
    ~Glyph() override;
    virtual bool isEmpty() const { return true; }
    virtual bool isComposite() const { return false; }
    virtual std::uint16_t pointCount() const { return 0; }
    virtual std::uint16_t contourCount() const { return 0; }
    // None for glyphs that are not composite.
    virtual const std::vector<Ref<Component>>* components() const { return nullptr; }
    // Shared with the glyph where it stores one: unshare before changing it.
    virtual Ref<Outline> outline() const;
    // The same outline, without keeping it where outline() would: for a
    // reader that looks at each glyph once.
    virtual Ref<Outline> passingOutline() const { return outline(); }
    // Appends the outline's points and contour ends, as outline() would give
    // them, without making an Outline where the glyph has none yet.
    virtual void appendOutline(FlatOutline& outline) const;
    // The extent of the outline's points, which lets a composite find its box
    // from its components' without assembling them; none where the glyph
    // cannot tell it without assembling its own.
    virtual std::optional<PointExtent> pointExtent() const { return PointExtent{}; }
    Ref<ByteBuffer> instructions() const;
    // 1 for glyphs that are not composite.
    virtual std::uint16_t componentDepth() const { return 1; }

    const util::String& name() const { return name_; }
    const HorizontalMetric& metric() const { return metric_; }
    TrueTypeFont* font() const { return font_; }
    const BoundingBox& box() const { return box_; }
    bool isBoxStale() const { return boxStale_; }

    // None removes the program.
    void setInstructions(const Ref<ByteBuffer>& program) {
        program_ = program;
        programInSource_ = false;
    }
    // The tight box of the outline, or (0, 0, 0, 0) without contours.
    void updateBoundingBox();
    // The box as stored in the font stands for the outline's from now on.
    void keepStoredBox() { boxStale_ = false; }

protected:
    // Program bytes counted in maxp; 0 without a program.
    std::uint16_t programSize() const;
    bool hasProgram() const { return programInSource_ || program_; }
    // The common header after numberOfContours: the box as stored, stale.
    void readBox(ByteReader& reader);
    void writeBox(ByteWriter& writer) const;
    // Reads instructionLength and passes over the bytes, which stay in the
    // glyph data until they are asked for or written.
    void readProgram(ByteReader& reader);
    // instructionLength and the bytes.
    void writeProgram(ByteWriter& writer) const;
    // The tight box of the outline; none without points.
    virtual std::optional<BoundingBox> tightBox() const { return std::nullopt; }
    void setBox(const BoundingBox& box) {
        box_ = box;
        boxStale_ = false;
    }

    // The glyph data the glyph was read from, for what is decoded only when
    // needed; none for glyphs made from outlines.
    Ref<ByteBuffer> source_;

private:
    mutable Ref<ByteBuffer> program_;
    // The program is the programLength_ bytes at programOffset_ of source_.
    mutable bool programInSource_ = false;
    std::uint16_t programLength_ = 0;
    std::uint32_t programOffset_ = 0;
    TrueTypeFont* font_;
    util::String name_;
    HorizontalMetric metric_;
    BoundingBox box_;
    bool boxStale_ = false;
};

class SimpleGlyph : public Glyph {
public:
    // Parses the glyph from just after numberOfContours (contourCount > 0),
    // leaving the reader after its last byte.
    SimpleGlyph(TrueTypeFont* font, const util::String& name, const HorizontalMetric& metric,
                std::int16_t contourCount, ByteReader& reader);
    // A glyph of the given outline (at least one contour, each with a
    // point) and program, its box computed from the outline.
    SimpleGlyph(TrueTypeFont* font, const util::String& name, const HorizontalMetric& metric,
                const Ref<Outline>& outline, const Ref<ByteBuffer>& program);

    void write(ByteWriter& writer) const override;
    // Decodes the points once for both the box and the data.
    void writeUpdated(ByteWriter& writer, bool keepStored) override;
    void addToMaxp(MaxpTable& maxp) override;
    bool isEmpty() const override { return false; }
    std::uint16_t pointCount() const override;
    std::uint16_t contourCount() const override;
    // Decoded from the glyph data on first use and kept.
    Ref<Outline> outline() const override;
    void appendOutline(FlatOutline& outline) const override;
    std::optional<PointExtent> pointExtent() const override;

protected:
    std::optional<BoundingBox> tightBox() const override;

private:
    // The tight box of the points just decoded into outline.
    std::optional<BoundingBox> boxOfDecoded(const FlatOutline& outline) const;
    // Checks the point data as decoding them would, without decoding them.
    void readPoints(std::int16_t contourCount, ByteReader& reader);
    // The points of the glyph data, pointCount_ of them; notes their extent
    // and whether the data are in the writer's encoding.
    void decodePoints(Point* points) const;
    // The glyph data, the points re-encoded from flat unless the data are
    // known to be in the writer's encoding already (flat may then be null).
    void writeDecoded(ByteWriter& writer, const FlatOutline* flat) const;

    // Ordered to pack the object, one for every glyph of the font.
    enum class Canonical : std::uint8_t { Unknown, Yes, No };
    mutable Canonical canonical_ = Canonical::Unknown;
    std::uint16_t pointCount_ = 0;
    std::uint16_t contourCount_ = 0;
    mutable std::optional<PointExtent> extent_;
    // Where endPtsOfContours and the flags start in source_, and where the
    // point data end.
    std::uint32_t endsOffset_ = 0;
    mutable Ref<Outline> outline_;
    std::uint32_t flagsOffset_ = 0;
    std::uint32_t pointsEnd_ = 0;
};

class CompositeGlyph : public Glyph {
public:
    // Parses the glyph from just after numberOfContours (-1), leaving the
    // reader after its last byte.
    CompositeGlyph(TrueTypeFont* font, const util::String& name, const HorizontalMetric& metric, ByteReader& reader);
    ~CompositeGlyph() override;

    void write(ByteWriter& writer) const override;
    void addToMaxp(MaxpTable& maxp) override;
    bool isEmpty() const override { return false; }
    bool isComposite() const override { return true; }
    // The counts and the depth follow the components down to simple glyphs;
    // they throw when a glyph contains itself, when the depth exceeds
    // maxComponentDepth, or when the totals exceed 16 bits.
    std::uint16_t pointCount() const override;
    std::uint16_t contourCount() const override;
    const std::vector<Ref<Component>>* components() const override { return &components_; }
    // Assembled on first use and kept, since composites of composites would
    // otherwise assemble their parts again for every glyph that uses them.
    Ref<Outline> passingOutline() const override;
    Ref<Outline> outline() const override;
    void appendOutline(FlatOutline& outline) const override;
    std::optional<PointExtent> pointExtent() const override { return std::nullopt; }
    std::uint16_t componentDepth() const override;
    // Does to the other glyphs and to the font what writing this glyph with
    // writeUpdated(keepStored) would do to them: resolves it, assembles the
    // composites among its components and counts its points. Composites so
    // settled may then be written on several threads at once, once the
    // simple glyphs are written.
    void settleForWriting(bool keepStored) const;

    // The deepest componentDepth accepted. Real fonts stay far below it; the
    // limit keeps hostile nesting from exhausting time or stack.
    static constexpr unsigned maxComponentDepth = 64;

protected:
    // Assembled without keeping the outline: only composites of composites
    // keep theirs.
    std::optional<BoundingBox> tightBox() const override;

private:
    enum class Resolution : std::uint8_t { Pending, InProgress, Done };
    struct Frame;

    // Works out the counts and depths of this glyph and of the composites
    // below it, without recursion, so neither a cycle nor a long chain can
    // exhaust the stack.
    void resolve() const;
    void finish(Frame& frame) const;
    static util::String cycleMessage(const std::vector<Frame>& stack, const CompositeGlyph* repeated,
                                     std::uint16_t index);
    static util::String nestingMessage();
    // Appends the components' placed points, after resolving.
    void assemble(FlatOutline& outline) const;
    // Counts the assembled points against the font's bound, once per glyph
    // whether the outline is kept or not.
    void countPoints() const;

    // Ordered to pack the object, one for every composite of the font.
    mutable bool counted_ = false;
    mutable Resolution resolution_ = Resolution::Pending;
    mutable std::uint16_t points_ = 0;
    mutable std::uint16_t contours_ = 0;
    mutable std::uint16_t depth_ = 0;
    std::vector<Ref<Component>> components_;
    mutable Ref<Outline> assembled_;
};

}  // namespace OpenType
