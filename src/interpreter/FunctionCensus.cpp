#include "interpreter/FunctionCensus.h"

#include "OpenType/Exception.h"
#include "instructions/Decoder.h"
#include "interpreter/InstructionException.h"
#include "interpreter/Machine.h"
#include "interpreter/MachineErrors.h"

namespace {

// A rasteriser's own bound on one program run; a font program that runs
// longer never finishes loading anywhere.
constexpr std::uint64_t instructionLimit = 1000000;

// The storage area holds at most 65536 entries, whatever maxp says.
constexpr std::uint32_t storageEntries = 65536;

class CensusMachine final : public Machine {
public:
    // The limits of maxp are not the question here.
    void report(const Ref<OpenType::Exception>&) override {}
    void writeStorage(std::uint32_t index, std::int32_t value) override {
        if (index >= storageEntries) machine::raise("Storage index " + machine::unsignedText(index) + " out of range");
        if (index >= storage().size()) storage().resize(index + 1);
        storage()[index] = StorageEntry{value, true};
    }
    // The control values are scaled to a size that the font program does
    // not have: whatever it writes there is replaced before the control
    // value program runs, and whatever it reads depends on the size.
    void writeCvtPixels(std::uint32_t, std::int32_t) override {}
    void writeCvtFontUnits(std::uint32_t, std::int32_t) override {}
    std::int32_t readCvt(std::uint32_t) override {
        machine::raise("It reads the control value table, whose values depend on the size");
    }
    // Every index is in range, so that any read reaches readCvt and refuses.
    std::uint32_t controlValueCount() override { return 0xFFFFFFFFu; }
};

std::vector<std::uint32_t> definitionsOfOneRun(const Ref<InstructionSequence>& program, std::int32_t version,
                                               bool renderFlags) {
    CensusMachine census;
    census.setInterpreterVersion(version);
    // Whatever the rasteriser would pass over leaves the numbers undecided.
    census.setPedantic(true);
    census.setRenderFlags(renderFlags);
    census.loadProgram(Machine::FontProgram, program);
    census.run(instructionLimit);
    std::vector<std::uint32_t> numbers;
    for (const Machine::FunctionEntry& function : census.functions()) numbers.push_back(function.number);
    return numbers;
}

[[noreturn]] void undecided(const util::String& why) {
    throw OpenType::Exception("The functions that the font program defines cannot be decided: " + why);
}

}  // namespace

std::vector<std::uint32_t> functionsDefinedBy(const OpenType::ByteBuffer& fontProgram) {
    std::vector<Ref<Instruction>> decoded;
    util::String damage = decodeInstructionsUpToDamage(fontProgram, "fpgm", decoded);
    if (!damage.isAbsent()) undecided(damage);
    auto program = makeRef<InstructionSequence>(std::move(decoded));
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    try {
        first = definitionsOfOneRun(program, 35, true);
        second = definitionsOfOneRun(program, 40, false);
    } catch (const OpenType::InstructionException& failure) {
        util::String why;
        for (const util::String& message : failure.messages()) why += why.isAbsent() ? message : "; " + message;
        undecided(why);
    }
    if (first != second) undecided("They depend on what GETINFO answers");
    return first;
}
