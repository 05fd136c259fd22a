#pragma once
// A function definition. It becomes code only when something reachable uses
// it: a glyph program or the control value program (by glyph), or a call
// from a reachable body. A called function is an FDEF in the font program
// and every call passes its arguments through the storage slots of the
// parameters; a glyph's function that is not called is placed directly in
// the glyph's program.

#include <iosfwd>
#include <memory>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "parser/Block.h"
#include "parser/FunctionDeclaration.h"
#include "parser/VariableDefinition.h"
#include "util/Ref.h"

class CallTargets;
struct StackNeed;
class EarlyCode;

class Function : public FunctionDeclaration {
public:
    // parameterVariables holds, for each parameter, its variable in the
    // body's scope, or nothing for an unnamed one.
    Function(Scope* scope, const Position& position, const util::String& name, Type resultType,
             std::vector<Parameter> parameters, std::vector<Ref<VariableDefinition>> parameterVariables,
             const Ref<Block>& body, bool isInline);
    ~Function() override;

    // The prototype form without ";", a line break and the body.
    void print(std::ostream& out) const override;
    // Storage for the parameters and every variable of the body.
    void assignStorage(int& counter) override;
    // A function that nothing reaches is reported and answers true; one that
    // is reached reports its own unused parameters and top-level locals.
    bool dropUnreferenced() override;
    // The first mark checks the body, which marks what the body calls.
    void markUsed(bool byGlyph, int glyphIndex) override;

    void assignFunctionNumber(int& counter) override;
    int functionNumber() const override;
    // asGlyph: the glyph program (the body, or a call when the function is
    // also called); otherwise the code between FDEF and ENDF. Empty when the
    // function is not used that way.
    Ref<CodeBlock> generateFunctionCode(bool asGlyph) override;
    int glyphIndex() const override;
    // Each named parameter still in use gets its argument through storage;
    // the argument of any other is evaluated for its effects only.
    void emitCall(CodeBlock& block, const std::vector<Ref<Expression>>& arguments) override;

    // Makes the glyph program now and lets the tree go, when the body allows
    // (EarlyCode.h); returns whether it did.
    bool makeEarlyCode(CallTargets& targets);
    // Null unless makeEarlyCode did.
    EarlyCode* earlyCode() const;
    // The early glyph program, once the numbers are assigned: whether the
    // function belongs there, its bytes (empty for no code) and what they
    // need of the stack.
    bool settleEarlyCode(bool asGlyph, Ref<OpenType::ByteBuffer>& bytes, StackNeed& stack);
    // A named parameter was dropped as unused, so calls evaluate its
    // argument only for its effects.
    bool lostNamedParameter() const;
    // While one lives, calls are generated as while the source is read,
    // with every named parameter in use; only on the parsing thread, with
    // no code being generated elsewhere.
    class AsParsed {
    public:
        AsParsed();
        ~AsParsed();
        AsParsed(const AsParsed&) = delete;
        AsParsed& operator=(const AsParsed&) = delete;
    };

    const Ref<Block>& body() const { return body_; }
    // A body read apart from its definition (Scope::defineWithBodyApart).
    void setBody(const Ref<Block>& body) { body_ = body; }
    // The tree of the body, or the code made of it early.
    bool hasBody() const;
    bool isInline() const { return inline_; }
    bool isCalled() const { return called_; }
    bool isGlyphProgram() const { return glyph_; }
    // Breaks the references from the body's calls back to functions, which
    // recursion turns into cycles; the function has no code afterwards.
    void releaseBody();

    // The body's code, then the 0 that a function with a result leaves when
    // its end is reached without return.
    void generateBody(CodeBlock& block);

private:
    void checkBody();
    // The body's check, or the marks it made early.
    void checkOwnBody();
    bool parameterInUse(std::size_t index) const;

    // One for each parameter (as many as parameters()): most functions, the
    // glyphs', have none, and hold no more than the pointer.
    std::unique_ptr<Ref<VariableDefinition>[]> parameterVariables_;
    Ref<Block> body_;
    Ref<EarlyCode> early_;
    bool inline_;
    bool called_ = false;
    bool glyph_ = false;
    // Wider than the font's 16-bit fields need: glyph indices go up to 65535
    // and must not turn negative on the way.
    int glyphIndex_ = -1;
    int functionNumber_ = -1;
};
