#include "driver/PointsDocument.h"

#include <cstddef>
#include <cstdint>

void writeJsonString(preview::TextBuffer& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out.character('"');
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') out.character('\\').character(c);
        else if (byte < 0x20 || byte >= 0x7F) out.text("\\u00").character(hex[byte >> 4]).character(hex[byte & 15]);
        else out.character(c);
    }
    out.character('"');
}

void writeHintedPoints(preview::TextBuffer& out, const hinting::HintedGlyph& glyph) {
    out.character('[');
    const std::size_t count = glyph.points.size();
    for (std::size_t i = 0; i < count; ++i) {
        const hinting::HintedPoint& p = glyph.points[i];
        if (i) out.text(", ");
        if (i == count - 4) out.text("[0, 0, 0]");
        else if (i == count - 3) out.character('[').number(glyph.advance).text(", 0, 0]");
        else if (i > count - 4) out.character('[').number(p.x).text(", ").number(p.y).text(", 0]");
        else out.character('[').number(p.x).text(", ").number(p.y).text(p.onCurve ? std::string_view(", 1]") : ", 0]");
    }
    out.character(']');
}

void writePointDetails(preview::TextBuffer& out, const hinting::HintedGlyph& glyph, const preview::GlyphAtSize& run) {
    const std::size_t outline = run.points.size();
    // The machine's points are the outline's and the phantom points; where
    // they are not, the glyph was not loaded.
    const bool parallel = glyph.loaded && glyph.points.size() == outline + preview::PhantomCount;
    out.text(", \"touched\": [");
    if (parallel) {
        // Each point's touches, with the separator after it but for the last.
        static constexpr preview::TextBuffer::Short touched[4] = {
            {"\"\", ", 4}, {"\"x\", ", 5}, {"\"y\", ", 5}, {"\"xy\", ", 6}};
        for (const hinting::HintedPoint& p : glyph.points) out.text(touched[p.touchedX + 2 * p.touchedY]);
        if (!glyph.points.empty()) out.drop(2);
    }
    out.text("], \"contourEnds\": [");
    for (std::size_t i = 0; i < run.contourEnds.size(); ++i) {
        if (i) out.text(", ");
        out.number(run.contourEnds[i]);
    }
    out.text("], \"unhinted\": [");
    if (parallel) {
        const std::int64_t origin = run.unhintedOriginX();
        for (std::size_t i = 0; i < glyph.points.size(); ++i) {
            const preview::Position& p =
                i < outline ? run.points[i].unhinted : run.phantoms[i - outline].unhinted;
            if (i) out.text(", ");
            out.character('[').number(p.x - origin).text(", ").number(p.y).character(']');
        }
    }
    out.character(']');
}
