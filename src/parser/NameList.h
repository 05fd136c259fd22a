#pragma once
// Declarations of one kind in a scope, in name order: byte-wise, a prefix
// before the longer names, and entries of equal name in the order they came.
// Programs with tens of thousands of globals and functions must stay cheap
// to build and to search, so the list is a tree keyed by name rather than a
// sorted array.

#include <cstddef>
#include <map>
#include <utility>

#include "util/Ref.h"
#include "util/String.h"

template <class T>
class NameList {
    using Map = std::multimap<util::String, Ref<T>>;

public:
    using const_iterator = typename Map::const_iterator;

    // After every entry of equal name: a multimap inserts at the upper end
    // of the equal range.
    void insert(const Ref<T>& entry) { entries_.insert(typename Map::value_type(entry->name(), entry)); }

    // The entries named name, oldest first.
    std::pair<const_iterator, const_iterator> named(const util::String& name) const {
        return entries_.equal_range(name);
    }

    // The first entry named name for which accept holds; empty when none.
    template <class Predicate>
    Ref<T> find(const util::String& name, Predicate accept) const {
        auto [begin, end] = named(name);
        for (auto it = begin; it != end; ++it)
            if (accept(*it->second)) return it->second;
        return {};
    }

    // Asks every entry in order; removes those for which remove holds.
    template <class Predicate>
    void removeIf(Predicate remove) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (remove(*it->second))
                it = entries_.erase(it);
            else
                ++it;
        }
    }

    template <class Visit>
    void forEach(Visit visit) const {
        for (const auto& entry : entries_) visit(entry.second);
    }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    Map entries_;
};
