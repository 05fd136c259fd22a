// A font's glyphs at several sizes hinted on the work threads: the output
// comes in the order and with the points one machine gives hinting them in
// turn, also where a glyph program changes the size for the glyphs after it,
// and a failure leaves the rest to the caller from the stretch it hit.

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hinting/FontMachineFixture.h"
#include "hinting/HintApart.h"
#include "util/Parallel.h"

namespace {

using namespace font_machine_testing;
using hinting::HintedGlyph;

// One line per glyph: the size, the glyph, whether it is the first of the
// run, and after a colon its points' y.
std::string line(const HintedGlyph& glyph, bool first) {
    std::string text = std::to_string(glyph.ppem) + " " + std::to_string(glyph.index) + (first ? " first:" : ":");
    for (const hinting::HintedPoint& p : glyph.points) text += " " + std::to_string(p.y);
    return text + "\n";
}

class Lines final : public hinting::GlyphOutput {
public:
    explicit Lines(std::uint16_t failAt = 0xFFFF, std::int32_t failPpem = 0) : failAt_(failAt), failPpem_(failPpem) {}
    void write(HintedGlyph& glyph, bool first) override {
        if (glyph.index == failAt_ && glyph.ppem == failPpem_) throw std::runtime_error("output failed");
        text_ += line(glyph, first);
    }
    std::string take() override { return std::move(text_); }

private:
    std::uint16_t failAt_;
    std::int32_t failPpem_;
    std::string text_;
};

class HintApart : public ::testing::Test {
protected:
    void SetUp() override {
        util::workThreadLimit = 4;
        if (util::workThreads() < 2) GTEST_SKIP() << "one core: nothing runs apart";
        // Each glyph puts point 1 at control value 1 in y; glyph 150 also
        // writes that value into the size's table (WCVTF before any other
        // write), so that the glyphs after it, at each size, see another.
        const GlyphPlan reader{{square(100, 0, 400, 700)}, {}, Bytes{SVTCA_y} + pushB({1, 1}) + RCVT + SCFS};
        const GlyphPlan writer{{square(100, 0, 400, 700)}, {}, pushW({1, 800}) + WCVTF + reader.program};
        FontPlan plan;
        plan.cvt = {0, 200};
        plan.glyphs.assign(400, reader);
        plan.glyphs[150] = writer;
        request.font = readFont(plan, "apart");
        request.options.interpreterVersion = 40;
        request.sizes = {9, 16, 23};
        for (std::uint16_t g = 0; g < 400; ++g) request.glyphs.push_back(g);
    }
    void TearDown() override { util::workThreadLimit = 0; }

    // The lines of one machine hinting every glyph in turn, per size.
    std::vector<std::string> inTurn() const {
        std::vector<std::string> lines;
        hinting::FontMachine machine(request.font, request.options);
        for (unsigned size : request.sizes) {
            machine.setSize(static_cast<std::int32_t>(size));
            for (std::uint16_t g : request.glyphs) lines.push_back(line(machine.hint(g), lines.empty()));
        }
        return lines;
    }

    hinting::HintApartRequest request;
};

TEST_F(HintApart, GivesWhatOneMachineGivesInTurn) {
    const std::vector<std::string> expected = inTurn();
    // The glyphs after the writer see its value: the chain is what is tested.
    ASSERT_NE(expected[149].substr(expected[149].find(':')), expected[151].substr(expected[151].find(':')));
    request.makeOutput = [] { return std::make_unique<Lines>(); };
    std::ostringstream out;
    std::size_t fromSize = 0;
    std::size_t fromGlyph = 0;
    ASSERT_TRUE(hinting::hintApart(request, out, fromSize, fromGlyph));
    EXPECT_EQ(fromSize, request.sizes.size());
    EXPECT_EQ(fromGlyph, 0u);
    std::string whole;
    for (const std::string& l : expected) whole += l;
    EXPECT_EQ(out.str(), whole);
}

// What an output throws on a work thread leaves that glyph's stretch and the
// rest to the caller; in a size hinted in order after a glyph that changed
// it, the calling thread hints the rest itself, and what the output throws
// there comes out of hintApart, after everything before it was written.
TEST_F(HintApart, AFailureOfTheOutputIsLeftToTheCallerOrThrownInOrder) {
    const std::vector<std::string> expected = inTurn();
    const auto linesBefore = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += expected[i];
        return text;
    };
    std::ostringstream out;
    std::size_t fromSize = 0;
    std::size_t fromGlyph = 0;
    // Glyph 100 at 16 ppem, before that size's writer.
    request.makeOutput = [] { return std::make_unique<Lines>(100, 16); };
    ASSERT_TRUE(hinting::hintApart(request, out, fromSize, fromGlyph));
    EXPECT_EQ(fromSize, 1u);
    EXPECT_LE(fromGlyph, 100u);
    EXPECT_GT(fromGlyph + 48, 100u);
    EXPECT_EQ(out.str(), linesBefore(400 + fromGlyph));

    // Glyph 200 at 16 ppem, after it.
    out.str("");
    request.makeOutput = [] { return std::make_unique<Lines>(200, 16); };
    EXPECT_THROW(hinting::hintApart(request, out, fromSize, fromGlyph), std::runtime_error);
    EXPECT_EQ(out.str(), linesBefore(400 + 200));
}

}  // namespace
