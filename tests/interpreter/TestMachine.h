#pragma once
// A machine for tests: storage and a control value table of its own,
// reported limits collected, programs built from instruction objects.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instructions/Instructions.h"
#include "interpreter/InstructionException.h"
#include "interpreter/Machine.h"

namespace interpreter_testing {

class TestMachine : public Machine {
public:
    TestMachine() { setPixelsPerEm(12, 12); }

    void report(const Ref<OpenType::Exception>& problem) override { reports.push_back(problem->messages().front().toStd()); }
    void writeStorage(std::uint32_t index, std::int32_t value) override {
        if (index >= storage().size()) storage().resize(index + 1);
        storage()[index] = StorageEntry{value, true};
    }
    void writeCvtPixels(std::uint32_t index, std::int32_t value) override { cvt.at(index) = value; }
    void writeCvtFontUnits(std::uint32_t index, std::int32_t value) override { cvt.at(index) = value * 2; }
    std::int32_t readCvt(std::uint32_t index) override { return cvt.at(index); }

    void pushAll(std::initializer_list<std::int32_t> values) {
        for (std::int32_t v : values) push(v);
    }
    // Runs the instructions as one program of the kind.
    void execute(std::vector<Ref<Instruction>> instructions, ProgramKind kind = GlyphProgram) {
        auto program = makeRef<InstructionSequence>();
        for (auto& instruction : instructions) program->append(instruction);
        loadProgram(kind, program);
        run(100000);
    }
    // The message of the InstructionException the run raises, or "".
    std::string failure(std::vector<Ref<Instruction>> instructions, ProgramKind kind = GlyphProgram) {
        try {
            execute(std::move(instructions), kind);
        } catch (const OpenType::InstructionException& e) {
            return e.messages().front().toStd();
        }
        return "";
    }

    std::vector<std::string> reports;
    std::vector<std::int32_t> cvt = std::vector<std::int32_t>(8, 0);
};

template <class T, class... Args>
Ref<Instruction> op(Args&&... args) {
    return makeRef<T>(std::forward<Args>(args)...);
}

}  // namespace interpreter_testing
