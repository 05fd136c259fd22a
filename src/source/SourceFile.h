#pragma once
// The source file of a run: an ORV reader with the language's operators, the
// error limit of 200 and the internal position for things that come from no
// source text. It runs the directives #input, #output, #gasp, #cvt, #stack
// and #twilight and keeps their settings until they go into the font.
//
// A directive that finds an error reports it, ignores the rest of its line
// and keeps whatever it had stored before the error.

#include "OpenType/GaspTable.h"
#include "source/SourceReader.h"
#include "source/Token.h"
#include "util/Ref.h"
#include "util/String.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

class Program;

namespace OpenType {
class TrueTypeFont;
}

// What a program attached to the source file does for its directives: a
// #cvt label becomes a named constant of the program. Declared here so that
// the source file can hand labels on without depending on the parser.
class ControlValueLabelTarget {
public:
    virtual ~ControlValueLabelTarget() = default;
    virtual void defineControlValueLabel(const util::String& name, std::uint32_t index,
                                         const Position& position) = 0;
};

// A #cvt value outside the 16 bits of a control value, kept as the low 16
// bits of what was written.
struct WrappedControlValue {
    std::uint32_t index;
    util::String written;
    std::int16_t stored;
};

class SourceFile : public SourceReader {
public:
    // Errors after this many end the compile.
    static constexpr int maximumErrors = 200;

    // Reads fileName; throws the util::String "Error: couldn't open file.".
    explicit SourceFile(const util::String& fileName);
    // Reads from input; fileName only labels the positions and messages.
    SourceFile(const util::String& fileName, std::unique_ptr<std::istream> input);
    // Reads the text another reading of fileName has read.
    SourceFile(const util::String& fileName, SourceText text);

    // "internal", line 0, column 0, belonging to this file.
    const Position& internalPosition() const { return internalPosition_; }

    void attachProgram(const Ref<Program>& program) { program_ = program; }
    // Called once #input has given a name, as soon as it has, so that the
    // font can be read while the program still is.
    void whenInputNamed(std::function<void(const util::String&)> inputNamed) { inputNamed_ = std::move(inputNamed); }

    // -k: the #input font, whose hints the font written keeps, named before
    // the compile so that #output can tell that it would be written over.
    void keepHintsOf(const util::String& fontName) { keptFontName_ = fontName; }

    // --- Directive settings ------------------------------------------------

    // Absent until given; a pair of quotation marks with nothing between
    // leaves the name absent.
    const util::String& inputName() const { return inputName_; }
    const util::String& outputName() const { return outputName_; }
    // Increasing sizes, the last one 65535; empty when #gasp was not given.
    const std::vector<OpenType::GaspRange>& gaspRanges() const { return gaspRanges_; }
    // In source order: a value's index here is its control value number.
    const std::vector<std::int16_t>& controlValues() const { return controlValues_; }
    // The #cvt directive the values come from (the internal position before
    // one is given), and the values it wrote outside -32768..32767.
    const Position& controlValuesPosition() const { return controlValuesPosition_; }
    const std::vector<WrappedControlValue>& wrappedControlValues() const { return wrappedControlValues_; }
    bool stackGiven() const { return stackGiven_; }
    const Position& stackPosition() const { return stackPosition_; }
    std::uint16_t stackDepth() const { return stackDepth_; }
    bool twilightGiven() const { return twilightGiven_; }
    std::uint16_t twilightPoints() const { return twilightPoints_; }

    // After the program's code: the gasp ranges when #gasp was given, the
    // control values (without any, the font keeps no cvt table at all, since
    // sanitisers refuse zero-length tables), and the maxp limits of
    // #twilight when it was given. #stack is the program's to weigh against
    // what its code needs.
    void writeSettings(OpenType::TrueTypeFont& font) const;

protected:
    bool isTwoCharacterOperator(unsigned char first, unsigned char second) const override;
    void directive(const util::String& name, const util::String& argument,
                   const Position& position) override;

    // A #cvt label naming the control value index: a uint constant of the
    // attached program (nothing without one).
    virtual void defineControlValueLabel(const util::String& name, std::uint32_t index,
                                         const Position& position);

private:
    void setUp();

    void fileNameDirective(const util::String& name, const util::String& argument,
                           const Position& position, util::String& stored);
    void checkOutputName(const Position& position);
    void gaspDirective(std::string_view argument, const Position& position);
    void cvtDirective(std::string_view argument, const Position& position);
    bool cvtValue(std::string_view argument, std::size_t& at, const Position& position);
    void limitDirective(const util::String& name, std::string_view argument,
                        const Position& position, bool& given, std::uint16_t& stored);
    void wideNumberWarning(const Position& position, const char* what, std::string_view written,
                           std::uint16_t taken);
    void characterError(const Position& position, const char* expected, char found);

    Position internalPosition_;
    Ref<Program> program_;
    std::function<void(const util::String&)> inputNamed_;

    util::String keptFontName_;
    util::String inputName_;
    util::String outputName_;
    std::vector<OpenType::GaspRange> gaspRanges_;
    std::vector<std::int16_t> controlValues_;
    Position controlValuesPosition_;
    std::vector<WrappedControlValue> wrappedControlValues_;
    bool stackGiven_ = false;
    std::uint16_t stackDepth_ = 0;
    Position stackPosition_;
    bool twilightGiven_ = false;
    std::uint16_t twilightPoints_ = 0;
};

// A source read again in part, or read apart, whose messages are counted but
// not printed: what they would say is said by the reading in order.
class QuietSourceFile : public SourceFile {
public:
    QuietSourceFile(const util::String& fileName, std::unique_ptr<std::istream> input)
        : SourceFile(fileName, std::move(input)) {}
    QuietSourceFile(const util::String& fileName, SourceText text) : SourceFile(fileName, std::move(text)) {}
    std::ostream& output() override;

private:
    std::ostringstream unsaid_;
};
