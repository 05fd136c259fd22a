/*
 * Works out the 16 bits a pushed value stands for and whether one byte holds them; a jump distance
 * counts as a word until relax finds it fits.
 */
#include "codegen/PushValue.h"

#include <utility>

std::int16_t ConstantPushValue::value() const {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value_));
}

bool ConstantPushValue::fitsInByte() const {
    // Tested after the cut to 16 bits, so 65541 counts as 5 and fits.
    std::int16_t v = value();
    return v >= 0 && v <= 255;
}

JumpDistancePushValue::JumpDistancePushValue(Ref<CodeMarker> from, Ref<CodeMarker> to, bool forward,
                                             std::int16_t base)
    : from_(std::move(from)), to_(std::move(to)), forward_(forward), base_(base) {}

std::int16_t JumpDistancePushValue::value() const {
    static const CodeMarker unplaced;
    std::uint32_t distance = from_ ? from_->distanceTo(to_ ? *to_ : unplaced) : 0;
    std::uint32_t base = static_cast<std::uint16_t>(base_);
    // Unsigned wrap-around carries backward jumps: base 1 minus 10 bytes is 0xFFFFFFF7, which the
    // cut turns into -9.
    std::uint32_t result = forward_ ? base + distance : base - distance;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(result));
}

void JumpDistancePushValue::relax() {
    std::int16_t v = value();
    if (v >= 0 && v <= 255) byte_ = true;
}
