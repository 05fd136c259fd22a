/*
 * Feeds directive lines to a SourceFile held in memory and checks the file names, gasp ranges,
 * control values, stack depth and twilight points it then reports. A test builds a DirectiveFile
 * and reads it, in most tests to the end with readAll, because a directive takes effect only when
 * reading passes it. Messages and control value labels gather as text in the DirectiveFile, so one
 * string comparison covers their content, order and number. The expected values also fix what
 * remains after a faulty or repeated directive, and that differs from one directive to another.
 */
#include "source/SourceFile.h"
#include "source/Token.h"
#include "util/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A source in memory that reads to its end, keeping its messages and the
// control value labels it defines.
class DirectiveFile : public SourceFile {
public:
    // The name given here opens the expected messages, as in "t.orv(l.1 c.2): error: ", so
    // changing it breaks those strings.
    explicit DirectiveFile(const std::string& text)
        : SourceFile("t.orv", std::make_unique<std::istringstream>(text)) {}

    // Must run before a result is checked. An absent token marks the end of the text; the tokens
    // themselves are thrown away, since only the directives met on the way matter.
    void readAll() {
        while (!nextToken().isAbsent()) {
        }
    }

    // The base class prints through this virtual call. A base constructor cannot reach an
    // override, so only what is printed after construction lands in the string.
    std::ostream& output() override { return messages; }

    // Not cleared between directives: str() gives the messages of the whole reading in order, each
    // with its line feed.
    std::ostringstream messages;
    // "name=index@line:column" for each label, separated by blanks.
    std::string labels;

protected:
    // The index is the number of values stored before the label, so "a:b: 5" gives both labels
    // index 0. The position is that of the directive, not of the label: two labels of one #cvt
    // both show 1:2.
    void defineControlValueLabel(const util::String& name, std::uint32_t index,
                                 const Position& position) override {
        // The blank goes in front of later entries, so the expected strings have none at their
        // end.
        if (!labels.empty()) labels += ' ';
        labels += name.toStd() + "=" + std::to_string(index) + "@" +
                  std::to_string(position.line) + ":" + std::to_string(position.column);
    }
};

std::string rangesOf(const SourceFile& file) {
    std::string result;
    for (const auto& range : file.gaspRanges())
        result += "(" + std::to_string(range.maxPPEM) + "," + std::to_string(range.behaviour) + ")";
    return result;
}

// The values are signed 16-bit numbers, so a source that says 65535 is expected as "-1".
std::string valuesOf(const SourceFile& file) {
    std::string result;
    for (std::int16_t value : file.controlValues()) {
        if (!result.empty()) result += ' ';
        result += std::to_string(value);
    }
    return result;
}

// The error line for a directive at the start of line 1.
std::string errorAtStart(const std::string& text) {
    // The column is 2 for a "#" that is the first character, because a token's column is one past
    // its start. A row without an error gives an empty string, which demands that nothing at all
    // was printed.
    return text.empty() ? "" : "t.orv(l.1 c.2): error: " + text + "\n";
}

std::string warningAtStart(const std::string& text) {
    return text.empty() ? "" : "t.orv(l.1 c.2): warning: " + text + "\n";
}

}  // namespace

// A name that is already stored refuses another directive of its kind, but the argument is checked
// first: "#output b" after a good #output gets the syntax error, not the "second" one. A directive
// without an argument carries a single blank, which is why the first message has two blanks before
// its full stop.
TEST(Directives, FileNames) {
    struct Case {
        const char* text;
        const char* input;
        const char* output;
        const char* messages;
    } cases[] = {
        {"", "", "", ""},
        {"#input \"in.ttf\"\n#output \"out.ttf\"", "in.ttf", "out.ttf", ""},
        // Taken as it stands between the outer quotation marks.
        {"#output \"a \"b\" \"", "", "a \"b\" ", ""},
        {"#input", "", "",
         "t.orv(l.1 c.2): error: Syntax error: single string enclosed in \"s expected after "
         "\"#input\" instead of  .\n"},
        {"#input in.ttf", "", "",
         "t.orv(l.1 c.2): error: Syntax error: single string enclosed in \"s expected after "
         "\"#input\" instead of in.ttf.\n"},
        {"#output \"out.ttf", "", "",
         "t.orv(l.1 c.2): error: Syntax error: single string enclosed in \"s expected after "
         "\"#output\" instead of \"out.ttf.\n"},
        {"#output \"", "", "",
         "t.orv(l.1 c.2): error: Syntax error: single string enclosed in \"s expected after "
         "\"#output\" instead of \".\n"},
        {"#input \"a\"\n#input \"b\"", "a", "",
         "t.orv(l.2 c.2): error: Error: second \"#input\" option.\n"},
        {"#output \"a\"\n#output b", "", "a",
         "t.orv(l.2 c.2): error: Syntax error: single string enclosed in \"s expected after "
         "\"#output\" instead of b.\n"},
        // An empty name is no name, so a later directive may still give one.
        {"#input \"\"\n#input \"b\"", "b", "", ""},
    };
    for (const auto& c : cases) {
        // A new file for each row, since the stored names and messages would otherwise carry over.
        DirectiveFile file(c.text);
        file.readAll();
        EXPECT_EQ(file.inputName().toStd(), c.input) << c.text;
        EXPECT_EQ(file.outputName().toStd(), c.output) << c.text;
        // Compared whole, so an additional message fails the row as much as a missing one.
        EXPECT_EQ(file.messages.str(), c.messages) << c.text;
    }
}

// Behaviours and sizes alternate, and a range is stored as soon as its size is accepted. The last
// behaviour read then closes the list at 65535, even after an error: "N 8 i" keeps (8,0) and adds
// (65535,0). A size must be larger than the one before, counting from 0, and below 65535, which
// belongs to the closing range.
TEST(Directives, Gasp) {
    struct Case {
        const char* argument;
        const char* ranges;
        const char* error;
        // The default lets rows whose sizes fit 16 bits leave this field out.
        const char* warning = "";
    } cases[] = {
        {"N 8 I 16 IA", "(8,0)(16,1)(65535,3)", ""},
        {"I", "(65535,1)", ""},
        {"A\t3  \t AI 4 N 65534 IA", "(3,2)(4,3)(65534,0)(65535,3)", ""},
        // Sizes are taken modulo 65536, with a word.
        {"N 65544 A", "(8,0)(65535,2)", "", "#gasp size is 65544, which does not fit 16 bits: it is taken as 8."},
        {"N 70000 I", "(4464,0)(65535,1)", "", "#gasp size is 70000, which does not fit 16 bits: it is taken as 4464."},
        {"N 8 I 0065536 A", "(8,0)(65535,1)",
         "Syntax error: gasp values should be increasing, but 8 is larger than 0.",
         "#gasp size is 0065536, which does not fit 16 bits: it is taken as 0."},
        // After an error the last behaviour read closes the ranges at 65535.
        {"I 16 A 16 N", "(16,1)(65535,2)",
         "Syntax error: gasp values should be increasing, but 16 is larger than 16."},
        {"N 0 I", "(65535,0)",
         "Syntax error: gasp values should be increasing, but 0 is larger than 0."},
        {"N 65535 I", "(65535,0)",
         "Syntax error: gasp values should be increasing, but 65535 is larger than 65535."},
        {"X", "(65535,0)", "Syntax error: \"A\", \"I\" or \"N\" expected instead of \"X\"."},
        {" ", "(65535,0)", "Syntax error: \"A\", \"I\" or \"N\" expected instead of \" \"."},
        {"N 8 i", "(8,0)(65535,0)",
         "Syntax error: \"A\", \"I\" or \"N\" expected instead of \"i\"."},
        {"IA 8 II", "(8,3)(65535,1)", "Syntax error: white space expected instead of \"I\"."},
        {"N8", "(65535,0)", "Syntax error: white space expected instead of \"8\"."},
        {"A 8x I", "(8,2)(65535,2)", "Syntax error: white space expected instead of \"x\"."},
        {"N x", "(65535,0)", "Syntax error: number expected instead of \"x\"."},
        {"N 8", "(8,0)(65535,0)", "Syntax error: unexpected end in #gasp parameter."},
    };
    for (const auto& c : cases) {
        DirectiveFile file(std::string("#gasp ") + c.argument);
        file.readAll();
        EXPECT_EQ(rangesOf(file), c.ranges) << c.argument;
        // The warning comes first because a size is cut to 16 bits before it is compared: 0065536
        // becomes 0, and only then fails against the 8 before it.
        EXPECT_EQ(file.messages.str(), warningAtStart(c.warning) + errorAtStart(c.error)) << c.argument;
    }
}

// A faulty #gasp has still stored its closing range and so counts as given. This is unlike #stack
// and #twilight, where a faulty line leaves room for a later one.
TEST(Directives, SecondGaspIsRefusedEvenAfterAFaultyFirst) {
    struct Case {
        const char* first;
        const char* ranges;
    } cases[] = {{"#gasp I\n", "(65535,1)"}, {"#gasp X\n", "(65535,0)"}};
    for (const auto& c : cases) {
        DirectiveFile file(std::string(c.first) + "#gasp N 8 A");
        file.readAll();
        EXPECT_EQ(rangesOf(file), c.ranges) << c.first;
        // Searched for rather than compared whole, because the row with "X" also prints the syntax
        // error of its first line.
        EXPECT_NE(file.messages.str().find(
                      "t.orv(l.2 c.2): error: Error: second \"#gasp\" option.\n"),
                  std::string::npos);
    }
}

// Values wrap to 16 bits without a warning, unlike the sizes of #gasp: 70000 - 65536 = 4464. A
// number is stored only once the character after it is accepted, so "1 2,3 x:" keeps 1 but loses
// 2. What came before the fault stays, labels included. A tab may follow a space but cannot itself
// end a number.
TEST(Directives, ControlValues) {
    struct Case {
        const char* argument;
        const char* values;
        const char* labels;
        const char* error;
    } cases[] = {
        {"ten: 0 twenty: 20", "0 20", "ten=0@1:2 twenty=1@1:2", ""},
        {"65535 -1 -32768 32768 70000 -0", "-1 -1 -32768 -32768 4464 0", "", ""},
        // Labels need no blank after their colon; one after the last value
        // names the index past the end.
        {"a:b: 5 \t_x9: 6 end:", "5 6", "a=0@1:2 b=0@1:2 _x9=1@1:2 end=2@1:2", ""},
        {"a:-7", "-7", "a=0@1:2", ""},
        {"1 2,3 x:", "1", "", "Syntax error: space expected instead of \",\"."},
        {"1\t2", "", "", "Syntax error: space expected instead of \"\t\"."},
        {"4 a:5:", "4", "a=1@1:2", "Syntax error: space expected instead of \":\"."},
        {"1 - 2", "1", "", "Syntax error: identifier or number expected instead of \"-\"."},
        {"-", "", "", "Syntax error: identifier or number expected instead of \"-\"."},
        {"--1", "", "", "Syntax error: identifier or number expected instead of \"-\"."},
        {"+1", "", "", "Syntax error: identifier or number expected instead of \"+\"."},
        {"a: 1 #", "1", "a=0@1:2", "Syntax error: identifier or number expected instead of \"#\"."},
    };
    for (const auto& c : cases) {
        DirectiveFile file(std::string("#cvt ") + c.argument);
        file.readAll();
        EXPECT_EQ(valuesOf(file), c.values) << c.argument;
        EXPECT_EQ(file.labels, c.labels) << c.argument;
        // Only an error is expected here, so a warning for a wrapped value would fail the row.
        EXPECT_EQ(file.messages.str(), errorAtStart(c.error)) << c.argument;
    }
}

// A cvt table of more than 65535 values does not load: #cvt refuses it.
TEST(Directives, ControlValuesUpToWhatAFontHolds) {
    // The two counts stand on either side of the limit: the largest number of values accepted, and
    // one more.
    for (std::size_t count : {65535u, 65536u}) {
        std::string text = "#cvt";
        for (std::size_t i = 0; i < count; ++i) text += i % 2 ? " -1" : " 7";
        // The label follows the last value, so with 65535 values it gets index 65535, one past the
        // end. With 65536 the directive stops at the value too many and does not reach the label.
        DirectiveFile file(text + " last:\n#cvt 1");
        file.readAll();
        // The same in both rounds: the values before the one too many are kept, which is also why
        // the following #cvt is refused as a second one.
        EXPECT_EQ(file.controlValues().size(), 65535u);
        EXPECT_EQ(file.labels, count == 65535 ? "last=65535@1:2" : "");
        EXPECT_EQ(file.messages.str(),
                  count == 65535 ? "t.orv(l.2 c.2): error: Error: second \"#cvt\" option.\n"
                                 : "t.orv(l.1 c.2): error: Error: #cvt gives more than 65535 control values, "
                                   "the most a font holds.\n"
                                   "t.orv(l.2 c.2): error: Error: second \"#cvt\" option.\n");
    }
}

TEST(Directives, MissingColonIsReportedAtTheNextToken) {
    // Read straight through, the queue is empty and the reading point is
    // just past the directive's line.
    DirectiveFile straight("x\n  #cvt 1 a: 2 b 3\ny");
    straight.readAll();
    EXPECT_EQ(valuesOf(straight), "1 2");
    EXPECT_EQ(straight.labels, "a=1@2:4");
    EXPECT_EQ(straight.messages.str(),
              "t.orv(l.3 c.1): error: Syntax error: \":\" expected after identifier \"b\".\n");

    // Looking ahead past the directive leaves the token before it in front.
    DirectiveFile ahead("x\n#cvt b\ny");
    EXPECT_EQ(ahead.peekToken(1), util::String("y"));
    EXPECT_EQ(ahead.messages.str(),
              "t.orv(l.1 c.2): error: Syntax error: \":\" expected after identifier \"b\".\n");
}

// Whether values are stored decides if another #cvt is accepted. A refused one is dropped whole:
// its label "b" is not defined either.
TEST(Directives, SecondCvtOnlyAfterStoredValues) {
    DirectiveFile file("#cvt a: 1\n#cvt b: 2\n");
    file.readAll();
    EXPECT_EQ(valuesOf(file), "1");
    EXPECT_EQ(file.labels, "a=0@1:2");
    EXPECT_EQ(file.messages.str(), "t.orv(l.2 c.2): error: Error: second \"#cvt\" option.\n");

    // Labels alone store no value, so another #cvt is still accepted.
    DirectiveFile labelsOnly("#cvt a:\n#cvt b: 2\n");
    labelsOnly.readAll();
    EXPECT_EQ(valuesOf(labelsOnly), "2");
    EXPECT_EQ(labelsOnly.labels, "a=0@1:2 b=0@2:2");
    EXPECT_EQ(labelsOnly.messages.str(), "");
}

// Whether a number was given is kept apart from the number, since 0 is a valid argument:
// "#twilight 0" reports given with 0 points. The repeat is checked before the argument, so
// "#twilight x" after a good line is a second option and not a syntax error. The warning about 16
// bits waits until the whole argument has proved to be a number: "#stack 99999x" prints only the
// error.
TEST(Directives, StackAndTwilight) {
    struct Case {
        const char* text;
        bool stackGiven;
        int depth;
        bool twilightGiven;
        int points;
        const char* messages;
    } cases[] = {
        {"", false, 0, false, 0, ""},
        {"#stack 256\n#twilight 0", true, 256, true, 0, ""},
        // Past 16 bits, modulo 65536 with a word.
        {"#twilight 65537", false, 0, true, 1,
         "t.orv(l.1 c.2): warning: #twilight is 65537, which does not fit 16 bits: it is taken as 1.\n"},
        {"#stack 70000\n#twilight 65536", true, 4464, true, 0,
         "t.orv(l.1 c.2): warning: #stack is 70000, which does not fit 16 bits: it is taken as 4464.\n"
         "t.orv(l.2 c.2): warning: #twilight is 65536, which does not fit 16 bits: it is taken as 0.\n"},
        {"#stack 065535", true, 65535, false, 0, ""},
        {"#stack 99999x", false, 0, false, 0,
         "t.orv(l.1 c.2): error: Syntax error: number expected instead of \"x\".\n"},
        {"#stack 2x5", false, 0, false, 0,
         "t.orv(l.1 c.2): error: Syntax error: number expected instead of \"x\".\n"},
        {"#twilight", false, 0, false, 0,
         "t.orv(l.1 c.2): error: Syntax error: number expected instead of \" \".\n"},
        {"#twilight -1", false, 0, false, 0,
         "t.orv(l.1 c.2): error: Syntax error: number expected instead of \"-\".\n"},
        // A faulty directive is not given, so a later one still counts.
        {"#stack 1 2\n#stack 13", true, 13, false, 0,
         "t.orv(l.1 c.2): error: Syntax error: number expected instead of \" \".\n"},
        {"#stack 12\n#stack 13", true, 12, false, 0,
         "t.orv(l.2 c.2): error: Error: second \"#stack\" option.\n"},
        {"#twilight 5\n#twilight x", false, 0, true, 5,
         "t.orv(l.2 c.2): error: Error: second \"#twilight\" option.\n"},
    };
    for (const auto& c : cases) {
        // Both directives are checked on the same file, so a row also shows that one leaves the
        // other's state alone.
        DirectiveFile file(c.text);
        file.readAll();
        EXPECT_EQ(file.stackGiven(), c.stackGiven) << c.text;
        EXPECT_EQ(file.stackDepth(), c.depth) << c.text;
        EXPECT_EQ(file.twilightGiven(), c.twilightGiven) << c.text;
        EXPECT_EQ(file.twilightPoints(), c.points) << c.text;
        EXPECT_EQ(file.messages.str(), c.messages) << c.text;
    }
}

TEST(Directives, NamesAreCaseSensitive) {
    DirectiveFile file("#Stack 1\n#cvts 1\n#stack 2\ncode");
    // One call is enough to pass the three directives, as they are handled on the way to the next
    // token. An unknown one is reported and skipped without ending the reading.
    EXPECT_EQ(file.nextToken(), util::String("code"));
    EXPECT_EQ(file.stackDepth(), 2);
    EXPECT_EQ(file.messages.str(),
              "t.orv(l.1 c.2): error: Unknown option \"#Stack\".\n"
              "t.orv(l.2 c.2): error: Unknown option \"#cvts\".\n");
}
