#pragma once
// Where a piece of the program comes from, and the tokens the parser reads.

#include "util/String.h"

class SourceReader;

// A place in a source file. Lines count from 1; a token's column is one past
// the 1-based column of its first character (the reader has already read that
// character when it takes the position). Things that come from no source text,
// such as the built-in functions, sit at the internal position:
// "internal", line 0, column 0.
struct Position {
    SourceReader* reader = nullptr;  // not owned; the reader that produced it
    util::String fileName;           // absent when the file has no name
    int line = 0;
    int column = 0;
};

struct Token {
    util::String text;  // never empty
    Position position;  // where the token starts
};
