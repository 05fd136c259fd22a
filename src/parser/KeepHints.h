#pragma once
// Refining a font that is hinted already (-k): the program goes into the
// font beside the font's own hints instead of in their place.
//
// - Glyphs that no function is linked to keep their programs; the linked
//   ones get the program's code.
// - The font's control values keep their indices; the program's follow
//   them, and the #cvt labels name the indices they end up at.
// - The font program keeps its functions; the program's are numbered after
//   the largest one it defines, and their FDEFs follow its code.
// - The program's storage starts at the font's maxStorage, its twilight
//   points at the font's maxTwilightPoints, or past them where the font's
//   programs use more when they run (so do its control values). Storage is
//   assigned by the compiler; twilight points are plain numbers in the
//   program, so the program offsets its own by the constant
//   fontTwilightPoints.
// - The program's prep runs after the font's, in the same program.
// - maxp takes the larger of the two needs, and for the stack their sum
//   where both run in one program.
//
// Everything the program's numbers depend on is taken from the font before
// the program is compiled, since labels are constants and constants are
// folded into the code as it is compiled.

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "util/Ref.h"
#include "util/String.h"

class Program;
class SourceFile;

namespace OpenType {
class TrueTypeFont;
}

class KeepHints : public util::Object {
public:
    // Takes stock of the font's programs and limits. Throws
    // OpenType::Exception when the functions that the font program defines
    // cannot be decided.
    explicit KeepHints(OpenType::TrueTypeFont& font);
    ~KeepHints() override;

    // Where the program's own numbers start.
    std::uint32_t controlValueBase() const { return fontControlValues_; }
    int storageBase() const { return fontStorage_; }
    int functionBase() const { return functionBase_; }

    // The constant fontTwilightPoints, the first twilight point that is the
    // program's. Never reported as unreferenced.
    void defineConstants(Program& program) const;

    // How far the font's programs reach when they run, in storage, control
    // values and twilight points (rasterisers forgive a font that uses more
    // than it declares): the program's numbers start after them, and a
    // warning on out says so for each area the font uses past what it
    // declares. The control values in between are written as 0. Before
    // the compile.
    void useWhatTheFontsProgramsReach(std::uint32_t storage, std::uint32_t controlValues,
                                      std::uint32_t twilightPoints, std::ostream& out);

    // Called for every glyph that finds a function.
    void noteLinkedGlyph(std::uint32_t index);
    bool isLinked(std::uint32_t index) const { return index < linked_.size() && linked_[index]; }

    // The font's program followed by the program's code for it. Both throw
    // OpenType::Exception when code after the font's would not run as
    // written: a damaged push at its end, an IF or a definition left open.
    Ref<OpenType::ByteBuffer> fontProgram(const Ref<OpenType::ByteBuffer>& added);
    // The font's control value program, a reset of the graphics state that
    // the program's code assumes at its start, and that code.
    Ref<OpenType::ByteBuffer> controlValueProgram(const Ref<OpenType::ByteBuffer>& added);
    // After the program has written its code and set its limits: the
    // function and instruction definition limits the font's programs need.
    void settleLimits(OpenType::TrueTypeFont& font) const;
    // maxStackElements, from what the program's code needs (or #stack
    // gives) and what the font declares for its own.
    void settleStack(OpenType::TrueTypeFont& font, std::uint32_t programNeed) const;
    // In place of the source's own settings: the gasp ranges when given,
    // the program's control values after the font's, and the twilight
    // limits of both.
    void writeSettings(const SourceFile& source, OpenType::TrueTypeFont& font) const;

    // The lines after the link summary: what the font keeps and what the
    // program adds, in counts. Counts the program's storage, which is
    // assigned again when the program is written.
    void printSummary(std::ostream& out, Program& program, const SourceFile& source);
    // The lines after the listing: where the font's numbers end and the
    // program's begin. After printSummary.
    void printListingNote(std::ostream& out) const;

private:
    // Throws when code after the program's end would not run as written.
    static void checkExtendable(const OpenType::ByteBuffer& code, const char* name, const char* what);

    util::String fontName_;
    Ref<OpenType::ByteBuffer> fontProgram_;
    Ref<OpenType::ByteBuffer> controlValueProgram_;
    // The font's control values, an odd last byte left out.
    Ref<OpenType::ByteBuffer> controlValues_;
    // Where the program's control values start, and how many the table has.
    std::uint32_t fontControlValues_ = 0;
    std::uint32_t declaredControlValues_ = 0;
    std::vector<std::uint32_t> fontFunctions_;
    int functionBase_ = 0;
    // Where the program's storage and twilight points start, and what maxp
    // declares.
    std::uint16_t fontStorage_ = 0;
    std::uint16_t declaredStorage_ = 0;
    std::uint16_t fontTwilightPoints_ = 0;
    std::uint16_t declaredTwilightPoints_ = 0;
    std::uint16_t fontZones_ = 0;
    std::uint16_t fontFunctionDefs_ = 0;
    std::uint16_t fontInstructionDefs_ = 0;
    std::uint16_t fontStackElements_ = 0;
    // Per glyph: whether it has a program in the font, whether it is linked.
    std::vector<bool> hasProgram_;
    std::vector<bool> linked_;
    // Whether the program's code runs in the same program as the font's.
    bool sharesFontProgram_ = false;
    bool sharesControlValueProgram_ = false;

    // The program's counts, from printSummary.
    std::uint32_t addedControlValues_ = 0;
    int addedFunctions_ = 0;
    int addedStorage_ = 0;
    std::uint16_t addedTwilightPoints_ = 0;
};
