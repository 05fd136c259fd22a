#pragma once
// Reading the text of a number token: decimal, hexadecimal after "0x", "u"
// for uint, "." or a final "p" for a 26.6 fixed-point value.

#include <cstdint>
#include <string>
#include <string_view>

#include "lang/Type.h"

struct NumberConstant {
    Type type;
    std::uint32_t value;  // a fixed value is the number times 64
    // The syntax error found, "" when there is none. After an error the
    // constant holds what had been read up to the offending character.
    std::string error;
};

NumberConstant readNumberConstant(std::string_view text);
