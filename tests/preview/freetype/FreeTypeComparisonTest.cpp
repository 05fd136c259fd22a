// The preview's unhinted points against FreeType's, on the shipped font
// and on a fixture of composites: the outline every picture draws before
// hinting, and the one the renderings of unhinted text take.

#include "OpenType/Exception.h"
#include "PreviewFixtures.h"
#include "hintview/HintPreview.h"
#include "hinting/FontMachine.h"
#include "OpenType/TrueTypeFont.h"
#include "preview/GlyphAtSize.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const fontPath = ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf";

class QuietFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>&) override {}
};

// An outline as the preview's renderer takes it.
struct Outline {
    std::vector<preview::RasterPoint> points;
    std::vector<std::uint16_t> ends;
};

class FreeType {
public:
    explicit FreeType(const char* path = fontPath) {
        if (FT_Init_FreeType(&library_)) return;
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        if (FT_Property_Set(library_, "truetype", "interpreter-version", &version)) return;
        if (FT_New_Face(library_, path, 0, &face_)) face_ = nullptr;
    }
    ~FreeType() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;

    bool ready() const { return face_ != nullptr; }
    FT_Face face() const { return face_; }
    FT_Library library() const { return library_; }

    // The glyph at the size in the slot, hinted by FreeType's interpreter
    // for a monochrome target or only scaled.
    bool load(unsigned index, unsigned ppem, bool hinted) {
        if (FT_Set_Pixel_Sizes(face_, 0, ppem)) return false;
        const FT_Int32 flags = FT_LOAD_NO_BITMAP | (hinted ? FT_LOAD_NO_AUTOHINT | FT_LOAD_TARGET_MONO : FT_LOAD_NO_HINTING);
        return FT_Load_Glyph(face_, index, flags) == 0 && face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
    }

    Outline slotOutline() const {
        const FT_Outline& source = face_->glyph->outline;
        Outline outline;
        for (int i = 0; i < source.n_points; ++i)
            outline.points.push_back({static_cast<std::int32_t>(source.points[i].x),
                                      static_cast<std::int32_t>(source.points[i].y), (source.tags[i] & 1) != 0});
        for (int i = 0; i < source.n_contours; ++i) outline.ends.push_back(static_cast<std::uint16_t>(source.contours[i]));
        return outline;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Every point of the glyph scaled without hinting against FreeType's, x
// measured from the origin, and the advance; empty when they agree.
std::string unhintedDifference(OpenType::TrueTypeFont& font, FreeType& freetype, unsigned index, unsigned ppem) {
    std::ostringstream text;
    if (!freetype.load(index, ppem, false)) return "FreeType could not load glyph " + std::to_string(index);
    const Outline theirsOutline = freetype.slotOutline();
    const preview::GlyphAtSize glyph = preview::scaledGlyph(font, static_cast<std::uint16_t>(index), ppem);
    if (glyph.points.size() != theirsOutline.points.size() || glyph.contourEnds != theirsOutline.ends) {
        text << "glyph " << index << " at " << ppem << ": other points or contours";
        return text.str();
    }
    for (std::size_t i = 0; i < glyph.points.size(); ++i) {
        const preview::Position p = glyph.points[i].unhinted;
        const preview::RasterPoint q = theirsOutline.points[i];
        if (p.x - glyph.unhintedOriginX() != q.x || p.y != q.y || glyph.points[i].onCurve != q.onCurve) {
            text << "glyph " << index << " at " << ppem << " point " << i << ": ours " << p.x << "," << p.y
                 << " (origin " << glyph.unhintedOriginX() << "), FreeType's " << q.x << "," << q.y;
            return text.str();
        }
    }
    const FT_Pos advance = freetype.face()->glyph->advance.x;
    if (advance != glyph.unhintedAdvance())
        text << "glyph " << index << " at " << ppem << ": advance " << glyph.unhintedAdvance() << ", FreeType's "
             << advance;
    return text.str();
}

// Components scaled, then turned by their matrices, then placed by scaled
// offsets or by matching points, and the metrics of the component that
// asks for them: as FreeType loads them.
TEST(UnhintedAgainstFreeType, ComposedGlyphsOfAFixtureFont) {
    const std::string path = OpenType::testing::writeTempFile(
        "composed.ttf", previewfixture::composedFont({{"OS/2", previewfixture::os2Table(900, -300)}}));
    QuietFont font;
    font.read(path.c_str());
    FreeType freetype(path.c_str());
    ASSERT_TRUE(freetype.ready());
    // Glyph 3: glyph 2's two triangles and one more.
    ASSERT_TRUE(freetype.load(3, 11, false));
    ASSERT_EQ(freetype.slotOutline().points.size(), 12u);
    for (unsigned ppem : {7u, 11u, 13u, 30u, 97u})
        for (unsigned index = 0; index < 4; ++index)
            EXPECT_EQ(unhintedDifference(font, freetype, index, ppem), "") << "glyph " << index << " at " << ppem;
}

// The helper that scales glyphs without hinting must give FreeType's
// unhinted points, composites included, measured from the origin.
TEST(UnhintedAgainstFreeType, PointsOfTheShippedFontAreFreeTypes) {
    FreeType freetype;
    ASSERT_TRUE(freetype.ready());
    QuietFont font;
    font.read(fontPath);
    unsigned different = 0;
    std::string first;
    for (unsigned ppem : {11u, 13u, 30u}) {
        for (unsigned index = 0; index < unsigned(freetype.face()->num_glyphs); ++index) {
            const std::string text = unhintedDifference(font, freetype, index, ppem);
            if (!text.empty() && different++ == 0) first = text;
        }
    }
    EXPECT_EQ(different, 0u) << first;
}

}  // namespace
