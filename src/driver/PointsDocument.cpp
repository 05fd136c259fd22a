#include "driver/PointsDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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

namespace {

// Appends the piece at the pointer and moves it past.
template <std::size_t N>
void put(char*& at, const char (&piece)[N]) {
    std::memcpy(at, piece, N - 1);
    at += N - 1;
}

[[gnu::always_inline]] inline void putNumber(char*& at, std::int64_t value) {
    at += preview::TextBuffer::writeDecimal(at, value);
}

// The most a point's item of a list takes: two 32-bit numbers and the
// marks around them, with room to spare for the writing of the last.
constexpr std::size_t pointRoom = 64;

}  // namespace

void writeHintedPoints(preview::TextBuffer& out, const hinting::HintedGlyph& glyph) {
    const std::size_t count = glyph.points.size();
    char* at = out.reserve(pointRoom * (count + 1));
    *at++ = '[';
    for (std::size_t i = 0; i < count; ++i) {
        const hinting::HintedPoint& p = glyph.points[i];
        if (i) put(at, ", ");
        if (i == count - 4) {
            put(at, "[0, 0, 0]");
        } else if (i == count - 3) {
            *at++ = '[';
            putNumber(at, glyph.advance);
            put(at, ", 0, 0]");
        } else {
            *at++ = '[';
            putNumber(at, p.x);
            put(at, ", ");
            putNumber(at, p.y);
            if (i > count - 4 || !p.onCurve) put(at, ", 0]");
            else put(at, ", 1]");
        }
    }
    *at++ = ']';
    out.commit(at);
}

void writePointDetails(preview::TextBuffer& out, const hinting::HintedGlyph& glyph, const preview::GlyphAtSize& run) {
    const std::size_t outline = run.points.size();
    // The machine's points are the outline's and the phantom points; where
    // they are not, the glyph was not loaded.
    const bool parallel = glyph.loaded && glyph.points.size() == outline + preview::PhantomCount;
    out.text(", \"touched\": [");
    if (parallel && !glyph.points.empty()) {
        // Each point's touches, with the separator after it but for the last.
        static constexpr preview::TextBuffer::Short touched[4] = {
            {"\"\", ", 4}, {"\"x\", ", 5}, {"\"y\", ", 5}, {"\"xy\", ", 6}};
        char* at = out.reserve(8 * (glyph.points.size() + 1));
        for (const hinting::HintedPoint& p : glyph.points) {
            const preview::TextBuffer::Short& piece = touched[p.touchedX + 2 * p.touchedY];
            std::memcpy(at, piece.text, 8);
            at += piece.length;
        }
        out.commit(at - 2);
    }
    out.text("], \"contourEnds\": [");
    for (std::size_t i = 0; i < run.contourEnds.size(); ++i) {
        if (i) out.text(", ");
        out.number(run.contourEnds[i]);
    }
    out.text("], \"unhinted\": [");
    if (parallel) {
        const std::int64_t origin = run.unhintedOriginX();
        char* at = out.reserve(pointRoom * (glyph.points.size() + 1));
        for (std::size_t i = 0; i < glyph.points.size(); ++i) {
            const preview::Position& p =
                i < outline ? run.points[i].unhinted : run.phantoms[i - outline].unhinted;
            if (i) put(at, ", ");
            *at++ = '[';
            putNumber(at, p.x - origin);
            put(at, ", ");
            putNumber(at, p.y);
            *at++ = ']';
        }
        out.commit(at);
    }
    out.character(']');
}
