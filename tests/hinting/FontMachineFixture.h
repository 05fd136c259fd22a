/*
 * Turns a FontPlan into the bytes of a TrueType file and opens it as a font for the tests.
 * buildFont encodes each GlyphPlan with simpleGlyph or compositeGlyph, collects the offsets and
 * metrics along the way, and joins the tables. readFont puts the result through a file, so the
 * ordinary font reader takes part. Programs for the plans are put together from pushB, pushW and
 * the Op values with operator+.
 */
#pragma once
// Small TrueType fonts written by the tests of the font machine: a few
// glyphs with their programs, a control value table, a font program and a
// control value program, at 1000 units per em unless a test says otherwise.

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "OpenType/FontBuilder.h"
#include "OpenType/TrueTypeFont.h"
#include "hinting/FontMachine.h"

namespace font_machine_testing {

using OpenType::testing::Bytes;
using OpenType::testing::Data;

struct OutlinePoint {
    std::int16_t x;
    std::int16_t y;
    bool on = true;
};

// The flags need only hold what a test cares about; compositeGlyph adds the bits that follow from
// the other fields and from the component's place in the list.
struct ComponentPlan {
    ComponentPlan(std::uint16_t glyph, std::uint16_t flags = 0, std::int16_t arg1 = 0, std::int16_t arg2 = 0,
                  bool matchPoints = false, std::vector<std::int16_t> matrix = {})
        : glyph(glyph), flags(flags), arg1(arg1), arg2(arg2), matchPoints(matchPoints), matrix(std::move(matrix)) {}

    std::uint16_t glyph;
    std::uint16_t flags;  // ROUND_XY_TO_GRID, USE_MY_METRICS, ...
    std::int16_t arg1;    // dx, or the composite's point when matching
    std::int16_t arg2;    // dy, or the component's point when matching
    bool matchPoints;
    // Empty, one scale, or four 2.14 values in file order.
    std::vector<std::int16_t> matrix;
};

struct GlyphPlan {
    std::vector<std::vector<OutlinePoint>> contours;  // none and no components: empty
    std::vector<ComponentPlan> components;           // a composite when not empty
    Bytes program;
    std::uint16_t advance = 500;
    // The left side bearing; the box's xMin when absent.
    bool lsbGiven = false;
    std::int16_t lsb = 0;
    // A composite's box (its header); simple glyphs get theirs computed.
    std::int16_t box[4] = {0, 0, 0, 0};
};

struct FontPlan {
    std::uint16_t unitsPerEm = 1000;
    std::vector<std::int16_t> cvt;
    Bytes fpgm;
    Bytes prep;
    // These limits are written to maxp as they stand; nothing here checks the programs against
    // them.
    std::uint16_t maxStack = 64;
    std::uint16_t maxStorage = 16;
    std::uint16_t maxTwilight = 8;
    std::uint16_t maxFunctions = 8;
    std::vector<GlyphPlan> glyphs;
};

// Replaces box with the bounds of the points, which buildFont then uses for the default side
// bearing.
inline Bytes simpleGlyph(const GlyphPlan& g, std::int16_t (&box)[4]) {
    std::vector<OutlinePoint> all;
    for (const auto& c : g.contours) all.insert(all.end(), c.begin(), c.end());
    // Starts inside out so that the first point replaces all four values.
    box[0] = box[1] = 32767;
    box[2] = box[3] = -32768;
    for (const OutlinePoint& p : all) {
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x);
        box[3] = std::max(box[3], p.y);
    }
    Data d;
    d.s16(static_cast<std::int16_t>(g.contours.size())).s16(box[0]).s16(box[1]).s16(box[2]).s16(box[3]);
    std::uint32_t end = 0;
    for (const auto& c : g.contours) {
        end += static_cast<std::uint32_t>(c.size());
        // The format stores the index of each contour's last point: contours of 4 and 3 points
        // give 3 and 6.
        d.u16(end - 1);
    }
    d.u16(static_cast<std::uint32_t>(g.program.size())).raw(g.program);
    // One flag byte per point with only the on-curve bit. With the short, same and repeat bits
    // clear, each coordinate must follow as a 16-bit difference, even when it is 0.
    for (const OutlinePoint& p : all) d.u8(p.on ? 1 : 0);
    std::int32_t last = 0;
    for (const OutlinePoint& p : all) {
        d.s16(p.x - last);
        last = p.x;
    }
    // The y differences start again from 0: square(0, 0, 100, 200) gives x 0, 0, 100, 0 and y 0,
    // 200, 0, -200.
    last = 0;
    for (const OutlinePoint& p : all) {
        d.s16(p.y - last);
        last = p.y;
    }
    return d;
}

inline Bytes compositeGlyph(const GlyphPlan& g) {
    Data d;
    // A contour count of -1 marks a composite.
    d.s16(-1).s16(g.box[0]).s16(g.box[1]).s16(g.box[2]).s16(g.box[3]);
    for (std::size_t i = 0; i < g.components.size(); ++i) {
        const ComponentPlan& c = g.components[i];
        std::uint16_t flags = static_cast<std::uint16_t>(c.flags | 0x0001);  // word arguments
        if (!c.matchPoints) flags |= 0x0002;
        // Every component but the last announces another; only the last announces the program. Two
        // offset components with flags 0 and a program get 0x0023 and 0x0103.
        if (i + 1 < g.components.size()) flags |= 0x0020;
        else if (!g.program.empty()) flags |= 0x0100;
        if (c.matrix.size() == 1) flags |= 0x0008;
        if (c.matrix.size() == 4) flags |= 0x0080;
        d.u16(flags).u16(c.glyph).s16(c.arg1).s16(c.arg2);
        for (std::int16_t v : c.matrix) d.s16(v);
    }
    if (!g.program.empty()) d.u16(static_cast<std::uint32_t>(g.program.size())).raw(g.program);
    return d;
}

// A glyph with both components and contours is written as a composite.
inline Bytes buildFont(const FontPlan& plan) {
    using OpenType::testing::TableSpec;
    auto n = static_cast<std::uint16_t>(plan.glyphs.size());
    Data glyf;
    Data loca;
    Data hmtx;
    for (const GlyphPlan& g : plan.glyphs) {
        // Taken before the glyph is written, so an empty glyph has the same offset as the one
        // after it.
        loca.u32(static_cast<std::uint32_t>(glyf.bytes.size()));
        // Composites and empty glyphs keep the plan's box, so their default bearing is its first
        // value.
        std::int16_t box[4] = {g.box[0], g.box[1], g.box[2], g.box[3]};
        if (!g.components.empty()) glyf.raw(compositeGlyph(g));
        else if (!g.contours.empty()) glyf.raw(simpleGlyph(g, box));
        while (glyf.bytes.size() % 4) glyf.u8(0);
        hmtx.u16(g.advance).s16(g.lsbGiven ? g.lsb : box[0]);
    }
    // One more offset than there are glyphs, marking where the last one ends.
    loca.u32(static_cast<std::uint32_t>(glyf.bytes.size()));
    Bytes head = OpenType::testing::headTable(1);
    // unitsPerEm is big-endian at offset 18: 1000 becomes 0x03, 0xE8.
    head[18] = static_cast<std::uint8_t>(plan.unitsPerEm >> 8);
    head[19] = static_cast<std::uint8_t>(plan.unitsPerEm);
    Data maxp;
    maxp.u32(0x00010000).u16(n).u16(200).u16(20).u16(200).u16(20).u16(2).u16(plan.maxTwilight).u16(plan.maxStorage)
        .u16(plan.maxFunctions).u16(0).u16(plan.maxStack).u16(1000).u16(8).u16(4);
    Data post;
    // Version 3 of post carries no glyph names.
    post.u32(0x00030000).zeros(28);
    Data cvt;
    for (std::int16_t v : plan.cvt) cvt.s16(v);
    std::vector<TableSpec> tables = {
        {"cvt ", cvt},  {"glyf", glyf}, {"head", head}, {"hhea", OpenType::testing::hheaTable(n)},
        {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}, {"post", post},
    };
    if (!plan.fpgm.empty()) tables.push_back({"fpgm", plan.fpgm});
    if (!plan.prep.empty()) tables.push_back({"prep", plan.prep});
    return OpenType::testing::buildSfnt(tables);
}

class QuietFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>&) override {}
};

// With ORVANE_FIXTURE_FONTS naming a folder, each font is also left there,
// for the comparison of the same fonts with FreeType (CTest
// hinting.differential.fixtures).
inline Ref<OpenType::TrueTypeFont> readFont(const FontPlan& plan, const std::string& name) {
    Bytes bytes = buildFont(plan);
    if (const char* folder = std::getenv("ORVANE_FIXTURE_FONTS")) {
        std::ofstream out(std::string(folder) + "/" + name + ".ttf", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto font = makeRef<QuietFont>();
    font->read(OpenType::testing::writeTempFile(name + ".ttf", bytes).c_str());
    return font;
}

// A square of 4 on-curve points from (x0, y0) to (x1, y1).
inline std::vector<OutlinePoint> square(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1) {
    // Point 0 is (x0, y0), point 2 the opposite corner; with x0 < x1 and y0 < y1 the contour runs
    // clockwise.
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// Bytecode pieces.
inline Bytes pushB(std::initializer_list<std::uint8_t> values) {
    // Takes 1 to 8 values, as the opcode holds the count less one: three values give 0xB2. The
    // last value ends on top of the stack.
    Bytes code;
    code.reserve(values.size() + 1);
    code.push_back(static_cast<std::uint8_t>(0xB0 + values.size() - 1));
    for (std::uint8_t v : values) code.push_back(v);
    return code;
}

// Also 1 to 8 values, high byte first: -2 is stored as 0xFF, 0xFE.
inline Bytes pushW(std::initializer_list<std::int16_t> values) {
    Bytes code;
    code.push_back(static_cast<std::uint8_t>(0xB8 + values.size() - 1));
    for (std::int16_t v : values) {
        code.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        code.push_back(static_cast<std::uint8_t>(v));
    }
    return code;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.reserve(a.size() + b.size());
    for (std::uint8_t byte : b) a.push_back(byte);
    return a;
}

// A chain must begin with Bytes: pushB({0}) + MDAP_round gives B0 00 2F, while two Op values would
// add up as integers.
inline Bytes operator+(Bytes a, std::uint8_t opcode) {
    a.push_back(opcode);
    return a;
}

enum Op : std::uint8_t {
    SVTCA_y = 0x00, SVTCA_x = 0x01, SZP0 = 0x13, SZP2 = 0x15, JMPR = 0x1C, DUP = 0x20, SWAP = 0x23,
    LOOPCALL = 0x2A, CALL = 0x2B, FDEF = 0x2C, ENDF = 0x2D, MDAP_ = 0x2E, MDAP_round = 0x2F, WS = 0x42,
    RS = 0x43, WCVTP = 0x44, RCVT = 0x45, GC_ = 0x46, SCFS = 0x48, MPPEM = 0x4B, IF = 0x58, EIF = 0x59, ADD = 0x60,
    // MDRP_round is MDRP with only its rounding bit set, so it neither moves rp0 nor keeps a
    // minimum distance.
    WCVTF = 0x70, GETINFO = 0x88, ELSE = 0x1B, MDRP_round = 0xC4, POP = 0x21, SUB = 0x61, JROT = 0x78,
};

}  // namespace font_machine_testing
