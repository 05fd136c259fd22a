#include "parser/Program.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <ostream>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/MaxpTable.h"
#include "OpenType/TrueTypeFont.h"
#include "codegen/CodeBlock.h"
#include "codegen/MultipleInstructions.h"
#include "instructions/ControlInstructions.h"
#include "lang/ConstantExpression.h"
#include "lang/MadeAt.h"
#include "lang/Type.h"
#include "parser/BodiesApart.h"
#include "parser/BuiltinFunction.h"
#include "parser/EarlyCode.h"
#include "parser/Function.h"
#include "parser/FunctionCode.h"
#include "parser/KeepHints.h"
#include "parser/LinkChecks.h"
#include "parser/StatementParser.h"
#include "parser/VariableDefinition.h"
#include "source/SourceFile.h"
#include "source/TooManyErrorsException.h"

Program::Program(SourceFile& source) : Scope(&source) {}

// Calls found in bodies hold the functions they call, so recursion makes
// cycles, and a long chain of calls would be destroyed one function inside
// the other; without the bodies every function goes on its own.
Program::~Program() {
    apart_.reset();
    definitions_.forEach([](const Ref<FunctionDeclaration>& declaration) {
        if (Ref<Function> function = declaration.as<Function>()) function->releaseBody();
    });
}

void Program::addStatement(const Ref<Statement>& statement) {
    source()->messageAtNextToken(false, "Error: executable statement found outside function body. "
                                        "Maybe you put in too many \"}\"s or "
                                        "assign a value to a non-constant global variable?");
    statement->invalidate();
}

void Program::addVariable(const Ref<VariableDefinition>& variable) {
    enterBodiesApart();
    Scope::addVariable(variable);
    if (variable->isValid()) variable->checkConstantInitialValue();
}

void Program::declareFunction(const Ref<FunctionDeclaration>& prototype) {
    enterBodiesApart();
    Scope::declareFunction(prototype);
}

void Program::defineFunction(const Ref<FunctionDeclaration>& function) {
    enterBodiesApart();
    Scope::defineFunction(function);
}

void Program::registerBuiltins() {
    for (const Ref<FunctionDeclaration>& builtin : createBuiltinFunctions(this, source()->internalPosition()))
        defineFunction(builtin);
}

void Program::parse() {
    registerBuiltins();
    // No function goes while the source is read, so the targets found stay.
    CallTargets targets;
    struct Lend {
        CallTargets*& slot;
        ~Lend() { slot = nullptr; }
    } lend{earlyTargets_ = &targets};
    SourceFile& reader = *source();
    StatementParser parser(reader);
    std::exception_ptr stopped;
    try {
        while (!reader.atEnd()) {
            // A declaration that does not look like a glyph function reads
            // its names in order.
            if (apart_ && !looksLikeBodyApart(reader)) enterBodiesApart();
            if (parser.parseDeclaration(*this).parsed) continue;
            util::String token = reader.nextToken();
            reader.messageAtNextToken(false, "Syntax error: statement expected instead of \"", token, "\".");
        }
    } catch (const TooManyErrorsException&) {
        // The errors up to the limit are those of the reading in order only
        // if the bodies taken before them are clean.
        if (!apart_ || apart_->empty()) throw;
        stopped = std::current_exception();
    } catch (...) {
        apart_.reset();
        throw;
    }
    const bool readApart = apart_ && !apart_->empty();
    if (readApart) {
        // The functions are put in name order while the threads read the
        // last bodies.
        std::vector<Ref<Function>> waiting = apart_->takeWaiting();
        std::vector<Ref<Function>*> sorted;
        sorted.reserve(waiting.size());
        for (Ref<Function>& function : waiting) sorted.push_back(&function);
        // Equal names in source order, which is their order in waiting:
        // sorted in place, with no buffer of the length of the list.
        std::sort(sorted.begin(), sorted.end(), [](Ref<Function>* a, Ref<Function>* b) {
            const int order = (*a)->name().compare((*b)->name());
            return order != 0 ? order < 0 : a < b;
        });
        // And entered into a list of their own, which the threads do not
        // read, so that the definitions only move into it once they end.
        NameList<FunctionDeclaration> entering;
        const bool unique = entering.insertSorted(sorted);
        apart_->finish();
        enterBodiesApart(entering, unique);
        int madeEarly = 0;
        if (!apart_->readRest(madeEarly)) mustReadInOrder_ = true;
        earlyFunctions_ += madeEarly;
    }
    apart_.reset();
    if (stopped && !mustReadInOrder_) std::rethrow_exception(stopped);
}

// "type name ( ) {": a definition whose body may be read apart; nothing in
// between draws a message before the body, whatever it turns out to be.
bool Program::looksLikeBodyApart(SourceReader& reader) {
    if (reader.peekKind(0) != TokenKind::name || !typeNamed(reader.peekText(0))) return false;
    reader.readFunctionHead();
    return isWord(reader.peekKind(1)) && reader.peekKind(2) == TokenKind::leftParenthesis &&
           reader.peekKind(3) == TokenKind::rightParenthesis && reader.peekKind(4) == TokenKind::leftBrace;
}

void Program::readBodiesApart(bool apart) {
    if (apart)
        apart_ = std::make_unique<BodiesApart>(*this, *source());
    else
        apart_.reset();
}

void Program::enterBodiesApart() {
    if (!apart_ || apart_->settled()) return;
    enterOneByOne(apart_->settle());
}

void Program::enterBodiesApart(NameList<FunctionDeclaration>& entering, bool unique) {
    // None came after those entering.
    const std::vector<Ref<Function>> rest = apart_->settle();
    // A second function of a name is an error the reading in order
    // reports in its place.
    if (!unique || !entering.absorb(definitions_)) mustReadInOrder_ = true;
    definitions_ = std::move(entering);
    enterOneByOne(rest);
}

void Program::enterOneByOne(const std::vector<Ref<Function>>& functions) {
    for (const Ref<Function>& function : functions) {
        // A second function of a name is an error the reading in order
        // reports in its place.
        if (auto [first, end] = definitions_.named(function->name()); first != end) mustReadInOrder_ = true;
        definitions_.insert(function);
    }
}

Ref<Function> Program::defineWithBodyApart(SourceReader& reader, const Position& position, const util::String& name,
                                           Type type, bool isInline) {
    // The body's code is made early if it can be, which these rule out
    // before the body is read (functionParsed); a name declared already
    // could make the definition draw a message after the body's.
    if (!apart_) return {};
    // The body is read in order, and looks its names up.
    auto inOrder = [this] {
        enterBodiesApart();
        return Ref<Function>();
    };
    if (!early_ || name.view() == "prep" || source()->errorCount() != 0) return inOrder();
    if (auto [first, end] = definitions_.named(name); first != end) return inOrder();
    if (auto [first, end] = prototypes_.named(name); first != end) return inOrder();
    std::string_view text;
    Position start;
    if (!reader.takeBlock(text, start)) return inOrder();
    auto function = makeRef<Function>(this, position, name, type, std::vector<Parameter>(),
                                      std::vector<Ref<VariableDefinition>>(), Ref<Block>(), isInline);
    // It waits to be entered (enterBodiesApart). Its name is not shared
    // with the reader's tokens, as Scope::defineFunction does: a glyph
    // function is seldom called, and the threads read with readers of
    // their own.
    if (!apart_->add(function, text, start)) mustReadInOrder_ = true;
    return function;
}

void Program::defineControlValueLabel(const util::String& name, std::uint32_t index, const Position& position) {
    // -k: the program's control values follow the font's.
    if (keepHints_) index += keepHints_->controlValueBase();
    controlValueNames_.emplace(index, name.toStd());
    auto value = makeRef<ConstantExpression>(this, position, Type::UInt, static_cast<std::int32_t>(index));
    addVariable(makeRef<VariableDefinition>(this, position, name, Type::UInt, value, true));
}

void Program::functionParsed(const Ref<Function>& function, bool withoutLocals) {
    // prep is no glyph's program; a function with a prototype is likely
    // called through it; after an error nothing is linked anyway.
    if (!early_ || !earlyTargets_ || !withoutLocals || !function->isValid() || function->name().view() == "prep" ||
        source()->errorCount() != 0 || findPrototype(function->name(), {}))
        return;
    if (function->makeEarlyCode(*earlyTargets_)) ++earlyFunctions_;
}

bool Program::earlyCodeHolds() {
    if (!hasEarlyCode()) return true;
    bool holds = true;
    std::vector<Function*> early;
    definitions_.forEach([&](const Ref<FunctionDeclaration>& declaration) {
        auto* function = dynamic_cast<Function*>(declaration.get());
        if (!holds || !function || !function->earlyCode()) return;
        if (function->earlyCode()->doubtful()) holds = false;
        early.push_back(function);
    });
    if (!holds) return false;
    // The numbers as the font gets them: assigning is done again, to the
    // same values, when it is written.
    int storage = 0;
    assignStorage(storage);
    int functions = 0;
    definitions_.forEach([&](const Ref<FunctionDeclaration>& function) { function->assignFunctionNumber(functions); });
    // The same few helpers are called from thousands of glyphs: each is
    // asked once.
    std::unordered_map<const Function*, bool> lost;
    auto lostParameter = [&lost](const Function* callee) {
        auto [entry, fresh] = lost.try_emplace(callee, false);
        if (fresh) entry->second = callee->lostNamedParameter();
        return entry->second;
    };
    // A called function needs its body for its FDEF; a number past a byte
    // changes the encoding of its push; a callee's parameter dropped as
    // unused changes the call.
    std::vector<Function*> again;
    for (Function* function : early) {
        const std::span<Function* const> callees = function->earlyCode()->calledFunctions();
        if (function->isCalled() || !function->earlyCode()->numbersFit() ||
            std::any_of(callees.begin(), callees.end(), lostParameter))
            again.push_back(function);
    }
    return again.empty() || readAgain(again);
}

// From the text the reading in order read, never the file as it is now: a
// file saved meanwhile would join another version's code to this one's.
bool Program::readAgain(const std::vector<Function*>& functions) {
    return readTextsAgain(functions, [&](std::size_t i, ReadAgain& read) {
        // A called function's glyph program is its call: its tree is
        // wanted for its FDEF alone.
        return functions[i]->earlyCode()->takeBodyReadAgain(*read.function, !functions[i]->isCalled());
    });
}

bool Program::readTextsAgain(const std::vector<Function*>& functions,
                             const std::function<bool(std::size_t, ReadAgain&)>& take) {
    const SourceText text = source()->text();
    const std::string_view all(*text);
    // Where each function's line starts, from one pass over the text.
    std::vector<int> lines;
    for (const Function* function : functions) lines.push_back(function->position().line);
    std::sort(lines.begin(), lines.end());
    std::vector<std::size_t> starts(lines.size());
    {
        int line = 1;
        std::size_t offset = 0;
        std::size_t next = 0;
        while (next < lines.size()) {
            while (next < lines.size() && lines[next] == line) starts[next++] = offset;
            if (next == lines.size()) break;
            const std::size_t feed = all.find('\n', offset);
            if (feed == std::string_view::npos) break;
            offset = feed + 1;
            ++line;
        }
        if (next < lines.size()) return false;
    }
    // One reader for them all, each function read from its place.
    auto again = makeRef<QuietSourceFile>(source()->fileName(), text);
    for (std::size_t i = 0; i < functions.size(); ++i) {
        Function* function = functions[i];
        const Position& at = function->position();
        const auto line = std::lower_bound(lines.begin(), lines.end(), at.line) - lines.begin();
        std::size_t offset = starts[static_cast<std::size_t>(line)];
        // A token's column is one past that of its first character, where
        // a tab counts four.
        int column = 1;
        for (; column < at.column - 1 && offset < all.size() && all[offset] != '\n'; ++offset)
            column += all[offset] == '\t' ? 4 : 1;
        if (column != at.column - 1) return false;
        again->readAt(offset, at.line, column);
        auto scope = makeRef<Scope>(again.get(), this);
        StatementParser parser(*again);
        Ref<Function> read = parser.parseDeclaration(*scope).statement.as<Function>();
        if (!read || !read->isValid() || again->errorCount() != 0 || again->warningCount() != 0 ||
            read->name() != function->name() || !read->parameters().empty() ||
            read->resultType() != function->resultType() || !read->body())
            return false;
        ReadAgain taken{read, scope, again};
        if (!take(i, taken)) return false;
    }
    return true;
}

void Program::noteUnreferenced(const FunctionDeclaration& function, std::string text) {
    unreferencedNotes_[&function] = std::move(text);
}

void Program::droppedFunction(const FunctionDeclaration& function) {
    auto note = unreferencedNotes_.find(&function);
    if (note == unreferencedNotes_.end()) return;
    source()->note(function.position(), note->second);
    unreferencedNotes_.erase(note);
}

Ref<FunctionDeclaration> Program::findParameterless(const util::String& name) const {
    return findFunctionDefinition(name, {});
}

namespace {

// maxp holds the limits in 16 bits; a cut value would make every
// interpreter refuse the programs that reach beyond it.
std::uint16_t sixteenBitLimit(int count, const char* what) {
    if (count > 0xFFFF)
        throw OpenType::Exception(util::String("Too many ") + what + ": " + OpenType::decimalText(count) +
                                  " (at most 65535)");
    return static_cast<std::uint16_t>(count);
}

}  // namespace

void Program::writeIntoFont(OpenType::TrueTypeFont& font, ProgramPositions* positions) {
    OpenType::FontScope scope(font.name());
    const Ref<OpenType::MaxpTable> maxp = font.maxp();
    const std::uint16_t inputStorage = maxp->maxStorage();
    const std::uint16_t inputFunctionDefs = maxp->maxFunctionDefs();
    const std::uint16_t inputInstructionDefs = maxp->maxInstructionDefs();
    const std::uint16_t inputStack = maxp->maxStackElements();
    // Glyphs that nothing links to must not keep programs written for the
    // old font program and control values.
    for (std::uint32_t i = 0, n = font.glyphCount(); i < n; ++i)
        // -k: only the glyphs that the program is linked to.
        if (!keepHints_ || keepHints_->isLinked(i)) font.glyph(static_cast<std::uint16_t>(i))->setInstructions({});
    const std::uint16_t storage = assignStorageAndFunctionNumbers(font);
    if (positions) positions->controlValueNames = controlValueNames_;
    // A program of the input that stays still runs when the font is loaded:
    // the font program still defines its functions, the control value
    // program still uses its storage, and maxp must keep room for them.
    StackDepths stack;
    if (!writeFontProgram(font, stack, positions) && font.table("fpgm", false)) {
        font.setMaxFunctionDefs(inputFunctionDefs);
        font.setMaxInstructionDefs(inputInstructionDefs);
    }
    if (!writeGlyphPrograms(font, stack, positions) && font.table("prep", false))
        font.setMaxStorage(std::max(storage, inputStorage));
    settleStack(font, stack, inputStack);
    // -k: the font's programs stay, and so do the limits they need.
    if (keepHints_) keepHints_->settleLimits(font);
}

std::uint16_t Program::assignStorageAndFunctionNumbers(OpenType::TrueTypeFont& font) {
    int storage = keepHints_ ? keepHints_->storageBase() : 0;  // -k: after the font's
    assignStorage(storage);
    const std::uint16_t storageLimit = sixteenBitLimit(storage, "storage locations");
    font.setMaxStorage(storageLimit);
    int functions = keepHints_ ? keepHints_->functionBase() : 0;  // -k: after the font's
    definitions_.forEach([&](const Ref<FunctionDeclaration>& function) { function->assignFunctionNumber(functions); });
    font.setMaxFunctionDefs(sixteenBitLimit(functions, "called functions"));
    font.setMaxInstructionDefs(0);
    return storageLimit;
}

std::vector<Ref<FunctionDeclaration>> Program::functionsInOrder() const {
    std::vector<Ref<FunctionDeclaration>> functions;
    definitions_.forEach([&](const Ref<FunctionDeclaration>& function) { functions.push_back(function); });
    return functions;
}

bool Program::writeFontProgram(OpenType::TrueTypeFont& font, StackDepths& stack, ProgramPositions* positions) {
    auto program = makeRef<CodeBlock>(false);
    const std::vector<Ref<FunctionDeclaration>> functions = functionsInOrder();
    const std::vector<FunctionCode> bodies = generateFunctionCode(functions, false);
    for (std::size_t i = 0; i < functions.size(); ++i) {
        if (!bodies[i].generated) continue;
        // Calls name the function they call (Function::emitCall).
        stack.addFunction(static_cast<const Function*>(dynamic_cast<Function*>(functions[i].get())),
                          bodies[i].stack);
        // The definition makes its FDEF and ENDF.
        const MadeAt here(*program, functions[i]->position());
        program->pushConstant(functions[i]->functionNumber());
        program->append(makeRef<FDEF>());
        program->stackEffect(1, 0);
        if (bodies[i].bytes) program->append(makeRef<MultipleInstructions>(bodies[i].bytes, bodies[i].positions));
        program->append(makeRef<ENDF>());
        program->stackEffect(0, 0);
    }
    if (program->isEmpty()) return false;
    // The definitions' numbers are pushed at once where they merge.
    stack.addProgram(program->stackNeed());
    PositionTable made;
    Ref<OpenType::ByteBuffer> code = program->encode(positions ? &made : nullptr);
    Ref<OpenType::ByteBuffer> written = keepHints_ ? keepHints_->fontProgram(code) : code;  // -k: appended
    // The table's offsets, past the font's own code under -k.
    if (positions) positions->fontProgram.addShifted(made, written->size() - code->size());
    font.setFontProgram(written);
    return true;
}

bool Program::writeGlyphPrograms(OpenType::TrueTypeFont& font, StackDepths& stack, ProgramPositions* positions) {
    bool controlValueProgram = false;
    std::uint32_t longest = 0;
    const std::vector<Ref<FunctionDeclaration>> functions = functionsInOrder();
    const std::vector<FunctionCode> codes = generateFunctionCode(functions, true);
    for (std::size_t i = 0; i < functions.size(); ++i) {
        const Ref<FunctionDeclaration>& function = functions[i];
        // An empty prep leaves the input's control value program in place.
        if (!codes[i].bytes) continue;
        const Ref<OpenType::ByteBuffer>& bytes = codes[i].bytes;
        stack.addProgram(codes[i].stack);
        if (function->name().view() == "prep") {
            const Ref<OpenType::ByteBuffer> written =
                keepHints_ ? keepHints_->controlValueProgram(bytes) : bytes;  // -k: appended
            if (positions) positions->controlValueProgram.addShifted(codes[i].positions, written->size() - bytes->size());
            font.setControlValueProgram(written);
            controlValueProgram = true;
            continue;
        }
        longest = std::max(longest, bytes->size());
        font.glyph(static_cast<std::uint16_t>(function->glyphIndex()))->setInstructions(bytes);
        if (positions) positions->glyphPrograms[static_cast<std::uint16_t>(function->glyphIndex())] = codes[i].positions;
    }
    // A longer program fails when its glyph is written.
    font.setMaxSizeOfInstructions(static_cast<std::uint16_t>(std::min<std::uint32_t>(longest, 0xFFFF)));
    return controlValueProgram;
}

void Program::settleStack(OpenType::TrueTypeFont& font, const StackDepths& stack, std::uint16_t inputStack) {
    SourceFile& source = *this->source();
    const bool given = source.stackGiven();
    const std::uint32_t need = stack.deepest();
    // Under -k the font's value stands beside the program's (KeepHints).
    std::uint32_t elements = given ? source.stackDepth() : inputStack;
    if (!stack.bounded()) {
        auto* function = static_cast<const Function*>(stack.recursiveFunction());
        source.message(function->position(), true, "The stack the program needs has no bound, as \"",
                       [function](std::ostream& out) { function->printSignature(out); },
                       "\" can call itself again: maxStackElements is written as ",
                       given ? "#stack gives it, " : "the input font has it, ", elements, ".");
    } else {
        if (given && need > elements)
            source.message(source.stackPosition(), true, "The program's code needs a stack of ", need,
                           " elements, more than the ", elements, " of #stack: maxStackElements is written as ",
                           need, ".");
        elements = std::max(elements, need);
    }
    // -k: the font's programs keep what they declare, beside the program's.
    if (keepHints_) {
        std::uint32_t own = given ? source.stackDepth() : 0;
        if (stack.bounded()) own = std::max(own, need);
        keepHints_->settleStack(font, own);
        return;
    }
    font.setMaxStackElements(sixteenBitLimit(static_cast<int>(std::min<std::uint32_t>(elements, 0x10000)),
                                             "stack elements"));
}
