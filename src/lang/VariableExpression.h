#pragma once
// A reference to a variable or named constant by name.

#include "lang/Expression.h"
#include "lang/Symbols.h"
#include "util/String.h"

class VariableExpression : public Expression {
public:
    VariableExpression(NameScope* scope, const Position& position, const util::String& name);
    ~VariableExpression() override;

    void print(std::ostream& out) const override;
    // Until the name is found it may be assigned to (the missing name has
    // been reported); then unless it names a constant.
    bool isLValue() const override;
    // Looks the name up again on every check.
    Type checkType(NameScope& scope) override;
    bool isConstant() const override;
    std::int32_t constantValue() const override;
    void bindReferences() override;
    // A read whose value is not wanted costs no code.
    void generate(CodeBlock& block, bool wantResult) override;
    void generateStore(CodeBlock& block, const Ref<Expression>& value, bool wantResult) override;

    const util::String& name() const { return name_; }
    const SymbolRef<VariableSymbol>& declaration() const { return declaration_; }
    // The name is a type's, written in parentheses before an operand as a
    // cast is written in C: the error for the missing variable gets a note
    // with the language's form of a cast.
    void markWrittenAsCast() { writtenAsCast_ = true; }

private:
    util::String name_;
    SymbolRef<VariableSymbol> declaration_;
    bool writtenAsCast_ = false;
};
