#pragma once
// Base of everything a scope holds in source order: statements and, through
// Declaration, variables and functions. Each object runs through the passes
// of a compile: built and checked while parsing, checked again once it is
// reachable, storage assigned, unreferenced parts dropped, code generated.

#include <iosfwd>

#include "source/SourceReader.h"
#include "source/Token.h"
#include "util/Ref.h"

class CodeBlock;
class Scope;

class Statement : public util::Object {
public:
    Statement(Scope* scope, const Position& position) : scope_(scope), position_(position) {}

    // The listing form; "<Undefined statement>" for the base.
    virtual void print(std::ostream& out) const;
    // Gives every variable that needs a storage slot the counter's value and
    // advances the counter past it.
    virtual void assignStorage(int& counter);
    // The check once the whole program is known: resolves what is used and
    // marks the functions called.
    virtual void check();
    // Reports and removes what nothing references; true when the object
    // itself should be removed from its scope.
    virtual bool dropUnreferenced();
    virtual void generateCode(CodeBlock& block);

    // An invalid object had a semantic error; it is never added to a scope
    // and never generates code.
    bool isValid() const { return valid_; }
    void invalidate() { valid_ = false; }
    Scope* scope() const { return scope_; }
    const Position& position() const { return position_; }

protected:
    // A message at the object's own position, made of these pieces (as
    // SourceReader::message takes them).
    template <class... Pieces>
    void report(bool isWarning, const Pieces&... pieces) const {
        reader().message(position_, isWarning, pieces...);
    }
    // A message at the next token the reader has not handed out.
    template <class... Pieces>
    void reportAtNextToken(bool isWarning, const Pieces&... pieces) const {
        reader().messageAtNextToken(isWarning, pieces...);
    }

private:
    // The reader of the object's position.
    SourceReader& reader() const;

    bool valid_ = true;
    Scope* scope_;  // not owned: the scope owns its statements
    Position position_;
};

// The listing form of an element of a scope, a sub-statement or a body: an
// invalid one shows as <invalid statement "its own form">.
void printStatement(std::ostream& out, const Statement& statement);
