#include "studio/server/GlyphRenderer.h"

namespace studio {

namespace {

class MonochromeRenderer final : public GlyphRenderer {
public:
    Rendering render(const preview::GlyphAtSize& glyph, const std::string&) override {
        points_.clear();
        const std::int32_t shift = -glyph.hintedOriginX();
        for (const preview::PreviewPoint& p : glyph.points) points_.push_back({p.hinted.x + shift, p.hinted.y, p.onCurve});
        rasteriser_.render(points_, glyph.contourEnds, preview::Rasteriser::precisionFor(glyph.ppem), bitmap_);
        Rendering result;
        result.mode = "mono";
        result.box = bitmap_.box();
        const preview::PixelBox& box = result.box;
        result.coverage.reserve(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.rows));
        for (std::int32_t r = box.rows - 1; r >= 0; --r)
            for (std::int32_t c = 0; c < box.width; ++c)
                result.coverage.push_back(bitmap_.isLit(box.left + c, box.bottom + r) ? 255 : 0);
        return result;
    }

private:
    preview::Rasteriser rasteriser_;
    preview::Bitmap bitmap_;
    std::vector<preview::RasterPoint> points_;
};

}  // namespace

std::unique_ptr<GlyphRenderer> makeMonochromeRenderer() { return std::make_unique<MonochromeRenderer>(); }

}  // namespace studio
