/*
 * Turns a hinted glyph into pixels through preview::Renderer. The points are moved to the hinted
 * origin and drawn into a bitmap, which is then described as a box and a coverage array.
 */
#include "studio/server/GlyphRenderer.h"

#include "preview/Rendering.h"

namespace studio {

namespace {

// The bitmap and the point list are members reused from call to call, so calls on one renderer
// must not overlap.
class FreeTypeRenderer final : public GlyphRenderer {
public:
    Rendering render(const preview::GlyphAtSize& glyph, const std::string& name) override {
        points_.clear();
        // With the hinted origin at x 64, a point at x 100 is drawn at 36.
        const std::int32_t shift = -glyph.hintedOriginX();
        for (const preview::PreviewPoint& p : glyph.points) points_.push_back({p.hinted.x + shift, p.hinted.y, p.onCurve});
        const preview::RenderMode mode = preview::renderModeNamed(name).value_or(preview::RenderMode::Mono);
        Rendering result;
        result.mode = preview::renderModeName(mode);
        // On failure the result names the mode but keeps an empty box and no coverage.
        if (!renderer_.render(points_, glyph.contourEnds, glyph.scan, mode, bitmap_)) return result;
        result.channels = bitmap_.channels();
        // The bitmap gives its top and the box wants its bottom: top 10 with 12 rows gives bottom
        // -2.
        result.box = {bitmap_.left, bitmap_.top - static_cast<std::int32_t>(bitmap_.rows),
                      static_cast<std::int32_t>(bitmap_.width), static_cast<std::int32_t>(bitmap_.rows)};
        result.coverage = bitmap_.values;
        // The page reads coverage; a monochrome pixel is lit or not.
        if (mode == preview::RenderMode::Mono)
            for (std::uint8_t& v : result.coverage) v = v ? 255 : 0;
        return result;
    }

private:
    preview::Renderer renderer_;
    preview::GlyphBitmap bitmap_;
    std::vector<preview::RasterPoint> points_;
};

}  // namespace

std::unique_ptr<GlyphRenderer> makeFreeTypeRenderer() { return std::make_unique<FreeTypeRenderer>(); }

}  // namespace studio
