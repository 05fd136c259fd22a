// Where each instruction of a block was made, as its bytes end up: after
// pushes merge, after jumps shrink, inside a function body embedded in the
// font program; and nothing noted by a block made without the flag.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "StackModel.h"
#include "codegen/CodeBlock.h"
#include "codegen/MultipleInstructions.h"
#include "codegen/SourcePositions.h"
#include "instructions/Instructions.h"
#include "util/Flags.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class PositionsScope {
public:
    explicit PositionsScope(bool on) : saved_(util::sourcePositionsFlag) { util::sourcePositionsFlag = on; }
    ~PositionsScope() { util::sourcePositionsFlag = saved_; }
    PositionsScope(const PositionsScope&) = delete;
    PositionsScope& operator=(const PositionsScope&) = delete;

private:
    bool saved_;
};

void emit(CodeBlock& block, const Ref<Instruction>& instruction, int pops, int pushes) {
    block.append(instruction);
    block.stackEffect(pops, pushes);
}

CodePosition line(std::uint32_t number) { return {number, 1}; }

// Offset and line of each entry.
std::vector<std::pair<std::uint32_t, std::uint32_t>> linesOf(const PositionTable& table) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lines;
    for (const PositionEntry& entry : table.entries()) lines.emplace_back(entry.offset, entry.position.line);
    return lines;
}

// Line 1 sets the vectors; line 2 is an if whose condition line 3 makes,
// and line 4 its body of three instructions.
void emitLines(CodeBlock& block) {
    block.madeAt(line(1));
    emit(block, makeRef<SVTCA>(false), 0, 0);
    block.madeAt(line(2));
    auto skip = makeRef<CodeMarker>(), end = makeRef<CodeMarker>();
    block.pushValue(makeRef<JumpDistancePushValue>(skip, end, true, 1));
    block.madeAt(line(3));
    block.pushConstant(1);
    block.madeAt(line(2));
    emit(block, makeRef<JROF>(), 2, 0);
    block.placeLabel(skip);
    block.madeAt(line(4));
    for (int i = 0; i < 3; ++i) emit(block, makeRef<RTG>(), 0, 0);
    block.placeLabel(end);
}

// Merged, the push goes before line 1's instruction and is made where its
// first value was: the jump of line 2, not the condition of line 3 that
// sits above it. Unmerged, each push is its value's, the jump's a word.
TEST(SourcePositions, EachInstructionIsWhereItsBytesAreAfterMergingAndShrinking) {
    PositionsScope positions(true);
    using Lines = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    const struct {
        bool optimise;
        Bytes code;
        Lines lines;
    } cases[] = {
        {true, {0xB1, 0x04, 0x01, 0x00, 0x79, 0x18, 0x18, 0x18}, {{0, 2}, {3, 1}, {4, 2}, {5, 4}, {6, 4}, {7, 4}}},
        {false,
         {0x00, 0xB8, 0x00, 0x04, 0xB0, 0x01, 0x79, 0x18, 0x18, 0x18},
         {{0, 1}, {1, 2}, {4, 3}, {6, 2}, {7, 4}, {8, 4}, {9, 4}}},
    };
    for (const auto& c : cases) {
        OptimiseScope optimise(c.optimise);
        CodeBlock block(false);
        emitLines(block);
        PositionTable table;
        EXPECT_EQ(bytesOf(block.encode(&table)), c.code) << c.optimise;
        EXPECT_EQ(linesOf(table), c.lines) << c.optimise;
        EXPECT_EQ(table.at(c.lines.back().first).line, 4u);
        EXPECT_FALSE(table.at(c.lines.back().first + 1).isKnown()) << "past the last instruction";
    }
}

// A function body keeps its places inside the font program, moved by where
// its bytes start; the FDEF around it is the definition's.
TEST(SourcePositions, AnEmbeddedBodyIsMovedToWhereItStarts) {
    PositionsScope positions(true);
    OptimiseScope optimise(false);
    CodeBlock body(false);
    body.madeAt(line(7));
    emit(body, makeRef<RTG>(), 0, 0);
    body.madeAt(line(8));
    body.pushConstant(3);
    emit(body, makeRef<SRP>(0), 1, 0);
    PositionTable bodyPlaces;
    auto bytes = body.encode(&bodyPlaces);

    CodeBlock program(false);
    program.madeAt(line(6));
    program.pushConstant(0);
    emit(program, makeRef<FDEF>(), 1, 0);
    program.append(makeRef<MultipleInstructions>(bytes, bodyPlaces));
    emit(program, makeRef<ENDF>(), 0, 0);
    PositionTable table;
    EXPECT_EQ(bytesOf(program.encode(&table)), (Bytes{0xB0, 0x00, 0x2C, 0x18, 0xB0, 0x03, 0x10, 0x2D}));
    EXPECT_EQ(linesOf(table),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 6}, {2, 6}, {3, 7}, {4, 8}, {6, 8}, {7, 6}}));
}

// The plain compile's blocks note nothing and encode the same bytes.
TEST(SourcePositions, ABlockMadeWithoutTheFlagNotesNothing) {
    for (const bool optimise : {false, true}) {
        OptimiseScope scope(optimise);
        Bytes noted;
        {
            PositionsScope positions(true);
            CodeBlock block(false);
            emitLines(block);
            noted = bytesOf(block.encode());
        }
        PositionsScope positions(false);
        CodeBlock block(false);
        EXPECT_FALSE(block.recordsPositions());
        emitLines(block);
        PositionTable table;
        EXPECT_EQ(bytesOf(block.encode(&table)), noted);
        EXPECT_TRUE(table.isEmpty());
    }
}

}  // namespace
