#pragma once
// The whole ORV program: the global scope with the built-in functions, the
// named control values, the global variables and constants, the prototypes
// and the function definitions. It parses the source it is made on.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "codegen/SourcePositions.h"
#include "parser/Scope.h"
#include "source/SourceFile.h"
#include "util/String.h"

class BodiesApart;
class CallTargets;
class KeepHints;
class StackDepths;

namespace OpenType {
class TrueTypeFont;
}

class Program : public Scope, public ControlValueLabelTarget {
public:
    // source gives the tokens and takes the messages; it must outlive the
    // program's parse.
    explicit Program(SourceFile& source);
    ~Program() override;

    // Refused: code runs only inside functions.
    void addStatement(const Ref<Statement>& statement) override;
    // A global constant must be constant already here: nothing checks a
    // global again once the program is complete.
    void addVariable(const Ref<VariableDefinition>& variable) override;

    // Enters every built-in function, each at the internal position; called
    // once, by parse, before anything is read.
    virtual void registerBuiltins();
    // The whole source: a sequence of declarations.
    virtual void parse();
    // A #cvt label: a uint constant of the control value's index.
    void defineControlValueLabel(const util::String& name, std::uint32_t index,
                                 const Position& position) override;

    // The function definition or built-in function name() without
    // parameters, as glyphs and the control value program look them up.
    Ref<FunctionDeclaration> findParameterless(const util::String& name) const;

    // After a clean link: every glyph loses its old program; storage and
    // function numbers are assigned; the called functions become the font
    // program, the functions linked to glyphs their programs and prep the
    // control value program; maxp gets the limits that go with them, and
    // keeps those the input's font program or control value program needs
    // when that program stays. Throws an OpenType::Exception when storage
    // or function numbers would not fit the font's 16-bit limits.
    // positions, when given, learns where each instruction written was made
    // (a compile under the sourcePositionsFlag).
    void writeIntoFont(OpenType::TrueTypeFont& font, ProgramPositions* positions = nullptr);

    // Glyph programs are made as their functions are parsed and their trees
    // let go (EarlyCode.h), where nothing needs the trees to the end: set
    // before the parse, never with -k or -l.
    void makeCodeEarly(bool early) { early_ = early; }
    void functionParsed(const Ref<Function>& function, bool withoutLocals) override;
    // Some function's code was made early.
    bool hasEarlyCode() const { return earlyFunctions_ != 0; }
    // After the link and the dropping of what nothing references: whether
    // the code made early is what the trees would make. It is not when the
    // link checks would have something to say of such a body, or when the
    // function's text must be read again (it is also called and needs its
    // FDEF, a number it pushes is past 255, or a function it calls lost a
    // parameter as unused) and does not give the same code.
    bool earlyCodeHolds();
    // The trees of functions whose code was made early, their texts read
    // again from the text the compile read, each handed to take with the
    // scope and the source it was read in as soon as it is read, so that
    // it can go before the next is read. False where a text did not read
    // as it did the first time or take returned false, and the rest are
    // not read.
    struct ReadAgain {
        Ref<Function> function;
        Ref<Scope> scope;
        Ref<SourceFile> source;
    };
    bool readTextsAgain(const std::vector<Function*>& functions,
                        const std::function<bool(std::size_t, ReadAgain&)>& take);

    // Glyph functions' bodies are read on other threads while the source is
    // read (BodiesApart.h); set before the parse, with early code. When
    // reading a body apart could not give what reading it in its place
    // gives, mustReadInOrder() holds after the parse: the source must be
    // compiled again without, and what this parse said dropped.
    void readBodiesApart(bool apart);
    bool mustReadInOrder() const { return mustReadInOrder_; }
    Ref<Function> defineWithBodyApart(SourceReader& reader, const Position& position, const util::String& name,
                                      Type type, bool isInline) override;
    // What changes the program's declarations waits for the bodies being
    // read apart (BodiesApart.h).
    void declareFunction(const Ref<FunctionDeclaration>& prototype) override;
    void defineFunction(const Ref<FunctionDeclaration>& function) override;

    // -k: the program is written beside the font's own hints, its numbers
    // after the font's. Given before the source is parsed.
    void keepFontHints(const Ref<KeepHints>& hints) { keepHints_ = hints; }
    const Ref<KeepHints>& keptFontHints() const { return keepHints_; }

    // The names #cvt labels gave the control values, by index as written
    // into the font (the first label where several name one).
    const std::map<std::uint32_t, std::string>& controlValueNames() const { return controlValueNames_; }

    // A note for under the warning that drops an unreferenced function, such
    // as the glyph it may have been meant for; noted before the dropping.
    void noteUnreferenced(const FunctionDeclaration& function, std::string text);
    void droppedFunction(const FunctionDeclaration& function) override;

private:
    // Waits for the bodies being read apart and enters their functions:
    // before the program's declarations change or anything looks a name up.
    void enterBodiesApart();
    // The same with the waiting functions already in a list of their own,
    // made while the threads read (unique when no name came twice), into
    // which the definitions move.
    void enterBodiesApart(NameList<FunctionDeclaration>& entering, bool unique);
    void enterOneByOne(const std::vector<Ref<Function>>& functions);
    static bool looksLikeBodyApart(SourceReader& reader);
    // The functions' texts read again from the source file, for functions
    // whose code was made early but whose trees are needed after all.
    bool readAgain(const std::vector<Function*>& functions);
    // Returns the storage limit set.
    std::uint16_t assignStorageAndFunctionNumbers(OpenType::TrueTypeFont& font);
    // Each returns whether it replaced the input's fpgm or prep.
    bool writeFontProgram(OpenType::TrueTypeFont& font, StackDepths& stack, ProgramPositions* positions);
    bool writeGlyphPrograms(OpenType::TrueTypeFont& font, StackDepths& stack, ProgramPositions* positions);
    // maxStackElements: at least what the written code can reach, #stack
    // or the input's value where that is more or the depth has no bound.
    void settleStack(OpenType::TrueTypeFont& font, const StackDepths& stack, std::uint16_t inputStack);
    // The definitions as the font program and the glyphs take them.
    std::vector<Ref<FunctionDeclaration>> functionsInOrder() const;

    Ref<KeepHints> keepHints_;
    std::map<std::uint32_t, std::string> controlValueNames_;
    std::unordered_map<const FunctionDeclaration*, std::string> unreferencedNotes_;
    bool early_ = false;
    // The calls' targets while the source is read, for the early code.
    CallTargets* earlyTargets_ = nullptr;
    int earlyFunctions_ = 0;
    std::unique_ptr<BodiesApart> apart_;
    bool mustReadInOrder_ = false;
};
