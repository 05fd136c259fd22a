#include "preview/TextReport.h"

#include "preview/GlyphAtSize.h"
#include "preview/TextBuffer.h"

namespace preview {

namespace {

constexpr int numberWidth = 6;
constexpr int curveWidth = -7;
constexpr int endWidth = -5;
// 26.6 values and pixels with two decimals both fit 8 columns.
constexpr int valueWidth = 8;

void label(TextBuffer& out, const GlyphAtSize& glyph) {
    if (!glyph.name.isAbsent()) out.text(glyph.name).text(" (glyph ").number(glyph.index).character(')');
    else out.text("glyph ").number(glyph.index);
}

void pixels(TextBuffer& out, std::int32_t value) { out.fixedPadded(value, 64, 2, valueWidth); }

std::string_view touchedText(const PreviewPoint& p) {
    if (p.touchedX && p.touchedY) return "x y";
    if (p.touchedX) return "x";
    if (p.touchedY) return "  y";
    return "";
}

void row(TextBuffer& out, std::size_t number, std::string_view curve, bool end, const PreviewPoint& p) {
    out.padded(std::int64_t(number), numberWidth).text("  ").padded(curve, curveWidth).padded(end ? "end" : "", endWidth);
    out.padded(p.unhinted.x, valueWidth).padded(p.unhinted.y, valueWidth);
    out.padded(p.hinted.x, valueWidth).padded(p.hinted.y, valueWidth);
    pixels(out, p.unhinted.x);
    pixels(out, p.unhinted.y);
    pixels(out, p.hinted.x);
    pixels(out, p.hinted.y);
    const std::string_view touched = touchedText(p);
    if (!touched.empty() || p.ignoredX || p.ignoredY) out.text("  ").padded(touched, p.ignoredX || p.ignoredY ? -3 : 0);
    // Version 40's backward compatibility left these moves out.
    if (p.ignoredX || p.ignoredY)
        out.text("  ignored ").text(p.ignoredX ? "x" : "").text(p.ignoredX && p.ignoredY ? " " : "").text(p.ignoredY ? "y" : "");
    out.character('\n');
}

void heads(TextBuffer& out) {
    out.padded("", numberWidth + 2 - curveWidth - endWidth);
    for (const char* group : {"unhinted 26.6", "hinted 26.6", "unhinted px", "hinted px"})
        out.padded(group, 2 * valueWidth);
    out.character('\n');
    out.padded("point", numberWidth).text("  ").padded("curve", curveWidth).padded("end", endWidth);
    for (int i = 0; i < 4; ++i) out.padded("x", valueWidth).padded("y", valueWidth);
    out.text("  touched\n");
}

}  // namespace

void writeHintedText(TextBuffer& out, const GlyphAtSize& glyph) {
    label(out, glyph);
    out.text(" at ").number(glyph.ppem).text(" ppem: advance ").fixed(glyph.hintedAdvance, 64, 2).text(" px (");
    out.number(glyph.hintedAdvance).text("), unhinted ").fixed(glyph.unhintedAdvance(), 64, 2).text(" px (");
    out.number(glyph.unhintedAdvance()).text(")");
    if (glyph.backwardCompatibility) out.text(", backward compatibility (x unhinted)");
    out.character('\n');
    std::size_t touchedX = 0, touchedY = 0;
    for (const PreviewPoint& p : glyph.points) {
        touchedX += p.touchedX;
        touchedY += p.touchedY;
    }
    out.text("touched: ").number(std::int64_t(touchedX)).text(" of ").number(std::int64_t(glyph.points.size()));
    out.text(" points in x, ").number(std::int64_t(touchedY)).text(" in y\n");
    heads(out);
    std::size_t contour = 0;
    for (std::size_t i = 0; i < glyph.points.size(); ++i) {
        const bool end = contour < glyph.contourEnds.size() && glyph.contourEnds[contour] == i;
        if (end) ++contour;
        row(out, i, glyph.points[i].onCurve ? "on" : "off", end, glyph.points[i]);
    }
    static const char* const names[] = {"pp1", "pp2", "pp3", "pp4"};
    for (unsigned i = 0; i < PhantomCount; ++i) row(out, glyph.points.size() + i, names[i], false, glyph.phantoms[i]);
    for (const util::String& warning : glyph.warnings) out.text("warning: ").text(warning).character('\n');
}

void writeNotHintedText(TextBuffer& out, const GlyphAtSize& glyph) {
    label(out, glyph);
    out.text(" at ").number(glyph.ppem).text(" ppem: not hinted\n");
    for (const util::String& warning : glyph.warnings) out.text("warning: ").text(warning).character('\n');
}

}  // namespace preview
