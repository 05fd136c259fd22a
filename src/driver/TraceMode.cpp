/*
 * Hints one glyph at one size and prints what its instructions did, as aligned text or as one JSON
 * document. The arguments become a TraceRequest, which the driving function turns into an opened
 * font, a glyph index, and a FontMachine with a collector attached. Sizing the machine and then
 * hinting the glyph fill the collector; the recorded runs and steps are then taken out and, for a
 * program in memory, given their source places. The two printing halves share only that record:
 * the JSON writers keep raw numbers and full lists, while the text writers shorten lists, name
 * common states and convert to pixels.
 */
#include "driver/TraceMode.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>

#include "OpenType/Exception.h"
#include "OpenType/TrueTypeFont.h"
#include "driver/FontFaces.h"
#include "hintview/HintPreview.h"
#include "driver/PointsDocument.h"
#include "driver/ProgramInMemory.h"
#include "hinting/HintArguments.h"
#include "instructions/InstructionTable.h"
#include "preview/GlyphLookup.h"
#include "preview/TextBuffer.h"
#include "preview/TextReport.h"
#include "util/OverflowException.h"
#include "util/Ref.h"

namespace {

// This bound also keeps the arithmetic in parseSize small: before another digit is added the value
// is at most 10000, so it never exceeds 100009.
constexpr std::uint32_t largestSize = 10000;


// When the faces are to be listed, parseRequest accepts a request with size still 0 and no glyph,
// so face.list has to be looked at before either of them.
struct TraceRequest {
    util::String fontName;
    FaceChoice face;
    std::int32_t size = 0;
    // Extra names are kept only so that the message can quote the second one; an accepted trace
    // has exactly one.
    std::vector<util::String> glyphs;
    bool json = false;
    bool prep = false;
    // Starts from the command line's defaults, and takeHintOption changes it in place, so an
    // option that is not given keeps its default.
    hinting::HintOptions options = hinting::commandLineHintOptions();
};

// Takes decimal digits only: "12" and "012" both give 12, while "", "0", "+12" and "12px" fail.
// The caller's size is written only on success.
bool parseSize(const char* text, std::int32_t& size) {
    std::uint32_t value = 0;
    if (*text == '\0') return false;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(*c - '0');
        // Tested after each digit, so a long string cannot wrap around to a small number:
        // "99999999999" is refused at its fifth digit.
        if (value > largestSize) return false;
    }
    if (value == 0) return false;
    size = static_cast<std::int32_t>(value);
    return true;
}

// The message for bad arguments, or absent. Options may come anywhere; the
// first other argument is the font, the next the glyph.
util::String parseRequest(int argc, const char* const* argv, TraceRequest& request) {
    bool sized = false;
    // Kept apart from the name itself, since an empty argument can also take the font's place.
    bool fontGiven = false;
    // Starts after the program's name and the --trace that led here.
    for (int i = 2; i < argc; ++i) {
        util::String problem;
        if (std::strcmp(argv[i], "--size") == 0) {
            // The next argument is taken as the size whatever it looks like, so "--size --json" is
            // reported as a bad size.
            if (i + 1 == argc) return "--size needs a size in pixels per em, such as 12.";
            if (!parseSize(argv[++i], request.size))
                return util::String("The size \"") + argv[i] + "\" is not a number of pixels per em from 1 to 10000.";
            sized = true;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            request.json = true;
        } else if (std::strcmp(argv[i], "--prep") == 0) {
            request.prep = true;
        } else if (int taken = hinting::takeHintOption(argc, argv, i, request.options, problem)) {
            // A negative count means the option was recognised but is wrong, with the message in
            // problem. Zero means it is not a hint option and lets the next branch try.
            if (taken < 0) return problem;
            // The count includes the option itself, and the loop's own step covers one argument.
            // An option with one value gives 2, so i moves by 1 here and by 1 in the loop.
            i += taken - 1;
        } else if (int faceTaken = takeFaceOption(argc, argv, i, request.face, problem)) {
            if (faceTaken < 0) return problem;
            i += faceTaken - 1;
        } else if (!fontGiven) {
            request.fontName = util::String(argv[i]);
            fontGiven = true;
        } else {
            request.glyphs.push_back(util::String(argv[i]));
        }
    }
    // Missing arguments are looked for only after the loop, because the font, size and glyph may
    // stand in different places among the options.
    if (!fontGiven) return "--trace needs the name of a font file.";
    // Listing the faces needs nothing but the font, so this comes before the checks for a size and
    // a glyph.
    if (request.face.list) return util::String();
    if (!sized) return "--trace needs --size with the size in pixels per em.";
    if (request.glyphs.empty()) return "--trace needs the glyph to trace, by name or index.";
    if (request.glyphs.size() > 1)
        return "--trace traces one glyph at a time; \"" + request.glyphs[1] + "\" is a second one.";
    return util::String();
}

void jsonValues(preview::TextBuffer& out, const std::vector<std::int32_t>& values) {
    out.character('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out.text(", ");
        out.number(values[i]);
    }
    out.character(']');
}

// Writes index and value as small arrays instead of object keys, which keeps the order and a
// repeated index: (3, 64) and (5, -32) become [[3, 64], [5, -32]], and no pairs become [].
void jsonPairs(preview::TextBuffer& out, const std::vector<std::pair<std::uint32_t, std::int32_t>>& pairs) {
    out.character('[');
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        out.text(i ? ", [" : "[").number(pairs[i].first).text(", ").number(pairs[i].second).character(']');
    }
    out.character(']');
}

// The shape of a value depends on its field: two numbers for a vector, three for the round state,
// a boolean for autoFlip and one number for the rest. A reader has to choose by key.
void jsonState(preview::TextBuffer& out, const std::vector<hinting::StateChange>& changes) {
    out.character('{');
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const hinting::StateChange& change = changes[i];
        if (i) out.text(", ");
        writeJsonString(out, hinting::stateFieldName(change.field));
        out.text(": ");
        switch (change.field) {
            case hinting::StateField::ProjectionVector:
            case hinting::StateField::FreedomVector:
            case hinting::StateField::DualProjectionVector:
                // The components stay in 2.14, where 0x4000 is 1, so the x axis is [16384, 0] here
                // and plain x in the text form.
                out.character('[').number(change.values[0]).text(", ").number(change.values[1]).character(']');
                break;
            case hinting::StateField::RoundState:
                // Period, phase and threshold, in the order roundText reads them.
                out.character('[').number(change.values[0]).text(", ").number(change.values[1]).text(", ");
                out.number(change.values[2]).character(']');
                break;
            case hinting::StateField::AutoFlip: out.text(change.values[0] ? "true" : "false"); break;
            default: out.number(change.values[0]); break;
        }
    }
    out.character('}');
}

// The keys come in a fixed order and are present even when their lists are empty; a missing
// function or warning is null. Only "source" is left out altogether when the step has none.
void jsonStep(preview::TextBuffer& out, const hinting::TraceStep& step) {
    out.text("{\"program\": \"").text(hinting::programName(step.program)).text("\", \"function\": ");
    if (step.function) out.number(*step.function);
    else out.text("null");
    out.text(", \"offset\": ").number(step.offset).text(", \"depth\": ").number(step.depth);
    out.text(", \"mnemonic\": ");
    writeJsonString(out, assemblyMnemonic(step.opcode).view());
    out.text(", \"popped\": ");
    jsonValues(out, step.popped);
    out.text(", \"pushed\": ");
    jsonValues(out, step.pushed);
    out.text(", \"state\": ");
    jsonState(out, step.state);
    out.text(", \"moved\": [");
    for (std::size_t i = 0; i < step.moved.size(); ++i) {
        const hinting::TraceMove& m = step.moved[i];
        out.text(i ? ", " : "").text("{\"zone\": ").number(m.zone).text(", \"point\": ").number(m.point);
        out.text(", \"from\": [").number(m.fromX).text(", ").number(m.fromY).text("], \"to\": [");
        out.number(m.toX).text(", ").number(m.toY).text("], \"touched\": \"");
        // Relies on a recorded move having at least one axis flag set: once x is ruled out, y is
        // taken for granted.
        out.text(m.x && m.y ? "xy" : m.x ? "x" : "y").text("\"}");
    }
    out.text("], \"cvt\": ");
    jsonPairs(out, step.cvt);
    out.text(", \"storage\": ");
    jsonPairs(out, step.storage);
    out.text(", \"warning\": ");
    if (step.warning.isAbsent()) out.text("null");
    else writeJsonString(out, step.warning.view());
    if (step.source) {
        out.text(", \"source\": {\"file\": ");
        writeJsonString(out, step.source->file.view());
        out.text(", \"line\": ").number(step.source->line).text(", \"column\": ").number(step.source->column);
        out.text(", \"text\": ");
        writeJsonString(out, step.source->text.view());
        out.character('}');
    }
    out.character('}');
}

// --- The text form ---------------------------------------------------------

// A 26.6 value with its pixels.
void coordinate(preview::TextBuffer& out, std::int32_t from, std::int32_t to) {
    // With 64 pixel units to a pixel, a move from 64 to 96 shows both raw values and then 1 and
    // 1.5 pixels. Equal ends are shown once, without the arrow.
    out.number(from);
    if (from != to) out.text("->").number(to);
    out.text(" (").fixed(from, 64, 2);
    if (from != to) out.text("->").fixed(to, 64, 2);
    out.text("px)");
}

// Components are 2.14, so 0x4000 is 1. Only the positive axes get a letter; a vector along
// negative x is printed as a pair, which keeps its direction visible.
void vectorText(preview::TextBuffer& out, std::int32_t x, std::int32_t y) {
    if (x == 0x4000 && y == 0) out.character('x');
    else if (x == 0 && y == 0x4000) out.character('y');
    else out.character('(').fixed(x, 0x4000, 4).character(',').fixed(y, 0x4000, 4).character(')');
}

// Expects three values at v: period, phase and threshold. A state gets an instruction's name only
// when all three agree.
void roundText(preview::TextBuffer& out, const std::int32_t* v) {
    struct Named {
        std::int32_t period, phase, threshold;
        const char* name;
    };
    // In 26.6, where 64 is a pixel, the threshold is added before cutting down to the period. For
    // 70, RTG gives 102 and so 64, RUTG gives 133 and so 128, and RDTG stays at 64.
    static const Named names[] = {{64, 0, 32, "RTG"},  {64, 32, 32, "RTHG"}, {32, 0, 16, "RTDG"},
                                  {64, 0, 0, "RDTG"},  {64, 0, 63, "RUTG"},  {1, 0, 0, "ROFF"}};
    for (const Named& n : names)
        if (n.period == v[0] && n.phase == v[1] && n.threshold == v[2]) {
            out.text(n.name);
            return;
        }
    // States set up by SROUND or S45ROUND may match no name and are shown by their numbers.
    out.text("period ").number(v[0]).text(" phase ").number(v[1]).text(" threshold ").number(v[2]);
}

// Short names keep the text's changes column narrow. The JSON form uses stateFieldName throughout,
// so changing a label here does not change the JSON keys.
const char* stateLabel(hinting::StateField field) {
    switch (field) {
        case hinting::StateField::ProjectionVector: return "pv";
        case hinting::StateField::FreedomVector: return "fv";
        case hinting::StateField::DualProjectionVector: return "dpv";
        case hinting::StateField::MinimumDistance: return "minDist";
        case hinting::StateField::ControlValueCutIn: return "cvtCutIn";
        case hinting::StateField::SingleWidthCutIn: return "swCutIn";
        case hinting::StateField::SingleWidth: return "sw";
        case hinting::StateField::DeltaBase: return "deltaBase";
        case hinting::StateField::DeltaShift: return "deltaShift";
        case hinting::StateField::AutoFlip: return "autoFlip";
        case hinting::StateField::InstructControl: return "instctrl";
        case hinting::StateField::ScanControl: return "scanctrl";
        case hinting::StateField::ScanType: return "scantype";
        case hinting::StateField::RoundState: return "round";
        default: break;
    }
    return hinting::stateFieldName(field);
}

// The values from the first, at most a few of them.
void valuesText(preview::TextBuffer& out, const std::vector<std::int32_t>& values) {
    constexpr std::size_t shown = 8;
    for (std::size_t i = 0; i < values.size() && i < shown; ++i) {
        if (i) out.character(' ');
        out.number(values[i]);
    }
    // Ten values print as the first eight followed by " ...+2".
    if (values.size() > shown) out.text(" ...+").number(static_cast<std::int64_t>(values.size() - shown));
}

// Items come in a fixed order: state, moved points, control values, storage, then the warning.
// With nothing to report it writes nothing.
void changesText(preview::TextBuffer& out, const hinting::TraceStep& step) {
    bool first = true;
    // Called before each item, it puts the gap in front of all but the first, so no section needs
    // to know whether an earlier one printed something.
    auto separate = [&] {
        if (!first) out.text("  ");
        first = false;
    };
    for (const hinting::StateChange& change : step.state) {
        separate();
        out.text(stateLabel(change.field)).character('=');
        switch (change.field) {
            case hinting::StateField::ProjectionVector:
            case hinting::StateField::FreedomVector:
            case hinting::StateField::DualProjectionVector: vectorText(out, change.values[0], change.values[1]); break;
            case hinting::StateField::RoundState: roundText(out, change.values); break;
            case hinting::StateField::AutoFlip: out.text(change.values[0] ? "on" : "off"); break;
            default: out.number(change.values[0]); break;
        }
    }
    // An instruction such as IUP can move a large part of an outline at once, so the rest are only
    // counted: ten moved points print as four and "+6 more points".
    constexpr std::size_t shownMoves = 4;
    for (std::size_t i = 0; i < step.moved.size() && i < shownMoves; ++i) {
        const hinting::TraceMove& m = step.moved[i];
        separate();
        // Zone 0 is the twilight zone, whose point numbers are separate from the glyph's, hence
        // the different prefix.
        out.text(m.zone == 0 ? "tw" : "p").number(m.point);
        if (m.x) {
            out.text(" x ");
            coordinate(out, m.fromX, m.toX);
            // An instruction can touch a point without moving it, as when it rounds one already on
            // the grid; the word explains why an unchanged coordinate is listed.
            if (m.fromX == m.toX) out.text(" touched");
        }
        if (m.y) {
            out.text(" y ");
            coordinate(out, m.fromY, m.toY);
            if (m.fromY == m.toY) out.text(" touched");
        }
    }
    if (step.moved.size() > shownMoves) {
        separate();
        out.text("+").number(static_cast<std::int64_t>(step.moved.size() - shownMoves)).text(" more points");
    }
    for (const auto& [index, value] : step.cvt) {
        separate();
        out.text("cvt[").number(index).text("]=").number(value).text(" (").fixed(value, 64, 2).text("px)");
    }
    for (const auto& [index, value] : step.storage) {
        separate();
        // Unlike a control value, a stored number has no fixed unit, so no pixels are given.
        out.text("storage[").number(index).text("]=").number(value);
    }
    if (!step.warning.isAbsent()) {
        separate();
        out.text("! ").text(step.warning);
    }
}

// The column widths here have to agree with the heading in writeTraceText: 7, 4, 8 and 6
// characters and two spaces put the instruction at column 27, the stack 22 further on and the
// changes 26 after that.
void stepText(preview::TextBuffer& out, const hinting::TraceStep& step) {
    out.padded(hinting::programName(step.program), -7);
    // The fn column holds a function number, or else a hexadecimal value marked with 0x so that it
    // cannot be read as one, or else four blanks.
    if (step.function) out.padded(*step.function, 4);
    else if (step.definedInstruction) out.text("0x").text(OpenType::hexText(*step.definedInstruction));
    else out.text("    ");
    out.padded(step.offset, 8).padded(step.depth, 6).text("  ");
    // Taken before the indentation, so that a deeper call uses up padding instead of shifting the
    // stack column. At depth 2 a five-letter mnemonic takes 9 of the 22 characters and 13 spaces
    // follow.
    const std::size_t start = out.size();
    for (std::uint32_t d = 0; d < step.depth; ++d) out.text("  ");
    out.text(assemblyMnemonic(step.opcode));
    constexpr std::size_t mnemonicWidth = 22;
    // Writing before testing guarantees at least one space, even when indentation and mnemonic
    // already fill the column.
    do out.character(' ');
    while (out.size() - start < mnemonicWidth);
    const std::size_t stackStart = out.size();
    valuesText(out, step.popped);
    // The arrow is written even when nothing was popped or pushed, so values on its left are
    // always popped ones and those on its right pushed ones.
    out.text(step.popped.empty() ? "->" : " ->");
    if (!step.pushed.empty()) out.character(' ');
    valuesText(out, step.pushed);
    constexpr std::size_t stackWidth = 26;
    const bool changes = !step.state.empty() || !step.moved.empty() || !step.cvt.empty() || !step.storage.empty() ||
                         !step.warning.isAbsent();
    // Pads only when another column follows, so that a step with no changes and no source does not
    // end in a run of spaces.
    if (changes || step.source) {
        do out.character(' ');
        while (out.size() - stackStart < stackWidth);
    }
    const std::size_t changesStart = out.size();
    if (changes) changesText(out, step);
    // Where a compiled program made the instruction, after the changes of
    // most steps.
    if (step.source) {
        constexpr std::size_t changesWidth = 40;
        // A step without changes is padded across the whole changes column, which keeps the
        // sources lined up; a longer list of changes pushes its source to the right.
        do out.character(' ');
        while (out.size() - changesStart < changesWidth);
        out.text("| ").text(sourceText(*step.source));
    }
    out.character('\n');
}

void writeTraceText(preview::TextBuffer& out, OpenType::TrueTypeFont& font, const hinting::GlyphTrace& trace,
                    const hinting::HintedGlyph& glyph, std::int32_t interpreterVersion) {
    out.text("Trace of glyph ").number(glyph.index);
    if (!glyph.name.isAbsent()) out.text(" \"").text(glyph.name).character('"');
    out.text(" at ").number(glyph.ppem).text(" ppem, interpreter version ").number(interpreterVersion);
    out.text(": ").number(static_cast<std::int64_t>(trace.steps.size())).text(" instructions\n");
    unsigned controlValueRuns = 0;
    // The source heading appears when at least one step has a source.
    const bool sourced = std::any_of(trace.steps.begin(), trace.steps.end(),
                                     [](const hinting::TraceStep& step) { return step.source.has_value(); });
    for (std::size_t r = 0; r < trace.runs.size(); ++r) {
        const hinting::TraceRun& run = trace.runs[r];
        out.character('\n');
        // FontMachine::setSize runs this program once without the rendering flags and, unless the
        // target is monochrome or the first run failed, again with them. Counting the runs is what
        // tells the two apart here.
        if (run.program == Machine::CvtProgram) {
            ++controlValueRuns;
            out.text("prep at ").number(glyph.ppem).text(" ppem, ");
            out.text(controlValueRuns == 1 ? "first run (rendering flags not yet known)\n"
                                           : "second run (with the rendering flags)\n");
        } else {
            out.text(run.label).text(": glyph program\n");
        }
        out.text("program fn   offset depth  instruction           stack popped -> pushed    changes");
        if (sourced) out.text("                                   source");
        out.character('\n');
        // A run stores only where it starts and ends where the next one begins, so runs must be in
        // step order. With starts 0 and 40 and 100 steps in all, they cover 0 to 39 and 40 to 99.
        const std::size_t end = r + 1 < trace.runs.size() ? trace.runs[r + 1].firstStep : trace.steps.size();
        for (std::size_t s = run.firstStep; s < end; ++s) stepText(out, trace.steps[s]);
        // Printed after the run's steps, next to the last instruction it reached.
        if (!run.failure.isAbsent()) out.text("Stopped: ").text(run.failure).character('\n');
    }
    // A glyph with no program of its own, for example, starts no glyph run.
    if (trace.runs.empty()) out.text("\nNo instructions ran for the glyph.\n");
    out.character('\n');
    preview::writeHintedText(out, previewRun(font, glyph));
}

// Each step of the program's code with where it was made.
void addSources(hinting::GlyphTrace& trace, const ProgramInMemory& program) {
    for (std::size_t r = 0; r < trace.runs.size(); ++r) {
        const hinting::TraceRun& run = trace.runs[r];
        // Walks the steps by run because the glyph is known to the run and not taken from the
        // step; a composite's components each have runs under their own glyph.
        const std::size_t end = r + 1 < trace.runs.size() ? trace.runs[r + 1].firstStep : trace.steps.size();
        for (std::size_t s = run.firstStep; s < end; ++s) {
            hinting::TraceStep& step = trace.steps[s];
            // Uses the step's program and not the run's: a glyph program can call functions that
            // lie in the font program, and an offset means something only within its own code.
            step.source = program.sourceOf(step.program, run.glyph, static_cast<std::uint32_t>(step.offset));
        }
    }
}

int trace(const TraceRequest& request, std::ostream& out, const ProgramInMemory* program) {
    // Returns before a glyph is looked at, since a listing request may have none.
    if (request.face.list) return listFaces(out, request.fontName);
    ModeFont opened(request.fontName, request.face, program);
    const Ref<OpenType::TrueTypeFont>& font = opened.font();
    // Points into opened, which therefore has to outlive the writing below.
    std::vector<util::String>* fontWarnings = &opened.warnings();
    const preview::GlyphLookup lookup(*font);
    const std::optional<std::uint16_t> index = lookup.find(request.glyphs[0].view());
    if (!index) {
        out << "Error: " << lookup.unknownMessage(request.glyphs[0].view()) << "." << std::endl;
        return -1;
    }
    hinting::FontMachine machine(font, request.options);
    // Has to come before setSize, which already runs the font program and the control value
    // program.
    hinting::TraceCollector collector(machine, request.prep);
    machine.setSize(request.size);
    // Needs the size set first. A glyph that fails while loading comes back with warnings instead
    // of an exception, so what ran until then is still printed and the status is 0.
    hinting::HintedGlyph glyph = machine.hint(*index);
    hinting::GlyphTrace traced = collector.take();
    if (program) addSources(traced, *program);
    if (request.json) {
        writeTraceJson(out, traced, glyph, request.options.interpreterVersion, *fontWarnings);
    } else {
        preview::TextBuffer text;
        // The text form puts the font's warnings ahead of the trace; the JSON form has them in its
        // own list.
        for (const util::String& warning : *fontWarnings) text.text("Warning: ").text(warning).character('\n');
        writeTraceText(text, *font, traced, glyph, request.options.interpreterVersion);
        out << text.str();
    }
    out.flush();
    return 0;
}

}  // namespace

void writeTraceJson(std::ostream& out, const hinting::GlyphTrace& trace, const hinting::HintedGlyph& glyph,
                    std::int32_t interpreterVersion, const std::vector<util::String>& fontWarnings) {
    preview::TextBuffer text;
    text.text("{\"glyph\": ");
    writeJsonString(text, glyph.name.view());
    text.text(", \"index\": ").number(glyph.index).text(", \"ppem\": ").number(glyph.ppem);
    text.text(", \"interpreter\": ").number(interpreterVersion).text(", \"steps\": [");
    for (std::size_t i = 0; i < trace.steps.size(); ++i) {
        // Puts each step on a line of its own inside the array, while a trace without steps stays
        // "[]".
        text.text(i ? ",\n  " : "\n  ");
        jsonStep(text, trace.steps[i]);
    }
    text.text(trace.steps.empty() ? "]" : "\n]");
    text.text(", \"points\": ");
    writeHintedPoints(text, glyph);
    text.text(", \"warnings\": [");
    // Counts across both lists, so the comma is right whichever is empty: one font warning and two
    // glyph warnings get two commas.
    std::size_t written = 0;
    for (const std::vector<util::String>* list : {&fontWarnings, &glyph.warnings})
        for (const util::String& warning : *list) {
            text.text(written++ ? ", " : "");
            writeJsonString(text, warning.view());
        }
    text.text("]}\n");
    out << text.str();
}

int traceGlyph(int argc, const char* const* argv, std::ostream& out, const ProgramInMemory* program) {
    TraceRequest request;
    util::String problem = parseRequest(argc, argv, request);
    // An absent message means the request is complete; an error goes to the same stream as the
    // trace would.
    if (!problem.isAbsent()) {
        out << "Error: " << problem << std::endl;
        return -1;
    }
    // Opening the font and building the FontMachine can throw, the latter for instance when the
    // units per em are 0, so the whole trace runs inside this wrapper and its status is passed on.
    return reportingFailures(out, [&] {
        return trace(request, out, program);
    });
}
