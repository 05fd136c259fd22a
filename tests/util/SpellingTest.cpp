#include "util/Spelling.h"

#include <gtest/gtest.h>

#include <string>

TEST(Spelling, TypoDistanceCountsUpToTwoEditsAndRanksCaseFirst) {
    struct Case {
        const char* a;
        const char* b;
        int distance;
    } cases[] = {
        {"movePoint", "movePoint", 0},
        {"moveDistanceMinDistRoundBlack", "movedistanceminDistroundblack", 0},  // case alone
        {"o", "oo", 1},
        {"movPoint", "movePoint", 1},
        {"movePiont", "movePoint", 1},  // neighbours swapped
        {"A", "B", 1},
        {"", "ab", 2},
        {"touch", "toucher", 2},
        {"shiftPoint", "shftPiont", 2},
        {"abc", "ca", -1},  // a swap and an edit inside it are not allowed together
        {"", "abc", -1},
        {"roundPoint", "movePoint", -1},
        {"glyph5", "notdef", -1},
        // What the names share at either end takes no edit, swaps at its
        // edge included.
        {"uni0410", "uni0401", 1},
        {"aab", "aba", 1},
        {"uni0410", "uni0410zq", 2},
        {"uni0410", "uni0420zq", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::typoDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
        EXPECT_EQ(util::typoDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
    }
}

TEST(Spelling, LongNamesCostAFewCellsEach) {
    // Far apart from the start: the band gives up after three rows.
    std::string a(100000, 'a'), b(100000, 'b');
    EXPECT_EQ(util::typoDistance(a, b), -1);
    std::string near = a;
    near[50000] = 'c';
    near.erase(70000, 1);
    EXPECT_EQ(util::typoDistance(a, near), 2);
}

TEST(Spelling, KeyRulesOutOnlyNamesMoreThanTwoEditsApart) {
    const char* names[] = {"A", "a", "AE", "ae", "uni0410", "uni0411", "uni04110", "four", "fuor", "four.sc", "fours",
                           "Aacute", "aacutezq", "movePoint", "movPoint", "touch", "Touch", "", "x"};
    for (const char* a : names)
        for (const char* b : names) {
            if (util::typoDistance(a, b) < 0) continue;
            EXPECT_TRUE(util::SpellingKey(a).mayBeNear(util::SpellingKey(b))) << a << " " << b;
        }
    // Names of similar length with other letters are told apart at once.
    EXPECT_FALSE(util::SpellingKey("glyph5").mayBeNear(util::SpellingKey("notdef")));
    EXPECT_FALSE(util::SpellingKey("Aacute").mayBeNear(util::SpellingKey("Aacutezqxy")));
}
