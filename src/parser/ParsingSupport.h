#pragma once
// What the expression parser and the statement parser share. Private to
// parser/: nothing outside this folder includes it.

#include <string_view>

#include "util/String.h"

namespace parsing {

// Token comparisons without making a String of the literal.
inline bool is(const util::String& token, std::string_view text) { return token.view() == text; }

inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

inline bool startsName(const util::String& token) { return !token.isEmpty() && isLetter(token[0]); }

// One level of nesting for the lifetime of a recursive step, counted in the
// parser's own counter so that it can bound the depth.
class NestingLevel {
public:
    explicit NestingLevel(int& nesting) : nesting_(nesting) { ++nesting_; }
    ~NestingLevel() { --nesting_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    int& nesting_;
};

}  // namespace parsing
