// The preview's pixels and unhinted points against FreeType's, on the
// shipped font: FreeType's monochrome rasteriser fed the same outline (its
// own hinted one, interpreter 35, and the unhinted one), drop-out control
// off, must light exactly the pixels ours lights, in exactly the box
// FreeType gives a glyph bitmap.

#include "OpenType/Exception.h"
#include "PreviewFixtures.h"
#include "driver/HintPreview.h"
#include "hinting/FontMachine.h"
#include "OpenType/TrueTypeFont.h"
#include "preview/GlyphAtSize.h"
#include "preview/Rasteriser.h"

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

// An outline as the preview's rasteriser takes it.
struct Outline {
    std::vector<preview::RasterPoint> points;
    std::vector<std::uint16_t> ends;
    bool fine = false;  // FreeType's high-precision flag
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

    unsigned glyphIndex(const char* name) { return FT_Get_Name_Index(face_, name); }

    // A size object of its own, as a font machine starts each size afresh.
    bool freshSize(unsigned ppem) {
        FT_Size size = nullptr;
        return FT_New_Size(face_, &size) == 0 && FT_Activate_Size(size) == 0 && FT_Set_Pixel_Sizes(face_, 0, ppem) == 0;
    }

    // The glyph hinted for the grey target at the active size, the one the
    // font machine emulates.
    bool loadGrey(unsigned index) {
        return FT_Load_Glyph(face_, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT) == 0 &&
               face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
    }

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
        outline.fine = (source.flags & FT_OUTLINE_HIGH_PRECISION) != 0;
        return outline;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Pixels as rows of '#' and '.', top row first, for messages and equality.
struct Picture {
    preview::PixelBox box;
    std::string rows;

    bool operator==(const Picture&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Picture& picture) {
    out << "box " << picture.box.left << "," << picture.box.bottom << " " << picture.box.width << "x"
        << picture.box.rows << "\n"
        << picture.rows;
    return out;
}

Picture pictureOf(const preview::Bitmap& bitmap) {
    Picture picture{bitmap.box(), ""};
    const preview::PixelBox& box = bitmap.box();
    for (std::int32_t r = box.rows - 1; r >= 0; --r) {
        for (std::int32_t c = 0; c < box.width; ++c) picture.rows += bitmap.isLit(box.left + c, box.bottom + r) ? '#' : '.';
        picture.rows += '\n';
    }
    return picture;
}

Picture pictureOf(const FT_Bitmap& bitmap, preview::PixelBox box) {
    Picture picture{box, ""};
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
        for (unsigned c = 0; c < bitmap.width; ++c) picture.rows += (row[c >> 3] & (0x80 >> (c & 7))) ? '#' : '.';
        picture.rows += '\n';
    }
    return picture;
}

preview::RasterPrecision precisionOf(const Outline& outline) {
    return outline.fine ? preview::RasterPrecision::Fine : preview::RasterPrecision::Coarse;
}

Picture ours(const Outline& outline, const preview::PixelBox& box) {
    preview::Rasteriser rasteriser;
    preview::Bitmap bitmap;
    rasteriser.render(outline.points, outline.ends, precisionOf(outline), box, bitmap);
    return pictureOf(bitmap);
}

// FreeType's rasteriser on the outline moved to the box's corner, into a
// bitmap of the box's size: what its glyph renderer does.
Picture theirs(FT_Library library, const Outline& outline, const preview::PixelBox& box) {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    for (const preview::RasterPoint& p : outline.points) {
        points.push_back({p.x - box.left * 64L, p.y - box.bottom * 64L});
        tags.push_back(p.onCurve ? 1 : 0);
    }
    for (std::uint16_t end : outline.ends) contours.push_back(static_cast<short>(end));
    FT_Outline source{};
    source.n_points = static_cast<short>(points.size());
    source.n_contours = static_cast<short>(contours.size());
    source.points = points.data();
    source.tags = tags.data();
    source.contours = contours.data();
    source.flags = FT_OUTLINE_IGNORE_DROPOUTS | (outline.fine ? FT_OUTLINE_HIGH_PRECISION : 0);
    const unsigned pitch = (static_cast<unsigned>(box.width) + 7) / 8;
    std::vector<unsigned char> buffer(pitch * static_cast<unsigned>(box.rows) + 1, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(box.rows);
    bitmap.width = static_cast<unsigned>(box.width);
    bitmap.pitch = static_cast<int>(pitch);
    bitmap.buffer = buffer.data();
    bitmap.num_grays = 2;
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    if (box.width > 0 && box.rows > 0) {
        EXPECT_EQ(FT_Outline_Get_Bitmap(library, &source, &bitmap), 0);
    }
    return pictureOf(bitmap, box);
}

// FreeType's own monochrome rendering of the glyph in the slot, drop-out
// control off: the glyph program's scan type rides in the first point's
// tag and would turn it on again.
Picture rendered(FT_Face face) {
    FT_GlyphSlot slot = face->glyph;
    slot->outline.flags |= FT_OUTLINE_IGNORE_DROPOUTS;
    for (int i = 0; i < slot->outline.n_points; ++i) slot->outline.tags[i] &= FT_CURVE_TAG_ON;
    EXPECT_EQ(FT_Render_Glyph(slot, FT_RENDER_MODE_MONO), 0);
    const preview::PixelBox box{slot->bitmap_left, slot->bitmap_top - static_cast<int>(slot->bitmap.rows),
                                static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows)};
    return pictureOf(slot->bitmap, box);
}

preview::PixelBox widened(preview::PixelBox box, std::int32_t by) {
    return {box.left - by, box.bottom - by, box.width + 2 * by, box.rows + 2 * by};
}

struct Tally {
    unsigned runs = 0;
    unsigned different = 0;
    std::string first;

    void add(bool same, const std::string& what) {
        ++runs;
        if (same) return;
        if (different++ == 0) first = what;
    }
};

class RasterAgainstFreeType : public ::testing::Test {
protected:
    void SetUp() override {
        if (!freetype.ready()) GTEST_SKIP() << "FreeType could not open " << fontPath;
    }

    // Every check of one glyph at one size, hinted by FreeType or not.
    void check(unsigned index, unsigned ppem, bool hinted, Tally& tally) {
        if (!freetype.load(index, ppem, hinted)) {
            tally.add(false, "FreeType could not load glyph " + std::to_string(index));
            return;
        }
        const Outline outline = freetype.slotOutline();
        std::ostringstream name;
        name << "glyph " << index << " at " << ppem << " ppem" << (hinted ? " hinted" : " unhinted");
        const preview::PixelBox box = preview::Rasteriser::glyphBox(outline.points);
        const Picture mine = ours(outline, box);
        const Picture inBox = theirs(freetype.library(), outline, box);
        std::ostringstream difference;
        if (!(mine == inBox)) difference << name.str() << " in its box: ours\n" << mine << "FreeType's\n" << inBox;
        const preview::PixelBox wide = widened(box, 3);
        const Picture mineWide = ours(outline, wide);
        const Picture theirsWide = theirs(freetype.library(), outline, wide);
        if (!(mineWide == theirsWide))
            difference << name.str() << " in a wider box: ours\n" << mineWide << "FreeType's\n" << theirsWide;
        // FreeType's renderer must pick the same box and light the same
        // pixels as its rasteriser fed by hand.
        const Picture glyph = rendered(freetype.face());
        if (outline.points.size() && !(glyph == mine))
            difference << name.str() << " as FreeType renders the glyph: ours\n" << mine << "FreeType's\n" << glyph;
        if (preview::Rasteriser::precisionFor(ppem) != precisionOf(outline))
            difference << name.str() << ": FreeType chose the other precision\n";
        tally.add(difference.str().empty(), difference.str());
    }

    void checkGlyphs(const std::vector<unsigned>& glyphs, const std::vector<unsigned>& sizes) {
        Tally tally;
        for (unsigned ppem : sizes)
            for (unsigned index : glyphs) {
                check(index, ppem, true, tally);
                check(index, ppem, false, tally);
            }
        EXPECT_EQ(tally.different, 0u) << "of " << tally.runs << " runs; the first:\n" << tally.first;
    }

    std::vector<unsigned> allGlyphs() const {
        std::vector<unsigned> glyphs;
        for (FT_Long i = 0; i < freetype.face()->num_glyphs; ++i) glyphs.push_back(static_cast<unsigned>(i));
        return glyphs;
    }

    FreeType freetype;
};

TEST_F(RasterAgainstFreeType, LettersAt11And13Ppem) {
    std::vector<unsigned> glyphs;
    for (const char* name : {"H", "E", "o", "a", "g", "R", "eight", "S"}) {
        const unsigned index = freetype.glyphIndex(name);
        ASSERT_NE(index, 0u) << name;
        glyphs.push_back(index);
    }
    checkGlyphs(glyphs, {11, 13});
}

// Every glyph, in the fine precision below 24 ppem and the coarse one from
// there on.
TEST_F(RasterAgainstFreeType, EveryGlyphAtSmallAndMiddleSizes) { checkGlyphs(allGlyphs(), {9, 11, 13, 17, 24, 32}); }

// Sizes where the glyphs of many points or contours do not fit FreeType's
// pool at once, so that it renders them in bands. The other glyphs fit,
// and the sizes above check them.
TEST_F(RasterAgainstFreeType, LargeGlyphsAtSizesThatSplitIntoBands) {
    std::vector<unsigned> large;
    for (unsigned index : allGlyphs()) {
        ASSERT_TRUE(freetype.load(index, 64, false));
        const FT_Outline& outline = freetype.face()->glyph->outline;
        if (outline.n_points >= 80 || outline.n_contours >= 6) large.push_back(index);
    }
    checkGlyphs(large, {64, 160});
}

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
TEST_F(RasterAgainstFreeType, UnhintedPointsAreFreeTypes) {
    QuietFont font;
    font.read(fontPath);
    unsigned different = 0;
    std::string first;
    for (unsigned ppem : {11u, 13u, 30u}) {
        for (unsigned index : allGlyphs()) {
            const std::string text = unhintedDifference(font, freetype, index, ppem);
            if (!text.empty() && different++ == 0) first = text;
        }
    }
    EXPECT_EQ(different, 0u) << first;
}

// The pictures of glyphs the font machine hinted: its points, laid over
// the scaled outline, are FreeType's, and the pixels shaded under them are
// FreeType's monochrome rendering of its own hinted glyph.
TEST(HintedPreviewAgainstFreeType, TheMachinesLettersLightFreeTypesPixels) {
    Ref<QuietFont> font = makeRef<QuietFont>();
    font->read(fontPath);
    hinting::FontMachine machine(font, hinting::HintOptions{});
    FreeType freetype;
    ASSERT_TRUE(freetype.ready());
    preview::Rasteriser rasteriser;
    preview::Bitmap bitmap;
    for (unsigned ppem : {11u, 13u}) {
        machine.setSize(std::int32_t(ppem));
        ASSERT_TRUE(freetype.freshSize(ppem));
        for (const char* name : {"H", "E", "o", "a", "g", "R", "eight", "S"}) {
            const unsigned index = freetype.glyphIndex(name);
            const preview::GlyphAtSize run = previewRun(*font, machine.hint(static_cast<std::uint16_t>(index)));
            ASSERT_TRUE(freetype.loadGrey(index)) << name;
            const Outline theirs = freetype.slotOutline();
            ASSERT_EQ(run.points.size(), theirs.points.size()) << name;
            std::vector<preview::RasterPoint> ours;
            std::size_t touched = 0;
            for (std::size_t i = 0; i < run.points.size(); ++i) {
                const preview::PreviewPoint& p = run.points[i];
                ours.push_back({p.hinted.x - run.hintedOriginX(), p.hinted.y, p.onCurve});
                EXPECT_EQ(ours.back().x, theirs.points[i].x) << name << " at " << ppem << " point " << i;
                EXPECT_EQ(ours.back().y, theirs.points[i].y) << name << " at " << ppem << " point " << i;
                touched += p.touchedX || p.touchedY;
            }
            EXPECT_GT(touched, 0u) << name;
            EXPECT_EQ(run.hintedAdvance, freetype.face()->glyph->advance.x) << name;
            rasteriser.render(ours, run.contourEnds, preview::Rasteriser::precisionFor(ppem), bitmap);
            EXPECT_EQ(pictureOf(bitmap), rendered(freetype.face())) << name << " at " << ppem;
        }
    }
}

}  // namespace
