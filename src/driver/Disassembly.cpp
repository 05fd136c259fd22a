#include "driver/Disassembly.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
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
#include "driver/FontFaces.h"
#include "driver/ProgramInMemory.h"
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

constexpr std::uint8_t opCINDEX = 0x25;
constexpr std::uint8_t opMINDEX = 0x26;
constexpr std::uint8_t opSLOOP = 0x17;
constexpr std::uint8_t opNEG = 0x65;

// What a call of a function does to its caller's stack: it takes `pops`
// values of the caller's and leaves `pushes` in their place.
struct CallEffect {
    std::int64_t pops;
    std::int64_t pushes;
    bool operator==(const CallEffect&) const = default;
};

// The functions of the font program and the control value program whose
// every call has one effect, by number. A number defined twice with two
// effects has none.
class CallEffects {
public:
    std::optional<CallEffect> find(std::int32_t number) const {
        auto found = effects_.find(number);
        if (found == effects_.end()) return std::nullopt;
        return found->second;
    }
    void define(std::int32_t number, std::optional<CallEffect> effect) {
        auto [place, added] = effects_.emplace(number, effect);
        if (!added && place->second != effect) place->second = std::nullopt;
    }
    bool operator==(const CallEffects&) const = default;

private:
    std::map<std::int32_t, std::optional<CallEffect>> effects_;
};

// The listing's picture of the stack as a program runs, without running
// it: the values on its top that are constants pushed before, above a part
// it knows nothing of, and the depth against the start (of the program, or
// of the function body being read), with the lowest it reached. Only what
// holds however the program runs is kept. A join of two ways through (an
// IF block's end) keeps what both agree on; a jump or its target, an
// undefined opcode, a loop or delta count that was not pushed as a constant,
// or a call of a function whose effect is not known, gives the picture up.
// A function definition's body is read on a stack of its own; where its
// depth is known at ENDF, so is the effect of calling it.
class StackPicture {
public:
    explicit StackPicture(const CallEffects& effects, CallEffects* defined = nullptr)
        : effects_(effects), defined_(defined) {}

    // The value n places below the top (0: the top), when known.
    std::optional<std::int32_t> peek(std::size_t n) const {
        if (n >= values_.size()) return std::nullopt;
        return values_[values_.size() - 1 - n];
    }

    // Moves past one instruction.
    void step(const Instruction& instruction);

    // Another way into the program joins here.
    void join() { giveUp(); }

private:
    using Values = std::vector<std::optional<std::int32_t>>;

    // Beyond this the depth is not followed: no real program goes near it,
    // and the arithmetic stays far from overflow.
    static constexpr std::int64_t depthLimit = std::int64_t{1} << 42;
    static constexpr std::int64_t callLimit = 65536;
    static constexpr std::size_t keptValues = 4096;

    // Where two ways through meet, a place of the top is known where both
    // know it the same.
    void merge(const Values& other) {
        const std::size_t kept = std::min(values_.size(), other.size());
        values_.erase(values_.begin(), values_.end() - static_cast<std::ptrdiff_t>(kept));
        for (std::size_t i = 0; i < kept; ++i)
            if (values_[i] != other[other.size() - kept + i]) values_[i].reset();
    }

    void giveUp() {
        values_.clear();
        depth_.reset();
    }

    void pop(std::int64_t n) {
        values_.resize(std::int64_t(values_.size()) > n ? values_.size() - static_cast<std::size_t>(n) : 0);
        if (!depth_) return;
        if (n > depthLimit || *depth_ - n < -depthLimit) return giveUp();
        *depth_ -= n;
        lowest_ = std::min(lowest_, *depth_);
    }

    void push(std::optional<std::int32_t> value) {
        values_.push_back(value);
        keepBounded();
        if (depth_) ++*depth_;
    }

    void pushUnknown(std::int64_t n) {
        if (n > depthLimit || (depth_ && *depth_ + n > depthLimit)) return giveUp();
        // Many unknown values hide whatever is known below them.
        if (n > std::int64_t{keptValues}) values_.clear();
        else values_.insert(values_.end(), static_cast<std::size_t>(n), std::nullopt);
        keepBounded();
        if (depth_) *depth_ += n;
    }

    // Values deep down are seldom popped again, and keeping them would make
    // a long program's blocks costly to follow: beyond a bound, the deepest
    // half are let go (as unknown).
    void keepBounded() {
        if (values_.size() > keptValues)
            values_.erase(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(values_.size() - keptValues / 2));
    }

    // Calls the function `times` times, all at once: the first call takes
    // the values it pops from what is known, each further one takes what
    // the one before left, and where a call leaves fewer than it takes,
    // more of the known values besides.
    void call(std::optional<std::int32_t> number, std::optional<std::int32_t> times) {
        // The function may leave any loop count behind.
        loop_.reset();
        const std::optional<CallEffect> effect = number ? effects_.find(*number) : std::nullopt;
        if (!effect || !times || *times > callLimit) return giveUp();
        if (*times <= 0) return;
        const std::int64_t gain = effect->pushes - effect->pops;
        const std::int64_t taken = effect->pops + (*times - 1) * std::max<std::int64_t>(0, -gain);
        pop(taken);
        pushUnknown(taken + *times * gain);
    }

    struct Block {
        Values values;
        std::optional<std::int64_t> depth;
        std::optional<std::int32_t> loop;
        Values thenValues;
        std::optional<std::int64_t> thenDepth;
        std::optional<std::int32_t> thenLoop;
        bool sawElse = false;
    };

    // The caller's picture while a definition's body is read.
    struct Definition {
        Values values;
        std::optional<std::int64_t> depth;
        std::int64_t lowest;
        std::optional<std::int32_t> loop;
        std::size_t blocks;
        std::optional<std::int32_t> function;
    };

    const CallEffects& effects_;
    CallEffects* defined_;
    Values values_;
    std::optional<std::int64_t> depth_ = 0;
    std::int64_t lowest_ = 0;
    // Each program starts with a loop count of 1.
    std::optional<std::int32_t> loop_ = 1;
    std::vector<Block> blocks_;
    std::vector<Definition> definitions_;
};

void StackPicture::step(const Instruction& instruction) {
    if (const std::vector<std::int32_t>* pushed = pushedValues(instruction)) {
        for (std::int32_t value : *pushed) push(value);
        return;
    }
    const std::uint8_t opcode = instruction.opcode();
    const std::optional<std::int32_t> top = peek(0), below = peek(1);
    switch (opcode) {
        case opDUP:
            pop(1);
            push(top);
            push(top);
            return;
        case opSWAP:
            pop(2);
            push(top);
            push(below);
            return;
        case opCINDEX:
            pop(1);
            push(top && *top >= 1 ? peek(static_cast<std::size_t>(*top) - 1) : std::nullopt);
            return;
        case opMINDEX: {
            // The value at place k (1: the top) moves to the top; the places
            // above it are changed.
            if (!top || *top < 1) return giveUp();
            pop(1);
            const auto k = static_cast<std::size_t>(*top);
            if (depth_) lowest_ = std::min(lowest_, *depth_ - *top);
            std::optional<std::int32_t> moved;
            if (k <= values_.size()) {
                moved = values_[values_.size() - k];
                values_.erase(values_.end() - static_cast<std::ptrdiff_t>(k));
            }
            values_.push_back(moved);
            return;
        }
        case opNEG:
            // How a jump back is pushed, the bytes of a push being unsigned.
            pop(1);
            push(top ? std::optional<std::int32_t>(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(*top)))
                     : std::nullopt);
            return;
        case opCLEAR:
            return giveUp();
        case opSLOOP:
            pop(1);
            loop_ = top && *top > 0 ? top : std::nullopt;
            return;
        case opFDEF:
        case opIDEF:
            pop(1);
            definitions_.push_back({std::move(values_), depth_, lowest_, loop_, blocks_.size(),
                                    opcode == opFDEF ? top : std::nullopt});
            values_.clear();
            depth_ = 0;
            lowest_ = 0;
            loop_.reset();
            return;
        case opENDF: {
            if (definitions_.empty()) return giveUp();
            Definition& caller = definitions_.back();
            if (defined_ && caller.function) {
                std::optional<CallEffect> effect;
                if (depth_) effect = CallEffect{-lowest_, *depth_ - lowest_};
                defined_->define(*caller.function, effect);
            }
            values_ = std::move(caller.values);
            depth_ = caller.depth;
            lowest_ = caller.lowest;
            loop_ = caller.loop;
            blocks_.resize(caller.blocks);
            definitions_.pop_back();
            return;
        }
        case opIF:
            pop(1);
            blocks_.push_back({values_, depth_, loop_, {}, {}, {}, false});
            return;
        case opELSE: {
            if (blocks_.empty()) return giveUp();
            Block& block = blocks_.back();
            block.thenValues = std::exchange(values_, block.values);
            block.thenDepth = std::exchange(depth_, block.depth);
            block.thenLoop = std::exchange(loop_, block.loop);
            block.sawElse = true;
            return;
        }
        case opEIF: {
            if (blocks_.empty()) return giveUp();
            const Block& block = blocks_.back();
            merge(block.sawElse ? block.thenValues : block.values);
            if (depth_ != (block.sawElse ? block.thenDepth : block.depth)) depth_.reset();
            if (loop_ != (block.sawElse ? block.thenLoop : block.loop)) loop_.reset();
            blocks_.pop_back();
            return;
        }
        case opCALL:
            pop(1);
            return call(top, 1);
        case opLOOPCALL:
            pop(2);
            return call(top, below);
        case opJMPR:
            return giveUp();
        default:
            break;
    }
    const InstructionInfo* row = findInstruction(opcode);
    // An undefined opcode may have been given any meaning.
    if (!row) return giveUp();
    if (row->extra == ExtraPops::Loop) {
        if (!loop_) return giveUp();
        pop(row->pops + std::int64_t{*loop_});
        loop_ = 1;
        return;
    }
    if (row->extra == ExtraPops::Pairs) {
        if (!top || *top < 0) return giveUp();
        pop(1 + 2 * std::int64_t{*top});
        return;
    }
    pop(row->pops);
    pushUnknown(row->pushes);
}

util::String offsetText(std::int64_t offset) {
    if (offset < 0) return util::String::fromInt(offset);
    return util::String::fromInt(offset, 10, 5);
}

// Where a jump goes, when its distance is known from the stack before it.
std::optional<std::int64_t> jumpTarget(const Instruction& instruction, const StackPicture& stack) {
    std::optional<std::int32_t> distance;
    if (instruction.opcode() == opJMPR) distance = stack.peek(0);
    else if (instruction.opcode() == opJROT || instruction.opcode() == opJROF) distance = stack.peek(1);
    if (!distance) return std::nullopt;
    return std::int64_t{instruction.offset()} + *distance;
}

// What the instruction's popped constants name.
util::String operands(const Instruction& instruction, const StackPicture& stack) {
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

// Where the stack is given up: the offsets that the program's jumps are
// known to reach. A walk that gives the stack up at more places knows less,
// and what it knows it knows the same, so a walk that gives it up at these
// finds no target besides them.
std::set<std::int64_t> joinsOf(const std::vector<Ref<Instruction>>& instructions, const CallEffects& effects) {
    std::set<std::int64_t> targets;
    StackPicture stack(effects);
    for (const Ref<Instruction>& instruction : instructions) {
        if (std::optional<std::int64_t> target = jumpTarget(*instruction, stack)) targets.insert(*target);
        stack.step(*instruction);
    }
    return targets;
}

// What calling each function of the font program and the control value
// program does to the stack. A function whose calls' effects are known has
// an effect once those are: each round learns the functions that call the
// ones the round before learned, until a round learns nothing new.
CallEffects learnCallEffects(const std::vector<Ref<OpenType::ByteBuffer>>& programs) {
    std::vector<std::vector<Ref<Instruction>>> decoded;
    for (const Ref<OpenType::ByteBuffer>& code : programs) {
        if (!code) continue;
        decoded.emplace_back();
        decodeInstructionsUpToDamage(*code, "", decoded.back());
    }
    CallEffects effects;
    for (int round = 0; round < 16; ++round) {
        CallEffects learned;
        for (const std::vector<Ref<Instruction>>& instructions : decoded) {
            const std::set<std::int64_t> joins = joinsOf(instructions, effects);
            StackPicture stack(effects, &learned);
            for (const Ref<Instruction>& instruction : instructions) {
                if (joins.count(instruction->offset())) stack.join();
                stack.step(*instruction);
            }
        }
        if (learned == effects) break;
        effects = std::move(learned);
    }
    return effects;
}

constexpr std::size_t commentColumn = 48;
constexpr std::size_t sourceColumn = 100;

// Where a compiled program made the instructions of one of its programs.
struct ListedSources {
    const ProgramInMemory* program = nullptr;
    const PositionTable* positions = nullptr;
};

void listInstructions(std::ostream& out, const std::vector<Ref<Instruction>>& instructions,
                      const CallEffects& effects, const ListedSources& sources) {
    const std::set<std::int64_t> joins = joinsOf(instructions, effects);
    StackPicture stack(effects);
    std::size_t depth = 0;
    for (const Ref<Instruction>& instruction : instructions) {
        if (joins.count(instruction->offset())) stack.join();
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
        line += "/* " + comment(*instruction) + " */";
        if (sources.positions) {
            const CodePosition made = sources.positions->at(static_cast<std::uint32_t>(instruction->offset()));
            if (made.isKnown()) {
                line += "  ";
                while (line.length() < sourceColumn) line += ' ';
                line += "| " + sourceText(sources.program->describe(made));
            }
        }
        line += '\n';
        // At once: the standard output takes a character at a time otherwise.
        out.write(line.data(), static_cast<std::streamsize>(line.length()));
        if (opcode == opENDF) out << '\n';
        if (opcode == opFDEF || opcode == opIDEF || opcode == opIF) ++depth;
        stack.step(*instruction);
    }
}

// A glyph whose name is absent is headed by its index alone, as in: glyph 3.
util::String glyphProgramName(OpenType::TrueTypeFont& font, std::uint16_t index) {
    util::String name = "glyph " + util::String::fromUnsigned(index);
    const util::String& glyphName = font.glyph(index)->name();
    if (!glyphName.isAbsent()) name += " \"" + glyphName + "\"";
    return name;
}

// Lists one program; false when it is damaged. A missing program is absent,
// which is no damage.
bool listProgram(std::ostream& out, const util::String& name, const Ref<OpenType::ByteBuffer>& code,
                 const CallEffects& effects, const ListedSources& sources) {
    if (!code) {
        out << name << ": absent" << std::endl;
        return true;
    }
    out << name << ": " << code->size() << (code->size() == 1 ? " byte" : " bytes") << std::endl;
    std::vector<Ref<Instruction>> instructions;
    util::String damage = decodeInstructionsUpToDamage(*code, name, instructions);
    listInstructions(out, instructions, effects, sources);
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

// A missing table gives an empty reference, which listProgram reports as absent rather than as
// damage.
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

int list(const util::String& fontName, const FaceChoice& face, const std::vector<const char*>& names,
         std::ostream& out, const ProgramInMemory* program) {
    if (face.list) return listFaces(out, fontName);
    Ref<OpenType::TrueTypeFont> font;
    if (program) {
        font = program->font();
    } else {
        auto read = makeRef<DriverFont>();
        read->readFace(fontName, face.face);
        font = read;
    }
    auto sourcesOf = [&](Machine::ProgramKind kind, std::uint16_t glyph) {
        if (!program) return ListedSources{};
        return ListedSources{program, program->positionsOf(kind, glyph)};
    };
    // Everything named is found before anything is listed, so that a wrong
    // name gives one message and no listing.
    const preview::GlyphLookup lookup(*font);
    std::vector<Listed> listed;
    for (const char* name : names) {
        if (std::optional<Listed::Kind> part = fontPart(name)) {
            listed.push_back({*part});
            continue;
        }
        const std::optional<std::uint16_t> index = lookup.find(name);
        if (!index) {
            out << "Error: " << lookup.unknownMessage(name) << "." << std::endl;
            return -1;
        }
        listed.push_back({Listed::GlyphProgram, *index});
    }
    if (names.empty()) {
        listed = {{Listed::FontProgram}, {Listed::ControlValueProgram}, {Listed::ControlValues}};
        for (std::uint32_t i = 0; i < font->glyphCount(); ++i)
            listed.push_back({Listed::GlyphProgram, static_cast<std::uint16_t>(i)});
    }

    // What calling each function does to the stack, so that the constants
    // pushed before a call are still known after it.
    const CallEffects effects = learnCallEffects({tableData(*font, "fpgm"), tableData(*font, "prep")});

    bool clean = true;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        switch (listed[i].kind) {
            case Listed::FontProgram:
                clean = listProgram(out, "fpgm", tableData(*font, "fpgm"), effects, sourcesOf(Machine::FontProgram, 0)) &&
                        clean;
                break;
            case Listed::ControlValueProgram:
                clean = listProgram(out, "prep", tableData(*font, "prep"), effects, sourcesOf(Machine::CvtProgram, 0)) &&
                        clean;
                break;
            case Listed::ControlValues:
                clean = listControlValues(out, tableData(*font, "cvt ")) && clean;
                break;
            case Listed::GlyphProgram: {
                Ref<OpenType::ByteBuffer> code = font->glyph(listed[i].glyph)->instructions();
                if (!code) code = makeRef<OpenType::ByteBuffer>();
                clean = listProgram(out, glyphProgramName(*font, listed[i].glyph), code, effects,
                                    sourcesOf(Machine::GlyphProgram, listed[i].glyph)) &&
                        clean;
                break;
            }
        }
    }
    return clean ? 0 : -1;
}

}  // namespace

int listPrograms(int argc, const char* const* argv, std::ostream& out, const ProgramInMemory* program) {
    // Options may come anywhere; the first other argument is the font.
    util::String fontName;
    bool fontGiven = false;
    FaceChoice face;
    std::vector<const char*> names;
    for (int i = 2; i < argc; ++i) {
        util::String problem;
        if (int taken = takeFaceOption(argc, argv, i, face, problem)) {
            if (taken < 0) {
                out << "Error: " << problem << std::endl;
                return -1;
            }
            i += taken - 1;
        } else if (!fontGiven) {
            fontName = util::String(argv[i]);
            fontGiven = true;
        } else {
            names.push_back(argv[i]);
        }
    }
    if (!fontGiven) {
        out << "Error: -d needs the name of a font file." << std::endl;
        return -1;
    }
    return reportingFailures(out, [&] {
        return list(fontName, face, names, out, program);
    });
}
