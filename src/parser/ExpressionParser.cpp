#include "parser/ExpressionParser.h"

#include <optional>
#include <ostream>
#include <string_view>

#include "lang/BinaryExpression.h"
#include "lang/CallExpression.h"
#include "lang/CastExpression.h"
#include "lang/ConstantExpression.h"
#include "lang/NegationExpression.h"
#include "lang/NotExpression.h"
#include "lang/VariableExpression.h"
#include "parser/NumberConstant.h"
#include "parser/ParsingSupport.h"
#include "parser/Scope.h"
#include "source/SourceReader.h"

namespace {

using parsing::is;
using parsing::startsName;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsNumber(const util::String& token) {
    if (token.isEmpty()) return false;
    if (isDigit(token[0])) return true;
    return token[0] == '.' && token.length() > 1 && isDigit(token[1]);
}

// The level of the binary operator whose token is first followed by second
// ('\0' for a one-character token) and its code; -1 for any other token.
// Every operand asks all four levels about the token after it, so this is a
// switch rather than a search.
int binaryOperator(char first, char second, Operator& op) {
    bool single = second == '\0';
    switch (first) {
    case '|': op = Operator::Or; return second == '|' ? 0 : -1;
    case '&': op = Operator::And; return second == '&' ? 0 : -1;
    case '=': op = Operator::Equal; return second == '=' ? 1 : -1;
    case '!': op = Operator::NotEqual; return second == '=' ? 1 : -1;
    case '>': op = single ? Operator::Greater : Operator::GreaterEqual; return single || second == '=' ? 1 : -1;
    case '<': op = single ? Operator::Less : Operator::LessEqual; return single || second == '=' ? 1 : -1;
    case '+': op = Operator::Add; return single ? 2 : -1;
    case '-': op = Operator::Subtract; return single ? 2 : -1;
    case '*': op = Operator::Multiply; return single ? 3 : -1;
    case '/': op = Operator::Divide; return single ? 3 : -1;
    default: return -1;
    }
}

// The operators of a left-associative level, and their codes.
bool operatorOf(int level, const util::String& token, Operator& op) {
    std::size_t length = token.length();
    if (length == 0 || length > 2) return false;
    Operator code = Operator::Add;
    if (binaryOperator(token[0], length == 2 ? token[1] : '\0', code) != level) return false;
    op = code;
    return true;
}

// A type that a cast can make: every type name but void.
bool isCastTarget(const util::String& token) {
    std::optional<Type> type = typeNamed(token.view());
    return type && *type != Type::Void;
}

// A token that can begin a unary operand.
bool startsOperand(const util::String& token) {
    return startsName(token) || startsNumber(token) || is(token, "(") || is(token, "-") || is(token, "!");
}

}  // namespace

// expression := assignment
Ref<Expression> ExpressionParser::parseExpression() {
    bool outermost = nesting_ == 0;
    Ref<Expression> result = parseAssignment();
    if (abandoned_) {
        if (!outermost) return {};
        abandoned_ = false;
        skipAbandoned();
        return makeRef<ConstantExpression>(&scope_, reader_.nextPosition(), Type::Unknown, 0);
    }
    if (!result) {
        util::String token = reader_.nextToken();
        reader_.messageAtNextToken(false, "Syntax error: expression expected instead of \"", token, "\".");
    }
    return result;
}

// assignment := logical [ "=" assignment ]
Ref<Expression> ExpressionParser::parseAssignment() {
    parsing::NestingLevel level(nesting_);
    if (tooDeep()) return {};
    Ref<Expression> left = parseBinary(Level::Logical);
    if (!left || abandoned_) return {};
    Position position = reader_.peekPosition(0);
    if (!is(reader_.peekToken(0), "=")) return left;
    reader_.nextToken();
    Ref<Expression> right = parseAssignment();
    if (abandoned_) return {};
    if (!right) {
        reportMissingRight();
        return left;
    }
    return bounded(makeRef<BinaryExpression>(&scope_, position, left, right, Operator::Assign));
}

// logical, comparison, additive, multiplicative: operand { operator operand },
// grouped to the left.
Ref<Expression> ExpressionParser::parseBinary(Level level) {
    Ref<Expression> left = parseOperand(level);
    if (!left || abandoned_) return {};
    Operator op = Operator::Add;
    if (!operatorOf(static_cast<int>(level), reader_.peekToken(0), op)) return left;
    Position position = reader_.peekPosition(0);
    do {
        reader_.nextToken();
        Ref<Expression> right = parseOperand(level);
        if (abandoned_) return {};
        if (!right) {
            reportMissingRight();
            return left;
        }
        left = bounded(makeRef<BinaryExpression>(&scope_, position, left, right, op));
        if (!left) return {};
    } while (operatorOf(static_cast<int>(level), reader_.peekToken(0), op));
    return left;
}

Ref<Expression> ExpressionParser::parseOperand(Level level) {
    if (level == Level::Multiplicative) return parseUnary();
    return parseBinary(static_cast<Level>(static_cast<int>(level) + 1));
}

// unary := "(" expression ")" | "-" unary | "!" unary | "true" | "false"
//        | number | name | name "(" arguments ")" | typename "(" expression ")"
Ref<Expression> ExpressionParser::parseUnary() {
    util::String token = reader_.peekToken(0);
    if (is(token, "(")) return parseParenthesised();
    if (is(token, "-") || is(token, "!")) return parsePrefixed(token[0]);
    if (is(token, "true") || is(token, "false")) {
        Position position = reader_.nextPosition();
        reader_.nextToken();
        return makeRef<ConstantExpression>(&scope_, position, Type::Bool, is(token, "true") ? 1 : 0);
    }
    if (startsNumber(token)) return parseNumber();
    if (startsName(token)) return parseName();
    return {};
}

// "(" expression ")": no node of its own.
Ref<Expression> ExpressionParser::parseParenthesised() {
    reader_.nextToken();
    bool typeAlone = isCastTarget(reader_.peekToken(0)) && is(reader_.peekToken(1), ")");
    Ref<Expression> inner = parseExpression();
    if (abandoned_) return {};
    if (is(reader_.peekToken(0), ")")) {
        reader_.nextToken();
    } else {
        reader_.messageAtNextToken(false, "Syntax error: \")\" expected instead of \"", reader_.tokenAhead(0),
                                   "\".");
        return inner;
    }
    // "(int)x": the type name reads as a variable, whose error explains the
    // cast; the operand after it gives errors of its own.
    if (typeAlone && startsOperand(reader_.peekToken(0)))
        if (Ref<VariableExpression> name = inner.as<VariableExpression>()) name->markWrittenAsCast();
    return inner;
}

// "-" unary | "!" unary
Ref<Expression> ExpressionParser::parsePrefixed(char op) {
    parsing::NestingLevel level(nesting_);
    if (tooDeep()) return {};
    Position position = reader_.nextPosition();
    reader_.nextToken();
    Ref<Expression> operand = parseUnary();
    if (abandoned_) return {};
    if (!operand) {
        reader_.messageAtNextToken(false, "Syntax error: expression expected instead of \"",
                                   reader_.tokenAhead(0), "\" after \"", op, "\".");
        return {};
    }
    if (op == '-') return bounded(makeRef<NegationExpression>(&scope_, position, operand));
    return bounded(makeRef<NotExpression>(&scope_, position, operand));
}

Ref<Expression> ExpressionParser::parseNumber() {
    Position position = reader_.nextPosition();
    util::String text = reader_.nextToken();
    NumberConstant number = readNumberConstant(text.view());
    if (!number.error.empty()) {
        reader_.messageAtNextToken(false, number.error);
    }
    return makeRef<ConstantExpression>(&scope_, position, number.type, static_cast<std::int32_t>(number.value));
}

// name | name "(" arguments ")" | typename "(" expression ")"
Ref<Expression> ExpressionParser::parseName() {
    Position position = reader_.nextPosition();
    util::String name = reader_.nextToken();
    if (!is(reader_.peekToken(0), "(")) return makeRef<VariableExpression>(&scope_, position, name);
    std::optional<Type> target = typeNamed(name.view());
    if (!target) {
        std::vector<Ref<Expression>> arguments = parseArgumentList();
        if (abandoned_) return {};
        return bounded(makeRef<CallExpression>(&scope_, position, name, std::move(arguments)));
    }
    reader_.nextToken();
    Ref<Expression> operand = parseExpression();
    if (abandoned_) return {};
    if (is(reader_.peekToken(0), ")")) {
        reader_.nextToken();
    } else {
        reader_.messageAtNextToken(false, "Syntax Error: \")\" expected after type cast expression.");
    }
    if (!operand) return {};
    return bounded(makeRef<CastExpression>(&scope_, position, *target, operand));
}

// arguments := "(" [ expression { "," expression } ] ")"
std::vector<Ref<Expression>> ExpressionParser::parseArgumentList() {
    std::vector<Ref<Expression>> arguments;
    reader_.nextToken();
    if (is(reader_.peekToken(0), ")")) {
        reader_.nextToken();
        return arguments;
    }
    // Enough for nearly every call, so that a list is allocated once.
    arguments.reserve(6);
    util::String before = reader_.peekToken(0);
    for (;;) {
        Ref<Expression> argument = parseExpression();
        if (abandoned_) return arguments;
        if (!argument) {
            reader_.messageAtNextToken(false, "Syntax error: expression expected instead of \"", before,
                                       "\".");
            return arguments;
        }
        arguments.push_back(argument);
        util::String separator = reader_.nextToken();
        if (is(separator, ")")) return arguments;
        if (!is(separator, ",")) {
            reader_.messageAtNextToken(false, "Syntax error: \",\" or \")\" expected instead of \"",
                                       separator, "\".");
            return arguments;
        }
        before = separator;
    }
}

void ExpressionParser::reportMissingRight() {
    reader_.messageAtNextToken(false, "Missing right element in binary expression; found \"",
                               reader_.tokenAhead(0), "\" instead.");
}

bool ExpressionParser::tooDeep() {
    if (nesting_ <= maximumNesting) return false;
    abandon();
    return true;
}

Ref<Expression> ExpressionParser::bounded(const Ref<Expression>& node) {
    if (node->height() <= maximumNesting) return node;
    abandon();
    return {};
}

void ExpressionParser::abandon() {
    if (abandoned_) return;
    abandoned_ = true;
    reader_.messageAtNextToken(false, "Syntax error: expression nested more than ", maximumNesting,
                               " levels deep.");
}

// No expression contains these tokens, so they end what is left of an
// abandoned one; the statement around it takes over from there.
void ExpressionParser::skipAbandoned() {
    while (!reader_.atEnd()) {
        util::String token = reader_.peekToken(0);
        if (is(token, ";") || is(token, "{") || is(token, "}")) return;
        reader_.nextToken();
    }
}
