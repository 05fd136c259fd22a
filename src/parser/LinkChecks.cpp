#include "parser/LinkChecks.h"

#include <algorithm>
#include <limits>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "OpenType/Glyph.h"
#include "OpenType/TrueTypeFont.h"
#include "lang/BinaryExpression.h"
#include "lang/CallExpression.h"
#include "lang/CastExpression.h"
#include "lang/UnaryExpression.h"
#include "parser/Block.h"
#include "parser/EarlyCode.h"
#include "parser/BuiltinFunction.h"
#include "parser/ExpressionStatement.h"
#include "parser/Function.h"
#include "parser/IfStatement.h"
#include "parser/InputPrograms.h"
#include "parser/Program.h"
#include "parser/ReturnStatement.h"
#include "parser/WhileStatement.h"
#include "source/SourceFile.h"
#include "util/Spelling.h"

// Drops the dots, so ".notdef" becomes "notdef" and two glyphs such as "a.sc" and "asc" can end up
// under one function name. A name without dots comes back as it is, which lets callers still ask
// the result whether it is absent.
util::String glyphFunctionName(const util::String& glyphName) {
    // Most names have no dot, and keep their record.
    if (glyphName.view().find('.') == std::string_view::npos) return glyphName;
    std::string result;
    for (char c : glyphName.view())
        if (c != '.') result += c;
    return util::String(result.data(), result.size());
}

namespace {

// The warnings found, printed once all are known, in source order.
class Findings {
public:
    template <class... Pieces>
    void add(const Position& position, const Pieces&... pieces) {
        // The pieces are turned into text at once, so a finding holds no reference to the glyph
        // names or temporaries it was built from.
        std::ostringstream text;
        (text << ... << pieces);
        findings_.push_back({position, text.str()});
    }

    void report(SourceFile& source) {
        // The sort is stable, so findings at the same line and column, such as those placed at the
        // #cvt directive, keep the order in which they were added.
        std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
            return a.position.line != b.position.line ? a.position.line < b.position.line
                                                      : a.position.column < b.position.column;
        });
        for (const Finding& finding : findings_) source.message(finding.position, true, finding.text);
    }

private:
    struct Finding {
        Position position;
        std::string text;
    };
    std::vector<Finding> findings_;
};

// --- What a body asks of the font --------------------------------------------

// What the walk of a body finds: constant points in the glyph zone,
// constant control value indices, and calls of the program's functions.
class BodyFindings {
public:
    virtual ~BodyFindings() = default;
    // Points and indices arrive as unsigned numbers: a negative constant such as -1 comes through
    // as 4294967295, which lies past the end of any glyph or control value table.
    virtual void point(const Expression& argument, std::uint32_t point) = 0;
    virtual void controlValue(const Expression& argument, std::uint32_t index) = 0;
    virtual void calls(Function& function) = 0;
};

// Goes through a body in the order its code is generated, keeping what is
// known of the three zone pointers.
class BodyWalk {
public:
    BodyWalk(BodyFindings& findings, CallTargets& targets, bool startsOnGlyphZone)
        : findings_(findings), targets_(targets) {
        // Zone 1 is the glyph zone. Without this the slots stay empty, which means unknown, and a
        // point that depends on a zone is passed over until a built-in sets that zone from a
        // constant.
        if (startsOnGlyphZone) zones_.fill(1);
    }

    // The kinds are told apart by their exact types, tried in the order of
    // how often they come: every kind asked for is final, and a program has
    // tens of thousands of these, where a dynamic_cast that fails costs
    // several times a test of the type.
    void statement(const Statement* statement) {
        if (!statement) return;
        const std::type_info& kind = typeid(*statement);
        if (kind == typeid(ExpressionStatement)) {
            expression(static_cast<const ExpressionStatement*>(statement)->expression().get());
        } else if (kind == typeid(Block)) {
            auto* block = static_cast<const Block*>(statement);
            if (block->localScope())
                for (const Ref<Statement>& inner : block->localScope()->statements()) this->statement(inner.get());
        } else if (kind == typeid(IfStatement)) {
            auto* choice = static_cast<const IfStatement*>(statement);
            // Each branch, and what follows, starts at a label.
            expression(choice->condition().get());
            forget();
            this->statement(choice->thenStatement().get());
            forget();
            this->statement(choice->elseStatement().get());
            forget();
        } else if (kind == typeid(ReturnStatement)) {
            expression(static_cast<const ReturnStatement*>(statement)->value().get());
        } else if (kind == typeid(WhileStatement)) {
            auto* loop = static_cast<const WhileStatement*>(statement);
            forget();
            expression(loop->condition().get());
            forget();
            this->statement(loop->body().get());
            forget();
        }
    }

    void expression(const Expression* expression) {
        // A constant holds no call; a leaf is a variable or a call without
        // arguments, the one kind with an effect.
        if (!expression || expression->isConstant()) return;
        const std::type_info& kind = typeid(*expression);
        if (kind == typeid(CallExpression)) {
            auto* call = static_cast<const CallExpression*>(expression);
            for (const Ref<Expression>& argument : call->arguments()) this->expression(argument.get());
            this->call(*call);
        } else if (expression->height() == 1) {
            return;
        } else if (kind == typeid(BinaryExpression)) {
            auto* binary = static_cast<const BinaryExpression*>(expression);
            this->expression(binary->left().get());
            this->expression(binary->right().get());
        } else if (auto* unary = dynamic_cast<const UnaryExpression*>(expression)) {
            this->expression(unary->operand().get());
        } else if (kind == typeid(CastExpression)) {
            this->expression(static_cast<const CastExpression*>(expression)->operand().get());
        }
    }

private:
    // A built-in has a known effect on the zones and is followed exactly; any other callee is
    // reported if the program defines it, and then clears all that was known.
    void call(const CallExpression& call) {
        const CallTargets::Target& target = targets_.of(call.function().get());
        if (target.builtin) {
            builtinCall(*target.builtin, call.arguments());
            return;
        }
        if (target.function) findings_.calls(*target.function);
        // The callee may leave the zone pointers anywhere.
        forget();
    }

    // Applies the call's zone changes first and looks at its points afterwards, so a built-in that
    // both selects a zone and uses a point in it is judged by the new zone.
    void builtinCall(const BuiltinCall& call, const std::vector<Ref<Expression>>& arguments) {
        // Argument numbers in a recipe count from 1, and 0 stands for no argument. A number beyond
        // the arguments given yields null, which the uses below pass over.
        auto argument = [&](int number) -> const Expression* {
            if (number <= 0 || static_cast<std::size_t>(number) > arguments.size()) return nullptr;
            return arguments[static_cast<std::size_t>(number) - 1].get();
        };
        for (GraphicsStateSlot slot : {GraphicsStateSlot::zp0, GraphicsStateSlot::zp1, GraphicsStateSlot::zp2}) {
            const int number = call.zoneArgument(slot);
            if (number == 0) continue;
            const Expression* zone = argument(number);
            // Cleared before the constant is looked at, so a zone computed at run time ends up
            // unknown and does not keep its old value. With a constant 0 the slot becomes 0, and
            // later points in that zone are no longer held against the glyph.
            zoneOf(slot) = std::nullopt;
            if (zone && zone->isConstant()) zoneOf(slot) = zone->constantValue();
        }
        if (call.recipe().glyphZone) zoneOf(*call.recipe().glyphZone) = 1;
        for (const BuiltinCall::PointArgument& point : call.recipe().points) {
            const Expression* value = argument(point.argument);
            if (!value || !value->isConstant()) continue;
            // An empty slot compares unequal to 1, so an unknown zone is skipped just as the
            // twilight zone is. A point without a zone slot is checked whatever the zones are.
            if (point.zone && zoneOf(*point.zone) != 1) continue;
            findings_.point(*value, static_cast<std::uint32_t>(value->constantValue()));
        }
        for (int number : call.recipe().controlValues) {
            const Expression* value = argument(number);
            if (value && value->isConstant())
                findings_.controlValue(*value, static_cast<std::uint32_t>(value->constantValue()));
        }
    }

    // The slot's value is the array index, so the three zone pointer slots must keep the values 0
    // to 2.
    std::optional<std::int32_t>& zoneOf(GraphicsStateSlot slot) { return zones_[static_cast<std::size_t>(slot)]; }
    void forget() { zones_.fill(std::nullopt); }

    BodyFindings& findings_;
    CallTargets& targets_;
    std::array<std::optional<std::int32_t>, 3> zones_{};
};

// --- The checks --------------------------------------------------------------

// "glyph "A"", or "glyph 36" for a glyph without a name.
std::string describeGlyph(OpenType::TrueTypeFont& font, std::uint32_t index) {
    const util::String& name = font.glyph(static_cast<std::uint16_t>(index))->name();
    if (name.isAbsent()) return "glyph " + std::to_string(index);
    return "glyph \"" + name.toStd() + "\"";
}

// "16 points (0 to 15) and the phantom points 16 to 19"
std::string describePoints(std::uint32_t count) {
    // Four phantom points follow the outline's own, hence the + 3 here and in the checker's limit;
    // the two have to agree.
    std::string phantom = "the phantom points " + std::to_string(count) + " to " + std::to_string(count + 3);
    if (count == 0) return "no points and " + phantom;
    if (count == 1) return "1 point (0) and " + phantom;
    return std::to_string(count) + " points (0 to " + std::to_string(count - 1) + ") and " + phantom;
}

std::string describeControlValues(std::uint32_t count) {
    // Zero needs its own wording: count - 1 would wrap around to 4294967295.
    if (count == 0) return "there are none";
    if (count == 1) return "there is 1, numbered 0";
    return "there are " + std::to_string(count) + ", numbered 0 to " + std::to_string(count - 1);
}

std::string signatureOf(const FunctionDeclaration& function) {
    std::ostringstream out;
    function.printSignature(out);
    return out.str();
}

// The functions a walk has reached. A walk reaches every glyph's program, and
// a node allocated for each cost more than walking its code.
class ReachedFunctions {
public:
    // False when function was reached before.
    bool insert(const Function* function) {
        // Keeps the table at most half full, so the probe below always meets a free slot and ends.
        // The first insert makes 64 slots; the 33rd function finds 2 * 33 > 64 and doubles them to
        // 128.
        if (2 * (count_ + 1) > slots_.size()) grow();
        // The mask works as a remainder only because the size is a power of two, which grow keeps
        // by starting at 64 and doubling.
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = slot(function) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == function) return false;
            if (!slots_[i]) {
                slots_[i] = function;
                ++count_;
                return true;
            }
        }
    }

private:
    // Pointers to objects have low bits that hardly vary because of alignment. The multiplication
    // and shifts carry the higher bits down to where the mask picks the slot.
    static std::size_t slot(const Function* function) {
        std::uint64_t bits = reinterpret_cast<std::uintptr_t>(function);
        bits = (bits ^ (bits >> 17)) * 0x9E3779B97F4A7C15u;
        return static_cast<std::size_t>(bits ^ (bits >> 29));
    }

    void grow() {
        // The larger empty table is swapped in first, then the old entries are inserted again,
        // since their slots depend on the size. These inserts cannot call grow again: the entries
        // fill at most a quarter of the new table.
        std::vector<const Function*> old(std::max<std::size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        count_ = 0;
        for (const Function* function : old)
            if (function) insert(function);
    }

    std::vector<const Function*> slots_;
    std::size_t count_ = 0;
};

class LinkChecker : private BodyFindings {
public:
    LinkChecker(Program& program, SourceFile& source, OpenType::TrueTypeFont& font,
                const InputPrograms& inputPrograms)
        : program_(program),
          source_(source),
          font_(font),
          inputPrograms_(inputPrograms),
          controlValues_(inputPrograms.controlValueCount(static_cast<std::uint32_t>(source.controlValues().size()))) {}

    // The report comes last because sorting needs the findings of all the checks together.
    void run() {
        checkBodies();
        program_.functionDefinitions().forEach([&](const Ref<FunctionDeclaration>& declaration) {
            if (Ref<Function> function = declaration.as<Function>()) checkGlyphName(*function);
        });
        checkControlValueDirective();
        checkInputPrograms();
        findings_.report(source_);
    }

private:
    // The walk keeps a pointer to one of these while it runs, so the vector that holds them must
    // not change once walking has begun.
    struct GlyphRoot {
        Function* function;
        std::uint32_t glyph;
        std::uint32_t points;
    };

    // Every body that code reaches is walked once: those of the glyph
    // programs in the order of their point counts, each reaching the
    // functions it calls that no glyph with fewer points reached before,
    // so that the points of a called function are held against the
    // smallest glyph that runs it; then those only prep reaches.
    void checkBodies() {
        std::vector<GlyphRoot> glyphs;
        Function* prep = nullptr;
        program_.functionDefinitions().forEach([&](const Ref<FunctionDeclaration>& declaration) {
            Function* function = dynamic_cast<Function*>(declaration.get());
            if (!function || !function->isGlyphProgram()) return;
            if (function->name().view() == "prep") {
                prep = function;
                return;
            }
            // A glyph without an outline gets no program.
            const auto index = static_cast<std::uint32_t>(function->glyphIndex());
            Ref<OpenType::Glyph> glyph = font_.glyph(static_cast<std::uint16_t>(index));
            if (!glyph->isEmpty()) glyphs.push_back({function, index, glyph->pointCount()});
        });
        std::stable_sort(glyphs.begin(), glyphs.end(),
                         [](const GlyphRoot& a, const GlyphRoot& b) { return a.points < b.points; });
        for (const GlyphRoot& root : glyphs) {
            glyph_ = &root;
            walkFrom(root.function);
        }
        walkWarnedAgain();
        glyph_ = nullptr;
        if (prep) walkFrom(prep);
        walkWarnedAgain();
        glyph_ = nullptr;
    }

    // A worklist rather than recursion, so that a long chain of calls
    // cannot exhaust the stack.
    void walkFrom(Function* function) {
        calls(*function);
        while (!pending_.empty()) {
            Function* next = pending_.back();
            pending_.pop_back();
            if (!next->body()) {
                if (EarlyCode* early = next->earlyCode()) walkEarly(*next, *early);
                continue;
            }
            BodyWalk walk(*this, targets_, next->isGlyphProgram() && !next->isCalled());
            walk.statement(next->body().get());
        }
    }

    // Code the checks would warn about is walked again as its tree, once
    // the others are walked: the findings are said in source order, and
    // its callees are walked here as they would have been. What only prep
    // reaches has its control values checked, and no points.
    void walkEarly(Function& function, EarlyCode& early) {
        const std::uint32_t points = glyph_ ? glyph_->points : std::numeric_limits<std::uint32_t>::max();
        if (!early.quietFor(points, controlValues_)) warned_.push_back({&function, glyph_});
        for (Function* called : early.calledFunctions()) calls(*called);
    }

    // The texts of all of them read again in one pass, each tree walked
    // for its findings alone and let go. One that reads otherwise than it
    // did, which cannot be told apart from a file that changed, leaves it
    // to the compile with trees.
    void walkWarnedAgain() {
        if (warned_.empty()) return;
        std::vector<Function*> functions;
        for (const Warned& warned : warned_) functions.push_back(warned.function);
        walkingAgain_ = true;
        std::size_t walked = 0;
        program_.readTextsAgain(functions, [&](std::size_t i, Program::ReadAgain& read) {
            // The findings' positions name the file through the reader.
            if (readersAgain_.empty() || !(readersAgain_.back() == read.source)) readersAgain_.push_back(read.source);
            if (!warned_[i].function->earlyCode()->givesThisCode(*read.function)) return false;
            glyph_ = warned_[i].glyph;
            BodyWalk walk(*this, targets_, true);
            walk.statement(read.function->body().get());
            walked = i + 1;
            return true;
        });
        for (std::size_t i = walked; i < warned_.size(); ++i) warned_[i].function->earlyCode()->setDoubtful();
        walkingAgain_ = false;
        warned_.clear();
    }

    void calls(Function& function) override {
        if (walkingAgain_) return;
        if (walked_.insert(&function)) pending_.push_back(&function);
    }

    void point(const Expression& argument, std::uint32_t point) override {
        // With 16 points the outline is 0 to 15 and the phantom points are 16 to 19, so 20 is the
        // first number reported.
        if (!glyph_ || point <= glyph_->points + 3) return;
        findings_.add(argument.position(), "Point ", point, " is past the end of ", describeGlyph(font_, glyph_->glyph),
                      ", which has ", describePoints(glyph_->points), ".");
    }

    void controlValue(const Expression& argument, std::uint32_t index) override {
        if (index < controlValues_) return;
        findings_.add(argument.position(), "Control value ", index,
                      " is past the end of the font's control values: ", describeControlValues(controlValues_), ".");
    }

    // A function that nothing reaches may be meant as a glyph program: a
    // parameterless one under a name that is nearly a glyph's, or one named
    // like a glyph but with parameters. A function that is called is a
    // helper, whatever its name (DejaVu Sans has a glyph "stem").
    void checkGlyphName(const Function& function) {
        // prep is exempt because it is linked by its name and not through a glyph.
        if (function.isGlyphProgram() || function.isCalled() || function.name().view() == "prep") return;
        if (function.parameters().empty()) {
            checkNearMiss(function);
            return;
        }
        collectGlyphNames();
        std::string glyph;
        if (auto named = glyphsByName_.find(function.name()); named != glyphsByName_.end())
            glyph = describeGlyph(font_, named->second);
        else if (std::optional<std::uint32_t> index = glyphIndexInName(function.name()))
            glyph = "glyph " + std::to_string(*index);
        // A parameterless function of the same name can be the glyph's program, which makes this
        // one an overload and no mistake.
        if (glyph.empty() || program_.findParameterless(function.name())) return;
        findings_.add(function.position(), "Function \"", signatureOf(function), "\" is not the program of ",
                      glyph, ": a glyph's program takes no parameters.");
    }

    // Said under the warning that drops the function, not as a warning of
    // its own: it is one fact.
    void checkNearMiss(const Function& function) {
        collectGlyphNames();
        const std::int64_t nearest = glyphNames_.nearest(function.name().view());
        if (nearest < 0) return;
        const auto index = static_cast<std::uint32_t>(nearest);
        const util::String& glyphName = font_.glyph(static_cast<std::uint16_t>(index))->name();
        const util::String& functionName = glyphFunctionNames_[index];
        std::ostringstream text;
        text << "no glyph is named \"" << function.name() << "\": the nearest glyph name is \"" << glyphName << '"';
        if (glyphName != functionName) text << ", for a function named \"" << functionName << '"';
        text << '.';
        program_.noteUnreferenced(function, text.str());
    }

    // The names that functions of the glyphs have, wanted only for
    // functions that link to nothing.
    void collectGlyphNames() {
        if (!glyphFunctionNames_.empty()) return;
        const std::uint32_t count = font_.glyphCount();
        glyphFunctionNames_.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            glyphFunctionNames_.push_back(glyphFunctionName(font_.glyph(static_cast<std::uint16_t>(i))->name()));
            glyphNames_.add(glyphFunctionNames_.back().isAbsent() ? std::string_view() : glyphFunctionNames_.back().view());
            if (!glyphFunctionNames_.back().isAbsent()) glyphsByName_.try_emplace(glyphFunctionNames_.back(), i);
        }
    }

    // "glyph36" in a font of more than 36 glyphs.
    std::optional<std::uint32_t> glyphIndexInName(const util::String& name) const {
        std::string_view text = name.view();
        // At most five digits may follow "glyph", so the number stays below 100000 and cannot
        // overflow.
        if (!text.starts_with("glyph") || text.size() == 5 || text.size() > 10) return std::nullopt;
        std::uint32_t index = 0;
        for (char c : text.substr(5)) {
            if (c < '0' || c > '9') return std::nullopt;
            index = index * 10 + static_cast<std::uint32_t>(c - '0');
        }
        // A leading zero is refused, so "glyph036" names no glyph while "glyph0" does.
        if (text[5] == '0' && text.size() > 6) return std::nullopt;
        // The list's size serves as the glyph count, so collectGlyphNames must have run before.
        if (index >= glyphFunctionNames_.size()) return std::nullopt;
        return index;
    }

    void checkControlValueDirective() {
        for (const WrappedControlValue& value : source_.wrappedControlValues())
            findings_.add(source_.controlValuesPosition(), "Control value ", value.index, " is ", value.written,
                          ", which does not fit 16 bits (-32768 to 32767): it is stored as ", value.stored, ".");
    }

    void checkInputPrograms() {
        if (inputPrograms_.dropsControlValueProgram()) {
            // The first function of the font program is where it begins.
            const Function* first = nullptr;
            program_.functionDefinitions().forEach([&](const Ref<FunctionDeclaration>& declaration) {
                const Function* function = dynamic_cast<const Function*>(declaration.get());
                if (!first && function && function->isCalled() && function->hasBody()) first = function;
            });
            if (first)
                findings_.add(first->position(),
                              "The input font's prep calls functions of its own font program, which the called "
                              "functions of this program replace: the input's prep is left out.");
        }
        const std::uint32_t own = static_cast<std::uint32_t>(source_.controlValues().size());
        const std::uint32_t input = inputPrograms_.inputControlValueCount();
        // With no #cvt values of its own the program replaces nothing, and there is nothing to
        // warn about.
        if (!inputPrograms_.keepsControlValues() || own == 0) return;
        // With 10 values in #cvt and 40 in the input, the first 10 are replaced and 30 stay. The
        // subtraction is done only in this branch, where it cannot wrap.
        if (own < input)
            findings_.add(source_.controlValuesPosition(), "The input font's prep stays and uses its ", input,
                          " control values: #cvt replaces the first ", own, ", the other ", input - own,
                          " stay as they were.");
        else
            findings_.add(source_.controlValuesPosition(), "The input font's prep stays and uses its ", input,
                          " control values: #cvt replaces all of them.");
    }

    Program& program_;
    SourceFile& source_;
    OpenType::TrueTypeFont& font_;
    const InputPrograms& inputPrograms_;
    const std::uint32_t controlValues_;
    Findings findings_;
    CallTargets targets_;
    ReachedFunctions walked_;
    std::vector<Function*> pending_;
    // The glyph whose program the walk is in; none in prep.
    const GlyphRoot* glyph_ = nullptr;
    // Early code the checks warn about, with the glyph it was walked for.
    struct Warned {
        Function* function;
        const GlyphRoot* glyph;
    };
    std::vector<Warned> warned_;
    bool walkingAgain_ = false;
    // Each pass of reading again has its reader, the glyphs' and prep's.
    std::vector<Ref<SourceFile>> readersAgain_;
    std::vector<util::String> glyphFunctionNames_;
    util::NearNames glyphNames_;
    std::unordered_map<util::String, std::uint32_t> glyphsByName_;
};

// Keeps only the largest numbers instead of making warnings. Comparing in 64 bits leaves -1 free
// to mean none, below even point 0. Calls are ignored, as the extremes cover this one body.
class ExtremeFindings : public BodyFindings {
public:
    void point(const Expression&, std::uint32_t point) override {
        extremes.point = std::max<std::int64_t>(extremes.point, point);
    }
    void controlValue(const Expression&, std::uint32_t index) override {
        extremes.controlValue = std::max<std::int64_t>(extremes.controlValue, index);
    }
    void calls(Function&) override {}

    BodyExtremes extremes;
};

}  // namespace

const CallTargets::Target& CallTargets::of(FunctionSymbol* symbol) {
    // References to the entries of an unordered_map survive later insertions, so a target handed
    // out stays valid while others are looked up. A symbol that is neither kind keeps both
    // pointers null and is remembered that way.
    auto [entry, fresh] = targets_.try_emplace(symbol);
    if (fresh) {
        entry->second.function = dynamic_cast<Function*>(symbol);
        if (auto* builtin = dynamic_cast<const BuiltinFunction*>(symbol)) entry->second.builtin = &builtin->call();
    }
    return entry->second;
}

BodyExtremes glyphBodyExtremes(const Function& function, CallTargets& targets) {
    ExtremeFindings findings;
    // The walk starts on the glyph zone, so the function must be a glyph's program that nothing
    // calls; for a called one, points would be counted whose zone is not known.
    BodyWalk walk(findings, targets, true);
    walk.statement(function.body().get());
    return findings.extremes;
}

void checkAgainstFont(Program& program, SourceFile& source, OpenType::TrueTypeFont& font,
                      const InputPrograms& inputPrograms) {
    LinkChecker(program, source, font, inputPrograms).run();
}
