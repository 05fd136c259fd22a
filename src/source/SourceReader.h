#pragma once
// Turns an ORV source text into a queue of positioned tokens for the parser,
// running "#" directive lines at the moment reading reaches them, and prints
// and counts every message about the source.
//
// The file is read whole, once, when the reader is made; every later reading
// of the source (a function read again, the whole source compiled again)
// takes that text, so that a file saved meanwhile cannot mix two versions
// into one font. Tokens are read only as far as the parser looks ahead. A
// lone carriage return ends a line as a line feed does: the text keeps it as
// a line feed, so that every scan and count knows one line end. A NUL byte
// before the end of the file is an error at its place, where the text then
// ends; NUL bytes that only pad the end of the file are no part of the text.

#include "source/Token.h"
#include "util/Ref.h"
#include "util/String.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The whole text of a source as it was read, shared by every reader of it.
using SourceText = std::shared_ptr<const std::string>;

// What a message is: only errors and warnings are counted.
enum class MessageKind : std::uint8_t { error, warning, note };

class SourceReader : public util::Object {
public:
    // Reads fileName whole; throws the util::String
    // "Error: couldn't open file." when it cannot be opened or read.
    SourceReader(const util::String& fileName, int errorLimit);
    // Reads input whole (nothing without one); fileName only labels the
    // positions and messages.
    SourceReader(const util::String& fileName, std::unique_ptr<std::istream> input, int errorLimit);
    // Reads a text another reader has read.
    SourceReader(const util::String& fileName, SourceText text, int errorLimit);
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;
    ~SourceReader() override;

    // --- Token queue -------------------------------------------------------

    // Removes the front token and returns its text; absent at the end of the text.
    util::String nextToken() {
        if (queueLength_ == 0 && !fillQueue(1)) return util::String();
        util::String text = std::move(queued(0).text);
        popFront();
        return text;
    }
    // Removes the front token, if there is one, when its text is not needed.
    void skipToken() {
        if (queueLength_ == 0 && !fillQueue(1)) return;
        queued(0).text = util::String();
        popFront();
    }
    // Text of the k-th token from the front (0 = the next one) without removing
    // anything; absent when the text ends before it.
    util::String peekToken(std::size_t k) {
        if (k < queueLength_) return queued(k).text;
        if (k == SIZE_MAX || !fillQueue(k + 1)) return util::String();
        return queued(k).text;
    }
    // The same as a view, valid until the queue next changes: for a test
    // of the text that keeps nothing of it.
    std::string_view peekText(std::size_t k) {
        if (k < queueLength_) return queued(k).text.view();
        if (k == SIZE_MAX || !fillQueue(k + 1)) return {};
        return queued(k).text.view();
    }
    // Kind of the k-th token from the front; TokenKind::end when the text
    // ends before it.
    TokenKind peekKind(std::size_t k) {
        if (k < queueLength_) return queued(k).kind;
        if (k == SIZE_MAX || !fillQueue(k + 1)) return TokenKind::end;
        return queued(k).kind;
    }
    // Position of the k-th token from the front, or the reading point when the
    // text ends before it.
    Position peekPosition(std::size_t k) {
        if (k < queueLength_) return positionOf(queued(k));
        if (k == SIZE_MAX || !fillQueue(k + 1)) return readingPosition();
        return positionOf(queued(k));
    }
    // Removes n tokens that the caller has peeked (fewer if the queue is shorter).
    void dropTokens(std::size_t n);
    // True when the queue is empty and the text holds no further token.
    bool atEnd() { return queueLength_ == 0 && !fillQueue(1); }
    // Position of the front token, or the reading point when the queue is empty.
    Position nextPosition() const { return queueLength_ == 0 ? readingPosition() : positionOf(queued(0)); }
    // The reading point: one past the last character read.
    Position readingPosition() const {
        if (runEndSeen_) return positionPastRunEnd();
        return Position{const_cast<SourceReader*>(this), clamped(line_), clamped(column_)};
    }

    // --- Bodies read apart --------------------------------------------------
    //
    // A function body can be read on another thread from a copy of its text,
    // when the text shows plainly where the body ends.

    // With a "{" just read as the only token queued: when the text from it
    // to its matching "}", braces in comments not counted, holds no "#" (a
    // directive) and no NUL, text is set to it (valid until the next read)
    // and start to the position of the "{", and reading goes on after the
    // "}". Otherwise, such as at the end of the text or past 64 KB, it
    // returns false and the reading is as it was.
    bool takeBlock(std::string_view& text, Position& start);
    // With only a type name queued: queues the four tokens of "name ( ) {"
    // that follow it, as reading them one by one would, when the text holds
    // just those, with white space but no comment between them, in the
    // block. A glyph function's header is read so for every glyph. False,
    // with nothing read, otherwise.
    bool readFunctionHead();
    // Reads text instead, whose first character stands at start as
    // takeBlock gave it: the tokens and their positions are those the text
    // gave where it was taken. Nothing queued stays; the counts do.
    void readFrom(std::string_view text, const Position& start);

    // The text this reader was made on, as every reader of it sees it (line
    // ends as line feeds, no NUL bytes at its end).
    const SourceText& text() const { return source_; }
    // Reads the text again from the byte at offset, which stands on line and
    // at the 1-based column given. Nothing queued stays; the counts do.
    void readAt(std::size_t offset, int line, int column);

    // Makes text the record that the tokens of its bytes share from now on,
    // unless they already share one: a name declared before the reading,
    // such as a built-in function's, then compares with the names read by
    // its record alone.
    void shareText(const util::String& text);

    // --- Diagnostics -------------------------------------------------------
    //
    // A message counts, prints the prefix "file(l.L c.C): error: " (or
    // ": warning: ", or ": note: "), then its pieces one after the other,
    // then a line feed, and flushes, so that every message is out before
    // work goes on. A piece is anything the stream can write, or a function
    // of the stream that writes it (for a signature or an expression printed
    // in place). The error that passes the limit throws
    // TooManyErrorsException instead of printing anything. A note says more
    // about the message before it, such as what the user may have meant; it
    // is counted as neither an error nor a warning.

    template <class... Pieces>
    void message(const Position& position, MessageKind kind, const Pieces&... pieces) {
        writeMessage(startMessage(position, kind), pieces...);
    }
    template <class... Pieces>
    void message(const Position& position, bool isWarning, const Pieces&... pieces) {
        message(position, isWarning ? MessageKind::warning : MessageKind::error, pieces...);
    }
    template <class... Pieces>
    void note(const Position& position, const Pieces&... pieces) {
        message(position, MessageKind::note, pieces...);
    }
    // At the next token the reader has not handed out.
    template <class... Pieces>
    void messageAtNextToken(bool isWarning, const Pieces&... pieces) {
        message(nextPosition(), isWarning, pieces...);
    }
    // A piece: the text of the k-th token ahead, looked up only as the
    // message is written, so that the message's position is the one the
    // reader had before.
    auto tokenAhead(std::size_t k) {
        return [this, k](std::ostream& out) { out << peekToken(k); };
    }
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
    static SourceText textOf(std::istream& input);
    bool fillBuffer();
    // Copies up to most bytes of the text not yet in a block to into.
    std::size_t readSource(char* into, std::size_t most);
    // At a NUL byte inside a block: the error, and the end of the text.
    void strayNul();
    int readChar() {
        if (bufferPosition_ < bufferEnd_) {
            auto c = static_cast<unsigned char>(buffer_[bufferPosition_]);
            if (c != 0) {
                ++bufferPosition_;
                countPosition(c);
                return c;
            }
        }
        return readCharSlowly();
    }
    int readCharSlowly();
    int peekChar();
    // Tabs are a fixed step of four, not a tab stop.
    static void countPosition(unsigned char c, std::uint64_t& line, std::uint64_t& column) {
        if (c == '\n') {
            column = 1;
            ++line;
        } else {
            column += c == '\t' ? 4 : 1;
        }
    }
    void countPosition(unsigned char c) { countPosition(c, line_, column_); }
    // The counts go on past INT_MAX in 64 bits; positions stop at INT_MAX.
    static int clamped(std::uint64_t count) {
        return count > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
    }

    Position positionPastRunEnd() const;
    Position positionOf(const Token& token) const {
        return Position{const_cast<SourceReader*>(this), token.line, token.column};
    }
    bool fillQueue(std::size_t size);
    // The steps of reading one token, inlined into fillQueue(): every token
    // goes through them, and as calls they cost about as much as their work.
    [[gnu::always_inline]] inline bool readToken();
    [[gnu::always_inline]] inline int startToken();
    [[gnu::always_inline]] inline void readRun(const bool (&inClass)[256], Token& token);
    // padded: data lies in the block, so the eight bytes from data on may be read.
    [[gnu::always_inline]] inline void shareText(const char* data, std::size_t length, Token& token, bool padded);
    int readDirectives();
    void skipLineComment();
    void skipBlockComment();
    void readLongRun(const bool (&inClass)[256], std::size_t begin, Token& token);
    static TokenKind kindOf(const char* data, std::size_t length);
    void growTexts();
    Token& queued(std::size_t k) { return queue_[(queueFront_ + k) & queueMask_]; }
    const Token& queued(std::size_t k) const { return queue_[(queueFront_ + k) & queueMask_]; }
    // The free place at the back of the queue.
    Token& queueSlot() {
        if (queueLength_ > queueMask_) growQueue();
        return queued(queueLength_);
    }
    void growQueue();
    void popFront() {
        queueFront_ = (queueFront_ + 1) & queueMask_;
        --queueLength_;
    }
    void readDirective(const Position& position);
    int skipContinuation();

    void writePosition(std::ostream& out, const Position& position);
    // Counts the message and prints its prefix.
    std::ostream& startMessage(const Position& position, MessageKind kind);
    static void endMessage(std::ostream& out);
    template <class Piece>
    static void writePiece(std::ostream& out, const Piece& piece) {
        if constexpr (std::is_invocable_v<const Piece&, std::ostream&>)
            piece(out);
        else
            out << piece;
    }
    template <class... Pieces>
    static void writeMessage(std::ostream& out, const Pieces&... pieces) {
        (writePiece(out, pieces), ...);
        endMessage(out);
    }

    util::String fileName_;
    SourceText source_;
    std::size_t sourceAt_ = 0;  // the first byte of the text not yet in a block
    // One block of the text and a NUL after it (and room for a word read
    // from its last bytes), so that a scan stops at the
    // end of the block without testing for it: a NUL before bufferEnd_ is
    // a NUL byte of the text, the one at bufferEnd_ the end of the block.
    std::vector<char> buffer_;
    std::size_t bufferPosition_ = 0;
    std::size_t bufferEnd_ = 0;
    bool ended_ = false;  // the end of the file or a NUL byte was reached
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 1;
    // The character that ended the last name or number is seen, which puts
    // the reading point past it, but not yet read: it is the next one.
    bool runEndSeen_ = false;

    // A ring whose size is a power of two, so that a token stays where it
    // was read until the parser takes it.
    std::vector<Token> queue_ = std::vector<Token>(8);
    std::size_t queueMask_ = 7;  // the size of the ring less one
    std::size_t queueFront_ = 0;
    std::size_t queueLength_ = 0;
    // Texts of the short tokens read so far, with their kinds, an
    // open-addressed table whose size is a power of two: a program repeats
    // its names, numbers and punctuation so often that sharing one record per
    // distinct text saves an allocation and a classification for nearly
    // every token.
    // The hash tells texts of up to eight bytes apart by itself.
    struct SharedText {
        util::String text;
        std::uint64_t hash = 0;
        TokenKind kind = TokenKind::other;
    };
    std::vector<SharedText> texts_ = std::vector<SharedText>(1024);
    std::size_t textsMask_ = 1023;  // the size of the table less one
    std::size_t textCount_ = 0;
    // The one-character tokens, most of all the punctuation, by character.
    SharedText singles_[256];
    std::string text_;      // token astride two blocks, or directive name, being built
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
