// The picture options as a hinting mode hands them over, and the sizes.

#include "preview/PreviewOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how preview options are picked out of a command line, how their errors are worded, and
// which sizes end up being hinted. The parse helper stands in for a mode's argument loop: it
// offers each argument to takeOption, keeps what is refused in rest, and runs checkOptions once
// the loop has ended without an error. Tests of parseSizes and sizesToHint call those functions
// directly, as the size list is not a preview option.
struct Parsed {
    preview::PreviewOptions options;
    std::vector<std::string> rest;  // what no preview option took
    std::string error;
};

// Every argument through takeOption, as a mode's loop does, then
// checkOptions.
Parsed parse(std::vector<const char*> arguments) {
    Parsed parsed;
    // A program name fills place 0, as in a real argument list, and the loop starts at 1. It must
    // go in before argc is taken.
    arguments.insert(arguments.begin(), "Orvane");
    util::String error;
    const int argc = static_cast<int>(arguments.size());
    for (int i = 1; i < argc; ++i) {
        // The result is negative for an error, 0 for an argument that is not a preview option, and
        // otherwise the number of arguments used, the option itself included.
        const int taken = preview::takeOption(argc, arguments.data(), i, parsed.options, error);
        if (taken < 0) {
            parsed.error = error.toStd();
            return parsed;
        }
        if (taken == 0) parsed.rest.push_back(arguments[std::size_t(i)]);
        // The loop's own step covers one argument, so only the others are skipped here. With
        // "--svg out" two are taken: i moves on by 1 here and by 1 in the loop, landing just past
        // "out".
        i += taken > 0 ? taken - 1 : 0;
    }
    if (!preview::checkOptions(parsed.options, error)) parsed.error = error.toStd();
    return parsed;
}

}  // namespace

TEST(PreviewOptions, TakesItsOwnOptionsAndLeavesTheRest) {
    Parsed p = parse({"font.ttf", "--svg", "out", "H", "--sheet", "--waterfall", "9-24", "--size", "11"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.svgFolder.toStd(), "out");
    EXPECT_TRUE(p.options.sheet);
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(p.options.waterfall);
    EXPECT_EQ(*p.options.waterfall, (preview::SizeRange{9, 24}));
    // "--size" and its value both come back untouched and in order, for the mode itself to read.
    EXPECT_EQ(p.rest, (std::vector<std::string>{"font.ttf", "H", "--size", "11"}));

    // The last of a repeated option wins; nothing asks for no pictures.
    p = parse({"--svg", "a", "--svg", "b", "--waterfall", "9-9"});
    EXPECT_EQ(p.options.svgFolder.toStd(), "b");
    EXPECT_EQ(*p.options.waterfall, (preview::SizeRange{9, 9}));
    p = parse({"font.ttf"});
    EXPECT_FALSE(p.options.wantsPictures());
    EXPECT_EQ(p.error, "");
}

TEST(PreviewOptions, BadValuesAndCombinationsGetOneLine) {
    const struct {
        std::vector<const char*> arguments;
        const char* error;
    } cases[] = {
        {{"--svg"}, "--svg needs a folder: --svg DIR"},
        {{"--svg", ""}, "--svg needs a folder: --svg DIR"},
        {{"--svg", "out", "--waterfall"}, "--waterfall needs sizes: --waterfall FROM-TO, as in --waterfall 9-24"},
        {{"--svg", "out", "--waterfall", "12"}, "Bad waterfall \"12\": give the first and the last size, as in --waterfall 9-24"},
        {{"--svg", "out", "--waterfall", "0-12"}, "Bad size \"0\": sizes are whole numbers of pixels per em from 1 to 1000"},
        {{"--svg", "out", "--waterfall", "9-100000"},
         "Bad size \"100000\": sizes are whole numbers of pixels per em from 1 to 1000"},
        {{"--svg", "out", "--waterfall", "24-9"}, "Bad waterfall \"24-9\": the first size is larger than the last"},
        {{"--svg", "out", "--waterfall", "1-101"}, "Bad waterfall \"1-101\": at most 100 sizes"},
        {{"--sheet"}, "--sheet draws into the folder of --svg: add --svg DIR"},
        {{"--waterfall", "9-12"}, "--waterfall draws into the folder of --svg: add --svg DIR"},
    };
    // These texts have no prefix and no full stop; the tool's output adds "Error: " before and a
    // full stop after.
    for (const auto& c : cases) EXPECT_EQ(parse(c.arguments).error, c.error) << c.arguments.back();
}

TEST(PreviewOptions, SizesAreAListOfWholePixelsPerEm) {
    std::vector<unsigned> sizes;
    util::String error;
    EXPECT_TRUE(preview::parseSizes("11", sizes, error));
    EXPECT_EQ(sizes, (std::vector<unsigned>{11}));
    EXPECT_TRUE(preview::parseSizes("9,13,1000,1", sizes, error));
    // The earlier 11 is gone, so a parse replaces the list instead of adding to it. The order
    // given is kept, and both limits, 1 and 1000, are accepted.
    EXPECT_EQ(sizes, (std::vector<unsigned>{9, 13, 1000, 1}));
    // The second field is the piece the message quotes, not the whole text: "9,,13" splits at its
    // commas into "9", "" and "13", and the empty piece is the bad one. A space does not separate,
    // so "9 13" is quoted whole.
    const struct {
        const char* text;
        const char* bad;
    } cases[] = {{"0", "0"}, {"100000", "100000"}, {"1001", "1001"}, {"", ""}, {"9,", ""},
                 {",9", ""}, {"9,,13", ""}, {"11px", "11px"}, {"-3", "-3"}, {"9 13", "9 13"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(preview::parseSizes(c.text, sizes, error)) << c.text;
        EXPECT_EQ(error.toStd(), std::string("Bad size \"") + c.bad +
                                     "\": sizes are whole numbers of pixels per em from 1 to 1000")
            << c.text;
    }
}

TEST(PreviewOptions, TheWaterfallAddsTheSizesNotAlreadyGiven) {
    preview::PreviewOptions options;
    EXPECT_EQ(preview::sizesToHint({13, 11}, options), (std::vector<unsigned>{13, 11}));
    options.waterfall = preview::SizeRange{10, 14};
    // Given sizes come first in their own order, then the rest of the range in rising order: 10 to
    // 14 without 11 and 13 leaves 10, 12 and 14.
    EXPECT_EQ(preview::sizesToHint({13, 11}, options), (std::vector<unsigned>{13, 11, 10, 12, 14}));
    EXPECT_EQ(preview::sizesToHint({}, options), (std::vector<unsigned>{10, 11, 12, 13, 14}));
}
