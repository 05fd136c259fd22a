/*
 * Checks how a CodeBlock turns pushed values and appended instructions into TrueType bytecode,
 * with and without optimisation. Tests hand constants, jump distances and instructions to a block
 * along with their stack effects, encode it, and compare exact bytes; several also run the bytes
 * in a StackModel to confirm the resulting stack. An OptimiseScope has to be open before the
 * pushes and stay open through encode, since it decides whether pushes merge and distances shrink.
 * Further tests cover code markers, embedded blocks, graphics state knowledge and stack depth
 * reports.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "StackModel.h"
#include "codegen/CodeBlock.h"
#include "codegen/MultipleInstructions.h"
#include "instructions/Instructions.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encode(CodeBlock& block) {
    return bytesOf(block.encode());
}

// Appends an instruction with its stack effect.
void emit(CodeBlock& block, const Ref<Instruction>& instruction, int pops, int pushes) {
    // append alone does not tell the block what the instruction pops and pushes, so the effect
    // follows at once. The depth, and the place where later pushes may merge, both rest on these
    // numbers.
    block.append(instruction);
    block.stackEffect(pops, pushes);
}

Bytes pushed(bool optimise, std::initializer_list<std::int32_t> values) {
    OptimiseScope scope(optimise);
    CodeBlock block(false);
    for (std::int32_t v : values) block.pushConstant(v);
    // Every constant counts as one stack value, however many instructions it takes to build.
    EXPECT_EQ(block.depth(), static_cast<std::int32_t>(values.size()));
    return encode(block);
}

TEST(CodeBlock, EmptyBlockEncodesToNothing) {
    for (bool optimise : {false, true}) {
        OptimiseScope scope(optimise);
        CodeBlock block(true);
        EXPECT_TRUE(block.isEmpty());
        EXPECT_EQ(block.size(), 0);
        EXPECT_EQ(encode(block), Bytes{});
    }
}

TEST(CodeBlock, MergesConstantPushesOnlyWhenOptimising) {
    // 300 is 0x012C and needs a word push. Optimised, 1 and 2 share a PUSHB[1], but the word still
    // needs a push of its own.
    EXPECT_EQ(pushed(false, {1, 2, 300}), (Bytes{0xB0, 0x01, 0xB0, 0x02, 0xB8, 0x01, 0x2C}));
    EXPECT_EQ(pushed(true, {1, 2, 300}), (Bytes{0xB1, 0x01, 0x02, 0xB8, 0x01, 0x2C}));

    // PUSHB carries at most eight values in its opcode. A ninth calls for NPUSHB, 0x40, which
    // spends an extra byte on the count.
    Bytes nine = pushed(true, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(nine, (Bytes{0x40, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    Bytes eight = pushed(true, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(eight, (Bytes{0xB7, 1, 2, 3, 4, 5, 6, 7, 8}));

    // Merged pushes all go into the block's first instruction.
    OptimiseScope scope(true);
    CodeBlock block(false);
    block.pushConstant(1);
    block.pushConstant(2);
    // isEmpty still answers true with two constants pushed and no instruction appended, so it does
    // not tell whether encode would give any bytes.
    EXPECT_TRUE(block.isEmpty());
}

TEST(CodeBlock, BuildsWideConstantsFromMultiplyAndAdd) {
    struct {
        std::int32_t value;
        Bytes plain;
    } cases[] = {
        {32767, {0xB8, 0x7F, 0xFF}},
        {-32768, {0xB8, 0x80, 0x00}},
        // 128 * 16384 / 64; no ADD for a zero low byte.
        {32768, {0xB0, 0x80, 0xB8, 0x40, 0x00, 0x63}},
        {-32769, {0xB8, 0xFF, 0xFF, 0xB0, 0x80, 0xB8, 0xC0, 0x00, 0x63, 0x60}},
        {100000, {0xB0, 0xA0, 0xB8, 0x01, 0x86, 0xB8, 0x40, 0x00, 0x63, 0x60}},
        {65536, {0xB8, 0x01, 0x00, 0xB8, 0x40, 0x00, 0x63}},
    };
    // MUL divides its product by 64, so multiplying by 16384 shifts left by eight bits. 100000 is
    // 390 * 256 + 160: push 160, then 390 (0x0186) and 16384, MUL, ADD. A negative value is built
    // from its magnitude with both parts negated: 32769 is 128 * 256 + 1, so -32769 becomes -1 +
    // 128 * -16384 / 64.
    for (auto& c : cases) {
        EXPECT_EQ(pushed(false, {c.value}), c.plain) << c.value;
    }
    // Only the two neighbouring words merge, into a PUSHW[1]. The low byte 160 keeps its own
    // PUSHB.
    EXPECT_EQ(pushed(true, {100000}), (Bytes{0xB0, 0xA0, 0xB9, 0x01, 0x86, 0x40, 0x00, 0x63, 0x60}));
}

TEST(CodeBlock, WideConstantsEvaluateToThemselves) {
    // The values sit on both sides of each limit. 8388607 is 32767 * 256 + 255, the last whose
    // upper part fits a signed word; 8388608 would need an upper part of 32768. The 32-bit minimum
    // is here because its magnitude has no positive counterpart in the type.
    const std::int32_t values[] = {32768,
                                   -32769,
                                   65535,
                                   65536,
                                   -65536,
                                   -65537,
                                   100000,
                                   8388607,
                                   8388608,
                                   -8388608,
                                   -8388609,
                                   0x12345678,
                                   std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::min()};
    for (bool optimise : {false, true}) {
        OptimiseScope scope(optimise);
        for (std::int32_t v : values) {
            CodeBlock block(false);
            // The 7 underneath shows that building the wide constant leaves the values below it
            // alone and no intermediate results behind.
            block.pushConstant(7);
            block.pushConstant(v);
            EXPECT_EQ(block.depth(), 2);
            StackModel model;
            ASSERT_EQ(model.run(encode(block)), "") << v;
            EXPECT_EQ(model.stack, (std::vector<std::int32_t>{7, v})) << v << (optimise ? " optimised" : "");
        }
    }
}

// x = y + 3 with x in storage slot 0 and y in slot 1; optimised, the
// constant is generated before the read of y.
TEST(CodeBlock, AssignmentExampleMergesAllPushesIntoTheFirst) {
    {
        OptimiseScope scope(false);
        CodeBlock block(true);
        block.pushConstant(0);
        block.pushConstant(1);
        emit(block, makeRef<RS>(), 1, 1);
        block.pushConstant(3);
        emit(block, makeRef<ADD>(), 2, 1);
        emit(block, makeRef<WS>(), 2, 0);
        EXPECT_EQ(block.depth(), 0);
        EXPECT_EQ(encode(block), (Bytes{0xB0, 0x00, 0xB0, 0x01, 0x43, 0xB0, 0x03, 0x60, 0x42}));
    }
    OptimiseScope scope(true);
    CodeBlock block(true);
    // 0 is the slot WS writes, 3 the addend and 1 the slot RS reads. With 3 already lying under
    // the value RS returns, nothing has to be pushed after RS and one PUSHB[2] serves the whole
    // statement. ADD gives the same sum in either operand order.
    block.pushConstant(0);
    block.pushConstant(3);
    block.pushConstant(1);
    emit(block, makeRef<RS>(), 1, 1);
    emit(block, makeRef<ADD>(), 2, 1);
    emit(block, makeRef<WS>(), 2, 0);
    EXPECT_EQ(block.depth(), 0);
    EXPECT_EQ(encode(block), (Bytes{0xB2, 0x00, 0x03, 0x01, 0x43, 0x60, 0x42}));
}

TEST(CodeBlock, ValuesAfterAnInstructionResultGoAfterIt) {
    OptimiseScope scope(true);
    CodeBlock block(false);
    block.pushConstant(5);
    emit(block, makeRef<DUP>(), 1, 2);
    block.pushConstant(6);  // must not slip below the duplicate
    emit(block, makeRef<SUB>(), 2, 1);
    EXPECT_EQ(block.depth(), 2);
    Bytes code = encode(block);
    EXPECT_EQ(code, (Bytes{0xB0, 0x05, 0x20, 0xB0, 0x06, 0x61}));
    StackModel model;
    ASSERT_EQ(model.run(code), "");
    // SUB takes the top from the value beneath it: 5 - 6 is -1. Had 6 joined the first push, DUP
    // would have copied the 6 and the stack would end as 5, 0.
    EXPECT_EQ(model.stack, (std::vector<std::int32_t>{5, -1}));
}

TEST(CodeBlock, ValuesAfterConsumedResultsGoAfterTheConsumer) {
    // MAX takes one value of the DUP and one pushed after it; once the POP
    // has taken MAX's result, 9 belongs after the POP, not between MAX and
    // the POP.
    OptimiseScope scope(true);
    CodeBlock block(false);
    block.pushConstant(7);
    emit(block, makeRef<DUP>(), 1, 2);
    block.pushConstant(116);
    emit(block, makeRef<MAX>(), 2, 1);
    emit(block, makeRef<POP>(), 1, 0);
    block.pushConstant(9);
    Bytes code = encode(block);
    EXPECT_EQ(code, (Bytes{0xB0, 0x07, 0x20, 0xB0, 0x74, 0x8B, 0x21, 0xB0, 0x09}));
    StackModel model;
    ASSERT_EQ(model.run(code), "");
    // MAX leaves 116 for the POP to remove. With 9 pushed before the POP, the POP would take the 9
    // and leave 7, 116.
    EXPECT_EQ(model.stack, (std::vector<std::int32_t>{7, 9}));
}

TEST(CodeBlock, PushesAfterALabelNeverMoveBeforeIt) {
    OptimiseScope scope(true);
    {
        CodeBlock block(false);
        block.pushConstant(1);
        // A jump may land on a label without running the code before it, so a value pushed after
        // the label must be pushed by code after the label.
        block.placeLabel();
        block.pushConstant(2);
        EXPECT_EQ(encode(block), (Bytes{0xB0, 0x01, 0xB0, 0x02}));
    }
    {
        // A label above merged values: the fresh push starts at the depth
        // reached, so the next value lands on top, not inside the old push.
        CodeBlock block(false);
        block.pushConstant(1);
        block.pushConstant(2);
        block.placeLabel();
        block.pushConstant(3);
        emit(block, makeRef<ADD>(), 2, 1);
        Bytes code = encode(block);
        EXPECT_EQ(code, (Bytes{0xB1, 0x01, 0x02, 0xB0, 0x03, 0x60}));
        StackModel model;
        ASSERT_EQ(model.run(code), "");
        EXPECT_EQ(model.stack, (std::vector<std::int32_t>{1, 5}));
    }
    {
        // Consuming below the label's depth must not revive a merge point
        // from before the label.
        CodeBlock block(false);
        block.pushConstant(1);
        emit(block, makeRef<DUP>(), 1, 2);
        block.placeLabel();
        block.pushConstant(5);
        emit(block, makeRef<ADD>(), 2, 1);
        emit(block, makeRef<POP>(), 1, 0);
        // The depth is 2 at the label and 0 after this POP, back where the first push began. The 9
        // must still come last, after the label.
        emit(block, makeRef<POP>(), 1, 0);
        block.pushConstant(9);
        EXPECT_EQ(encode(block), (Bytes{0xB0, 0x01, 0x20, 0xB0, 0x05, 0x60, 0x21, 0x21, 0xB0, 0x09}));
    }
}

// if (condition) { filler }: the distance is pushed before the labels exist.
void emitIf(CodeBlock& block, std::int32_t condition, int filler) {
    auto skip = makeRef<CodeMarker>(), end = makeRef<CodeMarker>();
    // The distance goes under the condition because JROF pops the condition first. The value is
    // the bytes from skip to end plus 1: a jump counts from its own opcode, and skip stands one
    // byte past it. Three fillers give 4.
    block.pushValue(makeRef<JumpDistancePushValue>(skip, end, true, 1));
    block.pushConstant(condition);
    emit(block, makeRef<JROF>(), 2, 0);
    block.placeLabel(skip);
    for (int i = 0; i < filler; ++i) emit(block, makeRef<RTG>(), 0, 0);
    block.placeLabel(end);
}

TEST(CodeBlock, ForwardJumpsAreWordsUnlessOptimising) {
    for (bool optimise : {false, true}) {
        OptimiseScope scope(optimise);
        CodeBlock block(true);
        emitIf(block, 0, 3);
        // The unoptimised distance stays a word even though 4 would fit a byte.
        EXPECT_EQ(block.depth(), 0);
        Bytes expected = optimise ? Bytes{0xB1, 0x04, 0x00, 0x79, 0x18, 0x18, 0x18}
                                  : Bytes{0xB8, 0x00, 0x04, 0xB0, 0x00, 0x79, 0x18, 0x18, 0x18};
        Bytes code = encode(block);
        EXPECT_EQ(code, expected);
        EXPECT_EQ(encode(block), code) << "a second encode relaxes nothing more";
        StackModel model;
        EXPECT_EQ(model.run(code), "");
        EXPECT_TRUE(model.stack.empty());
    }
}

TEST(CodeBlock, RelaxationRepeatsUntilTheCodeStopsShrinking) {
    // The outer distance is 256 while the inner one is a word, and fits a
    // byte only in the pass after the inner one shrank.
    OptimiseScope scope(true);
    CodeBlock block(true);
    auto skip = makeRef<CodeMarker>(), end = makeRef<CodeMarker>();
    block.pushValue(makeRef<JumpDistancePushValue>(skip, end, true, 1));
    block.pushConstant(1);
    emit(block, makeRef<JROF>(), 2, 0);
    block.placeLabel(skip);
    emitIf(block, 1, 10);
    for (int i = 0; i < 239; ++i) emit(block, makeRef<RTG>(), 0, 0);
    block.placeLabel(end);

    Bytes code = encode(block);
    // The outer header takes 4 bytes, the inner one 4, and the fillers 10 + 239. As a word, the
    // inner distance makes its header 6 bytes, and the outer distance is 6 + 249 + 1 = 256. Once
    // that shrinks, it is 4 + 249 + 1 = 254, or 0xFE.
    ASSERT_EQ(code.size(), 8u + 249);
    EXPECT_EQ(Bytes(code.begin(), code.begin() + 8), (Bytes{0xB1, 0xFE, 0x01, 0x79, 0xB1, 0x0B, 0x01, 0x79}));
}

TEST(JumpDistancePushValue, StaysAByteOnceRelaxed) {
    CodeBlock block(false);
    auto from = block.placeLabel();
    auto end = makeRef<CodeMarker>();  // never placed: the end of the block
    JumpDistancePushValue distance(from, end, true, 1);
    for (int i = 0; i < 254; ++i) block.append(makeRef<RTG>());
    EXPECT_EQ(distance.value(), 255);
    // 254 bytes plus 1 is 255, which a byte can hold, yet the answer stays false until relax() is
    // called. It changes only there, not as the code grows or shrinks.
    EXPECT_FALSE(distance.fitsInByte());
    distance.relax();
    EXPECT_TRUE(distance.fitsInByte());
    block.append(makeRef<RTG>());
    distance.relax();
    EXPECT_EQ(distance.value(), 256);
    // Relaxing is one-way: the answer stays true at 256, which no byte holds. Whoever relaxes a
    // distance must therefore see to it that the distance does not grow afterwards.
    EXPECT_TRUE(distance.fitsInByte());

    JumpDistancePushValue back(from, end, false, 1);
    // The false argument negates the distance but not the 1 added to it, so 255 bytes back give
    // -254.
    EXPECT_EQ(back.value(), 1 - 255);
    // An absent marker is one never placed.
    EXPECT_EQ(JumpDistancePushValue(from, Ref<CodeMarker>(), true, 1).value(), 256);
    // With no start marker the distance counts as 0, leaving just the added 1.
    EXPECT_EQ(JumpDistancePushValue(Ref<CodeMarker>(), end, true, 1).value(), 1);
}

TEST(CodeBlock, RelaxationNeverLetsASettledDistanceGrow) {
    // The outer distance fits a byte (255) in the first pass. The inner one
    // sits between two words; as a byte it would split PUSHW[3] into three
    // pushes, one byte longer, and the outer jump would need 256.
    OptimiseScope scope(true);
    CodeBlock block(true);
    auto skip = makeRef<CodeMarker>(), end = makeRef<CodeMarker>();
    block.pushValue(makeRef<JumpDistancePushValue>(skip, end, true, 1));
    block.pushConstant(0);
    emit(block, makeRef<JROF>(), 2, 0);
    block.placeLabel(skip);
    auto innerSkip = makeRef<CodeMarker>(), innerEnd = makeRef<CodeMarker>();
    block.pushConstant(300);
    block.pushValue(makeRef<JumpDistancePushValue>(innerSkip, innerEnd, true, 1));
    block.pushConstant(300);
    emit(block, makeRef<JROF>(), 2, 0);
    block.placeLabel(innerSkip);
    for (int i = 0; i < 11; ++i) emit(block, makeRef<RTG>(), 0, 0);
    block.placeLabel(innerEnd);
    // Removes the first 300, which lies under the inner distance, so the depth is back to 0 at the
    // end label.
    emit(block, makeRef<POP>(), 1, 0);
    for (int i = 0; i < 234; ++i) emit(block, makeRef<RTG>(), 0, 0);
    block.placeLabel(end);

    // The inner distance is 11 + 1 = 12 but keeps its word, 0x000C. The outer one spans 8 header
    // bytes, 11 fillers, the POP and 234 fillers: 254 + 1 = 255. Three separate pushes would take
    // 3 + 2 + 3 = 8 bytes in place of 7.
    Bytes code = encode(block);
    ASSERT_EQ(code.size(), 258u);
    EXPECT_EQ(Bytes(code.begin(), code.begin() + 12),
              (Bytes{0xB1, 0xFF, 0x00, 0x79, 0xBA, 0x01, 0x2C, 0x00, 0x0C, 0x01, 0x2C, 0x79}));
    StackModel model;
    // The outer condition is 0, so JROF jumps and the run shows that 255, read as an unsigned
    // byte, lands exactly at the end.
    EXPECT_EQ(model.run(code), "");
    EXPECT_TRUE(model.stack.empty());
}

TEST(CodeMarker, MeasuresNothingOnceItsBlockIsGone) {
    auto from = makeRef<CodeMarker>();
    auto to = makeRef<CodeMarker>();
    {
        auto block = makeRef<CodeBlock>(false);
        block->placeLabel(from);
        block->append(makeRef<RTG>());
        EXPECT_TRUE(from->isPlaced());
        // The marker to is not placed yet, so the distance runs to the end of the block: the
        // single RTG.
        EXPECT_EQ(from->distanceTo(*to), 1u);
    }
    // Markers are shared and can outlive their block. Afterwards they count as unplaced, and a
    // distance between them is 0.
    EXPECT_FALSE(from->isPlaced());
    EXPECT_EQ(from->distanceTo(*to), 0u);
}

TEST(CodeBlock, AppendsAnotherBlockAsItsBytes) {
    OptimiseScope scope(true);
    auto body = makeRef<CodeBlock>(false);
    body->pushConstant(3);
    emit(*body, makeRef<POP>(), 1, 0);

    CodeBlock program(false);
    program.appendBlock(makeRef<CodeBlock>(false));
    EXPECT_TRUE(program.isEmpty());

    program.pushConstant(0);
    emit(program, makeRef<FDEF>(), 1, 0);
    program.appendBlock(body);
    program.append(makeRef<ENDF>());
    // The 3 stays between FDEF and ENDF. Merged into the program's first push, it would reach the
    // stack when the function is defined, not when it is called.
    EXPECT_EQ(encode(program), (Bytes{0xB0, 0x00, 0x2C, 0xB0, 0x03, 0x21, 0x2D}));

    auto embedded = program.instructions()[program.instructions().size() - 2].as<MultipleInstructions>();
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->describe().toStd(), "<Multiple instructions>");
    EXPECT_EQ(embedded->byteCount(), 3u);
}

TEST(CodeBlock, GraphicsStateKnowledgeStartsFromTheConstructionFlag) {
    const GraphicsStateSlot slots[] = {GraphicsStateSlot::zp0, GraphicsStateSlot::zp1,
                                       GraphicsStateSlot::zp2, GraphicsStateSlot::rp0,
                                       GraphicsStateSlot::rp1, GraphicsStateSlot::rp2};
    // A block built with true starts from the TrueType defaults, zone pointers 1 and reference
    // points 0. One built with false assumes nothing about any of these slots.
    CodeBlock glyph(true), function(false);
    for (std::size_t i = 0; i < graphicsStateSlotCount; ++i) {
        EXPECT_TRUE(glyph.knowledge(slots[i]).known);
        EXPECT_EQ(glyph.knowledge(slots[i]).value, i < 3 ? 1 : 0);
        EXPECT_FALSE(function.knowledge(slots[i]).known);
    }
    EXPECT_FALSE(glyph.rp0Note().valid);
    // Control may reach a label by a jump with other settings in force, so all six slots become
    // unknown.
    glyph.placeLabel();
    for (GraphicsStateSlot slot : slots) EXPECT_FALSE(glyph.knowledge(slot).known);
}

}  // namespace

// Ten values each consumed at once by an instruction stay one deep as
// written, but merged into the block's first push all ten are on the stack
// from the start; a call counts what is under it once its number is gone,
// wherever that was pushed.
TEST(CodeBlock, StackNeedCountsMergedValuesWhereTheyArePushed) {
    // Only the address is used, to identify the called function in the report.
    const int callee = 0;
    for (bool optimise : {false, true}) {
        OptimiseScope scope(optimise);
        CodeBlock block(false);
        for (int i = 0; i < 10; ++i) {
            block.pushConstant(i);
            emit(block, makeRef<POP>(), 1, 0);
        }
        block.pushConstant(5);
        block.pushConstant(7);
        block.append(makeRef<CALL>());
        block.callEffect(&callee, 1, 1);
        emit(block, makeRef<ADD>(), 2, 1);
        const StackNeed need = block.stackNeed();
        // Merged, the ten popped values lie above 5 and 7 in the first push, 10 + 2 = 12.
        // Unmerged, the stack never holds more than 5 and 7, or 5 and the call's result.
        EXPECT_EQ(need.deepest, optimise ? 12u : 2u) << optimise;
        ASSERT_EQ(need.calls.size(), 1u);
        EXPECT_EQ(need.calls[0].callee, &callee);
        // CALL takes the 7 as its function number, which leaves just the 5 beneath the callee in
        // both modes.
        EXPECT_EQ(need.calls[0].depth, 1u) << optimise;
    }
}
