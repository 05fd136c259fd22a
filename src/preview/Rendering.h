#pragma once
// The pixels a screen shows for a glyph outline: FreeType's own scan
// converters (its monochrome one, with drop-out control, and its
// anti-aliasing one, grey or for subpixels with its default filter) fed the
// outline as it is, with no hinting of FreeType's. The bitmap is the one
// FreeType's glyph renderer makes: the same box, the same values.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace preview {

// FreeType's render modes MONO, NORMAL and LCD.
enum class RenderMode { Mono, Gray, Lcd };

// "mono", "gray" and "lcd".
const char* renderModeName(RenderMode mode);
std::optional<RenderMode> renderModeNamed(std::string_view name);

// 26.6, with y growing upwards; x relative to the glyph's origin.
struct RasterPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool onCurve = true;
};

// How the outline asks to be scan converted, as the font's programs leave
// it: whether the glyph was hinted at all, and the scan control (SCANCTRL)
// and scan type (SCANTYPE) of the graphics state after its last program.
// Only the monochrome rendering reads the drop-out control.
struct ScanConversion {
    bool hinted = false;
    bool dropoutControl = false;
    std::int32_t scanType = 0;
    // The glyph's flags say its contours overlap, which the anti-aliased
    // renderings draw with more care.
    bool overlap = false;
    // FreeType's finer precision for the monochrome scan, below 24 ppem.
    bool highPrecision = false;
};

// Rows top down; a row has width values (mono: 0 or 1; gray: 0 to 255) or,
// for lcd, three per pixel (red, green, blue coverage), 3 * width values.
struct GlyphBitmap {
    RenderMode mode = RenderMode::Mono;
    // FreeType's bitmap_left and bitmap_top: the column of the leftmost
    // pixel and the row above the top one, from the origin, y up.
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint32_t width = 0;  // in pixels
    std::uint32_t rows = 0;
    std::vector<std::uint8_t> values;

    unsigned channels() const { return mode == RenderMode::Lcd ? 3 : 1; }
    // Channel 0 for mono and gray.
    std::uint8_t value(std::uint32_t column, std::uint32_t row, unsigned channel = 0) const {
        return values[(std::size_t(row) * width + column) * channels() + channel];
    }
    // Anything lit at all.
    bool isEmpty() const;
};

class Renderer {
public:
    // Starts a FreeType library of its own; a renderer is for one thread
    // at a time. Throws std::bad_alloc when FreeType cannot start.
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The outline's closed contours (contourEnds: the number of the last
    // point of each, increasing, the last being points.size() - 1) in the
    // mode. False, with an empty bitmap, for malformed contour ends or an
    // outline FreeType refuses to render (far too large).
    bool render(std::span<const RasterPoint> points, std::span<const std::uint16_t> contourEnds,
                const ScanConversion& scan, RenderMode mode, GlyphBitmap& bitmap);

private:
    struct Library;
    std::unique_ptr<Library> library_;
};

}  // namespace preview
