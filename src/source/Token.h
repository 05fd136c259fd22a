#pragma once
// Where a piece of the program comes from, and the tokens the parser reads.

#include "util/String.h"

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

struct Token {
    util::String text;  // never empty
    Position position;  // where the token starts
};
