#include "parser/InputPrograms.h"

#include <algorithm>

#include "OpenType/MaxpTable.h"
#include "OpenType/TrueTypeFont.h"
#include "codegen/CodeBlock.h"
#include "parser/Function.h"
#include "parser/KeepHints.h"
#include "parser/Program.h"

namespace {

// The control value program the program writes: prep with code. An empty
// one leaves the input's in place.
bool writesControlValueProgram(Program& program) {
    Ref<Function> prep = program.findParameterless("prep").as<Function>();
    if (!prep) return false;
    Ref<CodeBlock> code = prep->generateFunctionCode(true);
    return code && !code->isEmpty();
}

// The font program the program writes: one definition per called function.
bool writesFontProgram(const Program& program) {
    bool writes = false;
    program.functionDefinitions().forEach([&](const Ref<FunctionDeclaration>& declaration) {
        const Function* function = dynamic_cast<const Function*>(declaration.get());
        if (function && function->isCalled() && function->hasBody()) writes = true;
    });
    return writes;
}

std::uint32_t valueCount(const Ref<OpenType::ByteBuffer>& values) { return values ? values->size() / 2 : 0; }

}  // namespace

InputPrograms::InputPrograms(OpenType::TrueTypeFont& font, Program& program, bool keepsAll)
    : prep_(font.table("prep", false)), fpgm_(font.table("fpgm", false)), keepsAll_(keepsAll) {
    if (Ref<OpenType::Table> values = font.table("cvt ", false)) controlValues_ = values->fileData();
    if (keepsAll_) {
        // Up to where the program's control values start, which may be past
        // the table where the font's programs use more.
        keptControlValues_ = program.keptFontHints() ? program.keptFontHints()->controlValueBase()
                                                      : valueCount(controlValues_);
        return;
    }
    const Ref<OpenType::MaxpTable> maxp = font.maxp();
    stackElements_ = maxp->maxStackElements();
    twilightPoints_ = maxp->maxTwilightPoints();
    needs_ = needsOf(prep_);
    if (needs_.callsFunctions) {
        Needs functions = needsOf(fpgm_);
        needs_.usesControlValues = needs_.usesControlValues || functions.usesControlValues;
        needs_.setsZonePointers = needs_.setsZonePointers || functions.setsZonePointers;
    }
    keepsPrep_ = prep_ && !writesControlValueProgram(program);
    dropsPrep_ = needs_.callsFunctions && writesFontProgram(program);
}

bool InputPrograms::keepsControlValues() const {
    return keepsControlValueProgram() && needs_.usesControlValues && valueCount(controlValues_) != 0;
}

std::uint32_t InputPrograms::inputControlValueCount() const { return valueCount(controlValues_); }

std::uint32_t InputPrograms::controlValueCount(std::uint32_t programValues) const {
    if (keepsAll_) return keptControlValues_ + programValues;
    return keepsControlValues() ? std::max(programValues, inputControlValueCount()) : programValues;
}

// The same decisions as at construction, taken from what the font holds:
// a prep or font program that is still the input's table object is kept.
void InputPrograms::complete(OpenType::TrueTypeFont& font) const {
    if (keepsAll_) return;
    if (!prep_ || font.table("prep", false) != prep_) return;
    if (needs_.callsFunctions && font.table("fpgm", false) != fpgm_) {
        font.removeTable("prep", true);
        return;
    }
    const Ref<OpenType::MaxpTable> maxp = font.maxp();
    if (needs_.usesControlValues && controlValues_) {
        // The program's values first, then the input's past them.
        Ref<OpenType::Table> written = font.table("cvt ", false);
        Ref<OpenType::ByteBuffer> own = written ? written->fileData() : Ref<OpenType::ByteBuffer>();
        const std::uint32_t ownSize = valueCount(own) * 2, inputSize = valueCount(controlValues_) * 2;
        if (ownSize < inputSize) {
            auto values = makeRef<OpenType::ByteBuffer>(inputSize);
            if (own) std::copy_n(own->data(), ownSize, values->data());
            std::copy(controlValues_->data() + ownSize, controlValues_->data() + inputSize, values->data() + ownSize);
            font.setControlValues(values);
        }
    }
    // #stack and #twilight may ask for less than the input's prep needs.
    font.setMaxStackElements(std::max(maxp->maxStackElements(), stackElements_));
    if (needs_.setsZonePointers && maxp->maxTwilightPoints() < twilightPoints_) {
        font.setMaxTwilightPoints(twilightPoints_);
        font.setMaxZones(2);
    }
}

// Opcodes as the bytecode holds them, the operand bytes of pushes skipped.
// A push cut short by the end of the program ends the walk.
InputPrograms::Needs InputPrograms::needsOf(const Ref<OpenType::Table>& program) {
    Needs needs;
    if (!program) return needs;
    const Ref<OpenType::ByteBuffer> bytes = program->fileData();
    const std::uint8_t* code = bytes->data();
    const std::uint32_t size = bytes->size();
    for (std::uint32_t at = 0; at < size;) {
        const std::uint8_t opcode = code[at++];
        std::uint32_t operands = 0;
        if (opcode == 0x40 || opcode == 0x41) {  // NPUSHB, NPUSHW: a count byte, then the values
            if (at == size) break;
            operands = code[at++] * (opcode == 0x41 ? 2u : 1u);
        } else if (opcode >= 0xB0 && opcode <= 0xB7) {  // PUSHB[n]: n + 1 bytes
            operands = opcode - 0xB0u + 1;
        } else if (opcode >= 0xB8 && opcode <= 0xBF) {  // PUSHW[n]: n + 1 words
            operands = 2 * (opcode - 0xB8u + 1);
        }
        if (operands > size - at) break;
        at += operands;
        switch (opcode) {
            case 0x2A: case 0x2B:  // LOOPCALL, CALL
                needs.callsFunctions = true;
                break;
            case 0x13: case 0x14: case 0x15: case 0x16:  // SZP0, SZP1, SZP2, SZPS
                needs.setsZonePointers = true;
                break;
            case 0x44: case 0x45: case 0x70:  // WCVTP, RCVT, WCVTF
            case 0x3E: case 0x3F:             // MIAP
            case 0x73: case 0x74: case 0x75:  // DELTAC1 to DELTAC3
                needs.usesControlValues = true;
                break;
            default:
                // MIRP, the whole top of the opcode space.
                if (opcode >= 0xE0) needs.usesControlValues = true;
                break;
        }
    }
    return needs;
}
