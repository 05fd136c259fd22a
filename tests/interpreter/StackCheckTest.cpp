// The stack check before each instruction: every class, on a stack one value
// short of what its row of the instruction table says it pops, fails with
// the message of a pop from an empty stack and leaves the machine as it was.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "instructions/InstructionCases.h"
#include "interpreter/TestMachine.h"

namespace {

using namespace interpreter_testing;
using instruction_testing::cases;
using Stack = std::vector<std::int32_t>;

TEST(MachineStackCheck, EveryClassOnAStackOneShortFailsBeforeItPops) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.listing);
        TestMachine m;
        Stack values(static_cast<std::size_t>(c.pops), 0);
        if (c.extra == ExtraPops::Loop) {
            m.setLoop(2);
            values.resize(values.size() + 2, 0);
        }
        // One pair under the count, where two values are wanted.
        if (c.extra == ExtraPops::Pairs) values = {0, 0, 1};
        if (values.empty()) continue;
        values.erase(values.begin());
        for (std::int32_t v : values) m.push(v);

        EXPECT_EQ(m.failure({c.made.instruction}), "Stack empty");
        EXPECT_EQ(m.stack(), values);
        EXPECT_EQ(m.loop(), c.extra == ExtraPops::Loop ? 2 : 1);
    }
}

TEST(MachineStackCheck, LoopAndPairCountsOfNothingNeedOnlyTheFixedValues) {
    TestMachine m;
    m.glyphZone() = {Machine::Point{}};
    m.setLoop(0);
    EXPECT_EQ(m.failure({op<SHPIX>()}), "Stack empty");
    m.push(64);
    EXPECT_EQ(m.failure({op<SHPIX>()}), "");
    EXPECT_EQ(m.loop(), 1);
    m.push(-3);
    EXPECT_EQ(m.failure({op<DELTAP>(1)}), "");
    EXPECT_TRUE(m.stack().empty());
}

}  // namespace
