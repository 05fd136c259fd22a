// Decoding bytecode into instruction objects: every program of a real font
// encodes back to its bytes, every opcode decodes into its class, pushes
// carry their values, and damage is found without reading past the end.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "OpenType/ByteStream.h"
#include "OpenType/Glyph.h"
#include "OpenType/TrueTypeFont.h"
#include "instructions/Decoder.h"
#include "instructions/InstructionTable.h"
#include "instructions/Instructions.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte vectors are decoded into instruction objects and encoded back, so a test can compare either
// side with what it expects. decodingError turns a thrown exception into a string, which lets a
// failure be compared like a plain value. Two tests work on bytecode from a font that
// programsOfRealFont reads anew, with its warnings discarded; the others build their bytes in
// place. An instruction's offset plus its size must give the offset of the next one, and the
// truncation test builds on that.
class QuietFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>&) override {}
};

Ref<OpenType::ByteBuffer> bufferOf(const Bytes& bytes) {
    return makeRef<OpenType::ByteBuffer>(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::vector<Ref<Instruction>> decoded(const Bytes& bytes, const char* name = "prep") {
    return decodeInstructions(*bufferOf(bytes), name);
}

// All instructions share one writer, so each starts where the one before it ended and the result
// is the whole program.
Bytes encoded(const std::vector<Ref<Instruction>>& instructions) {
    OpenType::ByteWriter writer;
    for (const Ref<Instruction>& instruction : instructions) instruction->encode(writer);
    const Ref<OpenType::ByteBuffer>& buffer = writer.buffer();
    return {buffer->data(), buffer->data() + buffer->size()};
}

// The message of the exception decoding throws, or "".
std::string decodingError(const Bytes& bytes, const char* name) {
    try {
        decoded(bytes, name);
    } catch (const OpenType::Exception& e) {
        return e.messages().front().toStd();
    }
    return "";
}

struct NamedProgram {
    std::string name;
    Ref<OpenType::ByteBuffer> code;
};

// Lists fpgm and prep first, then the glyphs in index order, leaving out those without
// instructions. Both tables are used unchecked, so the font must have them.
std::vector<NamedProgram> programsOfRealFont() {
    auto font = makeRef<QuietFont>();
    font->read(ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf");
    std::vector<NamedProgram> programs;
    programs.push_back({"fpgm", font->table("fpgm", true)->fileData()});
    programs.push_back({"prep", font->table("prep", true)->fileData()});
    for (std::uint32_t i = 0; i < font->glyphCount(); ++i) {
        Ref<OpenType::Glyph> glyph = font->glyph(static_cast<std::uint16_t>(i));
        if (Ref<OpenType::ByteBuffer> code = glyph->instructions())
            programs.push_back({"glyph " + glyph->name().toStd() + " (" + std::to_string(i) + ")", code});
    }
    return programs;
}

TEST(Decoder, EveryProgramOfARealFontEncodesBackToItsBytes) {
    std::vector<NamedProgram> programs = programsOfRealFont();
    // A floor on the count keeps the loop below from passing just because the font yielded few
    // programs or none.
    ASSERT_GT(programs.size(), 1000u);
    std::size_t pushes = 0;
    for (const NamedProgram& program : programs) {
        SCOPED_TRACE(program.name);
        std::vector<Ref<Instruction>> instructions = decodeInstructions(*program.code, program.name.c_str());
        Bytes original(program.code->data(), program.code->data() + program.code->size());
        ASSERT_EQ(encoded(instructions), original);
        std::int32_t offset = 0;
        for (const Ref<Instruction>& instruction : instructions) {
            ASSERT_EQ(instruction->offset(), offset);
            offset += instruction->size();
            // pushedValues gives null for anything but a push, so a push of no values still
            // counts.
            if (pushedValues(*instruction)) ++pushes;
            EXPECT_EQ(instruction.as<UnknownInstruction>(), Ref<UnknownInstruction>()) << "DejaVu uses no IDEF";
        }
    }
    EXPECT_GT(pushes, 4000u);
}

TEST(Decoder, EveryDefinedOpcodeDecodesIntoTheClassOfItsRow) {
    // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
    for (int opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(opcode);
        const InstructionInfo* row = findInstruction(std::uint8_t(opcode));
        // Enough bytes after the opcode for the longest push.
        Bytes code(1 + 2 + 2 * 255, 0);
        // The count byte after NPUSHB and NPUSHW is zero here, so they carry no values; the zeros
        // left over decode as further SVTCA instructions.
        code[0] = std::uint8_t(opcode);
        std::vector<Ref<Instruction>> instructions = decoded(code);
        const Ref<Instruction>& first = instructions.front();
        EXPECT_EQ(first->opcode(), opcode);
        EXPECT_EQ(first->offset(), 0);
        if (!row) {
            EXPECT_EQ(first->describe().toStd(), "Unknown Instruction");
            continue;
        }
        // rfind limited to position 0 asks whether the text starts with the row's listing; variant
        // text or pushed values may follow it.
        EXPECT_EQ(first->describe().toStd().rfind(row->listing, 0), 0u) << first->describe();
        Ref<Instruction> made = makeInstruction(std::uint8_t(opcode));
        // makeInstruction must yield an empty reference for exactly the push opcodes, whose values
        // an opcode alone can't supply.
        EXPECT_EQ(made.isEmpty(), pushedValues(*first) != nullptr);
        if (made) {
            EXPECT_EQ(made->describe().toStd(), first->describe().toStd());
            EXPECT_EQ(typeid(*made), typeid(*first));
        }
    }
}

TEST(Decoder, PushesCarryTheirValuesWordsSigned) {
    std::vector<Ref<Instruction>> instructions =
        decoded({0xB2, 1, 2, 255, 0xB9, 0x80, 0x00, 0x7F, 0xFF, 0x40, 0, 0x41, 1, 0xFF, 0xFE, 0x2B});
    ASSERT_EQ(instructions.size(), 5u);
    using Values = std::vector<std::int32_t>;
    EXPECT_EQ(*pushedValues(*instructions[0]), (Values{1, 2, 255}));
    EXPECT_EQ(*pushedValues(*instructions[1]), (Values{-32768, 32767}));
    EXPECT_EQ(*pushedValues(*instructions[2]), Values{});
    EXPECT_EQ(*pushedValues(*instructions[3]), Values{-2});
    EXPECT_EQ(pushedValues(*instructions[4]), nullptr);
    EXPECT_EQ(instructions[1]->describe().toStd(), "Push Words -32768 32767");
    std::vector<std::int32_t> offsets;
    for (const Ref<Instruction>& instruction : instructions) offsets.push_back(instruction->offset());
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, 4, 9, 11, 15}));
}

TEST(Decoder, APushRunningPastTheEndNamesProgramAndOffset) {
    struct Case {
        Bytes code;
        const char* message;
    };
    // Both counts in the message include the push opcode itself. In the first case 0xB1 wants two
    // values, so 3 bytes are needed from offset 1 and 2 are left. A lone 0x40 needs 2, as the
    // count byte must be there before the values can be counted; 0x41 with a count of 2 needs 1 +
    // 1 + 2 * 2 = 6.
    const Case cases[] = {
        {{0x20, 0xB1, 7}, "Push at offset 1 of glyph A (3) runs past the end of the program: 3 bytes needed, 2 left"},
        {{0xB8, 1}, "Push at offset 0 of glyph A (3) runs past the end of the program: 3 bytes needed, 2 left"},
        {{0x21, 0x21, 0x40}, "Push at offset 2 of glyph A (3) runs past the end of the program: 2 bytes needed, 1 left"},
        {{0x41, 2, 0, 0, 0}, "Push at offset 0 of glyph A (3) runs past the end of the program: 6 bytes needed, 5 left"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodingError(c.code, "glyph A (3)"), c.message);
    EXPECT_EQ(decodingError({}, "fpgm"), "");
    EXPECT_EQ(decodingError({0x28, 0x91}, "fpgm"), "") << "undefined opcodes only fail when they run";
}

TEST(Decoder, EveryTruncationOfARealProgramFailsInsideAPushAndOnlyThere) {
    // The longest program has the most pushes to cut into.
    NamedProgram longest;
    for (const NamedProgram& program : programsOfRealFont())
        if (!longest.code || program.code->size() > longest.code->size()) longest = program;
    Bytes whole(longest.code->data(), longest.code->data() + longest.code->size());
    std::vector<Ref<Instruction>> instructions = decoded(whole, "the program");
    std::size_t failures = 0;
    std::size_t next = 0;  // the first instruction not wholly before the cut
    for (std::size_t length = 0; length < whole.size(); ++length) {
        // next only moves forward, because length only grows. For a push at offset 4 with size 3,
        // lengths 5 and 6 cut inside it, length 4 is a boundary, and at 7 next moves on.
        while (next < instructions.size() && std::size_t(instructions[next]->offset() + instructions[next]->size()) <= length)
            ++next;
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        std::string error = decodingError(cut, "the program");
        // A one-byte instruction can't be split, so a cut inside an instruction is a cut inside a
        // push.
        bool inside = next < instructions.size() && std::size_t(instructions[next]->offset()) < length;
        if (!inside) {
            EXPECT_EQ(error, "") << length;
            continue;
        }
        ++failures;
        // Just the start is compared, because the number of bytes needed depends on whether the
        // cut also took the count byte.
        std::string expected = "Push at offset " + std::to_string(instructions[next]->offset()) + " of the program runs past";
        EXPECT_EQ(error.rfind(expected, 0), 0u) << length << ": " << error;
    }
    EXPECT_GT(failures, 100u);
}

}  // namespace
