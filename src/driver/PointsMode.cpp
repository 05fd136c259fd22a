/*
 * Turns the arguments of a points run into a listing on the standard output, either text tables or
 * one JSON array with an object per glyph. runPointsMode fills a PointsRequest, then hands it to
 * listFaces or listPoints. listPoints resolves the glyph names to indices, visits each chosen
 * glyph once so that its errors come before the listing, and then formats glyph by glyph into one
 * TextBuffer that is written out and cleared each time. Both writers number points alike: one
 * count runs over the contours of a glyph, and the phantom points continue it.
 */
#include "driver/PointsMode.h"

#include "OpenType/Component.h"
#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "driver/Driver.h"
#include "driver/FontFaces.h"
#include "driver/PointsDocument.h"
#include "driver/ProgramInMemory.h"
#include "preview/GlyphAtSize.h"
#include "preview/GlyphLookup.h"
#include "preview/TextBuffer.h"
#include "util/OverflowException.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <vector>

namespace {

using preview::TextBuffer;

// Column widths: point numbers reach 65535 + 4, font units -32768.
constexpr int numberWidth = 6;
constexpr int curveWidth = -7;
constexpr int endWidth = -5;
constexpr int componentWidth = 4;
constexpr int coordinateWidth = 7;

// A named glyph reads "A (glyph 36)", one without a name "glyph 36", so the index is given in both
// cases.
void glyphLabel(TextBuffer& out, const util::String& name, std::uint16_t index) {
    if (!name.isAbsent()) out.text(name).text(" (glyph ").number(index).character(')');
    else out.text("glyph ").number(index);
}

// The plural is the noun with an s, so only nouns that form it that way fit: 0 gives "0 points", 1
// gives "1 point". The buffer is returned so that the caller can write on after the noun.
TextBuffer& counted(TextBuffer& out, std::size_t count, const char* noun) {
    out.number(std::int64_t(count)).character(' ').text(noun);
    return count == 1 ? out : out.character('s');
}

// A 2.14 value with the decimals it needs, at most four.
void f2Dot14(TextBuffer& out, std::int16_t value) {
    // A buffer of its own lets the end of the number be trimmed without touching what out already
    // holds.
    TextBuffer digits;
    // 16384 stands for 1, so 24576 is written as 1.5000 and trimmed to 1.5. For 0 the text is
    // 0.0000: the zeros go as far as the point, then the point goes, and the digit before it
    // stays.
    digits.fixed(value, 16384, 4);
    std::string_view text = digits.str();
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
    out.text(text);
}

// An identity matrix adds nothing to the line. Without cross terms the factors are shown as a
// scale, once when both are equal: 8192 for both gives ", scale 0.5", and with 16384 for yy it is
// ", scale 0.5 by 1".
void matrixText(TextBuffer& out, const OpenType::ComponentMatrix& m) {
    if (m.isIdentity()) return;
    if (m.xy == 0 && m.yx == 0) {
        out.text(", scale ");
        f2Dot14(out, m.xx);
        if (m.yy != m.xx) {
            out.text(" by ");
            f2Dot14(out, m.yy);
        }
        return;
    }
    // With a cross term all four values are shown, in the order xx, xy, yx, yy that the JSON
    // matrix has too.
    out.text(", matrix ");
    f2Dot14(out, m.xx);
    out.text(" ");
    f2Dot14(out, m.xy);
    out.text(" ");
    f2Dot14(out, m.yx);
    out.text(" ");
    f2Dot14(out, m.yy);
}

// The points of a component within the composite's numbering: first to first + count - 1. With a
// count of 0, first is merely where the next component starts.
struct ComponentRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// One line per component; returns where each one's points start.
std::vector<ComponentRange> writeComponents(TextBuffer& out, OpenType::TrueTypeFont& font,
                                            const std::vector<Ref<OpenType::Component>>& components) {
    std::vector<ComponentRange> ranges;
    // Components take their numbers in the order of the list. If the first has 12 points and the
    // second 8, their ranges start at 0 and 12, and next ends at 20.
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const OpenType::Component& component = *components[i];
        const Ref<OpenType::Glyph> part = font.glyph(component.glyphIndex());
        const ComponentRange range{next, part->pointCount()};
        ranges.push_back(range);
        next += range.count;
        out.text("  component ").number(std::int64_t(i)).text(": ");
        glyphLabel(out, part->name(), component.glyphIndex());
        // An empty component needs its own wording, because first + count - 1 would wrap around to
        // 4294967295 when first is 0.
        if (range.count == 0) out.text(", no points");
        else out.text(", points ").number(range.first).text(" to ").number(range.first + range.count - 1);
        // A negative parent point means that the component is placed by an offset; otherwise one
        // of its points is laid on a point of the parent.
        if (component.parentPoint() < 0) {
            const OpenType::ComponentOffset offset = component.offsetArguments();
            out.text(", offset (").number(offset.dx).text(", ").number(offset.dy).character(')');
        } else {
            out.text(", its point ").number(component.childPoint()).text(" on point ").number(component.parentPoint());
        }
        matrixText(out, component.matrix());
        if (component.keptFlags() & OpenType::ComponentFlag::ROUND_XY_TO_GRID) out.text(", offset rounded to the grid");
        if (component.keptFlags() & OpenType::ComponentFlag::USE_MY_METRICS) out.text(", its metrics used");
        out.character('\n');
    }
    return ranges;
}

// The heads use the same widths in the same order as pointRow, so a column changed here has to
// change there as well.
void columnHeads(TextBuffer& out, bool composite) {
    out.padded("point", numberWidth).text("  ").padded("curve", curveWidth).padded("end", endWidth);
    if (composite) out.padded("from", componentWidth);
    out.padded("x", coordinateWidth).padded("y", coordinateWidth).character('\n');
}

// The row is left without a line end, so that listGlyph can add a note after a phantom point. For
// a composite, a null component leaves the "from" column blank; for a simple glyph the column is
// left out altogether.
void pointRow(TextBuffer& out, std::uint32_t number, std::string_view curve, bool end, const std::int64_t* component,
              bool composite, std::int32_t x, std::int32_t y) {
    out.padded(number, numberWidth).text("  ").padded(curve, curveWidth).padded(end ? "end" : "", endWidth);
    if (composite) {
        if (component) out.padded(*component, componentWidth);
        else out.padded("", componentWidth);
    }
    out.padded(x, coordinateWidth).padded(y, coordinateWidth);
}

void listGlyph(TextBuffer& out, OpenType::TrueTypeFont& font, std::uint16_t index) {
    const Ref<OpenType::Glyph> glyph = font.glyph(index);
    const Ref<OpenType::Outline> outline = glyph->passingOutline();
    const OpenType::HorizontalMetric& metric = glyph->metric();
    const auto phantoms = preview::phantomPoints(font, index);
    glyphLabel(out, glyph->name(), index);
    out.text(": ");
    const auto* components = glyph->components();
    if (components) counted(out.text("composite of "), components->size(), "component").text(", ");
    if (glyph->isEmpty()) {
        out.text("no outline");
    } else {
        counted(out, outline->pointCount(), "point").text(" in ");
        counted(out, outline->contours().size(), "contour");
    }
    out.text(", advance width ").number(metric.advanceWidth).text(", left side bearing ").number(metric.leftSideBearing);
    out.character('\n');
    std::vector<ComponentRange> ranges;
    if (components) ranges = writeComponents(out, font, *components);
    // What counts is that there is a component list, even an empty one; the "from" column then
    // appears in the heads and in all rows alike.
    const bool composite = components != nullptr;
    columnHeads(out, composite);
    // The count does not restart with a contour: after one of 4 points the next begins at 4. When
    // the loops end it equals the number of points listed, which is the number of the first
    // phantom point.
    std::uint32_t number = 0;
    // The component a point came from is found by moving forward only, as both the numbers and the
    // ranges rise. With ranges 0 to 11 and 12 to 19, point 12 moves part from 0 to 1. A component
    // without points is stepped over by the same test, and the last one is not left.
    std::size_t part = 0;
    for (const OpenType::Contour& contour : outline->contours()) {
        for (std::size_t k = 0; k < contour.points.size(); ++k, ++number) {
            while (part + 1 < ranges.size() && number >= ranges[part].first + ranges[part].count) ++part;
            const std::int64_t from = std::int64_t(part);
            const OpenType::Point& p = contour.points[k];
            // The last point of a contour is marked "end", so a contour of one point has its mark
            // on that point.
            pointRow(out, number, p.onCurve ? "on" : "off", k + 1 == contour.points.size(), composite ? &from : nullptr,
                     composite, p.x, p.y);
            out.character('\n');
        }
    }
    // Both arrays are indexed by phantom number, so they need an entry for each of PhantomCount,
    // in the order phantomPoints returns them.
    static const char* const names[] = {"pp1", "pp2", "pp3", "pp4"};
    static const char* const notes[] = {"origin: xMin - left side bearing", "advance: pp1 + advance width",
                                        "top: yMax + top side bearing", "bottom: pp3 - advance height"};
    for (unsigned i = 0; i < preview::PhantomCount; ++i) {
        // After 20 outline points the phantom points are numbered 20 and up. They belong to no
        // component, hence the null.
        pointRow(out, number + i, names[i], false, nullptr, composite, phantoms[i].x, phantoms[i].y);
        out.text("  ").text(notes[i]).character('\n');
    }
}

// One glyph's object of the document: its metrics, its points in font
// units with the phantom points last ([x, y, on], as --hint --json writes
// hinted ones), the last point of each contour, and a composite's
// components with the points each one gave; then the warnings.
void jsonGlyph(TextBuffer& out, OpenType::TrueTypeFont& font, std::uint16_t index,
               const std::vector<util::String>& warnings) {
    const Ref<OpenType::Glyph> glyph = font.glyph(index);
    const Ref<OpenType::Outline> outline = glyph->passingOutline();
    const OpenType::HorizontalMetric& metric = glyph->metric();
    const auto phantoms = preview::phantomPoints(font, index);
    out.text("{\"glyph\": ");
    writeJsonString(out, glyph->name().view());
    out.text(", \"index\": ").number(index).text(", \"advanceWidth\": ").number(metric.advanceWidth);
    out.text(", \"leftSideBearing\": ").number(metric.leftSideBearing).text(", \"points\": [");
    std::uint32_t number = 0;
    std::vector<std::uint32_t> ends;
    for (const OpenType::Contour& contour : outline->contours()) {
        for (const OpenType::Point& p : contour.points) {
            // The count is tested before it is raised, so only the first point of the glyph goes
            // without a comma, whichever contour it is in.
            out.text(number++ ? ", [" : "[").number(p.x).text(", ").number(p.y).text(p.onCurve ? ", 1]" : ", 0]");
        }
        // Contours of 4 and 3 points give the ends 3 and 6. An empty contour is skipped, as it
        // would repeat the end before it, or wrap below 0 when it comes first.
        if (!contour.points.empty()) ends.push_back(number - 1);
    }
    // number + i is 0 only for the first phantom point of a glyph without points, so the comma is
    // right with and without an outline.
    for (unsigned i = 0; i < preview::PhantomCount; ++i)
        out.text(number + i ? ", [" : "[").number(phantoms[i].x).text(", ").number(phantoms[i].y).text(", 0]");
    out.text("], \"contourEnds\": [");
    for (std::size_t i = 0; i < ends.size(); ++i) out.text(i ? ", " : "").number(ends[i]);
    out.character(']');
    if (const auto* components = glyph->components()) {
        out.text(", \"components\": [");
        // Each component starts where the one before it ended, as in writeComponents, so both
        // forms of the listing give the same ranges.
        std::uint32_t first = 0;
        for (std::size_t i = 0; i < components->size(); ++i) {
            const OpenType::Component& component = *(*components)[i];
            const std::uint32_t count = font.glyph(component.glyphIndex())->pointCount();
            out.text(i ? ", " : "").text("{\"glyph\": ");
            writeJsonString(out, font.glyph(component.glyphIndex())->name().view());
            out.text(", \"index\": ").number(component.glyphIndex()).text(", \"first\": ").number(first);
            out.text(", \"count\": ").number(count);
            // A component has either "offset" or "matched", and a reader tells the two placements
            // apart by the key.
            if (component.parentPoint() < 0) {
                const OpenType::ComponentOffset offset = component.offsetArguments();
                out.text(", \"offset\": [").number(offset.dx).text(", ").number(offset.dy).character(']');
            } else {
                // The parent's point comes first here, while the text listing names the
                // component's own point first.
                out.text(", \"matched\": [").number(component.parentPoint()).text(", ");
                out.number(component.childPoint()).character(']');
            }
            const OpenType::ComponentMatrix& m = component.matrix();
            out.text(", \"matrix\": [").number(m.xx).text(", ").number(m.xy).text(", ").number(m.yx).text(", ");
            out.number(m.yy).text("]}");
            first += count;
        }
        out.character(']');
    }
    out.text(", \"warnings\": [");
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        out.text(i ? ", " : "");
        writeJsonString(out, warnings[i].view());
    }
    out.text("]}");
}

// What the arguments ask for. An empty glyph list means all glyphs of the font.
struct PointsRequest {
    util::String fontName;
    FaceChoice face;
    bool json = false;
    std::vector<util::String> glyphs;
};

// The message for bad arguments, or absent. Options may come anywhere; the
// first other argument is the font, the rest are glyphs.
util::String parseRequest(int argc, const char* const* argv, PointsRequest& request) {
    bool fontGiven = false;
    // argv[1] is the mode itself, so reading starts behind it.
    for (int i = 2; i < argc; ++i) {
        util::String problem;
        if (std::strcmp(argv[i], "--json") == 0) {
            request.json = true;
        } else if (int taken = takeFaceOption(argc, argv, i, request.face, problem)) {
            if (taken < 0) return problem;
            // taken is the number of arguments the option used, 0 when it was not a face option.
            // The loop's own step covers one of them, so an option with a separate value (taken 2)
            // skips one more here.
            i += taken - 1;
        } else if (!fontGiven) {
            request.fontName = util::String(argv[i]);
            fontGiven = true;
        } else {
            request.glyphs.push_back(util::String(argv[i]));
        }
    }
    if (!fontGiven) return util::String(pointsModeOption) + " needs the name of a font file.";
    return util::String();
}

int listPoints(const PointsRequest& request, const ProgramInMemory* program) {
    // The font's warnings wait until the listing starts, so that they cannot
    // break a document; the first glyph's object holds them there.
    ModeFont opened(request.fontName, request.face, program);
    const Ref<OpenType::TrueTypeFont>& font = opened.font();
    // This points into opened, which therefore has to live until the warnings are written.
    std::vector<util::String>* fontWarnings = &opened.warnings();
    const preview::GlyphLookup lookup(*font);
    std::vector<std::uint16_t> glyphs;
    for (const util::String& name : request.glyphs) {
        // Names are looked up before anything is printed, so an unknown one ends the run with its
        // error line and no part of a listing.
        const std::optional<std::uint16_t> index = lookup.find(name.view());
        if (!index) {
            std::cout << "Error: " << lookup.unknownMessage(name.view()) << "." << std::endl;
            return -1;
        }
        // Glyphs keep the order they were asked for, and one named twice is listed twice.
        glyphs.push_back(*index);
    }
    // The counter is wider than a glyph index: one of 16 bits could not pass 65535 to end the loop
    // over 65536 glyphs.
    if (request.glyphs.empty())
        for (std::uint32_t i = 0; i < lookup.glyphCount(); ++i) glyphs.push_back(static_cast<std::uint16_t>(i));
    // Whatever a glyph the font cannot produce throws is met before the
    // first line, so that its error stays alone; then the listing goes out
    // glyph by glyph, and memory follows the largest glyph, not the font.
    for (std::uint16_t index : glyphs) {
        const Ref<OpenType::Glyph> glyph = font->glyph(index);
        glyph->passingOutline();
        preview::phantomPoints(*font, index);
        // Both writers ask for the point counts of the components to number the parts, so those
        // glyphs are tried here too.
        if (const auto* components = glyph->components())
            for (const Ref<OpenType::Component>& component : *components) font->glyph(component->glyphIndex())->pointCount();
    }
    TextBuffer out;
    // The bracket or the warnings stay in the buffer and go out together with the first glyph.
    if (request.json) out.character('[');
    else
        for (const util::String& warning : *fontWarnings) out.text("Warning: ").text(warning).character('\n');
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (request.json) {
            out.text(i ? ",\n" : "\n");
            jsonGlyph(out, *font, glyphs[i], i == 0 ? *fontWarnings : std::vector<util::String>());
        } else {
            if (i) out.character('\n');
            listGlyph(out, *font, glyphs[i]);
        }
        std::cout.write(out.str().data(), static_cast<std::streamsize>(out.size()));
        out.clear();
    }
    // The loop leaves the buffer empty, so this writes something only when there were no glyphs
    // and the opening is still waiting.
    std::cout.write(out.str().data(), static_cast<std::streamsize>(out.size()));
    // Without glyphs the array closes at once as "[]"; otherwise the bracket gets a line of its
    // own.
    if (request.json) std::cout << (glyphs.empty() ? "]\n" : "\n]\n");
    std::cout.flush();
    // The stream remembers a write that failed, so an output that could not be written gives -1
    // even though each glyph was formatted.
    return std::cout ? 0 : -1;
}

}  // namespace

int runPointsMode(int argc, const char* const* argv, const ProgramInMemory* program) {
    PointsRequest request;
    const util::String problem = parseRequest(argc, argv, request);
    if (!problem.isAbsent()) {
        std::cout << "Error: " << problem << std::endl;
        return -1;
    }
    return reportingFailures(std::cout, [&] {
        // A request for the list of faces comes first; glyph names given with it are not looked
        // at.
        if (request.face.list) return listFaces(std::cout, request.fontName);
        return listPoints(request, program);
    });
}
