#include "preview/GlyphAtSize.h"

#include "OpenType/ByteStream.h"
#include "OpenType/Component.h"
#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/HeadTable.h"
#include "OpenType/HheaTable.h"
#include "OpenType/TrueTypeFont.h"

#include <cstdlib>
#include <memory>

namespace preview {

namespace {

// Whatever the glyph data say, the metrics come from these tables; a table
// too short for the field is treated as absent, as renderers do.
struct VerticalMetrics {
    std::int32_t topSideBearing = 0;
    std::int32_t advanceHeight = 0;
};

// Where a font's vertical metrics come from, read once: vmtx where the font
// has a usable one, or else the ascender and descender to stand between.
struct VerticalSource {
    Ref<OpenType::ByteBuffer> vmtx;
    std::uint32_t longMetrics = 0;
    std::int32_t ascender = 0;
    std::int32_t descender = 0;

    explicit VerticalSource(OpenType::TrueTypeFont& font) {
        if (readVmtx(font)) return;
        Ref<OpenType::Table> os2 = font.table("OS/2", false);
        const Ref<OpenType::ByteBuffer> os2Data = os2 ? os2->fileData() : Ref<OpenType::ByteBuffer>();
        if (os2Data && os2Data->size() >= 78) {
            OpenType::ByteReader reader(os2Data);
            reader.skip(68);
            ascender = reader.readS16();
            descender = reader.readS16();
        } else {
            Ref<OpenType::HheaTable> hhea = font.hhea();
            ascender = hhea->ascender();
            descender = hhea->descender();
        }
    }

    bool readVmtx(OpenType::TrueTypeFont& font) {
        Ref<OpenType::Table> vhea = font.table("vhea", false);
        Ref<OpenType::Table> table = font.table("vmtx", false);
        if (!vhea || !table) return false;
        const Ref<OpenType::ByteBuffer> header = vhea->fileData();
        if (header->size() < 36) return false;
        OpenType::ByteReader counts(header);
        counts.skip(34);
        const std::uint32_t count = counts.readU16();
        const Ref<OpenType::ByteBuffer> data = table->fileData();
        if (count == 0 || data->size() < 4 * count) return false;
        vmtx = data;
        longMetrics = count;
        return true;
    }

    // Without vertical metrics the glyph stands between the typographic (or
    // else the horizontal) ascender and descender. The bearing is stored in
    // 16 bits, the height as an unsigned 16-bit distance, as renderers keep
    // them.
    VerticalMetrics of(std::uint16_t index, std::int32_t yMax) const {
        VerticalMetrics metrics;
        if (!vmtx) {
            metrics.topSideBearing = static_cast<std::int16_t>(static_cast<std::uint16_t>(ascender - yMax));
            metrics.advanceHeight = static_cast<std::uint16_t>(std::abs(ascender - descender));
            return metrics;
        }
        OpenType::ByteReader reader(vmtx);
        const std::uint32_t entry = index < longMetrics ? index : longMetrics - 1;
        reader.skip(4 * entry);
        metrics.advanceHeight = reader.readU16();
        metrics.topSideBearing = reader.readS16();
        if (index >= longMetrics) {
            // Glyphs past the long entries keep the last advance and have a
            // bearing of their own, or 0 where the table stops early.
            const std::uint64_t at = 4ull * longMetrics + 2ull * (index - longMetrics);
            metrics.topSideBearing = 0;
            if (at + 2 <= vmtx->size()) {
                OpenType::ByteReader bearing(vmtx);
                bearing.skip(static_cast<std::uint32_t>(at));
                metrics.topSideBearing = bearing.readS16();
            }
        }
        return metrics;
    }
};

using Phantoms = std::array<FontUnitPosition, PhantomCount>;

Phantoms ownPhantoms(const VerticalSource& source, std::uint16_t index, const OpenType::Glyph& glyph) {
    // An empty glyph has no box in the glyph data; renderers take zeros.
    const OpenType::BoundingBox box = glyph.isEmpty() ? OpenType::BoundingBox{} : glyph.box();
    const OpenType::HorizontalMetric& metric = glyph.metric();
    const VerticalMetrics vertical = source.of(index, box.yMax);
    Phantoms points;
    points[LeftSideBearingPoint] = {box.xMin - metric.leftSideBearing, 0};
    points[AdvancePoint] = {points[LeftSideBearingPoint].x + metric.advanceWidth, 0};
    points[TopPoint] = {0, box.yMax + vertical.topSideBearing};
    points[BottomPoint] = {0, points[TopPoint].y - vertical.advanceHeight};
    return points;
}

// The last flagged component wins, just as loadComposite lets each flagged one overwrite the
// phantom points. Keep the two in step, or phantomPoints and scaledGlyph would disagree. The
// result points into the glyph's own list, so the glyph has to be held while it is used.
const OpenType::Component* metricsComponent(const OpenType::Glyph& glyph) {
    const OpenType::Component* chosen = nullptr;
    if (const auto* components = glyph.components())
        for (const Ref<OpenType::Component>& component : *components)
            if (component->keptFlags() & OpenType::ComponentFlag::USE_MY_METRICS) chosen = component.get();
    return chosen;
}

// Follows USE_MY_METRICS down; the depth was checked by the caller through
// componentDepth, which refuses cycles.
Phantoms phantomsOf(OpenType::TrueTypeFont& font, std::uint16_t index) {
    Ref<OpenType::Glyph> glyph = font.glyph(index);
    if (const OpenType::Component* component = metricsComponent(*glyph))
        return phantomsOf(font, component->glyphIndex());
    return ownPhantoms(VerticalSource(font), index, *glyph);
}

// Widens 14 fraction bits to the 16 that mulFix expects: 1.0 is 16384 before and 65536 after.
std::int32_t fixedOf(std::int16_t f2dot14) { return std::int32_t(f2dot14) * 4; }

// Loads glyphs the way an unhinted renderer does, in 26.6.
class Scaler {
public:
    Scaler(OpenType::TrueTypeFont& font, const VerticalSource& vertical, std::int32_t scale)
        : font_(font), vertical_(vertical), scale_(scale) {}

    void load(std::uint16_t index, GlyphAtSize& glyph, std::array<Position, PhantomCount>& phantoms) {
        Ref<OpenType::Glyph> source = font_.glyph(index);
        const Phantoms own = ownPhantoms(vertical_, index, *source);
        for (unsigned i = 0; i < PhantomCount; ++i) phantoms[i] = scaled(own[i]);
        if (const auto* components = source->components()) {
            loadComposite(*components, glyph, phantoms);
            return;
        }
        const Ref<OpenType::Outline> outline = source->outline();
        for (const OpenType::Contour& contour : outline->contours()) {
            for (const OpenType::Point& point : contour.points) {
                PreviewPoint scaledPoint;
                scaledPoint.unhinted = {mulFix(point.x, scale_), mulFix(point.y, scale_)};
                scaledPoint.onCurve = point.onCurve;
                glyph.points.push_back(scaledPoint);
            }
            glyph.contourEnds.push_back(static_cast<std::uint16_t>(glyph.points.size() - 1));
        }
    }

private:
    Position scaled(FontUnitPosition p) const { return {mulFix(p.x, scale_), mulFix(p.y, scale_)}; }

    void loadComposite(const std::vector<Ref<OpenType::Component>>& components, GlyphAtSize& glyph,
                       std::array<Position, PhantomCount>& phantoms) {
        // Two origins are needed for point matching: parent numbers count from the start of this
        // composite, child numbers from the start of the component just loaded.
        const std::size_t compositeStart = glyph.points.size();
        for (const Ref<OpenType::Component>& component : components) {
            const std::size_t base = glyph.points.size();
            std::array<Position, PhantomCount> componentPhantoms;
            load(component->glyphIndex(), glyph, componentPhantoms);
            // Taken before the transform and offset, so the component's matrix and placement do
            // not move the borrowed phantom points.
            if (component->keptFlags() & OpenType::ComponentFlag::USE_MY_METRICS) phantoms = componentPhantoms;
            // Must precede offsetOf: a matched child point is measured where the matrix has put
            // it. The offset is added afterwards, so the matrix does not act on it.
            transform(*component, glyph, base);
            const Position offset = offsetOf(*component, glyph, compositeStart, base);
            for (std::size_t i = base; i < glyph.points.size(); ++i) {
                glyph.points[i].unhinted.x += offset.x;
                glyph.points[i].unhinted.y += offset.y;
            }
        }
    }

    // The matrix acts on the scaled points, each product rounded.
    void transform(const OpenType::Component& component, GlyphAtSize& glyph, std::size_t base) const {
        const OpenType::ComponentMatrix& m = component.matrix();
        if (m.isIdentity()) return;
        for (std::size_t i = base; i < glyph.points.size(); ++i) {
            Position& p = glyph.points[i].unhinted;
            // The copy is needed because p.x is overwritten before p.y is worked out from the old
            // x. With xy = 1, yx = -1 and the others 0, the point (64, 0) becomes (0, 64).
            const Position was = p;
            p.x = mulFix(was.x, fixedOf(m.xx)) + mulFix(was.y, fixedOf(m.yx));
            p.y = mulFix(was.x, fixedOf(m.xy)) + mulFix(was.y, fixedOf(m.yy));
        }
    }

    Position offsetOf(const OpenType::Component& component, const GlyphAtSize& glyph, std::size_t compositeStart,
                      std::size_t base) const {
        // A negative parent point means the component is placed by an offset instead of by
        // matching points.
        if (component.parentPoint() < 0) {
            // The component-offset scaling some fonts ask for needs a
            // vector length this helper does not reproduce; the offsets are
            // taken as given, which is what nearly every font means.
            const OpenType::ComponentOffset offset = component.offsetArguments();
            return {mulFix(offset.dx, scale_), mulFix(offset.dy, scale_)};
        }
        // With the composite starting at 10 and the component at 14, parent 2 and child 1 are
        // points 12 and 15, and the result moves 15 onto 12.
        const std::size_t parent = compositeStart + static_cast<std::size_t>(component.parentPoint());
        const std::size_t child = base + static_cast<std::size_t>(component.childPoint());
        OpenType::FontScope scope(font_.name());
        // Only points of earlier components qualify as parents, because this component's own
        // points have not been placed yet.
        if (parent >= base)
            throw OpenType::Exception("Matched glyph attachment point " +
                                      util::String::fromInt(component.parentPoint()) + " too large in composite glyph");
        if (child >= glyph.points.size())
            throw OpenType::Exception("New glyph attachment point " + util::String::fromInt(component.childPoint()) +
                                      " too large in composite glyph");
        const Position to = glyph.points[parent].unhinted;
        const Position from = glyph.points[child].unhinted;
        return {to.x - from.x, to.y - from.y};
    }

    OpenType::TrueTypeFont& font_;
    const VerticalSource& vertical_;
    std::int32_t scale_;
};

}  // namespace

std::array<FontUnitPosition, PhantomCount> phantomPoints(OpenType::TrueTypeFont& font, std::uint16_t index) {
    font.glyph(index)->componentDepth();
    return phantomsOf(font, index);
}

// Gives the 16.16 factor from font units to 26.6 pixels, rounded to nearest; the shift by 22 is 6
// bits for 26.6 plus 16 for the factor. 12 ppem at 2048 units per em gives 24576, and 2048 units
// then scale to 768, which is 12 pixels. unitsPerEm must not be 0.
std::int32_t scaleFor(unsigned ppem, std::uint16_t unitsPerEm) {
    const std::uint64_t numerator = (std::uint64_t(ppem) << 22) + unitsPerEm / 2;
    return static_cast<std::int32_t>(numerator / unitsPerEm);
}

// Multiplies by a 16.16 factor, rounding halves away from zero. Working on the magnitude keeps
// both signs symmetrical: 1 times 0x8000 gives 1, and -1 times 0x8000 gives -1, where adding the
// half to a negative product and shifting would give 0.
std::int32_t mulFix(std::int32_t a, std::int32_t b) {
    const std::int64_t product = std::int64_t(a) * b;
    const std::uint64_t magnitude = product < 0 ? 0 - std::uint64_t(product) : std::uint64_t(product);
    const auto rounded = static_cast<std::int64_t>((magnitude + 0x8000) >> 16);
    return static_cast<std::int32_t>(product < 0 ? -rounded : rounded);
}

struct GlyphScaler::Tables {
    VerticalSource vertical;
    std::int32_t ascender = 0;
    std::int32_t descender = 0;

    explicit Tables(OpenType::TrueTypeFont& font) : vertical(font) {
        Ref<OpenType::HheaTable> hhea = font.hhea();
        ascender = hhea->ascender();
        descender = hhea->descender();
    }
};

GlyphScaler::GlyphScaler(OpenType::TrueTypeFont& font) : font_(font) {}

GlyphScaler::~GlyphScaler() = default;

void GlyphScaler::scale(std::uint16_t index, unsigned ppem, GlyphAtSize& glyph) {
    Ref<OpenType::Glyph> source = font_.glyph(index);
    // Both throw for cycles, runaway nesting and more than 16 bits of
    // points, before the loader below follows the components.
    source->componentDepth();
    source->pointCount();
    // The lists keep their room for the next glyph.
    std::vector<PreviewPoint> points = std::move(glyph.points);
    std::vector<std::uint16_t> contourEnds = std::move(glyph.contourEnds);
    std::vector<util::String> warnings = std::move(glyph.warnings);
    std::vector<HeightLine> heightLines = std::move(glyph.heightLines);
    std::vector<ControlValueRow> controlValues = std::move(glyph.controlValues);
    glyph = GlyphAtSize();
    points.clear();
    contourEnds.clear();
    warnings.clear();
    heightLines.clear();
    controlValues.clear();
    glyph.points = std::move(points);
    glyph.contourEnds = std::move(contourEnds);
    glyph.warnings = std::move(warnings);
    glyph.heightLines = std::move(heightLines);
    glyph.controlValues = std::move(controlValues);
    glyph.name = source->name();
    glyph.index = index;
    glyph.ppem = ppem;
    glyph.unitsPerEm = font_.head()->unitsPerEm();
    {
        OpenType::FontScope scope(font_.name());
        if (glyph.unitsPerEm == 0) throw OpenType::Exception("The font's unitsPerEm is 0");
        if (ppem == 0) throw OpenType::Exception("A size of 0 ppem cannot be drawn");
        // Beyond this the scale leaves 16.16; no real font comes near it.
        if ((std::uint64_t(ppem) << 22) / glyph.unitsPerEm > 0x7FFFFFFF)
            throw OpenType::Exception("A size of " + util::String::fromUnsigned(ppem) + " ppem is too large for " +
                                      util::String::fromUnsigned(glyph.unitsPerEm) + " units per em");
    }
    // The tables are read where the first glyph first needs them, so that a
    // font lacking one fails there as it would without them kept.
    if (!tables_) tables_ = std::make_unique<Tables>(font_);
    const std::int32_t scale = scaleFor(ppem, glyph.unitsPerEm);
    std::array<Position, PhantomCount> phantoms;
    Scaler(font_, tables_->vertical, scale).load(index, glyph, phantoms);
    for (PreviewPoint& point : glyph.points) point.hinted = point.unhinted;
    for (unsigned i = 0; i < PhantomCount; ++i) {
        glyph.phantoms[i].unhinted = glyph.phantoms[i].hinted = phantoms[i];
        glyph.phantoms[i].onCurve = false;
    }
    glyph.hintedAdvance = glyph.unhintedAdvance();
    glyph.ascender = mulFix(tables_->ascender, scale);
    glyph.descender = mulFix(tables_->descender, scale);
}

GlyphAtSize scaledGlyph(OpenType::TrueTypeFont& font, std::uint16_t index, unsigned ppem) {
    GlyphAtSize glyph;
    GlyphScaler(font).scale(index, ppem, glyph);
    return glyph;
}

}  // namespace preview
