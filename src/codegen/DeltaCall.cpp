/*
 * Turns a call that shifts one point or one control value at one size into a single DELTAP or
 * DELTAC instruction, all chosen at compile time. Sizes are in pixels per em and shifts in 64ths
 * of a pixel. argumentProblem words the errors for arguments that no delta can serve, and emit
 * repeats the same tests silently before generating. emit hands the block's knowledge of delta
 * base and shift to planDelta, which prefers settings already in force, then pushes the operands
 * and makes the settings just before the instruction.
 */
#include "codegen/DeltaCall.h"

#include <algorithm>
#include <cstdlib>

#include "codegen/CodeValue.h"
#include "instructions/PointInstructions.h"
#include "util/Flags.h"

namespace {

// First choices when nothing usable is known, not values assumed to be in force: emit still passes
// the plan through setDeltaSetting.
constexpr std::uint32_t defaultBase = 9;
constexpr std::uint32_t defaultShift = 3;
// Each instruction reaches sixteen sizes, the three together 48.
constexpr std::uint32_t sizesPerInstruction = 16;
constexpr std::uint32_t sizesReached = 3 * sizesPerInstruction;
// A delta moves by 1 to 8 steps; the largest step, at shift 0, is a pixel.
constexpr std::uint32_t mostSteps = 8;
constexpr std::uint32_t onePixel = 64;

std::uint32_t magnitude(std::int32_t value) {
    // Subtracting as unsigned keeps the most negative value defined: it gives 2^31.
    return value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
}

// The step of a shift, in 64ths of a pixel.
std::uint32_t stepOf(std::uint32_t shift) { return onePixel >> shift; }

// Needs a shift of at most 6, since a larger one makes the step 0 and the remainder divides by it.
// An amount of 0 passes, so callers must rule it out first.
bool shiftGives(std::uint32_t shift, std::uint32_t amount) {
    return amount % stepOf(shift) == 0 && amount / stepOf(shift) <= mostSteps;
}

// 0.140625, -8, 0.5: 64ths of a pixel exactly, as a decimal.
std::string pixelsText(std::int32_t value) {
    const std::uint32_t amount = magnitude(value);
    std::string text = std::to_string(amount / onePixel);
    // The sign is added by hand because the whole part of -0.5 is 0 and would lose it.
    if (value < 0) text.insert(text.begin(), '-');
    // A 64th is 0.015625: six digits hold every fraction.
    std::uint32_t millionths = (amount % onePixel) * 15625u;
    if (millionths == 0) return text;
    std::string digits = std::to_string(millionths);
    // Leading zeros keep the place value: 1/64 gives 15625, which becomes 015625 and prints as
    // 0.015625.
    digits.insert(0, 6 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    return text + "." + digits;
}

const char* const whatDeltasGive = "1 to 8 steps of 1/64, 1/32, 1/16, 1/8, 1/4, 1/2 or 1 pixel, either way";

}  // namespace

bool deltaCanShift(std::int32_t shift) {
    const std::uint32_t amount = magnitude(shift);
    if (amount == 0) return false;
    for (std::uint32_t s = 0; s <= 6; ++s)
        if (shiftGives(s, amount)) return true;
    return false;
}

// Expects a shift that deltaCanShift accepts. For 12 pixels per em and +32 with nothing known, it
// gives base 9, shift 3, instruction 1 and argument 59.
DeltaPlan planDelta(std::uint32_t ppem, std::int32_t shift, std::optional<std::uint32_t> knownBase,
                    std::optional<std::uint32_t> knownShift) {
    DeltaPlan plan{};
    const std::uint32_t amount = magnitude(shift);
    // The first comparison keeps the unsigned subtraction from wrapping when the known base lies
    // above the size.
    if (knownBase && *knownBase <= ppem && ppem - *knownBase < sizesReached)
        plan.base = *knownBase;
    else if (ppem < defaultBase)
        plan.base = 0;
    else
        plan.base = ppem - (ppem - defaultBase) % sizesReached;
    if (knownShift && *knownShift <= 6 && shiftGives(*knownShift, amount)) {
        plan.shift = *knownShift;
    } else {
        // The shifts that give the amount are a run: finer ones down to the
        // one whose step divides it, coarser ones up to the one that needs
        // at most eight steps. The default's neighbours are tried outwards.
        plan.shift = defaultShift;
        // Tries shifts 3, 4, 2, 5, 1, 6, 0 in that order. An amount of 12 is no multiple of the
        // step 8 at shift 3, so shift 4 is taken, with 3 steps of 4.
        for (std::uint32_t distance = 0; distance <= 6; ++distance) {
            if (defaultShift + distance <= 6 && shiftGives(defaultShift + distance, amount)) {
                plan.shift = defaultShift + distance;
                break;
            }
            if (distance <= defaultShift && shiftGives(defaultShift - distance, amount)) {
                plan.shift = defaultShift - distance;
                break;
            }
        }
    }
    const std::uint32_t over = ppem - plan.base;
    plan.instruction = static_cast<int>(over / sizesPerInstruction) + 1;
    const std::uint32_t steps = amount / stepOf(plan.shift);
    // Low nibble 0 to 7 are -8 to -1 steps, 8 to 15 are +1 to +8.
    const std::uint32_t nibble = shift < 0 ? mostSteps - steps : steps + 7;
    // The high nibble is the size's offset within the instruction's sixteen. Offset 3 with +4
    // steps is 3 and 11, making 59; with -4 steps it is 3 and 4, making 52.
    plan.argument = (over % sizesPerInstruction) << 4 | nibble;
    return plan;
}

// Argument 1 is the target either way: a control value for DELTAC, or a point in the zone of zp0
// for DELTAP.
DeltaCall::DeltaCall(std::string name, bool controlValue)
    : BuiltinCall(controlValue ? Recipe{.controlValues = {1}} : Recipe{.points = {{1, GraphicsStateSlot::zp0}}}),
      name_(std::move(name)),
      controlValue_(controlValue) {}

std::optional<BuiltinCall::ArgumentProblem> DeltaCall::argumentProblem(const BuiltinArguments& arguments) const {
    const CodeValue* ppem = arguments.argument(2);
    const CodeValue* shift = arguments.argument(3);
    // An absent argument gets no message here, and emit generates nothing for it.
    if (!ppem || !shift) return std::nullopt;
    const std::string function = "\"" + name_ + "\"";
    const std::string sizes =
        std::to_string(deltaSmallestPpem) + "u to " + std::to_string(deltaLargestPpem) + "u pixels per em";
    if (!ppem->isConstant())
        return ArgumentProblem{2, "Error: the size of " + function +
                                      " must be a constant: its delta is chosen when compiling, for one size from " +
                                      sizes + "."};
    const auto size = static_cast<std::uint32_t>(ppem->constantValue());
    if (size < deltaSmallestPpem || size > deltaLargestPpem)
        return ArgumentProblem{2, "Error: no delta acts at " + std::to_string(size) + " pixels per em: " +
                                      function + " takes a size from " + sizes + "."};
    if (!shift->isConstant())
        return ArgumentProblem{3, "Error: the shift of " + function +
                                      " must be a constant: its delta is chosen when compiling, " +
                                      whatDeltasGive + "."};
    const std::int32_t value = shift->constantValue();
    if (deltaCanShift(value)) return std::nullopt;
    const std::string refused = "Error: no delta shifts by " + pixelsText(value) + " pixels: " + function;
    const std::uint32_t amount = magnitude(value);
    if (amount == 0) return ArgumentProblem{3, refused + " takes " + whatDeltasGive + "."};
    if (amount > mostSteps * onePixel)
        return ArgumentProblem{3, refused + " takes at most 8 pixels either way, in 1 to 8 steps of 1/64, 1/32, "
                                            "1/16, 1/8, 1/4, 1/2 or 1 pixel."};
    // Between 8/64 and 8 pixels every gap has a shift on each side.
    std::int32_t below = value, above = value;
    // One step away from zero, so below moves towards zero and above away from it. Both searches
    // end, as 1 to 8 and 512 can all be given. For 100 they stop at 96 and 112, reported as 1.5
    // and 1.75.
    const std::int32_t way = value < 0 ? -1 : 1;
    while (!deltaCanShift(below)) below -= way;
    while (!deltaCanShift(above)) above += way;
    return ArgumentProblem{3, refused + " takes " + whatDeltasGive + "; the nearest are " +
                                  pixelsText(std::min(below, above)) + " and " + pixelsText(std::max(below, above)) +
                                  "."};
}

Ref<Instruction> DeltaCall::makeInstruction() const { return deltaInstruction(1); }

Ref<Instruction> DeltaCall::deltaInstruction(int n) const {
    if (controlValue_) return makeRef<DELTAC>(n);
    return makeRef<DELTAP>(n);
}

void DeltaCall::emit(CodeBlock& block, const BuiltinArguments& arguments) const {
    // A refused call has had its error; nothing is made of it.
    CodeValue* target = arguments.argument(1);
    const CodeValue* ppem = arguments.argument(2);
    const CodeValue* shift = arguments.argument(3);
    if (!target || !ppem || !shift || !ppem->isConstant() || !shift->isConstant()) return;
    const auto size = static_cast<std::uint32_t>(ppem->constantValue());
    if (size < deltaSmallestPpem || size > deltaLargestPpem || !deltaCanShift(shift->constantValue())) return;
    auto known = [&](DeltaSetting setting) -> std::optional<std::uint32_t> {
        const CodeBlock::DeltaKnowledge& knowledge = block.knowledge(setting);
        // Without the optimise flag the knowledge is withheld, so the plan depends on the size and
        // shift alone.
        if (!util::optimiseFlag || !knowledge.known) return std::nullopt;
        return knowledge.value;
    };
    // Planned before the target's code because the argument, which depends on base and shift, has
    // to lie beneath the target on the stack.
    const DeltaPlan plan =
        planDelta(size, shift->constantValue(), known(DeltaSetting::base), known(DeltaSetting::shift));
    block.pushConstant(static_cast<std::int32_t>(plan.argument));
    target->generate(block, true);
    // After the target's code, which may have called a function that set
    // them: a setting it left unknown is made again.
    block.setDeltaSetting(DeltaSetting::base, plan.base);
    block.setDeltaSetting(DeltaSetting::shift, plan.shift);
    // The count of argument and target pairs, which the instruction pops first.
    block.pushConstant(1);
    block.append(deltaInstruction(plan.instruction));
    // Pops the count, the target and the argument.
    block.stackEffect(3, 0);
}
