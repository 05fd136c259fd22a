#include "driver/Disassembly.h"

#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/Table.h"
#include "driver/Driver.h"
#include "instructions/Decoder.h"
#include "instructions/Instruction.h"
#include "instructions/InstructionTable.h"
#include "instructions/PushInstructions.h"
#include "preview/GlyphLookup.h"
#include "util/OverflowException.h"
#include "util/Ref.h"
#include "util/String.h"

namespace {

constexpr std::uint8_t opFDEF = 0x2C;
constexpr std::uint8_t opENDF = 0x2D;
constexpr std::uint8_t opIDEF = 0x89;
constexpr std::uint8_t opIF = 0x58;
constexpr std::uint8_t opELSE = 0x1B;
constexpr std::uint8_t opEIF = 0x59;
constexpr std::uint8_t opCALL = 0x2B;
constexpr std::uint8_t opLOOPCALL = 0x2A;
constexpr std::uint8_t opJMPR = 0x1C;
constexpr std::uint8_t opJROT = 0x78;
constexpr std::uint8_t opJROF = 0x79;
constexpr std::uint8_t opDUP = 0x20;
constexpr std::uint8_t opSWAP = 0x23;
constexpr std::uint8_t opCLEAR = 0x22;

// The listing's picture of the stack: the values on its top that are known
// without running the program, each a constant or unknown, above a part it
// knows nothing of. Only what holds however the program runs is kept: a
// call, a jump, a jump's target, a loop count or an instruction definition
// can do anything to the stack, so the picture is given up there; an IF
// block's end keeps it only where both ways through agree.
class KnownStack {
public:
    using Values = std::vector<std::optional<std::int32_t>>;

    // The value n places below the top (0: the top), when known.
    std::optional<std::int32_t> peek(std::size_t n) const {
        if (n >= values_.size()) return std::nullopt;
        return values_[values_.size() - 1 - n];
    }

    // Moves past one instruction.
    void step(const Instruction& instruction) {
        if (const std::vector<std::int32_t>* pushed = pushedValues(instruction)) {
            for (std::int32_t value : *pushed) values_.emplace_back(value);
            return;
        }
        const std::uint8_t opcode = instruction.opcode();
        const InstructionInfo* row = findInstruction(opcode);
        switch (opcode) {
            case opDUP: {
                std::optional<std::int32_t> top = peek(0);
                pop(1);
                values_.push_back(top);
                values_.push_back(top);
                return;
            }
            case opSWAP: {
                std::optional<std::int32_t> top = peek(0), below = peek(1);
                pop(2);
                values_.push_back(top);
                values_.push_back(below);
                return;
            }
            case opFDEF:
            case opIDEF:
                // The body runs when called, on a stack of the caller's; what
                // follows ENDF sees the stack as it is now.
                pop(1);
                definitions_.push_back({values_, blocks_.size()});
                values_.clear();
                return;
            case opENDF:
                if (definitions_.empty()) {
                    values_.clear();
                } else {
                    values_ = std::move(definitions_.back().values);
                    blocks_.resize(definitions_.back().blocks);
                    definitions_.pop_back();
                }
                return;
            case opIF:
                pop(1);
                blocks_.push_back({values_, {}, false});
                return;
            case opELSE:
                if (blocks_.empty()) {
                    values_.clear();
                } else {
                    Block& block = blocks_.back();
                    block.thenEnd = std::exchange(values_, block.atIf);
                    block.sawElse = true;
                }
                return;
            case opEIF:
                if (blocks_.empty()) {
                    values_.clear();
                } else {
                    const Block& block = blocks_.back();
                    if (values_ != (block.sawElse ? block.thenEnd : block.atIf)) values_.clear();
                    blocks_.pop_back();
                }
                return;
            case opCALL:
            case opLOOPCALL:
            case opJMPR:
            case opCLEAR:
                values_.clear();
                return;
            case opJROT:
            case opJROF:
                pop(2);
                return;
            default:
                break;
        }
        // An undefined opcode may have been given any meaning; MINDEX moves a
        // value from anywhere; the loops and delta pairs pop a count of
        // values.
        if (!row || row->extra != ExtraPops::None || std::string_view(row->mnemonic) == "MINDEX") {
            values_.clear();
            return;
        }
        pop(row->pops);
        for (unsigned i = 0; i < row->pushes; ++i) values_.emplace_back();
    }

    // Forgets everything: another way into the program joins here.
    void clear() { values_.clear(); }

private:
    void pop(std::size_t n) { values_.resize(values_.size() > n ? values_.size() - n : 0); }

    struct Block {
        Values atIf;
        Values thenEnd;
        bool sawElse = false;
    };

    // What follows a definition's ENDF starts from.
    struct Definition {
        Values values;
        std::size_t blocks;
    };

    Values values_;
    std::vector<Definition> definitions_;
    std::vector<Block> blocks_;
};

util::String offsetText(std::int64_t offset) {
    if (offset < 0) return util::String::fromInt(offset);
    return util::String::fromInt(offset, 10, 5);
}

// Where a jump goes, when its distance is known from the stack before it.
std::optional<std::int64_t> jumpTarget(const Instruction& instruction, const KnownStack& stack) {
    std::optional<std::int32_t> distance;
    if (instruction.opcode() == opJMPR) distance = stack.peek(0);
    else if (instruction.opcode() == opJROT || instruction.opcode() == opJROF) distance = stack.peek(1);
    if (!distance) return std::nullopt;
    return std::int64_t{instruction.offset()} + *distance;
}

// What the instruction's popped constants name.
util::String operands(const Instruction& instruction, const KnownStack& stack) {
    if (const std::vector<std::int32_t>* pushed = pushedValues(instruction)) {
        util::String text;
        for (std::int32_t value : *pushed) text += (text.isEmpty() ? "" : " ") + util::String::fromInt(value);
        return text;
    }
    const std::optional<std::int32_t> top = stack.peek(0);
    switch (instruction.opcode()) {
        case opFDEF:
        case opCALL:
            if (top) return "function " + util::String::fromInt(*top);
            break;
        case opLOOPCALL:
            if (top) {
                util::String text = "function " + util::String::fromInt(*top);
                if (std::optional<std::int32_t> count = stack.peek(1))
                    text += ", " + util::String::fromInt(*count) + (*count == 1 ? " time" : " times");
                return text;
            }
            break;
        case opIDEF:
            if (top && *top >= 0 && *top <= 255) return "opcode 0x" + util::String::fromInt(*top, 16, 2);
            if (top) return "opcode " + util::String::fromInt(*top);
            break;
        default:
            if (std::optional<std::int64_t> target = jumpTarget(instruction, stack)) return "to " + offsetText(*target);
            break;
    }
    return {};
}

// The listing text, which for a push is the row's alone (the values are on
// the line already) and never ends a line.
util::String comment(const Instruction& instruction) {
    if (pushedValues(instruction)) return findInstruction(instruction.opcode())->listing;
    util::String text = instruction.describe();
    std::string_view view(text.data(), text.length());
    while (!view.empty() && view.back() == '\n') view.remove_suffix(1);
    return util::String(view);
}

// The offsets that the program's jumps are known to reach.
std::set<std::int64_t> knownTargets(const std::vector<Ref<Instruction>>& instructions,
                                    const std::set<std::int64_t>& joins) {
    std::set<std::int64_t> targets;
    KnownStack stack;
    for (const Ref<Instruction>& instruction : instructions) {
        if (joins.count(instruction->offset())) stack.clear();
        if (std::optional<std::int64_t> target = jumpTarget(*instruction, stack)) targets.insert(*target);
        stack.step(*instruction);
    }
    return targets;
}

constexpr std::size_t commentColumn = 48;

void listInstructions(std::ostream& out, const std::vector<Ref<Instruction>>& instructions) {
    // What the jumps reach is found first, so that the stack is given up at
    // their targets; giving it up only takes knowledge away, so a second
    // walk finds no target the first did not.
    const std::set<std::int64_t> joins = knownTargets(instructions, knownTargets(instructions, {}));
    KnownStack stack;
    std::size_t depth = 0;
    for (const Ref<Instruction>& instruction : instructions) {
        if (joins.count(instruction->offset())) stack.clear();
        const std::uint8_t opcode = instruction->opcode();
        if ((opcode == opENDF || opcode == opEIF) && depth > 0) --depth;
        const std::size_t indent = depth - (opcode == opELSE && depth > 0 ? 1 : 0);
        util::String line = "  " + offsetText(instruction->offset()) + "  ";
        for (std::size_t i = 0; i < indent; ++i) line += "  ";
        line += assemblyMnemonic(opcode);
        const util::String taken = operands(*instruction, stack);
        if (!taken.isEmpty()) line += "  " + taken;
        line += "  ";
        while (line.length() < commentColumn) line += ' ';
        out << line << "/* " << comment(*instruction) << " */\n";
        if (opcode == opENDF) out << '\n';
        if (opcode == opFDEF || opcode == opIDEF || opcode == opIF) ++depth;
        stack.step(*instruction);
    }
}

util::String glyphProgramName(OpenType::TrueTypeFont& font, std::uint16_t index) {
    util::String name = "glyph " + util::String::fromUnsigned(index);
    const util::String& glyphName = font.glyph(index)->name();
    if (!glyphName.isAbsent()) name += " \"" + glyphName + "\"";
    return name;
}

// Lists one program; false when it is damaged. A missing program is absent,
// which is no damage.
bool listProgram(std::ostream& out, const util::String& name, const Ref<OpenType::ByteBuffer>& code) {
    if (!code) {
        out << name << ": absent" << std::endl;
        return true;
    }
    out << name << ": " << code->size() << (code->size() == 1 ? " byte" : " bytes") << std::endl;
    std::vector<Ref<Instruction>> instructions;
    util::String damage = decodeInstructionsUpToDamage(*code, name, instructions);
    listInstructions(out, instructions);
    if (!damage.isAbsent()) out << "  Error: " << damage << '\n';
    out.flush();
    return damage.isAbsent();
}

// The control values, signed 16-bit each; false for a table of odd length,
// whose last byte is no value.
bool listControlValues(std::ostream& out, const Ref<OpenType::ByteBuffer>& table) {
    if (!table) {
        out << "cvt: absent" << std::endl;
        return true;
    }
    const std::size_t count = table->size() / 2;
    out << "cvt: " << count << (count == 1 ? " value" : " values") << '\n';
    const std::uint8_t* bytes = table->data();
    for (std::size_t i = 0; i < count; ++i) {
        const auto bits = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        util::String index = util::String::fromUnsigned(i);
        util::String value = util::String::fromInt(static_cast<std::int16_t>(bits));
        out << "  ";
        for (std::size_t pad = index.length(); pad < 5; ++pad) out << ' ';
        out << index << "  ";
        for (std::size_t pad = value.length(); pad < 6; ++pad) out << ' ';
        out << value << '\n';
    }
    const bool whole = table->size() % 2 == 0;
    if (!whole)
        out << "  Error: The control value table is " << table->size()
            << " bytes long, which leaves its last byte outside any value\n";
    out.flush();
    return whole;
}

Ref<OpenType::ByteBuffer> tableData(OpenType::TrueTypeFont& font, OpenType::Tag tag) {
    Ref<OpenType::Table> table = font.table(tag, false);
    if (!table) return {};
    return table->fileData();
}

// One thing to list: a glyph's program, or one of the font's own.
struct Listed {
    enum Kind { FontProgram, ControlValueProgram, ControlValues, GlyphProgram } kind;
    std::uint16_t glyph = 0;
};

std::optional<Listed::Kind> fontPart(std::string_view name) {
    if (name == "fpgm") return Listed::FontProgram;
    if (name == "prep") return Listed::ControlValueProgram;
    if (name == "cvt") return Listed::ControlValues;
    return std::nullopt;
}

int list(int argc, const char* const* argv, std::ostream& out) {
    auto font = makeRef<DriverFont>();
    font->read(util::String(argv[2]));
    // Everything named is found before anything is listed, so that a wrong
    // name gives one message and no listing.
    const preview::GlyphLookup lookup(*font);
    std::vector<Listed> listed;
    for (int i = 3; i < argc; ++i) {
        if (std::optional<Listed::Kind> part = fontPart(argv[i])) {
            listed.push_back({*part});
            continue;
        }
        const std::optional<std::uint16_t> index = lookup.find(argv[i]);
        if (!index) {
            out << "Error: " << lookup.unknownMessage(argv[i]) << "." << std::endl;
            return -1;
        }
        listed.push_back({Listed::GlyphProgram, *index});
    }
    if (argc == 3) {
        listed = {{Listed::FontProgram}, {Listed::ControlValueProgram}, {Listed::ControlValues}};
        for (std::uint32_t i = 0; i < font->glyphCount(); ++i)
            listed.push_back({Listed::GlyphProgram, static_cast<std::uint16_t>(i)});
    }

    bool clean = true;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        switch (listed[i].kind) {
            case Listed::FontProgram:
                clean = listProgram(out, "fpgm", tableData(*font, "fpgm")) && clean;
                break;
            case Listed::ControlValueProgram:
                clean = listProgram(out, "prep", tableData(*font, "prep")) && clean;
                break;
            case Listed::ControlValues:
                clean = listControlValues(out, tableData(*font, "cvt ")) && clean;
                break;
            case Listed::GlyphProgram: {
                Ref<OpenType::ByteBuffer> code = font->glyph(listed[i].glyph)->instructions();
                if (!code) code = makeRef<OpenType::ByteBuffer>();
                clean = listProgram(out, glyphProgramName(*font, listed[i].glyph), code) && clean;
                break;
            }
        }
    }
    return clean ? 0 : -1;
}

}  // namespace

int listPrograms(int argc, const char* const* argv, std::ostream& out) {
    if (argc < 3) {
        out << "Error: -d needs the name of a font file." << std::endl;
        return -1;
    }
    try {
        return list(argc, argv, out);
    } catch (const OpenType::Exception& e) {
        out << "Error: " << e.text() << std::endl;
    } catch (const std::bad_alloc&) {
        out << "Fatal error: out of memory." << std::endl;
    } catch (const util::overflow_exception&) {
        out << "Fatal error: arithmetic overflow." << std::endl;
    } catch (const std::exception& e) {
        out << "Fatal error: " << e.what() << "." << std::endl;
    }
    return -1;
}
