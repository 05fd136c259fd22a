// The stack, storage, jumps, function definitions and calls, and the
// simple graphics-state setters.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OpenType/TrueTypeFont.h"
#include "codegen/PushInstruction.h"
#include "interpreter/TestMachine.h"

namespace {

using namespace interpreter_testing;
using Stack = std::vector<std::int32_t>;

// Drops each warning the font raises, so that reading the example font and exceeding its limits
// cannot bring the base class's own handling into the test; the tests look only at what the
// machine reports.
class QuietFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>&) override {}
};

TEST(MachineStack, PopOfEmptyStackFailsAndAShortStackLosesNothing) {
    TestMachine m;
    EXPECT_EQ(m.failure({op<POP>()}), "Stack empty");
    // SWAP needs two values and finds one. The run compares the stack depth with the instruction's
    // need before executing it, so the 5 survives the failure.
    m.push(5);
    EXPECT_EQ(m.failure({op<SWAP>()}), "Stack empty");
    EXPECT_EQ(m.stack(), (Stack{5})) << "checked before the first pop";
    // Executed directly, outside the run, the second pop fails after the
    // first value is gone.
    EXPECT_THROW(op<SWAP>()->execute(m), OpenType::InstructionException);
    EXPECT_TRUE(m.stack().empty());
}

TEST(MachineStack, StackLimitIsReportedAndThePushStays) {
    auto font = makeRef<QuietFont>();
    font->read(ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf");
    // Both limits are set after the read, replacing whatever the font file holds, so the counts
    // expected below do not depend on that file.
    font->setMaxStackElements(2);
    font->setMaxFunctionDefs(1);
    TestMachine m;
    m.setFont(font);
    m.pushAll({1, 2});
    EXPECT_TRUE(m.reports.empty());
    // The third value goes over the limit of 2. It is stored all the same, and the message names
    // the depth reached, 3.
    m.push(3);
    EXPECT_EQ(m.stack(), (Stack{1, 2, 3}));
    EXPECT_EQ(m.reports, (std::vector<std::string>{"Too many stack elements: 3"}));

    m.reports.clear();
    TestMachine f;
    f.setFont(font);
    // The two values fill the stack exactly to its limit and serve as function numbers 2 and 1, so
    // the only report left to come is the one for the second FDEF. That function is still added.
    f.pushAll({1, 2});
    f.execute({op<FDEF>(), op<ENDF>(), op<FDEF>(), op<ENDF>()}, Machine::FontProgram);
    EXPECT_EQ(f.functions().size(), 2u);
    EXPECT_EQ(f.reports, (std::vector<std::string>{"Too many function definitions"}));
}

TEST(MachineStack, StackAndArithmeticInstructions) {
    // The values of before are pushed left to right, so the last one is on top and is the
    // right-hand operand: {5, 3} with SUB gives 5 - 3 = 2.
    struct Case {
        std::vector<std::int32_t> before;
        Ref<Instruction> instruction;
        Stack after;
    };
    // Arithmetic wraps in 32 bits: INT32_MAX + 1 becomes the minimum, and ABS and NEG return the
    // minimum unchanged as it has no positive counterpart. FLOOR and CEILING go to multiples of
    // 64, one pixel in 26.6, so -65 goes down to -128 and -1 goes up to 0.
    const std::int32_t minimum = INT32_MIN;
    std::vector<Case> cases = {
        {{7}, op<DUP>(), {7, 7}},
        {{1, 2}, op<SWAP>(), {2, 1}},
        {{1, 2}, op<LT>(), {1}},
        {{2, 2}, op<LTEQ>(), {1}},
        {{1, 2}, op<GT>(), {0}},
        {{2, 2}, op<GTEQ>(), {1}},
        {{-1, -1}, op<EQ>(), {1}},
        {{-1, 1}, op<NEQ>(), {1}},
        {{3, 0}, op<AND>(), {0}},
        {{3, 0}, op<OR>(), {1}},
        {{0}, op<NOT>(), {1}},
        {{9}, op<NOT>(), {0}},
        {{5, 3}, op<SUB>(), {2}},
        {{INT32_MAX, 1}, op<ADD>(), {minimum}},
        {{minimum}, op<ABS>(), {minimum}},
        {{minimum}, op<NEG>(), {minimum}},
        {{-65}, op<FLOOR>(), {-128}},
        {{65}, op<CEILING>(), {128}},
        {{-1}, op<CEILING>(), {0}},
        {{3, -4}, op<MAX>(), {3}},
        {{3, -4}, op<MIN>(), {-4}},
    };
    for (auto& c : cases) {
        TestMachine m;
        for (std::int32_t v : c.before) m.push(v);
        m.execute({c.instruction});
        EXPECT_EQ(m.stack(), c.after) << c.instruction->describe();
    }
}

TEST(MachineStorage, ReadsWrittenEntriesAndRefusesOthers) {
    TestMachine m;
    // WS takes the value 42 and then index 3 from the top; the 3 left below them is the index RS
    // reads back.
    m.pushAll({3, 3, 42});
    m.execute({op<WS>(), op<RS>()});
    EXPECT_EQ(m.stack(), (Stack{42}));
    // Entry 4 has to exist but stay unwritten: reading it is reported, yet the program goes on
    // with a 0. An index outside the storage stops the program instead.
    m.storage().resize(5);
    m.push(4);
    EXPECT_EQ(m.outcome({op<RS>()}), "Storage entry 4 not initialised");
    EXPECT_EQ(m.stack(), (Stack{42, 0})) << "read as 0";
    // The index is treated as unsigned, so -1 appears in the message as 2^32 - 1.
    m.push(-1);
    EXPECT_EQ(m.failure({op<RS>()}), "Storage index 4294967295 out of range");
}

TEST(MachineStorage, ControlValuesGoThroughTheMachine) {
    TestMachine m;
    // Taken from the top: WCVTF writes 7 font units to entry 3, which the machine scales to 14;
    // WCVTP writes 100 to entry 2 as it is, in pixels; RCVT reads entry 2 with the last value.
    m.pushAll({2, 2, 100, 3, 7});
    m.execute({op<WCVTF>(), op<WCVTP>(), op<RCVT>()});
    EXPECT_EQ(m.cvt[2], 100);
    EXPECT_EQ(m.cvt[3], 14);
    EXPECT_EQ(m.stack(), (Stack{100}));
}

// A program of pushes (one byte each here, as nothing executes them) with
// a jump whose distance is on the stack.
TEST(MachineJumps, JumpsLandOnInstructionsOrTheEnd) {
    TestMachine m;
    // JMPR at 0, then DUP at 1, a 3-byte push at 2, DUP at 5.
    auto push = makeRef<PushInstruction>();
    // 300 does not fit in a byte, so the push needs an opcode and two operand bytes. It covers
    // offsets 2 to 4, which puts the last DUP at 5 and the end of the program at 6.
    push->insert(0, makeRef<ConstantPushValue>(300));
    auto program = [&] { return std::vector<Ref<Instruction>>{op<JMPR>(), op<DUP>(), push, op<DUP>()}; };
    ASSERT_EQ(push->size(), 3);
    m.pushAll({1, 5});
    m.execute(program());
    EXPECT_EQ(m.stack(), (Stack{1, 1})) << "landed on the last DUP";
    m.push(6);
    m.execute(program());
    EXPECT_EQ(m.stack(), (Stack{1, 1})) << "jump just past the end ends the program";
    // Offset 3 lies inside the three-byte push, where no instruction starts.
    m.push(3);
    EXPECT_EQ(m.failure(program()), "Jump offset not found");
    // Past the end the program ends, reported.
    m.push(7);
    EXPECT_EQ(m.outcome(program()), "Cannot jump outside of instruction stream");
    EXPECT_EQ(m.stack(), (Stack{1, 1}));
    // A target before the start gives the same message as one past the end, but here it stops the
    // program rather than being reported while the program ends.
    m.push(-1);
    EXPECT_EQ(m.failure(program()), "Cannot jump outside of instruction stream");
}

TEST(MachineJumps, BackwardJumpFindsEarlierInstructionAndLoopsAreCut) {
    TestMachine m;
    // POP at 0, JROF at 1: the first condition 0 jumps back by one, the
    // second, 1, lets the program end.
    m.pushAll({7, 1, 9, -1, 0, 8});
    m.execute({op<POP>(), op<JROF>()});
    EXPECT_TRUE(m.stack().empty());

    TestMachine endless;
    // DUP at 0, JMPR at 1 jumping back to it for ever.
    auto program = makeRef<InstructionSequence>();
    for (auto i : {op<DUP>(), op<JMPR>()}) program->append(i);
    // DUP copies the -1 and JMPR consumes the copy, so the stack is the same after every round and
    // only the instruction limit can end the run.
    endless.push(-1);
    endless.loadProgram(Machine::GlyphProgram, program);
    try {
        endless.run(1000);
        FAIL() << "an endless loop ran out";
    } catch (const OpenType::InstructionException& e) {
        EXPECT_EQ(e.messages().front().toStd(), "Instruction limit of 1000 reached");
    }
}

TEST(MachineFunctions, DefinitionsAreSortedAndCalled) {
    TestMachine m;
    // FDEF 7 { DUP ENDF } FDEF 3 { ADD ENDF } then CALL 3.
    m.pushAll({5, 6, 3, 3, 7});
    m.execute({op<FDEF>(), op<DUP>(), op<ENDF>(), op<FDEF>(), op<ADD>(), op<ENDF>(), op<CALL>()}, Machine::FontProgram);
    ASSERT_EQ(m.functions().size(), 2u);
    EXPECT_EQ(m.functions()[0].number, 3u);
    EXPECT_EQ(m.functions()[0].body->instructions.size(), 2u);
    EXPECT_EQ(m.functions()[1].number, 7u);
    EXPECT_EQ(m.stack(), (Stack{11}));
    EXPECT_EQ(m.callDepth(), 0u);
}

TEST(MachineFunctions, JumpsInsideABodyUseTheProgramsOffsets) {
    // FDEF at 0; body POP 1, JMPR 2, DUP 3, ENDF 4; then CALL at 5. The
    // jump by 2 skips the DUP, which would find the stack empty.
    auto program = [] {
        return std::vector<Ref<Instruction>>{op<FDEF>(), op<POP>(), op<JMPR>(), op<DUP>(), op<ENDF>(), op<CALL>()};
    };
    TestMachine m;
    // The two zeros are the number for FDEF and for CALL; POP takes the 99 and JMPR the 2, going
    // from offset 2 to the ENDF at 4.
    m.pushAll({2, 99, 0, 0});
    m.execute(program(), Machine::FontProgram);
    EXPECT_TRUE(m.stack().empty());
    EXPECT_EQ(m.callDepth(), 0u);
    TestMachine outside;
    // From offset 2 a jump by -2 leads to offset 0. That is a valid offset in the program, but the
    // search for a target covers only the running body.
    outside.pushAll({-2, 99, 0, 0});
    EXPECT_EQ(outside.failure(program(), Machine::FontProgram), "Cannot jump outside of instruction stream") << "the FDEF is not in the body";
}

TEST(MachineFunctions, DefinitionErrors) {
    TestMachine m;
    const auto font = Machine::FontProgram;
    m.pushAll({5, 5});
    EXPECT_EQ(m.outcome({op<FDEF>(), op<ENDF>(), op<FDEF>(), op<ENDF>()}, font), "Function 5 has already been defined");
    // Function numbers must fit in 16 bits: -1 and 65536 lie just outside the range, and 65535,
    // tried next, is its last valid number.
    for (std::int32_t bad : {-1, 65536}) {
        m.push(bad);
        EXPECT_EQ(m.failure({op<FDEF>(), op<ENDF>()}, font),
                  "Function identifier " + std::to_string(bad) + " invalid");
    }
    m.push(65535);
    EXPECT_EQ(m.failure({op<FDEF>(), op<ENDF>()}, font), "");
    // A second definition replaces the first, in either mode.
    m.pushAll({7, 5, 5});
    m.execute({op<FDEF>(), op<ENDF>(), op<CALL>()}, font);
    m.pushAll({8, 5, 5});
    m.execute({op<FDEF>(), op<DUP>(), op<ENDF>(), op<CALL>()}, Machine::CvtProgram);
    EXPECT_EQ(m.stack(), (Stack{7, 8, 8}));
    m.push(1);
    EXPECT_EQ(m.failure({op<FDEF>(), op<ENDF>()}), "Function definitions are not allowed in a glyph program");
    m.push(1);
    EXPECT_EQ(m.failure({op<FDEF>(), op<FDEF>(), op<ENDF>()}, font), "Nested function definition");
    // A fresh machine, so that the empty function list proves that a definition without its ENDF
    // is not recorded.
    TestMachine open;
    open.push(1);
    EXPECT_EQ(open.failure({op<FDEF>(), op<DUP>()}, font), "Searching beyond instruction stream");
    EXPECT_TRUE(open.functions().empty());
    EXPECT_EQ(open.failure({op<ENDF>()}), "Function call stack empty");
    open.push(9);
    EXPECT_EQ(open.failure({op<CALL>()}), "Undefined function 9");
    open.push(-2);
    EXPECT_EQ(open.failure({op<CALL>()}), "Undefined function 4294967294");
}

TEST(MachineFunctions, RecursionAddsACallPerLevel) {
    TestMachine m;
    // Function 0 calls itself with the number it finds on the stack, until
    // the stack runs dry two levels down.
    m.pushAll({0, 0});
    m.execute({op<FDEF>(), op<CALL>(), op<ENDF>()}, Machine::FontProgram);
    // One 0 is left from the font program, so the glyph program starts with two. Its CALL and the
    // one in the body use them up, and the next CALL fails with two calls still open: a failure
    // does not unwind the call stack.
    m.push(0);
    EXPECT_EQ(m.failure({op<CALL>()}), "Stack empty");
    EXPECT_EQ(m.callDepth(), 2u);
}

TEST(MachineState, SettersAndTheirChecks) {
    TestMachine m;
    m.pushAll({0, 2});
    // The value 2 is already popped when it is refused, which leaves the 0 for the next SZP. The
    // number in the message is that of the zone pointer, not of the refused zone.
    EXPECT_EQ(m.failure({op<SZP>(0)}), "Invalid zone index 0");
    EXPECT_EQ(m.stack(), (Stack{0}));
    m.execute({op<SZP>(2)});
    EXPECT_EQ(m.zonePointer(2), 0);
    m.push(2);
    EXPECT_EQ(m.failure({op<SZP>(1)}), "Invalid zone index 1");
    EXPECT_THROW(m.setZonePointer(3, 0), OpenType::InstructionException);
    try {
        m.referencePoint(3);
    } catch (const OpenType::InstructionException& e) {
        EXPECT_EQ(e.messages().front().toStd(), "Invalid reference pointer index 3");
    }
    try {
        m.zonePointer(7);
    } catch (const OpenType::InstructionException& e) {
        EXPECT_EQ(e.messages().front().toStd(), "Invalid zonepointer index 7");
    }

    // 0x8000 is one half in 16.16, so a single width of 1024 font units becomes 512, and 511
    // further down becomes 255.5, rounded to 256.
    m.setControlValueScale(0x8000);
    // Listed in reverse of the instructions, as SRP takes the last value. SCANCTRL and SCANTYPE
    // use up the 99 and the 1, and FLIPON takes nothing, so the stack must end empty.
    m.pushAll({1, 99, 2, 11, 90, 80, 70, 1024, -5});
    m.execute({op<SRP>(2), op<SSW>(), op<SMD>(), op<SCVTCI>(), op<SSWCI>(), op<SDB>(), op<SDS>(), op<SCANCTRL>(),
               op<SCANTYPE>(), op<FLIPON>(false)});
    EXPECT_EQ(m.referencePoint(2), -5);
    EXPECT_EQ(m.singleWidth(), 512) << "font units scaled like the control values";
    EXPECT_EQ(m.minimumDistance(), 70);
    EXPECT_EQ(m.controlValueCutIn(), 80);
    EXPECT_EQ(m.singleWidthCutIn(), 90);
    EXPECT_EQ(m.deltaBase(), 11);
    EXPECT_EQ(m.deltaShift(), 2);
    EXPECT_FALSE(m.autoFlip());
    EXPECT_TRUE(m.stack().empty());
    m.push(511);
    m.execute({op<SSW>()});
    EXPECT_EQ(m.singleWidth(), 256);
    m.push(7);
    EXPECT_EQ(m.failure({op<SDS>()}), "Delta shift 7 out of range");
    // SDS takes the 6, the largest shift allowed, and SDB takes the -1.
    m.pushAll({-1, 6});
    m.execute({op<SDS>(), op<SDB>()});
    EXPECT_EQ(m.deltaBase(), 65535) << "kept in 16 bits";
}

TEST(MachineState, ProgramKindRestrictions) {
    TestMachine m;
    m.setPointSize(13);
    m.execute({op<MPS>(), op<FLIPON>(true)}, Machine::CvtProgram);
    EXPECT_EQ(m.stack(), (Stack{13}));
    // In the font program both instructions are reported through the machine with a message of
    // their own; the control value program above may use them.
    EXPECT_EQ(m.outcome({op<MPS>()}, Machine::FontProgram), "Point size only known in cvt program and glyph program");
    EXPECT_EQ(m.outcome({op<FLIPON>(true)}, Machine::FontProgram),
              "The auto_flip variable may not be set in the font program");
}

}  // namespace
