/*
 * Turns a TrueType byte program into instruction objects in one forward pass. The decoder reads
 * pushes itself, since their values sit in the stream, and hands other opcodes to makeInstruction,
 * which finds the table row, builds the first variant of its class and adds the distance to the
 * wanted opcode. An opcode without a row becomes an UnknownInstruction. Both entry points run the
 * same loop and differ only in how a damaged push is reported: one throws and gives no list, the
 * other returns the message and keeps what came before.
 */
#include "instructions/Decoder.h"

#include <cstdint>

#include "OpenType/Exception.h"
#include "instructions/InstructionTable.h"
#include "instructions/Instructions.h"
#include "instructions/UnknownInstruction.h"

namespace {

// The first opcode of the row's class; the decoder adds the flag bits. A
// switch, so that a new row without its class here fails to compile.
Ref<Instruction> firstVariant(InstructionRow row) {
    // The constructor arguments must give the first opcode of the row, because makeInstruction
    // adds the distance from that opcode. Starting from another variant would shift every opcode
    // of the row.
    switch (row) {
        case InstructionRow::SVTCA:
            return makeRef<SVTCA>(false);
        case InstructionRow::SPVTCA:
            return makeRef<SPVTCA>(false);
        case InstructionRow::SFVTCA:
            return makeRef<SFVTCA>(false);
        case InstructionRow::SPVTL:
            return makeRef<SPVTL>(false);
        case InstructionRow::SFVTL:
            return makeRef<SFVTL>(false);
        case InstructionRow::SPVFS:
            return makeRef<SPVFS>();
        case InstructionRow::SFVFS:
            return makeRef<SFVFS>();
        case InstructionRow::GPV:
            return makeRef<GPV>();
        case InstructionRow::GFV:
            return makeRef<GFV>();
        case InstructionRow::SFVTPV:
            return makeRef<SFVTPV>();
        case InstructionRow::ISECT:
            return makeRef<ISECT>();
        case InstructionRow::SRP:
            return makeRef<SRP>(0);
        case InstructionRow::SZP:
            return makeRef<SZP>(0);
        case InstructionRow::SZPS:
            return makeRef<SZPS>();
        case InstructionRow::SLOOP:
            return makeRef<SLOOP>();
        case InstructionRow::RTG:
            return makeRef<RTG>();
        case InstructionRow::RTHG:
            return makeRef<RTHG>();
        case InstructionRow::SMD:
            return makeRef<SMD>();
        case InstructionRow::ELSE:
            return makeRef<ELSE>();
        case InstructionRow::JMPR:
            return makeRef<JMPR>();
        case InstructionRow::SCVTCI:
            return makeRef<SCVTCI>();
        case InstructionRow::SSWCI:
            return makeRef<SSWCI>();
        case InstructionRow::SSW:
            return makeRef<SSW>();
        case InstructionRow::DUP:
            return makeRef<DUP>();
        case InstructionRow::POP:
            return makeRef<POP>();
        case InstructionRow::CLEAR:
            return makeRef<CLEAR>();
        case InstructionRow::SWAP:
            return makeRef<SWAP>();
        case InstructionRow::DEPTH:
            return makeRef<DEPTH>();
        case InstructionRow::CINDEX:
            return makeRef<CINDEX>();
        case InstructionRow::MINDEX:
            return makeRef<MINDEX>();
        case InstructionRow::ALIGNPTS:
            return makeRef<ALIGNPTS>();
        case InstructionRow::UTP:
            return makeRef<UTP>();
        case InstructionRow::LOOPCALL:
            return makeRef<LOOPCALL>();
        case InstructionRow::CALL:
            return makeRef<CALL>();
        case InstructionRow::FDEF:
            return makeRef<FDEF>();
        case InstructionRow::ENDF:
            return makeRef<ENDF>();
        case InstructionRow::MDAP:
            return makeRef<MDAP>(false);
        case InstructionRow::IUP:
            return makeRef<IUP>(false);
        case InstructionRow::SHP:
            return makeRef<SHP>(false);
        case InstructionRow::SHC:
            return makeRef<SHC>(false);
        case InstructionRow::SHZ:
            return makeRef<SHZ>(false);
        case InstructionRow::SHPIX:
            return makeRef<SHPIX>();
        case InstructionRow::IP:
            return makeRef<IP>();
        case InstructionRow::MSIRP:
            return makeRef<MSIRP>(false);
        case InstructionRow::ALIGNRP:
            return makeRef<ALIGNRP>();
        case InstructionRow::RTDG:
            return makeRef<RTDG>();
        case InstructionRow::MIAP:
            return makeRef<MIAP>(false);
        case InstructionRow::WS:
            return makeRef<WS>();
        case InstructionRow::RS:
            return makeRef<RS>();
        case InstructionRow::WCVTP:
            return makeRef<WCVTP>();
        case InstructionRow::RCVT:
            return makeRef<RCVT>();
        case InstructionRow::GC:
            return makeRef<GC>(false);
        case InstructionRow::SCFS:
            return makeRef<SCFS>();
        case InstructionRow::MD:
            return makeRef<MD>(false);
        case InstructionRow::MPPEM:
            return makeRef<MPPEM>();
        case InstructionRow::MPS:
            return makeRef<MPS>();
        case InstructionRow::FLIPON:
            // True, unlike the false of the other flags: FLIPON maps on to variant 0, so FLIPOFF
            // is reached by adding 1.
            return makeRef<FLIPON>(true);
        case InstructionRow::DEBUG:
            return makeRef<DEBUG>();
        case InstructionRow::LT:
            return makeRef<LT>();
        case InstructionRow::LTEQ:
            return makeRef<LTEQ>();
        case InstructionRow::GT:
            return makeRef<GT>();
        case InstructionRow::GTEQ:
            return makeRef<GTEQ>();
        case InstructionRow::EQ:
            return makeRef<EQ>();
        case InstructionRow::NEQ:
            return makeRef<NEQ>();
        case InstructionRow::ODD:
            return makeRef<ODD>();
        case InstructionRow::EVEN:
            return makeRef<EVEN>();
        case InstructionRow::IF:
            return makeRef<IF>();
        case InstructionRow::EIF:
            return makeRef<EIF>();
        case InstructionRow::AND:
            return makeRef<AND>();
        case InstructionRow::OR:
            return makeRef<OR>();
        case InstructionRow::NOT:
            return makeRef<NOT>();
        case InstructionRow::DELTAP:
            // Delta instructions are numbered from 1, so the first variant is 1 and not 0.
            return makeRef<DELTAP>(1);
        case InstructionRow::SDB:
            return makeRef<SDB>();
        case InstructionRow::SDS:
            return makeRef<SDS>();
        case InstructionRow::ADD:
            return makeRef<ADD>();
        case InstructionRow::SUB:
            return makeRef<SUB>();
        case InstructionRow::DIV:
            return makeRef<DIV>();
        case InstructionRow::MUL:
            return makeRef<MUL>();
        case InstructionRow::ABS:
            return makeRef<ABS>();
        case InstructionRow::NEG:
            return makeRef<NEG>();
        case InstructionRow::FLOOR:
            return makeRef<FLOOR>();
        case InstructionRow::CEILING:
            return makeRef<CEILING>();
        case InstructionRow::ROUND:
            return makeRef<ROUND>(0);
        case InstructionRow::NROUND:
            return makeRef<NROUND>(0);
        case InstructionRow::WCVTF:
            return makeRef<WCVTF>();
        case InstructionRow::DELTAP2:
            // DELTAP1 is 0x5D, while DELTAP2 and DELTAP3 are 0x71 and 0x72. The gap needs a second
            // row for the same class, which starts at 2 and reaches DELTAP3 by adding 1.
            return makeRef<DELTAP>(2);
        case InstructionRow::DELTAC:
            return makeRef<DELTAC>(1);
        case InstructionRow::SROUND:
            return makeRef<SROUND>();
        case InstructionRow::S45ROUND:
            return makeRef<S45ROUND>();
        case InstructionRow::JROT:
            return makeRef<JROT>();
        case InstructionRow::JROF:
            return makeRef<JROF>();
        case InstructionRow::ROFF:
            return makeRef<ROFF>();
        case InstructionRow::RUTG:
            return makeRef<RUTG>();
        case InstructionRow::RDTG:
            return makeRef<RDTG>();
        case InstructionRow::SANGW:
            return makeRef<SANGW>();
        case InstructionRow::AA:
            return makeRef<AA>();
        case InstructionRow::FLIPPT:
            return makeRef<FLIPPT>();
        case InstructionRow::FLIPRGON:
            return makeRef<FLIPRGON>();
        case InstructionRow::FLIPRGOFF:
            return makeRef<FLIPRGOFF>();
        case InstructionRow::SCANCTRL:
            return makeRef<SCANCTRL>();
        case InstructionRow::SDPVTL:
            return makeRef<SDPVTL>(false);
        case InstructionRow::GETINFO:
            return makeRef<GETINFO>();
        case InstructionRow::IDEF:
            return makeRef<IDEF>();
        case InstructionRow::ROLL:
            return makeRef<ROLL>();
        case InstructionRow::MAX:
            return makeRef<MAX>();
        case InstructionRow::MIN:
            return makeRef<MIN>();
        case InstructionRow::SCANTYPE:
            return makeRef<SCANTYPE>();
        case InstructionRow::INSTCTRL:
            return makeRef<INSTCTRL>();
        case InstructionRow::MDRP:
            // The flags and the distance type share the five low bits of the opcode, so one
            // addition sets them all: 0xD5 is 0xC0 plus 0x15.
            return makeRef<MDRP>(false, false, false, 0);
        case InstructionRow::MIRP:
            return makeRef<MIRP>(false, false, false, 0);
        // A push can't be built from its opcode alone, so these rows fall through to the empty
        // reference. Decoder::next handles them before it would get here.
        case InstructionRow::NPUSHB:
        case InstructionRow::NPUSHW:
        case InstructionRow::PUSHB:
        case InstructionRow::PUSHW:
            break;
    }
    return {};
}

// Finds the row by its distance from the start of the table. The reference must therefore be to an
// element of the table itself, not to a copy, and the table must keep the order of InstructionRow.
InstructionRow rowOf(const InstructionInfo& info) {
    return static_cast<InstructionRow>(&info - instructionTable().data());
}

constexpr std::uint8_t npushb = 0x40;
constexpr std::uint8_t npushw = 0x41;
// The short pushes fill 0xB0 to 0xBF: eight byte forms, then eight word forms. In both halves the
// low three bits hold the count less 1.
constexpr std::uint8_t pushb1 = 0xB0;
constexpr std::uint8_t pushw1 = 0xB8;
constexpr std::uint8_t pushw8 = 0xBF;

// A cursor over one program, good for a single run, as neither the position nor the damage is ever
// reset. It borrows the bytes and the name, so both must outlive it.
class Decoder {
public:
    Decoder(const OpenType::ByteBuffer& code, const util::String& programName)
        : bytes_(code.data()), size_(code.size()), programName_(programName) {}

    // Appends the instructions to decoded up to the first damaged push, and
    // returns that push's message; absent when the whole program decoded.
    util::String run(std::vector<Ref<Instruction>>& decoded) {
        // An empty program skips the loop and gives no instructions and no message. Each
        // successful next moves at least one byte on, so the loop ends.
        while (position_ < size_) {
            // Kept before next moves the position past the instruction. A PUSHB of two values at
            // 10 leaves the position at 13, but its offset must be 10, since jumps count from the
            // first byte.
            std::uint32_t start = position_;
            Ref<Instruction> instruction = next();
            // Tested before the instruction is touched, because next returns an empty reference
            // after damage.
            if (!damage_.isAbsent()) break;
            instruction->setOffset(static_cast<std::int32_t>(start));
            decoded.push_back(instruction);
        }
        return damage_;
    }

private:
    // Needs at least one byte left, which the loop in run ensures. On damage the position stays at
    // the push opcode; otherwise it ends just after the instruction.
    Ref<Instruction> next() {
        std::uint8_t opcode = bytes_[position_];
        if (opcode == npushb || opcode == npushw) {
            // The count byte must be known to exist before it is read. A program ending in a lone
            // 0x40 stops here, with 2 bytes needed and 1 left.
            if (!fits(2)) return {};
            std::uint32_t count = bytes_[position_ + 1];
            bool words = opcode == npushw;
            // Checks the whole push, opcode and count byte included: NPUSHW with a count of 3
            // needs 2 + 3 * 2 = 8 bytes. A count of 0 is accepted and gives a push without values.
            if (!fits(2 + count * (words ? 2 : 1))) return {};
            position_ += 2;
            std::vector<std::int32_t> values = read(count, words);
            if (words) return makeRef<NPUSHW>(std::move(values));
            return makeRef<NPUSHB>(std::move(values));
        }
        if (opcode >= pushb1 && opcode <= pushw8) {
            bool words = opcode >= pushw1;
            // For example, 0xB3 pushes 3 + 1 = 4 bytes, and 0xBA pushes 2 + 1 = 3 words, which
            // takes 7 bytes with the opcode.
            std::uint32_t count = (opcode & 7u) + 1;
            if (!fits(1 + count * (words ? 2 : 1))) return {};
            position_ += 1;
            std::vector<std::int32_t> values = read(count, words);
            if (words) return makeRef<PUSHW>(std::move(values));
            return makeRef<PUSHB>(std::move(values));
        }
        // Everything that isn't a push is one byte long, undefined opcodes included, so decoding
        // goes on at the next byte either way.
        ++position_;
        // The push opcodes were dealt with above, so an empty result here means that the opcode
        // has no row.
        if (Ref<Instruction> instruction = makeInstruction(opcode)) return instruction;
        return makeRef<UnknownInstruction>(opcode, programName_);
    }

    // Whether the n bytes of the push at the position are there; records
    // the damage when not.
    bool fits(std::uint32_t n) {
        // Can't wrap, as the position only moves over bytes already checked. Comparing with what
        // is left also avoids a sum of position and n that could overflow.
        std::uint32_t left = size_ - position_;
        if (n <= left) return true;
        damage_ = "Push at offset " + util::String::fromUnsigned(position_) + " of " + programName_ +
                  " runs past the end of the program: " + util::String::fromUnsigned(n) + " bytes needed, " +
                  util::String::fromUnsigned(left) + " left";
        return false;
    }

    // Bytes unsigned, words signed.
    std::vector<std::int32_t> read(std::uint32_t count, bool words) {
        // The caller has checked the length with fits and moved the position to the first value;
        // this leaves it after the last one.
        std::vector<std::int32_t> values;
        values.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (words) {
                // Words are stored high byte first. The bytes FF FE make 0xFFFE, which the signed
                // 16-bit cast turns into -2 before it widens; a single byte FE stays 254.
                auto bits = static_cast<std::uint16_t>(bytes_[position_] << 8 | bytes_[position_ + 1]);
                values.push_back(static_cast<std::int16_t>(bits));
                position_ += 2;
            } else {
                values.push_back(bytes_[position_++]);
            }
        }
        return values;
    }

    const std::uint8_t* bytes_;
    std::uint32_t size_;
    const util::String& programName_;
    std::uint32_t position_ = 0;
    // Absent until fits fails; run stops at the first message, so it is never overwritten.
    util::String damage_;
};

}  // namespace

std::vector<Ref<Instruction>> decodeInstructions(const OpenType::ByteBuffer& code, const util::String& programName) {
    std::vector<Ref<Instruction>> decoded;
    util::String damage = Decoder(code, programName).run(decoded);
    // The partial list is dropped with the throw, so a caller gets either the whole program or
    // nothing.
    if (!damage.isAbsent()) throw OpenType::Exception(damage);
    return decoded;
}

util::String decodeInstructionsUpToDamage(const OpenType::ByteBuffer& code, const util::String& programName,
                                          std::vector<Ref<Instruction>>& decoded) {
    return Decoder(code, programName).run(decoded);
}

Ref<Instruction> makeInstruction(std::uint8_t opcode) {
    const InstructionInfo* row = findInstruction(opcode);
    if (!row) return {};
    Ref<Instruction> instruction = firstVariant(rowOf(*row));
    // For SRP2, opcode 0x12, the row starts at 0x10, so SRP(0) is built and 2 is added. Push rows
    // gave an empty reference, which must not be dereferenced.
    if (instruction) instruction->addToOpcode(opcode - row->firstOpcode);
    return instruction;
}
