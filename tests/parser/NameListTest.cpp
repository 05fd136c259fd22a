#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/NameList.h"

namespace {

struct Entry : util::Object {
    Entry(const std::string& n, int t) : text(n.c_str()), tag(t) {}
    const util::String& name() const { return text; }
    util::String text;
    int tag;
};

// Tags of the entries named name, in the list's order.
std::vector<int> tagsNamed(const NameList<Entry>& list, const char* name) {
    std::vector<int> tags;
    auto [begin, end] = list.named(name);
    for (auto it = begin; it != end; ++it) tags.push_back(it->second->tag);
    return tags;
}

}  // namespace

// Short lists search the tree, long ones a hash of where each name starts;
// both must answer alike, also once entries have been removed.
TEST(NameList, EqualNamesKeepTheirOrderThroughLookupsAndRemovals) {
    for (int fillers : {0, 40}) {
        NameList<Entry> list;
        for (int i = 0; i < fillers; ++i) list.insert(makeRef<Entry>("f" + std::to_string(i), 100 + i));
        for (int tag : {1, 2, 3}) list.insert(makeRef<Entry>("x", tag));
        list.insert(makeRef<Entry>("w", 9));
        SCOPED_TRACE(fillers);

        EXPECT_EQ(tagsNamed(list, "x"), (std::vector<int>{1, 2, 3}));
        EXPECT_TRUE(tagsNamed(list, "nothing").empty());
        EXPECT_EQ(list.find("x", [](const Entry& e) { return e.tag > 1; })->tag, 2);
        EXPECT_FALSE(list.find("x", [](const Entry& e) { return e.tag > 3; }));

        // Losing the first of its name hands the start to the next one.
        list.removeIf([](const Entry& e) { return e.tag == 1; });
        EXPECT_EQ(tagsNamed(list, "x"), (std::vector<int>{2, 3}));
        EXPECT_EQ(list.find("x", [](const Entry&) { return true; })->tag, 2);

        NameList<Entry> copy = list;
        list.removeIf([](const Entry& e) { return e.name() == util::String("x"); });
        EXPECT_FALSE(list.find("x", [](const Entry&) { return true; }));
        EXPECT_EQ(list.find("w", [](const Entry&) { return true; })->tag, 9);
        EXPECT_EQ(tagsNamed(copy, "x"), (std::vector<int>{2, 3}));

        list.insert(makeRef<Entry>("x", 4));
        EXPECT_EQ(tagsNamed(list, "x"), (std::vector<int>{4}));
        EXPECT_EQ(list.size(), static_cast<std::size_t>(fillers) + 2);
    }
}
