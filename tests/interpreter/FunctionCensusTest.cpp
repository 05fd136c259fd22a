// The functions a font program defines, as the font program's own run
// decides them, and the programs whose definitions cannot be decided.

#include "interpreter/FunctionCensus.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Exception.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Numbers = std::vector<std::uint32_t>;

// An unscoped enum with a byte as its base, so an opcode converts to std::uint8_t and fits both a
// Bytes initialiser list and the second operator+.
enum : std::uint8_t {
    DUP_ = 0x20, SWAP_ = 0x23, LOOPCALL_ = 0x2A, CALL_ = 0x2B, FDEF_ = 0x2C, ENDF_ = 0x2D, WS_ = 0x42, RS_ = 0x43,
    RCVT_ = 0x45, MPPEM_ = 0x4B, IF_ = 0x58, EIF_ = 0x59, ADD_ = 0x60, GETINFO_ = 0x88,
};

// Encodes PUSHB: 0xB0 pushes one byte, 0xB1 two, and so on, so push({7, 3, 5}) is 0xB2 7 3 5 and
// leaves 5 on top. The opcode holds counts from 1 to 8; an empty list or a ninth value would yield
// some other opcode.
Bytes push(std::initializer_list<std::uint8_t> values) {
    Bytes code{static_cast<std::uint8_t>(0xB0 + values.size() - 1)};
    for (std::uint8_t value : values) code.push_back(value);
    return code;
}

// The left operand is taken by value, so a chain grows a copy and leaves a named program such as
// counter as it was.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two bare opcodes would be added as integers, so a chain has to begin with a Bytes; programs that
// start with an opcode are written as Bytes{...}.
Bytes operator+(Bytes a, std::uint8_t opcode) {
    a.push_back(opcode);
    return a;
}

// An empty body.
Bytes definition() { return Bytes{FDEF_, ENDF_}; }

// An empty error means that the census succeeded; after a refusal numbers is empty.
struct Outcome {
    Numbers numbers;
    std::string error;
};

// Keeps the first message of an OpenType::Exception. Any other exception passes through and fails
// the test.
Outcome census(const Bytes& code) {
    auto buffer = makeRef<OpenType::ByteBuffer>(code.data(), static_cast<std::uint32_t>(code.size()));
    try {
        return {functionsDefinedBy(*buffer), ""};
    } catch (const OpenType::Exception& e) {
        return {{}, e.messages().front().toStd()};
    }
}

const std::string undecided = "The functions that the font program defines cannot be decided: ";

}  // namespace

TEST(FunctionCensus, CountsDefinitionsHoweverTheirNumbersArePushed) {
    // Function 0 pushes storage 0 and counts it up: four LOOPCALLs of it
    // leave 1 to 4 for the four FDEFs that follow.
    const Bytes counter = push({0, 1}) + WS_ + push({0}) + FDEF_ + push({0}) + RS_ + DUP_ + push({1}) + ADD_ +
                          push({0}) + SWAP_ + WS_ + ENDF_ + push({4, 0}) + LOOPCALL_;
    // The expected numbers are ascending and without repeats, whatever the order of definition:
    // push({7, 3, 5}) gives the FDEFs 5, 3 and 7, and the census {3, 5, 7}. In counter the SWAP
    // puts the index below the new count, as WS pops the value first.
    const struct {
        const char* what;
        Bytes code;
        Numbers numbers;
    } cases[] = {
        {"no program text", {}, {}},
        {"one push per definition", push({0}) + definition() + push({1}) + definition(), {0, 1}},
        {"one push for all, as hand-hinted fonts do", push({7, 3, 5}) + definition() + definition() + definition(),
         {3, 5, 7}},
        {"numbers counted by a function under LOOPCALL", counter + definition() + definition() + definition() +
                                                              definition(),
         {0, 1, 2, 3, 4}},
        {"a push in a body is not a definition", push({2}) + FDEF_ + push({9}) + ENDF_, {2}},
        {"a definition skipped by IF is none", push({0}) + IF_ + push({4}) + definition() + EIF_, {}},
        {"a call at the top level runs", push({1}) + FDEF_ + push({8}) + ENDF_ + push({1}) + CALL_ + definition(),
         {1, 8}},
        // The font program runs before any size is set, so the rasteriser
        // measures 0 pixels per em there whatever the size.
        {"the size measured in the font program is 0", Bytes{MPPEM_, FDEF_, ENDF_}, {0}},
        // The rasteriser keeps the later of two definitions of one number.
        {"the same number twice is one function", push({0, 0}) + definition() + definition(), {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = census(c.code);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.numbers, c.numbers);
    }
}

TEST(FunctionCensus, RefusesNumbersItCannotDecide) {
    const struct {
        const char* what;
        Bytes code;
        std::string why;
    } cases[] = {
        {"the number is the interpreter version", push({1}) + GETINFO_ + definition(),
         "They depend on what GETINFO answers"},
        {"the program reads a control value", push({0}) + RCVT_ + definition(),
         "It reads the control value table, whose values depend on the size"},
        {"the stack runs dry", Bytes{FDEF_, ENDF_}, "Stack empty"},
        {"a definition without its end", push({0}) + FDEF_ + push({1}), "Searching beyond instruction stream"},
        {"a push cut short", Bytes{0xB1, 0x00},
         "Push at offset 0 of fpgm runs past the end of the program: 3 bytes needed, 2 left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each refusal is the shared prefix followed by its reason. In the last case 0xB1 needs
        // two bytes after it, hence 3 needed against the 2 that are left.
        EXPECT_EQ(census(c.code).error, undecided + c.why);
    }
}
