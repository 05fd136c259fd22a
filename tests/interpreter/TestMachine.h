#pragma once
// A machine for tests: storage and a control value table of its own,
// reported limits collected, programs built from instruction objects. It is
// pedantic, so that the faults the default machine forgives fail where a
// test can see them; the tests of the forgiving machine turn that off.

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
    TestMachine() {
        setPixelsPerEm(12, 12);
        setPedantic(true);
    }

    void report(const Ref<OpenType::Exception>& problem) override { reports.push_back(problem->messages().front().toStd()); }
    // Storage grows to what is written, up to a few entries.
    void writeStorage(std::uint32_t index, std::int32_t value) override {
        if (index >= 256) {
            forgive("Storage index " + util::String::fromUnsigned(index) + " out of range");
            return;
        }
        if (index >= storage().size()) storage().resize(index + 1);
        storage()[index] = StorageEntry{value, true};
    }
    void writeCvtPixels(std::uint32_t index, std::int32_t value) override { cvt.at(index) = value; }
    void writeCvtFontUnits(std::uint32_t index, std::int32_t value) override { cvt.at(index) = value * 2; }
    std::int32_t readCvt(std::uint32_t index) override { return cvt.at(index); }
    std::uint32_t controlValueCount() override { return static_cast<std::uint32_t>(cvt.size()); }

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

    // The failure's message, or else the last report of the run (what the
    // machine accepts but says is wrong), or "".
    std::string outcome(std::vector<Ref<Instruction>> instructions, ProgramKind kind = GlyphProgram) {
        reports.clear();
        std::string message = failure(std::move(instructions), kind);
        if (message.empty() && !reports.empty()) message = reports.back();
        return message;
    }

    std::vector<std::string> reports;
    std::vector<std::int32_t> cvt = std::vector<std::int32_t>(8, 0);
};

// A point that has not moved yet, its unscaled coordinates equal to its
// original ones (the machine's unscaled scale is 1.0 unless a test sets it).
inline Machine::Point at(std::int32_t x, std::int32_t y, bool endOfContour = false) {
    Machine::Point p;
    p.x = p.originalX = p.unscaledX = x;
    p.y = p.originalY = p.unscaledY = y;
    p.endOfContour = endOfContour;
    return p;
}

// Moves a glyph-zone point along the freedom vector until its projection
// reaches target.
inline void moveTo(Machine& m, std::uint32_t index, std::int32_t target) {
    m.moveBy(1, index, std::int64_t{target} - m.projectCurrent(1, index));
}

template <class T, class... Args>
Ref<Instruction> op(Args&&... args) {
    return makeRef<T>(std::forward<Args>(args)...);
}

}  // namespace interpreter_testing
