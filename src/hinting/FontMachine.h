#pragma once
// The interpreter run on a real font, as a rasteriser runs it: for a size,
// the control values and outlines are scaled, the font program runs once
// and the control value program after it, and then each glyph's program on
// its scaled outline with the state that program left; composite glyphs are
// assembled from their hinted components and run their own program last.
// The result per glyph is what the rasteriser draws: hinted points in 26.6,
// the four phantom points and the advance.
//
// The emulated rasteriser is FreeType's interpreter, version 35 (the
// classic one) or 40 (what it runs by default), with a fresh size object
// per size and one load target (monochrome, grey or subpixel): its
// scaling, its phantom points, its state carried from program to program,
// and what it forgives (outside pedantic mode) or fails on. For the grey
// and subpixel targets version 40 runs the programs in a backward
// compatibility mode unless the control value program asks for native
// moves (INSTCTRL selector 3): no instruction moves a point in x, nothing
// moves after IUP has run on both axes, and the metrics stay unhinted. A
// monochrome target is hinted natively in both versions.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OpenType/TrueTypeFont.h"
#include "interpreter/Machine.h"
#include "util/Ref.h"
#include "util/String.h"

namespace OpenType {
class Component;
class Glyph;
}  // namespace OpenType

namespace hinting {

class TraceCollector;

// What the glyphs are hinted for, as FreeType's load targets MONO, NORMAL
// and LCD; Default is the command line's: monochrome for version 35,
// grey for version 40.
enum class LoadTarget { Default, Mono, Gray, Lcd };

struct HintOptions {
    // Faults the rasteriser forgives fail the program instead, and a glyph
    // program that fails fails its glyph.
    bool pedantic = false;
    // The interpreter version being emulated, 35 or 40. The machine's
    // default is 35, the one its tests are written for; the command line's
    // is 40 (hinting/HintArguments.h), as in FreeType.
    std::int32_t interpreterVersion = 35;
    // The machine's own default is the grey target, the one its tests are
    // written for, whatever the version.
    LoadTarget target = LoadTarget::Gray;

    // The target with Default resolved for the version.
    LoadTarget loadTarget() const {
        if (target != LoadTarget::Default) return target;
        return interpreterVersion >= 40 ? LoadTarget::Gray : LoadTarget::Mono;
    }
};

// A point as the rasteriser leaves it, in 26.6.
struct HintedPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool onCurve = false;
    bool touchedX = false;
    bool touchedY = false;
    // Moves of the point that version 40's compatibility left out: in x
    // (every move along the freedom vector in that mode), in y (after
    // IUP on both axes, or DELTAP and SHPIX of a point not touched in y).
    bool xMoveIgnored = false;
    bool yMoveIgnored = false;
};

// The names a compiled program's #cvt labels gave the control values, by
// index.
using ControlValueNames = std::map<std::uint32_t, std::string>;

// A control value that a MIAP or a MIRP of a glyph's load read (in the
// glyph's programs or the functions they call), and where it asks the
// point to go along the projection vector: a MIAP to the value itself, a
// MIRP to the reference point's position (as the instruction found it)
// plus the value, turned to the side of the original distance where the
// auto flip does so.
struct ControlValueAlignment {
    enum class Axis : std::uint8_t { X, Y, Other };
    std::uint32_t index = 0;
    // The projection vector's axis; Other for a diagonal one, or a
    // component that its composite transforms, where no line shows it.
    Axis axis = Axis::Y;
    // In 26.6: y as the points', x from the origin as the points'.
    std::int64_t position = 0;
    // A MIRP's reference point, when it is a point of the outline.
    bool relative = false;
    std::optional<std::uint32_t> fromPoint;

    friend bool operator==(const ControlValueAlignment&, const ControlValueAlignment&) = default;
};

// A control value as the control value program left it at the size.
struct ControlValueAtSize {
    std::uint32_t index = 0;
    std::int32_t value = 0;  // 26.6
    std::string name;        // empty when no label names it
};

struct HintedGlyph {
    std::uint16_t index = 0;
    util::String name;
    std::int32_t ppem = 0;
    // False when the glyph could not be loaded at all (a failed font or
    // control value program, a broken composite, a failure in pedantic
    // mode); points are then empty.
    bool loaded = false;
    // The outline points (a composite's assembled from its components) and
    // then the four phantom points, with x relative to the first phantom
    // point, as the rasteriser shifts the outline. y is as hinted.
    std::vector<HintedPoint> points;
    // The hinted advance: the rounded distance of the first two phantom
    // points.
    std::int32_t advance = 0;
    // Whether version 40's backward compatibility was on at the end of the
    // load (glyph programs may switch it), so that x and the metrics are
    // unhinted.
    bool backwardCompatibility = false;
    // The number of the last outline point of each contour.
    std::vector<std::uint16_t> contourEnds;
    // How the rasteriser is asked to scan convert the outline: the glyph
    // was loaded hinted (its programs may still have been turned off), and
    // the drop-out control and scan type the graphics state held after the
    // last program of the load (or the control value program's, where no
    // program ran). The glyph's flags ask for care with overlaps.
    bool hinted = false;
    bool dropoutControl = false;
    std::int32_t scanType = 0;
    bool overlap = false;
    std::vector<util::String> warnings;
    // With FontMachine::recordAlignments: each alignment once, in the order
    // first met (the first 256 of a load), and the control values they
    // read, by index.
    std::vector<ControlValueAlignment> alignments;
    std::vector<ControlValueAtSize> controlValues;
};

// How far the font's own programs reach into storage, the control values
// and the twilight zone: one past the highest index they read or write
// there, and at least what the font declares (maxStorage, the values of
// its control value table, maxTwilightPoints). Fonts use more than they
// declare, and rasterisers forgive it. Each count is at most 65535.
struct ProgramsReach {
    std::uint32_t storage = 0;
    std::uint32_t controlValues = 0;
    std::uint32_t twilightPoints = 0;
};

// What the font's programs reach when every glyph is loaded at the sizes
// text is read at, in both interpreter versions: one run of the programs
// for all three. The sizes and versions run apart, on the work threads;
// oneByOne runs them in turn on one machine per version, as a single
// thread does, for the tests to compare.
ProgramsReach reachOfPrograms(const Ref<OpenType::TrueTypeFont>& font);
ProgramsReach reachOfPrograms(const Ref<OpenType::TrueTypeFont>& font, bool oneByOne);

// Does now what a machine would otherwise do the first time it reads a
// glyph of the font (extracting the glyphs, the tables, each glyph's
// program, outline and counts), so that machines on other threads may then
// share the font, only reading it, under util::SharedCounting. False where
// any of it fails: the font is left to be tried again on one thread, where
// the failure says what it says.
bool settleForReading(const Ref<OpenType::TrueTypeFont>& font, std::int32_t version);

class FontMachine final : public Machine {
public:
    FontMachine(const Ref<OpenType::TrueTypeFont>& font, const HintOptions& options);
    ~FontMachine() override;

    // Starts a size as a fresh size object: the font program, then the
    // control value program, twice (before and after the rendering flags
    // are known). What fails here fails every glyph of the size.
    void setSize(std::int32_t ppem);
    // Hints one glyph at the current size. Glyph programs change the
    // twilight zone, and WCVTF the control values, for the glyphs after
    // them at the size, so the order of the calls matters.
    HintedGlyph hint(std::uint16_t index);

    // Whether the glyphs hinted since the size started (or restarted) left
    // it as it was: the twilight zone, the control values, storage and the
    // definitions. Where they did, the glyphs after them may hint
    // differently from a machine that only ran the size.
    bool sizeLeftAsSet() const;
    // Back to the state setSize left, as if no glyph had been hinted since,
    // except that the size's warnings go with the next glyph only when
    // giveSizeWarnings: a machine that takes up the glyphs of a size part
    // way gives them only where the first glyph is.
    void restartSize(bool giveSizeWarnings);

    // Records the runs from now on (hinting/Trace.h), or no longer when
    // null; the collector sets itself.
    void setTrace(TraceCollector* trace);

    // From the next setSize on, every glyph hinted tells the control values
    // its MIAPs and MIRPs read (HintedGlyph::alignments), named by names.
    // It watches the machine run, as the trace does, so the points are the
    // same; without it nothing is watched.
    void recordAlignments(ControlValueNames names);

    // Runs a simple glyph's program once per size: a composite takes the
    // points it hinted then. A rasteriser runs it again in every composite,
    // where only what earlier glyphs left (twilight points, WCVTF, INSTCTRL)
    // can make it differ, so the points may not be the rasteriser's; for
    // what the programs use, not for what they draw.
    void setReuseSimpleGlyphs(bool reuse);

    // The 16.16 scale of the size: font units to 26.6.
    std::int32_t scale() const { return scale_; }

    // Machine
    void report(const Ref<OpenType::Exception>& problem) override;
    void writeStorage(std::uint32_t index, std::int32_t value) override;
    void writeCvtPixels(std::uint32_t index, std::int32_t value) override;
    void writeCvtFontUnits(std::uint32_t index, std::int32_t value) override;
    std::int32_t readCvt(std::uint32_t index) override;
    std::uint32_t controlValueCount() override;

    // The programs may run for at most this many instructions each.
    static constexpr std::uint64_t instructionLimit = 1000000;

private:
    struct Phantoms {
        std::int64_t x[4] = {0, 0, 0, 0};
        std::int64_t y[4] = {0, 0, 0, 0};
        // In font units, for a simple glyph's program.
        std::int64_t unscaledX[4] = {0, 0, 0, 0};
        std::int64_t unscaledY[4] = {0, 0, 0, 0};
        // Moves version 40's compatibility left out.
        bool xMoveIgnored[4] = {false, false, false, false};
        bool yMoveIgnored[4] = {false, false, false, false};
    };
    struct Load;
    // Whom a load's messages name: the glyph, as a component (depth > 0)
    // of parent, within top, the glyph asked for.
    struct LoadName {
        std::uint16_t index = 0;
        std::uint16_t parent = 0;
        std::uint16_t top = 0;
        unsigned depth = 0;
    };
    struct DecodedProgram {
        Ref<OpenType::ByteBuffer> code;
        Ref<InstructionSequence> program;
        bool namesItself = false;
    };
    class AlignmentWatch;
    struct DeviceWidths {
        std::int32_t ppem = 0;
        std::vector<std::uint8_t> widths;
    };

    void readTables();
    void readDeviceWidths();
    void runSizeProgram(ProgramKind kind, const Ref<InstructionSequence>& program);
    // Runs the loaded program; the text of its failure, or absent.
    util::String runLoaded();
    // Runs a glyph's program on the glyph zone as filled; false when it
    // failed (in pedantic mode the failure ends the glyph).
    bool runGlyphProgram(const Ref<OpenType::ByteBuffer>& code, const LoadName& name, bool composite);
    Ref<InstructionSequence> glyphProgram(const Ref<OpenType::ByteBuffer>& code, const LoadName& name);
    // The limits and the twilight zone of a run, from the glyph zone as
    // filled; finishRun keeps the twilight zone and drops a glyph
    // program's storage and control value writes.
    void prepareRun();
    void finishRun();
    void loadGlyph(Load& load, std::uint16_t index, std::uint16_t parent, unsigned depth);
    void loadSimple(Load& load, const Ref<OpenType::Glyph>& glyph, const LoadName& label, Phantoms phantoms);
    void loadComposite(Load& load, const Ref<OpenType::Glyph>& glyph, std::uint16_t index, const LoadName& label,
                       Phantoms phantoms, unsigned depth);
    void placeComponent(Load& load, const OpenType::Component& component, std::size_t first, std::size_t base,
                        const LoadName& label);
    // The phantom points in font units.
    Phantoms phantomsOf(std::uint16_t index, const OpenType::Glyph& glyph) const;
    void scaleMetrics(Phantoms& phantoms) const;
    // Fills the glyph zone from the load's points from first on, plus the
    // phantom points, for a program; takeZone puts the result back.
    void fillZone(Load& load, std::size_t first, const Phantoms& phantoms, bool composite);
    void takeZone(Load& load, std::size_t first, Phantoms& phantoms);
    util::String where();
    void warn(const util::String& text);
    util::String glyphLabel(std::uint16_t index);
    util::String labelText(const LoadName& name);
    util::String contextText();

    Ref<OpenType::TrueTypeFont> font_;
    HintOptions options_;
    std::uint16_t unitsPerEm_ = 0;
    std::vector<std::int32_t> unscaledCvt_;
    std::vector<std::int32_t> cvt_;
    // Whether the glyph program running has written control values in
    // pixels, which with all it writes after them are dropped when it
    // ends.
    bool usingGlyphCvt_ = false;
    // What the glyph program running replaced, to be put back when it
    // ends: storage entries and control values, by index.
    std::vector<std::pair<std::uint32_t, StorageEntry>> storageWritten_;
    std::vector<std::pair<std::uint32_t, std::int32_t>> cvtWritten_;
    std::vector<Point> twilight_;
    std::vector<util::String> labels_;
    std::uint32_t twilightSize_ = 0;
    Ref<InstructionSequence> fontProgram_;
    Ref<InstructionSequence> cvtProgram_;
    std::uint16_t maxStorage_ = 0;
    std::uint16_t numGlyphs_ = 0;
    // Vertical metrics: from vmtx when the font has one, else the typo
    // ascender and descender of OS/2, else those of hhea.
    bool hasVerticalMetrics_ = false;
    std::vector<std::int16_t> topBearings_;
    std::vector<std::uint16_t> advanceHeights_;
    std::int16_t ascender_ = 0;
    std::int16_t descender_ = 0;
    std::vector<DeviceWidths> deviceWidths_;

    std::int32_t ppem_ = 0;
    std::int32_t scale_ = 0;
    GraphicsState sizeState_;
    // The failure of the font program or the control value program, which
    // every glyph at the size reports; absent when they ran.
    util::String sizeFailure_;
    std::vector<util::String> sizeWarnings_;
    bool sizeWarningsGiven_ = false;
    // What setSize left, for sizeLeftAsSet and restartSize.
    std::vector<Point> sizeTwilight_;
    std::vector<std::int32_t> sizeCvt_;
    std::vector<StorageEntry> sizeStorage_;
    std::size_t sizeFunctions_ = 0;
    std::size_t sizeInstructionDefinitions_ = 0;
    bool hintingDisabled_ = false;
    // Version 40's backward compatibility for the glyphs of the size.
    bool sizeCompatibility_ = false;
    // The scan conversion state as the load leaves it.
    bool dropoutControl_ = false;
    std::int32_t scanType_ = 0;

    // What the current run reports belongs to: the size's programs, or a
    // glyph's.
    bool sizeContext_ = true;
    LoadName context_;
    // Room for the points of a load, kept from one to the next.
    std::vector<Point> loadPoints_;
    // Per glyph, its program as decoded at the first load.
    std::vector<DecodedProgram> decodedPrograms_;
    std::vector<util::String>* warnings_ = nullptr;
    // Per glyph, for setReuseSimpleGlyphs: its points and phantom points as
    // hinted at the size, once it ran.
    struct Hinted {
        bool done = false;
        std::vector<Point> points;
        Phantoms phantoms;
    };
    bool reuseSimpleGlyphs_ = false;
    // Per glyph, whether a composite names it: only those are loaded again,
    // so only their points are kept.
    std::vector<bool> isComponent_;
    std::vector<Hinted> hinted_;
    TraceCollector* trace_ = nullptr;
    // The glyph whose program runs, for the trace.
    std::uint16_t programGlyph_ = 0;

    // Before an instruction of a glyph program runs, with recordAlignments.
    void noteAlignment(const Instruction& instruction);
    void noteAlignments(HintedGlyph& result, std::int64_t shift) const;
    std::unique_ptr<AlignmentWatch> watch_;
    ControlValueNames controlValueNames_;
    // The size's control values after its control value program.
    std::vector<std::int32_t> preparedCvt_;
    // The load's alignments, each with the index in the load's points of
    // the first point of the zone it was read in.
    struct Noted {
        ControlValueAlignment alignment;
        std::size_t zoneFirst = 0;
    };
    std::vector<Noted> noted_;
    std::size_t zoneFirst_ = 0;
};

}  // namespace hinting
