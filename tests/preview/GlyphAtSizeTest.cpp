// A glyph scaled to a size without hinting, the fixed-point scaling it
// rests on, and the phantom points in font units wherever the font keeps
// its vertical metrics.

#include "PreviewFixtures.h"
#include "preview/GlyphAtSize.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using preview::FontUnitPosition;
using Phantoms = std::array<FontUnitPosition, preview::PhantomCount>;

Ref<OpenType::testing::TestFont> composed(std::vector<OpenType::testing::TableSpec> extra = {}) {
    return OpenType::testing::readFont(previewfixture::composedFont(std::move(extra)), "composed.ttf");
}

}  // namespace

TEST(GlyphAtSize, ScalesIn16Dot16RoundingHalvesAwayFromZero) {
    EXPECT_EQ(preview::scaleFor(11, 2048), 22528);
    EXPECT_EQ(preview::scaleFor(13, 1000), 54526);  // 54525.95
    EXPECT_EQ(preview::scaleFor(1, 3), 1398101);    // 1398101.33
    EXPECT_EQ(preview::mulFix(3, 0x8000), 2);
    EXPECT_EQ(preview::mulFix(-3, 0x8000), -2);
    EXPECT_EQ(preview::mulFix(1, 0x7FFF), 0);
    EXPECT_EQ(preview::mulFix(-32768, 0x7FFFFFFF), -1073741824);  // -1073741823.98
}

TEST(GlyphAtSize, PhantomPointsTakeTheVerticalMetricsFromWhereTheFontHasThem) {
    // The triangle: xMin 40, yMax 350, advance 610, left side bearing 21.
    // Without vertical tables the horizontal ascender 800 and descender
    // -200 place it; the typographic ones of OS/2 come first.
    EXPECT_EQ(preview::phantomPoints(*composed(), 1), (Phantoms{{{19, 0}, {629, 0}, {0, 800}, {0, -200}}}));
    EXPECT_EQ(preview::phantomPoints(*composed({{"OS/2", previewfixture::os2Table(900, -300)}}), 1),
              (Phantoms{{{19, 0}, {629, 0}, {0, 900}, {0, -300}}}));
    // vmtx first of all: glyph 1 has a long entry (advance 1500, top side
    // bearing 70); glyph 3 lies past them and keeps the last advance with
    // a bearing of its own (-25).
    const OpenType::testing::Bytes vhea =
        OpenType::testing::Data().u32(0x00011000).zeros(30).u16(2);
    const OpenType::testing::Bytes vmtx = OpenType::testing::Data().u16(1000).s16(0).u16(1500).s16(70).s16(5).s16(-25);
    const auto vertical = composed({{"OS/2", previewfixture::os2Table(900, -300)}, {"vhea", vhea}, {"vmtx", vmtx}});
    EXPECT_EQ(preview::phantomPoints(*vertical, 1), (Phantoms{{{19, 0}, {629, 0}, {0, 420}, {0, -1080}}}));
    EXPECT_EQ(preview::phantomPoints(*vertical, 3), (Phantoms{{{-63, 0}, {567, 0}, {0, 1075}, {0, -425}}}));
    // Glyph 2 takes its matched component's metrics, which are glyph 1's;
    // an empty glyph has a box of zeros.
    EXPECT_EQ(preview::phantomPoints(*composed(), 2), preview::phantomPoints(*composed(), 1));
    EXPECT_EQ(preview::phantomPoints(*composed(), 0), (Phantoms{{{-20, 0}, {580, 0}, {0, 800}, {0, -200}}}));
}

TEST(GlyphAtSize, UnhintedGlyphIsHintedAsWellAndUntouched) {
    const auto font = composed();
    const preview::GlyphAtSize glyph = preview::scaledGlyph(*font, 1, 16);
    // 2048 units per em at 16 ppem: half a 26.6 unit per font unit.
    EXPECT_EQ(glyph.unitsPerEm, 2048);
    ASSERT_EQ(glyph.points.size(), 4u);
    EXPECT_EQ(glyph.contourEnds, (std::vector<std::uint16_t>{3}));
    EXPECT_EQ(glyph.points[1].unhinted, (preview::Position{150, 350}));
    EXPECT_FALSE(glyph.points[1].onCurve);
    for (const preview::PreviewPoint& p : glyph.points) {
        EXPECT_EQ(p.hinted, p.unhinted);
        EXPECT_FALSE(p.touchedX || p.touchedY);
    }
    EXPECT_EQ(glyph.unhintedOriginX(), 10);  // 19 / 2, rounded away from zero
    EXPECT_EQ(glyph.hintedAdvance, glyph.unhintedAdvance());
    EXPECT_EQ(glyph.unhintedAdvance(), 315 - 10);
    EXPECT_EQ(glyph.ascender, 400);
    EXPECT_EQ(glyph.descender, -100);
}

TEST(GlyphAtSize, GlyphsTheFontCannotProduceThrow) {
    using OpenType::testing::errorText;
    const auto font = composed();
    EXPECT_NE(errorText([&] { preview::scaledGlyph(*font, 1, 0); }).find("A size of 0 ppem cannot be drawn."),
              std::string::npos);
    EXPECT_NE(errorText([&] { preview::scaledGlyph(*font, 9, 11); }).find("Glyph index 9 out of bounds"), std::string::npos);
    // A component matched to a point that does not exist yet.
    using OpenType::testing::RawComponent;
    const auto bad = OpenType::testing::readFont(OpenType::testing::glyphFont(
        {{}, OpenType::testing::simpleGlyphData({{{0, 0}, {0, 100}, {100, 0}}}),
         OpenType::testing::compositeGlyphData({{1, 0, 0, true}, {1, 7, 0, false}})}));
    EXPECT_NE(errorText([&] { preview::scaledGlyph(*bad, 2, 11); }).find("Matched glyph attachment point 7 too large"),
              std::string::npos);
}
