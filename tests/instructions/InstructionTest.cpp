#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "OpenType/ByteStream.h"
#include "instructions/InstructionTable.h"
#include "instructions/Instructions.h"

namespace {

struct Case {
    Ref<Instruction> instruction;
    int opcode;
    const char* mnemonic;
    const char* listing;
    int pops;
    int pushes;
    ExtraPops extra = ExtraPops::None;
};

const ExtraPops loop = ExtraPops::Loop;
const ExtraPops pairs = ExtraPops::Pairs;

// Every class, and every variant whose listing piece differs.
std::vector<Case> cases() {
    return {
        {makeRef<RS>(), 0x43, "RS", "Read Store", 1, 1},
        {makeRef<WS>(), 0x42, "WS", "Write Store", 2, 0},
        {makeRef<WCVTP>(), 0x44, "WCVTP", "Write CVT in Pixels", 2, 0},
        {makeRef<WCVTF>(), 0x70, "WCVTF", "Write CVT Value in Font Units", 2, 0},
        {makeRef<RCVT>(), 0x45, "RCVT", "Read CVT Value", 1, 1},
        {makeRef<SVTCA>(false), 0x00, "SVTCA", "Set Vectors to Axis [y]", 0, 0},
        {makeRef<SVTCA>(true), 0x01, "SVTCA", "Set Vectors to Axis [x]", 0, 0},
        {makeRef<SPVTCA>(false), 0x02, "SPVTCA", "Set Projection Vector to Axis [y]", 0, 0},
        {makeRef<SPVTCA>(true), 0x03, "SPVTCA", "Set Projection Vector to Axis [x]", 0, 0},
        {makeRef<SFVTCA>(false), 0x04, "SFVTCA", "Set Freedom Vector to Axis [y]", 0, 0},
        {makeRef<SFVTCA>(true), 0x05, "SFVTCA", "Set Freedom Vector to Axis [x]", 0, 0},
        {makeRef<SPVTL>(false), 0x06, "SPVTL", "Set Projection Vector to Line ", 2, 0},
        {makeRef<SPVTL>(true), 0x07, "SPVTL", "Set Projection Vector to Line [perpendicular]", 2, 0},
        {makeRef<SFVTL>(false), 0x08, "SFVTL", "Set Freedom Vector to Line ", 2, 0},
        {makeRef<SFVTL>(true), 0x09, "SFVTL", "Set Freedom Vector to Line [perpendicular]", 2, 0},
        {makeRef<SFVTPV>(), 0x0E, "SFVTPV", "Set Freedom Vector to Projection Vector", 0, 0},
        {makeRef<SDPVTL>(false), 0x86, "SDPVTL", "Set Dual Projection Vector to Line ", 2, 0},
        {makeRef<SDPVTL>(true), 0x87, "SDPVTL", "Set Dual Projection Vector to Line [perpendicular]", 2, 0},
        {makeRef<SPVFS>(), 0x0A, "SPVFS", "Set Projection Vector from Stack", 2, 0},
        {makeRef<SFVFS>(), 0x0B, "SFVFS", "Set Freedom Vector from Stack", 2, 0},
        {makeRef<SRP>(0), 0x10, "SRP", "Set Reference Point 0", 1, 0},
        {makeRef<SRP>(1), 0x11, "SRP", "Set Reference Point 1", 1, 0},
        {makeRef<SRP>(2), 0x12, "SRP", "Set Reference Point 2", 1, 0},
        {makeRef<SZP>(0), 0x13, "SZP", "Set Zone Pointer 0", 1, 0},
        {makeRef<SZP>(1), 0x14, "SZP", "Set Zone Pointer 1", 1, 0},
        {makeRef<SZP>(2), 0x15, "SZP", "Set Zone Pointer 2", 1, 0},
        {makeRef<RTHG>(), 0x19, "RTHG", "Set Round to Half Grid", 0, 0},
        {makeRef<RTG>(), 0x18, "RTG", "Set Round to Grid", 0, 0},
        {makeRef<RTDG>(), 0x3D, "RTDG", "Set Round to Double Grid", 0, 0},
        {makeRef<RDTG>(), 0x7D, "RDTG", "Set Round Down to Grid", 0, 0},
        {makeRef<RUTG>(), 0x7C, "RUTG", "Set Round Up to Grid", 0, 0},
        {makeRef<ROFF>(), 0x7A, "ROFF", "Set Round Off", 0, 0},
        {makeRef<SROUND>(), 0x76, "SROUND", "Super Round", 1, 0},
        {makeRef<S45ROUND>(), 0x77, "S45ROUND", "Set Round 45 Degrees", 1, 0},
        {makeRef<SMD>(), 0x1A, "SMD", "Set Minimum Distance", 1, 0},
        {makeRef<SCANCTRL>(), 0x85, "SCANCTRL", "Scan Conversion Control", 1, 0},
        {makeRef<SCANTYPE>(), 0x8D, "SCANTYPE", "Scan Type", 1, 0},
        {makeRef<SCVTCI>(), 0x1D, "SCVTCI", "Set Control Value Cut-in", 1, 0},
        {makeRef<SSWCI>(), 0x1E, "SSWCI", "Set Single-width Cut-in", 1, 0},
        {makeRef<SSW>(), 0x1F, "SSW", "Set Single Width", 1, 0},
        {makeRef<FLIPON>(true), 0x4D, "FLIPON", "Set Auto-flip [on]", 0, 0},
        {makeRef<FLIPON>(false), 0x4E, "FLIPON", "Set Auto-flip [off]", 0, 0},
        {makeRef<SDB>(), 0x5E, "SDB", "Set Delta Base", 1, 0},
        {makeRef<SDS>(), 0x5F, "SDS", "Set Delta Shift", 1, 0},
        {makeRef<GC>(false), 0x46, "GC", "Get Coordinate [current]", 1, 1},
        {makeRef<GC>(true), 0x47, "GC", "Get Coordinate [original]", 1, 1},
        {makeRef<SCFS>(), 0x48, "SCFS", "Set Coordinate", 2, 0},
        {makeRef<MD>(false), 0x49, "MD", "Measure Distance [current]", 2, 1},
        {makeRef<MD>(true), 0x4A, "MD", "Measure Distance [original]", 2, 1},
        {makeRef<MPPEM>(), 0x4B, "MPPEM", "Measure PPEM", 0, 1},
        {makeRef<MPS>(), 0x4C, "MPS", "Measure Point Size", 0, 1},
        {makeRef<FLIPPT>(), 0x80, "FLIPPT", "Flip Point", 0, 0, loop},
        {makeRef<FLIPRGON>(), 0x81, "FLIPRGON", "Flip Range", 2, 0},
        {makeRef<FLIPRGOFF>(), 0x82, "FLIPRGOFF", "Flip Range Off", 2, 0},
        {makeRef<SHP>(false), 0x32, "SHP", "Shift Point [RP2 ZP1]", 0, 0, loop},
        {makeRef<SHP>(true), 0x33, "SHP", "Shift Point [RP1 ZP0]", 0, 0, loop},
        {makeRef<SHC>(false), 0x34, "SHC", "Shift Contour[RP2 ZP1]", 1, 0},
        {makeRef<SHC>(true), 0x35, "SHC", "Shift Contour[RP1 ZP0]", 1, 0},
        {makeRef<SHZ>(false), 0x36, "SHZ", "Shift Zone [RP2 ZP1]", 1, 0},
        {makeRef<SHZ>(true), 0x37, "SHZ", "Shift Zone [RP1 ZP0]", 1, 0},
        {makeRef<SHPIX>(), 0x38, "SHPIX", "Shift Point by Pixels", 1, 0, loop},
        {makeRef<MSIRP>(false), 0x3A, "MSIRP", "Move Stack Indirect Relative Point", 2, 0},
        {makeRef<MSIRP>(true), 0x3B, "MSIRP", "Move Stack Indirect Relative Point", 2, 0},
        {makeRef<MDAP>(false), 0x2E, "MDAP", "Move Direct Absolute Point [don't round]", 1, 0},
        {makeRef<MDAP>(true), 0x2F, "MDAP", "Move Direct Absolute Point [round]", 1, 0},
        {makeRef<MIAP>(false), 0x3E, "MIAP", "Move Indirect Absolute Point [don't round]", 2, 0},
        {makeRef<MIAP>(true), 0x3F, "MIAP", "Move Indirect Absolute Point [round]", 2, 0},
        {makeRef<MDRP>(true, true, true, 1), 0xDD, "MDRP",
         "Move Direct Relative Point[use min distance, round, black, set RP0]", 1, 0},
        {makeRef<MDRP>(false, false, false, 2), 0xC2, "MDRP",
         "Move Direct Relative Point[don't use min distance, don't round, white, don't set RP0]", 1, 0},
        {makeRef<MDRP>(false, true, false, 3), 0xCB, "MDRP",
         "Move Direct Relative Point[use min distance, don't round, white, don't set RP0]", 1, 0},
        {makeRef<MIRP>(false, false, false, 0), 0xE0, "MIRP",
         "Move Indirect Relative Point [don't use min distance, don't round, grey, don't set RP0]", 2, 0},
        {makeRef<MIRP>(true, false, true, 3), 0xF7, "MIRP",
         "Move Indirect Relative Point [don't use min distance, round, white, set RP0]", 2, 0},
        {makeRef<ALIGNRP>(), 0x3C, "ALIGNRP", "Align", 0, 0, loop},
        {makeRef<ISECT>(), 0x0F, "ISECT", "Move to Intersection", 5, 0},
        {makeRef<ALIGNPTS>(), 0x27, "ALIGNPTS", "Align Points", 2, 0},
        {makeRef<IP>(), 0x39, "IP", "Interpolate Point", 0, 0, loop},
        {makeRef<UTP>(), 0x29, "UTP", "Untouch Point", 1, 0},
        {makeRef<IUP>(false), 0x30, "IUP", "Interpolate Untouched Points [y]", 0, 0},
        {makeRef<IUP>(true), 0x31, "IUP", "Interpolate Untouched Points [x]", 0, 0},
        {makeRef<DELTAP>(1), 0x5D, "DELTAP", "DeltaP [base+0]", 1, 0, pairs},
        {makeRef<DELTAP>(2), 0x71, "DELTAP", "DeltaP [base+16]", 1, 0, pairs},
        {makeRef<DELTAP>(3), 0x72, "DELTAP", "DeltaP [base+32]", 1, 0, pairs},
        {makeRef<DELTAC>(1), 0x73, "DELTAC", "DeltaC[base+0]", 1, 0, pairs},
        {makeRef<DELTAC>(2), 0x74, "DELTAC", "DeltaC[base+16]", 1, 0, pairs},
        {makeRef<DELTAC>(3), 0x75, "DELTAC", "DeltaC[base+32]", 1, 0, pairs},
        {makeRef<DUP>(), 0x20, "DUP", "Duplicate Stack Element", 1, 2},
        {makeRef<POP>(), 0x21, "POP", "Pop", 1, 0},
        {makeRef<SWAP>(), 0x23, "SWAP", "Swap Stack Elements", 2, 2},
        {makeRef<JMPR>(), 0x1C, "JMPR", "Jump", 1, 0},
        {makeRef<JROF>(), 0x79, "JROF", "Jump Relative on False", 2, 0},
        {makeRef<LT>(), 0x50, "LT", "Less Than", 2, 1},
        {makeRef<LTEQ>(), 0x51, "LTEQ", "Less Than or Equal", 2, 1},
        {makeRef<GT>(), 0x52, "GT", "Greater Than", 2, 1},
        {makeRef<GTEQ>(), 0x53, "GTEQ", "Greater Than or Equal", 2, 1},
        {makeRef<EQ>(), 0x54, "EQ", "Equal", 2, 1},
        {makeRef<NEQ>(), 0x55, "NEQ", "Not Equal", 2, 1},
        {makeRef<ODD>(), 0x56, "ODD", "Odd", 1, 1},
        {makeRef<EVEN>(), 0x57, "EVEN", "Even", 1, 1},
        {makeRef<AND>(), 0x5A, "AND", "And", 2, 1},
        {makeRef<OR>(), 0x5B, "OR", "Or", 2, 1},
        {makeRef<NOT>(), 0x5C, "NOT", "Not", 1, 1},
        {makeRef<ADD>(), 0x60, "ADD", "Add", 2, 1},
        {makeRef<SUB>(), 0x61, "SUB", "Sub", 2, 1},
        {makeRef<DIV>(), 0x62, "DIV", "Divide", 2, 1},
        {makeRef<MUL>(), 0x63, "MUL", "Multiply", 2, 1},
        {makeRef<ABS>(), 0x64, "ABS", "Abs", 1, 1},
        {makeRef<NEG>(), 0x65, "NEG", "Negate", 1, 1},
        {makeRef<FLOOR>(), 0x66, "FLOOR", "Floor", 1, 1},
        {makeRef<CEILING>(), 0x67, "CEILING", "Ceiling", 1, 1},
        {makeRef<MAX>(), 0x8B, "MAX", "Maximum", 2, 1},
        {makeRef<MIN>(), 0x8C, "MIN", "Minimum", 2, 1},
        {makeRef<ROUND>(0), 0x68, "ROUND", "Round [grey]", 1, 1},
        {makeRef<ROUND>(1), 0x69, "ROUND", "Round [black]", 1, 1},
        {makeRef<ROUND>(2), 0x6A, "ROUND", "Round [white]", 1, 1},
        {makeRef<ROUND>(3), 0x6B, "ROUND", "Round ERROR", 1, 1},
        {makeRef<NROUND>(0), 0x6C, "NROUND", "No Round [grey]", 1, 1},
        {makeRef<NROUND>(3), 0x6F, "NROUND", "No Round ERROR", 1, 1},
        {makeRef<FDEF>(), 0x2C, "FDEF", "Function Definition", 1, 0},
        {makeRef<ENDF>(), 0x2D, "ENDF", "End Function Definition\n", 0, 0},
        {makeRef<CALL>(), 0x2B, "CALL", "Call", 1, 0},
        {makeRef<GETINFO>(), 0x88, "GETINFO", "Get Information", 1, 1},
    };
}

std::vector<std::uint8_t> bytesOf(const Ref<OpenType::ByteBuffer>& buffer) {
    return {buffer->data(), buffer->data() + buffer->size()};
}

TEST(Instructions, EveryClassMatchesItsOpcodeListingAndTableRow) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.listing);
        EXPECT_EQ(c.instruction->opcode(), c.opcode);
        EXPECT_EQ(c.instruction->describe().toStd(), c.listing);
        EXPECT_EQ(c.instruction->size(), 1);

        OpenType::ByteWriter writer;
        EXPECT_EQ(c.instruction->encode(writer), 1);
        EXPECT_EQ(bytesOf(writer.buffer()), std::vector<std::uint8_t>{std::uint8_t(c.opcode)});

        const InstructionInfo* row = findInstruction(std::uint8_t(c.opcode));
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->mnemonic, c.mnemonic);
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
        EXPECT_GT(row.firstOpcode, previousLast);
        EXPECT_LE(row.firstOpcode, row.lastOpcode);
        previousLast = row.lastOpcode;
        EXPECT_NE(built.lower_bound(row.firstOpcode), built.upper_bound(row.lastOpcode))
            << "no case builds this row";
    }
}

TEST(Instructions, OpcodesWithoutAClassHaveNoRow) {
    // Pushes, IF/ELSE/EIF, JROT, LOOPCALL, SLOOP, CLEAR, DEPTH, CINDEX,
    // MINDEX, ROLL, IDEF, INSTCTRL, DEBUG, SANGW, AA, SZPS.
    for (int opcode : {0x40, 0x41, 0xB0, 0xB7, 0xB8, 0xBF, 0x58, 0x1B, 0x59, 0x78, 0x2A, 0x17,
                       0x22, 0x24, 0x25, 0x26, 0x8A, 0x89, 0x8E, 0x4F, 0x7E, 0x7F, 0x16}) {
        EXPECT_EQ(findInstruction(std::uint8_t(opcode)), nullptr) << opcode;
    }
}

TEST(Instructions, OnlyEndfListingEndsALine) {
    for (const Case& c : cases()) {
        std::string text = c.instruction->describe().toStd();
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
    mirp.addToOpcode(-0x10);
    EXPECT_EQ(mirp.opcode(), 0xFF);
}

TEST(Instructions, EncodeGrowsOnlyAShortBuffer) {
    auto buffer = makeRef<OpenType::ByteBuffer>();
    OpenType::ByteWriter writer(buffer);
    writer.writeU16(0xAAAA);
    EXPECT_EQ(RTG().encode(writer), 3);
    EXPECT_EQ(bytesOf(buffer), (std::vector<std::uint8_t>{0xAA, 0xAA, 0x18}));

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

}  // namespace
