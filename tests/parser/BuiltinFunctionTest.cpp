/*
 * Checks the table of built-in functions row by row: that the functions come in a fixed order with
 * fixed signatures, and that each call emits the expected bytes. Every row describes its call in
 * short text columns, which shapeOf parses into argument numbers and state slots. From that shape,
 * argumentSets chooses the argument values and expectedCode assembles the bytes by hand, so the
 * expectation does not come from the generator under test. The second test then emits the same
 * call into a fresh CodeBlock, for glyph and function programs, plain and optimised. It compares
 * the bytes as well as what the block afterwards knows about the stack, the zone pointers and the
 * reference points.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/CodeBlock.h"
#include "codegen/StackModel.h"
#include "lang/ConstantExpression.h"
#include "parser/BuiltinFunction.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Position internal{nullptr, 0, 0};

// One row of the built-in table: the call's shape in the table's own terms.
// Arguments are "aN" (counting from 1); the pushed "1" is the constant one;
// a state "zpN:=1" is a zone pointer set to the glyph zone whatever the
// arguments; "note=aK+I" is the move's point and the opcode increment of its
// variant that sets rp0.
struct Row {
    const char* name;
    const char* parameters;  // one letter each: u uint, i int, f fixed
    char result;             // v void, or as above, b bool
    // Listed in push order, so the last word ends up nearest the top. The values for the state
    // column are pushed after these and are consumed by their setters before the instruction runs.
    const char* pushed;
    // Settings made before the instruction, written slot=argument. A row that uses the ":=" form
    // has no other setting, which lets expectedCode append that setter at the end.
    const char* state;
    std::uint8_t opcode;
    // What the instruction itself leaves in the slots, without any setter in the code. A slot set
    // through the state column and not named here keeps the value it was set to.
    const char* afterwards;
};

// The pushed column of a call whose code is worked out from its arguments.
const char* const planned = "planned";

// Both tests pair rows with functions by index, so a new built-in needs its row at the same
// position. Overloads share a name and differ in their parameters, as the two setCVT rows do. No
// row needs more than eight values, settings included; intersection reaches eight with five pushed
// and three zones. That is the most a single PUSHB can carry, and expectedCode relies on it.
const Row rows[] = {
    {"setCVT", "ui", 'v', "a1 a2", "", 0x70, ""},
    {"setCVT", "uf", 'v', "a1 a2", "", 0x44, ""},
    {"getCVT", "u", 'f', "a1", "", 0x45, ""},
    {"setVectorsY", "", 'v', "", "", 0x00, ""},
    {"setVectorsX", "", 'v', "", "", 0x01, ""},
    {"setProjectionY", "", 'v', "", "", 0x02, ""},
    {"setProjectionX", "", 'v', "", "", 0x03, ""},
    {"setFreedomY", "", 'v', "", "", 0x04, ""},
    {"setFreedomX", "", 'v', "", "", 0x05, ""},
    {"setFreedom", "uuuu", 'v', "a4 a2", "zp1=a3 zp2=a1", 0x08, ""},
    {"setFreedomPerp", "uuuu", 'v', "a4 a2", "zp1=a3 zp2=a1", 0x09, ""},
    {"setProjection", "uuuu", 'v', "a4 a2", "zp1=a3 zp2=a1", 0x06, ""},
    {"setProjectionPerp", "uuuu", 'v', "a4 a2", "zp1=a3 zp2=a1", 0x07, ""},
    {"setDualProjection", "uuuu", 'v', "a4 a2", "zp1=a3 zp2=a1", 0x86, ""},
    {"setDualProjectionPerp", "uuuu", 'v', "a4 a2", "zp1=a3 zp2=a1", 0x87, ""},
    {"setFreedomProjection", "", 'v', "", "", 0x0E, ""},
    {"setFreedom", "ff", 'v', "a1 a2", "", 0x0B, ""},
    {"setProjection", "ff", 'v', "a1 a2", "", 0x0A, ""},
    {"setRoundHalf", "", 'v', "", "", 0x19, ""},
    {"setRoundGrid", "", 'v', "", "", 0x18, ""},
    {"setRoundDouble", "", 'v', "", "", 0x3D, ""},
    {"setRoundDown", "", 'v', "", "", 0x7D, ""},
    {"setRoundUp", "", 'v', "", "", 0x7C, ""},
    {"setRoundOff", "", 'v', "", "", 0x7A, ""},
    {"setRound", "u", 'v', "a1", "", 0x76, ""},
    {"setRound45", "u", 'v', "a1", "", 0x77, ""},
    {"setMinDist", "f", 'v', "a1", "", 0x1A, ""},
    {"setScanConversion", "u", 'v', "a1", "", 0x85, ""},
    {"setScanType", "u", 'v', "a1", "", 0x8D, ""},
    {"setCVTCutIn", "f", 'v', "a1", "", 0x1D, ""},
    {"setSingleWidth", "f", 'v', "a1", "", 0x1F, ""},
    {"setSingleWidthCutIn", "f", 'v', "a1", "", 0x1E, ""},
    {"setAutoFlipOff", "", 'v', "", "", 0x4E, ""},
    {"setAutoFlipOn", "", 'v', "", "", 0x4D, ""},
    {"setDeltaBase", "u", 'v', "a1", "", 0x5E, ""},
    {"setDeltaShift", "u", 'v', "a1", "", 0x5F, ""},
    {"getPPEM", "", 'u', "", "", 0x4B, ""},
    {"getPointSize", "", 'u', "", "", 0x4C, ""},
    {"getCoordinate", "uu", 'f', "a2", "zp2=a1", 0x46, ""},
    {"getCoordinateOrig", "uu", 'f', "a2", "zp2=a1", 0x47, ""},
    {"setCoordinate", "uuf", 'v', "a2 a3", "zp2=a1", 0x48, ""},
    {"getDistance", "uuuu", 'f', "a4 a2", "zp0=a3 zp1=a1", 0x49, ""},
    {"getDistanceOrig", "uuuu", 'f', "a4 a2", "zp0=a3 zp1=a1", 0x4A, ""},
    {"flipPoint", "u", 'v', "a1", "zp0:=1", 0x80, ""},
    {"FlipRangeOff", "uu", 'v', "a1 a2", "", 0x82, ""},
    {"flipRangeOn", "uu", 'v', "a1 a2", "", 0x81, ""},
    {"shiftPoint", "uuuu", 'v', "a4", "zp0=a1 zp2=a3 rp1=a2", 0x33, ""},
    {"shiftContour", "uuu", 'v', "a3", "zp1=a1 rp2=a2", 0x34, ""},
    {"shiftZone", "uuu", 'v', "a3", "zp1=a1 rp2=a2", 0x36, ""},
    {"shiftPoint", "uuf", 'v', "a2 a3", "zp2=a1", 0x38, ""},
    {"touch", "uu", 'v', "a2", "zp0=a1", 0x2E, "rp0=a2 rp1=a2"},
    {"roundPoint", "uu", 'v', "a2", "zp0=a1", 0x2F, "rp0=a2 rp1=a2"},
    {"moveDistance", "uuuuf", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0x3A, "rp1=a2 rp2=a4 note=a4+1"},
    {"movePoint", "uuu", 'v', "a2 a3", "zp0=a1", 0x3E, "rp0=a2 rp1=a2"},
    {"movePointRound", "uuu", 'v', "a2 a3", "zp0=a1", 0x3F, "rp0=a2 rp1=a2"},
    {"moveDistanceWhite", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xC2, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceGrey", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xC0, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceBlack", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xC1, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceRoundWhite", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xC6, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceRoundGrey", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xC4, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceRoundBlack", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xC5, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistWhite", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xCA, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistGrey", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xC8, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistBlack", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xC9, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistRoundWhite", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xCE,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistRoundGrey", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xCC,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistRoundBlack", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0xCD,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceWhite", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xE2, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceGrey", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xE0, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceBlack", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xE1, "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceRoundWhite", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xE6,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceRoundGrey", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xE4,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceRoundBlack", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xE5,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistWhite", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xEA,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistGrey", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xE8,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistBlack", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xE9,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistRoundWhite", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xEE,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistRoundGrey", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xEC,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"moveDistanceMinDistRoundBlack", "uuuuu", 'v', "a4 a5", "zp0=a1 zp1=a3 rp0=a2", 0xED,
     "rp1=a2 rp2=a4 note=a4+16"},
    {"align", "uuuu", 'v', "a4", "zp0=a1 zp1=a3 rp0=a2", 0x3C, ""},
    {"intersection", "uuuuuuuu", 'v', "a8 a2 a3 a5 a6", "zp0=a4 zp1=a1 zp2=a7", 0x0F, ""},
    {"alignPoints", "uuuu", 'v', "a2 a4", "zp0=a3 zp1=a1", 0x27, ""},
    {"interpolate", "uuuuuu", 'v', "a6", "zp0=a1 zp1=a3 zp2=a5 rp1=a2 rp2=a4", 0x39, ""},
    {"untouch", "uu", 'v', "a2", "zp0=a1", 0x29, ""},
    {"interpolateY", "", 'v', "", "zp2:=1", 0x30, ""},
    {"interpolateX", "", 'v', "", "zp2:=1", 0x31, ""},
    {"deltaP1", "uu", 'v', "a2 a1 1", "", 0x5D, ""},
    {"deltaP2", "uu", 'v', "a2 a1 1", "", 0x71, ""},
    {"deltaP3", "uu", 'v', "a2 a1 1", "", 0x72, ""},
    {"deltaC1", "uu", 'v', "a2 a1 1", "", 0x73, ""},
    {"deltaC2", "uu", 'v', "a2 a1 1", "", 0x74, ""},
    {"deltaC3", "uu", 'v', "a2 a1 1", "", 0x75, ""},
    {"odd", "f", 'b', "a1", "", 0x56, ""},
    {"even", "f", 'b', "a1", "", 0x57, ""},
    {"abs", "i", 'i', "a1", "", 0x64, ""},
    {"abs", "f", 'f', "a1", "", 0x64, ""},
    {"floor", "i", 'i', "a1", "", 0x66, ""},
    {"floor", "f", 'f', "a1", "", 0x66, ""},
    {"ceiling", "i", 'i', "a1", "", 0x67, ""},
    {"ceiling", "f", 'f', "a1", "", 0x67, ""},
    {"min", "uu", 'u', "a1 a2", "", 0x8C, ""},
    {"max", "uu", 'u', "a1 a2", "", 0x8B, ""},
    {"roundWhite", "f", 'f', "a1", "", 0x6A, ""},
    {"roundGrey", "f", 'f', "a1", "", 0x68, ""},
    {"roundBlack", "f", 'f', "a1", "", 0x69, ""},
    {"compensateWhite", "f", 'f', "a1", "", 0x6E, ""},
    {"compensateGrey", "f", 'f', "a1", "", 0x6C, ""},
    {"compensateBlack", "f", 'f', "a1", "", 0x6D, ""},
    {"getInformation", "u", 'u', "a1", "", 0x88, ""},
    // The instruction and the settings depend on the size and the shift:
    // tests/codegen/DeltaCallTest.cpp holds their cases.
    {"deltaPoint", "uuf", 'v', planned, "", 0x5D, ""},
    {"deltaCVT", "uuf", 'v', planned, "", 0x73, ""},
};

// Serves result and parameter letters alike. A letter outside the five yields Type::Unknown, so a
// mistyped row shows up as a mismatch in the signature test.
Type typeOf(char letter) {
    switch (letter) {
        case 'v': return Type::Void;
        case 'i': return Type::Int;
        case 'u': return Type::UInt;
        case 'f': return Type::Fixed;
        case 'b': return Type::Bool;
    }
    return Type::Unknown;
}

// Splits at white space. An empty column gives an empty list, so rows without pushes or settings
// need no special case.
std::vector<std::string> words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

// "aN" as an argument number.
int argumentNumber(const std::string& word) {
    // Anything not starting with "a" gives 0, which no argument has because they count from 1. The
    // pushed word "1" therefore becomes 0, and expectedCode turns that back into the constant one.
    return word.size() > 1 && word[0] == 'a' ? std::atoi(word.c_str() + 1) : 0;
}

// Slot number of "zp0" ... "rp2".
int slotNumber(const std::string& word) {
    // Zone pointers take slots 0 to 2 and reference points 3 to 5: "zp1" gives 1 and "rp2" gives
    // 5. Only the first and third characters are read, so a whole word such as "zp0=a1" can be
    // passed, but it must have at least three characters. The same numbers are cast to
    // GraphicsStateSlot in the test below, so the two orders must agree.
    return (word[0] == 'r' ? 3 : 0) + (word[2] - '0');
}

// A row in parsed form. In the arrays indexed by slot, 0 means that no argument is involved, which
// is why argument numbers start at 1 and are reduced by one when they index the values.
struct Shape {
    std::vector<int> pushed;  // argument numbers; 0 for the constant 1
    int slots[6] = {};        // the argument that sets each slot
    // The slot set to the glyph zone regardless of the arguments. It is optional because slot 0,
    // zp0, is a valid value here.
    std::optional<int> glyphZone;
    int recorded[6] = {};     // the argument a slot holds afterwards
    // The argument that names the moved point; 0 when the call must leave no note.
    int notedPoint = 0;
    int increment = 0;
};

// Must not be used for the planned rows' code: their pushed column is a marker word, which would
// parse as a constant one.
Shape shapeOf(const Row& row) {
    Shape shape;
    for (const std::string& word : words(row.pushed)) shape.pushed.push_back(argumentNumber(word));
    for (const std::string& word : words(row.state)) {
        // The ":=" form has to be tested first, since such a word also contains "=" but carries a
        // literal instead of an argument.
        if (word.find(":=") != std::string::npos)
            shape.glyphZone = slotNumber(word);
        else
            shape.slots[slotNumber(word)] = argumentNumber(word.substr(4));
    }
    for (const std::string& word : words(row.afterwards)) {
        // For "note=a4+16" the plus is at index 7, so the two characters from index 5 give
        // argument 4 and the text after the plus gives increment 16. A note without a plus is not
        // provided for.
        if (word.rfind("note=", 0) == 0) {
            std::size_t plus = word.find('+');
            shape.notedPoint = argumentNumber(word.substr(5, plus - 5));
            shape.increment = std::atoi(word.c_str() + plus + 1);
        } else {
            shape.recorded[slotNumber(word)] = argumentNumber(word.substr(4));
        }
    }
    return shape;
}

// The code of one call as the table describes it: the pushed arguments, the
// values of the settings not in force in slot order, the reference point
// setters from rp2 down, the zone pointer setters from zp2 down, the
// instruction. Optimised, all the constants share the first push.
Bytes expectedCode(const Row& row, const std::vector<std::int32_t>& arguments, bool glyph, bool optimise) {
    Shape shape = shapeOf(row);
    std::vector<std::int32_t> values;
    // These go in before any setting's value, so that once the setters have popped theirs the
    // instruction finds its own operands on top.
    for (int number : shape.pushed) values.push_back(number == 0 ? 1 : arguments[number - 1]);
    Bytes setters;
    for (int slot = 0; slot < 6; ++slot) {
        if (shape.slots[slot] == 0) continue;
        std::int32_t value = arguments[shape.slots[slot] - 1];
        // Only a glyph program starts with known settings, zones 1 and reference points 0, so only
        // there can a setter be dropped, and only when optimising. A function can be called in any
        // state and must set everything.
        if (optimise && glyph && value == (slot < 3 ? 1 : 0)) continue;
        values.push_back(value);
        // Values are pushed in slot order but popped from the top, so each setter goes in front of
        // the earlier ones. The highest slot is then set first and takes the value pushed last.
        // SZP0 to SZP2 are 0x13 to 0x15, SRP0 to SRP2 are 0x10 to 0x12.
        setters.insert(setters.begin(), static_cast<std::uint8_t>(slot < 3 ? 0x13 + slot : 0x10 + slot - 3));
    }
    // Unlike the argument settings, this one is left out of a glyph program even in plain code.
    if (shape.glyphZone && !glyph) {
        values.push_back(1);
        setters.push_back(static_cast<std::uint8_t>(0x13 + *shape.glyphZone));
    }
    // For touch with arguments 17 and 18, plain code is B0 12 B0 11 13 2E and optimised code is B1
    // 12 11 13 2E: point, zone, SZP0, instruction. With zone 1 in an optimised glyph program, B0
    // 12 2E remains.
    Bytes code;
    if (optimise && !values.empty()) {
        // PUSHB for n bytes is 0xB0 + n - 1, hence 0xAF + n. With no values there is no push at
        // all, as 0xAF would be another opcode.
        code.push_back(static_cast<std::uint8_t>(0xAF + values.size()));
        for (std::int32_t value : values) code.push_back(static_cast<std::uint8_t>(value));
    } else {
        for (std::int32_t value : values) code.insert(code.end(), {0xB0, static_cast<std::uint8_t>(value)});
    }
    code.insert(code.end(), setters.begin(), setters.end());
    code.push_back(row.opcode);
    return code;
}

// Each value takes the type of the parameter at its position, so there must be no more values than
// parameter letters.
std::vector<Ref<Expression>> constants(const Row& row, const std::vector<std::int32_t>& values) {
    std::vector<Ref<Expression>> result;
    for (std::size_t i = 0; i < values.size(); ++i)
        result.push_back(
            makeRef<ConstantExpression>(nullptr, internal, typeOf(row.parameters[i]), values[i]));
    return result;
}

// Two argument sets per row: all values distinct and never a default, so
// that every setting is needed and the bytes show which argument went where;
// and zone arguments 1, reference point arguments 0, the values a glyph
// program starts with.
std::vector<std::vector<std::int32_t>> argumentSets(const Row& row) {
    Shape shape = shapeOf(row);
    std::vector<std::int32_t> distinct, defaults;
    // Starting at 17 keeps clear of the defaults 0 and 1. The longest row has eight parameters, so
    // the values end at 24 and fit in one byte each.
    for (std::size_t i = 0; row.parameters[i] != '\0'; ++i)
        distinct.push_back(static_cast<std::int32_t>(17 + i));
    defaults = distinct;
    // Only arguments that feed a setting change. For moveDistance, 17 18 19 20 21 becomes 1 0 1 20
    // 21, which leaves the point and the distance recognisable. A row without argument settings
    // gets the same set twice.
    for (int slot = 0; slot < 6; ++slot)
        if (shape.slots[slot] != 0) defaults[shape.slots[slot] - 1] = slot < 3 ? 1 : 0;
    return {distinct, defaults};
}

TEST(BuiltinFunctions, AreCreatedInTableOrderWithTheirSignatures) {
    Scope* program = nullptr;
    auto functions = createBuiltinFunctions(program, internal);
    // Fatal on purpose, because the loop indexes rows by function number.
    ASSERT_EQ(functions.size(), std::size(rows));
    ASSERT_EQ(functions.size(), 111u);
    for (std::size_t i = 0; i < functions.size(); ++i) {
        const Row& row = rows[i];
        const FunctionDeclaration& function = *functions[i];
        SCOPED_TRACE(std::to_string(i) + " " + row.name);
        EXPECT_EQ(function.name().toStd(), row.name);
        EXPECT_EQ(function.resultType(), typeOf(row.result));
        std::string parameters;
        for (const Parameter& parameter : function.parameters()) {
            // The string is indexed by the enumerator's value, so it relies on Void, Int, UInt,
            // Fixed and Bool being 1 to 5 in that order. Reordering Type would make these
            // comparisons fail.
            parameters += "?viufb"[static_cast<int>(parameter.type)];
            EXPECT_TRUE(parameter.name.isEmpty());
        }
        EXPECT_EQ(parameters, row.parameters);
        EXPECT_TRUE(function.position().isInternal());
        EXPECT_EQ(function.position().line, 0);
        EXPECT_EQ(function.scope(), program);
        EXPECT_TRUE(isBuiltinFunction(function));
        EXPECT_EQ(function.functionNumber(), -1);
    }
    // Same name as a built-in and the same internal position, yet not one: neither of the two may
    // be enough for isBuiltinFunction to accept a declaration.
    FunctionDeclaration prototype(nullptr, internal, "touch", Type::Void, {});
    EXPECT_FALSE(isBuiltinFunction(prototype));
}

TEST(BuiltinFunctions, EachCallGeneratesTheTableCode) {
    auto functions = createBuiltinFunctions(nullptr, internal);
    ASSERT_EQ(functions.size(), std::size(rows));
    for (std::size_t i = 0; i < functions.size(); ++i) {
        const Row& row = rows[i];
        // Compares addresses, not text, so a row is skipped only if it names the planned constant
        // itself.
        if (row.pushed == planned) continue;
        Shape shape = shapeOf(row);
        for (const auto& values : argumentSets(row)) {
            for (bool glyph : {true, false}) {
                for (bool optimise : {false, true}) {
                    SCOPED_TRACE(std::string(row.name) + "/" + row.parameters +
                                 (glyph ? " glyph" : " function") + (optimise ? " optimised" : " plain") +
                                 " a1=" +
                                 (values.empty() ? "-" : std::to_string(values[0])));
                    // Has to outlive both emitCall and encode, so that one setting governs the
                    // whole generation of the code.
                    OptimiseScope scope(optimise);
                    CodeBlock block(glyph);
                    functions[i]->emitCall(block, constants(row, values));
                    EXPECT_EQ(bytesOf(block.encode()), expectedCode(row, values, glyph, optimise));
                    // All arguments and setting values must be consumed; only a result may stay on
                    // the stack.
                    EXPECT_EQ(block.depth(), row.result == 'v' ? 0 : 1);

                    // Afterwards: the slots hold what the call set or what the
                    // instruction left in them; the others are as before.
                    for (int slot = 0; slot < 6; ++slot) {
                        const auto& knowledge = block.knowledge(static_cast<GraphicsStateSlot>(slot));
                        // An argument number, not a value: what the instruction records comes
                        // first, then what the call set. After touch, zp0 holds a1 through the
                        // setter, while rp0 and rp1 hold a2 through the instruction.
                        int argument = shape.recorded[slot] != 0 ? shape.recorded[slot] : shape.slots[slot];
                        if (argument != 0) {
                            EXPECT_TRUE(knowledge.known) << slot;
                            EXPECT_EQ(knowledge.value, values[argument - 1]) << slot;
                        } else if (shape.glyphZone == slot) {
                            EXPECT_TRUE(knowledge.known);
                            EXPECT_EQ(knowledge.value, 1);
                        } else {
                            // Untouched slots keep their starting state: known defaults in a glyph
                            // program, unknown in a function.
                            EXPECT_EQ(knowledge.known, glyph) << slot;
                            if (glyph) {
                                EXPECT_EQ(knowledge.value, slot < 3 ? 1 : 0) << slot;
                            }
                        }
                    }
                    EXPECT_EQ(block.rp0Note().valid, shape.notedPoint != 0);
                    if (shape.notedPoint != 0) {
                        EXPECT_EQ(block.rp0Note().point, values[shape.notedPoint - 1]);
                        EXPECT_EQ(block.rp0Note().increment, shape.increment);
                        // The increment is meant for the move's own opcode, so the move must still
                        // be the last instruction in the block. For moveDistance, 0x3A + 1 gives
                        // 0x3B, the MSIRP that also sets rp0.
                        EXPECT_EQ(block.lastAppended()->opcode(), row.opcode);
                    }
                }
            }
        }
    }
}

}  // namespace
