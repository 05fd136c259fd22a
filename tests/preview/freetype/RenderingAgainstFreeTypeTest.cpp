// The pixels of the shipped font against FreeType's: every glyph at the
// sizes text is read at, in both interpreter versions and all three
// renderings, hinted by the font machine for the rendering's load target
// and rendered from its points, must be FreeType's own FT_Load_Glyph and
// FT_Render_Glyph of the same glyph: the same box, the same values. Each
// run prints its tally, and docs/hinting-agreement.md keeps the table.
// ORVANE_RENDERING_FONT names another font to compare instead.

#include "OpenType/Exception.h"
#include "OpenType/TrueTypeFont.h"
#include "hintview/HintPreview.h"
#include "freetype/FreeTypeFace.h"
#include "hinting/FontMachine.h"
#include "preview/Rendering.h"

#include <gtest/gtest.h>

#include FT_LCD_FILTER_H
#include FT_SIZES_H

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Renders each glyph of one font twice, through the font machine and the preview's renderer and
// through FreeType, and compares the two bitmaps. Three switches turn one render mode into the
// machine's target, FreeType's load flags and its render mode, so both sides aim at the same
// output. FreeType's slot is unpacked into the preview's bitmap type, and the comparison returns
// the first mismatch as text, empty when equal. Both sides must be set to a size before its glyphs
// are loaded. The test counts equal glyphs and reports the first that differs.
const char* fontToCompare() {
    const char* chosen = std::getenv("ORVANE_RENDERING_FONT");
    // A variable that is set but empty counts as unset.
    return chosen && *chosen ? chosen : ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf";
}

class QuietFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>&) override {}
};

hinting::LoadTarget targetOf(preview::RenderMode mode) {
    switch (mode) {
        case preview::RenderMode::Mono: return hinting::LoadTarget::Mono;
        case preview::RenderMode::Gray: return hinting::LoadTarget::Gray;
        case preview::RenderMode::Lcd: return hinting::LoadTarget::Lcd;
    }
    return hinting::LoadTarget::Gray;
}

FT_Int32 loadFlagsOf(preview::RenderMode mode) {
    // Embedded bitmaps would leave no outline to compare, and the autohinter would take the place
    // of the font's own instructions, so both are shut out in every mode.
    const FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT;
    switch (mode) {
        case preview::RenderMode::Mono: return flags | FT_LOAD_TARGET_MONO;
        case preview::RenderMode::Gray: return flags | FT_LOAD_TARGET_NORMAL;
        case preview::RenderMode::Lcd: return flags | FT_LOAD_TARGET_LCD;
    }
    return flags;
}

FT_Render_Mode renderModeOf(preview::RenderMode mode) {
    switch (mode) {
        case preview::RenderMode::Mono: return FT_RENDER_MODE_MONO;
        case preview::RenderMode::Gray: return FT_RENDER_MODE_NORMAL;
        case preview::RenderMode::Lcd: return FT_RENDER_MODE_LCD;
    }
    return FT_RENDER_MODE_NORMAL;
}

// FreeType's bitmap of the glyph in the slot, in the form ours takes.
preview::GlyphBitmap bitmapOf(FT_GlyphSlot slot, preview::RenderMode mode) {
    preview::GlyphBitmap bitmap;
    bitmap.mode = mode;
    bitmap.left = slot->bitmap_left;
    bitmap.top = slot->bitmap_top;
    bitmap.rows = slot->bitmap.rows;
    // FreeType's LCD width counts samples, not pixels: with three channels a slot width of 30
    // becomes 10, while the loop below still copies all 30 values of a row.
    bitmap.width = slot->bitmap.width / bitmap.channels();
    for (unsigned r = 0; r < slot->bitmap.rows; ++r) {
        // Rows are stepped by the pitch because they can be padded beyond the width.
        const unsigned char* row = slot->bitmap.buffer + std::ptrdiff_t(r) * slot->bitmap.pitch;
        // Mono rows pack eight pixels to a byte, the leftmost in the highest bit: column 10 is bit
        // 5 of byte 1. Each becomes a 0 or 1 of its own.
        for (unsigned c = 0; c < slot->bitmap.width; ++c)
            bitmap.values.push_back(mode == preview::RenderMode::Mono ? (row[c >> 3] >> (7 - (c & 7))) & 1 : row[c]);
    }
    return bitmap;
}

// The first difference of two bitmaps, or an empty text.
std::string difference(const preview::GlyphBitmap& ours, const preview::GlyphBitmap& theirs) {
    std::ostringstream text;
    // The boxes must agree before the values are read, since the loop below uses one index for
    // both lists.
    if (ours.left != theirs.left || ours.top != theirs.top || ours.width != theirs.width || ours.rows != theirs.rows) {
        text << "box " << ours.left << "," << ours.top << " " << ours.width << "x" << ours.rows << ", FreeType's "
             << theirs.left << "," << theirs.top << " " << theirs.width << "x" << theirs.rows;
        return text.str();
    }
    for (std::size_t i = 0; i < ours.values.size(); ++i)
        if (ours.values[i] != theirs.values[i]) {
            // Turns the flat index back into a place: at width 10 with three channels a row holds
            // 30 values, so index 65 is row 2, value 5.
            const std::size_t perRow = std::size_t(ours.width) * ours.channels();
            text << "row " << i / perRow << " value " << i % perRow << ": " << unsigned(ours.values[i])
                 << ", FreeType's " << unsigned(theirs.values[i]);
            return text.str();
        }
    return {};
}

const char* modeName(preview::RenderMode mode) { return preview::renderModeName(mode); }

// The tuple holds the version first, then the mode; the test's binding, the case names and the
// instantiation rely on that order.
class RenderingAgainstFreeType : public ::testing::TestWithParam<std::tuple<FT_UInt, preview::RenderMode>> {};

TEST_P(RenderingAgainstFreeType, EveryGlyphOfTheShippedFontAtTextSizes) {
    const auto [version, mode] = GetParam();
    freetype_support::TrueTypeFace face;
    const char* const fontPath = fontToCompare();
    const std::string problem = face.open(fontPath, version);
    // A face that cannot be opened skips the case, with the returned text as the reason.
    if (!problem.empty()) GTEST_SKIP() << problem;
    FT_Face ft = face.face();
    ASSERT_EQ(FT_Library_SetLcdFilter(ft->glyph->library, FT_LCD_FILTER_DEFAULT), 0);

    Ref<QuietFont> font = makeRef<QuietFont>();
    font->read(fontPath);
    // Version and target must match those FreeType is given, or the two sides would run the glyph
    // programs under different rules.
    hinting::HintOptions options;
    options.interpreterVersion = std::int32_t(version);
    options.target = targetOf(mode);
    hinting::FontMachine machine(font, options);
    preview::Renderer renderer;
    std::vector<preview::RasterPoint> outline;
    preview::GlyphBitmap ours;

    unsigned runs = 0, identical = 0;
    std::string first;
    for (unsigned ppem : {9u, 11u, 13u, 17u, 24u, 32u}) {
        // A size object of its own, as the machine starts each size afresh.
        FT_Size size = nullptr;
        ASSERT_EQ(FT_New_Size(ft, &size), 0);
        // FT_Set_Pixel_Sizes changes the face's active size, so the new one has to be activated
        // first.
        ASSERT_EQ(FT_Activate_Size(size), 0);
        ASSERT_EQ(FT_Set_Pixel_Sizes(ft, 0, ppem), 0);
        machine.setSize(std::int32_t(ppem));
        for (FT_Long index = 0; index < ft->num_glyphs; ++index) {
            ++runs;
            const hinting::HintedGlyph hinted = machine.hint(static_cast<std::uint16_t>(index));
            preview::ScanConversion scan;
            std::string why;
            // The order matters: the outline and scan settings filled here feed the renderer, and
            // the bitmaps are compared only once both sides have rendered. A failure on either
            // side counts as a difference.
            if (!hintedOutline(hinted, outline, scan) || !renderer.render(outline, hinted.contourEnds, scan, mode, ours))
                why = "ours did not render";
            else if (FT_Load_Glyph(ft, FT_UInt(index), loadFlagsOf(mode)) || FT_Render_Glyph(ft->glyph, renderModeOf(mode)))
                why = "FreeType did not render";
            else
                why = difference(ours, bitmapOf(ft->glyph, mode));
            if (why.empty()) ++identical;
            else if (first.empty())
                first = "glyph " + std::to_string(index) + " at " + std::to_string(ppem) + " ppem: " + why;
        }
        FT_Done_Size(size);
    }
    // The percentage is rounded, so 99999 of 100000 would print as 100.00; the check below
    // therefore compares the counts.
    std::printf("%s %s v%u: %u runs, %.2f%% identical\n", fontPath, modeName(mode), version, runs,
                100.0 * identical / runs);
    EXPECT_EQ(identical, runs) << first;
}

// GoogleTest accepts only unique names of letters, digits and underscores here, so the mode names
// must keep to those.
std::string caseName(const ::testing::TestParamInfo<std::tuple<FT_UInt, preview::RenderMode>>& info) {
    return std::string(modeName(std::get<1>(info.param))) + "Version" + std::to_string(std::get<0>(info.param));
}

// Two versions by three modes give six cases, each with its own face and machine.
INSTANTIATE_TEST_SUITE_P(ModesAndVersions, RenderingAgainstFreeType,
                         ::testing::Combine(::testing::Values(FT_UInt{35}, FT_UInt{40}),
                                            ::testing::Values(preview::RenderMode::Mono, preview::RenderMode::Gray,
                                                              preview::RenderMode::Lcd)),
                         caseName);

}  // namespace
