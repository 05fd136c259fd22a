#include "preview/Rendering.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_LCD_FILTER_H
#include FT_OUTLINE_H

#include <algorithm>
#include <limits>
#include <new>

namespace preview {

const char* renderModeName(RenderMode mode) {
    switch (mode) {
        case RenderMode::Mono: return "mono";
        case RenderMode::Gray: return "gray";
        case RenderMode::Lcd: return "lcd";
    }
    return "mono";
}

std::optional<RenderMode> renderModeNamed(std::string_view name) {
    for (RenderMode mode : {RenderMode::Mono, RenderMode::Gray, RenderMode::Lcd})
        if (name == renderModeName(mode)) return mode;
    return std::nullopt;
}

bool GlyphBitmap::isEmpty() const {
    return std::all_of(values.begin(), values.end(), [](std::uint8_t v) { return v == 0; });
}

struct Renderer::Library {
    FT_Library library = nullptr;
    ~Library() {
        if (library) FT_Done_FreeType(library);
    }
};

Renderer::Renderer() : library_(std::make_unique<Library>()) {
    if (FT_Init_FreeType(&library_->library)) throw std::bad_alloc();
    // A fresh library filters nothing; screens that render subpixels use
    // FreeType's default filter, so the pictures do too.
    FT_Library_SetLcdFilter(library_->library, FT_LCD_FILTER_DEFAULT);
}

Renderer::~Renderer() = default;

namespace {

// The flags FreeType's TrueType loader gives the outline: the drop-out
// mode from the scan type where the programs turned drop-out control on,
// none where they left it off, and FreeType's default mode where the glyph
// was not hinted at all.
int outlineFlags(const ScanConversion& scan) {
    int flags = 0;
    if (scan.highPrecision) flags |= FT_OUTLINE_HIGH_PRECISION;
    if (!scan.hinted) return flags;
    if (!scan.dropoutControl) return flags | FT_OUTLINE_IGNORE_DROPOUTS;
    switch (scan.scanType) {
        case 0: return flags | FT_OUTLINE_INCLUDE_STUBS;
        case 1: return flags;
        case 4: return flags | FT_OUTLINE_SMART_DROPOUTS | FT_OUTLINE_INCLUDE_STUBS;
        case 5: return flags | FT_OUTLINE_SMART_DROPOUTS;
        default: return flags | FT_OUTLINE_IGNORE_DROPOUTS;
    }
}

FT_Render_Mode freeTypeMode(RenderMode mode) {
    switch (mode) {
        case RenderMode::Mono: return FT_RENDER_MODE_MONO;
        case RenderMode::Gray: return FT_RENDER_MODE_NORMAL;
        case RenderMode::Lcd: return FT_RENDER_MODE_LCD;
    }
    return FT_RENDER_MODE_MONO;
}

bool contoursHold(std::size_t pointCount, std::span<const std::uint16_t> ends) {
    if (ends.empty()) return pointCount == 0;
    std::size_t next = 0;
    for (std::uint16_t end : ends) {
        if (end < next) return false;
        next = std::size_t(end) + 1;
    }
    return next == pointCount && ends.size() <= std::size_t(std::numeric_limits<short>::max());
}

// Glyph objects of FreeType's, released however the rendering ends.
struct GlyphHolder {
    FT_Glyph glyph = nullptr;
    ~GlyphHolder() {
        if (glyph) FT_Done_Glyph(glyph);
    }
};

}  // namespace

bool Renderer::render(std::span<const RasterPoint> points, std::span<const std::uint16_t> contourEnds,
                      const ScanConversion& scan, RenderMode mode, GlyphBitmap& bitmap) {
    bitmap.mode = mode;
    bitmap.left = bitmap.top = 0;
    bitmap.width = bitmap.rows = 0;
    bitmap.values.clear();
    if (!contoursHold(points.size(), contourEnds) || points.size() > 0xFFFF) return false;
    FT_Library library = library_->library;
    GlyphHolder holder;
    if (FT_New_Glyph(library, FT_GLYPH_FORMAT_OUTLINE, &holder.glyph)) throw std::bad_alloc();
    FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(holder.glyph)->outline;
    if (FT_Outline_New(library, static_cast<FT_UInt>(points.size()), static_cast<FT_Int>(contourEnds.size()), &outline))
        throw std::bad_alloc();
    for (std::size_t i = 0; i < points.size(); ++i) {
        outline.points[i].x = points[i].x;
        outline.points[i].y = points[i].y;
        outline.tags[i] = points[i].onCurve ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC;
    }
    for (std::size_t i = 0; i < contourEnds.size(); ++i) outline.contours[i] = static_cast<short>(contourEnds[i]);
    outline.flags |= outlineFlags(scan);
    // FreeType's glyph renderer, through a glyph slot of its own: the box,
    // the translation into it and the filter are the ones FT_Render_Glyph
    // applies to a loaded glyph.
    if (FT_Glyph_To_Bitmap(&holder.glyph, freeTypeMode(mode), nullptr, 1)) return false;
    const FT_BitmapGlyph rendered = reinterpret_cast<FT_BitmapGlyph>(holder.glyph);
    const FT_Bitmap& source = rendered->bitmap;
    bitmap.left = rendered->left;
    bitmap.top = rendered->top;
    bitmap.rows = source.rows;
    const unsigned channels = bitmap.channels();
    bitmap.width = source.width / channels;
    bitmap.values.resize(std::size_t(bitmap.rows) * bitmap.width * channels);
    std::uint8_t* to = bitmap.values.data();
    for (unsigned r = 0; r < source.rows; ++r) {
        const unsigned char* row = source.buffer + std::ptrdiff_t(r) * source.pitch;
        if (source.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (unsigned c = 0; c < source.width; ++c) *to++ = (row[c >> 3] >> (7 - (c & 7))) & 1;
        } else {
            to = std::copy(row, row + std::size_t(bitmap.width) * channels, to);
        }
    }
    return true;
}

}  // namespace preview
