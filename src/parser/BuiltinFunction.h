#pragma once
// The functions the language provides for the TrueType operations. Each one
// is a function definition of the global scope like any other, so calls find
// them by name and exact argument types; a call's code is put together by
// the built-in's BuiltinCall.
//
// Built-ins are always defined and never unreferenced: dropUnreferenced keeps
// them without a warning, and isBuiltinFunction tells them apart wherever a
// pass over the definitions must leave them out. They have no function
// number and no code of their own in the font program.

#include <vector>

#include "codegen/BuiltinCall.h"
#include "parser/FunctionDeclaration.h"
#include "util/Ref.h"

class BuiltinFunction final : public FunctionDeclaration {
public:
    BuiltinFunction(Scope* program, const Position& internal, const util::String& name, Type result,
                    const std::vector<Type>& parameterTypes, const Ref<BuiltinCall>& call);

    void emitCall(CodeBlock& block, const std::vector<Ref<Expression>>& arguments) override;
    // The error of an argument the built-in cannot take, at that argument.
    void checkArguments(const std::vector<Ref<Expression>>& arguments) const override;
    // Kept whether or not anything calls it, and never reported.
    bool dropUnreferenced() override;

    // How a call is put together, and what its arguments are to the font.
    const BuiltinCall& call() const { return *call_; }

private:
    Ref<BuiltinCall> call_;
};

bool isBuiltinFunction(const FunctionDeclaration& function);

// Every built-in, in the order the global scope receives them.
std::vector<Ref<FunctionDeclaration>> createBuiltinFunctions(Scope* program, const Position& internal);
