#pragma once
// What an expression needs of the scope it is parsed in and of the
// declarations it finds there. The parser's scopes, variables and functions
// implement these, so that expression nodes know nothing of how a program is
// put together.

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "lang/Type.h"
#include "util/Ref.h"
#include "util/String.h"

class CodeBlock;
class Expression;

// A declaration found by a lookup, seen through the interface an expression
// uses. It holds the declaration's own counted reference, as the parser's
// objects hold each other, so a node keeps what it found alive.
template <class Interface>
class SymbolRef {
public:
    SymbolRef() = default;
    template <class T>
    SymbolRef(const Ref<T>& declaration) : owner_(declaration), symbol_(declaration.get()) {}

    Interface* get() const { return symbol_; }
    Interface* operator->() const { return symbol_; }
    explicit operator bool() const { return symbol_ != nullptr; }
    bool isEmpty() const { return symbol_ == nullptr; }

private:
    Ref<util::Object> owner_;
    Interface* symbol_ = nullptr;
};

// A variable, named constant or named parameter, as a variable expression
// reads and writes it.
class VariableSymbol {
public:
    virtual ~VariableSymbol() = default;

    virtual Type type() const = 0;
    virtual bool isNotConst() const = 0;
    virtual bool isConst() const = 0;
    // The value of a constant's initial value; 0 for anything else.
    virtual std::int32_t constantValue() const = 0;
    // Something reachable refers to the variable.
    virtual void markUsed(bool byGlyph, int glyphIndex) = 0;
    // Leaves the variable's value on the stack.
    virtual void generateRead(CodeBlock& block) const = 0;
    // Stores value's result in the variable; with wantResult a copy of the
    // value stays on the stack.
    virtual void generateWrite(CodeBlock& block, const Ref<Expression>& value, bool wantResult) const = 0;
};

// What a call resolves to: a prototype, a function definition or a built-in.
class FunctionSymbol {
public:
    virtual ~FunctionSymbol() = default;

    virtual Type resultType() const = 0;
    // A reachable call refers to the function.
    virtual void markUsed(bool byGlyph, int glyphIndex) = 0;
    // Appends one call with these arguments, whose types match the
    // parameters; a function with a result leaves it on the stack.
    virtual void emitCall(CodeBlock& block, const std::vector<Ref<Expression>>& arguments) = 0;
    // Refuses, each with an error at the argument, values that the types let
    // through but the function cannot take (a built-in that needs
    // constants); called once per call, once every argument has its type.
    virtual void checkArguments(const std::vector<Ref<Expression>>& arguments) const { (void)arguments; }
    // "f(int a, fixed)", as messages show a function.
    virtual void printSignature(std::ostream& out) const = 0;
};

// What the check of a body would mark as used, taken down instead of marked:
// a function whose code is made as soon as it is parsed gives its uses to
// the link later (parser/EarlyCode.h). Each use is reported where the check
// would mark it, in the same order.
class UseRecorder {
public:
    virtual ~UseRecorder() = default;

    virtual void usesFunction(const SymbolRef<FunctionSymbol>& function) = 0;
    virtual void usesVariable(const SymbolRef<VariableSymbol>& variable) = 0;
    // A call that knows no definition yet: only the link can find it.
    virtual void unresolvedCall() = 0;
};

// Set only while a thread checks a finished function early; null otherwise,
// when checks mark what they find. Each thread that reads bodies has its own.
extern thread_local constinit UseRecorder* activeUseRecorder;

// The names an expression can see: lookups go from the scope it was parsed
// in out to the global scope. A call matches a function when the name is
// equal, the parameter count is that of the argument types, and each
// argument type is Type::Unknown or the parameter's type.
class NameScope {
public:
    virtual ~NameScope() = default;

    // Empty when there is none.
    virtual SymbolRef<VariableSymbol> lookUpVariable(const util::String& name) const = 0;
    // A function definition or built-in function.
    virtual SymbolRef<FunctionSymbol> lookUpFunction(const util::String& name,
                                                     TypeList argumentTypes) const = 0;
    virtual SymbolRef<FunctionSymbol> lookUpPrototype(const util::String& name,
                                                      TypeList argumentTypes) const = 0;

    // For the notes after a call that matches nothing: every function
    // definition, built-in and prototype of that name, whatever its
    // parameters (a prototype only when no definition has its parameter
    // types), definitions first.
    virtual std::vector<SymbolRef<FunctionSymbol>> functionsNamed(const util::String& name) const = 0;
    // The function or prototype name nearest to name as a typing mistake
    // (util::typoDistance), the first in name order among equally near
    // ones; absent when none is near.
    virtual util::String nearestFunctionName(const util::String& name) const = 0;
};
