// Deltas asked for in pixels: the instruction, base and shift chosen for a
// size and an amount, and the settings left out when they are in force.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "StackModel.h"
#include "codegen/CodeBlock.h"
#include "codegen/DeltaCall.h"
#include "instructions/Instructions.h"
#include "lang/ConstantExpression.h"
#include "parser/BuiltinFunction.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Arguments = std::vector<Ref<Expression>>;

const Position internal{nullptr, 0, 0};

Ref<Expression> u(std::int32_t value) { return makeRef<ConstantExpression>(nullptr, internal, Type::UInt, value); }
// A fixed constant from its 26.6 bits.
Ref<Expression> f(std::int32_t bits) { return makeRef<ConstantExpression>(nullptr, internal, Type::Fixed, bits); }

// A read of storage location 0: a value not known when compiling.
class StorageRead : public Expression {
public:
    StorageRead() : Expression(nullptr, internal) {}
    void generate(CodeBlock& block, bool wantResult) override {
        if (!wantResult) return;
        block.pushConstant(0);
        block.append(makeRef<RS>());
        block.stackEffect(1, 1);
    }
};

// A call of a user function 0 that returns a point; it may set anything.
class UserCall : public Expression {
public:
    UserCall() : Expression(nullptr, internal) {}
    void generate(CodeBlock& block, bool wantResult) override {
        block.pushConstant(0);
        block.append(makeRef<CALL>());
        block.stackEffect(1, wantResult ? 1 : 0);
        block.forgetGraphicsState();
    }
};

class Builtins {
public:
    Builtins() : functions_(createBuiltinFunctions(nullptr, internal)) {}

    // The first built-in of the name with that many parameters.
    void call(CodeBlock& block, const std::string& name, const Arguments& arguments) const {
        for (const Ref<FunctionDeclaration>& function : functions_)
            if (function->name().toStd() == name && function->parameters().size() == arguments.size())
                return function->emitCall(block, arguments);
        ADD_FAILURE() << "no built-in " << name;
    }

private:
    std::vector<Ref<FunctionDeclaration>> functions_;
};

const Builtins builtins;

Bytes code(bool optimise, const std::function<void(CodeBlock&)>& calls) {
    OptimiseScope scope(optimise);
    CodeBlock block(true);
    calls(block);
    return bytesOf(block.encode());
}

constexpr std::uint8_t SDB = 0x5E, SDS = 0x5F, DELTAP1 = 0x5D, DELTAP2 = 0x71, DELTAP3 = 0x72, DELTAC1 = 0x73;

TEST(DeltaCall, PicksTheShiftBaseAndInstructionThatGiveTheStepExactly) {
    constexpr std::optional<std::uint32_t> none;
    struct {
        std::uint32_t ppem;
        std::int32_t shift;  // 64ths of a pixel
        std::optional<std::uint32_t> knownBase, knownShift;
        DeltaPlan plan;
    } cases[] = {
        // The defaults, base 9 and 1/8 pixel, wherever they do.
        {12, 8, none, none, {9, 3, 1, 0x38}},
        {13, -16, none, none, {9, 3, 1, 0x46}},
        {9, -8, none, none, {9, 3, 1, 0x07}},
        {24, 64, none, none, {9, 3, 1, 0xFF}},
        {25, 64, none, none, {9, 3, 2, 0x0F}},
        {56, -64, none, none, {9, 3, 3, 0xF0}},
        // Past the defaults' 48 sizes, and below them.
        {57, 32, none, none, {57, 3, 1, 0x0B}},
        {200, 8, none, none, {153, 3, 3, 0xF8}},
        {8, 8, none, none, {0, 3, 1, 0x88}},
        {1, 512, none, none, {0, 0, 1, 0x1F}},
        {65535, 8, none, none, {65529, 3, 1, 0x68}},
        // Steps other than 1/8: the one nearest 3 that gives the amount.
        {12, 1, none, none, {9, 6, 1, 0x38}},
        {12, -7, none, none, {9, 6, 1, 0x31}},
        {12, 10, none, none, {9, 5, 1, 0x3C}},
        {12, 128, none, none, {9, 2, 1, 0x3F}},
        {12, -192, none, none, {9, 1, 1, 0x32}},
        {12, 320, none, none, {9, 0, 1, 0x3C}},
        // Settings in force are kept whenever they reach the size and give
        // the amount.
        {21, 32, 20u, 1u, {20, 1, 1, 0x18}},
        {12, 8, 12u, 6u, {12, 6, 1, 0x0F}},
        {67, 8, 20u, none, {20, 3, 3, 0xF8}},
        {68, 8, 20u, none, {57, 3, 1, 0xB8}},
        {12, 8, 13u, none, {9, 3, 1, 0x38}},
        {12, 64, none, 6u, {9, 3, 1, 0x3F}},
        {12, 8, none, 7u, {9, 3, 1, 0x38}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ppem) + " ppem, " + std::to_string(c.shift) + "/64");
        const DeltaPlan plan = planDelta(c.ppem, c.shift, c.knownBase, c.knownShift);
        EXPECT_EQ(plan.base, c.plan.base);
        EXPECT_EQ(plan.shift, c.plan.shift);
        EXPECT_EQ(plan.instruction, c.plan.instruction);
        EXPECT_EQ(plan.argument, c.plan.argument);
    }
}

TEST(DeltaCall, GivesOnlyWholeStepsUpToEightPixels) {
    std::vector<std::int32_t> given;
    for (std::int32_t shift = -600; shift <= 600; ++shift)
        if (deltaCanShift(shift)) given.push_back(shift);
    // Eight values of each of the seven steps, the overlaps counted once:
    // 8 + 6 * 4 on each side.
    EXPECT_EQ(given.size(), 64u);
    for (std::int32_t shift : {1, 8, 10, 16, 20, 28, 320, 512, -1, -512}) EXPECT_TRUE(deltaCanShift(shift)) << shift;
    for (std::int32_t shift : {0, 9, 11, 17, 18, 36, 513, 520, -9, -576}) EXPECT_FALSE(deltaCanShift(shift)) << shift;
}

TEST(DeltaCall, SetsTheBaseAndShiftUnlessTheyAreInForce) {
    auto delta = [](std::uint32_t point, std::uint32_t ppem, std::int32_t shift) {
        return [=](CodeBlock& b) {
            builtins.call(b, "deltaPoint",
                          {u(static_cast<std::int32_t>(point)), u(static_cast<std::int32_t>(ppem)), f(shift)});
        };
    };
    auto twice = [&](const std::function<void(CodeBlock&)>& between) {
        return [=](CodeBlock& b) {
            delta(3, 12, 8)(b);
            between(b);
            delta(4, 13, -16)(b);
        };
    };
    struct {
        const char* what;
        bool optimise;
        std::function<void(CodeBlock&)> calls;
        Bytes expected;
    } cases[] = {
        // No program knows the settings at its start.
        {"one", true, delta(3, 12, 8), {0xB4, 0x38, 3, 1, 3, 9, SDB, SDS, DELTAP1}},
        {"one, plain", false, delta(3, 12, 8),
         {0xB0, 0x38, 0xB0, 3, 0xB0, 9, SDB, 0xB0, 3, SDS, 0xB0, 1, DELTAP1}},
        {"two", true, twice([](CodeBlock&) {}), {0xB7, 0x46, 4, 1, 0x38, 3, 1, 3, 9, SDB, SDS, DELTAP1, DELTAP1}},
        {"two, plain", false, twice([](CodeBlock&) {}),
         {0xB0, 0x38, 0xB0, 3, 0xB0, 9, SDB, 0xB0, 3, SDS, 0xB0, 1, DELTAP1,
          0xB0, 0x46, 0xB0, 4, 0xB0, 9, SDB, 0xB0, 3, SDS, 0xB0, 1, DELTAP1}},
        // A jump target or a function of the user's may have changed them.
        {"two around a label", true, twice([](CodeBlock& b) { b.placeLabel(); }),
         {0xB4, 0x38, 3, 1, 3, 9, SDB, SDS, DELTAP1, 0xB4, 0x46, 4, 1, 3, 9, SDB, SDS, DELTAP1}},
        {"two around a call", true, twice([](CodeBlock& b) { UserCall().generate(b, false); }),
         {0x40, 11, 0x46, 4, 1, 3, 9, 0, 0x38, 3, 1, 3, 9, SDB, SDS, DELTAP1, 0x2B, SDB, SDS, DELTAP1}},
        // The point comes from a call: the settings follow it.
        {"a point from a call", true,
         [&](CodeBlock& b) {
             delta(3, 12, 8)(b);
             builtins.call(b, "deltaPoint", {makeRef<UserCall>(), u(13), f(-16)});
         },
         {0xB6, 0x46, 0, 0x38, 3, 1, 3, 9, SDB, SDS, DELTAP1, 0x2B, 0xB2, 1, 3, 9, SDB, SDS, DELTAP1}},
        // The user's own settings, when they serve.
        {"after the user's settings", true,
         [&](CodeBlock& b) {
             builtins.call(b, "setDeltaBase", {u(20)});
             builtins.call(b, "setDeltaShift", {u(1)});
             delta(5, 21, 32)(b);
         },
         {0xB4, 0x18, 5, 1, 1, 20, SDB, SDS, DELTAP1}},
        {"after settings that do not serve", true,
         [&](CodeBlock& b) {
             builtins.call(b, "setDeltaBase", {u(40)});
             builtins.call(b, "setDeltaShift", {u(0)});
             delta(5, 12, 8)(b);
         },
         {0xB6, 0x38, 5, 1, 3, 9, 0, 40, SDB, SDS, SDB, SDS, DELTAP1}},
        {"after a base not known", true,
         [&](CodeBlock& b) {
             builtins.call(b, "setDeltaShift", {u(3)});
             builtins.call(b, "setDeltaBase", {makeRef<StorageRead>()});
             delta(5, 12, 8)(b);
         },
         {0xB5, 0x38, 5, 1, 9, 0, 3, SDS, 0x43, SDB, SDB, DELTAP1}},
        // The base wraps at 16 bits as the interpreter keeps it; a shift
        // past 6 is refused by SDS and leaves nothing known.
        {"after a base of 65545", true,
         [&](CodeBlock& b) {
             builtins.call(b, "setDeltaBase", {u(65545)});
             builtins.call(b, "setDeltaShift", {u(7)});
             delta(5, 12, 8)(b);
         },
         {0xB5, 0x38, 5, 1, 3, 7, 9, 0xB9, 0x01, 0x00, 0x40, 0x00, 0x63, 0x60, SDB, SDS, SDS, DELTAP1}},
        {"a control value", true,
         [](CodeBlock& b) { builtins.call(b, "deltaCVT", {u(2), u(12), f(1)}); },
         {0xB4, 0x38, 2, 1, 6, 9, SDB, SDS, DELTAC1}},
        {"DELTAP2 and DELTAP3", true,
         [&](CodeBlock& b) {
             delta(3, 30, 64)(b);
             delta(3, 50, -8)(b);
         },
         {0xB7, 0x97, 3, 1, 0x5F, 3, 1, 3, 9, SDB, SDS, DELTAP2, DELTAP3}},
    };
    for (auto& c : cases) EXPECT_EQ(code(c.optimise, c.calls), c.expected) << c.what;
}

TEST(DeltaCall, LeavesTheSettingsItMadeKnown) {
    OptimiseScope scope(true);
    CodeBlock block(true);
    EXPECT_FALSE(block.knowledge(DeltaSetting::base).known);
    EXPECT_FALSE(block.knowledge(DeltaSetting::shift).known);
    builtins.call(block, "deltaPoint", {u(3), u(70), f(2)});
    EXPECT_TRUE(block.knowledge(DeltaSetting::base).known);
    EXPECT_EQ(block.knowledge(DeltaSetting::base).value, 57u);
    EXPECT_EQ(block.knowledge(DeltaSetting::shift).value, 5u);
    EXPECT_EQ(block.depth(), 0);
    block.forgetGraphicsState();
    EXPECT_FALSE(block.knowledge(DeltaSetting::base).known);
    EXPECT_FALSE(block.knowledge(DeltaSetting::shift).known);
}

}  // namespace
