#pragma once
// The node of an expression tree. A tree is built by the parser, typed with
// checkType as it is built, bound with bindReferences once the program is
// complete and reachable, and turned into code with generate. Nodes are held
// through Ref and may share operands; after construction only the lookup
// results of variable and call nodes change.

#include <cstdint>
#include <iosfwd>

#include "codegen/CodeValue.h"
#include "lang/Type.h"
#include "source/SourceReader.h"
#include "source/Token.h"
#include "util/Ref.h"

class CodeBlock;
class NameScope;

class Expression : public CodeValue {
public:
    Expression(NameScope* scope, const Position& position) : scope_(scope), position_(position) {}

    // Source-like form, used in messages and in the listing.
    virtual void print(std::ostream& out) const;
    // True for calls and assignments only.
    virtual bool hasSideEffect() const;
    // May the expression stand left of "=".
    virtual bool isLValue() const;
    // Checks the node and its operands in scope, reports type errors at the
    // node's position and returns the type (Type::Unknown after an error).
    virtual Type checkType(NameScope& scope);
    // Whether the value is known at compile time.
    bool isConstant() const override;
    // The value; meaningful only when isConstant holds.
    std::int32_t constantValue() const override;
    // The check once the whole program has been parsed: marks what is used,
    // finds the definitions of functions that only had a prototype.
    virtual void bindReferences();
    // Appends the code of the expression. With wantResult exactly one value
    // is left on the stack (none for a void expression), without it none.
    void generate(CodeBlock& block, bool wantResult) override;
    // Appends the code that assigns value to this expression; with
    // wantResult the assigned value is left on the stack. Only l-values
    // generate anything.
    virtual void generateStore(CodeBlock& block, const Ref<Expression>& value, bool wantResult);

    NameScope* scope() const { return scope_; }
    const Position& position() const { return position_; }
    // Levels of nodes from this one down to its deepest leaf (a leaf is 1).
    // The parser bounds it, so that every recursive pass over a tree stays
    // within a bounded stack depth.
    int height() const { return height_; }

protected:
    // Called by the constructors of nodes with operands.
    void includeOperand(const Ref<Expression>& operand);
    // An error at the node's position, made of these pieces (as
    // SourceReader::message takes them).
    template <class... Pieces>
    void reportError(const Pieces&... pieces) const {
        reader().message(position_, false, pieces...);
    }
    // A note after such an error, at the same position.
    template <class... Pieces>
    void reportNote(const Pieces&... pieces) const {
        reader().note(position_, pieces...);
    }

private:
    // The reader of the node's position.
    SourceReader& reader() const;

    NameScope* scope_;  // not owned: the scope the expression was parsed in
    Position position_;
    int height_ = 1;
};

std::ostream& operator<<(std::ostream& out, const Expression& expression);

// Prints an operand slot; "????" when it is empty.
void printOperand(std::ostream& out, const Ref<Expression>& operand);
