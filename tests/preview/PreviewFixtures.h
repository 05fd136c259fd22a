#pragma once
// Small fonts for the preview's tests: a triangle with curves, and
// composites of it placed by offsets, matched points and matrices.

#include "OpenType/glyph/GlyphFixtures.h"

#include <cstdint>
#include <vector>

namespace previewfixture {

using OpenType::testing::Bytes;
using OpenType::testing::Data;

// The glyph header's box, which the phantom points are measured from.
inline Bytes withBox(Bytes glyph, int xMin, int yMin, int xMax, int yMax) {
    const int values[] = {xMin, yMin, xMax, yMax};
    for (int i = 0; i < 4; ++i) {
        glyph[2 + 2 * i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(values[i]) >> 8);
        glyph[3 + 2 * i] = static_cast<std::uint8_t>(values[i]);
    }
    return glyph;
}

// Version 0 with the typographic ascender and descender given.
inline Bytes os2Table(int ascender, int descender) {
    Data os2;
    os2.u16(0).s16(500).u16(400).u16(5).u16(0);
    for (int i = 0; i < 11; ++i) os2.s16(50);  // sub- and superscripts, strikeout, family class
    os2.zeros(10).zeros(16).text("NONE");      // panose, unicode ranges, vendor
    os2.u16(0x40).u16(0x20).u16(0xFFFF);       // fsSelection, first and last character
    os2.s16(ascender).s16(descender).s16(0).u16(900).u16(300);
    return os2;
}

// Glyph 0 empty; 1 a triangle with two curved sides; 2 the triangle at
// half size moved by (100, -50), then the triangle turned by a matrix
// with its point 0 on point 2, giving its metrics; 3 glyph 2 and the
// triangle stretched in x and moved by (-40, 700). Glyph i has the
// advance 600 + 10 i and the left side bearing 20 + i.
inline std::vector<Bytes> composedGlyphs() {
    using OpenType::testing::RawComponent;
    using OpenType::testing::RawPoint;
    const std::vector<RawPoint> triangle = {{40, 0}, {300, 700, false}, {560, 0}, {300, 60, false}};
    constexpr std::uint16_t roundToGrid = 0x0004, useMyMetrics = 0x0200;
    return {
        {},
        withBox(OpenType::testing::simpleGlyphData({triangle}), 40, 0, 560, 350),
        withBox(OpenType::testing::compositeGlyphData(
                    {{1, 100, -50, true, {0x2000}, roundToGrid}, {1, 2, 0, false, {0x3333, 0x0CCD, -0x1333, 0x4666}, useMyMetrics}}),
                120, -50, 700, 500),
        withBox(OpenType::testing::compositeGlyphData({{2, 0, 0, true, {}, 0}, {1, -40, 700, true, {0x6000, 0x4000}, 0}}),
                -40, -50, 860, 1100),
    };
}

inline Bytes hmtxFor(std::size_t glyphs) {
    Data hmtx;
    for (std::size_t i = 0; i < glyphs; ++i) hmtx.u16(std::uint32_t(600 + 10 * i)).s16(std::int32_t(20 + i));
    return hmtx;
}

// The glyphs above in a font with the extra tables; its hmtx replaces the
// fixture's one, which gives every glyph the same advance.
inline Bytes composedFont(std::vector<OpenType::testing::TableSpec> extra = {}) {
    const std::vector<Bytes> glyphs = composedGlyphs();
    Bytes glyf;
    std::vector<std::uint32_t> offsets = {0};
    for (const Bytes& glyph : glyphs) {
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
        while (glyf.size() % 4) glyf.push_back(0);
        offsets.push_back(std::uint32_t(glyf.size()));
    }
    Data loca;
    for (std::uint32_t offset : offsets) loca.u32(offset);
    const auto count = std::uint16_t(glyphs.size());
    std::vector<OpenType::testing::TableSpec> tables = {
        {"glyf", glyf},
        {"head", OpenType::testing::headTable(1)},
        {"hhea", OpenType::testing::hheaTable(count)},
        {"hmtx", hmtxFor(count)},
        {"loca", loca},
        {"maxp", Data().u32(0x00010000).u16(count).u16(100).u16(10).u16(100).u16(10).u16(2).u16(0).u16(0)
                     .u16(0).u16(0).u16(0).u16(0).u16(4).u16(4)},
        {"post", OpenType::testing::post3()},
    };
    tables.insert(tables.end(), extra.begin(), extra.end());
    return OpenType::testing::buildSfnt(tables);
}

}  // namespace previewfixture
