#pragma once
// Declarations of one kind in a scope, in name order: byte-wise, a prefix
// before the longer names, and entries of equal name in the order they came.
// Programs with tens of thousands of globals and functions must stay cheap
// to build and to search, so the list is a tree keyed by name rather than a
// sorted array; a long list also keeps a hash of where each name starts, as
// every call and every variable reference looks a name up.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/Ref.h"
#include "util/String.h"

// The index's hash: eight bytes at a time, as names run long ("moveDistance..."),
// where the library's hash for any text goes byte by byte.
struct NameHash {
    std::size_t operator()(const util::String& name) const noexcept {
        constexpr std::uint64_t factor = 0x9E3779B97F4A7C15u;
        const char* data = name.data();
        const std::size_t length = name.length();
        std::uint64_t hash = length;
        if (length < 8) {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < length; ++i)
                word |= std::uint64_t(static_cast<unsigned char>(data[i])) << (8 * i);
            hash = (hash ^ word) * factor;
        } else {
            // The last word overlaps the one before it rather than being read by bytes.
            for (std::size_t i = 0; i + 8 < length; i += 8) hash = (hash ^ load(data + i)) * factor;
            hash = (hash ^ load(data + length - 8)) * factor;
        }
        return static_cast<std::size_t>(hash ^ (hash >> 29));
    }

private:
    static std::uint64_t load(const char* data) {
        std::uint64_t word;
        std::memcpy(&word, data, sizeof word);
        return word;
    }
};

template <class T>
class NameList {
    using Map = std::multimap<util::String, Ref<T>>;

public:
    using const_iterator = typename Map::const_iterator;

    NameList() = default;
    NameList(const NameList& other) : entries_(other.entries_) { rebuildIndex(); }
    NameList& operator=(const NameList& other) {
        entries_ = other.entries_;
        rebuildIndex();
        return *this;
    }
    // Moving a tree keeps its nodes, so the index stays true.
    NameList(NameList&&) noexcept = default;
    NameList& operator=(NameList&&) noexcept = default;

    // After every entry of equal name: a multimap inserts at the upper end
    // of the equal range.
    void insert(const Ref<T>& entry) {
        auto it = entries_.insert(typename Map::value_type(entry->name(), entry));
        if (index_)
            index_->try_emplace(it->first, it);
        else if (entries_.size() > smallestIndexed)
            rebuildIndex();
    }

    // Inserts the entries, which sorted gives in name order (equal names in
    // the order they came), as insert would one after the other: each goes
    // just before the first entry named after it, which the previous one
    // found, so the tree compares a few names for each rather than search
    // it. Each is moved in, leaving its Ref empty, so that no count changes
    // (the threads that read bodies may meanwhile take the entries they
    // find: util/Counting.h). False when a name among them is in the list
    // already or comes twice.
    template <class Entry>
    bool insertSorted(const std::vector<Ref<Entry>*>& sorted) {
        if (index_) index_->reserve(entries_.size() + sorted.size());
        bool unique = true;
        auto next = entries_.begin();
        const util::String* previous = nullptr;
        for (Ref<Entry>* entry : sorted) {
            const util::String& name = (*entry)->name();
            for (; next != entries_.end(); ++next) {
                const int order = name.compare(next->first);
                if (order < 0) break;
                if (order == 0) unique = false;
            }
            if (previous && *previous == name) unique = false;
            auto it = entries_.insert(next, typename Map::value_type(name, std::move(*entry)));
            if (index_) index_->try_emplace(it->first, it);
            previous = &it->first;
        }
        if (!index_ && entries_.size() > smallestIndexed) rebuildIndex();
        return unique;
    }

    // Moves every entry of other into this list, as insert would one after
    // the other. False when a name of other's was in this list already;
    // entries of equal name in other, such as a function's overloads, are
    // no clash.
    bool absorb(NameList& other) {
        bool unique = true;
        if (index_) index_->reserve(entries_.size() + other.entries_.size());
        const util::String* previous = nullptr;
        while (!other.entries_.empty()) {
            auto node = other.entries_.extract(other.entries_.begin());
            if (!previous || *previous != node.key())
                if (auto [first, end] = named(node.key()); first != end) unique = false;
            auto it = entries_.insert(std::move(node));
            if (index_) index_->try_emplace(it->first, it);
            previous = &it->first;
        }
        other.clear();
        if (!index_ && entries_.size() > smallestIndexed) rebuildIndex();
        return unique;
    }

    // The entries named name, oldest first.
    std::pair<const_iterator, const_iterator> named(const util::String& name) const {
        if (!index_) return entries_.equal_range(name);
        auto found = index_->find(name);
        if (found == index_->end()) return {entries_.end(), entries_.end()};
        const_iterator end = found->second;
        while (end != entries_.end() && end->first == name) ++end;
        return {found->second, end};
    }

    // The first entry named name for which accept holds; empty when none.
    template <class Predicate>
    Ref<T> find(const util::String& name, Predicate accept) const {
        if (!index_) {
            // The end of the equal range is found by walking: the names of
            // equal texts mostly share a record, which compares at once.
            for (auto it = entries_.lower_bound(name); it != entries_.end() && it->first == name; ++it)
                if (accept(*it->second)) return it->second;
            return {};
        }
        auto found = index_->find(name);
        if (found == index_->end()) return {};
        for (auto it = const_iterator(found->second); it != entries_.end() && it->first == name; ++it)
            if (accept(*it->second)) return it->second;
        return {};
    }

    // Asks every entry in order; removes those for which remove holds. The
    // index goes with the first entry removed and is made again for those
    // that stay: a program of many unreferenced functions loses most of its
    // list here, and searching the index for each cost more than indexing
    // the rest.
    template <class Predicate>
    void removeIf(Predicate remove) {
        bool removed = false;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (remove(*it->second)) {
                if (!removed) index_.reset();
                removed = true;
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        if (removed) rebuildIndex();
    }

    template <class Visit>
    void forEach(Visit visit) const {
        for (const auto& entry : entries_) visit(entry.second);
    }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() {
        entries_.clear();
        index_.reset();
    }

private:
    using Index = std::unordered_map<util::String, typename Map::iterator, NameHash>;
    // Below this many entries the tree is as quick, and most lists (those of
    // nested statements) stay empty, so they carry no index at all.
    static constexpr std::size_t smallestIndexed = 16;

    void rebuildIndex() {
        index_.reset();
        if (entries_.size() <= smallestIndexed) return;
        index_ = std::make_unique<Index>();
        index_->reserve(entries_.size());
        for (auto it = entries_.begin(); it != entries_.end(); ++it) index_->try_emplace(it->first, it);
    }

    Map entries_;
    std::unique_ptr<Index> index_;
};
