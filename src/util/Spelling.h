#pragma once
// How likely one name is a mistyping of another, for the messages that
// suggest what the user may have meant.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// 0 when the names differ at most in the case of their letters; 1 or 2 when
// that many edits (a character inserted, removed or replaced, or two
// neighbours swapped) turn one into the other; -1 when they are further
// apart. A difference of case alone ranks first, as it is the likeliest
// slip for a long name.
int typoDistance(std::string_view a, std::string_view b);

// A name made ready for comparing with many others: its length and the set
// of characters it holds, case ignored. Two edits change that set by at
// most four characters and the length by at most two, so most names far
// from each other are told apart in a few instructions, before
// typoDistance.
class SpellingKey {
public:
    explicit SpellingKey(std::string_view name);

    // False only for names that typoDistance puts more than two edits apart.
    bool mayBeNear(const SpellingKey& other) const;

private:
    std::size_t length_ = 0;
    std::uint64_t characters_ = 0;  // bit c % 64 for each character c
};

// Many names (a font's glyphs), indexed for the one that another name most
// likely mistypes: the same but for case; or, for a name of four characters
// or more, one edit away, of eight or more two. Shorter names are near
// everything. A lookup costs what the name's own deletions do, whatever
// the number of names: each name is filed under itself, case ignored, and
// under what it becomes with one or two characters left out, and two names
// an edit or two apart share such a key.
class NearNames {
public:
    // Names are numbered in the order added; an empty one is never found.
    void add(std::string_view name);
    // The number of the nearest name, the lowest among equally near ones;
    // -1 when none is near enough.
    std::int64_t nearest(std::string_view name);

    // The edits that still count as a slip for a name this long.
    static int editsAllowed(std::size_t length) { return length >= 8 ? 2 : length >= 4 ? 1 : 0; }

private:
    // The key is a 32-bit hash of the text: a font's glyphs give a few
    // hundred thousand entries, and a shared key is only a hint anyway.
    struct Entry {
        std::uint32_t key;
        std::uint32_t name;
        bool operator<(const Entry& other) const {
            return key != other.key ? key < other.key : name < other.name;
        }
    };
    // Where the entries of a key start, by the key's low bits (open
    // addressing): a search of the sorted entries for each of a name's
    // fifty keys missed the cache at every step.
    std::uint32_t firstOf(std::uint32_t key) const;
    std::vector<std::string> names_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> starts_;  // an entry's index + 1, or 0 for none
    // A bit for each key by its low bits, eight times as many bits as keys:
    // most keys of a name asked for are no glyph's, and the bits, a small
    // part of the table, tell most of them at once.
    std::vector<std::uint64_t> present_;
    bool sorted_ = true;
};

}  // namespace util
