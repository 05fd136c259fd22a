#include "source/SourceFile.h"

#include "OpenType/ByteStream.h"
#include "OpenType/TrueTypeFont.h"

#include <filesystem>
#include <istream>
#include <ostream>
#include <system_error>
#include <utility>

namespace {

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isIdentifierPart(char c) { return isIdentifierStart(c) || isDigit(c); }

void skipWhiteSpace(std::string_view text, std::size_t& at) {
    while (at < text.size() && isWhiteSpace(text[at])) ++at;
}

// Decimal digits from at on, modulo 65536, as the font's 16-bit fields take
// them; fits tells whether the number written is below 65536.
std::uint16_t readDigits(std::string_view text, std::size_t& at, bool& fits) {
    std::uint16_t value = 0;
    std::uint32_t whole = 0;
    fits = true;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        const auto digit = static_cast<unsigned>(text[at] - '0');
        value = static_cast<std::uint16_t>(value * 10u + digit);
        if (fits) {
            whole = whole * 10u + digit;
            fits = whole <= 0xFFFFu;
        }
    }
    return value;
}

// A font holds at most this many control values: more would not load.
constexpr std::size_t mostControlValues = 0xFFFF;

// N, I, A, IA or AI; -1 for anything else, at pointing at the offending character.
int readBehaviour(std::string_view text, std::size_t& at) {
    if (at == text.size()) return -1;
    char first = text[at];
    if (first == 'N') {
        ++at;
        return 0;
    }
    if (first != 'I' && first != 'A') return -1;
    ++at;
    char other = first == 'I' ? 'A' : 'I';
    if (at < text.size() && text[at] == other) {
        ++at;
        return 3;
    }
    return first == 'I' ? 1 : 2;
}

constexpr std::uint16_t largestSize = 65535;

// Whether the decimal digits, negated or not, lie within -32768..32767.
bool fitsControlValue(std::string_view digits, bool negative) {
    std::uint32_t value = 0;
    for (char digit : digits) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        if (value > 32768) return false;
    }
    return negative || value <= 32767;
}

}  // namespace

SourceFile::SourceFile(const util::String& fileName) : SourceReader(fileName, maximumErrors) {
    setUp();
}

SourceFile::SourceFile(const util::String& fileName, std::unique_ptr<std::istream> input)
    : SourceReader(fileName, std::move(input), maximumErrors) {
    setUp();
}

SourceFile::SourceFile(const util::String& fileName, SourceText text)
    : SourceReader(fileName, std::move(text), maximumErrors) {
    setUp();
}

void SourceFile::setUp() {
    for (char c : {'!', '&', '<', '=', '>', '|'}) setOperatorStart(static_cast<unsigned char>(c));
    internalPosition_ = Position{this, 0, 0};
    controlValuesPosition_ = internalPosition_;
}

// The pairs are exactly && || != <= == >=; "+=" and friends are two tokens.
bool SourceFile::isTwoCharacterOperator(unsigned char first, unsigned char second) const {
    if (first == '&' || first == '|') return second == first;
    return second == '=' && (first == '!' || first == '<' || first == '=' || first == '>');
}

void SourceFile::directive(const util::String& name, const util::String& argument,
                           const Position& position) {
    std::string_view text = argument.view();
    if (name == "input") {
        const bool first = inputName_.isAbsent();
        fileNameDirective(name, argument, position, inputName_);
        if (first && !inputName_.isAbsent() && inputNamed_) inputNamed_(inputName_);
    } else if (name == "output") {
        const bool first = outputName_.isAbsent();
        fileNameDirective(name, argument, position, outputName_);
        if (first && !outputName_.isAbsent()) checkOutputName(position);
    } else if (name == "gasp") {
        gaspDirective(text, position);
    } else if (name == "cvt") {
        cvtDirective(text, position);
    } else if (name == "stack") {
        limitDirective(name, text, position, stackGiven_, stackDepth_);
        stackPosition_ = position;
    } else if (name == "twilight") {
        limitDirective(name, text, position, twilightGiven_, twilightPoints_);
    } else {
        SourceReader::directive(name, argument, position);
    }
}

// The program takes the label as a named constant, with the duplicate-name
// check of every global. It is reached through the label interface alone, so
// that nothing here needs the program's own class.
void SourceFile::defineControlValueLabel(const util::String& name, std::uint32_t index,
                                         const Position& position) {
    if (!program_) return;
    if (auto* target = dynamic_cast<ControlValueLabelTarget*>(program_.object()))
        target->defineControlValueLabel(name, index, position);
}

// A number of a directive past 16 bits is taken modulo 65536, as the font's
// field takes it; the user hears of it, as a size or a limit so cut is seldom
// what was meant.
void SourceFile::wideNumberWarning(const Position& position, const char* what, std::string_view written,
                                   std::uint16_t taken) {
    message(position, true, what, " is ", written, ", which does not fit 16 bits: it is taken as ", taken, ".");
}

void SourceFile::characterError(const Position& position, const char* expected, char found) {
    message(position, false, "Syntax error: ", expected, " expected instead of \"", found, "\".");
}

// The name is taken between the quotation marks as it stands: no escapes.
void SourceFile::fileNameDirective(const util::String& name, const util::String& argument,
                                   const Position& position, util::String& stored) {
    std::size_t length = argument.length();
    if (length < 2 || argument[0] != '"' || argument[length - 1] != '"') {
        message(position, false, "Syntax error: single string enclosed in \"s expected after \"#", name,
                "\" instead of ", argument, ".");
    } else if (!stored.isAbsent()) {
        message(position, false, "Error: second \"#" + name + "\" option.");
    } else {
        stored = argument.substring(1, length - 2);
    }
}

// The font written over the source would replace the only copy of the
// program, as a C compiler's -o onto its input would. Under -k, writing it
// over the font whose hints are kept makes every further run keep what
// this one added and add the program once more.
void SourceFile::checkOutputName(const Position& position) {
    std::error_code failed;
    if (std::filesystem::equivalent(fileName().c_str(), outputName_.c_str(), failed)) {
        message(position, false, "Error: \"#output\" names the source file itself: the font would replace the "
                                 "program.");
        return;
    }
    if (!keptFontName_.isAbsent() && std::filesystem::equivalent(keptFontName_.c_str(), outputName_.c_str(), failed))
        message(position, true, "\"#output\" names the \"#input\" font: each further run with -k adds the program "
                                "to it again.");
}

// "behaviour size behaviour size ... behaviour": each behaviour holds up to
// the size after it, the last one up to 65535.
void SourceFile::gaspDirective(std::string_view argument, const Position& position) {
    if (!gaspRanges_.empty()) {
        message(position, false, "Error: second \"#gasp\" option.");
        return;
    }
    std::size_t at = 0;
    std::uint16_t previous = 0;
    int behaviour = 0;
    auto fail = [&](const char* expected) {
        if (at == argument.size())
            message(position, false, "Syntax error: unexpected end in #gasp parameter.");
        else
            characterError(position, expected, argument[at]);
    };
    auto increasingError = [&](std::uint16_t size) {
        message(position, false, "Syntax error: gasp values should be increasing, but ", previous,
                " is larger than ", size, ".");
    };
    auto afterBehaviour = [&]() {
        int read = readBehaviour(argument, at);
        if (read < 0) {
            fail("\"A\", \"I\" or \"N\"");
            return false;
        }
        behaviour = read;
        return true;
    };
    auto skipSeparator = [&]() {
        if (at == argument.size() || !isWhiteSpace(argument[at])) {
            fail("white space");
            return false;
        }
        skipWhiteSpace(argument, at);
        return true;
    };

    while (afterBehaviour()) {
        if (at == argument.size()) {
            // A size of 65535 already given leaves the last behaviour no sizes.
            if (previous == largestSize) increasingError(largestSize);
            break;
        }
        if (!skipSeparator()) break;
        if (at == argument.size() || !isDigit(argument[at])) {
            fail("number");
            break;
        }
        const std::size_t digits = at;
        bool fits;
        std::uint16_t size = readDigits(argument, at, fits);
        if (!fits) wideNumberWarning(position, "#gasp size", argument.substr(digits, at - digits), size);
        if (size <= previous) {
            increasingError(size);
            break;
        }
        gaspRanges_.push_back({size, behaviour});
        previous = size;
        if (!skipSeparator()) break;
    }
    // The last behaviour holds up to the largest size; a faulty #gasp is
    // closed the same way, since it still counts as given.
    if (gaspRanges_.empty() || gaspRanges_.back().maxPPEM != largestSize)
        gaspRanges_.push_back({largestSize, behaviour});
}

// Labels "name:" name the index of the next value; values are 16-bit,
// optionally negative.
void SourceFile::cvtDirective(std::string_view argument, const Position& position) {
    if (!controlValues_.empty()) {
        message(position, false, "Error: second \"#cvt\" option.");
        return;
    }
    controlValuesPosition_ = position;
    std::size_t at = 0;
    for (;;) {
        skipWhiteSpace(argument, at);
        if (at == argument.size()) return;
        char c = argument[at];
        if (isIdentifierStart(c)) {
            std::size_t begin = at;
            while (at < argument.size() && isIdentifierPart(argument[at])) ++at;
            util::String label(argument.data() + begin, at - begin);
            if (at == argument.size() || argument[at] != ':') {
                messageAtNextToken(false, "Syntax error: \":\" expected after identifier \"", label, "\".");
                return;
            }
            ++at;
            defineControlValueLabel(label, static_cast<std::uint32_t>(controlValues_.size()),
                                    position);
        } else if (isDigit(c) ||
                   (c == '-' && at + 1 < argument.size() && isDigit(argument[at + 1]))) {
            if (!cvtValue(argument, at, position)) return;
        } else {
            // A "-" without digits is no number either.
            characterError(position, "identifier or number", c);
            return;
        }
    }
}

bool SourceFile::cvtValue(std::string_view argument, std::size_t& at, const Position& position) {
    const std::size_t begin = at;
    bool negative = argument[at] == '-';
    if (negative) ++at;
    const std::size_t digits = at;
    bool fits;
    std::uint16_t value = readDigits(argument, at, fits);
    if (negative) value = static_cast<std::uint16_t>(0u - value);
    if (at < argument.size() && argument[at] != ' ') {
        characterError(position, "space", argument[at]);
        return false;
    }
    if (controlValues_.size() == mostControlValues) {
        message(position, false, "Error: #cvt gives more than ", mostControlValues,
                " control values, the most a font holds.");
        return false;
    }
    if (!fitsControlValue(argument.substr(digits, at - digits), negative))
        wrappedControlValues_.push_back({static_cast<std::uint32_t>(controlValues_.size()),
                                         util::String(argument.substr(begin, at - begin)),
                                         static_cast<std::int16_t>(value)});
    controlValues_.push_back(static_cast<std::int16_t>(value));
    return true;
}

// #stack and #twilight: one decimal number, modulo 65536 (with a warning
// past it). A faulty one does not count as given, so a later one may still
// set the value.
void SourceFile::limitDirective(const util::String& name, std::string_view argument,
                                const Position& position, bool& given, std::uint16_t& stored) {
    if (given) {
        message(position, false, "Error: second \"#" + name + "\" option.");
        return;
    }
    std::size_t at = 0;
    bool fits;
    std::uint16_t value = readDigits(argument, at, fits);
    if (at < argument.size()) {
        characterError(position, "number", argument[at]);
        return;
    }
    if (!fits) wideNumberWarning(position, ("#" + name).c_str(), argument, value);
    given = true;
    stored = value;
}

void SourceFile::writeSettings(OpenType::TrueTypeFont& font) const {
    if (!gaspRanges_.empty()) font.setGasp(gaspRanges_);
    // The input's control values belong to its own programs, which are
    // gone; a zero-length table instead of none would make the font
    // unloadable for sanitisers.
    if (controlValues_.empty()) {
        font.removeTable("cvt ", false);
    } else {
        OpenType::ByteWriter values;
        for (std::int16_t value : controlValues_) values.writeS16(value);
        font.setControlValues(values.buffer());
    }
    if (twilightGiven_) {
        font.setMaxZones(twilightPoints_ != 0 ? 2 : 1);
        font.setMaxTwilightPoints(twilightPoints_);
    }
}

std::ostream& QuietSourceFile::output() {
    // Nothing reads what is written here; each message replaces the last.
    unsaid_.str({});
    return unsaid_;
}
