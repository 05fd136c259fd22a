#pragma once
// Recursive descent over declarations and statements:
//
//   declaration := [ "const" | "inline" ] type name
//                  ( ";" | "=" expression ";" | "(" parameters ")" ( ";" | block ) )
//   parameters  := [ type [ name ] { "," type [ name ] } ]
//   statement   := block | "return" [ expression ] ";"
//                | "if" "(" expression ")" sub-statement [ "else" sub-statement ]
//                | "while" "(" expression ")" sub-statement
//                | declaration | expression ";"
//   block       := "{" { statement } "}"
//
// Every failure path takes at least one token, so parsing always ends.
// Statements nest at most maximumNesting deep: past that one error is
// reported, the rest of the outermost block's contents up to its closing "}"
// is skipped, and every level in between gives up without further messages.
// So no source can exhaust the stack here or in the later passes over the
// statement tree.

#include <vector>

#include "lang/Type.h"
#include "parser/Block.h"
#include "parser/FunctionDeclaration.h"
#include "source/Token.h"
#include "util/Ref.h"
#include "util/String.h"

class Expression;
class LocalScope;
class Scope;
class SourceReader;
class Statement;
class VariableDefinition;

class StatementParser {
public:
    static constexpr int maximumNesting = 1000;

    explicit StatementParser(SourceReader& reader) : reader_(reader) {}

    struct DeclarationResult {
        // False when the tokens do not make a declaration: nothing was taken
        // but an optional "const" or "inline", or the declaration broke off
        // after its name with a message.
        bool parsed = false;
        // The variable, prototype or function, valid or not; empty when
        // nothing could be built.
        Ref<Statement> statement;
    };
    // Registers what it builds in scope.
    DeclarationResult parseDeclaration(Scope& scope);
    // Empty on failure; a statement that is built but invalid is returned and
    // not added to scope.
    Ref<Statement> parseStatement(Scope& scope);
    // The block in enclosing whose names live in blockScope; empty, with
    // nothing taken, when the next token is not "{".
    Ref<Block> parseBlock(Scope& enclosing, const Ref<LocalScope>& blockScope);
    // The body of an if, else or while: a block with a scope of its own.
    Ref<Statement> parseSubStatement(Scope& scope);
    // Takes the next token; anything but c is reported and skipped up to
    // and including the next c.
    void expectCharacter(char c);

private:
    Ref<Statement> parseReturn(Scope& scope);
    Ref<Statement> parseIf(Scope& scope);
    Ref<Statement> parseWhile(Scope& scope);
    Ref<Statement> parseExpressionStatement(Scope& scope, const util::String& first);
    // The condition part "(" expression ")" of if and while; empty after an
    // error, reported with keyword in its text.
    Ref<Expression> parseCondition(Scope& scope, const char* keyword);
    DeclarationResult parseVariable(Scope& scope, const Position& position, const util::String& name, Type type,
                                    bool isConst, bool isInline);

    // The steps of a function declaration.
    struct ParameterList {
        std::vector<Parameter> parameters;
        // For each parameter its variable, or nothing for an unnamed one.
        std::vector<Ref<VariableDefinition>> variables;
    };
    DeclarationResult parseFunction(Scope& scope, const Position& position, const util::String& name,
                                    Type type, bool isInline);
    ParameterList parseParameters(LocalScope& functionScope);
    bool parseParameter(LocalScope& functionScope, const Position& position, util::String& token,
                        ParameterList& list);
    DeclarationResult declarePrototype(Scope& scope, const Position& position, const util::String& name,
                                       Type type, ParameterList parameters);
    DeclarationResult defineFunction(Scope& scope, const Position& position, const util::String& name,
                                     Type type, const Ref<LocalScope>& functionScope, ParameterList parameters,
                                     bool isInline);
    // Adds statement to scope when it is valid; returns it either way.
    static Ref<Statement> added(Scope& scope, const Ref<Statement>& statement);

    void error(const char* text);
    void abandon();

    SourceReader& reader_;
    int nesting_ = 0;
    int openBlocks_ = 0;
    bool abandoned_ = false;
    bool endOfFileReported_ = false;
};
