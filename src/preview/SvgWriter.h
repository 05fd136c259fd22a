#pragma once
// Pictures of hinted glyphs as standalone SVG documents: for a glyph at a
// size, the pixel grid with the baseline, the origin and the advance, the
// pixels a monochrome renderer lights for the hinted outline, the outline
// before hinting (thin) and after (bold), and every point with its number,
// on- and off-curve points told apart and touched ones ringed. A sheet puts
// many such pictures in one document; a waterfall sets glyphs as a text at
// a range of sizes, hinted beside unhinted.

#include "preview/Rendering.h"

#include <cstdint>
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
    // A line the glyph's programs aligned to, with its label, as drawn.
    struct PlacedHeight;

    // The pieces of a sheet, for one written as its glyphs come: each cell
    // is its opening (up to its place), its place and its body, and the
    // cells are placed once every cell's size is known.
    static constexpr int sheetMargin = 20;
    struct CellSize {
        int width = 0;
        int height = 0;
    };
    static CellSize cellSize(const GlyphAtSize& glyph);
    static void writeCellOpening(TextBuffer& out, const GlyphAtSize& glyph);
    static void writeCellPlace(TextBuffer& out, int x, int y);
    void writeCellBody(TextBuffer& out, const GlyphAtSize& glyph);
    // The gap between cells.
    static constexpr int sheetGap = 40;
    struct SheetSize {
        int width = 0;
        int height = 0;
    };
    // From the sum of the columns' widths and of the rows' heights, each
    // with a gap after it.
    static SheetSize sheetSize(int columnsWidth, int rowsHeight);
    static void openSheet(TextBuffer& out, const SheetSize& size);
    static void closeSheet(TextBuffer& out, const SheetSize& size);

    // The pieces of a waterfall, for one written row by row: each row is
    // measured as its glyphs come and its text kept as runs of lit pixels.
    struct WaterfallRow {
        unsigned ppem = 0;
        std::int64_t hintedPen = 0;
        std::int64_t unhintedPen = 0;
        std::int32_t ascender = 0;
        std::int32_t descender = 0;
        void add(const GlyphAtSize& glyph);
    };
    struct WaterfallLayout {
        int width = 0;
        int height = 0;
        int hintedX = 0;
        int unhintedX = 0;
    };
    // A lit run of pixels of a row's text, in pixels from the row's origin.
    // Mono pixels are black; grey and subpixel ones carry their colour,
    // dark where covered.
    struct TextRun {
        std::int32_t column = 0;
        std::int32_t row = 0;
        std::int32_t width = 0;
        std::uint8_t colour[3] = {0, 0, 0};
    };
    static WaterfallLayout waterfallLayout(std::span<const WaterfallRow> rows);
    static void openWaterfall(TextBuffer& out, const WaterfallLayout& layout);
    static int waterfallTop();
    // Returns the row's baseline and moves y below the row.
    static int openWaterfallRow(TextBuffer& out, const WaterfallRow& row, int& y);
    static void betweenWaterfallColumns(TextBuffer& out);
    static void closeWaterfallRow(TextBuffer& out);
    static void closeWaterfall(TextBuffer& out);
    // The glyph's covered pixels, drawn with its pen at pen (26.6).
    void textRuns(const GlyphAtSize& glyph, bool hinted, std::int32_t pen, std::vector<TextRun>& runs);
    static void writeTextRuns(TextBuffer& out, std::span<const TextRun> runs, int x, int baseline);

private:
    void writeCell(TextBuffer& out, const GlyphAtSize& glyph, const Frame& frame, int x, int y);
    void writeCellBody(TextBuffer& out, const GlyphAtSize& glyph, const Frame& frame);
    void writePixels(TextBuffer& out, const GlyphAtSize& glyph, const Frame& frame);
    void writePoints(TextBuffer& out, const GlyphAtSize& glyph, const Frame& frame,
                     const std::vector<PlacedHeight>& heights);
    void writeTextBitmap(TextBuffer& out, std::span<const GlyphAtSize* const> text, bool hinted, int x, int baseline);
    // The glyph's outline, hinted or not, moved right by penX (26.6) and
    // rendered as the glyph asks into bitmap_.
    void renderGlyph(const GlyphAtSize& glyph, bool hinted, std::int32_t penX);

    Renderer renderer_;
    GlyphBitmap bitmap_;
    std::vector<RasterPoint> points_;
    // Where labels must not go: points and the labels placed so far.
    std::vector<std::uint32_t> taken_;
    std::uint32_t stamp_ = 0;
};

}  // namespace preview
