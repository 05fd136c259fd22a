#include <gtest/gtest.h>

#include <algorithm>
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

// The bulk entries give the list that inserting one by one gives, and say
// whether a name came twice: within the sorted entries, or between them and
// the list they are absorbed into; overloads within one list are no clash.
TEST(NameList, SortedAndAbsorbedEntriesAsInsertedOneByOne) {
    for (int fillers : {0, 40}) {
        SCOPED_TRACE(fillers);
        std::vector<Ref<Entry>> sortedEntries;
        for (int i = 0; i < fillers; ++i) sortedEntries.push_back(makeRef<Entry>("g" + std::to_string(1000 + i), i));
        std::vector<Ref<Entry>*> sorted;
        for (Ref<Entry>& entry : sortedEntries) sorted.push_back(&entry);

        NameList<Entry> own;
        for (int tag : {1, 2}) own.insert(makeRef<Entry>("abs", tag));
        own.insert(makeRef<Entry>("z", 3));

        NameList<Entry> bulk;
        EXPECT_TRUE(bulk.insertSorted(sorted));
        EXPECT_TRUE(bulk.absorb(own));
        EXPECT_TRUE(own.empty());
        EXPECT_EQ(bulk.size(), static_cast<std::size_t>(fillers) + 3);
        EXPECT_EQ(tagsNamed(bulk, "abs"), (std::vector<int>{1, 2}));
        if (fillers) {
            EXPECT_EQ(tagsNamed(bulk, "g1007"), (std::vector<int>{7}));
        }
        std::vector<std::string> order;
        bulk.forEach([&](const Ref<Entry>& entry) { order.push_back(entry->name().toStd()); });
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

        NameList<Entry> clash;
        clash.insert(makeRef<Entry>("z", 4));
        EXPECT_FALSE(bulk.absorb(clash));
        EXPECT_EQ(tagsNamed(bulk, "z"), (std::vector<int>{3, 4}));

        Ref<Entry> first = makeRef<Entry>("q", 5);
        Ref<Entry> second = makeRef<Entry>("q", 6);
        std::vector<Ref<Entry>*> repeated = {&first, &second};
        NameList<Entry> again;
        EXPECT_FALSE(again.insertSorted(repeated));
    }
}
