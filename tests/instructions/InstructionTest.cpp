/*
 * Holds three descriptions of the instruction set against each other: the instruction classes, the
 * opcode table and a shared list of expected cases. The tests that loop over the cases or the
 * table check that they agree in both directions, so a class without a row or a row without a
 * class fails. The remaining tests build single instructions to pin opcode arithmetic, writing
 * into a buffer and the initial jump offset, or compare assembly names with literals.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <string>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "OpenType/ByteStream.h"
#include "instructions/InstructionCases.h"
#include "instructions/InstructionTable.h"
#include "instructions/Instructions.h"

namespace {

using namespace instruction_testing;

std::vector<std::uint8_t> bytesOf(const Ref<OpenType::ByteBuffer>& buffer) {
    // With two pointers the braces pick the iterator range constructor, so this copies the whole
    // buffer.
    return {buffer->data(), buffer->data() + buffer->size()};
}

TEST(Instructions, EveryClassMatchesItsOpcodeListingAndTableRow) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.listing);
        const Ref<Instruction>& instruction = c.made.instruction;
        EXPECT_EQ(instruction->opcode(), c.opcode);
        EXPECT_EQ(instruction->describe().toStd(), c.listing);
        std::vector<std::uint8_t> encoding = c.encoding;
        // An empty encoding in a case stands for the opcode byte alone.
        if (encoding.empty()) encoding = {std::uint8_t(c.opcode)};
        EXPECT_EQ(instruction->size(), static_cast<int>(encoding.size()));

        OpenType::ByteWriter writer;
        EXPECT_EQ(instruction->encode(writer), static_cast<int>(encoding.size()));
        EXPECT_EQ(bytesOf(writer.buffer()), encoding);

        const InstructionInfo* row = findInstruction(std::uint8_t(c.opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->mnemonic, c.mnemonic);
        // The row the class refers to itself, as opposed to the one found by opcode above.
        EXPECT_STREQ(c.made.classRow->mnemonic, c.mnemonic) << "the class names another class's row";
        // A prefix test: the case's listing may go on after the row's text, for instance with
        // flags in brackets.
        EXPECT_EQ(std::string(c.listing).rfind(row->listing, 0), 0u) << row->listing;
        EXPECT_EQ(row->pops, c.pops);
        EXPECT_EQ(row->pushes, c.pushes);
        EXPECT_EQ(row->extra, c.extra);
    }
}

TEST(Instructions, TableRowsAreOrderedDisjointAndAllHaveAClass) {
    std::set<int> built;
    for (const Case& c : cases()) built.insert(c.opcode);
    int previousLast = -1;
    for (const InstructionInfo& row : instructionTable()) {
        SCOPED_TRACE(row.mnemonic);
        // Starting from -1 lets the first row begin at opcode 0; after that, this one comparison
        // proves both order and disjointness.
        EXPECT_GT(row.firstOpcode, previousLast);
        EXPECT_LE(row.firstOpcode, row.lastOpcode);
        previousLast = row.lastOpcode;
        // The two bounds are equal exactly when no built opcode lies within the row, so one case
        // per row is enough.
        EXPECT_NE(built.lower_bound(row.firstOpcode), built.upper_bound(row.lastOpcode))
            << "no case builds this row";
    }
}

TEST(Instructions, OnlyTheUndefinedOpcodesHaveNoRow) {
    // TrueType leaves these undefined; they are what IDEF may define.
    std::set<int> undefined = {0x28, 0x7B, 0x83, 0x84};
    for (int opcode = 0x8F; opcode <= 0xAF; ++opcode) undefined.insert(opcode);
    // The counter is an int because a byte would wrap before reaching 256.
    for (int opcode = 0; opcode < 256; ++opcode)
        EXPECT_EQ(findInstruction(std::uint8_t(opcode)) == nullptr, undefined.count(opcode) == 1) << opcode;
}

TEST(Instructions, OnlyEndfListingEndsALine) {
    for (const Case& c : cases()) {
        std::string text = c.made.instruction->describe().toStd();
        EXPECT_EQ(!text.empty() && text.back() == '\n', c.opcode == 0x2D) << c.listing;
    }
}

TEST(Instructions, AddToOpcodeSwitchesFlagBitsAndWraps) {
    MDRP mdrp(false, false, false, 0);
    ASSERT_EQ(mdrp.opcode(), 0xC0);
    mdrp.addToOpcode(0x10);
    EXPECT_EQ(mdrp.opcode(), 0xD0);
    EXPECT_EQ(mdrp.describe().toStd(),
              "Move Direct Relative Point[don't use min distance, don't round, grey, set RP0]");

    MSIRP msirp(false);
    msirp.addToOpcode(1);
    EXPECT_EQ(msirp.opcode(), 0x3B);

    MIRP mirp(true, true, true, 3);
    mirp.addToOpcode(0x10);  // 0xFF + 0x10 wraps to 0x0F
    EXPECT_EQ(mirp.opcode(), 0x0F);
    // 0x0F - 0x10 wraps back to 0xFF, so a switch across the byte's edge can be undone.
    mirp.addToOpcode(-0x10);
    EXPECT_EQ(mirp.opcode(), 0xFF);
}

TEST(Instructions, EncodeGrowsOnlyAShortBuffer) {
    auto buffer = makeRef<OpenType::ByteBuffer>();
    OpenType::ByteWriter writer(buffer);
    writer.writeU16(0xAAAA);
    // The result is the writer's position after the instruction, not the count of bytes written:
    // two bytes were there and RTG adds one.
    EXPECT_EQ(RTG().encode(writer), 3);
    EXPECT_EQ(bytesOf(buffer), (std::vector<std::uint8_t>{0xAA, 0xAA, 0x18}));

    // Two back from position 3 is offset 1, so IUP replaces the second 0xAA, ends at 2 and leaves
    // the length at 3.
    OpenType::ByteWriter inside(writer, -2);
    EXPECT_EQ(IUP(true).encode(inside), 2);
    EXPECT_EQ(bytesOf(buffer), (std::vector<std::uint8_t>{0xAA, 0x31, 0x18}));
}

TEST(Instructions, OffsetStartsAtZero) {
    JMPR jump;
    EXPECT_EQ(jump.offset(), 0);
    jump.setOffset(17);
    EXPECT_EQ(jump.offset(), 17);
}


// The assembly names as TrueType tools write them; every opcode is held
// against fontTools in tests/driver/MnemonicsAgainstFontTools.py.
TEST(Instructions, AssemblyMnemonicsCarryFlagBitsOrNumberTheVariants) {
    // The bracketed bits are the opcode's distance from its family's first: 0xED - 0xE0 = 13, or
    // 01101. An unnamed opcode gets its decimal number, while 0x91 has a name though the table has
    // no row for it.
    const std::pair<int, const char*> cases[] = {
        {0x00, "SVTCA[0]"},     {0x01, "SVTCA[1]"},     {0x10, "SRP0[ ]"},      {0x12, "SRP2[ ]"},
        {0x13, "SZP0[ ]"},      {0x16, "SZPS[ ]"},      {0x2B, "CALL[ ]"},      {0x40, "NPUSHB[ ]"},
        {0x41, "NPUSHW[ ]"},    {0x4D, "FLIPON[ ]"},    {0x4E, "FLIPOFF[ ]"},   {0x5D, "DELTAP1[ ]"},
        {0x71, "DELTAP2[ ]"},   {0x72, "DELTAP3[ ]"},   {0x73, "DELTAC1[ ]"},   {0x75, "DELTAC3[ ]"},
        {0x6A, "ROUND[10]"},    {0x6F, "NROUND[11]"},   {0xB0, "PUSHB[ ]"},     {0xBF, "PUSHW[ ]"},
        {0xC0, "MDRP[00000]"},  {0xED, "MIRP[01101]"},  {0xFF, "MIRP[11111]"},  {0x28, "INSTR40[ ]"},
        {0x91, "GETVARIATION[ ]"}, {0xAF, "INSTR175[ ]"},
    };
    for (const auto& [opcode, mnemonic] : cases)
        EXPECT_EQ(assemblyMnemonic(std::uint8_t(opcode)).toStd(), mnemonic) << opcode;
}

}  // namespace
