#pragma once
// The bodies of glyph functions read on several threads. Most of a program
// is glyph functions, and reading one body needs nothing but the names
// declared before it: so the reading in order only takes such a body's text
// and defines its function, and once the whole program has been read the
// bodies are read apart, each seeing only what was declared before it
// (Scope::DeclaredBefore), and made into code at once (EarlyCode.h).
//
// Reading apart must give what the reading in order gives. A body that
// draws any message, or does not end where its text did, says so; then the
// whole source must be read again in order, which the driver does. A clean
// body whose code cannot be made early (it has locals, or calls what is not
// defined yet) is read again on the parsing thread, in source order, and
// keeps its tree as it would have.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "source/Token.h"
#include "util/Ref.h"

class CallTargets;
class Function;
class Program;
class SourceFile;

class BodiesApart {
public:
    // Keeps a copy of the body's text, which starts at start.
    void add(const Ref<Function>& function, std::string_view text, const Position& start);
    bool empty() const { return bodies_.empty(); }

    // Reads every body into its function; source is the program's, read to
    // its end. madeEarly counts the functions whose code the threads made.
    // False when some body drew a message or did not end where its text
    // did. Lets the texts go.
    bool read(Program& program, SourceFile& source, int& madeEarly);

private:
    struct Body {
        Ref<Function> function;
        std::string_view text;
        Position start;
    };
    enum class Outcome : unsigned char { early, inOrder, failed };

    static Outcome readOne(const Body& body, Program& program, SourceFile& reader, CallTargets& targets);
    static bool readInOrder(const Body& body, Program& program, SourceFile& source);

    std::vector<Body> bodies_;
    // The texts, one after the other in large blocks, so that the copies
    // cost no allocation each and no more than the text they hold.
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};
