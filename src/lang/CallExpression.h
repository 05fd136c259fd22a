#pragma once
// A call of a user function or a built-in function, resolved by the name and
// the exact argument types.

#include <cstddef>
#include <memory>
#include <vector>

#include "lang/Expression.h"
#include "lang/Symbols.h"
#include "util/String.h"

class CallExpression final : public Expression {
public:
    CallExpression(NameScope* scope, const Position& position, const util::String& name,
                   std::vector<Ref<Expression>> arguments);
    ~CallExpression() override;

    void print(std::ostream& out) const override;
    bool hasSideEffect() const override;
    // The arguments are checked on the first check only; every check looks
    // for a definition, and failing that a prototype, whose result type
    // serves until bindReferences finds the definition.
    Type checkType(NameScope& scope) override;
    // Finds the definition of a function that had only a prototype when it
    // was checked, in the scope the call was parsed in.
    void bindReferences() override;
    // A result that is not wanted is popped.
    void generate(CodeBlock& block, bool wantResult) override;

    const util::String& name() const { return name_; }
    const std::vector<Ref<Expression>>& arguments() const { return arguments_; }
    // The definition or built-in the call resolved to; empty while only a
    // prototype is known.
    const SymbolRef<FunctionSymbol>& function() const { return function_; }
    const SymbolRef<FunctionSymbol>& prototype() const { return prototype_; }

private:
    void printSignature(std::ostream& out) const;
    // The note after an undeclared function.
    void noteCandidates(const NameScope& scope) const;
    // Empty until the arguments are checked.
    TypeList argumentTypes() const {
        if (!argumentsChecked_) return {};
        return {manyTypes_ ? manyTypes_.get() : fewTypes_, arguments_.size()};
    }

    util::String name_;
    std::vector<Ref<Expression>> arguments_;
    // The arguments' types once checked: in the node itself for the few
    // arguments nearly every call has, so that checking a call allocates
    // nothing of its own.
    static constexpr std::size_t fewArguments = 8;
    Type fewTypes_[fewArguments] = {};
    std::unique_ptr<Type[]> manyTypes_;
    bool argumentsChecked_ = false;
    bool argumentValuesChecked_ = false;
    SymbolRef<FunctionSymbol> prototype_;
    Type resultType_ = Type::Unknown;
    SymbolRef<FunctionSymbol> function_;
};
