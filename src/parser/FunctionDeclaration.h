#pragma once
// A function prototype, and the base of what a call can resolve to: function
// definitions and the built-in functions. A prototype only gives a call its
// result type until the definition is found; its code operations do nothing.

#include <iosfwd>
#include <vector>

#include "lang/Symbols.h"
#include "parser/Declaration.h"
#include "util/Ref.h"
#include "util/String.h"

class CodeBlock;
class Expression;

struct Parameter {
    Type type;
    util::String name;  // absent for an unnamed parameter
};

class FunctionDeclaration : public Declaration, public FunctionSymbol {
public:
    FunctionDeclaration(Scope* scope, const Position& position, const util::String& name,
                        Type resultType, std::vector<Parameter> parameters)
        : Declaration(scope, position, name, resultType), parameters_(std::move(parameters)) {}

    // "int f(int a, fixed);"
    void print(std::ostream& out) const override;

    // Gives a called function the counter's value as its function number and
    // advances the counter.
    virtual void assignFunctionNumber(int& counter);
    // -1 when the function has none.
    virtual int functionNumber() const;
    // The code of a function body: for its glyph program (asGlyph) or for its
    // FDEF in the font program; empty when the function has no code there.
    virtual Ref<CodeBlock> generateFunctionCode(bool asGlyph);
    // -1 unless a glyph program uses the function.
    virtual int glyphIndex() const;
    // Appends one call with these arguments, whose types match the
    // parameters; a function with a result leaves it on the stack.
    void emitCall(CodeBlock& block, const std::vector<Ref<Expression>>& arguments) override;
    void markUsed(bool byGlyph, int glyphIndex) override { Declaration::markUsed(byGlyph, glyphIndex); }

    Type resultType() const override { return type(); }
    const std::vector<Parameter>& parameters() const { return parameters_; }

    // "(int a, fixed)": each type with the name when there is one.
    void printParameterList(std::ostream& out) const;
    // The name and the parameter list, as messages show a function.
    void printSignature(std::ostream& out) const override;
    // A call with these argument types may resolve to this function; an
    // argument of unknown type matches any parameter.
    bool accepts(TypeList argumentTypes) const;
    // Same parameter types, one by one: the two declare the same function.
    bool hasParameterTypesOf(const FunctionDeclaration& other) const;

private:
    std::vector<Parameter> parameters_;
};
