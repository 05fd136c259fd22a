#pragma once
// How a call of a built-in function becomes code: the instruction's
// operands, the zone pointer and reference point settings it needs (left out
// when already in force), the instruction itself with its stack effect, and
// what the instruction did to the reference points. The parser declares the
// built-ins as functions of the language and hands each call's arguments
// over as code values.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "codegen/CodeBlock.h"
#include "instructions/Instruction.h"
#include "util/Ref.h"

class CodeValue;

// The arguments of one call, numbered from 1.
class BuiltinArguments {
public:
    virtual ~BuiltinArguments() = default;
    // Null for 0 and for a number past the last argument.
    virtual CodeValue* argument(int number) const = 0;
};

class BuiltinCall : public util::Object {
public:
    // An argument that is a point number.
    struct PointArgument {
        int argument;
        // The zone pointer through which the instruction finds the point's
        // zone; none for an instruction that always works on the glyph.
        std::optional<GraphicsStateSlot> zone;
    };

    // Argument numbers count from 1; 0 means none.
    struct Recipe {
        // Generated first, in this order: the instruction's own operands,
        // pushed in the reverse of the order in which it pops them.
        std::vector<int> pushed{};
        // A DELTA instruction's pair count, pushed after the operands, which
        // hold that many pairs.
        int pairs = 0;
        // The arguments that set the zone pointers and reference points.
        int zp0 = 0, zp1 = 0, zp2 = 0, rp0 = 0, rp1 = 0, rp2 = 0;
        // A zone pointer that must be the glyph zone whatever the arguments.
        std::optional<GraphicsStateSlot> glyphZone{};
        // The arguments that rp0, rp1 and rp2 hold afterwards.
        int recordRp0 = 0, recordRp1 = 0, recordRp2 = 0;
        // The moved point of a move whose opcode plus rp0Increment is its
        // variant that also sets rp0 to that point.
        int movedPoint = 0;
        std::uint8_t rp0Increment = 0;
        // What the arguments are to the font, for the checks against it:
        // the point numbers, and the indices of control values.
        std::vector<PointArgument> points{};
        std::vector<int> controlValues{};
        // The arguments that the delta base and shift hold afterwards.
        int deltaBase = 0, deltaShift = 0;
    };

    // An argument that its type lets through but the call cannot take.
    struct ArgumentProblem {
        int argument;
        std::string message;
    };

    explicit BuiltinCall(Recipe recipe) : recipe_(std::move(recipe)) {}
    ~BuiltinCall() override = default;

    // Appends one call; the arguments' types have matched the parameters.
    virtual void emit(CodeBlock& block, const BuiltinArguments& arguments) const;
    // The first argument the call refuses, with the error that says why,
    // for the check of the call; nothing for a call it can make. Most
    // built-ins take whatever their types allow.
    virtual std::optional<ArgumentProblem> argumentProblem(const BuiltinArguments& arguments) const;

    const Recipe& recipe() const { return recipe_; }
    // The argument that sets the zone pointer; 0 when the call leaves it as
    // it is or sets it to the glyph zone (glyphZone).
    int zoneArgument(GraphicsStateSlot slot) const;

protected:
    // A fresh instruction object for one call.
    virtual Ref<Instruction> makeInstruction() const = 0;

private:
    // The instruction table's counts for the opcode, with what a call adds.
    void recordStackEffect(CodeBlock& block, std::uint8_t opcode) const;

    Recipe recipe_;
};

// A built-in whose instruction is an Op made from the given flags.
template <class Op, class... Flags>
class InstructionCall final : public BuiltinCall {
public:
    InstructionCall(Recipe recipe, Flags... flags) : BuiltinCall(std::move(recipe)), flags_(flags...) {}

protected:
    Ref<Instruction> makeInstruction() const override {
        return std::apply([](Flags... flags) -> Ref<Instruction> { return makeRef<Op>(flags...); }, flags_);
    }

private:
    std::tuple<Flags...> flags_;
};

template <class Op, class... Flags>
Ref<BuiltinCall> builtinCall(BuiltinCall::Recipe recipe, Flags... flags) {
    return makeRef<InstructionCall<Op, Flags...>>(std::move(recipe), flags...);
}
