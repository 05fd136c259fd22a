#pragma once
// Small fonts for runs of the whole compiler: named glyphs of 16 points each
// with programs of their own, and a font program, control value program and
// control values that the compiler is expected to keep or replace. The
// fonts hold the tables a sanitiser insists on, so that what the compiler
// writes from them can be checked by real clients.

#include "OpenType/FontBuilder.h"
#include "OpenType/glyph/GlyphFixtures.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fixture {

using OpenType::testing::Bytes;
using OpenType::testing::Data;

// What the input font holds besides its glyphs, for comparing the output.
inline const Bytes oldGlyphProgram = {0xB0, 0x01, 0x21};               // PUSHB 1, POP
inline const Bytes oldFontProgram = {0xB0, 0x00, 0x2C, 0x2D};           // function 0: nothing
inline const Bytes oldControlValueProgram = {0xB1, 0x01, 0x05, 0x42};   // storage 1 = 5
inline const Bytes oldControlValues = Data().s16(10).s16(20).s16(30).s16(40);
constexpr std::uint16_t oldMaxStorage = 2;
constexpr std::uint16_t oldMaxFunctionDefs = 1;
constexpr std::uint16_t oldMaxStackElements = 77;
constexpr std::uint16_t oldMaxTwilightPoints = 3;

// A closed contour of 16 on-curve points, numbered 0 to 15.
inline Bytes sixteenPointGlyph() {
    std::vector<OpenType::testing::RawPoint> points;
    for (int i = 0; i < 8; ++i) points.push_back({100 + 60 * i, 0});
    for (int i = 0; i < 8; ++i) points.push_back({520 - 60 * i, 700});
    return OpenType::testing::simpleGlyphData({points}, oldGlyphProgram);
}

// Names with standard indices would not need strings; every name is
// stored as a string here, which the format allows.
inline Bytes postNames(const std::vector<std::string>& names) {
    Data post = std::move(Data().u32(0x00020000).u32(0).s16(-100).s16(50).u32(0).u32(0).u32(0).u32(0).u32(0));
    post.u16(static_cast<std::uint32_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) post.u16(static_cast<std::uint32_t>(258 + i));
    for (const std::string& name : names) post.u8(static_cast<std::uint32_t>(name.size())).text(name);
    return post;
}

inline Bytes maxp(std::uint16_t glyphs) {
    return Data().u32(0x00010000).u16(glyphs).u16(16).u16(1).u16(0).u16(0)
        .u16(2).u16(oldMaxTwilightPoints).u16(oldMaxStorage).u16(oldMaxFunctionDefs).u16(0)
        .u16(oldMaxStackElements).u16(3).u16(0).u16(0);
}

// Only the terminating segment: no character maps to a glyph.
inline Bytes emptyCmap() {
    return Data().u16(0).u16(1).u16(3).u16(1).u32(12)
        .u16(4).u16(24).u16(0).u16(2).u16(2).u16(0).u16(0)
        .u16(0xFFFF).u16(0).u16(0xFFFF).s16(1).u16(0);
}

inline Bytes nameTable() { return Data().u16(0).u16(0).u16(6); }

inline Bytes os2Table() {
    Data os2;
    os2.u16(3).s16(500).u16(400).u16(5).u16(0);       // version, xAvgCharWidth, weight, width, fsType
    for (int i = 0; i < 10; ++i) os2.s16(50);          // sub- and superscript sizes and offsets
    os2.s16(50).s16(250);                              // strikeout
    os2.s16(0).zeros(10).zeros(16).text("NONE");       // family class, panose, unicode ranges, vendor
    os2.u16(0x40).u16(0x20).u16(0xFFFF);               // fsSelection, first and last character
    os2.s16(800).s16(-200).s16(0).u16(800).u16(200);   // typographic and Windows metrics
    os2.zeros(8);                                      // code page ranges
    os2.s16(500).s16(700).u16(0).u16(0x20).u16(0);     // x height, cap height, default, break, context
    return os2;
}

// What a font holds besides its glyph names and 16-point glyphs.
struct Contents {
    // Glyphs made of others, by index: each component a 16-point glyph
    // placed as it is.
    std::map<std::size_t, std::vector<std::uint16_t>> composites{};
    Bytes fontProgram = oldFontProgram;
    Bytes controlValueProgram = oldControlValueProgram;
};

// Glyph i is named names[i]; names[0] should be ".notdef". An extra table
// takes the place of the table of its tag; the others come after them.
inline Bytes font(const std::vector<std::string>& names, std::vector<OpenType::testing::TableSpec> extra = {},
                  const Contents& contents = {}) {
    Bytes glyf;
    Data loca;
    loca.u32(0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        Bytes glyph = sixteenPointGlyph();
        if (auto composite = contents.composites.find(i); composite != contents.composites.end()) {
            std::vector<OpenType::testing::RawComponent> components;
            for (std::uint16_t component : composite->second) components.push_back({component});
            glyph = OpenType::testing::compositeGlyphData(components);
        }
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
        while (glyf.size() % 4) glyf.push_back(0);
        loca.u32(static_cast<std::uint32_t>(glyf.size()));
    }
    const auto count = static_cast<std::uint16_t>(names.size());
    std::vector<OpenType::testing::TableSpec> tables = {
        {"OS/2", os2Table()},
        {"cmap", emptyCmap()},
        {"cvt ", oldControlValues},
        {"fpgm", contents.fontProgram},
        {"glyf", glyf},
        {"head", OpenType::testing::headTable(1)},
        {"hhea", OpenType::testing::hheaTable(count)},
        {"hmtx", OpenType::testing::hmtxFor(count)},
        {"loca", loca},
        {"maxp", maxp(count)},
        {"name", nameTable()},
        {"post", postNames(names)},
        {"prep", contents.controlValueProgram},
    };
    for (OpenType::testing::TableSpec& table : extra) {
        auto same = std::find_if(tables.begin(), tables.end(),
                                 [&](const OpenType::testing::TableSpec& t) { return t.tag == table.tag; });
        if (same != tables.end())
            *same = std::move(table);
        else
            tables.push_back(std::move(table));
    }
    return OpenType::testing::buildSfnt(tables);
}

// A font collection (ttcf) of the fonts given, each whole with its tables
// after its directory, the directories' offsets moved to where it lies.
inline Bytes collection(const std::vector<Bytes>& fonts) {
    Data header;
    header.text("ttcf").u32(0x00010000).u32(static_cast<std::uint32_t>(fonts.size()));
    std::uint32_t base = 12 + 4 * static_cast<std::uint32_t>(fonts.size());
    Bytes body;
    for (const Bytes& font : fonts) {
        header.u32(base + static_cast<std::uint32_t>(body.size()));
        const std::uint32_t at = base + static_cast<std::uint32_t>(body.size());
        Bytes moved = font;
        const std::uint32_t tables = std::uint32_t{moved[4]} << 8 | moved[5];
        for (std::uint32_t k = 0; k < tables; ++k) {
            std::uint8_t* offset = &moved[12 + 16 * k + 8];
            std::uint32_t value = std::uint32_t{offset[0]} << 24 | std::uint32_t{offset[1]} << 16 |
                                  std::uint32_t{offset[2]} << 8 | offset[3];
            value += at;
            for (int b = 0; b < 4; ++b) offset[b] = static_cast<std::uint8_t>(value >> (24 - 8 * b));
        }
        body.insert(body.end(), moved.begin(), moved.end());
        while (body.size() % 4) body.push_back(0);
    }
    Bytes file = header;
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace fixture
