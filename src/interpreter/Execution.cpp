// The interpreter's half of the instruction classes: each execute pops its
// operands in TrueType's order and works through the machine's operations.
// Under Machine::run the stack holds at least the fixed operands of the
// instruction's row; the values beyond them (loop points, delta pairs) are
// the instruction's to check.
//
// Each instruction computes its distances the way the rasteriser does, in
// the same order and with the same roundings, since an intermediate rounded
// elsewhere moves points by 1/64. What it forgives (an index out of range, a
// short loop) goes through Machine::forgive, which raises in pedantic mode.

#include <cstdint>
#include <optional>
#include <tuple>

#include "OpenType/Exception.h"
#include "instructions/Instructions.h"
#include "interpreter/Fixed.h"
#include "interpreter/Machine.h"
#include "interpreter/MachineErrors.h"

using fixedpoint::narrow32;
using fixedpoint::wrap32;
using machine::raise;
using machine::unsignedText;

namespace {

std::uint32_t popIndex(Machine& m) { return static_cast<std::uint32_t>(m.pop()); }

// A point number as the rasteriser reads most of them: its low 16 bits. In
// pedantic mode the whole value, so that a number out of range fails as
// written.
std::uint32_t asPoint(const Machine& m, std::int32_t value) {
    return m.pedantic() ? static_cast<std::uint32_t>(value) : static_cast<std::uint16_t>(value);
}

std::uint32_t popPoint(Machine& m) { return asPoint(m, m.pop()); }

std::uint64_t bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }

std::int32_t wrapped(std::int64_t value) { return wrap32(static_cast<std::uint64_t>(value)); }

std::uint32_t zone(Machine& m, std::uint32_t pointer) { return m.zonePointer(pointer); }
std::uint32_t rp(Machine& m, std::uint32_t index) { return static_cast<std::uint32_t>(m.referencePoint(index)); }

// True when the point exists in the zone; otherwise the fault is forgiven
// (or raised) and the caller skips what needed the point.
bool present(Machine& m, std::uint32_t z, std::uint32_t point) {
    if (z == 0) m.usingTwilightPoint(point);
    if (point < m.zoneSize(z)) return true;
    m.forgive((z == 0 ? "Invalid twilight zone point index " : "Invalid contour point index ") + unsignedText(point));
    return false;
}

bool controlValuePresent(Machine& m, std::uint32_t index) {
    m.usingControlValue(index);
    if (index < m.controlValueCount()) return true;
    m.forgive("Invalid control value index " + unsignedText(index));
    return false;
}

// The looping instructions take their points only when the stack holds all
// of them above the instruction's own operands; otherwise they take none and
// the loop count goes back to 1.
bool loopPointsPresent(Machine& m, std::size_t ownOperands) {
    std::int64_t needed = std::int64_t{m.loop()} + static_cast<std::int64_t>(ownOperands);
    if (static_cast<std::int64_t>(m.stack().size()) >= needed) return true;
    m.forgive("Stack empty");
    return false;
}

// Repeats a looping instruction's step for as many points as the loop counter
// says; a failure part-way keeps the counter.
template <class Step>
void forEachLoopPoint(Machine& m, Step step) {
    for (std::int32_t i = 0; i < m.loop(); ++i) step(m.pop());
    m.setLoop(1);
}

// Pops e2, then e1, and pushes the comparison of e1 with e2 as 1 or 0.
template <class Compare>
void compare(Machine& m, Compare holds) {
    std::int32_t e2 = m.pop();
    std::int32_t e1 = m.pop();
    m.push(holds(e1, e2) ? 1 : 0);
}

std::int64_t magnitude(std::int64_t value) { return value < 0 ? -value : value; }

// The distance between two points' current positions along the projection
// vector: the difference projected, not the difference of projections.
std::int32_t currentDistance(Machine& m, std::uint32_t zoneA, std::uint32_t a, std::uint32_t zoneB, std::uint32_t b) {
    const Machine::Point& pa = m.point(zoneA, a);
    const Machine::Point& pb = m.point(zoneB, b);
    return m.project(std::int64_t{pa.x} - pb.x, std::int64_t{pa.y} - pb.y);
}

// Keeps a distance at least the minimum distance away from zero, on the
// side the original distance lies (zero counting as positive).
std::int64_t keepMinimum(std::int64_t distance, std::int64_t minimum, std::int64_t original) {
    if (original >= 0) return distance < minimum ? minimum : distance;
    return distance > -minimum ? -minimum : distance;
}

// MDRP, MIRP and MIAP update the reference points also when they could not
// move their point.
void afterRelativeMove(Machine& m, std::uint32_t point, bool setRP0) {
    m.setReferencePoint(1, m.referencePoint(0));
    if (setRP0) m.setReferencePoint(0, static_cast<std::int32_t>(point));
    m.setReferencePoint(2, static_cast<std::int32_t>(point));
}

// The reference of SHP, SHC and SHZ (rp2 in zp1, or rp1 in zp0 for the odd
// opcode) and the displacement it has undergone along the freedom vector.
struct ShiftReference {
    std::uint32_t zone;
    std::uint32_t point;
    std::int64_t dx;
    std::int64_t dy;
};

std::optional<ShiftReference> shiftReference(Machine& m, std::uint8_t opcode) {
    ShiftReference reference;
    reference.zone = (opcode & 1) ? zone(m, 0) : zone(m, 1);
    reference.point = (opcode & 1) ? rp(m, 1) : rp(m, 2);
    if (!present(m, reference.zone, reference.point)) return std::nullopt;
    const Machine::Point& p = m.point(reference.zone, reference.point);
    std::int64_t shift = m.project(std::int64_t{p.x} - p.originalX, std::int64_t{p.y} - p.originalY);
    std::tie(reference.dx, reference.dy) = m.displacement(shift);
    return reference;
}

// The unit vector along (dx, dy), turned a quarter to the left for the
// perpendicular variants. Coincident points give the x axis, and the turn is
// then dropped (for SDPVTL also for its second vector).
Machine::Vector lineDirection(Machine& m, std::int64_t dx, std::int64_t dy, bool& perpendicular) {
    if (dx == 0 && dy == 0) {
        m.forgive("Cannot set vector to (0,0)");
        dx = 0x4000;
        perpendicular = false;
    }
    if (perpendicular) {
        std::int64_t turned = -dy;
        dy = dx;
        dx = turned;
    }
    return *Machine::normalise(dx, dy);
}

enum class LineTarget { Projection, Freedom, DualProjection };

// SPVTL, SFVTL and SDPVTL: pops point 2 (zone zp2), then point 1 (zone
// zp1); the line runs from point 2 to point 1.
void setVectorToLine(Machine& m, LineTarget target, bool perpendicular) {
    std::uint32_t p2 = popPoint(m);
    std::uint32_t p1 = popPoint(m);
    std::uint32_t zone1 = zone(m, 1);
    std::uint32_t zone2 = zone(m, 2);
    if (!present(m, zone2, p2) || !present(m, zone1, p1)) return;
    const Machine::Point& a = m.point(zone1, p1);
    const Machine::Point& b = m.point(zone2, p2);
    if (target == LineTarget::DualProjection) {
        // The originals first: coincident ones drop the turn for both.
        Machine::Vector dual = lineDirection(m, std::int64_t{a.originalX} - b.originalX,
                                             std::int64_t{a.originalY} - b.originalY, perpendicular);
        Machine::Vector current =
            lineDirection(m, std::int64_t{a.x} - b.x, std::int64_t{a.y} - b.y, perpendicular);
        m.setProjectionVector(current);
        m.setDualProjectionVector(dual);
        return;
    }
    Machine::Vector v = lineDirection(m, std::int64_t{a.x} - b.x, std::int64_t{a.y} - b.y, perpendicular);
    if (target == LineTarget::Freedom) m.setFreedomVector(v);
    else m.setProjectionVector(v);
}

// SPVFS and SFVFS read the low 16 bits of each value, sign extended; a
// vector of length 0 leaves the old one.
std::optional<Machine::Vector> vectorFromStack(Machine& m) {
    auto y = static_cast<std::int16_t>(m.pop());
    auto x = static_cast<std::int16_t>(m.pop());
    std::optional<Machine::Vector> v = Machine::normalise(x, y);
    if (!v) m.forgive("Cannot set vector to (0,0)");
    return v;
}

// JMPR, JROT and JROF: a jump of 0 that took the last values of the stack
// would repeat itself for ever.
void jumpRelative(Machine& m, std::int32_t distance, std::int32_t from) {
    if (distance == 0 && m.stack().empty()) raise("Jump of 0 with the stack empty repeats for ever");
    m.jumpTo(wrap32(bits(distance) + bits(from)));
    if (distance < 0) m.countBackwardJump();
}

// The step a delta exception's argument asks for, in 26.6: the low four
// bits give -8..-1 and 1..8 pixels, divided by 2^shift.
std::int64_t deltaStep(std::int32_t argument, std::int32_t shift) {
    std::int64_t step = (argument & 15) - 8;
    if (step >= 0) ++step;
    if (shift <= 6) return step * (std::int64_t{1} << (6 - shift));
    return step * 64 / (std::int64_t{1} << (shift & 31));
}

// The pairs of DELTAP and DELTAC: the count first, then each pair's target
// above its argument. A count the stack cannot satisfy takes what there is
// and then the rest of the stack; in pedantic mode it fails before popping.
template <class Apply>
void forEachDeltaPair(Machine& m, Apply apply) {
    std::int32_t countValue = m.stack().empty() ? 0 : m.stack().back();
    if (m.pedantic() && countValue > 0 && (m.stack().size() - 1) / 2 < static_cast<std::uint32_t>(countValue))
        raise("Stack empty");
    m.pop();
    // The rasteriser reads the count unsigned: a negative one asks for more
    // pairs than any stack holds.
    std::uint64_t count = m.pedantic() ? (countValue < 0 ? 0 : static_cast<std::uint64_t>(countValue))
                                       : static_cast<std::uint64_t>(static_cast<std::int64_t>(countValue));
    for (std::uint64_t k = 0; k < count; ++k) {
        if (m.stack().size() < 2) {
            m.forgive("Stack empty");
            while (!m.stack().empty()) m.pop();
            return;
        }
        std::int32_t target = m.pop();
        std::int32_t argument = m.pop();
        apply(target, argument);
    }
}

// The size a delta argument names: its high nibble over the delta base,
// 16 and 32 sizes higher for the second and third instructions.
std::uint64_t deltaSize(Machine& m, std::int32_t argument, unsigned step) {
    return ((static_cast<std::uint32_t>(argument) & 0xF0) >> 4) + 16u * step + static_cast<std::uint16_t>(m.deltaBase());
}

// Under version 40's compatibility DELTAP and SHPIX move a point (in y
// only) before the IUPs, and only one already touched in y, or any point
// in a composite's program when the freedom vector has a y part.
bool compatibleMoveAllowed(Machine& m, std::uint32_t z, std::uint32_t point) {
    if (!m.compatibleMoves()) return true;
    if (m.movesFrozen()) return false;
    return (m.compositeProgram() && m.freedomVector().y != 0) || m.point(z, point).touchedY;
}

}  // namespace

// Storage and control values.

void RS::execute(Machine& m) { m.push(m.readStorage(popIndex(m))); }

void WS::execute(Machine& m) {
    std::int32_t value = m.pop();
    m.writeStorage(popIndex(m), value);
}

void WCVTP::execute(Machine& m) {
    std::int32_t value = m.pop();
    std::uint32_t index = popIndex(m);
    if (controlValuePresent(m, index)) m.writeCvtPixels(index, value);
}

void WCVTF::execute(Machine& m) {
    std::int32_t value = m.pop();
    std::uint32_t index = popIndex(m);
    if (controlValuePresent(m, index)) m.writeCvtFontUnits(index, value);
}

void RCVT::execute(Machine& m) {
    std::uint32_t index = popIndex(m);
    m.push(controlValuePresent(m, index) ? m.readCvt(index) : 0);
}

// The stack.

void DUP::execute(Machine& m) {
    std::int32_t value = m.pop();
    m.push(value);
    m.push(value);
}

void POP::execute(Machine& m) { m.pop(); }

void SWAP::execute(Machine& m) {
    std::int32_t a = m.pop();
    std::int32_t b = m.pop();
    m.push(a);
    m.push(b);
}

void CLEAR::execute(Machine& m) { m.clearStack(); }

void DEPTH::execute(Machine& m) { m.push(static_cast<std::int32_t>(m.stack().size())); }

namespace {

// CINDEX and MINDEX reach only values on the stack; k counts from the top.
bool onStack(const Machine& m, std::int32_t k) {
    return k >= 1 && static_cast<std::uint64_t>(k) <= m.stack().size();
}

}  // namespace

// Outside the stack: CINDEX pushes 0, MINDEX does nothing.
void CINDEX::execute(Machine& m) {
    std::int32_t k = m.pop();
    if (!onStack(m, k)) {
        m.forgive("Stack element " + util::String::fromInt(k) + " out of range");
        m.push(0);
        return;
    }
    m.push(m.stackElement(static_cast<std::uint32_t>(k)));
}

void MINDEX::execute(Machine& m) {
    std::int32_t k = m.pop();
    if (!onStack(m, k)) {
        m.forgive("Stack element " + util::String::fromInt(k) + " out of range");
        return;
    }
    m.moveStackElementToTop(static_cast<std::uint32_t>(k));
}

void ROLL::execute(Machine& m) {
    std::int32_t a = m.pop();
    std::int32_t b = m.pop();
    std::int32_t c = m.pop();
    m.push(b);
    m.push(a);
    m.push(c);
}

namespace {

void pushAll(Machine& m, const std::vector<std::int32_t>& values) { m.push(values.data(), values.size()); }

}  // namespace

void PUSHB::execute(Machine& m) { pushAll(m, values()); }
void PUSHW::execute(Machine& m) { pushAll(m, values()); }
void NPUSHB::execute(Machine& m) { pushAll(m, values()); }
void NPUSHW::execute(Machine& m) { pushAll(m, values()); }

// Comparisons and logic.

void LT::execute(Machine& m) { compare(m, [](std::int32_t a, std::int32_t b) { return a < b; }); }
void LTEQ::execute(Machine& m) { compare(m, [](std::int32_t a, std::int32_t b) { return a <= b; }); }
void GT::execute(Machine& m) { compare(m, [](std::int32_t a, std::int32_t b) { return a > b; }); }
void GTEQ::execute(Machine& m) { compare(m, [](std::int32_t a, std::int32_t b) { return a >= b; }); }
void EQ::execute(Machine& m) { compare(m, [](std::int32_t a, std::int32_t b) { return a == b; }); }
void NEQ::execute(Machine& m) { compare(m, [](std::int32_t a, std::int32_t b) { return a != b; }); }
void AND::execute(Machine& m) { compare(m, [](std::int32_t a, std::int32_t b) { return a != 0 && b != 0; }); }
void OR::execute(Machine& m) { compare(m, [](std::int32_t a, std::int32_t b) { return a != 0 || b != 0; }); }
void NOT::execute(Machine& m) { m.push(m.pop() == 0 ? 1 : 0); }

// Odd and even only for values the rounding put on a whole pixel.
void ODD::execute(Machine& m) { m.push((m.applyRounding(m.pop()) & 127) == 64 ? 1 : 0); }
void EVEN::execute(Machine& m) { m.push((m.applyRounding(m.pop()) & 127) == 0 ? 1 : 0); }

// Arithmetic: ADD, SUB, ABS, NEG, FLOOR and CEILING wrap around in 32 bits.

void ADD::execute(Machine& m) {
    std::int32_t b = m.pop();
    std::int32_t a = m.pop();
    m.push(wrap32(bits(a) + bits(b)));
}

void SUB::execute(Machine& m) {
    std::int32_t b = m.pop();
    std::int32_t a = m.pop();
    m.push(wrap32(bits(a) - bits(b)));
}

// a * b / 64 rounded half away from zero.
void MUL::execute(Machine& m) {
    std::int32_t b = m.pop();
    std::int32_t a = m.pop();
    m.push(wrapped(fixedpoint::mulDiv(a, b, 64)));
}

// a * 64 / b truncated toward zero.
void DIV::execute(Machine& m) {
    std::int32_t b = m.pop();
    std::int32_t a = m.pop();
    if (b == 0) raise("Division by zero");
    m.push(wrapped(fixedpoint::mulDivTruncated(a, 64, b)));
}

void ABS::execute(Machine& m) {
    std::int32_t value = m.pop();
    m.push(wrap32(value < 0 ? 0 - bits(value) : bits(value)));
}

void NEG::execute(Machine& m) { m.push(wrap32(0 - bits(m.pop()))); }
void FLOOR::execute(Machine& m) { m.push(wrap32(bits(m.pop()) & ~std::uint64_t{63})); }
void CEILING::execute(Machine& m) { m.push(wrap32((bits(m.pop()) + 63) & ~std::uint64_t{63})); }

void MAX::execute(Machine& m) {
    std::int32_t a = m.pop();
    std::int32_t b = m.pop();
    m.push(a > b ? a : b);
}

void MIN::execute(Machine& m) {
    std::int32_t a = m.pop();
    std::int32_t b = m.pop();
    m.push(a < b ? a : b);
}

// The distance type (opcode & 3) has no compensation, type 3 included.
void ROUND::execute(Machine& m) { m.push(m.applyRounding(m.pop())); }
void NROUND::execute(Machine& m) { m.push(m.pop()); }

// Control flow.

void JMPR::execute(Machine& m) {
    std::int32_t distance = m.pop();
    jumpRelative(m, distance, offset());
}

void JROF::execute(Machine& m) {
    std::int32_t condition = m.pop();
    std::int32_t distance = m.pop();
    if (condition == 0) jumpRelative(m, distance, offset());
}

void JROT::execute(Machine& m) {
    std::int32_t condition = m.pop();
    std::int32_t distance = m.pop();
    if (condition != 0) jumpRelative(m, distance, offset());
}


void IF::execute(Machine& m) {
    if (m.pop() == 0) m.skipBlock(true);
}

// Only reached at the end of the branch taken.
void ELSE::execute(Machine& m) { m.skipBlock(false); }

void EIF::execute(Machine&) {}

void FDEF::execute(Machine& m) {
    std::int32_t number = m.pop();
    if (m.programKind() == Machine::GlyphProgram) raise("Function definitions are not allowed in a glyph program");
    if (number < 0 || number > 65535)
        raise("Function identifier " + util::String::fromInt(number) + " invalid");
    const std::uint8_t endf = ENDF::info().firstOpcode;
    const std::uint8_t fdef = FDEF::info().firstOpcode;
    const std::uint8_t idef = 0x89;
    for (;;) {
        std::uint8_t opcode = m.nextInstruction().opcode();
        if (opcode == endf) break;
        if (opcode == fdef || opcode == idef) raise("Nested function definition");
    }
    m.defineFunction(static_cast<std::uint32_t>(number));
}

void ENDF::execute(Machine& m) { m.returnFromFunction(); }

void CALL::execute(Machine& m) { m.callFunction(popIndex(m)); }

void LOOPCALL::execute(Machine& m) {
    std::uint32_t number = popIndex(m);
    std::int32_t count = m.pop();
    m.loopCallFunction(number, count);
}

void IDEF::execute(Machine& m) {
    std::int32_t opcode = m.pop();
    if (m.programKind() == Machine::GlyphProgram) raise("Instructions may not be defined in the glyph program");
    if (opcode < 0 || opcode > 255) raise("Instruction identifier " + util::String::fromInt(opcode) + " invalid");
    const std::uint8_t endf = ENDF::info().firstOpcode;
    for (;;) {
        std::uint8_t next = m.nextInstruction().opcode();
        if (next == endf) break;
        if (next == FDEF::info().firstOpcode || next == IDEF::info().firstOpcode)
            raise("Function and instruction definitions may not be nested");
    }
    m.defineInstruction(static_cast<std::uint8_t>(opcode));
}

void UnknownInstruction::execute(Machine& m) {
    if (m.callInstruction(opcode())) return;
    raise("Undefined instruction 0x" + OpenType::hexText(opcode()) + " at offset " +
          util::String::fromInt(offset()) + " of " + programName());
}

void DEBUG::execute(Machine& m) {
    m.pop();
    raise("DEBUG instruction executed, but no debugger is attached");
}

void INSTCTRL::execute(Machine& m) {
    std::int32_t selector = m.pop();
    std::int32_t value = m.pop();
    // Selectors are indices, their values the flag of the index or 0;
    // anything else is ignored.
    if (selector < 1 || selector > 3) {
        m.forgive("Instruction control selector " + util::String::fromInt(selector) + " invalid");
        return;
    }
    std::int32_t flag = 1 << (selector - 1);
    if (value != 0 && value != flag) {
        m.forgive("Instruction control value " + util::String::fromInt(value) + " invalid");
        return;
    }
    if (m.programKind() == Machine::CvtProgram) {
        m.setInstructControl(static_cast<std::uint8_t>((m.instructControl() & ~flag) | value));
    } else if (m.programKind() == Machine::GlyphProgram && selector == 3 && m.interpreterVersion() == 40 &&
               m.renderFlags()) {
        // Only a subpixel target has the compatibility to switch; a
        // monochrome one is hinted natively throughout.
        m.setBackwardCompatibility(value == 0);
    }
}

void GETINFO::execute(Machine& m) {
    std::int32_t selector = m.pop();
    std::int32_t result = (selector & 1) ? m.interpreterVersion() : 0;
    if (m.renderFlags()) {
        // Grey-scale rendering for 35; for 40 the subpixel ("lean") flags of
        // a grey target, where the grey-scale bit is never set.
        if (m.interpreterVersion() < 40) {
            if (selector & 0x20) result |= 0x1000;
        } else {
            if (selector & 0x40) result |= 0x2000;
            if (selector & 0x400) result |= 0x20000;
            if (selector & 0x800) result |= 0x40000;
            if ((selector & 0x1000) && !m.lcdTarget()) result |= 0x80000;
        }
    }
    m.push(result);
}

// Graphics state.

void SRP::execute(Machine& m) { m.setReferencePoint(variant(), static_cast<std::int32_t>(popPoint(m))); }

void SZP::execute(Machine& m) {
    std::int32_t z = m.pop();
    if (z != 0 && z != 1) {
        m.forgive("Invalid zone index " + unsignedText(variant()));
        return;
    }
    m.setZonePointer(variant(), z);
}

void SZPS::execute(Machine& m) {
    std::int32_t z = m.pop();
    if (z != 0 && z != 1) {
        m.forgive("Invalid zone index 0");
        return;
    }
    for (std::uint32_t pointer = 0; pointer < 3; ++pointer) m.setZonePointer(pointer, z);
}

void SLOOP::execute(Machine& m) {
    std::int32_t count = m.pop();
    if (count < 0) raise("Loop count " + util::String::fromInt(count) + " invalid");
    m.setLoop(count > 0xFFFF ? 0xFFFF : count);
}

// Angle weights and angle adjustment are left to the rasteriser.
void SANGW::execute(Machine& m) { m.pop(); }
void AA::execute(Machine& m) { m.pop(); }

void SMD::execute(Machine& m) { m.setMinimumDistance(m.pop()); }
void SCVTCI::execute(Machine& m) { m.setControlValueCutIn(m.pop()); }
void SSWCI::execute(Machine& m) { m.setSingleWidthCutIn(m.pop()); }
// The value is in font units, scaled like the control values.
void SSW::execute(Machine& m) { m.setSingleWidth(wrapped(fixedpoint::mulFix(m.pop(), m.controlValueScale()))); }
void SDB::execute(Machine& m) { m.setDeltaBase(static_cast<std::uint16_t>(m.pop())); }

void SDS::execute(Machine& m) {
    std::int32_t shift = m.pop();
    if (static_cast<std::uint32_t>(shift) > 6) raise("Delta shift " + util::String::fromInt(shift) + " out of range");
    m.setDeltaShift(shift);
}

void FLIPON::execute(Machine& m) { m.setAutoFlip(variant() == 0); }
void SCANCTRL::execute(Machine& m) { m.setScanControl(m.pop()); }

// The low byte is a threshold in pixels per em: 0xFF turns drop-out control
// on and 0 off; otherwise bit 8 turns it on at or below the threshold and
// bit 11 off above it. The bits for rotated and stretched glyphs never
// apply, as the rasteriser never rotates or stretches.
void Machine::setScanControl(std::int32_t value) {
    state_.scanControl = value;
    const std::int32_t threshold = value & 0xFF;
    const std::int32_t ppem = sizePixelsPerEm();
    if (threshold == 0xFF) state_.dropoutControl = true;
    else if (threshold == 0) state_.dropoutControl = false;
    else {
        if ((value & 0x100) && ppem <= threshold) state_.dropoutControl = true;
        if ((value & 0x800) && ppem > threshold) state_.dropoutControl = false;
    }
}

void SCANTYPE::execute(Machine& m) {
    std::int32_t type = m.pop();
    if (type >= 0) m.setScanType(type & 0xFFFF);
}

void MPS::execute(Machine& m) { m.push(m.pointSize()); }

void RTG::execute(Machine& m) { m.setRoundState(64, 0, 32); }
void RTHG::execute(Machine& m) { m.setRoundState(64, 32, 32); }
void RTDG::execute(Machine& m) { m.setRoundState(32, 0, 16); }
void RDTG::execute(Machine& m) { m.setRoundState(64, 0, 0); }
void RUTG::execute(Machine& m) { m.setRoundState(64, 0, 63); }
// A period of 1/64 pixel with no phase and no threshold leaves every value
// as it is.
void ROFF::execute(Machine& m) { m.setRoundState(1, 0, 0); }
void SROUND::execute(Machine& m) { m.superRound(m.pop()); }
void S45ROUND::execute(Machine& m) { m.superRound45(m.pop()); }

// Vectors.

namespace {

constexpr Machine::Vector xAxis{0x4000, 0};
constexpr Machine::Vector yAxis{0, 0x4000};

}  // namespace

void SVTCA::execute(Machine& m) {
    Machine::Vector axis = (opcode() & 1) ? xAxis : yAxis;
    m.setProjectionVector(axis);
    m.setFreedomVector(axis);
}

void SPVTCA::execute(Machine& m) { m.setProjectionVector((opcode() & 1) ? xAxis : yAxis); }
void SFVTCA::execute(Machine& m) { m.setFreedomVector((opcode() & 1) ? xAxis : yAxis); }

void SPVTL::execute(Machine& m) { setVectorToLine(m, LineTarget::Projection, opcode() & 1); }
void SFVTL::execute(Machine& m) { setVectorToLine(m, LineTarget::Freedom, opcode() & 1); }
void SDPVTL::execute(Machine& m) { setVectorToLine(m, LineTarget::DualProjection, opcode() & 1); }

void GPV::execute(Machine& m) {
    m.push(m.projectionVector().x);
    m.push(m.projectionVector().y);
}

void GFV::execute(Machine& m) {
    m.push(m.freedomVector().x);
    m.push(m.freedomVector().y);
}

void SFVTPV::execute(Machine& m) { m.setFreedomVector(m.projectionVector()); }

// The dual projection vector follows even when the projection vector stays.
void SPVFS::execute(Machine& m) {
    std::optional<Machine::Vector> v = vectorFromStack(m);
    m.setProjectionVector(v ? *v : m.projectionVector());
}

void SFVFS::execute(Machine& m) {
    if (std::optional<Machine::Vector> v = vectorFromStack(m)) m.setFreedomVector(*v);
}

// Measuring.

void MPPEM::execute(Machine& m) { m.push(m.pixelsPerEm()); }

void GC::execute(Machine& m) {
    std::uint32_t point = popIndex(m);
    std::uint32_t z = zone(m, 2);
    if (!present(m, z, point)) {
        m.push(0);
        return;
    }
    m.push(variant() == 0 ? m.projectCurrent(z, point) : m.projectOriginal(z, point, true));
}

void SCFS::execute(Machine& m) {
    std::int32_t value = m.pop();
    std::uint32_t point = popPoint(m);
    std::uint32_t z = zone(m, 2);
    if (!present(m, z, point)) return;
    m.moveBy(z, point, std::int64_t{value} - m.projectCurrent(z, point));
    // A twilight point's original position follows.
    if (z == 0) {
        Machine::Point& p = m.modifiablePoint(0, point);
        p.originalX = p.x;
        p.originalY = p.y;
    }
}

void MD::execute(Machine& m) {
    std::uint32_t b = popPoint(m);
    std::uint32_t a = popPoint(m);
    std::uint32_t zoneA = zone(m, 0);
    std::uint32_t zoneB = zone(m, 1);
    if (!present(m, zoneA, a) || !present(m, zoneB, b)) {
        m.push(0);
        return;
    }
    m.push(variant() == 0 ? currentDistance(m, zoneA, a, zoneB, b) : m.originalDistance(zoneA, a, zoneB, b));
}

// Moving points.

void MDAP::execute(Machine& m) {
    std::uint32_t point = popPoint(m);
    std::uint32_t z = zone(m, 0);
    if (!present(m, z, point)) return;
    std::int64_t distance = 0;
    if (variant() == 1) {
        std::int32_t current = m.projectCurrent(z, point);
        distance = std::int64_t{m.applyRounding(current)} - current;
    }
    // Also a move by 0 touches the point.
    m.moveBy(z, point, distance);
    m.setReferencePoint(0, static_cast<std::int32_t>(point));
    m.setReferencePoint(1, static_cast<std::int32_t>(point));
}

void MIAP::execute(Machine& m) {
    std::uint32_t index = popIndex(m);
    std::uint32_t point = popPoint(m);
    std::uint32_t z = zone(m, 0);
    if (present(m, z, point) && controlValuePresent(m, index)) {
        std::int64_t distance = m.readCvt(index);
        // A twilight point is first placed at the control value along the
        // freedom vector, its original position too.
        if (z == 0) {
            Machine::Vector fv = m.freedomVector();
            Machine::Point& p = m.modifiablePoint(0, point);
            p.originalX = narrow32(fixedpoint::mulFix14(distance, fv.x));
            p.originalY = narrow32(fixedpoint::mulFix14(distance, fv.y));
            p.x = p.originalX;
            p.y = p.originalY;
        }
        std::int32_t current = m.projectCurrent(z, point);
        if (variant() == 1) {
            if (magnitude(distance - current) > m.controlValueCutIn()) distance = current;
            distance = m.applyRounding(narrow32(distance));
        }
        m.moveBy(z, point, distance - current);
    }
    m.setReferencePoint(0, static_cast<std::int32_t>(point));
    m.setReferencePoint(1, static_cast<std::int32_t>(point));
}

void MDRP::execute(Machine& m) {
    std::uint32_t point = popPoint(m);
    std::uint32_t zone0 = zone(m, 0);
    std::uint32_t zone1 = zone(m, 1);
    std::uint32_t reference = rp(m, 0);
    if (!present(m, zone1, point) || !present(m, zone0, reference)) {
        afterRelativeMove(m, point, opcode() & 0x10);
        return;
    }
    std::int64_t original = m.originalDistance(zone1, point, zone0, reference);
    std::int64_t width = m.singleWidth();
    std::int64_t cutIn = m.singleWidthCutIn();
    if (cutIn > 0 && original < width + cutIn && original > width - cutIn) original = original >= 0 ? width : -width;
    std::int64_t distance = (opcode() & 0x04) ? m.applyRounding(narrow32(original)) : original;
    if (opcode() & 0x08) distance = keepMinimum(distance, m.minimumDistance(), original);
    m.moveBy(zone1, point, distance - currentDistance(m, zone1, point, zone0, reference));
    afterRelativeMove(m, point, opcode() & 0x10);
}

void MIRP::execute(Machine& m) {
    // cvt -1 stands for a distance of 0.
    std::uint32_t entry = static_cast<std::uint32_t>(m.pop()) + 1;
    std::uint32_t point = popPoint(m);
    std::uint32_t zone0 = zone(m, 0);
    std::uint32_t zone1 = zone(m, 1);
    std::uint32_t reference = rp(m, 0);
    if (!present(m, zone1, point) || (entry != 0 && !controlValuePresent(m, entry - 1)) ||
        !present(m, zone0, reference)) {
        afterRelativeMove(m, point, opcode() & 0x10);
        return;
    }
    std::int64_t cvt = entry == 0 ? 0 : m.readCvt(entry - 1);
    std::int64_t width = m.singleWidth();
    if (magnitude(cvt - width) < m.singleWidthCutIn()) cvt = cvt >= 0 ? width : -width;
    // A twilight point is first placed at the control value from rp0 along
    // the freedom vector, before anything is measured.
    if (zone1 == 0) {
        Machine::Vector fv = m.freedomVector();
        const Machine::Point origin = m.point(zone0, reference);
        Machine::Point& p = m.modifiablePoint(0, point);
        p.originalX = narrow32(origin.originalX + fixedpoint::mulFix14(cvt, fv.x));
        p.originalY = narrow32(origin.originalY + fixedpoint::mulFix14(cvt, fv.y));
        p.x = p.originalX;
        p.y = p.originalY;
    }
    const Machine::Point& p = m.point(zone1, point);
    const Machine::Point& r = m.point(zone0, reference);
    std::int64_t original = m.dualProject(std::int64_t{p.originalX} - r.originalX, std::int64_t{p.originalY} - r.originalY);
    std::int64_t current = currentDistance(m, zone1, point, zone0, reference);
    if (m.autoFlip() && (original < 0) != (cvt < 0)) cvt = -cvt;
    std::int64_t distance = cvt;
    if (opcode() & 0x04) {
        // The cut-in only between points of one zone.
        if (zone0 == zone1 && magnitude(cvt - original) > m.controlValueCutIn()) cvt = original;
        distance = m.applyRounding(narrow32(cvt));
    }
    if (opcode() & 0x08) distance = keepMinimum(distance, m.minimumDistance(), original);
    m.moveBy(zone1, point, distance - current);
    afterRelativeMove(m, point, opcode() & 0x10);
}

void MSIRP::execute(Machine& m) {
    std::int32_t distance = m.pop();
    std::uint32_t point = popPoint(m);
    std::uint32_t zone0 = zone(m, 0);
    std::uint32_t zone1 = zone(m, 1);
    std::uint32_t reference = rp(m, 0);
    if (!present(m, zone1, point) || !present(m, zone0, reference)) return;
    // A twilight point starts at rp0's original position, moved there by
    // the distance.
    if (zone1 == 0) {
        const Machine::Point origin = m.point(zone0, reference);
        Machine::Point& p = m.modifiablePoint(0, point);
        p.originalX = origin.originalX;
        p.originalY = origin.originalY;
        m.moveOriginalBy(0, point, distance);
        p.x = p.originalX;
        p.y = p.originalY;
    }
    m.moveBy(zone1, point, std::int64_t{distance} - currentDistance(m, zone1, point, zone0, reference));
    m.setReferencePoint(1, static_cast<std::int32_t>(reference));
    m.setReferencePoint(2, static_cast<std::int32_t>(point));
    if (variant() == 1) m.setReferencePoint(0, static_cast<std::int32_t>(point));
}

void ALIGNRP::execute(Machine& m) {
    std::uint32_t zone0 = zone(m, 0);
    std::uint32_t zone1 = zone(m, 1);
    std::uint32_t reference = rp(m, 0);
    if (!loopPointsPresent(m, 0) || !present(m, zone0, reference)) {
        m.setLoop(1);
        return;
    }
    forEachLoopPoint(m, [&](std::int32_t value) {
        std::uint32_t point = asPoint(m, value);
        if (present(m, zone1, point)) m.moveBy(zone1, point, -std::int64_t{currentDistance(m, zone1, point, zone0, reference)});
    });
}

// The first popped point (zone zp0) and the second (zone zp1) meet halfway.
void ALIGNPTS::execute(Machine& m) {
    std::uint32_t p2 = popPoint(m);
    std::uint32_t p1 = popPoint(m);
    std::uint32_t zone0 = zone(m, 0);
    std::uint32_t zone1 = zone(m, 1);
    if (!present(m, zone1, p1) || !present(m, zone0, p2)) return;
    std::int64_t half = currentDistance(m, zone0, p2, zone1, p1) / 2;
    m.moveBy(zone1, p1, half);
    m.moveBy(zone0, p2, -half);
}

void ISECT::execute(Machine& m) {
    std::uint32_t b1 = popPoint(m);
    std::uint32_t b0 = popPoint(m);
    std::uint32_t a1 = popPoint(m);
    std::uint32_t a0 = popPoint(m);
    std::uint32_t point = popPoint(m);
    std::uint32_t zone0 = zone(m, 0);
    std::uint32_t zone1 = zone(m, 1);
    std::uint32_t zone2 = zone(m, 2);
    if (!present(m, zone0, b0) || !present(m, zone0, b1) || !present(m, zone1, a0) || !present(m, zone1, a1) ||
        !present(m, zone2, point))
        return;
    const Machine::Point& pa0 = m.point(zone1, a0);
    const Machine::Point& pa1 = m.point(zone1, a1);
    const Machine::Point& pb0 = m.point(zone0, b0);
    const Machine::Point& pb1 = m.point(zone0, b1);
    using fixedpoint::mulDiv;
    std::int64_t dbx = std::int64_t{pb1.x} - pb0.x;
    std::int64_t dby = std::int64_t{pb1.y} - pb0.y;
    std::int64_t dax = std::int64_t{pa1.x} - pa0.x;
    std::int64_t day = std::int64_t{pa1.y} - pa0.y;
    std::int64_t dx = std::int64_t{pb0.x} - pa0.x;
    std::int64_t dy = std::int64_t{pb0.y} - pa0.y;
    std::int64_t discriminant = mulDiv(dax, -dby, 64) + mulDiv(day, dbx, 64);
    std::int64_t dot = mulDiv(dax, dbx, 64) + mulDiv(day, dby, 64);
    std::int64_t x;
    std::int64_t y;
    // Lines less than about 3 degrees apart meet at the middle of their end
    // points instead.
    if (19 * magnitude(discriminant) > magnitude(dot)) {
        std::int64_t v = mulDiv(dx, -dby, 64) + mulDiv(dy, dbx, 64);
        x = pa0.x + mulDiv(v, dax, discriminant);
        y = pa0.y + mulDiv(v, day, discriminant);
    } else {
        x = (std::int64_t{pa0.x} + pa1.x + pb0.x + pb1.x) / 4;
        y = (std::int64_t{pa0.y} + pa1.y + pb0.y + pb1.y) / 4;
    }
    m.setCurrent(zone2, point, narrow32(x), narrow32(y));
}

void IP::execute(Machine& m) {
    std::uint32_t zone0 = zone(m, 0);
    std::uint32_t zone1 = zone(m, 1);
    std::uint32_t zone2 = zone(m, 2);
    std::uint32_t rp1 = rp(m, 1);
    std::uint32_t rp2 = rp(m, 2);
    if (!loopPointsPresent(m, 0) || !present(m, zone0, rp1)) {
        m.setLoop(1);
        return;
    }
    // Outside the twilight zone the originals are the unscaled coordinates,
    // and with one scale they stay unscaled: only their ratio counts.
    bool twilight = zone0 == 0 || zone1 == 0 || zone2 == 0;
    bool unscaled = !twilight && m.unscaledScaleX() == m.unscaledScaleY();
    auto originalDifference = [&](const Machine::Point& p, const Machine::Point& base) -> std::int64_t {
        if (twilight) return m.dualProject(std::int64_t{p.originalX} - base.originalX, std::int64_t{p.originalY} - base.originalY);
        std::int64_t dx = std::int64_t{p.unscaledX} - base.unscaledX;
        std::int64_t dy = std::int64_t{p.unscaledY} - base.unscaledY;
        if (unscaled) return m.dualProject(dx, dy);
        return m.dualProject(fixedpoint::mulFix(dx, m.unscaledScaleX()), fixedpoint::mulFix(dy, m.unscaledScaleY()));
    };
    const Machine::Point base = m.point(zone0, rp1);
    std::int64_t oldRange = 0;
    std::int64_t currentRange = 0;
    if (present(m, zone1, rp2)) {
        const Machine::Point& other = m.point(zone1, rp2);
        oldRange = originalDifference(other, base);
        currentRange = m.project(std::int64_t{other.x} - base.x, std::int64_t{other.y} - base.y);
    }
    forEachLoopPoint(m, [&](std::int32_t value) {
        // The rasteriser takes these point numbers whole.
        auto point = static_cast<std::uint32_t>(value);
        if (!present(m, zone2, point)) return;
        const Machine::Point& p = m.point(zone2, point);
        std::int64_t original = originalDifference(p, base);
        std::int64_t current = m.project(std::int64_t{p.x} - base.x, std::int64_t{p.y} - base.y);
        // With rp1 and rp2 at one original position each point keeps its
        // original offset from rp1.
        std::int64_t wanted = 0;
        if (original != 0) wanted = oldRange != 0 ? fixedpoint::mulDiv(original, currentRange, oldRange) : original;
        m.moveBy(zone2, point, wanted - current);
    });
}

// Shifting points.

void SHP::execute(Machine& m) {
    if (!loopPointsPresent(m, 0)) {
        m.setLoop(1);
        return;
    }
    std::optional<ShiftReference> reference = shiftReference(m, opcode());
    if (!reference) return;
    std::uint32_t z = zone(m, 2);
    forEachLoopPoint(m, [&](std::int32_t value) {
        std::uint32_t point = asPoint(m, value);
        if (present(m, z, point)) m.shiftBy(z, point, reference->dx, reference->dy, true);
    });
}

void SHC::execute(Machine& m) {
    std::int32_t value = m.pop();
    std::uint32_t z = zone(m, 2);
    if (z != 1) m.note("Contour shifting can only be done in zone 1");
    // The contour number is read as a signed 16-bit value; in the twilight
    // zone only contour 0, all of its points, exists.
    std::uint32_t contour = m.pedantic() ? static_cast<std::uint32_t>(value)
                                         : static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(value)));
    std::uint32_t contours = z == 0 ? 1 : m.contourCount();
    if (contour >= contours) {
        m.forgive("Illegal contour index " + unsignedText(contour));
        return;
    }
    std::optional<ShiftReference> reference = shiftReference(m, opcode());
    if (!reference) return;
    std::uint32_t first = contour == 0 ? 0 : m.contourEnd(contour - 1) + 1;
    std::uint32_t limit = z == 0 ? m.zoneSize(0) : m.contourEnd(contour) + 1;
    for (std::uint32_t i = first; i < limit; ++i)
        if (reference->zone != z || reference->point != i) m.shiftBy(z, i, reference->dx, reference->dy, true);
}

// Checks the zone number it pops, then shifts zone zp2, whichever that
// number was; in the glyph zone the points up to the last contour's end,
// so not the phantom points. Nothing is touched.
void SHZ::execute(Machine& m) {
    std::uint32_t number = popIndex(m);
    if (number >= 2) {
        m.forgive("Invalid zone index " + unsignedText(number));
        return;
    }
    std::optional<ShiftReference> reference = shiftReference(m, opcode());
    if (!reference) return;
    std::uint32_t z = zone(m, 2);
    if (z == 1 && m.programKind() != Machine::GlyphProgram) m.note("Contour points are valid in the glyph program only");
    std::uint32_t count = m.contourCount();
    std::uint32_t limit = z == 0 ? m.zoneSize(0) : (count > 0 ? m.contourEnd(count - 1) + 1 : 0);
    for (std::uint32_t i = 0; i < limit; ++i)
        if (reference->zone != z || reference->point != i) m.shiftBy(z, i, reference->dx, reference->dy, false);
}

void SHPIX::execute(Machine& m) {
    if (!loopPointsPresent(m, 1)) {
        m.pop();
        m.setLoop(1);
        return;
    }
    std::int32_t amount = m.pop();
    Machine::Vector fv = m.freedomVector();
    std::int64_t dx = fixedpoint::mulFix14(amount, fv.x);
    std::int64_t dy = fixedpoint::mulFix14(amount, fv.y);
    std::uint32_t z = zone(m, 2);
    // Version 40's compatibility lets it move twilight points as before.
    bool twilight = zone(m, 0) == 0 || zone(m, 1) == 0 || z == 0;
    forEachLoopPoint(m, [&](std::int32_t value) {
        std::uint32_t point = asPoint(m, value);
        if (!present(m, z, point)) return;
        if (twilight || compatibleMoveAllowed(m, z, point)) m.shiftBy(z, point, dx, dy, true);
        else m.ignoreMove(z, point, dx, dy);
    });
}

// Touching and flipping.

void UTP::execute(Machine& m) {
    std::uint32_t z = zone(m, 0);
    if (z != 1) m.note("Untouching points is only possible in zone 1");
    std::uint32_t point = popPoint(m);
    if (m.programKind() != Machine::GlyphProgram) m.note("Points may only be untouched in the glyph program");
    if (!present(m, z, point)) return;
    Machine::Point& p = m.modifiablePoint(z, point);
    if (m.freedomVector().x != 0) p.touchedX = false;
    if (m.freedomVector().y != 0) p.touchedY = false;
}

// Always the glyph zone's contours, whatever zp2 says.
void IUP::execute(Machine& m) {
    if (zone(m, 2) != 1) m.note("IUP instruction only works with zone 1");
    if (m.programKind() != Machine::GlyphProgram) m.note("Points can only be interpolated within the glyph program");
    m.interpolateUntouchedOnce(opcode() & 1);
}

namespace {

// The flips act on the glyph zone, phantom points included, whatever the
// zone pointers say.
bool flippable(Machine& m, std::uint32_t point, const char* what) {
    if (point < m.zoneSize(1)) return true;
    m.forgive("Point index " + unsignedText(point) + what);
    return false;
}

void flipChecks(Machine& m, const char* what) {
    if (m.programKind() != Machine::GlyphProgram)
        m.note(util::String(what) + " the on curve state of points is possible only in the glyph program");
}

}  // namespace

// Under version 40's compatibility the flips do nothing after both IUPs;
// FLIPPT then leaves its points on the stack.
void FLIPPT::execute(Machine& m) {
    if (zone(m, 0) != 1) m.note("Points to be flipped may only be in zone 1");
    if (m.movesFrozen()) {
        m.setLoop(1);
        return;
    }
    if (!loopPointsPresent(m, 0)) {
        m.setLoop(1);
        return;
    }
    flipChecks(m, "Querying");
    forEachLoopPoint(m, [&m](std::int32_t value) {
        std::uint32_t point = asPoint(m, value);
        if (!flippable(m, point, " too high when looking at on curve state")) return;
        Machine::Point& p = m.modifiablePoint(1, point);
        p.onCurve = !p.onCurve;
    });
}

namespace {

// FLIPRGON and FLIPRGOFF differ only in the flag they give the range.
void flipRange(Machine& m, bool on) {
    std::uint32_t high = popPoint(m);
    std::uint32_t low = popPoint(m);
    if (m.movesFrozen()) return;
    flipChecks(m, "Flipping");
    if (!flippable(m, high, " too high when flipping on curve state") ||
        !flippable(m, low, " too high when flipping on curve state"))
        return;
    if (high < low) m.note("Range defined in the wrong direction (high<low)");
    for (std::uint32_t i = low; i <= high; ++i) m.modifiablePoint(1, i).onCurve = on;
}

}  // namespace

void FLIPRGON::execute(Machine& m) { flipRange(m, opcode() == FLIPRGON::info().firstOpcode); }
void FLIPRGOFF::execute(Machine& m) { flipRange(m, false); }

// Delta exceptions: the size compared is MPPEM's, read once.

void DELTAP::execute(Machine& m) {
    std::int32_t ppem = m.pixelsPerEm();
    std::uint32_t z = zone(m, 0);
    unsigned step = baseStep();
    forEachDeltaPair(m, [&](std::int32_t target, std::int32_t argument) {
        std::uint32_t point = asPoint(m, target);
        if (!present(m, z, point)) return;
        if (deltaSize(m, argument, step) != static_cast<std::uint64_t>(static_cast<std::uint32_t>(ppem))) return;
        // A distance along the projection vector, like any other move.
        std::int64_t distance = deltaStep(argument, m.deltaShift());
        if (compatibleMoveAllowed(m, z, point)) {
            m.moveBy(z, point, distance);
        } else {
            auto [dx, dy] = m.displacement(distance);
            m.ignoreMove(z, point, dx, dy);
        }
    });
}

void DELTAC::execute(Machine& m) {
    std::int32_t ppem = m.pixelsPerEm();
    unsigned step = baseStep();
    forEachDeltaPair(m, [&](std::int32_t target, std::int32_t argument) {
        auto index = static_cast<std::uint32_t>(target);
        if (!controlValuePresent(m, index)) return;
        if (deltaSize(m, argument, step) != static_cast<std::uint64_t>(static_cast<std::uint32_t>(ppem))) return;
        m.writeCvtPixels(index, wrapped(std::int64_t{m.readCvt(index)} + deltaStep(argument, m.deltaShift())));
    });
}
