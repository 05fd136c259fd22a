#pragma once
// Recursive descent over the expression grammar, levels of binding loosest
// first (the four binary levels are climbed in one loop):
//
//   expression     := assignment
//   assignment     := logical [ "=" assignment ]
//   logical        := comparison { ("||" | "&&") comparison }
//   comparison     := additive { ("==" | "!=" | ">" | ">=" | "<" | "<=") additive }
//   additive       := multiplicative { ("+" | "-") multiplicative }
//   multiplicative := unary { ("*" | "/") unary }
//   unary          := "(" expression ")" | "-" unary | "!" unary | "true" | "false"
//                   | number | name | name "(" arguments ")" | typename "(" expression ")"
//
// Every node of a binary chain carries the position of the chain's first
// operator; unary nodes the position of their operator, everything else the
// position of its first token. Types are checked by the nodes, not here.
//
// Nesting is bounded: past maximumNesting levels of parentheses, unary
// operators or assignments, or a tree more than maximumNesting nodes high,
// the expression is abandoned with one error, the rest of it (up to ";", "{"
// or "}") is skipped and the caller gets a placeholder of unknown type, which
// no later check reports again. So no source can exhaust the stack here or in
// the recursive passes over the tree.

#include <vector>

#include "util/Ref.h"
#include "util/String.h"

class Expression;
class Scope;
class SourceReader;

class ExpressionParser {
public:
    static constexpr int maximumNesting = 1000;

    // Nodes are made in scope; tokens come from reader, which also reports.
    ExpressionParser(SourceReader& reader, Scope& scope) : reader_(reader), scope_(scope) {}

    // Empty when there is no expression; the offending token has then been
    // taken and reported.
    Ref<Expression> parseExpression();
    // Called with "(" as the next token; takes the list up to its ")".
    std::vector<Ref<Expression>> parseArgumentList();

private:
    enum class Level { Logical, Comparison, Additive, Multiplicative };

    Ref<Expression> parseAssignment();
    // The binary levels from level to the tightest one.
    Ref<Expression> parseBinary(Level level);
    Ref<Expression> parseUnary();
    Ref<Expression> parseParenthesised();
    Ref<Expression> parsePrefixed(char op);
    Ref<Expression> parseNumber();
    Ref<Expression> parseName();

    void reportMissingRight();
    // Whether the current nesting passes the limit; abandons if it does.
    bool tooDeep();
    // node, or empty with the expression abandoned when it is too high.
    Ref<Expression> bounded(Ref<Expression> node);
    void abandon();
    void skipAbandoned();

    SourceReader& reader_;
    Scope& scope_;
    int nesting_ = 0;
    bool abandoned_ = false;
};
