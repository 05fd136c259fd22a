/*
 * Checks how a source text becomes tokens with positions, how directive lines are cut out of it,
 * and how messages are printed and counted. Peeking puts tokens in a queue and nextToken takes
 * them from its front; with the queue empty, positions refer to the reading point instead, and
 * several tests depend on that difference. TextFile reads as a SourceFile, which reports unknown
 * directives, while DirectiveRecorder sits on the plain reader and records the lines. The
 * shortcuts readFunctionHead and takeBlock are held against a second reader that goes through the
 * same text token by token.
 */
#include "source/SourceFile.h"
#include "source/SourceReader.h"
#include "source/TooManyErrorsException.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An ORV source held in memory, with its messages caught.
class TextFile : public SourceFile {
public:
    // Takes a std::string, not a C string, so that a text may hold NUL bytes. The default name is
    // the prefix that the expected messages start with.
    explicit TextFile(const std::string& text, const char* name = "t.orv")
        : SourceFile(name, std::make_unique<std::istringstream>(text)) {}
    std::ostream& output() override { return messages; }
    std::ostringstream messages;
};

// A plain reader that records its directive lines instead of rejecting them.
class DirectiveRecorder : public SourceReader {
public:
    // Messages of this reader start with "d.orv", which tells them from those of TextFile.
    explicit DirectiveRecorder(const std::string& text)
        : SourceReader("d.orv", std::make_unique<std::istringstream>(text), 200) {}
    std::ostream& output() override { return messages; }

    // Holds copies of the name and argument as std::string, so a record does not depend on the
    // reader's own strings.
    struct Line {
        std::string name, argument;
        int line, column;
    };
    // In the order the reading met the directives, which is their order in the text.
    std::vector<Line> lines;
    std::ostringstream messages;

protected:
    // The name arrives without its "#", and the argument with continued lines already joined.
    // Nothing is printed here, so any message left in a test comes from the reader itself.
    void directive(const util::String& name, const util::String& argument,
                   const Position& position) override {
        lines.push_back({name.toStd(), argument.toStd(), position.line, position.column});
    }
};

// "text@line:column" for every token, separated by blanks.
std::string tokensOf(const std::string& text) {
    TextFile file(text);
    std::string result;
    // Asking for the end looks ahead and queues the next token. Without that the queue would be
    // empty and nextPosition would give the reading point instead of the token's place.
    while (!file.atEnd()) {
        // Must come before nextToken, which takes the token, and its position with it, from the
        // queue.
        Position p = file.nextPosition();
        if (!result.empty()) result += ' ';
        result += file.nextToken().toStd() + "@" + std::to_string(p.line) + ":" +
                  std::to_string(p.column);
    }
    return result;
}

// Gives "name|argument|line:column" for each directive, one per line. The bars make blanks at
// either end of an argument visible. A caller that passes a string also gets the messages.
std::string directivesOf(const std::string& text, std::string* messages = nullptr) {
    DirectiveRecorder reader(text);
    // The tokens are dropped; reading to the end is what makes the reader hand over its
    // directives.
    while (!reader.nextToken().isAbsent()) {
    }
    std::string result;
    for (const auto& line : reader.lines) {
        if (!result.empty()) result += '\n';
        result += line.name + "|" + line.argument + "|" + std::to_string(line.line) + ":" +
                  std::to_string(line.column);
    }
    if (messages) *messages = reader.messages.str();
    return result;
}

// Adds 1 for each line feed. A last line without one would not count, but printed messages end
// with theirs.
int lineCount(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

}  // namespace

TEST(SourceReader, SplitsTextIntoTokensWithPositions) {
    struct Case {
        const char* text;
        const char* tokens;
    } cases[] = {
        // A token's column is one past its first character.
        {"a", "a@1:2"},
        {"\ta", "a@1:6"},
        {"  a\n\tb\r\nc", "a@1:4 b@2:6 c@3:2"},
        // Operator pairs are exactly && || != <= == >=.
        {"a+=b", "a@1:2 +@1:3 =@1:4 b@1:5"},
        {"a==b", "a@1:2 ==@1:3 b@1:5"},
        {"!x", "!@1:2 x@1:3"},
        {"a&&b||c", "a@1:2 &&@1:3 b@1:5 ||@1:6 c@1:8"},
        {"a!=b<=c>=d", "a@1:2 !=@1:3 b@1:5 <=@1:6 c@1:8 >=@1:9 d@1:11"},
        {"&|<>=!", "&@1:2 |@1:3 <@1:4 >=@1:5 !@1:7"},
        {"<==", "<=@1:2 =@1:4"},
        {"=!", "=@1:2 !@1:3"},
        // Comments.
        {"x/y", "x@1:2 /@1:3 y@1:4"},
        {"x//y", "x@1:2"},
        {"x//y\nz", "x@1:2 z@2:2"},
        {"/* a */b", "b@1:9"},
        {"/*/b", "b@1:5"},
        {"/**/b", "b@1:6"},
        {"/* * / **/b", "b@1:12"},
        {"/* never closed\n x", ""},
        {"a /", "a@1:2 /@1:4"},
        {"a/\n/b", "a@1:2 /@1:3 /@2:2 b@2:3"},
        // Identifiers and numbers; a number takes letters, digits, "_" and ".".
        {"2x x2 _a9", "2x@1:2 x2@1:5 _a9@1:8"},
        {"12 0x1F 1.5 .5 3u 1.5p", "12@1:2 0x1F@1:5 1.5@1:10 .5@1:14 3u@1:17 1.5p@1:20"},
        {"a.b", "a@1:2 .b@1:3"},
        {"1+-2", "1@1:2 +@1:3 -@1:4 2@1:5"},
        // Anything else is a token of one character.
        {"f(x);{}", "f@1:2 (@1:3 x@1:4 )@1:5 ;@1:6 {@1:7 }@1:8"},
        {"\"s\"", "\"@1:2 s@1:3 \"@1:4"},
        {"a\xC3\xA9" "b", "a@1:2 \xC3@1:3 \xA9@1:4 b@1:5"},
        {"\x80\xFF", "\x80@1:2 \xFF@1:3"},
        // Directives are not tokens.
        {"#foo bar\nx", "x@2:2"},
        {"x #foo y\nz", "x@1:2 z@2:2"},
        {"#a\n#b\n#c", ""},
        {"", ""},
        {" \t\r\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tokensOf(c.text), c.tokens) << "text: " << c.text;
}

// A NUL byte is no character of a program: where one stands before the end
// of the file the text ends with an error, wherever the reading meets it;
// NUL bytes that only pad the end of the file are left out.
TEST(SourceReader, NulByteIsAnErrorWhereItStands) {
    // Brings the row that uses it close to the size of a read block, so that the NUL lies near its
    // edge.
    const std::string pad(65536 - 4, ' ');
    const std::string error = "error: The source holds a NUL byte: a source is text.\n";
    struct Case {
        const char* what;
        // Built with an explicit length where the text holds a NUL, as a C string would stop
        // there. A changed literal needs its length changed too.
        std::string text;
        const char* tokens;
        std::string messages;
    } cases[] = {
        {"between tokens", std::string("a\0b", 3), "a@1:2", "t.orv(l.1 c.3): " + error},
        {"after a run", std::string("ab\0", 3) + "\nc", "ab@1:2", "t.orv(l.1 c.4): " + error},
        {"after an operator start", std::string("a<\0=", 4), "a@1:2 <@1:3", "t.orv(l.1 c.4): " + error},
        {"in a block comment", std::string("/* \0 */ b", 9), "", "t.orv(l.1 c.5): " + error},
        {"in a line comment", std::string("x\n// \0 y\nz", 11), "x@1:2", "t.orv(l.2 c.5): " + error},
        {"in a directive", std::string("#foo ab\0cd\ne", 12), "", "t.orv(l.1 c.9): " + error},
        {"first in a read block", "x" + pad + std::string("\n\t\0", 3) + " y", "x@1:2",
         "t.orv(l.2 c.6): " + error},
        {"padding the end", std::string("a\n\0\0\0", 5), "a@1:2", ""},
        {"the whole file", std::string("\0", 1), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextFile file(c.text);
        // The loop of tokensOf is written out here because the file is still needed afterwards for
        // its messages and error count.
        std::string tokens;
        while (!file.atEnd()) {
            Position p = file.nextPosition();
            if (!tokens.empty()) tokens += ' ';
            tokens += file.nextToken().toStd() + "@" + std::to_string(p.line) + ":" + std::to_string(p.column);
        }
        EXPECT_EQ(tokens, c.tokens);
        // In the directive row a second message, about the unknown #foo, follows that of the NUL.
        // It is cut off just after the line feed it was found by, so the first line stays
        // complete.
        std::string messages = file.messages.str();
        // The directive is unknown: its message comes after the NUL's.
        if (const auto unknown = messages.find("\nt.orv(l.1 c.2): error: Unknown"); unknown != std::string::npos)
            messages.resize(unknown + 1);
        EXPECT_EQ(messages, c.messages);
        // The directive row counts one error more, because the message cut from the text above was
        // still counted.
        EXPECT_EQ(file.errorCount(), c.messages.empty() ? 0 : 1 + (std::string(c.what) == "in a directive"));
    }
}

// A carriage return alone ends a line as a line feed does, and CR LF is one
// line end: in positions, in comments and in directives.
TEST(SourceReader, LoneCarriageReturnEndsALine) {
    struct Case {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"a\rb\r\rc", "a@1:2 b@2:2 c@4:2"},
        {"a\r\n\rb\n\r\nc", "a@1:2 b@3:2 c@5:2"},
        {"x // y\rz\r", "x@1:2 z@2:2"},
        {"x /* y\r */ z", "x@1:2 z@2:6"},
        {"#foo bar\rx", "x@2:2"},
        {"\t\ra\r", "a@2:2"},
    };
    for (const auto& c : cases) EXPECT_EQ(tokensOf(c.text), c.tokens) << "text: " << c.text;
    std::string messages;
    EXPECT_EQ(directivesOf("#a x \\\r  y\r#b z\r\rq", &messages), "a|x  y|1:2\nb|z|3:2");
    EXPECT_EQ(messages, "");
}

// White space at the end of an argument is cut, but its first character stays, whatever it is: "#x
// \t" keeps the tab. The name is a run of letters and digits that may start with a digit, so
// "#9a-b" splits at the minus sign.
TEST(SourceReader, ShapesDirectiveArguments) {
    struct Case {
        const char* text;
        const char* directives;
    } cases[] = {
        {"#input \"a.ttf\"\n", "input|\"a.ttf\"|1:2"},
        {"#cvt   a: 1  \t \r\nx", "cvt|a: 1|1:2"},
        // An empty argument is a single blank.
        {"#stack", "stack| |1:2"},
        {"#", "| |1:2"},
        {"#stack   \n", "stack| |1:2"},
        // Only blanks are skipped after the name; the first character is never removed.
        {"#gasp\t8", "gasp|\t8|1:2"},
        {"#x \t", "x|\t|1:2"},
        {"#9a-b", "9a|-b|1:2"},
        // A "#" anywhere a token could start begins a directive.
        {"x #foo bar\ny", "foo|bar|1:4"},
        {"#a 1\n\t#b 2", "a|1|1:2\nb|2|2:6"},
        // A backslash joins the next non-blank line with one blank.
        {"#cvt a: 1, \\\n   b: 2\n", "cvt|a: 1,  b: 2|1:2"},
        {"#cvt a\\\n\n\r\n \t b", "cvt|a b|1:2"},
        {"#cvt a\\ \t\r\nb\\\nc", "cvt|a b c|1:2"},
        {"#cvt a\\", "cvt|a|1:2"},
        {"#cvt a\\\n", "cvt|a|1:2"},
        {"#cvt a\\\n   ", "cvt|a|1:2"},
        // Carriage return ends a line too.
        {"#a b\rc", "a|b|1:2"},
    };
    for (const auto& c : cases) {
        std::string messages;
        EXPECT_EQ(directivesOf(c.text, &messages), c.directives) << "text: " << c.text;
        // These shapes are all accepted without a message, even a lone "#" or a backslash at the
        // very end; judging names and arguments is not the plain reader's work.
        EXPECT_EQ(messages, "") << "text: " << c.text;
    }
}

TEST(SourceReader, ReportsCharactersAfterContinuationBackslash) {
    std::string messages;
    // Stray characters do not stop the continuation: "b" from the next line is still joined, with
    // the blank before the backslash and the joining one in between.
    EXPECT_EQ(directivesOf("#cvt a \\ q!\n b", &messages), "cvt|a  b|1:2");
    // One message for each character that is not blank. The "q" is the tenth character of the line
    // and so stands at column 11.
    EXPECT_EQ(messages,
              "d.orv(l.1 c.11): error: \"q\" found after \"\\\".\n"
              "d.orv(l.1 c.12): error: \"!\" found after \"\\\".\n");
}

// The name differs from a known one only in its capital letter. The line is skipped after the
// message, and the tokens on either side come through.
TEST(SourceReader, UnknownDirectiveIsReported) {
    TextFile file("x\n  #Input \"a.ttf\"\ny");
    EXPECT_EQ(file.nextToken(), util::String("x"));
    EXPECT_EQ(file.nextToken(), util::String("y"));
    EXPECT_EQ(file.messages.str(), "t.orv(l.2 c.4): error: Unknown option \"#Input\".\n");
    EXPECT_EQ(file.errorCount(), 1);
}

// Looking further ahead runs a directive earlier. Code that peeks past one sees its effects and
// its messages while older tokens are still waiting in the queue.
TEST(SourceReader, RunsDirectivesOnlyWhenReadingReachesThem) {
    TextFile file("a #foo\nb");
    EXPECT_EQ(file.peekToken(0), util::String("a"));
    EXPECT_EQ(file.errorCount(), 0);
    // Fetching the second token takes the reading over "#foo", and only now is the error counted.
    EXPECT_EQ(file.peekToken(1), util::String("b"));
    EXPECT_EQ(file.errorCount(), 1);
}

// Peeking at index n fills the queue up to that token and removes nothing, so indexes count from
// the front of what is left.
TEST(SourceReader, TokenQueue) {
    TextFile file("a b\n c d");
    EXPECT_EQ(file.peekToken(2), util::String("c"));
    EXPECT_EQ(file.peekPosition(2).line, 2);
    EXPECT_EQ(file.peekPosition(2).column, 3);
    // The text has four tokens, at indexes 0 to 3. An index past them gives an absent token and is
    // no error.
    EXPECT_TRUE(file.peekToken(4).isAbsent());
    // Still the position of "a", although the whole text has been read by now.
    EXPECT_EQ(file.nextPosition().column, 2);
    file.dropTokens(2);
    EXPECT_EQ(file.nextToken(), util::String("c"));
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(file.nextToken(), util::String("d"));
    EXPECT_TRUE(file.atEnd());
    EXPECT_TRUE(file.nextToken().isAbsent());
    // Dropping more tokens than are left is allowed and does not move the reading point.
    file.dropTokens(5);
    // With the queue empty the next position is the reading point.
    Position end = file.nextPosition();
    EXPECT_EQ(end.reader, &file);
    EXPECT_EQ(end.line, 2);
    EXPECT_EQ(end.column, 5);
}

// A keyword must match the whole word, so "iffy" is a name. A run starting with a digit is a
// number even with letters in it, as "2abc", while a dot needs a digit behind it: ".5" is a number
// and ".x" is not.
TEST(SourceReader, TokensCarryTheirKinds) {
    const std::pair<const char*, TokenKind> cases[] = {
        {"(", TokenKind::leftParenthesis}, {")", TokenKind::rightParenthesis}, {",", TokenKind::comma},
        {";", TokenKind::semicolon},       {"{", TokenKind::leftBrace},         {"}", TokenKind::rightBrace},
        {"=", TokenKind::assign},          {"!", TokenKind::not_},              {"==", TokenKind::equal},
        {"!=", TokenKind::notEqual},       {"<", TokenKind::less},              {"<=", TokenKind::lessEqual},
        {">", TokenKind::greater},         {">=", TokenKind::greaterEqual},     {"&&", TokenKind::andOperator},
        {"||", TokenKind::orOperator},     {"+", TokenKind::plus},              {"-", TokenKind::minus},
        {"*", TokenKind::times},           {"/", TokenKind::divide},            {"if", TokenKind::ifKeyword},
        {"else", TokenKind::elseKeyword},  {"true", TokenKind::trueKeyword},    {"iffy", TokenKind::name},
        {"int", TokenKind::name},          {"_x1", TokenKind::name},            {"2u", TokenKind::number},
        {".5", TokenKind::number},         {"2abc", TokenKind::number},         {".", TokenKind::other},
        {".x", TokenKind::other},          {"&", TokenKind::other},             {"|", TokenKind::other},
        {"@", TokenKind::other},
    };
    std::string text;
    // The blanks keep neighbours apart. Without them "!" followed by "==" would be read as "!="
    // and "=".
    for (const auto& c : cases) text += std::string(c.first) + " ";
    TextFile file(text);
    for (const auto& [token, kind] : cases) {
        // The kind has to be asked for before nextToken removes the token it belongs to.
        EXPECT_EQ(file.peekKind(0), kind) << token;
        EXPECT_EQ(file.nextToken(), util::String(token));
    }
    EXPECT_EQ(file.peekKind(0), TokenKind::end);
}

// The data pointers are compared, not the characters: equal texts must be the same record. A text
// shared before reading becomes the record that the tokens of that spelling use.
TEST(SourceReader, TokensShareOneRecordPerText) {
    util::String declared("movePoint");
    TextFile file("movePoint x movePoint x");
    // Has to come before the first token is read, so that the reader finds this record and makes
    // none of its own.
    file.shareText(declared);
    util::String first = file.nextToken();
    util::String x = file.nextToken();
    EXPECT_EQ(first.data(), declared.data());
    EXPECT_EQ(file.nextToken().data(), declared.data());
    // A text already shared keeps its record.
    file.shareText(util::String("x"));
    EXPECT_EQ(file.nextToken().data(), x.data());
}

// Sizes in the millions make a reader that copies or rescans its text for each character show up
// as a very slow test.
TEST(SourceReader, ReadsLongTextsInOnePass) {
    const std::size_t n = 1000000;
    std::string longName(n, 'x');
    TextFile line(longName + " b");
    EXPECT_EQ(line.nextToken().length(), n);
    // The name fills n characters and the blank is the next, so "b" is character n + 2 and its
    // column n + 3.
    EXPECT_EQ(line.peekPosition(0).column, static_cast<int>(n) + 3);

    TextFile comment("/*" + std::string(10 * n, '*') + "/ c");
    EXPECT_EQ(comment.nextToken(), util::String("c"));

    DirectiveRecorder directive("#cvt " + longName);
    // The text holds nothing but the directive, so asking for the end is what runs it.
    EXPECT_TRUE(directive.atEnd());
    ASSERT_EQ(directive.lines.size(), 1u);
    EXPECT_EQ(directive.lines[0].argument.size(), n);

    std::string many;
    for (std::size_t i = 0; i < n; ++i) many += "a+\n";
    TextFile tokens(many);
    std::size_t count = 0;
    while (!tokens.nextToken().isAbsent()) ++count;
    // Each line "a+" gives two tokens.
    EXPECT_EQ(count, 2 * n);
    // After n line feeds the reading point is at the start of line n + 1.
    EXPECT_EQ(tokens.readingPosition().line, static_cast<int>(n) + 1);
}

TEST(SourceReader, ReadsAFileAcrossBufferBoundaries) {
    // The process id in the name keeps test runs at the same time from writing to one file.
    auto path = std::filesystem::temp_directory_path() /
                ("orvane_source_" + std::to_string(::getpid()) + ".orv");
    {
        // Opened as binary so that the carriage return and line feed reach the file unchanged. The
        // inner block closes the stream, which writes out its buffer before the reader opens the
        // file.
        std::ofstream out(path, std::ios::binary);
        // 65536 is the read block; put a token astride it.
        out << std::string(65530, ' ') << "across" << std::string(100000, 'y') << "\r\nz";
    }
    SourceFile file(path.string().c_str());
    // The 65530 blanks put the first letter at character 65531, hence column 65532.
    EXPECT_EQ(file.peekPosition(0).column, 65532);
    // 6 + 100000 characters. The letters of "across" end exactly with the first block, and the
    // rest fills the second and runs into a third, so the token is put together over two
    // boundaries.
    EXPECT_EQ(file.nextToken().length(), 100006u);
    Position p = file.peekPosition(0);
    EXPECT_EQ(file.nextToken(), util::String("z"));
    EXPECT_EQ(file.nextPosition().line, 2);
    EXPECT_EQ(p.line, 2);
    EXPECT_EQ(p.column, 2);
    EXPECT_TRUE(file.atEnd());
    std::filesystem::remove(path);
}

TEST(SourceReader, UnopenableFileThrowsString) {
    // A directory is refused like a missing file.
    for (const char* name : {"/nonexistent/x.orv", "", "/"}) {
        try {
            SourceFile file(name);
            // Reached only if the constructor did not throw. An exception of a type other than
            // util::String is not caught here and fails the test as well.
            ADD_FAILURE() << "opened " << name;
        } catch (const util::String& text) {
            EXPECT_EQ(text, util::String("Error: couldn't open file.")) << name;
        }
    }
}

TEST(Diagnostics, PrintsPositionPrefix) {
    TextFile file("", "a.orv");
    // Made by hand: a message does not need a position that was really read, only a reader whose
    // name it can print.
    Position at{&file, 3, 7};
    // The flag says whether this is a warning, and the pieces after it are written one behind the
    // other, numbers included. The words "Error: " in the text have no say in that, as the next
    // call shows.
    file.message(at, false, "Syntax error: ", 42);
    file.message(at, true, "Error: careful");
    // The internal position prints "internal" in place of the file's name, with line and column 0.
    file.message(file.internalPosition(), false, "inside");
    EXPECT_EQ(file.messages.str(),
              "a.orv(l.3 c.7): error: Syntax error: 42\n"
              "a.orv(l.3 c.7): warning: Error: careful\n"
              "internal(l.0 c.0): error: inside\n");
    EXPECT_EQ(file.errorCount(), 2);
    EXPECT_EQ(file.warningCount(), 1);

    TextFile nameless("", "");
    nameless.message(Position{&nameless, 1, 2}, false, "nameless");
    EXPECT_EQ(nameless.messages.str(), "(l.1 c.2): error: nameless\n");
}

TEST(Diagnostics, NotesAreNotCounted) {
    TextFile file("", "a.orv");
    Position at{&file, 3, 7};
    file.message(at, false, "Error: undeclared");
    file.note(at, "candidates are ", 2);
    // The kind can be named instead of given as a flag; the result is printed and counted the same
    // way.
    file.message(at, MessageKind::warning, "careful");
    EXPECT_EQ(file.messages.str(),
              "a.orv(l.3 c.7): error: Error: undeclared\n"
              "a.orv(l.3 c.7): note: candidates are 2\n"
              "a.orv(l.3 c.7): warning: careful\n");
    EXPECT_EQ(file.errorCount(), 1);
    EXPECT_EQ(file.warningCount(), 1);

    // Past the error limit a note is still printed: it never ends the run.
    TextFile full("");
    // Fills the count exactly to the limit, which is still allowed; only an error beyond it
    // throws.
    for (int i = 0; i < SourceFile::maximumErrors; ++i) full.message(full.internalPosition(), false, "e");
    EXPECT_NO_THROW(full.note(full.internalPosition(), "still"));
    EXPECT_EQ(full.errorCount(), SourceFile::maximumErrors);
}

// Prints an indented line that belongs to the message before it, so it adds to neither count.
TEST(Diagnostics, RelatedPositionIsNotCounted) {
    TextFile file("");
    file.relatedPosition(file.internalPosition());
    EXPECT_EQ(file.messages.str(), "    (see internal(l.0 c.0))\n");
    EXPECT_EQ(file.errorCount(), 0);
    EXPECT_EQ(file.warningCount(), 0);
    // The position prints as "internal" but still refers to the file it was asked from.
    EXPECT_EQ(file.internalPosition().reader, &file);
}

TEST(Diagnostics, MessageAtNextTokenUsesFrontOfQueue) {
    TextFile file("  x\n y");
    // Queues both tokens, so the first message takes the place of "x" although the reading is
    // already past "y".
    file.peekToken(1);
    file.messageAtNextToken(false, "here");
    file.dropTokens(2);
    // Nothing is queued any more, so this one gets the reading point, which is just behind "y" at
    // column 3.
    file.messageAtNextToken(true, "end");
    EXPECT_EQ(file.messages.str(), "t.orv(l.1 c.4): error: here\nt.orv(l.2 c.3): warning: end\n");
}

// A piece that reads the text is written only after the message took its
// position: with nothing queued that is the reading point, not the token's.
TEST(Diagnostics, PiecesAreWrittenInOrderAfterThePosition) {
    TextFile file("  x\n y");
    // The queue is empty when the message starts, so its position is 1:1; writing the piece from
    // tokenAhead then reads "x". Reading the token first would have given column 4. A callable
    // piece is handed the stream and writes to it directly.
    file.messageAtNextToken(false, "found \"", file.tokenAhead(0), '"',
                            [](std::ostream& out) { out << '!'; });
    EXPECT_EQ(file.messages.str(), "t.orv(l.1 c.1): error: found \"x\"!\n");
}

TEST(Diagnostics, ErrorPastTheLimitThrowsBeforePrinting) {
    TextFile file("");
    // Warnings have no part in the limit: a thousand of them still leave room for the full number
    // of errors.
    for (int i = 0; i < 1000; ++i) file.message(file.internalPosition(), true, "w");
    for (int i = 0; i < SourceFile::maximumErrors; ++i)
        file.message(file.internalPosition(), false, "e");
    EXPECT_EQ(file.errorCount(), 200);
    EXPECT_THROW(file.message(file.internalPosition(), false, "too many"), TooManyErrorsException);
    // 1000 warnings and 200 errors. The error that threw left no line behind and did not print
    // part of one.
    EXPECT_EQ(lineCount(file.messages.str()), 1200);
    EXPECT_EQ(file.messages.str().find("too many"), std::string::npos);
}

TEST(Diagnostics, SourceErrorsCountTowardsTheLimit) {
    std::string many;
    for (int i = 0; i < 200; ++i) many += "#foo\n";
    TextFile exactly(many);
    // Reading to the end passes the 200 unknown directives without an exception, as the limit
    // itself may be reached.
    EXPECT_TRUE(exactly.atEnd());
    EXPECT_EQ(exactly.errorCount(), 200);
    EXPECT_EQ(lineCount(exactly.messages.str()), 200);

    TextFile over(many + "x #bar\n");
    // The token before the directive still comes out, since the reading goes no further than it
    // has to. The next call meets "#bar", the 201st error, and throws.
    EXPECT_EQ(over.nextToken(), util::String("x"));
    EXPECT_THROW(over.nextToken(), TooManyErrorsException);
    EXPECT_EQ(lineCount(over.messages.str()), 200);
}

namespace {

// A token as plain values, so that lists read by two different readers can be compared and kept
// after either has moved on.
struct Read {
    std::string text;
    int line, column;
    // Compares text, line and column, so a token with the right text in the wrong place counts as
    // a difference.
    bool operator==(const Read&) const = default;
};

// Lets the test library print a differing list as "text@line:column" instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Read& read) {
    return out << read.text << "@" << read.line << ":" << read.column;
}

// Every token left, with its position.
std::vector<Read> readRest(SourceReader& reader) {
    std::vector<Read> tokens;
    while (!reader.atEnd()) {
        Position p = reader.nextPosition();
        tokens.push_back({reader.nextToken().toStd(), p.line, p.column});
    }
    return tokens;
}

// Tokens up to the first "{", which is peeked as the only token queued, the
// way a function definition stands before its body.
std::vector<Read> readToBrace(SourceReader& reader) {
    std::vector<Read> tokens;
    // Peeking at the kind queues one token, which gives nextPosition the token's own place and
    // leaves the "{" alone in the queue, as takeBlock requires. The second condition ends the loop
    // on a text without a brace.
    while (reader.peekKind(0) != TokenKind::leftBrace && !reader.atEnd()) {
        Position p = reader.nextPosition();
        tokens.push_back({reader.nextToken().toStd(), p.line, p.column});
    }
    return tokens;
}

}  // namespace

// A function's head read at once must queue the tokens, and leave the
// reading, exactly as reading them one by one would; a head it does not take
// must leave the reading untouched.
TEST(SourceReader, ReadsAFunctionHeadAsTokenByToken) {
    // Leaves 12 bytes of the read block. The head "void A (  ) " fills exactly those, so its "{"
    // is the first byte of the next block.
    const std::string pad(65536 - 12, ' ');
    struct Case {
        const char* what;
        std::string text;
        // False does not mean that the head is wrong. The heads at the edge of a read block are
        // valid, but are left to be read token by token.
        bool taken;
    } cases[] = {
        {"the generated form", "void glyph12()\n{\n  x;\n}", true},
        {"no blanks", "void A(){}", true},
        {"blanks, tabs and CR LF between", "int  B \t( \r\n )\r\n\t{ }", true},
        {"lone carriage returns between", "int B\r(\r\r)\r{ }", true},
        {"a keyword as the name", "void if() { }", true},
        {"a name past the shared length", "void " + std::string(40, 'n') + "() { }", true},
        {"a parameter", "void A(uint x) { }", false},
        {"a prototype", "void A();", false},
        {"a comment in between", "void A() // c\n{ }", false},
        {"a directive in between", "void A()\n#foo\n{ }", false},
        {"a number for the name", "void 2() { }", false},
        {"the text ends inside", "void A(", false},
        {"a name at the end of the read block", pad + "void Aaaaaaaaaa() { }", false},
        {"the head across the read block", pad + "void A (  ) { }", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reading the same text token by token gives the tokens and messages to compare with.
        TextFile whole(c.text);
        const std::vector<Read> all = readRest(whole);

        TextFile head(c.text);
        // The return type is already queued when the head is read, as it would be for a caller
        // that has peeked at it.
        ASSERT_EQ(head.peekKind(0), TokenKind::name);
        EXPECT_EQ(head.readFunctionHead(), c.taken);
        // Holds for both outcomes and includes the return type: the head is put into the queue,
        // not taken out of it.
        EXPECT_EQ(readRest(head), all);
        // In the row with "#foo" this also shows that trying the head did not report the directive
        // an extra time.
        EXPECT_EQ(head.messages.str(), whole.messages.str());
    }
}

// A body taken whole must leave the reading exactly where reading it token
// by token would, and reading the taken text again must give its tokens
// where they stood; a body refused must leave the reading untouched.
TEST(SourceReader, TakesABlockWhereTheReadingWouldHaveBeen) {
    // With "A() " behind it the body starts at byte 65534, two bytes before the end of the read
    // block.
    const std::string pad(65530, ' ');
    std::string longBody = "{";
    while (longBody.size() < 70000) longBody += " a = a + 1;\n";
    longBody += "}";
    std::string manyLines = "{\n";
    // The indentation runs from 4 to 12 blanks, so the line feeds fall at changing distances from
    // each other.
    for (int i = 0; i < 60; ++i) manyLines += std::string(4 + i % 9, ' ') + "f(" + std::to_string(i) + "u);\n";
    manyLines += "}";
    // The longest body taken fills the read block exactly.
    auto bodyOfSize = [](std::size_t size) {
        // Makes a body of exactly the size asked for. The loop stops while at least one byte is
        // free for the closing brace: it adds at most 4 bytes, and only if more than 4 are
        // missing. The subtraction for the blanks therefore cannot go below zero.
        std::string body = "{ x;";
        while (body.size() + 4 < size) body += body.size() % 80 == 0 ? "\n y;" : " y;";
        body += std::string(size - 1 - body.size(), ' ') + "}";
        return body;
    };
    struct Case {
        const char* what;
        std::string before, body, after;
        bool taken;
    } cases[] = {
        {"nested braces", "void A() ", "{ if (x) { a = 1; } else { { b(); } } }", " void B() { }", true},
        {"braces in comments", "A()\n", "{ // } still a comment\n a = 1; /* } { */ b = 2; }", "\nc;", true},
        {"slash star slash is a whole comment", "A() ", "{ /*/ }", " */ x", true},
        {"comment closed by a run of stars", "A() ", "{ /** } **/ x; }", " y", true},
        {"division and a slash at the end", "A() ", "{ a = b / c; d = e /}", " f", true},
        {"tabs count four columns", "\tA()\t", "{\tx\t= 1;\n\t\ty; }", "\tz", true},
        {"carriage return line feed", "A()\r\n", "{\r\n  x = 1;\r\n  y(2, 3);\r\n}", "\r\nz", true},
        {"lone carriage returns", "A()\r", "{\r  x = 1; // a comment\r\r  y(2, 3);\r}", "\rz", true},
        {"several line feeds in sixteen bytes", "A()\n", "{\na\n\nb;\n c;\n\n\n}", "\n\nz", true},
        {"many indented lines", "A()\n", manyLines, "\n  z", true},
        {"a hash or quote inside a comment", "A() ", "{ // #foo \"q\"\n /* # \" */ x; }", " y", true},
        {"numbers and dotted runs", "A() ", "{ x = 1.5 + .5 + 3u + 0x1F; a.b; }", "", true},
        {"empty body at the end of the text", "A() ", "{}", "", true},
        {"body across the read block", pad + "A() ", "{ alpha = beta;\n gamma(delta); }", " after", true},
        {"brace last in the read block", std::string(65535, ' '), "{ x; }", " y", true},
        {"body as long as the read block", pad + "A() ", bodyOfSize(65536), " after", true},
        {"body one byte longer than the read block", pad + "A() ", bodyOfSize(65537), " after", false},
        {"body longer than the read block", "A() ", longBody, " after", false},
        {"hash inside", "A() ", "{ x;\n#foo\n y; }", " z", false},
        // What the parser does not take is its to report, when the body is read.
        {"quotation mark inside", "A() ", "{ x = \"a\"; }", " z", true},
        {"other character inside", "A() ", "{ x = @; }", " z", true},
        {"NUL inside", "A() ", std::string("{ x; \0 y; }", 11), " z", false},
        {"unterminated body", "A() ", "{ x; { y; }", "", false},
        {"unterminated block comment", "A() ", "{ x; /* } ", "", false},
        {"unterminated body across the read block", pad + "A() ", "{ alpha;\n beta; gamma; delta;", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.before + c.body + c.after;
        TextFile whole(text);
        const std::vector<Read> all = readRest(whole);

        TextFile taking(text);
        std::vector<Read> tokens = readToBrace(taking);
        // The index of the "{" in the full list: the tokens before it have been read, and the
        // brace itself is still queued.
        const std::size_t brace = tokens.size();
        ASSERT_LT(brace, all.size());
        ASSERT_EQ(all[brace].text, "{");
        std::string_view body;
        Position start;
        // The brace was the only token queued, so a refusal here is due to the text of the block
        // and not to the state of the queue.
        ASSERT_EQ(taking.takeBlock(body, start), c.taken);
        if (!c.taken) {
            // Refused: the "{" is still next, and all the rest as it was.
            std::vector<Read> rest = readRest(taking);
            tokens.insert(tokens.end(), rest.begin(), rest.end());
            // The tokens read before the attempt and those read after it must make up the full
            // list, with none lost or read twice.
            EXPECT_EQ(tokens, all);
            EXPECT_EQ(taking.messages.str(), whole.messages.str());
            continue;
        }
        // The text holds a lone carriage return as the line feed it stands for.
        std::string asRead = c.body;
        // One byte is replaced by one byte and a return before a line feed is left alone, so the
        // length stays that of the source.
        for (std::size_t i = 0; i < asRead.size(); ++i)
            if (asRead[i] == '\r' && (i + 1 == asRead.size() || asRead[i + 1] != '\n')) asRead[i] = '\n';
        EXPECT_EQ(body, asRead);
        EXPECT_EQ(start.line, all[brace].line);
        EXPECT_EQ(start.column, all[brace].column);
        // The copy is needed because the view would not outlast the reading of the rest further
        // down. It is declared before the reader that uses it and so outlives it.
        const std::string kept(body);  // valid only until the next read

        TextFile again("unrelated text");
        // Replaces the reader's first text, so no token of that may turn up below. With the start
        // position given, lines and columns go on from where the body stood in the source.
        again.readFrom(kept, start);
        const std::vector<Read> inside = readRest(again);
        // Stops the case here if too many tokens were read, as the ranges below would otherwise
        // run past the end of the list.
        ASSERT_LE(brace + inside.size(), all.size());
        EXPECT_EQ(inside, std::vector<Read>(all.begin() + static_cast<std::ptrdiff_t>(brace),
                                            all.begin() + static_cast<std::ptrdiff_t>(brace + inside.size())));
        EXPECT_EQ(inside.back().text, "}");
        // The reader that gave up the block goes on with the first token behind the closing brace,
        // at its true position.
        EXPECT_EQ(readRest(taking), std::vector<Read>(all.begin() + static_cast<std::ptrdiff_t>(brace + inside.size()),
                                                      all.end()));
        // Taking a block reports nothing, even for a quotation mark or an odd character inside it.
        EXPECT_EQ(taking.messages.str(), "");
        EXPECT_EQ(again.messages.str(), "");
    }
}

// Only a "{" just peeked, alone in the queue, starts a block to take.
TEST(SourceReader, TakesABlockOnlyAtABraceAloneInTheQueue) {
    TextFile ahead("A() { x; } y");
    // Passes "A", "(" and ")", which leaves the "{" as the next token.
    for (int i = 0; i < 3; ++i) ahead.skipToken();
    EXPECT_EQ(ahead.peekKind(1), TokenKind::name);  // "{" and "x" queued
    std::string_view body;
    Position start;
    // Refused because "x" has already gone from the text into the queue, so the text left to read
    // no longer starts right behind the brace.
    EXPECT_FALSE(ahead.takeBlock(body, start));
    // After the refusal both queued tokens still come out in order.
    EXPECT_EQ(ahead.nextToken(), util::String("{"));
    EXPECT_EQ(ahead.nextToken(), util::String("x"));

    TextFile noBrace("A() x; }");
    for (int i = 0; i < 3; ++i) noBrace.skipToken();
    // Here one token is queued, as it should be, but it is a name and not a brace.
    EXPECT_EQ(noBrace.peekKind(0), TokenKind::name);
    EXPECT_FALSE(noBrace.takeBlock(body, start));
    EXPECT_EQ(noBrace.nextToken(), util::String("x"));
}
