#pragma once
// One glyph at one size as the preview shows it: every point before and
// after the glyph's programs, in 26.6 pixels, with what the programs touched.
// Whatever runs the programs fills it; scaledGlyph fills the part before
// them straight from the font, which is also a glyph nobody hinted.

#include "preview/Rendering.h"
#include "util/String.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace OpenType {
class TrueTypeFont;
}

namespace preview {

// 26.6: 64 units are one pixel; y grows upwards, as in the font.
struct Position {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const Position&, const Position&) = default;
};

struct PreviewPoint {
    Position unhinted;  // scaled, before any program ran
    Position hinted;    // as the programs left it
    // As a renderer takes it after hinting (FLIPPT and its kin may have
    // changed it); the outline before hinting is drawn with it too.
    bool onCurve = true;
    bool touchedX = false;
    bool touchedY = false;
    // Moves that FreeType's version 40 left out in backward compatibility:
    // a move in x, or one in y after both interpolations had run.
    bool ignoredX = false;
    bool ignoredY = false;
};

// The phantom points in TrueType's order, numbered n to n + 3 after the n
// outline points.
enum Phantom : unsigned { LeftSideBearingPoint, AdvancePoint, TopPoint, BottomPoint, PhantomCount };

// A control value the glyph's programs aligned a point to, where it asks
// the point to go: a height (a horizontal line) or, measured along x, a
// vertical line, in the coordinates of the hinted points.
struct HeightLine {
    std::uint32_t controlValue = 0;
    bool vertical = false;
    std::int64_t at = 0;  // 26.6
    // Measured from a reference point (MIRP) rather than from 0 (MIAP);
    // its number when it is a point of the outline.
    bool relative = false;
    std::optional<std::uint32_t> fromPoint;
};

// A control value as the control value program left it at the size.
struct ControlValueRow {
    std::uint32_t index = 0;
    std::int32_t value = 0;  // 26.6
    std::string name;        // empty when the font came with no names
};

struct GlyphAtSize {
    util::String name;  // absent when the font names no glyphs
    std::uint16_t index = 0;
    unsigned ppem = 0;
    std::uint16_t unitsPerEm = 0;
    // The outline's points in TrueType's numbering (a composite's assembled
    // points), and the number of the last point of each contour.
    std::vector<PreviewPoint> points;
    std::vector<std::uint16_t> contourEnds;
    std::array<PreviewPoint, PhantomCount> phantoms;
    // The advance a renderer uses after hinting; the unhinted one is the
    // distance between the unhinted first two phantom points.
    std::int32_t hintedAdvance = 0;
    // FreeType's version 40 ran the glyph in backward compatibility, which
    // leaves most moves in x out.
    bool backwardCompatibility = false;
    // The font's ascender and descender at this size, so that pictures of
    // several glyphs share their rows.
    std::int32_t ascender = 0;
    std::int32_t descender = 0;
    // The rendering the pictures show, and how the programs asked for the
    // hinted outline to be scan converted (the outline before hinting is
    // converted as that of a glyph loaded without hinting).
    RenderMode render = RenderMode::Mono;
    ScanConversion scan;
    std::vector<util::String> warnings;
    // What the glyph's programs aligned to, and the values they read, by
    // index; empty when nobody watched.
    std::vector<HeightLine> heightLines;
    std::vector<ControlValueRow> controlValues;

    // Drawings measure x from the first phantom point, since a renderer
    // shifts the outline so that it lands on the origin; y stays as it is.
    // So positions may be given as the programs' zone holds them, or
    // already shifted with the first phantom point at 0.
    std::int32_t hintedOriginX() const { return phantoms[LeftSideBearingPoint].hinted.x; }
    std::int32_t unhintedOriginX() const { return phantoms[LeftSideBearingPoint].unhinted.x; }
    std::int32_t unhintedAdvance() const {
        return phantoms[AdvancePoint].unhinted.x - phantoms[LeftSideBearingPoint].unhinted.x;
    }
};

// A point in font units, as the glyph data hold it.
struct FontUnitPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const FontUnitPosition&, const FontUnitPosition&) = default;
};

// The four phantom points of a glyph in font units, as a TrueType renderer
// places them before scaling: (xMin - lsb, 0), that plus the advance width,
// then (0, yMax + top side bearing) and that minus the advance height. The
// vertical metrics come from vmtx, else OS/2's typographic values, else
// hhea. A composite whose component asks for USE_MY_METRICS takes that
// component's points. Throws OpenType::Exception for a glyph the font
// cannot produce.
std::array<FontUnitPosition, PhantomCount> phantomPoints(OpenType::TrueTypeFont& font, std::uint16_t index);

// The 16.16 scale from font units to 26.6 pixels: ppem * 64 / unitsPerEm,
// rounded. unitsPerEm must not be 0, and the scale must fit 32 bits.
std::int32_t scaleFor(unsigned ppem, std::uint16_t unitsPerEm);
// a * b / 65536, rounded half away from zero.
std::int32_t mulFix(std::int32_t a, std::int32_t b);

// The glyph scaled to the size as a renderer does it without hinting:
// each point of each simple glyph scaled on its own, a composite's
// components scaled first, then transformed, then moved by the scaled
// offset or by matching points. hinted equals unhinted, nothing is
// touched, and the advance is the unrounded scaled one. Throws
// OpenType::Exception for a glyph the font cannot produce (index out of
// range, components that refer to missing glyphs or points, no units per
// em) and for ppem 0 or a size whose scale does not fit 16.16.
GlyphAtSize scaledGlyph(OpenType::TrueTypeFont& font, std::uint16_t index, unsigned ppem);

// scaledGlyph for one glyph after another of a font, with the tables it
// reads kept from the first and the lists of the glyph it fills reused.
// For one thread; the font must not change meanwhile.
class GlyphScaler {
public:
    explicit GlyphScaler(OpenType::TrueTypeFont& font);
    ~GlyphScaler();
    GlyphScaler(const GlyphScaler&) = delete;
    GlyphScaler& operator=(const GlyphScaler&) = delete;

    // The glyph as scaledGlyph gives it, into glyph, whatever it held;
    // throws as scaledGlyph does.
    void scale(std::uint16_t index, unsigned ppem, GlyphAtSize& glyph);

private:
    struct Tables;
    OpenType::TrueTypeFont& font_;
    std::unique_ptr<Tables> tables_;
};

}  // namespace preview
