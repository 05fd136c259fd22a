// The interpreter's half of the instruction classes: each execute pops its
// operands in TrueType's order and works through the machine's operations.
// Under Machine::run the stack has been checked against the instruction's
// row first, so these pops only run short when an instruction is executed
// on its own; a pop count the row cannot express is the instruction's to
// check.

#include <cstdint>

#include "OpenType/Exception.h"
#include "instructions/Instructions.h"
#include "interpreter/Fixed.h"
#include "interpreter/Machine.h"
#include "interpreter/MachineErrors.h"

using fixedpoint::narrow32;
using fixedpoint::wrap32;
using machine::raise;

namespace {

std::uint32_t popIndex(Machine& m) { return static_cast<std::uint32_t>(m.pop()); }

std::uint64_t bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// Pops e2, then e1, and pushes the comparison of e1 with e2 as 1 or 0.
template <class Compare>
void compare(Machine& m, Compare holds) {
    std::int32_t e2 = m.pop();
    std::int32_t e1 = m.pop();
    m.push(holds(e1, e2) ? 1 : 0);
}

void checkDistanceType(std::uint8_t opcode) {
    if ((opcode & 3) == 3) raise("Invalid colour index 3");
}

std::uint32_t zone(Machine& m, std::uint32_t pointer) { return m.zonePointer(pointer); }
std::uint32_t rp(Machine& m, std::uint32_t index) { return static_cast<std::uint32_t>(m.referencePoint(index)); }

// Repeats a looping instruction's step for as many points as the loop counter
// says; a failure part-way keeps the counter.
template <class Step>
void forEachLoopPoint(Machine& m, Step step) {
    for (std::int32_t i = 0; i < m.loop(); ++i) step(popIndex(m));
    m.setLoop(1);
}

// The reference of SHP, SHC and SHZ (rp2 in zp1, or rp1 in zp0 for the odd
// opcode) and the shift it has undergone.
struct ShiftReference {
    std::uint32_t zone;
    std::uint32_t point;
    std::int32_t shift;
};

ShiftReference shiftReference(Machine& m, std::uint8_t opcode) {
    ShiftReference reference;
    reference.zone = (opcode & 1) ? zone(m, 0) : zone(m, 1);
    reference.point = (opcode & 1) ? rp(m, 1) : rp(m, 2);
    reference.shift = narrow32(std::int64_t{m.projectCurrent(reference.zone, reference.point)} -
                               m.projectOriginal(reference.zone, reference.point, false));
    return reference;
}

struct LineVector {
    std::int32_t x;
    std::int32_t y;
};

// The vector from p2 to p1 (p1 in zp1, p2 in zp2), turned a quarter to the
// left for the perpendicular variants.
LineVector lineVector(Machine& m, std::uint32_t p2, std::uint32_t p1, bool original, bool perpendicular) {
    std::uint32_t zone1 = zone(m, 1);
    std::uint32_t zone2 = zone(m, 2);
    std::int64_t dx = original ? std::int64_t{m.originalX(zone1, p1)} - m.originalX(zone2, p2)
                               : std::int64_t{m.currentX(zone1, p1)} - m.currentX(zone2, p2);
    std::int64_t dy = original ? std::int64_t{m.originalY(zone1, p1)} - m.originalY(zone2, p2)
                               : std::int64_t{m.currentY(zone1, p1)} - m.currentY(zone2, p2);
    if (perpendicular) {
        std::int64_t turned = -dy;
        dy = dx;
        dx = turned;
    }
    return {fixedpoint::toVectorInput(dx), fixedpoint::toVectorInput(dy)};
}

enum class LineTarget { Projection, Freedom, DualProjection };

// SPVTL, SFVTL and SDPVTL: pops point 2, then point 1, and sets the vector
// to the line through them; the dual projection vector takes the line of
// the original outline, after both lines are known.
void setVectorToLine(Machine& m, LineTarget target, bool perpendicular) {
    std::uint32_t p2 = popIndex(m);
    std::uint32_t p1 = popIndex(m);
    LineVector current = lineVector(m, p2, p1, false, perpendicular);
    bool dual = target == LineTarget::DualProjection;
    LineVector original = dual ? lineVector(m, p2, p1, true, perpendicular) : current;
    if (target == LineTarget::Freedom) m.setFreedomVector(current.x, current.y);
    else m.setProjectionVector(current.x, current.y);
    if (dual) m.setDualProjectionVector(original.x, original.y);
}

// MDRP, MIRP and MSIRP end alike: the point goes to the distance from rp0.
void moveFromReference(Machine& m, std::uint32_t point, std::int32_t distance, bool setRP0) {
    std::uint32_t reference = rp(m, 0);
    std::int32_t target = narrow32(std::int64_t{m.projectCurrent(zone(m, 0), reference)} + distance);
    m.movePoint(zone(m, 1), point, target);
    m.setReferencePoint(1, static_cast<std::int32_t>(reference));
    m.setReferencePoint(2, static_cast<std::int32_t>(point));
    if (setRP0) m.setReferencePoint(0, static_cast<std::int32_t>(point));
}

// The delta base of the second and third delta instructions lies 16 and 32
// sizes higher.
std::int64_t deltaBase(Machine& m, unsigned step) {
    return std::int64_t{m.deltaBase()} + 16 * std::int64_t{step};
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
    m.writeCvtPixels(popIndex(m), value);
}

void WCVTF::execute(Machine& m) {
    std::int32_t value = m.pop();
    m.writeCvtFontUnits(popIndex(m), value);
}

void RCVT::execute(Machine& m) { m.push(m.readCvt(popIndex(m))); }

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

void CINDEX::execute(Machine& m) {
    std::int32_t k = m.pop();
    m.push(onStack(m, k) ? m.stackElement(static_cast<std::uint32_t>(k)) : 0);
}

void MINDEX::execute(Machine& m) {
    std::int32_t k = m.pop();
    if (onStack(m, k)) m.moveStackElementToTop(static_cast<std::uint32_t>(k));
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

void pushAll(Machine& m, const std::vector<std::int32_t>& values) {
    for (std::int32_t value : values) m.push(value);
}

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

void ODD::execute(Machine& m) { m.push((m.applyRounding(m.pop()) >> 6) & 1); }
void EVEN::execute(Machine& m) { m.push(((m.applyRounding(m.pop()) >> 6) & 1) ^ 1); }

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

void MUL::execute(Machine& m) {
    std::int32_t b = m.pop();
    std::int32_t a = m.pop();
    m.push(wrap32(static_cast<std::uint64_t>((std::int64_t{a} * b + 32) >> 6)));
}

void DIV::execute(Machine& m) {
    std::int32_t b = m.pop();
    std::int32_t a = m.pop();
    if (b == 0) raise("Division by zero");
    // a * 2^32 / b can reach 2^63, so the quotient is formed on magnitudes;
    // the arithmetic shift of a negative quotient rounds down.
    auto magnitudeA = static_cast<std::uint64_t>(a < 0 ? -std::int64_t{a} : std::int64_t{a});
    auto magnitudeB = static_cast<std::uint64_t>(b < 0 ? -std::int64_t{b} : std::int64_t{b});
    std::uint64_t quotient = (magnitudeA << 32) / magnitudeB;
    bool negative = (a < 0) != (b < 0);
    std::uint64_t result = negative ? 0 - ((quotient + ((std::uint64_t{1} << 26) - 1)) >> 26) : quotient >> 26;
    m.push(wrap32(result));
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

void ROUND::execute(Machine& m) {
    std::int32_t value = m.pop();
    checkDistanceType(opcode());
    m.push(m.applyRounding(value));
}

void NROUND::execute(Machine& m) {
    std::int32_t value = m.pop();
    checkDistanceType(opcode());
    m.push(value);
}

// Control flow.

void JMPR::execute(Machine& m) {
    std::int32_t distance = m.pop();
    m.jumpTo(wrap32(bits(distance) + bits(offset())));
}

void JROF::execute(Machine& m) {
    std::int32_t condition = m.pop();
    std::int32_t distance = m.pop();
    if (condition == 0) m.jumpTo(wrap32(bits(distance) + bits(offset())));
}

void JROT::execute(Machine& m) {
    std::int32_t condition = m.pop();
    std::int32_t distance = m.pop();
    if (condition != 0) m.jumpTo(wrap32(bits(distance) + bits(offset())));
}

namespace {

const std::uint8_t ifOpcode = IF::info().firstOpcode;
const std::uint8_t elseOpcode = ELSE::info().firstOpcode;
const std::uint8_t eifOpcode = EIF::info().firstOpcode;

// Skips the instructions up to and including the ELSE (when stopAtElse) or
// the EIF that closes the block execution is in; nested blocks are skipped
// whole. Running out of the sequence raises.
void skipBlock(Machine& m, bool stopAtElse) {
    for (int depth = 1;;) {
        std::uint8_t opcode = m.nextInstruction()->opcode();
        if (opcode == ifOpcode) {
            ++depth;
        } else if (opcode == elseOpcode) {
            if (stopAtElse && depth == 1) return;
        } else if (opcode == eifOpcode) {
            if (--depth == 0) return;
        }
    }
}

}  // namespace

void IF::execute(Machine& m) {
    if (m.pop() == 0) skipBlock(m, true);
}

// Only reached at the end of the branch taken.
void ELSE::execute(Machine& m) { skipBlock(m, false); }

void EIF::execute(Machine&) {}

void FDEF::execute(Machine& m) {
    std::int32_t number = m.pop();
    if (number < 0 || number > 65535)
        raise("Function identifier " + util::String::fromInt(number) + " invalid");
    const std::uint8_t endf = ENDF::info().firstOpcode;
    while (m.nextInstruction()->opcode() != endf) {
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
        std::uint8_t next = m.nextInstruction()->opcode();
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
    if (selector < 1 || selector > 3) return;
    std::int32_t flag = 1 << (selector - 1);
    if (value != 0 && value != flag) return;
    if (m.programKind() == Machine::CvtProgram) {
        m.setInstructControl(static_cast<std::uint8_t>((m.instructControl() & ~flag) | value));
    } else if (m.programKind() == Machine::GlyphProgram && selector == 3 && m.interpreterVersion() == 40) {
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
            if (selector & 0x1000) result |= 0x80000;
        }
    }
    m.push(result);
}

// Graphics state.

void SRP::execute(Machine& m) { m.setReferencePoint(variant(), m.pop()); }
void SZP::execute(Machine& m) { m.setZonePointer(variant(), m.pop()); }

void SZPS::execute(Machine& m) {
    std::int32_t zone = m.pop();
    for (std::uint32_t pointer = 0; pointer < 3; ++pointer) m.setZonePointer(pointer, zone);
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
void SSW::execute(Machine& m) { m.setSingleWidth(static_cast<std::int32_t>((std::int64_t{m.pop()} + 512) >> 10)); }
void SDB::execute(Machine& m) { m.setDeltaBase(m.pop()); }
void SDS::execute(Machine& m) { m.setDeltaShift(m.pop()); }
void FLIPON::execute(Machine& m) { m.setAutoFlip(variant() == 0); }
void SCANCTRL::execute(Machine& m) { m.pop(); }
void SCANTYPE::execute(Machine& m) { m.pop(); }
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

void SVTCA::execute(Machine& m) {
    bool x = opcode() & 1;
    m.setProjectionVector(x ? 0x4000 : 0, x ? 0 : 0x4000);
    m.setFreedomVector(x ? 0x4000 : 0, x ? 0 : 0x4000);
}

void SPVTCA::execute(Machine& m) {
    bool x = opcode() & 1;
    m.setProjectionVector(x ? 0x4000 : 0, x ? 0 : 0x4000);
}

void SFVTCA::execute(Machine& m) {
    bool x = opcode() & 1;
    m.setFreedomVector(x ? 0x4000 : 0, x ? 0 : 0x4000);
}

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

void SFVTPV::execute(Machine& m) { m.setFreedomVector(m.projectionVector().x, m.projectionVector().y); }

void SPVFS::execute(Machine& m) {
    std::int32_t y = m.pop();
    std::int32_t x = m.pop();
    m.setProjectionVector(fixedpoint::toVectorInput(x), fixedpoint::toVectorInput(y));
}

void SFVFS::execute(Machine& m) {
    std::int32_t y = m.pop();
    std::int32_t x = m.pop();
    m.setFreedomVector(fixedpoint::toVectorInput(x), fixedpoint::toVectorInput(y));
}

// Measuring.

void MPPEM::execute(Machine& m) { m.push(m.pixelsPerEm()); }

void GC::execute(Machine& m) {
    std::uint32_t point = popIndex(m);
    std::uint32_t z = zone(m, 2);
    m.push(variant() == 0 ? m.projectCurrent(z, point) : m.projectOriginal(z, point, true));
}

void SCFS::execute(Machine& m) {
    std::int32_t value = m.pop();
    std::uint32_t point = popIndex(m);
    std::uint32_t z = zone(m, 2);
    m.movePoint(z, point, value);
    if (z == 0) m.moveOriginal(point, value);
}

void MD::execute(Machine& m) {
    std::uint32_t b = popIndex(m);
    std::uint32_t a = popIndex(m);
    bool current = variant() == 0;
    std::int64_t pa = current ? m.projectCurrent(zone(m, 0), a) : m.projectOriginal(zone(m, 0), a, true);
    std::int64_t pb = current ? m.projectCurrent(zone(m, 1), b) : m.projectOriginal(zone(m, 1), b, true);
    m.push(narrow32(pa - pb));
}

// Moving points.

void MDAP::execute(Machine& m) {
    std::uint32_t point = popIndex(m);
    std::uint32_t z = zone(m, 0);
    std::int32_t target = m.projectCurrent(z, point);
    if (variant() == 1) target = m.applyRounding(target);
    m.movePoint(z, point, target);
    m.setReferencePoint(0, static_cast<std::int32_t>(point));
    m.setReferencePoint(1, static_cast<std::int32_t>(point));
}

void MIAP::execute(Machine& m) {
    std::uint32_t index = popIndex(m);
    std::uint32_t point = popIndex(m);
    std::int32_t cvt = m.readCvt(index);
    std::uint32_t z = zone(m, 0);
    if (z == 0) m.moveOriginal(point, cvt);
    std::int32_t target = cvt;
    if (variant() == 1) {
        if (z == 0) {
            target = m.applyRounding(cvt);
        } else {
            std::int64_t current = m.projectCurrent(z, point);
            bool far = cvt - current >= m.controlValueCutIn() || current - cvt >= m.controlValueCutIn();
            target = m.applyRounding(far ? static_cast<std::int32_t>(current) : cvt);
        }
    }
    m.movePoint(z, point, target);
    m.setReferencePoint(0, static_cast<std::int32_t>(point));
    m.setReferencePoint(1, static_cast<std::int32_t>(point));
}

void MDRP::execute(Machine& m) {
    std::uint32_t point = popIndex(m);
    std::int32_t distance = m.directDistance(point, opcode());
    moveFromReference(m, point, distance, opcode() & 0x10);
}

void MIRP::execute(Machine& m) {
    std::uint32_t index = popIndex(m);
    std::uint32_t point = popIndex(m);
    std::int32_t distance = m.indirectDistance(point, m.readCvt(index), opcode());
    m.prepareTwilightPoint(point, distance);
    moveFromReference(m, point, distance, opcode() & 0x10);
}

void MSIRP::execute(Machine& m) {
    std::int32_t distance = m.pop();
    std::uint32_t point = popIndex(m);
    m.prepareTwilightPoint(point, distance);
    moveFromReference(m, point, distance, variant() == 1);
}

void ALIGNRP::execute(Machine& m) {
    forEachLoopPoint(m, [&m](std::uint32_t point) {
        m.movePoint(zone(m, 1), point, m.projectCurrent(zone(m, 0), rp(m, 0)));
    });
}

void ALIGNPTS::execute(Machine& m) {
    std::uint32_t p2 = popIndex(m);
    std::uint32_t p1 = popIndex(m);
    std::int64_t sum = std::int64_t{m.projectCurrent(zone(m, 0), p1)} + m.projectCurrent(zone(m, 1), p2);
    // The middle, rounded down when it falls between two 1/64 steps.
    auto target = static_cast<std::int32_t>(sum >> 1);
    m.movePoint(zone(m, 0), p1, target);
    m.movePoint(zone(m, 1), p2, target);
}

void ISECT::execute(Machine& m) {
    std::uint32_t b1 = popIndex(m);
    std::uint32_t b0 = popIndex(m);
    std::uint32_t a1 = popIndex(m);
    std::uint32_t a0 = popIndex(m);
    std::uint32_t point = popIndex(m);
    m.intersect(point, a0, a1, b0, b1);
}

void IP::execute(Machine& m) {
    forEachLoopPoint(m, [&m](std::uint32_t point) { m.movePoint(zone(m, 2), point, m.interpolationTarget(point)); });
}

// Shifting points.

void SHP::execute(Machine& m) {
    ShiftReference reference = shiftReference(m, opcode());
    forEachLoopPoint(m, [&m, &reference](std::uint32_t point) {
        m.shiftPoint(zone(m, 2), point, reference.shift, true);
    });
}

void SHC::execute(Machine& m) {
    ShiftReference reference = shiftReference(m, opcode());
    if (zone(m, 2) != 1) raise("Contour shifting can only be done in zone 1");
    std::uint32_t contour = popIndex(m);
    std::uint32_t first = contour == 0 ? 0 : m.contourEnd(contour - 1) + 1;
    std::uint32_t last = m.contourEnd(contour);
    for (std::uint32_t i = first; i <= last; ++i) {
        if (reference.zone == 1 && i == reference.point) continue;
        m.shiftPoint(1, i, reference.shift, true);
    }
}

void SHZ::execute(Machine& m) {
    std::uint32_t z = popIndex(m) == 0 ? 0 : 1;
    ShiftReference reference = shiftReference(m, opcode());
    std::uint32_t count = m.shiftablePoints(z);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (reference.zone == z && i == reference.point) continue;
        m.shiftPoint(z, i, reference.shift, false);
    }
}

void SHPIX::execute(Machine& m) {
    std::int32_t distance = m.pop();
    forEachLoopPoint(m, [&m, distance](std::uint32_t point) { m.shiftPoint(zone(m, 2), point, distance, true); });
}

// Touching and flipping.

void UTP::execute(Machine& m) {
    if (zone(m, 0) != 1) raise("Untouching points is only possible in zone 1");
    m.untouch(popIndex(m));
}

void IUP::execute(Machine& m) { m.interpolateUntouched(opcode() & 1); }

void FLIPPT::execute(Machine& m) {
    if (zone(m, 0) != 1) raise("Points to be flipped may only be in zone 1");
    forEachLoopPoint(m, [&m](std::uint32_t point) { m.setOnCurve(point, !m.onCurve(point)); });
}

namespace {

// FLIPRGON and FLIPRGOFF differ only in the flag they give the range.
void flipRange(Machine& m, bool on) {
    std::int32_t high = m.pop();
    std::int32_t low = m.pop();
    if (high < low) raise("Range defined in the wrong direction (high<low)");
    for (std::int64_t i = low; i <= high; ++i) m.setOnCurve(static_cast<std::uint32_t>(i), on);
}

}  // namespace

void FLIPRGON::execute(Machine& m) { flipRange(m, true); }
void FLIPRGOFF::execute(Machine& m) { flipRange(m, false); }

// Delta exceptions.

void DELTAP::execute(Machine& m) {
    std::int32_t count = m.pop();
    std::int64_t base = deltaBase(m, baseStep());
    std::int32_t ppem = m.pixelsPerEm();
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t point = popIndex(m);
        std::int32_t argument = m.pop();
        if (auto amount = m.deltaAmount(base, ppem, argument)) m.shiftPoint(zone(m, 0), point, *amount, true);
    }
}

void DELTAC::execute(Machine& m) {
    std::int32_t count = m.pop();
    std::int64_t base = deltaBase(m, baseStep());
    std::int32_t ppem = m.pixelsPerEm();
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t index = popIndex(m);
        std::int32_t argument = m.pop();
        if (auto amount = m.deltaAmount(base, ppem, argument))
            m.writeCvtPixels(index, narrow32(std::int64_t{m.readCvt(index)} + *amount));
    }
}
