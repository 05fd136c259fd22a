/*
 * Reads and writes glyphs built from other glyphs, and works out their totals, box and outline on
 * request. Parsing only stores the component records; point count, contour count and nesting depth
 * come from resolve(), which walks the component tree, rejects cycles and excessive nesting, and
 * stores its results in each composite it finishes. assemble() relies on that check before it
 * recurses through appendOutline() and outline(), so nested composites keep their assembled
 * outlines. The results are caches filled from const methods, and countPoints() needs the resolved
 * total.
 */
#include "OpenType/Glyph.h"

#include "OpenType/ByteStream.h"
#include "OpenType/Component.h"
#include "OpenType/Exception.h"
#include "OpenType/MaxpTable.h"
#include "OpenType/TrueTypeFont.h"

#include <algorithm>

namespace OpenType {

namespace {

// Without a scale flag the matrix stays the identity and nothing is read. If several flags are
// set, the first one tested decides how many values are consumed. The values are signed 2.14, so
// 0x2000 is 0.5 and 0xC000 is -1.0.
ComponentMatrix readMatrix(ByteReader& reader, std::uint16_t flags) {
    ComponentMatrix matrix;
    if (flags & ComponentFlag::WE_HAVE_A_SCALE) {
        matrix.xx = matrix.yy = reader.readS16();
    } else if (flags & ComponentFlag::WE_HAVE_AN_X_AND_Y_SCALE) {
        matrix.xx = reader.readS16();
        matrix.yy = reader.readS16();
    } else if (flags & ComponentFlag::WE_HAVE_A_TWO_BY_TWO) {
        matrix.xx = reader.readS16();
        matrix.xy = reader.readS16();
        matrix.yx = reader.readS16();
        matrix.yy = reader.readS16();
    }
    return matrix;
}

Ref<Component> readComponent(TrueTypeFont* font, ByteReader& reader, std::uint16_t flags) {
    const std::uint16_t glyphIndex = reader.readU16();
    const bool words = flags & ComponentFlag::ARG_1_AND_2_ARE_WORDS;
    // The arguments are kept raw and unsigned here because their meaning depends on
    // ARGS_ARE_XY_VALUES: the byte 0xFE is point number 254 for an anchor, but -2 as an offset.
    // They must be read before the matrix, which follows them in the record.
    const std::uint16_t first = words ? reader.readU16() : reader.readU8();
    const std::uint16_t second = words ? reader.readU16() : reader.readU8();
    const ComponentMatrix matrix = readMatrix(reader, flags);
    if (!(flags & ComponentFlag::ARGS_ARE_XY_VALUES))
        return makeRef<AnchorComponent>(font, glyphIndex, flags, matrix, first, second);
    // Offsets are signed in either width.
    const auto signedArgument = [words](std::uint16_t raw) {
        return words ? std::int16_t(raw) : std::int16_t(std::int8_t(std::uint8_t(raw)));
    };
    return makeRef<OffsetComponent>(font, glyphIndex, flags, matrix,
                                    ComponentOffset{signedArgument(first), signedArgument(second)});
}

}  // namespace

// The reader must stand at the bounding box, past the contour count that write() puts out as -1.
// At least one component is read, whatever the data.
CompositeGlyph::CompositeGlyph(TrueTypeFont* font, const util::String& name, const HorizontalMetric& metric,
                               ByteReader& reader)
    : Glyph(font, name, metric) {
    readBox(reader);
    std::uint16_t flags = 0;
    do {
        flags = reader.readU16();
        components_.push_back(readComponent(font, reader, flags));
    } while (flags & ComponentFlag::MORE_COMPONENTS);
    // flags still holds the last record's flags, so an instruction flag on an earlier component
    // has no effect; write() accordingly sets it on the last one only.
    if (flags & ComponentFlag::WE_HAVE_INSTRUCTIONS) readProgram(reader);
}

CompositeGlyph::~CompositeGlyph() = default;

void CompositeGlyph::write(ByteWriter& writer) const {
    writer.writeS16(-1);
    writeBox(writer);
    for (std::size_t i = 0; i < components_.size(); ++i) {
        std::uint16_t extra = 0;
        if (i + 1 < components_.size())
            extra = ComponentFlag::MORE_COMPONENTS;
        else if (hasProgram())
            extra = ComponentFlag::WE_HAVE_INSTRUCTIONS;
        components_[i]->write(writer, extra);
    }
    if (hasProgram()) writeProgram(writer);
}

void CompositeGlyph::addToMaxp(MaxpTable& maxp) {
    if (isBoxStale()) updateBoundingBox();
    // maxp fields are 16 bits wide, so a larger component count is held at 65535 rather than
    // wrapped: 70000 would otherwise become 4464.
    const auto elements = std::uint16_t(std::min<std::size_t>(components_.size(), 0xFFFF));
    maxp.update({.compositePoints = pointCount(),
                 .compositeContours = contourCount(),
                 .instructionSize = programSize(),
                 .componentElements = elements,
                 .componentDepth = componentDepth()});
}

std::uint16_t CompositeGlyph::pointCount() const {
    resolve();
    return points_;
}

std::uint16_t CompositeGlyph::contourCount() const {
    resolve();
    return contours_;
}

std::uint16_t CompositeGlyph::componentDepth() const {
    resolve();
    return depth_;
}

// The result is cached only once assembly and counting have succeeded, so after an exception the
// next call starts over.
Ref<Outline> CompositeGlyph::outline() const {
    if (assembled_) return assembled_;
    FontScope scope(font()->name());
    FlatOutline assembled;
    assemble(assembled);
    countPoints();
    assembled_ = assembled.toOutline();
    return assembled_;
}

// Like outline(), but a newly assembled result goes to the caller without being kept on this
// glyph. Nested composites still cache theirs, since assemble() reaches them through outline().
Ref<Outline> CompositeGlyph::passingOutline() const {
    if (assembled_) return assembled_;
    FontScope scope(font()->name());
    FlatOutline assembled;
    assemble(assembled);
    countPoints();
    return assembled.toOutline();
}

void CompositeGlyph::appendOutline(FlatOutline& outline) const { outline.append(*this->outline()); }

std::optional<BoundingBox> CompositeGlyph::tightBox() const {
    // No countPoints() is needed here: outline() counts before it sets assembled_.
    if (assembled_) return assembled_->box();
    FontScope scope(font()->name());
    resolve();
    // Components that are only moved move their points' extent with them,
    // unless a coordinate could wrap; when the extent settles the box, the
    // points need not be assembled.
    PointExtent extent;
    bool moved = true;
    for (const Ref<Component>& component : components_) {
        // A scaled component changes its extent's shape, and an anchored one has no offset until
        // its points are in place, so either forces full assembly.
        if (!component->matrix().isIdentity() || component->parentPoint() >= 0) {
            moved = false;
            break;
        }
        // For example, a part spanning x 0 to 100 with dx 20 contributes 20 to 120.
        const std::optional<PointExtent> part = font()->glyph(component->glyphIndex())->pointExtent();
        const ComponentOffset offset = component->offsetArguments();
        const std::optional<PointExtent> placed = part ? part->moved({offset.dx, offset.dy}) : std::nullopt;
        if (!placed) {
            moved = false;
            break;
        }
        extent.add(*placed);
    }
    if (moved && extent.isEmpty()) {
        countPoints();
        return std::nullopt;
    }
    if (std::optional<BoundingBox> box = moved ? extent.tightBox() : std::nullopt) {
        countPoints();
        return box;
    }
    // The buffer is reused by later calls on this thread, hence the clear. Nested composites
    // assemble in outline()'s own local buffer, not in this one.
    thread_local FlatOutline assembled;
    assembled.clear();
    assemble(assembled);
    countPoints();
    return OpenType::tightBox(assembled);
}

void CompositeGlyph::assemble(FlatOutline& outline) const {
    // Resolving first bounds the recursion below by maxComponentDepth.
    resolve();
    for (const Ref<Component>& component : components_) {
        // start marks where this component's points begin. place() transforms from there on, while
        // the points before it stay put and can serve as parents for point matching.
        const std::size_t start = outline.points.size();
        font()->glyph(component->glyphIndex())->appendOutline(outline);
        component->place(outline, start);
    }
}

// Does the work that writing depends on in advance: totals are resolved, and composite components
// get their outlines cached so that later assembly reuses them.
void CompositeGlyph::settleForWriting(bool keepStored) const {
    // The box as stored is written, and nothing is assembled.
    if (keepStored && isBoxStale()) return;
    resolve();
    for (const Ref<Component>& component : components_) {
        const Ref<Glyph> part = font()->glyph(component->glyphIndex());
        if (part->isComposite()) part->outline();
    }
    // Every way to the box counts the points, unless the outline was
    // assembled and counted already.
    if (!assembled_) countPoints();
}

// Reports this glyph's total to the font at most once, however many ways its outline or box is
// requested. points_ must already be resolved.
void CompositeGlyph::countPoints() const {
    if (counted_) return;
    font()->countAssembledPoints(points_);
    counted_ = true;
}

// One level of the walk in resolve(), which keeps its own stack instead of recursing.
struct CompositeGlyph::Frame {
    const CompositeGlyph* glyph;
    std::int32_t index;  // the glyph index it was reached by; -1 where the walk began
    std::size_t next = 0;
    // Wide enough for any number of components a glyf table can hold.
    std::uint64_t points = 0;
    std::uint64_t contours = 0;
    std::uint32_t deepest = 0;  // largest componentDepth among the components so far
};

// Only the loop itself is listed, not the path leading to it. If 3 uses 5, 5 uses 7 and 7 uses 5,
// the text is "5 -> 7 -> 5". The starting frame has index -1; it can be in the loop only as the
// repeated glyph, so index stands in for it.
util::String CompositeGlyph::cycleMessage(const std::vector<Frame>& stack, const CompositeGlyph* repeated,
                                          std::uint16_t index) {
    util::String path;
    bool inCycle = false;
    for (const auto& frame : stack) {
        if (frame.glyph == repeated) inCycle = true;
        if (inCycle) path += decimalText(frame.index < 0 ? index : frame.index) + " -> ";
    }
    path += decimalText(index);
    return "Composite glyph " + decimalText(index) + " refers to itself through its components (" + path + ")";
}

util::String CompositeGlyph::nestingMessage() {
    return "Composite glyph components are nested more than " + decimalText(maxComponentDepth) + " levels deep";
}

// Acts on the frame's glyph, which need not be this one. All limits are checked before anything is
// stored, so the narrowing casts lose nothing and a rejected glyph is never marked Done. With a
// deepest component of depth 2, the glyph gets depth 3.
void CompositeGlyph::finish(Frame& frame) const {
    if (frame.points > 0xFFFF) throw Exception("Composite glyph has more than 65535 points");
    if (frame.contours > 0xFFFF) throw Exception("Composite glyph has more than 65535 contours");
    if (frame.deepest + 1 > maxComponentDepth) throw Exception(nestingMessage());
    frame.glyph->points_ = std::uint16_t(frame.points);
    frame.glyph->contours_ = std::uint16_t(frame.contours);
    frame.glyph->depth_ = std::uint16_t(frame.deepest + 1);
    frame.glyph->resolution_ = Resolution::Done;
}

// Walks depth first. Pending glyphs are entered, InProgress ones are on the stack, and Done ones
// supply their stored totals, so a composite used twice is walked once but counted twice.
void CompositeGlyph::resolve() const {
    if (resolution_ == Resolution::Done) return;
    FontScope scope(font()->name());
    std::vector<Frame> stack;
    // A failure must not leave glyphs marked in progress, or a later request
    // would take them for a cycle.
    struct Unwind {
        std::vector<Frame>& stack;
        ~Unwind() {
            for (const Frame& frame : stack) frame.glyph->resolution_ = Resolution::Pending;
        }
    } unwind{stack};

    resolution_ = Resolution::InProgress;
    stack.push_back(Frame{this, -1});
    while (!stack.empty()) {
        // This reference is invalid after a push or pop, so both branches that change the stack
        // leave the iteration without using it again.
        Frame& frame = stack.back();
        if (frame.next == frame.glyph->components_.size()) {
            finish(frame);
            const CompositeGlyph* done = frame.glyph;
            stack.pop_back();
            if (stack.empty()) break;
            stack.back().points += done->points_;
            stack.back().contours += done->contours_;
            stack.back().deepest = std::max<std::uint32_t>(stack.back().deepest, done->depth_);
            continue;
        }
        // Advancing before descending makes the walk resume at the following component when the
        // child's frame is popped.
        const Component& component = *frame.glyph->components_[frame.next++];
        const Ref<Glyph> child = font()->glyph(component.glyphIndex());
        const auto* composite = child->isComposite() ? static_cast<const CompositeGlyph*>(child.get()) : nullptr;
        // An InProgress composite is an ancestor still on the stack, so reaching it again closes a
        // cycle.
        if (composite && composite->resolution_ == Resolution::InProgress)
            throw Exception(cycleMessage(stack, composite, component.glyphIndex()));
        if (composite && composite->resolution_ == Resolution::Pending) {
            // Each composite frame adds a level, so a taller stack is already too deep.
            if (stack.size() > maxComponentDepth) throw Exception(nestingMessage());
            composite->resolution_ = Resolution::InProgress;
            stack.push_back(Frame{composite, component.glyphIndex()});
            continue;
        }
        // Reached only by simple glyphs and finished composites, so these calls start no nested
        // walk for a composite.
        frame.points += child->pointCount();
        frame.contours += child->contourCount();
        frame.deepest = std::max<std::uint32_t>(frame.deepest, child->componentDepth());
    }
}

}  // namespace OpenType
