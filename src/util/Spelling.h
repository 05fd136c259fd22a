#pragma once
// How likely one name is a mistyping of another, for the messages that
// suggest what the user may have meant.

#include <string_view>

namespace util {

// 0 when the names differ at most in the case of their letters; 1 or 2 when
// that many edits (a character inserted, removed or replaced, or two
// neighbours swapped) turn one into the other; -1 when they are further
// apart. A difference of case alone ranks first, as it is the likeliest
// slip for a long name.
int typoDistance(std::string_view a, std::string_view b);

}  // namespace util
