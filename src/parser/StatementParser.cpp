#include "parser/StatementParser.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "lang/BinaryExpression.h"
#include "lang/Expression.h"
#include "lang/VariableExpression.h"
#include "parser/ExpressionParser.h"
#include "parser/ExpressionStatement.h"
#include "parser/Function.h"
#include "parser/FunctionDeclaration.h"
#include "parser/IfStatement.h"
#include "parser/LocalScope.h"
#include "parser/ParsingSupport.h"
#include "parser/ReturnStatement.h"
#include "parser/VariableDefinition.h"
#include "parser/WhileStatement.h"
#include "source/SourceReader.h"

namespace {

using parsing::is;
using parsing::startsName;

}  // namespace

void StatementParser::error(const char* text) {
    reader_.messageAtNextToken(false, text);
}

Ref<Statement> StatementParser::added(Scope& scope, const Ref<Statement>& statement) {
    if (statement->isValid()) scope.addStatement(statement);
    return statement;
}

// A single-character token: c, or a message and every token up to the
// next c.
void StatementParser::expectCharacter(char c) {
    // Taken before the token is read: with the queue empty it is the reading point.
    Position position = reader_.nextPosition();
    // The common case, told by the kind alone.
    TokenKind wanted = c == ';' ? TokenKind::semicolon : c == ')' ? TokenKind::rightParenthesis : TokenKind::end;
    if (wanted != TokenKind::end && reader_.peekKind(0) == wanted) {
        reader_.skipToken();
        return;
    }
    util::String token = reader_.nextToken();
    if (token.length() == 1 && token[0] == c) return;
    reader_.message(position, false, "Syntax error: \"", c, "\" expected instead of \"", token, "\".");
    while (!reader_.atEnd()) {
        token = reader_.nextToken();
        if (token.length() == 1 && token[0] == c) return;
    }
}

// ---------------------------------------------------------------------------
// Declarations

// declaration := [ "const" | "inline" ] type name
//                ( ";" | "=" expression ";" | "(" parameters ")" ( ";" | block ) )
StatementParser::DeclarationResult StatementParser::parseDeclaration(Scope& scope) {
    Position position = reader_.nextPosition();
    TokenKind first = reader_.peekKind(0);
    bool isConst = first == TokenKind::constKeyword;
    bool isInline = first == TokenKind::inlineKeyword;
    if (isConst || isInline) reader_.skipToken();

    // Type names are names, not keywords.
    std::optional<Type> type;
    if (reader_.peekKind(0) == TokenKind::name) type = typeNamed(reader_.peekText(0));
    if (!type || !isWord(reader_.peekKind(1))) {
        if (isConst || isInline) {
            reader_.messageAtNextToken(false, "Syntax error: type expected instead of \"",
                                       reader_.tokenAhead(type ? 1 : 0), "\".");
        }
        return {};
    }
    reader_.skipToken();
    util::String name = reader_.nextToken();

    TokenKind next = reader_.peekKind(0);
    if (next == TokenKind::semicolon || next == TokenKind::assign)
        return parseVariable(scope, position, name, *type, isConst, isInline);
    if (next == TokenKind::leftParenthesis) return parseFunction(scope, position, name, *type, isInline);
    reader_.messageAtNextToken(false,
                               "Syntax error: \";\", \"=\" or \"(\" expected in variable definition or "
                               "function definition; found \"",
                               reader_.tokenAhead(0), "\" instead.");
    return {};
}

// variable := ... name ( ";" | "=" expression ";" ), called with ";" or "="
// next.
StatementParser::DeclarationResult StatementParser::parseVariable(Scope& scope, const Position& position,
                                                                  const util::String& name, Type type,
                                                                  bool isConst, bool isInline) {
    bool initialised = reader_.peekKind(0) == TokenKind::assign;
    reader_.skipToken();
    if (isInline) reader_.message(position, false, "Variable cannot be declared \"inline\".");
    Ref<Expression> value;
    if (initialised) {
        value = ExpressionParser(reader_, scope).parseExpression();
        expectCharacter(';');
    }
    if (isConst && !initialised) {
        error("Syntax error: variable with initial value expected after \"const\".");
        return {true, {}};
    }
    // The missing initial value has been reported; a constant without one
    // would stand for a value nobody gave it.
    if (initialised && !value && isConst) return {true, {}};

    int errorsBefore = reader_.errorCount();
    auto variable = makeRef<VariableDefinition>(&scope, position, name, type, value, isConst);
    bool valueReported = reader_.errorCount() != errorsBefore;
    scope.addVariable(variable);
    // The initialisation runs where the definition stands. An initial value
    // that drew messages as the definition checked it is not checked a second
    // time as the assignment.
    if (value && !isConst && variable->isValid() && !valueReported) {
        auto target = makeRef<VariableExpression>(&scope, position, name);
        auto assignment = makeRef<BinaryExpression>(&scope, position, target, value, Operator::Assign);
        added(scope, makeRef<ExpressionStatement>(&scope, position, assignment));
    }
    return {true, variable};
}

// function := ... name "(" parameters ")" ( ";" | block ), called with "("
// next.
StatementParser::DeclarationResult StatementParser::parseFunction(Scope& scope, const Position& position,
                                                                  const util::String& name, Type type,
                                                                  bool isInline) {
    reader_.skipToken();
    const std::uint64_t variablesBefore = VariableDefinition::madeSoFar();
    auto functionScope = makeRef<LocalScope>(scope);
    ParameterList parameters = parseParameters(*functionScope);
    if (reader_.peekKind(0) == TokenKind::semicolon) {
        reader_.skipToken();
        return declarePrototype(scope, position, name, type, std::move(parameters));
    }
    const bool withoutParameters = parameters.parameters.empty();
    if (withoutParameters && reader_.peekKind(0) == TokenKind::leftBrace)
        if (Ref<Function> apart = scope.defineWithBodyApart(reader_, position, name, type, isInline))
            return {true, apart};
    DeclarationResult result =
        defineFunction(scope, position, name, type, functionScope, std::move(parameters), isInline);
    if (Ref<Function> function = result.statement.as<Function>())
        scope.functionParsed(function, withoutParameters && VariableDefinition::madeSoFar() == variablesBefore);
    return result;
}

// parameters := [ parameter { "," parameter } ] ")", called after "(". The
// named parameters become variables of functionScope. After an error the
// list ends with what was read before it.
StatementParser::ParameterList StatementParser::parseParameters(LocalScope& functionScope) {
    ParameterList list;
    // Every parameter stands at the start of the list.
    Position position = reader_.peekPosition(0);
    util::String token = reader_.nextToken();
    while (!is(token, ")")) {
        if (!parseParameter(functionScope, position, token, list)) break;
        if (is(token, ",")) {
            token = reader_.nextToken();
        } else if (!is(token, ")")) {
            reader_.messageAtNextToken(false, "Syntax error: \",\" or \")\" expected; \"", token,
                                       "\" found instead.");
            while (!reader_.atEnd() && !is(reader_.nextToken(), ")")) {
            }
            break;
        }
    }
    return list;
}

// parameter := type [ name ], from token, the type already taken; token ends
// as the one after the parameter. False after an error, with the rest of
// the list skipped.
bool StatementParser::parseParameter(LocalScope& functionScope, const Position& position, util::String& token,
                                     ParameterList& list) {
    std::optional<Type> type = typeNamed(token.view());
    if (!type) {
        reader_.messageAtNextToken(false, "Syntax error: formal parameter type expected, \"", token,
                                   "\" found instead.");
        expectCharacter(')');
        return false;
    }
    util::String name = reader_.nextToken();
    Ref<VariableDefinition> variable;
    if (is(name, ",") || is(name, ")")) {
        token = name;
        name = util::String();
    } else if (!startsName(name)) {
        reader_.messageAtNextToken(false, "Syntax error: formal parameter identifier expected, \"", name,
                                   "\" found instead.");
        expectCharacter(')');
        return false;
    } else {
        variable =
            makeRef<VariableDefinition>(&functionScope, position, name, *type, Ref<Expression>(), false);
        functionScope.addVariable(variable);
        token = reader_.nextToken();
    }
    list.parameters.push_back({*type, name});
    list.variables.push_back(variable);
    return true;
}

// prototype := ... ")" ";", the ";" taken. The parameters' variables go
// with the scope that no body will use.
StatementParser::DeclarationResult StatementParser::declarePrototype(Scope& scope, const Position& position,
                                                                     const util::String& name, Type type,
                                                                     ParameterList parameters) {
    auto prototype =
        makeRef<FunctionDeclaration>(&scope, position, name, type, std::move(parameters.parameters));
    scope.declareFunction(prototype);
    return {true, prototype};
}

// definition := ... ")" block; a body that cannot be parsed leaves nothing.
StatementParser::DeclarationResult StatementParser::defineFunction(Scope& scope, const Position& position,
                                                                   const util::String& name, Type type,
                                                                   const Ref<LocalScope>& functionScope,
                                                                   ParameterList parameters, bool isInline) {
    Ref<Block> body = parseBlock(scope, functionScope);
    if (!body) return {true, {}};
    auto function = makeRef<Function>(&scope, position, name, type, std::move(parameters.parameters),
                                      std::move(parameters.variables), body, isInline);
    scope.defineFunction(function);
    return {true, function};
}

// ---------------------------------------------------------------------------
// Statements

// statement := block | return | if | while | declaration | expression ";"
Ref<Statement> StatementParser::parseStatement(Scope& scope) {
    parsing::NestingLevel level(nesting_);
    if (nesting_ > maximumNesting) {
        abandon();
        return {};
    }
    switch (reader_.peekKind(0)) {
    case TokenKind::leftBrace: {
        Ref<Block> block = parseBlock(scope, makeRef<LocalScope>(scope));
        if (!block) return {};
        return added(scope, block);
    }
    case TokenKind::returnKeyword: return parseReturn(scope);
    case TokenKind::ifKeyword: return parseIf(scope);
    case TokenKind::whileKeyword: return parseWhile(scope);
    default: break;
    }
    util::String first = reader_.peekToken(0);
    DeclarationResult declaration = parseDeclaration(scope);
    if (abandoned_) return {};
    if (declaration.parsed) return declaration.statement;
    return parseExpressionStatement(scope, first);
}

// expression-statement := expression ";", where first is the expression's
// first token.
Ref<Statement> StatementParser::parseExpressionStatement(Scope& scope, const util::String& first) {
    Ref<Expression> expression = ExpressionParser(reader_, scope).parseExpression();
    if (!expression) {
        reader_.messageAtNextToken(false, "Syntax error: expression expected instead of \"", first, "\".");
        reader_.nextToken();
        return {};
    }
    expectCharacter(';');
    return added(scope, makeRef<ExpressionStatement>(&scope, reader_.peekPosition(0), expression));
}

// return := "return" [ expression ] ";"
Ref<Statement> StatementParser::parseReturn(Scope& scope) {
    Position position = reader_.nextPosition();
    reader_.skipToken();
    Ref<Expression> value;
    if (reader_.peekKind(0) == TokenKind::semicolon) {
        reader_.skipToken();
    } else {
        value = ExpressionParser(reader_, scope).parseExpression();
        if (!value) {
            error("Syntax error: expression expected after \"return\".");
            return {};
        }
        bool ended = reader_.peekKind(0) == TokenKind::semicolon;
        reader_.skipToken();
        if (!ended) error("Syntax error: \";\" expected after \"return <expression>\".");
    }
    return added(scope, makeRef<ReturnStatement>(&scope, position, value));
}

// condition := "(" expression ")"
Ref<Expression> StatementParser::parseCondition(Scope& scope, const char* keyword) {
    // The messages of if and while differ in more than the keyword.
    bool isIf = keyword[0] == 'i';
    bool opened = reader_.peekKind(0) == TokenKind::leftParenthesis;
    reader_.skipToken();
    if (!opened) {
        error(isIf ? "Syntax error: \"(\" expected after \"if\"." : "Syntax error: \"(\" expected after \"while\".");
        return {};
    }
    Ref<Expression> condition = ExpressionParser(reader_, scope).parseExpression();
    if (!condition) {
        error(isIf ? "Error: condition expected after \"if (\"" : "Error: condition expected after \"while (\".");
        return {};
    }
    bool closed = reader_.peekKind(0) == TokenKind::rightParenthesis;
    reader_.skipToken();
    if (!closed) {
        error(isIf ? "Syntax error: \")\" expected after \"if (<condition>\""
                   : "Syntax error: \")\" expected after \"while (<condition>\".");
        return {};
    }
    return condition;
}

// if := "if" condition sub-statement [ "else" sub-statement ]
Ref<Statement> StatementParser::parseIf(Scope& scope) {
    Position position = reader_.nextPosition();
    reader_.skipToken();
    Ref<Expression> condition = parseCondition(scope, "if");
    if (!condition) return {};
    Ref<Statement> thenStatement = parseSubStatement(scope);
    if (abandoned_) return {};
    if (!thenStatement) {
        error("Error: statement expected after \"if ()\"");
        return {};
    }
    Ref<Statement> elseStatement;
    if (reader_.peekKind(0) == TokenKind::elseKeyword) {
        reader_.skipToken();
        elseStatement = parseSubStatement(scope);
        if (abandoned_) return {};
        if (!elseStatement) {
            error("Error: statement expected after \"else\"");
            return {};
        }
    }
    return added(scope, makeRef<IfStatement>(&scope, position, condition, thenStatement, elseStatement));
}

// while := "while" condition sub-statement
Ref<Statement> StatementParser::parseWhile(Scope& scope) {
    Position position = reader_.nextPosition();
    reader_.skipToken();
    Ref<Expression> condition = parseCondition(scope, "while");
    if (!condition) return {};
    Ref<Statement> body = parseSubStatement(scope);
    if (abandoned_) return {};
    if (!body) {
        error("Error: statement expected after \"while ()\".");
        return {};
    }
    return added(scope, makeRef<WhileStatement>(&scope, position, condition, body));
}

// sub-statement := block | statement, in a scope of its own either way
Ref<Statement> StatementParser::parseSubStatement(Scope& scope) {
    auto subScope = makeRef<LocalScope>(scope);
    if (reader_.peekKind(0) == TokenKind::leftBrace) return parseBlock(scope, subScope);
    Position position = reader_.nextPosition();
    if (!parseStatement(*subScope) || abandoned_) return {};
    return makeRef<Block>(&scope, position, subScope);
}

// block := "{" { statement } "}"
Ref<Block> StatementParser::parseBlock(Scope& enclosing, const Ref<LocalScope>& blockScope) {
    if (reader_.peekKind(0) != TokenKind::leftBrace) {
        reader_.messageAtNextToken(false, "Syntax error: \"{\" expected; \"", reader_.tokenAhead(0),
                                   "\" found instead.");
        return {};
    }
    Position position = reader_.nextPosition();
    reader_.skipToken();
    parsing::NestingLevel open(openBlocks_);
    auto block = makeRef<Block>(&enclosing, position, blockScope);
    if (reader_.peekKind(0) == TokenKind::rightBrace) {
        reader_.skipToken();
        return block;
    }
    while (!reader_.atEnd()) {
        Ref<Statement> statement = parseStatement(*blockScope);
        if (abandoned_) {
            // The skipping stopped before this block's "}" when it is the
            // outermost one; inner ones had theirs skipped.
            if (openBlocks_ > 1) return {};
            abandoned_ = false;
        } else if (!statement) {
            // Peeked first, so that the message stands at the token it names.
            util::String next = reader_.peekToken(0);
            reader_.messageAtNextToken(false, "Syntax error: statement expected instead of \"", next, "\".");
            return block;
        }
        if (reader_.peekKind(0) == TokenKind::rightBrace) {
            reader_.skipToken();
            return block;
        }
    }
    // Every block open at the end of the text misses its "}"; one message
    // says it.
    if (!endOfFileReported_) error("Syntax error: \"}\" expected; end of file found instead.");
    endOfFileReported_ = true;
    return block;
}

// Skips what is left of the outermost block's contents, braces balanced:
// the blocks still open inside it lose their "}" here, as every level gives
// up without looking for it.
void StatementParser::abandon() {
    if (abandoned_) return;
    abandoned_ = true;
    reader_.messageAtNextToken(false, "Syntax error: statements nested more than ", maximumNesting,
                               " levels deep.");
    int open = openBlocks_ - 1;
    while (!reader_.atEnd()) {
        util::String token = reader_.peekToken(0);
        if (is(token, "}")) {
            if (open == 0) return;
            --open;
        } else if (is(token, "{")) {
            ++open;
        }
        reader_.nextToken();
    }
}
