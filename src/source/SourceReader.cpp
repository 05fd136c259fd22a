#include "source/SourceReader.h"

#include "source/TooManyErrorsException.h"

#include "OpenType/Exception.h"
#include "OpenType/FileIO.h"

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <bit>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>
#include <fstream>
#include <iostream>
#include <istream>
#include <ostream>

namespace {

// Large enough that a huge source costs few reads, small enough to not matter.
constexpr std::size_t bufferSize = 64 * 1024;
// After the NUL that ends the block: the scans read eight bytes, and the
// scan of a body sixteen, from any place before it.
constexpr std::size_t padding = 16;

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr auto blanks = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\r'}) table[c] = true;
    return table;
}();

bool identifierStartOf(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// The counts only grow; saturating keeps an absurd input from overflowing them.
void increment(int& count, int step = 1) {
    count = count > INT_MAX - step ? INT_MAX : count + step;
}

}  // namespace

SourceReader::SourceReader(const util::String& fileName, int errorLimit)
    : fileName_(fileName), buffer_(bufferSize + 1 + padding), errorLimit_(errorLimit) {
    fillClasses();
    // A FIFO that no program writes to is refused at once rather than
    // waited on for good.
    std::unique_ptr<std::istream> file;
    try {
        file = OpenType::openForReading(fileName);
    } catch (const OpenType::Exception&) {
        throw util::String("Error: couldn't open file.");
    }
    if (!*file) throw util::String("Error: couldn't open file.");
    source_ = textOf(*file);
    // A folder opens like a file and fails only on reading.
    if (file->bad()) throw util::String("Error: couldn't open file.");
}

SourceReader::SourceReader(const util::String& fileName, std::unique_ptr<std::istream> input,
                           int errorLimit)
    : fileName_(fileName), buffer_(bufferSize + 1 + padding), errorLimit_(errorLimit) {
    fillClasses();
    if (input) {
        source_ = textOf(*input);
    } else {
        source_ = std::make_shared<const std::string>();
    }
}

SourceReader::SourceReader(const util::String& fileName, SourceText text, int errorLimit)
    : fileName_(fileName), source_(std::move(text)), buffer_(bufferSize + 1 + padding), errorLimit_(errorLimit) {
    fillClasses();
    if (!source_) source_ = std::make_shared<const std::string>();
}

// The whole of input, its lone carriage returns made line feeds (a carriage
// return before a line feed stays, one column of that line) and the NUL
// bytes at its end left out.
SourceText SourceReader::textOf(std::istream& input) {
    std::string text;
    // Room for the rest of a file at once, where the stream can tell how
    // much is left: growing by doubling copies the text and touches twice
    // its memory. What a file gains meanwhile is still read.
    std::streambuf& stream = *input.rdbuf();
    const auto at = std::streamoff(stream.pubseekoff(0, std::ios::cur, std::ios::in));
    const auto end = at < 0 ? at : std::streamoff(stream.pubseekoff(0, std::ios::end, std::ios::in));
    if (end >= 0 && std::streamoff(stream.pubseekoff(at, std::ios::beg, std::ios::in)) == at && end > at &&
        static_cast<std::uint64_t>(end - at) < text.max_size())
        text.reserve(static_cast<std::size_t>(end - at));
    std::vector<char> block(bufferSize);
    do {
        input.read(block.data(), static_cast<std::streamsize>(block.size()));
        text.append(block.data(), static_cast<std::size_t>(input.gcount()));
    } while (input);
    std::size_t length = text.size();
    while (length > 0 && text[length - 1] == '\0') --length;
    text.resize(length);
    for (char* p = text.data(), *end = p + length;
         (p = static_cast<char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))) != nullptr; ++p) {
        if (p + 1 == end || p[1] != '\n') *p = '\n';
    }
    return std::make_shared<const std::string>(std::move(text));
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
    bufferEnd_ = readSource(buffer_.data(), bufferSize);
    buffer_[bufferEnd_] = '\0';
    return bufferEnd_ > 0;
}

std::size_t SourceReader::readSource(char* into, std::size_t most) {
    const std::size_t size = source_ ? source_->size() : 0;
    const std::size_t n = std::min(most, size - std::min(sourceAt_, size));
    if (n != 0) std::memcpy(into, source_->data() + sourceAt_, n);
    sourceAt_ += n;
    return n;
}

// Past the NUL the text ends, as it always did; what follows would be read
// as a program the NUL cut short.
void SourceReader::strayNul() {
    ended_ = true;
    message(Position{this, clamped(line_), clamped(column_ + 1)}, MessageKind::error,
            "The source holds a NUL byte: a source is text.");
}

// The next character without reading it; 0 at the end of the text.
int SourceReader::peekChar() {
    if (ended_) return 0;
    if (bufferPosition_ == bufferEnd_ && !fillBuffer()) {
        ended_ = true;
        return 0;
    }
    auto c = static_cast<unsigned char>(buffer_[bufferPosition_]);
    if (c == 0) strayNul();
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

// --- Tokens ------------------------------------------------------------------

Position SourceReader::positionPastRunEnd() const {
    std::uint64_t line = line_;
    std::uint64_t column = column_;
    auto c = static_cast<unsigned char>(buffer_[bufferPosition_]);
    if (c == '\n') {
        ++line;
        column = 1;
    } else {
        column += c == '\t' ? 4 : 1;
    }
    return Position{const_cast<SourceReader*>(this), clamped(line), clamped(column)};
}

// Skips white space and comments, then reads the first character of the
// next token and returns it; 0 at the end of the text. The blanks are taken
// straight from the block, up to the NUL that follows it.
int SourceReader::startToken() {
    runEndSeen_ = false;
    for (;;) {
        const char* const base = buffer_.data();
        const char* p = base + bufferPosition_;
        std::uint64_t column = column_;
        unsigned char c;
        for (;; ++p) {
            c = static_cast<unsigned char>(*p);
            // Most tokens follow the one before them with no blank between.
            if (!blanks[c]) break;
            if (c == ' ' || c == '\r') {
                ++column;
            } else if (c == '\n') {
                ++line_;
                column = 1;
            } else {
                column += 4;
            }
        }
        column_ = column;
        bufferPosition_ = static_cast<std::size_t>(p - base);
        if (c == 0) {
            if (ended_) return 0;
            // A NUL inside the block is the text's; the one after it ends the block.
            if (bufferPosition_ < bufferEnd_) {
                strayNul();
                return 0;
            }
            if (!fillBuffer()) {
                ended_ = true;
                return 0;
            }
            continue;
        }
        ++bufferPosition_;
        ++column_;
        if (c != '/') return c;
        int next = peekChar();
        if (next == '/') {
            readChar();
            skipLineComment();
        } else if (next == '*') {
            readChar();
            skipBlockComment();
        } else {
            return c;
        }
    }
}

// Up to and including the line feed.
void SourceReader::skipLineComment() {
    for (;;) {
        const char* const base = buffer_.data();
        const char* p = base + bufferPosition_;
        std::uint64_t column = column_;
        unsigned char c;
        while ((c = static_cast<unsigned char>(*p)) != '\n' && c != 0) {
            column += c == '\t' ? 4 : 1;
            ++p;
        }
        column_ = column;
        bufferPosition_ = static_cast<std::size_t>(p - base);
        if (c == '\n') {
            ++bufferPosition_;
            countPosition('\n');
            return;
        }
        if (ended_) return;
        if (bufferPosition_ < bufferEnd_) {
            strayNul();
            return;
        }
        if (!fillBuffer()) {
            ended_ = true;
            return;
        }
    }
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

// The run of the class that goes on from the reading point: it is taken
// straight from the block, up to the first character outside the class,
// which stays unread. No class holds a line feed, a tab or NUL, so only the
// length of the run is counted. The token's first character is the one
// before the reading point, still in the block.
void SourceReader::readRun(const bool (&inClass)[256], Token& token) {
    const char* const base = buffer_.data();
    const std::size_t begin = bufferPosition_ - 1;
    const char* p = base + bufferPosition_;
    while (inClass[static_cast<unsigned char>(*p)]) ++p;
    const auto end = static_cast<std::size_t>(p - base);
    if (end == bufferEnd_) {
        readLongRun(inClass, begin, token);
        return;
    }
    column_ += end - bufferPosition_;
    bufferPosition_ = end;
    runEndSeen_ = *p != '\0';
    shareText(base + begin, end - begin, token, true);
}

// A run that reaches the end of the block and may go on in the next ones.
void SourceReader::readLongRun(const bool (&inClass)[256], std::size_t begin, Token& token) {
    text_.assign(buffer_.data() + begin, bufferEnd_ - begin);
    column_ += bufferEnd_ - bufferPosition_;
    bufferPosition_ = bufferEnd_;
    while (fillBuffer()) {
        const char* const base = buffer_.data();
        const char* p = base;
        while (inClass[static_cast<unsigned char>(*p)]) ++p;
        const auto end = static_cast<std::size_t>(p - base);
        text_.append(base, end);
        column_ += end;
        bufferPosition_ = end;
        if (end < bufferEnd_) break;
    }
    if (bufferEnd_ == 0) ended_ = true;
    runEndSeen_ = buffer_[bufferPosition_] != '\0';
    shareText(text_.data(), text_.size(), token, false);
}

void SourceReader::growQueue() {
    std::vector<Token> larger(queue_.size() * 2);
    for (std::size_t i = 0; i < queueLength_; ++i) larger[i] = std::move(queued(i));
    queue_.swap(larger);
    queueMask_ = queue_.size() - 1;
    queueFront_ = 0;
}

// Runs the directive whose "#" startToken() has just read, and those right
// after it; returns the first character of the token after them.
int SourceReader::readDirectives() {
    int c = '#';
    while (c == '#') {
        readDirective(readingPosition());
        c = startToken();
    }
    return c;
}

// Appends one token to the queue; false at the end of the text.
bool SourceReader::readToken() {
    int c = startToken();
    if (c == '#') c = readDirectives();
    if (c == 0) return false;

    // Taken once the first character is read, as the position rules say.
    Token& token = queueSlot();
    token.line = clamped(line_);
    token.column = clamped(column_);
    if (identifierStart_[c] || numberStart_[c]) {
        // Suffixes and malformed numbers are the parser's business: 2abc is one token.
        readRun(identifierStart_[c] ? identifierPart_ : numberPart_, token);
    } else if (operatorStart_[c] &&
               isTwoCharacterOperator(static_cast<unsigned char>(c),
                                      static_cast<unsigned char>(peekChar()))) {
        char pair[2] = {static_cast<char>(c), static_cast<char>(readChar())};
        shareText(pair, 2, token, false);
    } else {
        SharedText& single = singles_[static_cast<unsigned char>(c)];
        if (single.text.isAbsent()) {
            char text = static_cast<char>(c);
            single = SharedText{util::String(text), 0, kindOf(&text, 1)};
        }
        token.text = single.text;
        token.kind = single.kind;
    }
    ++queueLength_;
    return true;
}

namespace {

std::uint64_t load8(const char* data) {
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return word;
}

// Long texts seldom repeat; they are not worth a slot.
constexpr std::size_t longestShared = 32;
// Bounds the table for programs of countless distinct names.
constexpr std::size_t mostShared = 1u << 16;

constexpr std::uint64_t hashFactor = 0x9E3779B97F4A7C15u;

// Eight bytes at a time: the texts are short, and a hash by bytes cost more
// than the rest of the token's reading. Up to eight bytes, each step is a
// bijection, so equal hashes and lengths mean equal texts.
[[gnu::always_inline]] inline std::uint64_t hashOf(const char* data, std::size_t length, bool padded) {
    std::uint64_t hash = length;
    if (length < 8) {
        std::uint64_t word = 0;
        // The word holds the first byte lowest either way.
        if (padded && std::endian::native == std::endian::little) {
            word = load8(data) & ((std::uint64_t(1) << (8 * length)) - 1);
        } else {
            for (std::size_t i = 0; i < length; ++i)
                word |= std::uint64_t(static_cast<unsigned char>(data[i])) << (8 * i);
        }
        hash = (hash ^ word) * hashFactor;
    } else {
        std::size_t i = 0;
        for (; i + 8 < length; i += 8) hash = (hash ^ load8(data + i)) * hashFactor;
        hash = (hash ^ load8(data + length - 8)) * hashFactor;
    }
    return hash ^ (hash >> 29);
}

bool sameText(const char* data, std::size_t length, std::string_view text) {
    return std::string_view(data, length) == text;
}

// Whether data starts with the bytes of text, which are more than eight:
// a word at a time, the last one overlapping the one before it, as the
// library's comparison is a call longer than these texts.
bool sameLongText(const util::String& text, const char* data) {
    const char* bytes = text.data();
    const std::size_t length = text.length();
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i + 8 < length; i += 8) differ |= load8(bytes + i) ^ load8(data + i);
    differ |= load8(bytes + length - 8) ^ load8(data + length - 8);
    return differ == 0;
}

}  // namespace

TokenKind SourceReader::kindOf(const char* data, std::size_t length) {
    auto first = static_cast<unsigned char>(data[0]);
    if (length == 1) {
        switch (first) {
        case '(': return TokenKind::leftParenthesis;
        case ')': return TokenKind::rightParenthesis;
        case ',': return TokenKind::comma;
        case ';': return TokenKind::semicolon;
        case '{': return TokenKind::leftBrace;
        case '}': return TokenKind::rightBrace;
        case '=': return TokenKind::assign;
        case '!': return TokenKind::not_;
        case '>': return TokenKind::greater;
        case '<': return TokenKind::less;
        case '+': return TokenKind::plus;
        case '-': return TokenKind::minus;
        case '*': return TokenKind::times;
        case '/': return TokenKind::divide;
        default: break;
        }
    } else if (length == 2 && !identifierStartOf(first)) {
        switch (first) {
        case '|': if (data[1] == '|') return TokenKind::orOperator; break;
        case '&': if (data[1] == '&') return TokenKind::andOperator; break;
        case '=': if (data[1] == '=') return TokenKind::equal; break;
        case '!': if (data[1] == '=') return TokenKind::notEqual; break;
        case '>': if (data[1] == '=') return TokenKind::greaterEqual; break;
        case '<': if (data[1] == '=') return TokenKind::lessEqual; break;
        default: break;
        }
    }
    if (identifierStartOf(first)) {
        static constexpr std::pair<std::string_view, TokenKind> keywords[] = {
            {"true", TokenKind::trueKeyword},     {"false", TokenKind::falseKeyword},
            {"const", TokenKind::constKeyword},   {"inline", TokenKind::inlineKeyword},
            {"return", TokenKind::returnKeyword}, {"if", TokenKind::ifKeyword},
            {"while", TokenKind::whileKeyword},   {"else", TokenKind::elseKeyword},
        };
        for (const auto& [text, kind] : keywords)
            if (sameText(data, length, text)) return kind;
        return TokenKind::name;
    }
    bool digit = first >= '0' && first <= '9';
    if (digit || (first == '.' && length > 1 && data[1] >= '0' && data[1] <= '9')) return TokenKind::number;
    return TokenKind::other;
}

void SourceReader::shareText(const char* data, std::size_t length, Token& token, bool padded) {
    if (length > longestShared) {
        token.text = util::String(data, length);
        token.kind = kindOf(data, length);
        return;
    }
    const std::uint64_t hash = hashOf(data, length, padded);
    const std::size_t mask = textsMask_;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        SharedText& slot = texts_[i];
        if (slot.text.isAbsent()) {
            util::String fresh(data, length);
            TokenKind kind = kindOf(data, length);
            token.text = fresh;
            token.kind = kind;
            if (textCount_ == mostShared) return;
            slot = SharedText{std::move(fresh), hash, kind};
            if (++textCount_ * 2 > texts_.size()) growTexts();
            return;
        }
        if (slot.hash == hash && slot.text.length() == length && (length <= 8 || sameLongText(slot.text, data))) {
            token.text = slot.text;
            token.kind = slot.kind;
            return;
        }
    }
}

void SourceReader::shareText(const util::String& text) {
    const std::size_t length = text.length();
    if (length == 0 || length > longestShared) return;
    const std::uint64_t hash = hashOf(text.data(), length, false);
    const std::size_t mask = textsMask_;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        SharedText& slot = texts_[i];
        if (slot.text.isAbsent()) {
            if (textCount_ == mostShared) return;
            slot = SharedText{text, hash, kindOf(text.data(), length)};
            if (++textCount_ * 2 > texts_.size()) growTexts();
            return;
        }
        if (slot.hash == hash && slot.text.length() == length && (length <= 8 || sameLongText(slot.text, text.data())))
            return;
    }
}

void SourceReader::growTexts() {
    std::vector<SharedText> larger(texts_.size() * 2);
    std::size_t mask = larger.size() - 1;
    for (SharedText& shared : texts_) {
        if (shared.text.isAbsent()) continue;
        std::size_t i = static_cast<std::size_t>(shared.hash) & mask;
        while (!larger[i].text.isAbsent()) i = (i + 1) & mask;
        larger[i] = std::move(shared);
    }
    texts_.swap(larger);
    textsMask_ = texts_.size() - 1;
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

// --- Directives --------------------------------------------------------------

// Reads the rest of a directive line after its "#" and hands it to the hook.
void SourceReader::readDirective(const Position& position) {
    text_.clear();
    int c = readChar();
    while (identifierPart_[c]) {
        text_ += static_cast<char>(c);
        c = readChar();
    }
    util::String name(text_.data(), text_.size());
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

// --- Bodies read apart -------------------------------------------------------

namespace {

// What the scan of a body must stop at; everything else only moves the
// column on. Whatever else a body holds that the parser does not take is
// found when the body is read.
enum BodyClass : unsigned char { plain, lineFeed, tab, openBrace, closeBrace, slash, refused };

constexpr auto bodyClasses = [] {
    std::array<BodyClass, 256> classes{};
    classes['\n'] = lineFeed;
    classes['\t'] = tab;
    classes['{'] = openBrace;
    classes['}'] = closeBrace;
    classes['/'] = slash;
    // A directive, run where the reading in order reaches it, and the NUL
    // that ends the text or the block.
    classes['#'] = refused;
    classes[0] = refused;
    return classes;
}();

// The first byte from p on that the scan must stop at; there is one within
// sixteen bytes past the block's NUL. The line feeds before it move line and
// column on here, sixteen bytes at a time, so that a body's lines cost no
// stop each.
const char* nextStop(const char* p, std::uint64_t& line, std::uint64_t& column) {
#if defined(__SSE2__)
    const __m128i lineFeeds = _mm_set1_epi8('\n'), tabs = _mm_set1_epi8('\t'), opens = _mm_set1_epi8('{'),
                  closes = _mm_set1_epi8('}'), slashes = _mm_set1_epi8('/'), hashes = _mm_set1_epi8('#'),
                  nuls = _mm_setzero_si128();
    // Past the line feeds among the first n bytes of a run of sixteen.
    auto pass = [&](unsigned feeds, unsigned n) {
        if (feeds == 0) {
            column += n;
            return;
        }
        // Sixteen bits at most, counted without the library's call, which
        // the baseline instruction set makes of popcount.
        unsigned bits = feeds - ((feeds >> 1) & 0x5555u);
        bits = (bits & 0x3333u) + ((bits >> 2) & 0x3333u);
        bits = (bits + (bits >> 4)) & 0x0F0Fu;
        line += (bits + (bits >> 8)) & 0x1Fu;
        column = 1 + (n - 1 - static_cast<unsigned>(31 - std::countl_zero(feeds)));
    };
    for (;; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i braces = _mm_or_si128(_mm_cmpeq_epi8(bytes, opens), _mm_cmpeq_epi8(bytes, closes));
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(bytes, slashes), _mm_cmpeq_epi8(bytes, hashes));
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, tabs), braces),
                                           _mm_or_si128(marks, _mm_cmpeq_epi8(bytes, nuls)));
        const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeeds)));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops))) {
            const auto at = static_cast<unsigned>(std::countr_zero(mask));
            pass(feeds & ((1u << at) - 1), at);
            return p + at;
        }
        pass(feeds, 16);
    }
#else
    const char* const run = p;
    while (bodyClasses[static_cast<unsigned char>(*p)] == plain) ++p;
    column += static_cast<std::uint64_t>(p - run);
    (void)line;
    return p;
#endif
}

}  // namespace

bool SourceReader::readFunctionHead() {
    // The tables are indexed by byte, not by char, whose sign is the
    // platform's.
    auto operatorStart = [this](unsigned char c) { return operatorStart_[c]; };
    if (queueLength_ != 1 || ended_ || operatorStart('(') || operatorStart(')') || operatorStart('{'))
        return false;
    const char* const base = buffer_.data();
    const char* const end = base + bufferEnd_;
    const char* p = base + bufferPosition_;
    std::uint64_t line = line_, column = column_;
    // As startToken() passes white space.
    auto passSpace = [&] {
        for (; p < end && isSpace(static_cast<unsigned char>(*p)); ++p)
            countPosition(static_cast<unsigned char>(*p), line, column);
    };
    // A token's position is taken once its first character is read.
    struct Taken {
        const char* at;
        std::size_t length;
        std::uint64_t line, column;
    } taken[4];
    passSpace();
    if (p == end || !identifierStart_[static_cast<unsigned char>(*p)]) return false;
    taken[0] = {p, 0, line, column + 1};
    for (++p; p < end && identifierPart_[static_cast<unsigned char>(*p)]; ++p) {
    }
    // A run up to the end of the block may go on in the next.
    if (p == end) return false;
    taken[0].length = static_cast<std::size_t>(p - taken[0].at);
    column += taken[0].length;
    const char punctuation[3] = {'(', ')', '{'};
    for (int i = 0; i < 3; ++i) {
        passSpace();
        if (p == end || *p != punctuation[i]) return false;
        taken[i + 1] = {p, 1, line, column + 1};
        ++p;
        ++column;
    }
    Token& name = queueSlot();
    shareText(taken[0].at, taken[0].length, name, true);
    name.line = clamped(taken[0].line);
    name.column = clamped(taken[0].column);
    ++queueLength_;
    for (int i = 1; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(*taken[i].at);
        SharedText& single = singles_[c];
        if (single.text.isAbsent()) {
            const char text = static_cast<char>(c);
            single = SharedText{util::String(text), 0, kindOf(&text, 1)};
        }
        Token& token = queueSlot();
        token.text = single.text;
        token.kind = single.kind;
        token.line = clamped(taken[i].line);
        token.column = clamped(taken[i].column);
        ++queueLength_;
    }
    bufferPosition_ = static_cast<std::size_t>(p - base);
    line_ = line;
    column_ = column;
    runEndSeen_ = false;
    return true;
}

bool SourceReader::takeBlock(std::string_view& text, Position& start) {
    if (queueLength_ != 1 || queued(0).kind != TokenKind::leftBrace || runEndSeen_ || bufferPosition_ == 0 ||
        buffer_[bufferPosition_ - 1] != '{')
        return false;
    start = positionOf(queued(0));
    if (start.line == INT_MAX || start.column == INT_MAX) return false;
    std::size_t begin = bufferPosition_ - 1;
    std::size_t at = bufferPosition_;
    std::uint64_t line = line_;
    std::uint64_t column = column_;
    // At the NUL that ends the block: the unread text moves to the front of
    // the block and the next bytes follow it, so that giving up still leaves
    // the reading where it was. False at the end of the text, or when the
    // body would not fit the block.
    auto more = [&] {
        if (at != bufferEnd_ || ended_ || bufferEnd_ - begin >= bufferSize) return false;
        const std::size_t kept = bufferEnd_ - begin;
        std::memmove(buffer_.data(), buffer_.data() + begin, kept);
        bufferPosition_ -= begin;
        at -= begin;
        begin = 0;
        const std::size_t got = readSource(buffer_.data() + kept, bufferSize - kept);
        bufferEnd_ = kept + got;
        buffer_[bufferEnd_] = '\0';
        return got != 0;
    };
    int depth = 1;
    for (;;) {
        const char* const base = buffer_.data();
        const char* const p = nextStop(base + at, line, column);
        at = static_cast<std::size_t>(p - base);
        const auto c = static_cast<unsigned char>(*p);
        switch (bodyClasses[c]) {
        case plain: break;
        case lineFeed:
        case tab:
        case openBrace:
            countPosition(c, line, column);
            ++at;
            if (c == '{') ++depth;
            break;
        case closeBrace:
            ++column;
            ++at;
            if (--depth == 0) {
                text = std::string_view(buffer_.data() + begin, at - begin);
                bufferPosition_ = at;
                line_ = line;
                column_ = column;
                queued(0).text = util::String();
                popFront();
                return true;
            }
            break;
        case slash: {
            if (at + 1 == bufferEnd_) {
                ++at;
                if (!more()) return false;
                --at;
            }
            const char next = buffer_[at + 1];
            if (next != '/' && next != '*') {
                ++column;
                ++at;
                break;
            }
            at += 2;
            column += 2;
            // Up to the line feed; or up to the "*/", whose star may be that
            // of the "/*".
            bool star = true;
            for (;;) {
                const auto d = static_cast<unsigned char>(buffer_[at]);
                if (d == 0) {
                    if (!more()) return false;
                    continue;
                }
                ++at;
                countPosition(d, line, column);
                if (next == '/' ? d == '\n' : star && d == '/') break;
                star = d == '*';
            }
            break;
        }
        case refused:
            if (c != 0 || !more()) return false;
            break;
        }
    }
}

void SourceReader::readFrom(std::string_view text, const Position& start) {
    sourceAt_ = SIZE_MAX;
    if (buffer_.size() < text.size() + 1 + padding) buffer_.resize(text.size() + 1 + padding);
    std::memcpy(buffer_.data(), text.data(), text.size());
    bufferPosition_ = 0;
    bufferEnd_ = text.size();
    buffer_[bufferEnd_] = '\0';
    ended_ = false;
    runEndSeen_ = false;
    line_ = static_cast<std::uint64_t>(start.line);
    column_ = static_cast<std::uint64_t>(start.column - 1);
    while (queueLength_ != 0) {
        queued(0).text = util::String();
        popFront();
    }
}

void SourceReader::readAt(std::size_t offset, int line, int column) {
    sourceAt_ = offset;
    bufferPosition_ = 0;
    bufferEnd_ = 0;
    buffer_[0] = '\0';
    ended_ = false;
    runEndSeen_ = false;
    line_ = static_cast<std::uint64_t>(line);
    column_ = static_cast<std::uint64_t>(column);
    while (queueLength_ != 0) {
        queued(0).text = util::String();
        popFront();
    }
}
