// Version 40's backward compatibility: which moves it leaves out, what it
// still touches, when IUP freezes the outline, and what it never affects.
// Each program runs in the three ways a font can be run: version 35,
// version 40 with the compatibility (FreeType's default) and version 40
// in native mode, which moves as version 35 does.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OpenType/ByteBuffer.h"
#include "instructions/Decoder.h"
#include "interpreter/TestMachine.h"

namespace {

using namespace interpreter_testing;
using Bytes = std::vector<std::uint8_t>;
using Stack = std::vector<std::int32_t>;
using Point = Machine::Point;

enum : std::uint8_t {
    SVTCA_y = 0x00, SVTCA_x = 0x01, SFVFS_ = 0x0B, ISECT_ = 0x0F, SZP2_ = 0x15, SZPS_ = 0x16, MDAP_ = 0x2E,
    IUP_y = 0x30, IUP_x = 0x31, SHPIX_ = 0x38, MIAP_ = 0x3E, SCFS_ = 0x48, DELTAP1_ = 0x5D, FLIPPT_ = 0x80,
    FLIPRGOFF_ = 0x82, INSTCTRL_ = 0x8E,
};

Bytes push(std::initializer_list<std::uint8_t> values) {
    Bytes code;
    code.reserve(values.size() + 1);
    code.push_back(static_cast<std::uint8_t>(0xB0 + values.size() - 1));
    for (std::uint8_t v : values) code.push_back(v);
    return code;
}

// PUSHW of one value.
Bytes pushWord(std::int16_t value) {
    auto bits = static_cast<std::uint16_t>(value);
    return {0xB8, static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.reserve(a.size() + b.size());
    for (std::uint8_t byte : b) a.push_back(byte);
    return a;
}

Bytes operator+(Bytes a, std::uint8_t opcode) {
    a.push_back(opcode);
    return a;
}

enum class Mode { Version35, Compatible, Native };

const char* name(Mode mode) {
    switch (mode) {
        case Mode::Version35: return "version 35";
        case Mode::Compatible: return "version 40, backward compatibility";
        case Mode::Native: break;
    }
    return "version 40, native";
}

// One contour of four points, a second of one, and the phantom points.
std::vector<Point> glyph() {
    return {at(0, 0), at(0, 640), at(320, 640), at(320, 0, true), at(100, 100, true),
            at(0, 0), at(400, 0), at(0, 0), at(0, 0)};
}

struct CompatibleMachine : TestMachine {
    explicit CompatibleMachine(Mode mode) {
        setPedantic(false);
        setInterpreterVersion(mode == Mode::Version35 ? 35 : 40);
        setBackwardCompatibility(mode == Mode::Compatible);
        glyphZone() = glyph();
        twilightZone() = {at(0, 0), at(0, 0)};
    }
    // Decodes and runs the code as one glyph program; the failure, or "".
    std::string run(const Bytes& code) {
        auto buffer = makeRef<OpenType::ByteBuffer>(code.data(), static_cast<std::uint32_t>(code.size()));
        loadProgram(GlyphProgram, makeRef<InstructionSequence>(decodeInstructions(*buffer, "glyph A (1)")));
        try {
            Machine::run(10000);
        } catch (const OpenType::InstructionException& e) {
            return e.messages().front().toStd();
        }
        return "";
    }
    const Point& point(std::size_t i) { return glyphZone()[i]; }
};

// In compatibility mode no move changes x, whatever moves it (a direct
// move, a diagonal one, a shift), but the point is touched and the move
// marked; y moves as in version 35.
TEST(Compatibility, NoMoveChangesXButThePointIsTouched) {
    // SCFS point 2 to x 384; MDAP[1] point 4 in x (100 -> 128); then along
    // (1, 1): SCFS point 0 to 90 along the projection (still x).
    const Bytes code = Bytes{SVTCA_x} + push({2}) + pushWord(384) + SCFS_ +
                       push({4}) + (MDAP_ | 1) + push({1, 1}) + SFVFS_ + push({0, 90}) + SCFS_;
    for (Mode mode : {Mode::Version35, Mode::Compatible, Mode::Native}) {
        SCOPED_TRACE(name(mode));
        CompatibleMachine m(mode);
        ASSERT_EQ(m.run(code), "");
        bool moved = mode != Mode::Compatible;
        EXPECT_EQ(m.point(2).x, moved ? 384 : 320);
        EXPECT_EQ(m.point(4).x, moved ? 128 : 100);
        EXPECT_EQ(m.point(0).x, moved ? 90 : 0);
        // The diagonal move's y part happens in every mode.
        EXPECT_EQ(m.point(0).y, 90);
        for (std::size_t i : {0, 2, 4}) {
            EXPECT_TRUE(m.point(i).touchedX) << i;
            EXPECT_EQ(m.point(i).xMoveIgnored, !moved) << i;
            EXPECT_FALSE(m.point(i).yMoveIgnored) << i;
        }
        EXPECT_TRUE(m.point(0).touchedY);
    }
}

// Once IUP has run on both axes, nothing moves in y any more (the touch
// flag is still set), further IUPs do nothing, and the flips do nothing;
// after one axis everything still moves. A new program run starts afresh.
TEST(Compatibility, BothIupsFreezeTheOutline) {
    const Bytes move = Bytes{SVTCA_y} + push({1, 200}) + SCFS_;
    for (Mode mode : {Mode::Version35, Mode::Compatible, Mode::Native}) {
        SCOPED_TRACE(name(mode));
        bool frozen = mode == Mode::Compatible;
        CompatibleMachine one(mode);
        ASSERT_EQ(one.run(Bytes{IUP_y} + move), "");
        EXPECT_EQ(one.point(1).y, 200) << "after IUP[y] alone";

        // IUP[y] shifts the first contour with point 3 (by 64); point 3
        // then moves again, and IUP[y] after IUP[x] would shift the others
        // by another 128.
        CompatibleMachine m(mode);
        ASSERT_EQ(m.run(Bytes{SVTCA_y} + push({3, 64}) + SCFS_ + IUP_y + push({3, 128}) + SCFS_ + IUP_x + IUP_y + move),
                  "");
        EXPECT_EQ(m.point(3).y, 128);
        EXPECT_EQ(m.point(0).y, frozen ? 64 : 192);
        EXPECT_EQ(m.point(2).y, frozen ? 704 : 832);
        EXPECT_EQ(m.point(1).y, frozen ? 704 : 200);
        EXPECT_TRUE(m.point(1).touchedY);
        for (std::size_t i : {0, 1, 2}) EXPECT_EQ(m.point(i).yMoveIgnored, frozen) << i;
        EXPECT_FALSE(m.point(3).yMoveIgnored);
        ASSERT_EQ(m.run(move), "");
        EXPECT_EQ(m.point(1).y, 200) << "a new program run starts unfrozen";

        // FLIPPT leaves its point on the stack, FLIPRGOFF takes its two.
        CompatibleMachine f(mode);
        ASSERT_EQ(f.run(Bytes{IUP_y, IUP_x} + push({0}) + FLIPPT_ + push({1, 2}) + FLIPRGOFF_), "");
        EXPECT_EQ(f.stack(), frozen ? Stack{0} : Stack{});
        EXPECT_EQ(f.point(0).onCurve, frozen);
        EXPECT_EQ(f.point(2).onCurve, frozen);
    }
}

// DELTAP and SHPIX under the compatibility move only y, only before the
// IUPs, and only a point already touched in y, or in a composite's program
// with a freedom vector that has a y part; SHPIX also in twilight.
TEST(Compatibility, DeltasAndPixelShiftsNeedAPointTouchedInY) {
    struct Case {
        const char* what;
        Bytes code;
        bool composite;
        std::int32_t y35;  // point 2's y in version 35 (and native mode)
        std::int32_t y40;  // in compatibility mode
        bool ignored;
    };
    // DELTAP1 at 12 ppem (base 9, so 0x3F: +1 px) on point 2; SHPIX by 32.
    const Bytes delta = push({0x3F, 2, 1}) + DELTAP1_;
    const Bytes shift = push({2, 32}) + SHPIX_;
    const Bytes touch = push({2}) + MDAP_;
    const Case cases[] = {
        {"DELTAP, untouched", Bytes{SVTCA_y} + delta, false, 704, 640, true},
        {"DELTAP, touched in y", Bytes{SVTCA_y} + touch + delta, false, 704, 704, false},
        {"DELTAP, touched in x only", Bytes{SVTCA_x} + touch + SVTCA_y + delta, false, 704, 640, true},
        {"DELTAP, composite", Bytes{SVTCA_y} + delta, true, 704, 704, false},
        {"DELTAP, touched, after both IUPs", Bytes{SVTCA_y} + touch + IUP_x + IUP_y + delta, false, 704, 640, true},
        {"SHPIX, untouched", Bytes{SVTCA_y} + shift, false, 672, 640, true},
        {"SHPIX, touched in y", Bytes{SVTCA_y} + touch + shift, false, 672, 672, false},
        {"SHPIX, composite", Bytes{SVTCA_y} + shift, true, 672, 672, false},
        {"SHPIX, touched, after IUP[y]", Bytes{SVTCA_y} + touch + IUP_y + shift, false, 672, 672, false},
    };
    for (Mode mode : {Mode::Version35, Mode::Compatible, Mode::Native}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name(mode)) + ": " + c.what);
            CompatibleMachine m(mode);
            m.setPixelsPerEm(12, 12);
            m.setCompositeProgram(c.composite);
            ASSERT_EQ(m.run(c.code), "");
            bool compatible = mode == Mode::Compatible;
            EXPECT_EQ(m.point(2).y, compatible ? c.y40 : c.y35);
            EXPECT_EQ(m.point(2).yMoveIgnored, compatible && c.ignored);
        }
    }
    // A move left out altogether does not touch.
    CompatibleMachine untouched(Mode::Compatible);
    ASSERT_EQ(untouched.run(Bytes{SVTCA_y} + delta + shift), "");
    EXPECT_FALSE(untouched.point(2).touchedY);

    // A twilight point moves in y, untouched; after both IUPs not even
    // there.
    const Bytes twilight = Bytes{SVTCA_y} + push({0}) + SZP2_ + push({1, 32}) + SHPIX_;
    CompatibleMachine m(Mode::Compatible);
    ASSERT_EQ(m.run(twilight), "");
    EXPECT_EQ(m.twilightZone()[1].y, 32);
    ASSERT_EQ(m.run(Bytes{IUP_x, IUP_y} + twilight), "");
    EXPECT_EQ(m.twilightZone()[1].y, 32);
    EXPECT_TRUE(m.twilightZone()[1].yMoveIgnored);
}

// What writes coordinates directly is not a move: ISECT places the point
// in x too, and MIAP's twilight placement sets x before its move is left
// out. INSTCTRL selector 3 in the program switches the mode at once.
TEST(Compatibility, DirectWritesAndTheSwitchInTheProgram) {
    CompatibleMachine m(Mode::Compatible);
    // Point 4 to where the lines 0-2 and 1-3 cross: (160, 320).
    ASSERT_EQ(m.run(push({4, 0, 2, 1, 3}) + ISECT_), "");
    EXPECT_EQ(m.point(4).x, 160);
    EXPECT_EQ(m.point(4).y, 320);

    m.cvt[0] = 100;
    // Along (1, 1) the placement goes to (71, 71); MIAP[0] then moves by 0.
    ASSERT_EQ(m.run(push({1, 1}) + SFVFS_ + push({0}) + SZPS_ + push({0, 0}) + MIAP_), "");
    EXPECT_EQ(m.twilightZone()[0].x, 71);
    EXPECT_EQ(m.twilightZone()[0].originalX, 71);

    CompatibleMachine s(Mode::Compatible);
    ASSERT_EQ(s.run(Bytes{SVTCA_x} + push({4, 3}) + INSTCTRL_ + push({2, 200}) + SCFS_ + push({0, 3}) + INSTCTRL_ +
                    push({3, 200}) + SCFS_),
              "");
    EXPECT_EQ(s.point(2).x, 200) << "native moves";
    EXPECT_EQ(s.point(3).x, 320) << "compatible again";
    EXPECT_TRUE(s.backwardCompatibility());
}

}  // namespace
