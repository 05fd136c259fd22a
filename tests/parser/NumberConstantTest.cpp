#include "parser/NumberConstant.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase {
    const char* text;
    Type type;
    std::uint32_t value;
    const char* error;
};

const char* const overflow = "Syntax error: numerical overflow in constant.";

TEST(NumberConstant, TypesValuesAndErrors) {
    const NumberCase cases[] = {
        {"12", Type::Int, 12, ""},
        {"12u", Type::UInt, 12, ""},
        {"12U", Type::UInt, 12, ""},
        {"007u", Type::UInt, 7, ""},
        {"999999999u", Type::UInt, 999999999u, ""},  // the longest read without the general steps
        {"1999999999", Type::Int, 1999999999u, ""},
        {"0x1F", Type::Int, 31, ""},
        {"0xffffffffu", Type::UInt, 4294967295u, ""},
        {"0x", Type::Int, 0, ""},
        {"2147483647", Type::Int, 2147483647u, ""},
        {"4294967295u", Type::UInt, 4294967295u, ""},
        {"1.5", Type::Fixed, 96, ""},
        {".5", Type::Fixed, 32, ""},
        {"0.015625", Type::Fixed, 1, ""},
        {"0.0078125", Type::Fixed, 1, ""},       // a half rounds up
        {"0.0078124", Type::Fixed, 0, ""},
        {"2p", Type::Fixed, 128, ""},
        {"1.5p", Type::Fixed, 96, ""},
        {"1.P", Type::Fixed, 64, ""},
        {"0.99999", Type::Fixed, 64, ""},         // the fraction rounds into the integer part
        {"0.67108869", Type::Fixed, 43, ""},      // numerator * 64 needs more than 32 bits
        // Zeros after the point never overflow the denominator.
        {"0.00000000000000000000000000001", Type::Fixed, 0, ""},
        {"0.000000000000000000000000000000000000000067108869", Type::Fixed, 0, ""},
        {"0.0078125000", Type::Fixed, 0, overflow},  // the numerator limit counts trailing zeros too
        {"67108864.0", Type::Fixed, 0, ""},       // the integer part shifts out of 32 bits unchecked
        // Errors: the constant is what had been read before the offending character.
        {"0xffffffff", Type::Int, 4294967295u, overflow},
        {"2147483648", Type::Int, 2147483648u, overflow},
        {"4294967296u", Type::Int, 429496729, overflow},
        {"0x100000000", Type::Int, 0x10000000, overflow},
        {"0.123456789", Type::Fixed, 0, overflow},
        {"3.67108861", Type::Fixed, 235, ""},  // the largest numerator still taken
        {"1.5u", Type::Fixed, 64, "Syntax error: \"u\" after constant: fixed numbers are always signed."},
        {"1e3", Type::Int, 1,
         "Syntax error: unexpected \"e\" in constant. N.B.: hexadecimal number are typed with \"0x\", e.g. 0xf0a."},
        {"12z", Type::Int, 12, "Syntax error: unexpected \"z\" after constant."},
        {"1.2.3", Type::Fixed, 64, "Syntax error: unexpected \".\" in constant."},
        {"0x1.5", Type::Int, 1, "Syntax error: unexpected \".\" in constant."},
        {"0x1p", Type::Int, 1, "Syntax error: unexpected \".\" in constant."},
        {"1p5", Type::Int, 1, "Syntax error: unexpected \"p\" in constant."},
        {"1u2", Type::Int, 1, "Syntax error: unexpected \"u\" in constant."},
        {"0X1F", Type::Int, 0, "Syntax error: unexpected \"X\" after constant."},
        {"10x", Type::Int, 10, "Syntax error: unexpected \"x\" after constant."},
        {"0xx", Type::Int, 0, "Syntax error: unexpected \"x\" after constant."},
        {"1_0", Type::Int, 1, "Syntax error: unexpected \"_\" after constant."},
    };
    for (const NumberCase& c : cases) {
        NumberConstant n = readNumberConstant(c.text);
        EXPECT_EQ(n.type, c.type) << c.text;
        EXPECT_EQ(n.value, c.value) << c.text;
        EXPECT_EQ(n.error, c.error) << c.text;
    }
}

}  // namespace
