#include "source/SourceReader.h"

#include "source/TooManyErrorsException.h"

#include <climits>
#include <fstream>
#include <iostream>
#include <istream>
#include <ostream>

namespace {

// Large enough that a huge source costs few reads, small enough to not matter.
constexpr std::size_t bufferSize = 64 * 1024;

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The counts only grow; saturating keeps an absurd input from overflowing them.
void increment(int& count, int step = 1) {
    count = count > INT_MAX - step ? INT_MAX : count + step;
}

}  // namespace

SourceReader::SourceReader(const util::String& fileName, int errorLimit)
    : fileName_(fileName), buffer_(bufferSize), errorLimit_(errorLimit) {
    fillClasses();
    auto file = std::make_unique<std::ifstream>(fileName.c_str(), std::ios::in | std::ios::binary);
    if (!file->is_open()) throw util::String("Error: couldn't open file.");
    input_ = std::move(file);
    // A directory opens like a file and fails only on the first read, so read
    // the first block now to report it the same way.
    fillBuffer();
    if (input_->bad()) throw util::String("Error: couldn't open file.");
}

SourceReader::SourceReader(const util::String& fileName, std::unique_ptr<std::istream> input,
                           int errorLimit)
    : fileName_(fileName), input_(std::move(input)), buffer_(bufferSize), errorLimit_(errorLimit) {
    fillClasses();
}

SourceReader::~SourceReader() = default;

void SourceReader::fillClasses() {
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        identifierStart_[c] = letter;
        identifierPart_[c] = letter || digit;
        numberStart_[c] = digit || c == '.';
        numberPart_[c] = letter || digit || c == '.';
    }
}

// --- Characters --------------------------------------------------------------

bool SourceReader::fillBuffer() {
    bufferPosition_ = 0;
    bufferEnd_ = 0;
    if (!input_) return false;
    input_->read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    bufferEnd_ = static_cast<std::size_t>(input_->gcount());
    return bufferEnd_ > 0;
}

// The next character without reading it; 0 at the end of the text.
int SourceReader::peekChar() {
    if (givenBack_ >= 0) return givenBack_;
    if (ended_) return 0;
    if (bufferPosition_ == bufferEnd_ && !fillBuffer()) {
        ended_ = true;
        return 0;
    }
    auto c = static_cast<unsigned char>(buffer_[bufferPosition_]);
    if (c == 0) ended_ = true;
    return c;
}

// readChar() past the end of the buffer or at a NUL byte; 0 at the end of
// the text, which leaves the reading point where it is.
int SourceReader::readCharSlowly() {
    int c = peekChar();
    if (c == 0) return 0;
    ++bufferPosition_;
    countPosition(static_cast<unsigned char>(c));
    return c;
}

Position SourceReader::readingPosition() const {
    return Position{const_cast<SourceReader*>(this), line_, column_};
}

// --- Tokens ------------------------------------------------------------------

// Takes the blanks that follow straight from the buffer, counting them as
// reading each would; the first other character stays unread.
void SourceReader::skipBlanks() {
    if (givenBack_ >= 0) {
        if (!isSpace(givenBack_)) return;
        givenBack_ = -1;
    }
    for (;;) {
        while (bufferPosition_ < bufferEnd_) {
            auto c = static_cast<unsigned char>(buffer_[bufferPosition_]);
            if (!isSpace(c)) return;
            ++bufferPosition_;
            countPosition(c);
        }
        if (peekChar() == 0) return;
    }
}

void SourceReader::skipSpaceAndComments() {
    for (;;) {
        skipBlanks();
        int c = readChar();
        while (isSpace(c)) c = readChar();
        if (c != '/') {
            giveBack(c);
            return;
        }
        int next = peekChar();
        if (next == '/') {
            readChar();
            skipLineComment();
        } else if (next == '*') {
            readChar();
            skipBlockComment();
        } else {
            giveBack(c);
            return;
        }
    }
}

void SourceReader::skipLineComment() {
    int c = readChar();
    while (c != '\n' && c != 0) c = readChar();
}

// The star of the opening "/*" may also start the closing pair, so "/*/" is a
// whole comment.
void SourceReader::skipBlockComment() {
    int previous = '*';
    for (;;) {
        int c = readChar();
        if (c == 0 || (previous == '*' && c == '/')) return;
        previous = c;
    }
}

// Appends the characters of the class that follow to text_; the first other
// character is read and given back, so the reading point ends past it. No
// class holds a line feed, a tab or NUL, so the run is taken from the buffer
// as a whole and only its length counted.
void SourceReader::readRun(const bool (&inClass)[256]) {
    if (givenBack_ >= 0) {
        if (!inClass[givenBack_]) return;
        text_ += static_cast<char>(readChar());
    }
    for (;;) {
        std::size_t begin = bufferPosition_;
        std::size_t end = begin;
        while (end < bufferEnd_ && inClass[static_cast<unsigned char>(buffer_[end])]) ++end;
        if (end > begin) {
            text_.append(buffer_.data() + begin, end - begin);
            bufferPosition_ = end;
            std::size_t length = end - begin;
            column_ = static_cast<std::size_t>(INT_MAX - column_) < length ? INT_MAX
                                                                            : column_ + static_cast<int>(length);
        }
        if (end < bufferEnd_ || ended_) break;
        // The run reaches the end of the buffer: it may go on in the next one.
        if (peekChar() == 0) return;
        if (!inClass[peekChar()]) break;
    }
    giveBack(readChar());
}

// Appends one token to the queue; false at the end of the text.
bool SourceReader::readToken() {
    skipSpaceAndComments();
    Position position = readingPosition();
    int c = readChar();
    while (c == '#') {
        readDirective(position);
        skipSpaceAndComments();
        position = readingPosition();
        c = readChar();
    }
    if (c == 0) return false;

    util::String text;
    if (identifierStart_[c] || numberStart_[c]) {
        text_.assign(1, static_cast<char>(c));
        // Suffixes and malformed numbers are the parser's business: 2abc is one token.
        readRun(identifierStart_[c] ? identifierPart_ : numberPart_);
        text = tokenText(text_.data(), text_.size());
    } else if (operatorStart_[c] &&
               isTwoCharacterOperator(static_cast<unsigned char>(c),
                                      static_cast<unsigned char>(peekChar()))) {
        char pair[2] = {static_cast<char>(c), static_cast<char>(readChar())};
        text = tokenText(pair, 2);
    } else {
        util::String& single = singles_[static_cast<unsigned char>(c)];
        if (single.isAbsent()) single = util::String(static_cast<char>(c));
        text = single;
    }
    if (queueLength_ == queue_.size()) {
        std::vector<Token> larger(queue_.size() * 2);
        for (std::size_t i = 0; i < queueLength_; ++i) larger[i] = std::move(queued(i));
        queue_.swap(larger);
        queueFront_ = 0;
    }
    Token& token = queued(queueLength_);
    token.text = std::move(text);
    token.position = std::move(position);
    ++queueLength_;
    return true;
}

namespace {

std::size_t hashOf(const char* data, std::size_t length) {
    std::size_t hash = 2166136261u;
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(data[i])) * 16777619u;
    return hash;
}

// Token texts are a few bytes long, shorter than a call of memcmp takes.
bool sameBytes(const util::String& text, const char* data, std::size_t length) {
    if (text.length() != length) return false;
    const char* bytes = text.data();
    for (std::size_t i = 0; i < length; ++i)
        if (bytes[i] != data[i]) return false;
    return true;
}

}  // namespace

util::String SourceReader::tokenText(const char* data, std::size_t length) {
    // Long texts seldom repeat; they are not worth a slot.
    constexpr std::size_t longestShared = 32;
    // Bounds the table for programs of countless distinct names.
    constexpr std::size_t mostShared = 1u << 16;
    if (length > longestShared) return util::String(data, length);
    std::size_t mask = texts_.size() - 1;
    for (std::size_t i = hashOf(data, length) & mask;; i = (i + 1) & mask) {
        util::String& slot = texts_[i];
        if (slot.isAbsent()) {
            util::String fresh(data, length);
            if (textCount_ == mostShared) return fresh;
            slot = fresh;
            if (++textCount_ * 2 > texts_.size()) growTexts();
            return fresh;
        }
        if (sameBytes(slot, data, length)) return slot;
    }
}

void SourceReader::growTexts() {
    std::vector<util::String> larger(texts_.size() * 2);
    std::size_t mask = larger.size() - 1;
    for (util::String& text : texts_) {
        if (text.isAbsent()) continue;
        std::size_t i = hashOf(text.data(), text.length()) & mask;
        while (!larger[i].isAbsent()) i = (i + 1) & mask;
        larger[i] = std::move(text);
    }
    texts_.swap(larger);
}

// Reads tokens until the queue holds size of them or the text ends.
bool SourceReader::fillQueue(std::size_t size) {
    while (queueLength_ < size) {
        if (!readToken()) return false;
    }
    return true;
}

void SourceReader::dropTokens(std::size_t n) {
    while (n > 0 && queueLength_ > 0) {
        queued(0).text = util::String();
        popFront();
        --n;
    }
}

bool SourceReader::atEnd() { return !fillQueue(1); }

Position SourceReader::nextPosition() const {
    return queueLength_ == 0 ? readingPosition() : queued(0).position;
}

// --- Directives --------------------------------------------------------------

// Reads the rest of a directive line after its "#" and hands it to the hook.
void SourceReader::readDirective(const Position& position) {
    text_.clear();
    readRun(identifierPart_);
    util::String name(text_.data(), text_.size());
    int c = readChar();
    while (c == ' ') c = readChar();

    argument_.clear();
    while (c != '\n' && c != '\r' && c != 0) {
        if (c == '\\') {
            c = skipContinuation();
            continue;
        }
        argument_ += static_cast<char>(c);
        c = readChar();
    }
    // The blank makes an empty argument a single blank; the first character
    // stays even when it is white space, so the argument is never empty.
    argument_ += ' ';
    std::size_t length = argument_.size();
    while (length > 1 && isSpace(static_cast<unsigned char>(argument_[length - 1]))) --length;
    argument_.resize(length);
    directive(name, util::String(argument_.data(), argument_.size()), position);
}

// After a continuation backslash: only white space may follow on its line.
// The directive goes on with the first character that is not white space on a
// following line, joined by one blank; returns that character (already read),
// or 0 at the end of the text.
int SourceReader::skipContinuation() {
    int c = readChar();
    while (c != '\n' && c != 0) {
        if (c != ' ' && c != '\t' && c != '\r') {
            // The reading point, not the front of the queue, which may hold
            // tokens from before this line when the parser has looked ahead.
            message(readingPosition(), false, '"', static_cast<char>(c), "\" found after \"\\\".");
        }
        c = readChar();
    }
    if (c == 0) return 0;
    c = readChar();
    while (isSpace(c)) c = readChar();
    if (c == 0) return 0;
    argument_ += ' ';
    return c;
}

// --- Virtual operations ------------------------------------------------------

bool SourceReader::isTwoCharacterOperator(unsigned char, unsigned char) const { return false; }

void SourceReader::directive(const util::String& name, const util::String&,
                             const Position& position) {
    message(position, false, "Unknown option \"#", name, "\".");
}

std::ostream& SourceReader::output() { return std::cout; }

// --- Diagnostics -------------------------------------------------------------

std::ostream& SourceReader::startMessage(const Position& position, MessageKind kind) {
    if (kind == MessageKind::warning) {
        increment(warningCount_);
    } else if (kind == MessageKind::error) {
        increment(errorCount_);
        if (errorCount_ > errorLimit_) throw TooManyErrorsException();
    }
    std::ostream& out = output();
    writePosition(out, position);
    switch (kind) {
        case MessageKind::error: out << ": error: "; break;
        case MessageKind::warning: out << ": warning: "; break;
        case MessageKind::note: out << ": note: "; break;
    }
    return out;
}

void SourceReader::endMessage(std::ostream& out) { out << '\n' << std::flush; }

void SourceReader::relatedPosition(const Position& position) {
    std::ostream& out = output();
    out << "    (see ";
    writePosition(out, position);
    out << ")";
    endMessage(out);
}

void SourceReader::writePosition(std::ostream& out, const Position& position) {
    if (position.isInternal())
        out << "internal";
    else
        out << (position.reader ? position.reader->fileName_ : fileName_);
    out << "(l." << position.line << " c." << position.column << ")";
}
