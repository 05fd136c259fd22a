/*
 * Joins a program's code and settings to those a font already holds. The constructor records the
 * font's tables, function numbers and maxp limits; useWhatTheFontsProgramsReach may raise the
 * storage, control value and twilight point counts past the declared ones, and the program's own
 * then start at the raised counts. fontProgram and controlValueProgram append the new code behind
 * the font's and note that they did; settleStack reads those notes, so it comes after them.
 * printSummary works out the added counts that printListingNote prints again, so it has to run
 * before it.
 */
#include "parser/KeepHints.h"

#include <algorithm>
#include <ostream>

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/MaxpTable.h"
#include "OpenType/Table.h"
#include "OpenType/TrueTypeFont.h"
#include "codegen/CodeBlock.h"
#include "instructions/ControlInstructions.h"
#include "instructions/Decoder.h"
#include "instructions/GraphicsStateInstructions.h"
#include "interpreter/FunctionCensus.h"
#include "lang/ConstantExpression.h"
#include "parser/Function.h"
#include "parser/Program.h"
#include "parser/VariableDefinition.h"
#include "source/SourceFile.h"

namespace {

Ref<OpenType::ByteBuffer> tableData(OpenType::TrueTypeFont& font, OpenType::Tag tag) {
    Ref<OpenType::Table> table = font.table(tag, false);
    return table ? table->fileData() : Ref<OpenType::ByteBuffer>();
}

// maxp holds its limits in 16 bits.
std::uint16_t sixteenBitLimit(std::uint32_t count, const char* what) {
    // The check comes before the cast, which would turn 65536 into 0.
    if (count > 0xFFFF)
        throw OpenType::Exception(util::String("Too many ") + what + ": " + OpenType::decimalText(count) +
                                  " (at most 65535)");
    return static_cast<std::uint16_t>(count);
}

// A control value program starts with the default zone pointers and
// vectors, rounding to the grid, reference points 0 and a loop of 1: the
// code generator relies on the zone pointers and reference points, and the
// program's own code on the rest, as it would in a prep of its own. The
// font's code before it may have changed any of them.
// Rasterisers reset exactly these after prep, so the glyphs do not see the
// reset; the settings that do carry over into the glyph programs (minimum
// distance, cut-ins, single width, delta base and shift, auto-flip, scan
// control) stay as the font's prep left them.
Ref<OpenType::ByteBuffer> defaultGraphicsState() {
    auto block = makeRef<CodeBlock>(false);
    // SZPS points all three zone pointers at zone 1, the glyph's own points, with one instruction.
    block->pushConstant(1);
    block->append(makeRef<SZPS>());
    block->stackEffect(1, 0);
    for (int n = 0; n < 3; ++n) {
        block->pushConstant(0);
        block->append(makeRef<SRP>(n));
        block->stackEffect(1, 0);
    }
    block->pushConstant(1);
    block->append(makeRef<SLOOP>());
    block->stackEffect(1, 0);
    // Sets the projection and the freedom vector together, to the x axis.
    block->append(makeRef<SVTCA>(true));
    block->stackEffect(0, 0);
    block->append(makeRef<RTG>());
    block->stackEffect(0, 0);
    return block->encode();
}

void printCount(std::ostream& out, std::uint64_t count, const char* one, const char* many) {
    out << count << ' ' << (count == 1 ? one : many);
}

// "control values 255 to 260", "function 8", "no twilight points".
void printRange(std::ostream& out, const char* one, const char* many, std::uint64_t first, std::uint64_t count) {
    // Handled first because the last number is first + count - 1: 255 and 6 give 260, but a count
    // of 0 would end before the start.
    if (count == 0) {
        out << "no " << many;
        return;
    }
    out << (count == 1 ? one : many) << ' ' << first;
    if (count > 1) out << " to " << first + count - 1;
}

// "Warning: The font's programs use storage up to 5, past its maxStorage of
// 2: the program's storage starts at 6."
void warnPastDeclared(std::ostream& out, const char* area, const char* starts, const char* limit,
                      std::uint32_t declared, std::uint32_t used) {
    // used is a count, one more than the highest index: 6 prints as "up to 5" and "starts at 6".
    if (used <= declared) return;
    out << "Warning: The font's programs use " << area << " up to " << used - 1 << ", past its " << limit << " of "
        << declared << ": the program's " << area << ' ' << starts << " at " << used << "." << std::endl;
}

}  // namespace

KeepHints::KeepHints(OpenType::TrueTypeFont& font) {
    OpenType::FontScope scope(font.name());
    fontName_ = font.name();
    fontProgram_ = tableData(font, "fpgm");
    controlValueProgram_ = tableData(font, "prep");
    controlValues_ = tableData(font, "cvt ");
    // Two bytes make a value, and an odd last byte is not counted: 7 bytes hold 3 values. The
    // declared count is kept apart because the other may be raised later, while writeSettings
    // still needs to know how much the table really holds.
    if (controlValues_) fontControlValues_ = declaredControlValues_ = controlValues_->size() / 2;
    if (fontProgram_) {
        OpenType::ActivityScope activity("reading the font program");
        fontFunctions_ = functionsDefinedBy(*fontProgram_);
    }
    // One past the last number in the list, which is taken to be the highest. With functions 0, 1
    // and 8 the program's start at 9, and the gaps stay unused.
    if (!fontFunctions_.empty()) functionBase_ = static_cast<int>(fontFunctions_.back()) + 1;
    const Ref<OpenType::MaxpTable> maxp = font.maxp();
    fontStorage_ = declaredStorage_ = maxp->maxStorage();
    fontTwilightPoints_ = declaredTwilightPoints_ = maxp->maxTwilightPoints();
    fontZones_ = maxp->maxZones();
    fontFunctionDefs_ = maxp->maxFunctionDefs();
    fontInstructionDefs_ = maxp->maxInstructionDefs();
    fontStackElements_ = maxp->maxStackElements();
    const std::uint32_t glyphs = font.glyphCount();
    hasProgram_.resize(glyphs);
    linked_.resize(glyphs);
    for (std::uint32_t i = 0; i < glyphs; ++i) {
        Ref<OpenType::ByteBuffer> program = font.glyph(static_cast<std::uint16_t>(i))->instructions();
        // A glyph with an empty program counts as having none, so printSummary does not list it as
        // kept.
        hasProgram_[i] = program && program->size() != 0;
    }
}

KeepHints::~KeepHints() = default;

// An unfinished push would take the first bytes of the appended code as
// its values; an open IF or definition would take the code into itself.
void KeepHints::checkExtendable(const OpenType::ByteBuffer& code, const char* name, const char* what) {
    auto refuse = [what](const util::String& why) {
        throw OpenType::Exception(util::String("Code cannot be added after the ") + what + ": " + why);
    };
    std::vector<Ref<Instruction>> instructions;
    util::String damage = decodeInstructionsUpToDamage(code, name, instructions);
    // Damage is refused before the counting, since totals over a partly decoded program would say
    // nothing about pairs.
    if (!damage.isAbsent()) refuse(damage);
    int conditions = 0;
    int definitions = 0;
    for (const Ref<Instruction>& instruction : instructions) {
        const std::uint8_t opcode = instruction->opcode();
        if (opcode == IF::info().firstOpcode) ++conditions;
        else if (opcode == EIF::info().firstOpcode) --conditions;
        else if (opcode == FDEF::info().firstOpcode || opcode == IDEF::info().firstOpcode) ++definitions;
        else if (opcode == ENDF::info().firstOpcode) --definitions;
    }
    if (conditions != 0) refuse("its IFs and EIFs do not pair up");
    if (definitions != 0) refuse("its definitions and ENDFs do not pair up");
}

// Gives the source the number of the first twilight point free for it: the program's own points
// are numbered on from the font's.
void KeepHints::defineConstants(Program& program) const {
    const Position& position = program.source()->internalPosition();
    auto value = makeRef<ConstantExpression>(&program, position, Type::UInt, fontTwilightPoints_);
    auto constant = makeRef<VariableDefinition>(&program, position, "fontTwilightPoints", Type::UInt, value, true);
    // Offered to every program, used by few.
    constant->markUsed(false, 0);
    program.addVariable(constant);
}

void KeepHints::useWhatTheFontsProgramsReach(std::uint32_t storage, std::uint32_t controlValues,
                                             std::uint32_t twilightPoints, std::ostream& out) {
    // At least what the font declares, and at most what maxp counts.
    const auto reach = [](std::uint32_t declared, std::uint32_t reached) {
        // With 2 declared, a reach of 6 gives 6, a reach of 1 leaves 2, and a reach of 70000 is
        // cut to 65535.
        return std::max(declared, std::min<std::uint32_t>(reached, 0xFFFF));
    };
    // Worked out from the declared counts, not from an earlier result, so a second call replaces
    // the first. The cast loses nothing: maxp declares the storage in 16 bits and the reach is
    // capped.
    fontStorage_ = static_cast<std::uint16_t>(reach(declaredStorage_, storage));
    fontControlValues_ = reach(declaredControlValues_, controlValues);
    fontTwilightPoints_ = static_cast<std::uint16_t>(reach(declaredTwilightPoints_, twilightPoints));
    warnPastDeclared(out, "storage", "starts", "maxStorage", declaredStorage_, fontStorage_);
    warnPastDeclared(out, "control values", "start", "control value table", declaredControlValues_,
                     fontControlValues_);
    warnPastDeclared(out, "twilight points", "start", "maxTwilightPoints", declaredTwilightPoints_,
                     fontTwilightPoints_);
}

void KeepHints::noteLinkedGlyph(std::uint32_t index) {
    // An index past the font's glyph count is ignored.
    if (index < linked_.size()) linked_[index] = true;
}

// The added code is returned alone when the font has no program of its own; otherwise the font's
// bytes come first, unchanged.
Ref<OpenType::ByteBuffer> KeepHints::fontProgram(const Ref<OpenType::ByteBuffer>& added) {
    if (!fontProgram_ || fontProgram_->size() == 0) return added;
    OpenType::FontScope scope(fontName_);
    OpenType::ActivityScope activity("writing the program's functions");
    checkExtendable(*fontProgram_, "fpgm", "font program");
    // Set only once the check has passed and code really is joined; settleStack then adds the two
    // stack needs.
    sharesFontProgram_ = true;
    OpenType::ByteWriter code;
    code.writeBuffer(fontProgram_);
    code.writeBuffer(added);
    return code.buffer();
}

// Works as fontProgram does, but with the graphics state reset between the two parts. The reset
// has to follow the font's code, whose changes it undoes, and precede the program's, which relies
// on the defaults.
Ref<OpenType::ByteBuffer> KeepHints::controlValueProgram(const Ref<OpenType::ByteBuffer>& added) {
    if (!controlValueProgram_ || controlValueProgram_->size() == 0) return added;
    OpenType::FontScope scope(fontName_);
    OpenType::ActivityScope activity("writing the program's prep");
    checkExtendable(*controlValueProgram_, "prep", "control value program");
    sharesControlValueProgram_ = true;
    OpenType::ByteWriter code;
    code.writeBuffer(controlValueProgram_);
    code.writeBuffer(defaultGraphicsState());
    code.writeBuffer(added);
    return code.buffer();
}

// The program's limits are read back from the font, so they have to be there already. For
// functions and storage the larger value wins, which never lowers what the font's code needs; the
// instruction definitions are the font's count, put back.
void KeepHints::settleLimits(OpenType::TrueTypeFont& font) const {
    font.setMaxFunctionDefs(std::max(fontFunctionDefs_, font.maxFunctionDefs()));
    font.setMaxInstructionDefs(fontInstructionDefs_);
    font.setMaxStorage(std::max(fontStorage_, font.maxp()->maxStorage()));
}

void KeepHints::settleStack(OpenType::TrueTypeFont& font, std::uint32_t programNeed) const {
    // Where code was joined, the program's part may start above values the font's part left on the
    // stack, so the needs are added: 200 and 50 give 250. Otherwise the larger one, 200, is taken.
    const bool together = sharesFontProgram_ || sharesControlValueProgram_;
    const std::uint32_t fontNeed = fontStackElements_;
    font.setMaxStackElements(
        sixteenBitLimit(together ? fontNeed + programNeed : std::max(fontNeed, programNeed), "stack elements"));
}

void KeepHints::writeSettings(const SourceFile& source, OpenType::TrueTypeFont& font) const {
    OpenType::FontScope scope(fontName_);
    if (!source.gaspRanges().empty()) font.setGasp(source.gaspRanges());
    // Without control values of its own the program leaves the font's
    // table as it is, an odd last byte and all.
    if (!source.controlValues().empty()) {
        // The order keeps the indices the font uses: with 255 declared and a reach of 257, the
        // table's values take 0 to 254, zeros take 255 and 256, and the program's start at 257.
        OpenType::ByteWriter values;
        if (controlValues_) values.writeBytes(controlValues_->data(), declaredControlValues_ * 2);
        // Those the font's programs use past the table read 0 in the
        // rasteriser, and do so here too.
        for (std::uint32_t i = declaredControlValues_; i < fontControlValues_; ++i) values.writeS16(0);
        for (std::int16_t value : source.controlValues()) values.writeS16(value);
        font.setControlValues(values.buffer());
    }
    if (source.twilightGiven()) {
        // Added in 32 bits, so 65530 and 10 reach the check as 65540 and are refused instead of
        // wrapping to 4.
        const std::uint16_t points =
            sixteenBitLimit(std::uint32_t{fontTwilightPoints_} + source.twilightPoints(), "twilight points");
        // One twilight point is enough to need two zones, as the twilight zone exists beside the
        // glyph zone. The font's own zone count is never lowered.
        font.setMaxZones(std::max<std::uint16_t>(fontZones_, points != 0 ? 2 : 1));
        font.setMaxTwilightPoints(points);
    }
}

void KeepHints::printSummary(std::ostream& out, Program& program, const SourceFile& source) {
    std::uint64_t keptGlyphs = 0;
    std::uint64_t linkedGlyphs = 0;
    // No glyph is counted twice: a linked one is added, even where it replaces a program of the
    // font, and an unlinked one is kept only if it had a program.
    for (std::size_t i = 0; i < linked_.size(); ++i) {
        if (linked_[i]) ++linkedGlyphs;
        else if (hasProgram_[i]) ++keptGlyphs;
    }
    addedControlValues_ = static_cast<std::uint32_t>(source.controlValues().size());
    addedFunctions_ = 0;
    program.functionDefinitions().forEach([&](const Ref<FunctionDeclaration>& declaration) {
        // Only called functions become an FDEF and take a number; one placed directly in a glyph's
        // program adds no function.
        if (Ref<Function> function = declaration.as<Function>(); function && function->isCalled()) ++addedFunctions_;
    });
    // The same numbers as when the program is written, from the same start.
    int storage = storageBase();
    program.assignStorage(storage);
    // The counter has moved past the locations handed out, so the difference is the program's own
    // use: from 6 to 9 makes 3.
    addedStorage_ = storage - storageBase();
    addedTwilightPoints_ = source.twilightGiven() ? source.twilightPoints() : 0;

    out << "Kept from the font: ";
    printCount(out, keptGlyphs, "glyph program", "glyph programs");
    out << ", ";
    printCount(out, fontControlValues_, "control value", "control values");
    out << ", ";
    printCount(out, fontFunctions_.size(), "function", "functions");
    out << ", ";
    printCount(out, fontStorage_, "storage location", "storage locations");
    out << ", ";
    printCount(out, fontTwilightPoints_, "twilight point", "twilight points");
    out << "." << std::endl;
    out << "Added by the program: ";
    printCount(out, linkedGlyphs, "glyph program", "glyph programs");
    out << ", ";
    printCount(out, addedControlValues_, "control value", "control values");
    out << ", ";
    printCount(out, static_cast<std::uint64_t>(addedFunctions_), "function", "functions");
    out << ", ";
    printCount(out, static_cast<std::uint64_t>(addedStorage_), "storage location", "storage locations");
    out << ", ";
    printCount(out, addedTwilightPoints_, "twilight point", "twilight points");
    out << "." << std::endl;
}

// The program's ranges start where the font's end, so the two lines show which numbers belong to
// which side.
void KeepHints::printListingNote(std::ostream& out) const {
    out << "// The font's: ";
    printRange(out, "control value", "control values", 0, fontControlValues_);
    out << ", ";
    if (fontFunctions_.empty()) {
        out << "no functions";
    } else if (fontFunctions_.size() == fontFunctions_.back() + 1u) {
        printRange(out, "function", "functions", 0, fontFunctions_.size());
    } else {
        out << fontFunctions_.size() << " functions up to " << fontFunctions_.back();
    }
    out << ", ";
    printRange(out, "storage", "storage", 0, fontStorage_);
    out << ", ";
    printRange(out, "twilight point", "twilight points", 0, fontTwilightPoints_);
    out << "." << std::endl;
    out << "// The program's: ";
    printRange(out, "control value", "control values", fontControlValues_, addedControlValues_);
    out << ", ";
    printRange(out, "function", "functions", static_cast<std::uint64_t>(functionBase_),
               static_cast<std::uint64_t>(addedFunctions_));
    out << ", ";
    printRange(out, "storage", "storage", fontStorage_, static_cast<std::uint64_t>(addedStorage_));
    out << ", ";
    printRange(out, "twilight point", "twilight points", fontTwilightPoints_, addedTwilightPoints_);
    out << "." << std::endl;
}
