#pragma once
// Glyph data and small glyph fonts assembled in test code.

#include "OpenType/FontBuilder.h"
#include "OpenType/Glyph.h"
#include "OpenType/TrueTypeFont.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OpenType::testing {

struct RawPoint {
    int x, y;
    bool onCurve = true;
};

// A simple glyph in the plainest encoding: one flag per point, every delta a
// word, a zero box. Contours are given by their points.
inline Bytes simpleGlyphData(const std::vector<std::vector<RawPoint>>& contours, const Bytes& program = {}) {
    Data d;
    d.s16(std::int16_t(contours.size())).zeros(8);
    int end = -1;
    for (const auto& contour : contours) d.u16(std::uint16_t(end += int(contour.size())));
    d.u16(std::uint16_t(program.size())).raw(program);
    for (const auto& contour : contours)
        for (const RawPoint& p : contour) d.u8(p.onCurve ? 1 : 0);
    int previous = 0;
    for (const auto& contour : contours)
        for (const RawPoint& p : contour) d.s16(p.x - previous), previous = p.x;
    previous = 0;
    for (const auto& contour : contours)
        for (const RawPoint& p : contour) d.s16(p.y - previous), previous = p.y;
    return d;
}

// One composite component record; args are written as words.
struct RawComponent {
    std::uint16_t glyphIndex;
    int arg1 = 0, arg2 = 0;
    bool offset = true;  // ARGS_ARE_XY_VALUES
    std::vector<std::int16_t> matrix = {};  // 0, 1, 2 or 4 values
    std::uint16_t moreFlags = 0;
};

inline Bytes compositeGlyphData(const std::vector<RawComponent>& components, const Bytes* program = nullptr) {
    Data d;
    d.s16(-1).zeros(8);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const RawComponent& c = components[i];
        std::uint16_t flags = 0x0001 | c.moreFlags;
        if (c.offset) flags |= 0x0002;
        if (i + 1 < components.size()) flags |= 0x0020;
        else if (program) flags |= 0x0100;
        if (c.matrix.size() == 1) flags |= 0x0008;
        if (c.matrix.size() == 2) flags |= 0x0040;
        if (c.matrix.size() == 4) flags |= 0x0080;
        d.u16(flags).u16(c.glyphIndex).s16(c.arg1).s16(c.arg2);
        for (std::int16_t m : c.matrix) d.s16(m);
    }
    if (program) d.u16(std::uint16_t(program->size())).raw(*program);
    return d;
}

inline Bytes hmtxFor(std::size_t glyphs) {
    Data d;
    for (std::size_t i = 0; i < glyphs; ++i) d.u16(600).s16(std::int16_t(i));
    return d;
}

inline Bytes post3() { return Data().u32(0x00030000).zeros(28); }

// A font over the given glyf bytes and long loca offsets, with one full
// metric per glyph (advance 600, left side bearing = index).
inline Bytes glyfFont(const Bytes& glyf, const std::vector<std::uint32_t>& offsets,
                      std::vector<TableSpec> extra = {}) {
    const std::size_t glyphs = offsets.size() - 1;
    Data loca;
    for (std::uint32_t offset : offsets) loca.u32(offset);
    std::vector<TableSpec> tables = {
        {"glyf", glyf},
        {"head", headTable(1)},
        {"hhea", hheaTable(std::uint16_t(glyphs))},
        {"hmtx", hmtxFor(glyphs)},
        {"loca", loca},
        {"maxp", maxpTable(std::uint16_t(glyphs))},
        {"post", post3()},
    };
    tables.insert(tables.end(), extra.begin(), extra.end());
    return buildSfnt(tables);
}

// A font of the given glyphs, each padded to 4 bytes in glyf; an empty
// entry is an empty glyph.
inline Bytes glyphFont(const std::vector<Bytes>& glyphs, std::vector<TableSpec> extra = {}) {
    Bytes glyf;
    std::vector<std::uint32_t> offsets = {0};
    for (const Bytes& glyph : glyphs) {
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
        while (glyf.size() % 4) glyf.push_back(0);
        offsets.push_back(std::uint32_t(glyf.size()));
    }
    return glyfFont(glyf, offsets, std::move(extra));
}

using TestFont = Recording<TrueTypeFont>;

// A font read from the bytes (through a temporary file).
inline Ref<TestFont> readFont(const Bytes& bytes, const std::string& name = "glyphs.ttf") {
    Ref<TestFont> font = makeRef<TestFont>();
    font->read(util::String(writeTempFile(name, bytes)));
    return font;
}

inline std::vector<Point> pointsOf(const Outline& outline) {
    std::vector<Point> points;
    for (const Contour& contour : outline.contours())
        points.insert(points.end(), contour.points.begin(), contour.points.end());
    return points;
}

}  // namespace OpenType::testing
