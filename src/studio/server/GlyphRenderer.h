#pragma once
// What the studio needs of a renderer: a glyph at a size as pixels, in one
// of the renderings the page offers (mono, gray, lcd). MonochromeRenderer
// lights the pixels of preview's monochrome rasteriser, for every rendering
// asked; the renderings of a FreeType-based renderer plug in here.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "preview/GlyphAtSize.h"
#include "preview/Rasteriser.h"

namespace studio {

struct Rendering {
    // What was drawn: the rendering asked for, or the one drawn instead.
    std::string mode;
    preview::PixelBox box;
    // Coverage 0 to 255 per pixel, rows from the top of the box down; lcd
    // gives three values a pixel (red, green, blue), the others one.
    std::vector<std::uint8_t> coverage;
    unsigned channels = 1;
};

class GlyphRenderer {
public:
    virtual ~GlyphRenderer() = default;
    // The glyph's hinted points, x from its hinted origin.
    virtual Rendering render(const preview::GlyphAtSize& glyph, const std::string& mode) = 0;
};

std::unique_ptr<GlyphRenderer> makeMonochromeRenderer();

}  // namespace studio
