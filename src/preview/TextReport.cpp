/*
 * Formats one glyph as lines of text appended to the caller's buffer, leaving the glyph unchanged.
 * The hinted report runs from a summary line and touch counts through two lines of heads to a row
 * per outline point and phantom point, with the warnings last; the short report has only a summary
 * and the warnings. Heads and rows line up because both use the same width constants. The heads
 * and the possible line ends are built once, in function statics, and appended from there.
 */
#include "preview/TextReport.h"

#include "preview/GlyphAtSize.h"
#include "preview/TextBuffer.h"

#include <array>

namespace preview {

namespace {

// A positive width aligns to the right, a negative one to the left.
constexpr int numberWidth = 6;
constexpr int curveWidth = -7;
constexpr int endWidth = -5;
// 26.6 values and pixels with two decimals both fit 8 columns.
constexpr int valueWidth = 8;

void label(TextBuffer& out, const GlyphAtSize& glyph) {
    if (!glyph.name.isAbsent()) out.text(glyph.name).text(" (glyph ").number(glyph.index).character(')');
    else out.text("glyph ").number(glyph.index);
}

// The value is in 64ths of a pixel, so 96 prints as 1.50.
void pixels(TextBuffer& out, std::int32_t value) { out.fixedPadded(value, 64, 2, valueWidth); }

std::string_view touchedText(const PreviewPoint& p) {
    if (p.touchedX && p.touchedY) return "x y";
    if (p.touchedX) return "x";
    // The leading blanks keep "y" in the place it has in "x y".
    if (p.touchedY) return "  y";
    return "";
}

// The columns of a point's kind and contour end, padded as the heads are.
using Column = TextBuffer::Short;
constexpr Column onCurve{"on     ", 7}, offCurve{"off    ", 7};
constexpr Column phantomNames[] = {{"pp1    ", 7}, {"pp2    ", 7}, {"pp3    ", 7}, {"pp4    ", 7}};
constexpr Column contourEnd{"end  ", 5}, noEnd{"     ", 5};
// The literals above are padded by hand; this stops a change of width that forgets them.
static_assert(-curveWidth == 7 && -endWidth == 5);

// What the programs did to the point, to the end of its line: the axes it
// was touched in and those where moves were ignored, each of the sixteen
// lines made once.
std::string_view touchesColumn(const PreviewPoint& p) {
    static const std::array<TextBuffer, 16> made = [] {
        std::array<TextBuffer, 16> lines;
        for (unsigned k = 0; k < 16; ++k) {
            PreviewPoint point;
            // The bits of k must match the weights in the index below: touched in y and ignored in
            // x is 2 + 4 = 6, which gives "    y  ignored x".
            point.touchedX = k & 1;
            point.touchedY = k & 2;
            point.ignoredX = k & 4;
            point.ignoredY = k & 8;
            TextBuffer& out = lines[k];
            const std::string_view touched = touchedText(point);
            const bool ignored = point.ignoredX || point.ignoredY;
            // Padding to three columns lines up "ignored" whatever was touched; without it nothing
            // is padded, so the line gets no trailing blanks.
            if (!touched.empty() || ignored) out.text("  ").padded(touched, ignored ? -3 : 0);
            // Version 40's backward compatibility left these moves out.
            if (ignored)
                out.text("  ignored ")
                    .text(point.ignoredX ? "x" : "")
                    .text(point.ignoredX && point.ignoredY ? " " : "")
                    .text(point.ignoredY ? "y" : "");
            out.character('\n');
        }
        return lines;
    }();
    // The view stays valid after the return, as the array is static and not changed once made.
    return made[p.touchedX + 2 * p.touchedY + 4 * p.ignoredX + 8 * p.ignoredY].str();
}

// Adds no line feed of its own: the text from touchesColumn() ends the line.
void row(TextBuffer& out, std::size_t number, const Column& curve, bool end, const PreviewPoint& p) {
    out.padded(std::int64_t(number), numberWidth).text("  ").text(curve).text(end ? contourEnd : noEnd);
    out.padded(p.unhinted.x, valueWidth).padded(p.unhinted.y, valueWidth);
    out.padded(p.hinted.x, valueWidth).padded(p.hinted.y, valueWidth);
    pixels(out, p.unhinted.x);
    pixels(out, p.unhinted.y);
    pixels(out, p.hinted.x);
    pixels(out, p.hinted.y);
    out.text(touchesColumn(p));
}

// The two lines of heads above every glyph's points, made once.
std::string_view heads() {
    static const TextBuffer made = [] {
        TextBuffer out;
        // Blank over the number, its two-blank gap, curve and end: 6 + 2 + 7 + 5 = 20 columns. The
        // negative widths are subtracted to add their size.
        out.padded("", numberWidth + 2 - curveWidth - endWidth);
        for (const char* group : {"unhinted 26.6", "hinted 26.6", "unhinted px", "hinted px"})
            out.padded(group, 2 * valueWidth);
        out.character('\n');
        out.padded("point", numberWidth).text("  ").padded("curve", curveWidth).padded("end", endWidth);
        for (int i = 0; i < 4; ++i) out.padded("x", valueWidth).padded("y", valueWidth);
        out.text("  touched\n");
        return out;
    }();
    return made.str();
}

}  // namespace

void writeHintedText(TextBuffer& out, const GlyphAtSize& glyph) {
    label(out, glyph);
    out.text(" at ").number(glyph.ppem).text(" ppem: advance ").fixed(glyph.hintedAdvance, 64, 2).text(" px (");
    out.number(glyph.hintedAdvance).text("), unhinted ").fixed(glyph.unhintedAdvance(), 64, 2).text(" px (");
    out.number(glyph.unhintedAdvance()).text(")");
    if (glyph.backwardCompatibility) out.text(", backward compatibility (x unhinted)");
    out.character('\n');
    // Phantom points are left out of both the counts and the total.
    std::size_t touchedX = 0, touchedY = 0;
    for (const PreviewPoint& p : glyph.points) {
        touchedX += p.touchedX;
        touchedY += p.touchedY;
    }
    out.text("touched: ").number(std::int64_t(touchedX)).text(" of ").number(std::int64_t(glyph.points.size()));
    out.text(" points in x, ").number(std::int64_t(touchedY)).text(" in y\n");
    out.text(heads());
    std::size_t contour = 0;
    for (std::size_t i = 0; i < glyph.points.size(); ++i) {
        // One forward pass suffices only while the contour ends strictly increase: with ends 3 and
        // 7, point 3 moves the cursor on to 7. A repeated end would never match again, and later
        // ends would go unmarked.
        const bool end = contour < glyph.contourEnds.size() && glyph.contourEnds[contour] == i;
        if (end) ++contour;
        row(out, i, glyph.points[i].onCurve ? onCurve : offCurve, end, glyph.points[i]);
    }
    // Phantom points are numbered on from the outline, so after 8 points the first is 8.
    // phantomNames needs an entry for each.
    for (unsigned i = 0; i < PhantomCount; ++i) row(out, glyph.points.size() + i, phantomNames[i], false, glyph.phantoms[i]);
    for (const util::String& warning : glyph.warnings) out.text("warning: ").text(warning).character('\n');
}

void writeNotHintedText(TextBuffer& out, const GlyphAtSize& glyph) {
    label(out, glyph);
    out.text(" at ").number(glyph.ppem).text(" ppem: not hinted\n");
    for (const util::String& warning : glyph.warnings) out.text("warning: ").text(warning).character('\n');
}

}  // namespace preview
