#pragma once
// Pictures of hinted glyphs as standalone SVG documents: for a glyph at a
// size, the pixel grid with the baseline, the origin and the advance, the
// pixels a monochrome renderer lights for the hinted outline, the outline
// before hinting (thin) and after (bold), and every point with its number,
// on- and off-curve points told apart and touched ones ringed. A sheet puts
// many such pictures in one document; a waterfall sets glyphs as a text at
// a range of sizes, hinted beside unhinted.

#include "preview/Rasteriser.h"

#include <span>
#include <vector>

namespace preview {

struct GlyphAtSize;
class TextBuffer;

class SvgWriter {
public:
    // SVG units per pixel: large enough for point labels to be legible
    // next to each other at 9 ppem; multiples of 8 keep every coordinate
    // on a sixteenth of a unit.
    static constexpr int pixelUnits = 40;
    static constexpr int waterfallPixelUnits = 8;

    SvgWriter();
    ~SvgWriter();
    SvgWriter(const SvgWriter&) = delete;
    SvgWriter& operator=(const SvgWriter&) = delete;

    // Each appends one complete document.
    void writeGlyph(TextBuffer& out, const GlyphAtSize& glyph);
    // A row per glyph, in the order the glyphs first appear, and a column
    // per size, in the order the sizes first appear.
    void writeSheet(TextBuffer& out, std::span<const GlyphAtSize* const> runs);
    // One row per size, each the glyphs of the text at that size in text
    // order; the first row is drawn at the top.
    void writeWaterfall(TextBuffer& out, std::span<const std::vector<const GlyphAtSize*>> rows);

    // Where a picture's grid lies, in pixels from the glyph's origin.
    struct Frame;

private:
    void writeCell(TextBuffer& out, const GlyphAtSize& glyph, const Frame& frame, int x, int y);
    void writePixels(TextBuffer& out, const GlyphAtSize& glyph, const Frame& frame);
    void writePoints(TextBuffer& out, const GlyphAtSize& glyph, const Frame& frame);
    void writeTextBitmap(TextBuffer& out, std::span<const GlyphAtSize* const> text, bool hinted, int x, int baseline);
    // The glyph's points for the rasteriser, moved right by penX (26.6).
    void gatherPoints(const GlyphAtSize& glyph, bool hinted, std::int32_t penX);

    Rasteriser rasteriser_;
    Bitmap bitmap_;
    std::vector<RasterPoint> points_;
    // Where labels must not go: points and the labels placed so far.
    std::vector<std::uint32_t> taken_;
    std::uint32_t stamp_ = 0;
};

}  // namespace preview
