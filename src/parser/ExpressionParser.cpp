#include "parser/ExpressionParser.h"

#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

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


// The level of a binary operator (0 logical to 3 multiplicative) and its
// code; -1 for any other token. Every operand asks about the token after it.
struct BinaryOperator {
    int level;
    Operator op;
};

BinaryOperator binaryOperator(TokenKind kind) {
    switch (kind) {
    case TokenKind::orOperator: return {0, Operator::Or};
    case TokenKind::andOperator: return {0, Operator::And};
    case TokenKind::equal: return {1, Operator::Equal};
    case TokenKind::notEqual: return {1, Operator::NotEqual};
    case TokenKind::greater: return {1, Operator::Greater};
    case TokenKind::greaterEqual: return {1, Operator::GreaterEqual};
    case TokenKind::less: return {1, Operator::Less};
    case TokenKind::lessEqual: return {1, Operator::LessEqual};
    case TokenKind::plus: return {2, Operator::Add};
    case TokenKind::minus: return {2, Operator::Subtract};
    case TokenKind::times: return {3, Operator::Multiply};
    case TokenKind::divide: return {3, Operator::Divide};
    default: return {-1, Operator::Add};
    }
}

// A type that a cast can make: every type name but void.
bool isCastTarget(std::string_view token) {
    std::optional<Type> type = typeNamed(token);
    return type && *type != Type::Void;
}

// A token that can begin a unary operand.
bool startsOperand(TokenKind kind) {
    return isWord(kind) || kind == TokenKind::number || kind == TokenKind::leftParenthesis ||
           kind == TokenKind::minus || kind == TokenKind::not_;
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
    if (reader_.peekKind(0) != TokenKind::assign) return left;
    Position position = reader_.peekPosition(0);
    reader_.skipToken();
    Ref<Expression> right = parseAssignment();
    if (abandoned_) return {};
    if (!right) {
        reportMissingRight();
        return left;
    }
    return bounded(makeRef<BinaryExpression>(&scope_, position, left, right, Operator::Assign));
}

// logical, comparison, additive, multiplicative: operand { operator operand },
// grouped to the left, for every level from the tightest one out to level.
// One loop climbs the levels, rather than a call for each of them, since
// nearly every operand is followed by no operator at all. A missing right
// operand ends its level: the level looser than it goes on from there.
Ref<Expression> ExpressionParser::parseBinary(Level level) {
    Ref<Expression> left = parseUnary();
    if (!left || abandoned_) return {};
    BinaryOperator next = binaryOperator(reader_.peekKind(0));
    // Nearly every operand: no operator of this level or a tighter one.
    if (next.level < static_cast<int>(level)) return left;
    for (int current = static_cast<int>(Level::Multiplicative); current >= static_cast<int>(level); --current) {
        if (next.level != current) continue;
        Position position = reader_.peekPosition(0);
        do {
            reader_.skipToken();
            Ref<Expression> right = current == static_cast<int>(Level::Multiplicative)
                                        ? parseUnary()
                                        : parseBinary(static_cast<Level>(current + 1));
            if (abandoned_) return {};
            if (!right) {
                reportMissingRight();
                next = binaryOperator(reader_.peekKind(0));
                break;
            }
            left = bounded(makeRef<BinaryExpression>(&scope_, position, left, right, next.op));
            if (!left) return {};
            next = binaryOperator(reader_.peekKind(0));
        } while (next.level == current);
    }
    return left;
}

// unary := "(" expression ")" | "-" unary | "!" unary | "true" | "false"
//        | number | name | name "(" arguments ")" | typename "(" expression ")"
Ref<Expression> ExpressionParser::parseUnary() {
    TokenKind kind = reader_.peekKind(0);
    switch (kind) {
    case TokenKind::leftParenthesis: return parseParenthesised();
    case TokenKind::minus: return parsePrefixed('-');
    case TokenKind::not_: return parsePrefixed('!');
    case TokenKind::trueKeyword:
    case TokenKind::falseKeyword: {
        Position position = reader_.nextPosition();
        reader_.skipToken();
        return makeRef<ConstantExpression>(&scope_, position, Type::Bool, kind == TokenKind::trueKeyword ? 1 : 0);
    }
    case TokenKind::number: return parseNumber();
    default: return isWord(kind) ? parseName() : Ref<Expression>();
    }
}

// "(" expression ")": no node of its own.
Ref<Expression> ExpressionParser::parseParenthesised() {
    reader_.skipToken();
    bool typeAlone = isCastTarget(reader_.peekText(0)) && reader_.peekKind(1) == TokenKind::rightParenthesis;
    Ref<Expression> inner = parseExpression();
    if (abandoned_) return {};
    if (reader_.peekKind(0) == TokenKind::rightParenthesis) {
        reader_.skipToken();
    } else {
        reader_.messageAtNextToken(false, "Syntax error: \")\" expected instead of \"", reader_.tokenAhead(0),
                                   "\".");
        return inner;
    }
    // "(int)x": the type name reads as a variable, whose error explains the
    // cast; the operand after it gives errors of its own.
    if (typeAlone && startsOperand(reader_.peekKind(0)))
        if (Ref<VariableExpression> name = inner.as<VariableExpression>()) name->markWrittenAsCast();
    return inner;
}

// "-" unary | "!" unary
Ref<Expression> ExpressionParser::parsePrefixed(char op) {
    parsing::NestingLevel level(nesting_);
    if (tooDeep()) return {};
    Position position = reader_.nextPosition();
    reader_.skipToken();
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
    if (reader_.peekKind(0) != TokenKind::leftParenthesis) return makeRef<VariableExpression>(&scope_, position, name);
    std::optional<Type> target = typeNamed(name.view());
    if (!target) {
        std::vector<Ref<Expression>> arguments = parseArgumentList();
        if (abandoned_) return {};
        return bounded(makeRef<CallExpression>(&scope_, position, name, std::move(arguments)));
    }
    reader_.skipToken();
    Ref<Expression> operand = parseExpression();
    if (abandoned_) return {};
    if (reader_.peekKind(0) == TokenKind::rightParenthesis) {
        reader_.skipToken();
    } else {
        reader_.messageAtNextToken(false, "Syntax Error: \")\" expected after type cast expression.");
    }
    if (!operand) return {};
    return bounded(makeRef<CastExpression>(&scope_, position, *target, operand));
}

// arguments := "(" [ expression { "," expression } ] ")"
std::vector<Ref<Expression>> ExpressionParser::parseArgumentList() {
    std::vector<Ref<Expression>> arguments;
    reader_.skipToken();
    if (reader_.peekKind(0) == TokenKind::rightParenthesis) {
        reader_.skipToken();
        return arguments;
    }
    // Enough for nearly every call, so that a list is allocated once.
    arguments.reserve(6);
    // The token before a missing argument: the first one of the list, or ",".
    util::String first = reader_.peekToken(0);
    for (;;) {
        Ref<Expression> argument = parseExpression();
        if (abandoned_) return arguments;
        if (!argument) {
            reader_.messageAtNextToken(false, "Syntax error: expression expected instead of \"",
                                       arguments.empty() ? first : util::String(","), "\".");
            return arguments;
        }
        arguments.push_back(std::move(argument));
        TokenKind separator = reader_.peekKind(0);
        if (separator == TokenKind::rightParenthesis) {
            reader_.skipToken();
            return arguments;
        }
        if (separator != TokenKind::comma) {
            util::String text = reader_.nextToken();
            reader_.messageAtNextToken(false, "Syntax error: \",\" or \")\" expected instead of \"", text,
                                       "\".");
            return arguments;
        }
        reader_.skipToken();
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

Ref<Expression> ExpressionParser::bounded(Ref<Expression> node) {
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
        TokenKind kind = reader_.peekKind(0);
        if (kind == TokenKind::semicolon || kind == TokenKind::leftBrace || kind == TokenKind::rightBrace) return;
        reader_.skipToken();
    }
}
