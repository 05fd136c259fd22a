#pragma once
// What the studio needs of a renderer: a glyph at a size as pixels, in one
// of the renderings the page offers (mono, gray, lcd), drawn by FreeType's
// own scan converters as --hint --json's bitmap is.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "preview/GlyphAtSize.h"

namespace studio {

// In pixels, y up: the lowest row and the leftmost column lit.
struct PixelBox {
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t width = 0;
    std::int32_t rows = 0;
};

struct Rendering {
    // What was drawn: the rendering asked for (mono when the name is none).
    std::string mode;
    PixelBox box;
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

std::unique_ptr<GlyphRenderer> makeFreeTypeRenderer();

}  // namespace studio
