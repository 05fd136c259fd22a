#pragma once
// A global or local variable, a named constant or a named parameter.
// Non-constant variables live in the TrueType storage area; constants have no
// slot and are folded into the code that reads them.

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "lang/Symbols.h"
#include "parser/Declaration.h"
#include "util/Ref.h"

class CodeBlock;
class Expression;

class VariableDefinition : public Declaration, public VariableSymbol {
public:
    // initialValue may be empty; it is type-checked in scope here, and a
    // value of another type than the variable's makes the definition invalid.
    // Only a constant keeps it: any other variable's initial value becomes
    // the assignment statement that runs where the definition stands, and
    // that statement, checked once the variable is in scope, may find the
    // variable itself in it (int i = i;), which a kept value would make a
    // cycle of counted references that nothing frees.
    VariableDefinition(Scope* scope, const Position& position, const util::String& name, Type type,
                       const Ref<Expression>& initialValue, bool isConst);

    // How many definitions this thread has made so far: a function
    // whose parse made none has no locals.
    static std::uint64_t madeSoFar();

    // "const fixed half = 0.5p;", "int x;": a variable's initialisation is
    // listed as the statement it became.
    void print(std::ostream& out) const override;
    // A non-constant variable takes the counter's value as its storage index.
    void assignStorage(int& counter) override;
    // Binds a constant's initial value and requires it to be constant. The
    // initial value of any other variable is bound by the assignment
    // statement it became, so that its messages come once.
    void check() override;
    // Warns and answers true when nothing reachable uses the variable.
    bool dropUnreferenced() override;

    Type type() const override { return Declaration::type(); }
    void markUsed(bool byGlyph, int glyphIndex) override { Declaration::markUsed(byGlyph, glyphIndex); }
    bool isNotConst() const override;
    bool isConst() const override;
    // The value of the initial value of a constant; 0 for anything that is
    // not a constant with a constant initial value. Worked out once and kept,
    // so that a chain of constants defined from each other never has to be
    // re-evaluated link by link: a variable expression asks for it as soon as
    // it finds a constant (its initial value has been checked by then).
    std::int32_t constantValue() const override;
    // -1 until storage is assigned.
    virtual int storageIndex() const;
    // Where the index will be, for code made before storage is assigned.
    const int& storageIndexSlot() const { return storageIndex_; }
    // Leaves the variable's value on the stack: a constant pushes its value,
    // any other variable pushes its index and reads storage.
    void generateRead(CodeBlock& block) const override;
    // Stores value's result in the variable; with wantResult a copy of the
    // value stays on the stack.
    void generateWrite(CodeBlock& block, const Ref<Expression>& value, bool wantResult) const override;

    // Empty for anything but a constant.
    const Ref<Expression>& initialValue() const { return initialValue_; }
    // The part of check that needs no reachability: a constant's initial
    // value must be constant, else the definition becomes invalid.
    void checkConstantInitialValue();

protected:
    void setStorageIndex(int index) { storageIndex_ = index; }

private:
    Ref<Expression> initialValue_;
    bool const_;
    // A program may have more variables than a signed 16-bit index holds;
    // the storage area itself has room for 65536.
    int storageIndex_ = -1;
    mutable std::optional<std::int32_t> constantValue_;
};
