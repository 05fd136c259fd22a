#pragma once
// Where a piece of the program comes from, and the tokens the parser reads.

#include "util/String.h"

#include <cstdint>

class SourceReader;

// A place in a source file. Lines count from 1; a token's column is one past
// the 1-based column of its first character (the reader has already read that
// character when it takes the position). Things that come from no source text,
// such as the built-in functions, sit at the internal position: line 0,
// column 0, which messages show as "internal(l.0 c.0)". The file name is the
// reader's, not a copy: every token and node holds a position, so it stays
// small and trivially copied.
struct Position {
    SourceReader* reader = nullptr;  // not owned; the reader that produced it
    int line = 0;
    int column = 0;

    // No source line is 0, since lines count from 1.
    bool isInternal() const { return line == 0; }
};

// What a token is, decided once for each distinct text as the reader shares
// it, so that the parser tests a byte where it would compare texts.
enum class TokenKind : std::uint8_t {
    end,     // no token: the text ends before it
    other,   // any token not named below
    name,    // a letter or "_" first, and no keyword
    number,  // a digit first, or "." then a digit
    // Punctuation.
    leftParenthesis,
    rightParenthesis,
    comma,
    semicolon,
    leftBrace,
    rightBrace,
    assign,  // "="
    not_,    // "!"
    // The binary operators, "-" also the negation.
    orOperator,
    andOperator,
    equal,
    notEqual,
    greater,
    greaterEqual,
    less,
    lessEqual,
    plus,
    minus,
    times,
    divide,
    // Keywords: words, so they also start a name where a name is asked for.
    // They come last, which isWord() counts on.
    trueKeyword,
    falseKeyword,
    constKeyword,
    inlineKeyword,
    returnKeyword,
    ifKeyword,
    whileKeyword,
    elseKeyword,
};

// A name or a keyword: what starts with a letter or "_".
inline bool isWord(TokenKind kind) { return kind == TokenKind::name || kind >= TokenKind::trueKeyword; }

// As the reader queues it: every token of a queue is its reader's, so the
// reader is not kept with each.
struct Token {
    util::String text;  // never empty
    int line = 0;       // where the token starts, as in its Position
    int column = 0;
    TokenKind kind = TokenKind::end;
};
