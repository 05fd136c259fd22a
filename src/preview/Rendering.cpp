#include "preview/Rendering.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_LCD_FILTER_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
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

// The library, and an outline glyph kept from one rendering to the next
// with room for the largest outline so far.
struct Renderer::Library {
    FT_Library library = nullptr;
    FT_Glyph outline = nullptr;
    std::size_t pointRoom = 0;
    std::size_t contourRoom = 0;
    ~Library() {
        if (outline) FT_Done_Glyph(outline);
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

// A bitmap glyph of FreeType's, released however the rendering ends.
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
    Library& held = *library_;
    if (!held.outline && FT_New_Glyph(held.library, FT_GLYPH_FORMAT_OUTLINE, &held.outline)) throw std::bad_alloc();
    FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(held.outline)->outline;
    if (points.size() > held.pointRoom || contourEnds.size() > held.contourRoom || !outline.points) {
        // Twice the room it had, within what an outline can count; an
        // outline past that fails to be made, as it always did.
        constexpr std::size_t most = std::numeric_limits<short>::max();
        const std::size_t pointRoom = std::max(points.size(), std::min(std::max<std::size_t>(2 * held.pointRoom, 64), most));
        const std::size_t contourRoom =
            std::max(contourEnds.size(), std::min(std::max<std::size_t>(2 * held.contourRoom, 16), most));
        FT_Outline_Done(held.library, &outline);
        held.pointRoom = held.contourRoom = 0;
        if (FT_Outline_New(held.library, static_cast<FT_UInt>(pointRoom), static_cast<FT_Int>(contourRoom), &outline))
            throw std::bad_alloc();
        held.pointRoom = pointRoom;
        held.contourRoom = contourRoom;
    }
    outline.n_points = static_cast<short>(points.size());
    outline.n_contours = static_cast<short>(contourEnds.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        outline.points[i].x = points[i].x;
        outline.points[i].y = points[i].y;
        outline.tags[i] = points[i].onCurve ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC;
    }
    for (std::size_t i = 0; i < contourEnds.size(); ++i) outline.contours[i] = static_cast<short>(contourEnds[i]);
    outline.flags = FT_OUTLINE_OWNER | outlineFlags(scan);
    // FreeType's glyph renderer, through a glyph slot of its own: the box,
    // the translation into it and the filter are the ones FT_Render_Glyph
    // applies to a loaded glyph. The outline glyph stays for the next.
    GlyphHolder holder{held.outline};
    const bool failed = FT_Glyph_To_Bitmap(&holder.glyph, freeTypeMode(mode), nullptr, 0);
    if (failed || holder.glyph == held.outline) {
        holder.glyph = nullptr;
        return false;
    }
    const FT_BitmapGlyph rendered = reinterpret_cast<FT_BitmapGlyph>(holder.glyph);
    const FT_Bitmap& source = rendered->bitmap;
    bitmap.left = rendered->left;
    bitmap.top = rendered->top;
    bitmap.rows = source.rows;
    const unsigned channels = bitmap.channels();
    bitmap.width = source.width / channels;
    bitmap.values.resize(std::size_t(bitmap.rows) * bitmap.width * channels);
    std::uint8_t* to = bitmap.values.data();
    const std::size_t rowBytes = std::size_t(bitmap.width) * channels;
    if (source.pixel_mode != FT_PIXEL_MODE_MONO && source.pitch >= 0 && std::size_t(source.pitch) == rowBytes) {
        // Rows that follow each other with no padding go in one copy.
        if (!bitmap.values.empty()) std::memcpy(to, source.buffer, bitmap.values.size());
        return true;
    }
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
