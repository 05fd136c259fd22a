#include "util/Spelling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// The index finds what comparing with every name finds, under the same
// rule: it may only save work, never miss a name or find a farther one.
TEST(NearNames, FindsWhatASearchOfEveryNameFinds) {
    const std::vector<std::string> names = {"", "A", "B", "asc", "Aacute", "aacute", "ampersand", "uni0410",
                                            "uni0411", "uni04100", "f_f_i", "ffi", "zero.sups", "zerosups",
                                            "Ohorntilde", "ohorntilde", "ll", "lll", "exclamdown"};
    util::NearNames index;
    for (const std::string& name : names) index.add(name);
    auto bySearch = [&](const std::string& name) {
        const int allowed = util::NearNames::editsAllowed(name.size());
        std::int64_t best = -1;
        int bestDistance = allowed + 1;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].empty()) continue;
            const int distance = util::typoDistance(name, names[i]);
            if (distance >= 0 && distance < bestDistance) bestDistance = distance, best = static_cast<std::int64_t>(i);
        }
        return best;
    };
    // Each name, and each with one and two of its characters changed,
    // swapped, left out or doubled.
    std::vector<std::string> queries = {"a", "b", "u", "AACUTE", "ohorntildee", "zer.osups", "l", "L", "uni041"};
    for (const std::string& name : names) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            std::string changed = name;
            changed[i] = changed[i] == 'x' ? 'y' : 'x';
            queries.push_back(changed);
            queries.push_back(name.substr(0, i) + name.substr(i + 1));
            queries.push_back(name.substr(0, i) + name[i] + name.substr(i));
            if (i + 1 < name.size()) {
                std::string swapped = name;
                std::swap(swapped[i], swapped[i + 1]);
                queries.push_back(swapped);
                std::string twice = changed;
                twice[i + 1] = twice[i + 1] == 'q' ? 'w' : 'q';
                queries.push_back(twice);
            }
        }
    }
    for (const std::string& query : queries) EXPECT_EQ(index.nearest(query), bySearch(query)) << query;
    EXPECT_EQ(index.nearest("AACUTE"), 4);   // case ignored: the first of the two
    EXPECT_EQ(index.nearest("u"), -1);       // near "A" and "B" by an edit, but short
    EXPECT_EQ(index.nearest("uni0412"), 7);  // the first of two one edit away
}
