#pragma once
// Turns an ORV source text into a queue of positioned tokens for the parser,
// running "#" directive lines at the moment reading reaches them, and prints
// and counts every message about the source.
//
// The text is read as bytes, once, front to back; tokens are read only as far
// as the parser looks ahead. A NUL byte ends the text just like the end of the
// file does.

#include "source/Token.h"
#include "util/Ref.h"
#include "util/String.h"

#include <cstddef>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class SourceReader : public util::Object {
public:
    // Opens fileName for reading; throws the util::String
    // "Error: couldn't open file." when it cannot be opened or read.
    SourceReader(const util::String& fileName, int errorLimit);
    // Reads from input; fileName only labels the positions and messages.
    SourceReader(const util::String& fileName, std::unique_ptr<std::istream> input, int errorLimit);
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;
    ~SourceReader() override;

    // --- Token queue -------------------------------------------------------

    // Removes the front token and returns its text; absent at the end of the text.
    util::String nextToken();
    // Text of the k-th token from the front (0 = the next one) without removing
    // anything; absent when the text ends before it.
    util::String peekToken(std::size_t k);
    // Position of the k-th token from the front, or the reading point when the
    // text ends before it.
    Position peekPosition(std::size_t k);
    // Removes n tokens that the caller has peeked (fewer if the queue is shorter).
    void dropTokens(std::size_t n);
    // True when the queue is empty and the text holds no further token.
    bool atEnd();
    // Position of the front token, or the reading point when the queue is empty.
    Position nextPosition() const;
    // The reading point: one past the last character read.
    Position readingPosition() const;

    // --- Diagnostics -------------------------------------------------------
    //
    // A message is started at a position, which counts it and prints the
    // prefix "file(l.L c.C): error: " (or ": warning: "); the caller writes the
    // text on the returned stream and then ends the line with endMessage().
    // The error that passes the limit throws TooManyErrorsException instead of
    // printing anything.

    std::ostream& startMessage(const Position& position, bool isWarning);
    std::ostream& startMessageAtNextToken(bool isWarning);
    // Line feed and flush, so that every message is out before work goes on.
    static void endMessage(std::ostream& out);
    // A whole message of one piece of text.
    void message(const Position& position, bool isWarning, const util::String& text);
    // Prints "    (see file(l.L c.C))" under a message that refers to an
    // earlier place, such as a first definition. Not counted.
    void relatedPosition(const Position& position);

    int errorCount() const { return errorCount_; }
    int warningCount() const { return warningCount_; }
    int errorLimit() const { return errorLimit_; }
    const util::String& fileName() const { return fileName_; }

    // Where messages go.
    virtual std::ostream& output();

protected:
    // Whether first and second form one operator token; asked only when first
    // is an operator start. The plain reader knows no such pairs.
    virtual bool isTwoCharacterOperator(unsigned char first, unsigned char second) const;
    // Runs one directive line "#name argument". The argument has its leading
    // blanks and trailing white space removed and is never empty (a lone blank
    // when nothing followed the name). The plain reader knows no directives.
    virtual void directive(const util::String& name, const util::String& argument,
                           const Position& position);

    void setOperatorStart(unsigned char c) { operatorStart_[c] = true; }

private:
    void fillClasses();
    void checkReadable();
    bool fillBuffer();
    int readChar();
    int peekChar();
    void giveBack(int c);
    void countPosition(unsigned char c);

    void skipSpaceAndComments();
    void skipLineComment();
    void skipBlockComment();
    bool readToken();
    bool fillQueue(std::size_t size);
    void readRun(bool (&inClass)[256]);
    void readDirective(const Position& position);
    int skipContinuation();

    void writePosition(std::ostream& out, const Position& position);

    util::String fileName_;
    std::unique_ptr<std::istream> input_;
    std::vector<char> buffer_;
    std::size_t bufferPosition_ = 0;
    std::size_t bufferEnd_ = 0;
    bool ended_ = false;  // the end of the file or a NUL byte was reached
    // Characters given back, last one on top; their position was counted
    // when they were first read.
    std::vector<unsigned char> givenBack_;
    int line_ = 1;
    int column_ = 1;

    std::deque<Token> queue_;
    std::string text_;      // token or directive name being built
    std::string argument_;  // directive argument being built

    int errorCount_ = 0;
    int warningCount_ = 0;
    int errorLimit_;

    bool identifierStart_[256] = {};
    bool identifierPart_[256] = {};
    bool numberStart_[256] = {};
    bool numberPart_[256] = {};
    bool operatorStart_[256] = {};
};
