// Decoded bytecode on the interpreter: pushes, the stack instructions,
// conditions and their skipping, jumps on true, loop calls, instruction
// definitions, the loop variable, the zone and vector instructions, and the
// instructions that query or switch the interpreter.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OpenType/ByteBuffer.h"
#include "instructions/Decoder.h"
#include "util/OverflowException.h"
#include "interpreter/TestMachine.h"

namespace {

using namespace interpreter_testing;
using Bytes = std::vector<std::uint8_t>;
using Stack = std::vector<std::int32_t>;

// The fixed byte type lets these names stand in a Bytes list without a narrowing error. UNDEFINED
// is an opcode the interpreter gives no meaning of its own, which the IDEF tests depend on.
enum : std::uint8_t {
    SVTCA_x = 0x01, SPVTCA_y = 0x02, SFVTCA_x = 0x05, GPV_ = 0x0C, GFV_ = 0x0D, SZPS_ = 0x16, SLOOP_ = 0x17,
    ELSE_ = 0x1B, DUP_ = 0x20, POP_ = 0x21, CLEAR_ = 0x22, DEPTH_ = 0x24, CINDEX_ = 0x25, MINDEX_ = 0x26,
    UNDEFINED = 0x28, LOOPCALL_ = 0x2A, CALL_ = 0x2B, FDEF_ = 0x2C, ENDF_ = 0x2D, RS_ = 0x43, WS_ = 0x42,
    DEBUG_ = 0x4F, IF_ = 0x58, EIF_ = 0x59, ADD_ = 0x60, JROT_ = 0x78, SANGW_ = 0x7E, AA_ = 0x7F, IDEF_ = 0x89,
    ROLL_ = 0x8A, INSTCTRL_ = 0x8E, GETINFO_ = 0x88,
};

// PUSHB of the values.
Bytes push(std::initializer_list<std::uint8_t> values) {
    // Sized at once: g++ 12 at -O2 takes an insert after the opcode for a
    // copy past the end of a one-byte vector.
    Bytes code(values.size() + 1);
    // The low three bits of PUSHB hold the count less one, so this takes 1 to 8 values: {1, 2, 3}
    // becomes 0xB2 1 2 3. Nine would give 0xB8, which is PUSHW, and none 0xAF. The values are
    // unsigned; a negative number or one above 255 has to be written out as a PUSHW, 0xB8 and two
    // bytes.
    code[0] = static_cast<std::uint8_t>(0xB0 + values.size() - 1);
    std::copy(values.begin(), values.end(), code.begin() + 1);
    return code;
}

// The left side is a copy, so a named program such as fpgm can be extended without changing it,
// and a and b are distinct vectors even when a program is added to itself.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A chain has to begin with a Bytes value. Two opcodes side by side at its start, DUP_ + ADD_,
// would be added as integers before either operator is considered.
Bytes operator+(Bytes a, std::uint8_t opcode) {
    a.push_back(opcode);
    return a;
}

// Decodes and runs the code as one program; the message of the failure, or
// "" when it ran to its end.
std::string run(TestMachine& m, const Bytes& code, Machine::ProgramKind kind = Machine::GlyphProgram) {
    // The name given here is what failure messages quote as the place, whatever kind of program
    // runs. Decoding stands outside the try, so an exception from it leaves this function instead
    // of becoming its result.
    auto buffer = makeRef<OpenType::ByteBuffer>(code.data(), static_cast<std::uint32_t>(code.size()));
    m.loadProgram(kind, makeRef<InstructionSequence>(decodeInstructions(*buffer, "glyph A (1)")));
    // Only the interpreter's own exception turns into text; another type escapes and fails the
    // test. The machine is not reset, so functions defined by a font program can be called in a
    // later run on the same machine.
    try {
        m.run(10000);
    } catch (const OpenType::InstructionException& e) {
        return e.messages().front().toStd();
    }
    return "";
}

// The stack is listed from the bottom up. A case without an error expects the program to reach its
// end; with one, after is what the stack still holds at the failure.
struct Case {
    const char* what;
    Bytes code;
    Stack after;
    std::string error = "";
};

// Outside pedantic mode, where the faults the cases show are forgiven.
void runCases(const std::vector<Case>& cases, Machine::ProgramKind kind = Machine::GlyphProgram) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine for each case keeps values and definitions of one from reaching the next.
        TestMachine m;
        m.setPedantic(false);
        EXPECT_EQ(run(m, c.code, kind), c.error);
        EXPECT_EQ(m.stack(), c.after);
    }
}

TEST(DecodedPrograms, PushesAndTheStackInstructions) {
    // In the first case 0xB9 pushes two words, 0x41 takes its count from the next byte, and 0x40
    // with count 0 adds nothing. The second DEPTH counts the first one's result, hence 2 and then
    // 3. ROLL needs three operands: with only two there, both are consumed and it works on zeros.
    runCases({
        {"words are signed", Bytes{0xB9, 0xFF, 0xFE, 0x01, 0x00, 0x41, 1, 0x80, 0x00, 0x40, 0}, {-2, 256, -32768}},
        {"CLEAR", push({1, 2, 3}) + CLEAR_ + push({4}), {4}},
        {"DEPTH", push({7, 7}) + DEPTH_ + DEPTH_, {7, 7, 2, 3}},
        {"CINDEX copies the k-th from the top", push({10, 20, 30, 3}) + CINDEX_, {10, 20, 30, 10}},
        {"CINDEX 1 is DUP", push({10, 1}) + CINDEX_, {10, 10}},
        {"CINDEX beyond the stack pushes 0", push({10, 2}) + CINDEX_, {10, 0}},
        {"CINDEX 0 pushes 0", push({10, 0}) + CINDEX_, {10, 0}},
        {"MINDEX moves the k-th to the top", push({10, 20, 30, 3}) + MINDEX_, {20, 30, 10}},
        {"MINDEX 1 changes nothing", push({10, 20, 1}) + MINDEX_, {10, 20}},
        {"MINDEX beyond the stack moves nothing", push({10, 20, 3}) + MINDEX_, {10, 20}},
        {"ROLL brings the third to the top", push({1, 2, 3, 4}) + ROLL_, {1, 3, 4, 2}},
        {"ROLL on two values rolls three zeros", push({1, 2}) + ROLL_, {0, 0, 0}},
    });
}

TEST(DecodedPrograms, ConditionsSkipToTheirElseOrEndOverNestedBlocks) {
    // Both conditions are true, so only 2 is pushed: the inner ELSE skips the 3 and the outer ELSE
    // skips the 4.
    const Bytes nested = push({5}) + IF_ + push({1}) + IF_ + push({2}) + ELSE_ + push({3}) + EIF_ + ELSE_ +
                         push({4}) + EIF_;
    // Skipping has to count nested IFs. In the case where ELSE skips a nested block, stopping at
    // the inner EIF would run the push of 3 and leave 6, 3, 9 instead of 6, 9.
    runCases({
        {"true runs the first branch", push({1}) + IF_ + push({7}) + ELSE_ + push({8}) + EIF_ + push({9}), {7, 9}},
        {"false runs the second branch", push({0}) + IF_ + push({7}) + ELSE_ + push({8}) + EIF_ + push({9}), {8, 9}},
        {"false without ELSE skips to EIF", push({0}) + IF_ + push({7}) + EIF_ + push({9}), {9}},
        {"nested blocks run inside the true branch", nested, {2}},
        {"false skips a nested block with its ELSE", push({0}) + IF_ + push({0}) + IF_ + push({2}) + ELSE_ +
                                                         push({3}) + EIF_ + ELSE_ + push({4}) + EIF_,
         {4}},
        {"ELSE skips a nested block to the outer EIF", push({1}) + IF_ + push({6}) + ELSE_ + push({1}) + IF_ +
                                                           push({2}) + EIF_ + push({3}) + EIF_ + push({9}),
         {6, 9}},
        {"IF finds no EIF", push({0}) + IF_ + push({7}), {}, "Searching beyond instruction stream"},
        {"ELSE finds no EIF", push({1}) + IF_ + push({7}) + ELSE_ + push({8}), {7}, "Searching beyond instruction stream"},
        {"a push whose bytes look like IF and EIF is skipped whole", push({0}) + IF_ + push({0x58, 0x59}) + EIF_ +
                                                                          push({9}),
         {9}},
    });
}

TEST(DecodedPrograms, ConditionsSkipInsideFunctionBodies) {
    // fpgm: function 0 pushes 7 when its argument is true, else 8.
    const Bytes fpgm = push({0}) + FDEF_ + IF_ + push({7}) + ELSE_ + push({8}) + EIF_ + ENDF_;
    TestMachine m;
    ASSERT_EQ(run(m, fpgm, Machine::FontProgram), "");
    // CALL pops the function number from the top and leaves the value below it for the IF in the
    // body. The first call finds 1 and pushes 7, the second finds 0 and pushes 8.
    EXPECT_EQ(run(m, push({1, 0}) + CALL_ + push({0, 0}) + CALL_), "");
    EXPECT_EQ(m.stack(), (Stack{7, 8}));
}

TEST(DecodedPrograms, JumpsOnTrue) {
    // The distance is in bytes from the JROT opcode itself, with the condition on top of it. In
    // the last case the two word pushes fill bytes 0 to 5, JROT is at 6, and 6 + 2 lands on the
    // push at 8, past the POP; the condition there is -1.
    runCases({
        // JROT at 2 jumps 4 ahead, over the push at 3 and its DUP.
        {"true jumps", push({4, 1}) + JROT_ + push({5}) + DUP_ + push({6}), {6}},
        {"false goes on", push({4, 0}) + JROT_ + push({5}) + DUP_ + push({6}), {5, 5, 6}},
        {"any non-zero value is true", Bytes{0xB8, 0x00, 0x02, 0xB8, 0xFF, 0xFF, JROT_, POP_, 0xB0, 6}, {6}},
    });
}

TEST(DecodedPrograms, LoopCallsRunTheFunctionCountTimes) {
    // Function 1 adds one to storage 0.
    const Bytes fpgm = push({0, 0}) + WS_ + push({1}) + FDEF_ + push({0, 0}) + RS_ + push({1}) + ADD_ + WS_ + ENDF_;
    struct LoopCase {
        std::uint8_t count;
        std::int32_t counted;
    };
    for (LoopCase c : {LoopCase{3, 3}, LoopCase{1, 1}, LoopCase{0, 0}}) {
        SCOPED_TRACE(int(c.count));
        TestMachine m;
        ASSERT_EQ(run(m, fpgm, Machine::FontProgram), "");
        // LOOPCALL takes the function number from the top and the count from below it. The RS
        // afterwards also shows that execution resumes behind the loop call.
        EXPECT_EQ(run(m, push({c.count, 1}) + LOOPCALL_ + push({0}) + RS_), "");
        EXPECT_EQ(m.stack(), Stack{c.counted});
        // Every call has returned by then, also with a count of 0, where none is made.
        EXPECT_EQ(m.callDepth(), 0u);
    }
    TestMachine m;
    ASSERT_EQ(run(m, fpgm, Machine::FontProgram), "");
    // A negative count calls nothing either; an undefined function fails
    // whatever the count.
    EXPECT_EQ(run(m, Bytes{0xB8, 0xFF, 0xFF} + push({1}) + LOOPCALL_ + push({0}) + RS_), "");
    EXPECT_EQ(m.stack(), Stack{0});
    EXPECT_EQ(run(m, push({0, 9}) + LOOPCALL_), "Undefined function 9");

    // A loop call inside a loop call: 2 x 3 runs of function 1.
    TestMachine nested;
    // Function 2 starts its own loop of three while the outer loop still has runs to go. The total
    // is 6 only if the inner loop leaves the outer one's count alone.
    const Bytes outer = push({2}) + FDEF_ + push({3, 1}) + LOOPCALL_ + ENDF_;
    ASSERT_EQ(run(nested, fpgm + outer, Machine::FontProgram), "");
    EXPECT_EQ(run(nested, push({2, 2}) + LOOPCALL_ + push({0}) + RS_), "");
    EXPECT_EQ(nested.stack(), Stack{6});
}

TEST(DecodedPrograms, InstructionDefinitionsGiveUndefinedOpcodesABody) {
    // fpgm: opcode 0x28 pushes 40 and doubles it.
    const Bytes fpgm = push({UNDEFINED}) + IDEF_ + push({40}) + DUP_ + ADD_ + ENDF_;
    TestMachine m;
    // The offset is 2 because the push takes bytes 0 and 1. The pushed 1 would otherwise remain,
    // so the stack is cleared before later results are compared.
    EXPECT_EQ(run(m, push({1}) + UNDEFINED), "Undefined instruction 0x28 at offset 2 of glyph A (1)");
    m.clearStack();
    ASSERT_EQ(run(m, fpgm, Machine::FontProgram), "");
    ASSERT_EQ(m.instructionDefinitions().size(), 1u);
    m.clearStack();
    // Each use runs the body once: 40 is doubled to 80, twice over. Opcode 0x83 below stays
    // undefined, as a definition covers just the opcode it names.
    EXPECT_EQ(run(m, Bytes{UNDEFINED, UNDEFINED}), "");
    EXPECT_EQ(m.stack(), (Stack{80, 80}));
    EXPECT_EQ(run(m, Bytes{0x83}), "Undefined instruction 0x83 at offset 0 of glyph A (1)");

    // A second definition replaces the first.
    m.clearStack();
    // The control value program may define instructions too, and it replaces what the font program
    // defined: the count stays 1 and the opcode now pushes 1.
    ASSERT_EQ(run(m, push({UNDEFINED}) + IDEF_ + push({1}) + ENDF_, Machine::CvtProgram), "");
    EXPECT_EQ(m.instructionDefinitions().size(), 1u);
    EXPECT_EQ(run(m, Bytes{UNDEFINED}), "");
    EXPECT_EQ(m.stack(), Stack{1});

    runCases({
        {"not in a glyph program", push({UNDEFINED}) + IDEF_ + ENDF_, {}, "Instructions may not be defined in the glyph program"},
    });
    // In the two nesting cases the lower value, meant for the inner definition, is still on the
    // stack, so the failure comes before that operand is taken.
    runCases(
        {
            {"opcodes are bytes", Bytes{0xB8, 0x01, 0x00} + IDEF_ + ENDF_, {}, "Instruction identifier 256 invalid"},
            {"no function inside", push({0, UNDEFINED}) + IDEF_ + FDEF_ + ENDF_ + ENDF_, {0},
             "Function and instruction definitions may not be nested"},
            {"no definition inside", push({0x7B, UNDEFINED}) + IDEF_ + IDEF_ + ENDF_ + ENDF_, {0x7B},
             "Function and instruction definitions may not be nested"},
            {"an IDEF needs its ENDF", push({UNDEFINED}) + IDEF_ + DUP_, {}, "Searching beyond instruction stream"},
        },
        Machine::FontProgram);
}

TEST(DecodedPrograms, LoopVariableZonePointersVectorsAndIgnoredValues) {
    // GPV and GFV push x before y, with 0x4000 standing for 1 in 2.14 fixed point. SFVTCA_x
    // changes the freedom vector alone, so the projection vector stays on y.
    runCases({
        {"SLOOP of a negative count", Bytes{0xB8, 0xFF, 0xFF, SLOOP_}, {}, "Loop count -1 invalid"},
        {"SZPS of zone 2 is ignored", push({2}) + SZPS_, {}},
        {"GPV and GFV", Bytes{SPVTCA_y, SFVTCA_x, GPV_, GFV_}, {0, 0x4000, 0x4000, 0}},
        {"SANGW and AA pop their value", push({1, 2, 3}) + SANGW_ + AA_, {1}},
        {"DEBUG pops, then fails", push({1, 2}) + DEBUG_, {1}, "DEBUG instruction executed, but no debugger is attached"},
    });
    TestMachine m;
    ASSERT_EQ(run(m, push({3}) + SLOOP_), "");
    EXPECT_EQ(m.loop(), 3);
    ASSERT_EQ(run(m, Bytes{0xB8, 0x7F, 0xFF, SLOOP_}), "");
    EXPECT_EQ(m.loop(), 0x7FFF);
    // A push carries at most 0x7FFF, so the value is computed: 32767 doubled is 65534, and 2 more
    // make 65536. SLOOP limits it to 65535.
    ASSERT_EQ(run(m, Bytes{0xB8, 0x7F, 0xFF} + DUP_ + ADD_ + push({2}) + ADD_ + SLOOP_), "") << "65536";
    EXPECT_EQ(m.loop(), 0xFFFF);
    ASSERT_EQ(run(m, push({0}) + SZPS_), "");
    // Zone pointers are 0 or 1, so a sum of 0 means that SZPS set all three.
    EXPECT_EQ(m.zonePointer(0) + m.zonePointer(1) + m.zonePointer(2), 0);
}

TEST(DecodedPrograms, InstructionControlFollowsItsSelectorAndValueRules) {
    struct ControlCase {
        Machine::ProgramKind kind;
        std::uint8_t before;
        std::uint8_t value;
        std::uint8_t selector;
        std::uint8_t after;
    };
    // Selector n governs the flag 1 << (n - 1), and the value must be that flag or 0. Setting 4 on
    // top of 1 gives 5; clearing 2 out of 7 also gives 5. Selector 4 is refused even with 8, the
    // value that pattern would give it.
    const ControlCase cases[] = {
        {Machine::CvtProgram, 0, 1, 1, 1},    // no glyph programs
        {Machine::CvtProgram, 0, 2, 2, 2},    // default graphics state
        {Machine::CvtProgram, 1, 4, 3, 5},    // the flags add up
        {Machine::CvtProgram, 7, 0, 2, 5},    // 0 clears the selector's flag
        {Machine::CvtProgram, 0, 1, 2, 0},    // a value other than the flag
        {Machine::CvtProgram, 0, 8, 4, 0},    // no selector 4
        {Machine::CvtProgram, 1, 0, 0, 1},    // nor 0
        {Machine::FontProgram, 0, 1, 1, 0},   // only the control value program
        {Machine::GlyphProgram, 0, 4, 3, 0},  // sets them
    };
    for (const ControlCase& c : cases) {
        // The casts to int make the bytes print as numbers, not as characters.
        SCOPED_TRACE(testing::Message() << c.kind << ": " << int(c.value) << " for " << int(c.selector));
        TestMachine m;
        m.setPedantic(false);
        m.setInstructControl(c.before);
        EXPECT_EQ(run(m, push({c.value, c.selector}) + INSTCTRL_, c.kind), "");
        EXPECT_EQ(m.instructControl(), c.after);
        // Both operands are popped even when the instruction changes nothing.
        EXPECT_TRUE(m.stack().empty());
    }

    // In a glyph program, selector 3 switches version 40's backward
    // compatibility, and nothing in version 35.
    for (std::int32_t version : {35, 40}) {
        TestMachine m;
        m.setInterpreterVersion(version);
        m.setBackwardCompatibility(true);
        EXPECT_EQ(run(m, push({4, 3}) + INSTCTRL_), "");
        // Value 4 turns the compatibility off in version 40 and 0 turns it on again. In version 35
        // the flag keeps the true set above through both runs.
        EXPECT_EQ(m.backwardCompatibility(), version == 35);
        EXPECT_EQ(run(m, push({0, 3}) + INSTCTRL_), "");
        EXPECT_TRUE(m.backwardCompatibility());
    }
}

TEST(DecodedPrograms, GetInfoAnswersTheEmulatedVersionAndItsRenderingFlags) {
    struct InfoCase {
        std::int32_t version;
        bool renderFlags;
        std::int32_t selector;
        std::int32_t result;
    };
    // A selector bit n from 5 up is answered in bit n + 7: 0x20 gives 0x1000, 0x40 gives 0x2000,
    // and 0x400, 0x800 and 0x1000 give 0x20000, 0x40000 and 0x80000. Bit 0 asks for the version
    // number, so a selector without it can yield a plain 0.
    const InfoCase cases[] = {
        {35, true, 1, 35},
        {35, true, 0x21, 35 | 0x1000},    // grey scale
        {35, true, 0x1E, 0},              // rotation, stretching, variations: never
        {35, true, 0x1C40, 0},            // no subpixel flags in 35
        {35, false, 0x21, 35},
        {40, true, 0x21, 40},             // 40 is never grey scale
        {40, true, 0x1D41, 40 | 0x2000 | 0x20000 | 0x40000 | 0x80000},
        {40, true, 0x100, 0},             // vertical subpixels: not a grey target
        {40, false, 0x1D41, 40},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.renderFlags << " " << c.selector);
        TestMachine m;
        m.setInterpreterVersion(c.version);
        m.setRenderFlags(c.renderFlags);
        // The selector goes in as a word, since values such as 0x1D41 do not fit a byte.
        EXPECT_EQ(run(m, Bytes{0xB8, static_cast<std::uint8_t>(c.selector >> 8), static_cast<std::uint8_t>(c.selector),
                               GETINFO_}),
                  "");
        EXPECT_EQ(m.stack(), Stack{c.result});
    }
    // Pins what a test machine is without any setting: version 35 with the rendering flags on.
    TestMachine byDefault;
    EXPECT_EQ(run(byDefault, push({0x21}) + GETINFO_), "");
    EXPECT_EQ(byDefault.stack(), Stack{35 | 0x1000});
}

// Random bytes, decoded and run in each kind of program, end in an error
// or at their end; never in a crash, a hang or undefined behaviour.
TEST(DecodedPrograms, RandomBytecodeFailsCleanly) {
    // The seed is fixed and the standard defines the generator's sequence, so each run tries the
    // same programs and a failing round can be repeated.
    std::mt19937 random(14);
    int ran = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes code(random() % 48);
        // Small values, so that operands often name existing points,
        // functions and zones.
        for (std::uint8_t& byte : code) byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 4 : random());
        auto buffer = makeRef<OpenType::ByteBuffer>(code.data(), static_cast<std::uint32_t>(code.size()));
        std::vector<Ref<Instruction>> instructions;
        // Code the decoder reports as damaged is passed over and not counted, so far fewer than
        // 20000 programs may reach the machine.
        if (!decodeInstructionsUpToDamage(*buffer, "random", instructions).isAbsent()) continue;
        TestMachine m;
        // Six points with a contour ending at 1, and two in twilight: the operands 0 to 3 favoured
        // above name existing glyph points, while 2 and 3 are already out of range in twilight.
        m.glyphZone() = std::vector<Machine::Point>(6);
        m.glyphZone()[1].endOfContour = true;
        m.twilightZone() = std::vector<Machine::Point>(2);
        // The cast relies on the three program kinds having the values 1, 2 and 3.
        m.loadProgram(static_cast<Machine::ProgramKind>(1 + round % 3), makeRef<InstructionSequence>(instructions));
        try {
            m.run(5000);
            // Reached only when the program ends without throwing. The three exception types below
            // are accepted endings; another type would escape and fail the test.
            ++ran;
        } catch (const OpenType::Exception&) {
        } catch (const util::overflow_exception&) {
        } catch (const std::out_of_range&) {  // the test machine's control values
        }
    }
    // Keeps the test from passing emptily, with every program rejected by the decoder or stopped
    // by an error.
    EXPECT_GT(ran, 300);
}

}  // namespace
