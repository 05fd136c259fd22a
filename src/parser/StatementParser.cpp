#include "parser/StatementParser.h"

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
#include "parser/ReturnStatement.h"
#include "parser/VariableDefinition.h"
#include "parser/WhileStatement.h"
#include "source/SourceReader.h"

namespace {

bool is(const util::String& token, std::string_view text) { return token.view() == text; }

bool startsName(const util::String& token) {
    if (token.isEmpty()) return false;
    char c = token[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// One level for the lifetime of a recursive step.
class Nested {
public:
    explicit Nested(int& level) : level_(level) { ++level_; }
    ~Nested() { --level_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

private:
    int& level_;
};

}  // namespace

void StatementParser::error(const char* text) {
    reader_.messageAtNextToken(false, text);
}

Ref<Statement> StatementParser::added(Scope& scope, const Ref<Statement>& statement) {
    if (statement->isValid()) scope.addStatement(statement);
    return statement;
}

void StatementParser::expectCharacter(char c) {
    Position position = reader_.nextPosition();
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

StatementParser::DeclarationResult StatementParser::parseDeclaration(Scope& scope) {
    Position position = reader_.nextPosition();
    bool isConst = is(reader_.peekToken(0), "const");
    bool isInline = !isConst && is(reader_.peekToken(0), "inline");
    if (isConst || isInline) reader_.nextToken();

    std::optional<Type> type = typeNamed(reader_.peekToken(0).view());
    if (!type || !startsName(reader_.peekToken(1))) {
        if (isConst || isInline) {
            reader_.messageAtNextToken(false, "Syntax error: type expected instead of \"",
                                       reader_.tokenAhead(type ? 1 : 0), "\".");
        }
        return {};
    }
    reader_.nextToken();
    util::String name = reader_.nextToken();

    util::String next = reader_.peekToken(0);
    if (is(next, ";") || is(next, "=")) return parseVariable(scope, position, name, *type, isConst, isInline);
    if (is(next, "(")) return parseFunction(scope, position, name, *type, isInline);
    reader_.messageAtNextToken(false,
                               "Syntax error: \";\", \"=\" or \"(\" expected in variable definition or "
                               "function definition; found \"",
                               next, "\" instead.");
    return {};
}

// Called with ";" or "=" next.
StatementParser::DeclarationResult StatementParser::parseVariable(Scope& scope, const Position& position,
                                                                  const util::String& name, Type type,
                                                                  bool isConst, bool isInline) {
    bool initialised = is(reader_.nextToken(), "=");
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

// Called with "(" next.
StatementParser::DeclarationResult StatementParser::parseFunction(Scope& scope, const Position& position,
                                                                  const util::String& name, Type type,
                                                                  bool isInline) {
    reader_.nextToken();
    auto functionScope = makeRef<LocalScope>(scope);
    Position parameterPosition = reader_.peekPosition(0);
    std::vector<Parameter> parameters;
    std::vector<Ref<VariableDefinition>> variables;

    util::String token = reader_.nextToken();
    while (!is(token, ")")) {
        std::optional<Type> parameterType = typeNamed(token.view());
        if (!parameterType) {
            reader_.messageAtNextToken(false, "Syntax error: formal parameter type expected, \"", token,
                                       "\" found instead.");
            expectCharacter(')');
            break;
        }
        util::String parameterName = reader_.nextToken();
        Ref<VariableDefinition> variable;
        if (is(parameterName, ",") || is(parameterName, ")")) {
            token = parameterName;
            parameterName = util::String();
        } else if (!startsName(parameterName)) {
            reader_.messageAtNextToken(false, "Syntax error: formal parameter identifier expected, \"",
                                       parameterName, "\" found instead.");
            expectCharacter(')');
            break;
        } else {
            variable = makeRef<VariableDefinition>(functionScope.get(), parameterPosition, parameterName,
                                                   *parameterType, Ref<Expression>(), false);
            functionScope->addVariable(variable);
            token = reader_.nextToken();
        }
        parameters.push_back({*parameterType, parameterName});
        variables.push_back(variable);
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

    if (is(reader_.peekToken(0), ";")) {
        reader_.nextToken();
        auto prototype = makeRef<FunctionDeclaration>(&scope, position, name, type, std::move(parameters));
        scope.declareFunction(prototype);
        return {true, prototype};
    }
    Ref<Block> body = parseBlock(scope, functionScope);
    if (!body) return {true, {}};
    auto function = makeRef<Function>(&scope, position, name, type, std::move(parameters), std::move(variables),
                                      body, isInline);
    scope.defineFunction(function);
    return {true, function};
}

// ---------------------------------------------------------------------------
// Statements

Ref<Statement> StatementParser::parseStatement(Scope& scope) {
    Nested nested(nesting_);
    if (nesting_ > maximumNesting) {
        abandon();
        return {};
    }
    util::String first = reader_.peekToken(0);
    if (is(first, "{")) {
        Ref<Block> block = parseBlock(scope, makeRef<LocalScope>(scope));
        if (!block) return {};
        return added(scope, block);
    }
    if (is(first, "return")) return parseReturn(scope);
    if (is(first, "if")) return parseIf(scope);
    if (is(first, "while")) return parseWhile(scope);
    DeclarationResult declaration = parseDeclaration(scope);
    if (abandoned_) return {};
    if (declaration.parsed) return declaration.statement;
    return parseExpressionStatement(scope, first);
}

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

Ref<Statement> StatementParser::parseReturn(Scope& scope) {
    Position position = reader_.nextPosition();
    reader_.nextToken();
    Ref<Expression> value;
    if (is(reader_.peekToken(0), ";")) {
        reader_.nextToken();
    } else {
        value = ExpressionParser(reader_, scope).parseExpression();
        if (!value) {
            error("Syntax error: expression expected after \"return\".");
            return {};
        }
        if (!is(reader_.nextToken(), ";")) error("Syntax error: \";\" expected after \"return <expression>\".");
    }
    return added(scope, makeRef<ReturnStatement>(&scope, position, value));
}

Ref<Expression> StatementParser::parseCondition(Scope& scope, const char* keyword) {
    // The messages of if and while differ in more than the keyword.
    bool isIf = keyword[0] == 'i';
    if (!is(reader_.nextToken(), "(")) {
        error(isIf ? "Syntax error: \"(\" expected after \"if\"." : "Syntax error: \"(\" expected after \"while\".");
        return {};
    }
    Ref<Expression> condition = ExpressionParser(reader_, scope).parseExpression();
    if (!condition) {
        error(isIf ? "Error: condition expected after \"if (\"" : "Error: condition expected after \"while (\".");
        return {};
    }
    if (!is(reader_.nextToken(), ")")) {
        error(isIf ? "Syntax error: \")\" expected after \"if (<condition>\""
                   : "Syntax error: \")\" expected after \"while (<condition>\".");
        return {};
    }
    return condition;
}

Ref<Statement> StatementParser::parseIf(Scope& scope) {
    Position position = reader_.nextPosition();
    reader_.nextToken();
    Ref<Expression> condition = parseCondition(scope, "if");
    if (!condition) return {};
    Ref<Statement> thenStatement = parseSubStatement(scope);
    if (abandoned_) return {};
    if (!thenStatement) {
        error("Error: statement expected after \"if ()\"");
        return {};
    }
    Ref<Statement> elseStatement;
    if (is(reader_.peekToken(0), "else")) {
        reader_.nextToken();
        elseStatement = parseSubStatement(scope);
        if (abandoned_) return {};
        if (!elseStatement) {
            error("Error: statement expected after \"else\"");
            return {};
        }
    }
    return added(scope, makeRef<IfStatement>(&scope, position, condition, thenStatement, elseStatement));
}

Ref<Statement> StatementParser::parseWhile(Scope& scope) {
    Position position = reader_.nextPosition();
    reader_.nextToken();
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

Ref<Statement> StatementParser::parseSubStatement(Scope& scope) {
    auto subScope = makeRef<LocalScope>(scope);
    if (is(reader_.peekToken(0), "{")) return parseBlock(scope, subScope);
    Position position = reader_.nextPosition();
    if (!parseStatement(*subScope) || abandoned_) return {};
    return makeRef<Block>(&scope, position, subScope);
}

Ref<Block> StatementParser::parseBlock(Scope& enclosing, const Ref<LocalScope>& blockScope) {
    if (!is(reader_.peekToken(0), "{")) {
        reader_.messageAtNextToken(false, "Syntax error: \"{\" expected; \"", reader_.tokenAhead(0),
                                   "\" found instead.");
        return {};
    }
    Position position = reader_.nextPosition();
    reader_.nextToken();
    Nested open(openBlocks_);
    auto block = makeRef<Block>(&enclosing, position, blockScope);
    if (is(reader_.peekToken(0), "}")) {
        reader_.nextToken();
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
        if (is(reader_.peekToken(0), "}")) {
            reader_.nextToken();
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
