#pragma once
// A named, typed entry of a scope: a variable, a prototype or a function.

#include "lang/Type.h"
#include "parser/Statement.h"
#include "util/String.h"

class Declaration : public Statement {
public:
    Declaration(Scope* scope, const Position& position, const util::String& name, Type type)
        : Statement(scope, position), name_(name), type_(type) {}

    // Something reachable refers to the declaration; byGlyph and glyphIndex
    // say whether that is a glyph program (functions care, variables do not).
    virtual void markUsed(bool byGlyph, int glyphIndex);

    const util::String& name() const { return name_; }
    // A variable's type; a function's return type.
    Type type() const { return type_; }
    bool isReferenced() const { return referenced_; }

protected:
    void setReferenced() { referenced_ = true; }

private:
    util::String name_;
    Type type_;
    bool referenced_ = false;
};
