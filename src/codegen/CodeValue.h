#pragma once
// A value that code can be generated for, which may be known at compile
// time: what the graphics-state settings and the built-in functions need of
// an argument. Expressions are such values; the code generator never needs
// to know more of them, so it stays below the language.

#include <cstdint>

#include "util/Ref.h"

class CodeBlock;

// Owned through Ref like the expressions that are code values, so that an
// expression needs no second table of virtual functions.
class CodeValue : public util::Object {
public:
    // Whether the value is known at compile time.
    virtual bool isConstant() const = 0;
    // The value; meaningful only when isConstant holds.
    virtual std::int32_t constantValue() const = 0;
    // Appends the code of the value. With wantResult exactly one value is
    // left on the stack (none for a void value), without it none.
    virtual void generate(CodeBlock& block, bool wantResult) = 0;
};
