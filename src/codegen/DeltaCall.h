#pragma once
// deltaPoint and deltaCVT: a point moved, or a control value changed, by a
// number of pixels at exactly one size. The compiler packs what a delta
// instruction takes by hand: it picks the delta shift whose step gives the
// amount exactly, a delta base from which the size is in reach, and the one
// of the three instructions whose sixteen sizes hold it. Size and amount
// are therefore constants, checked when the call is.

#include <cstdint>
#include <optional>
#include <string>

#include "codegen/BuiltinCall.h"

// A delta instruction and the settings it runs with.
struct DeltaPlan {
    std::uint32_t base;      // the delta base (SDB)
    std::uint32_t shift;     // the delta shift (SDS): steps of 1/2^shift pixel
    int instruction;         // 1, 2 or 3: DELTAP1 ... DELTAP3, or DELTAC1 ...
    std::uint32_t argument;  // the size over the instruction's first, and the steps
};

// The sizes a delta reaches: the delta base is 16 bits, and no size is 0.
constexpr std::uint32_t deltaSmallestPpem = 1;
constexpr std::uint32_t deltaLargestPpem = 65535;

// Whether a delta can give shift (in 64ths of a pixel): 1 to 8 steps of
// 1/64, 1/32, ... 1 pixel, either way.
bool deltaCanShift(std::int32_t shift);

// The plan for a size and a shift that deltas reach. Settings known to be
// in force are kept when they do; otherwise the base is the interpreter's
// default 9, or the size 48 sizes up or down from it that reaches the size
// (0 below 9), and the shift the one nearest the default 3 that gives the
// amount exactly.
DeltaPlan planDelta(std::uint32_t ppem, std::int32_t shift, std::optional<std::uint32_t> knownBase,
                    std::optional<std::uint32_t> knownShift);

// Arguments: 1 the point or control value, 2 the size in pixels per em, 3
// the shift in pixels.
class DeltaCall final : public BuiltinCall {
public:
    // The name is the built-in's, for its messages.
    DeltaCall(std::string name, bool controlValue);

    void emit(CodeBlock& block, const BuiltinArguments& arguments) const override;
    std::optional<ArgumentProblem> argumentProblem(const BuiltinArguments& arguments) const override;

protected:
    // The instruction for the first sixteen sizes over the base; a call
    // picks the one its size needs.
    Ref<Instruction> makeInstruction() const override;

private:
    Ref<Instruction> deltaInstruction(int n) const;

    std::string name_;
    bool controlValue_;
};
