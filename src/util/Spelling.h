#pragma once
// How likely one name is a mistyping of another, for the messages that
// suggest what the user may have meant.

#include <cstddef>
#include <cstdint>
#include <string_view>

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

}  // namespace util
