#pragma once
// The values a PushInstruction pushes: constants, and jump distances whose
// value is only known once the sizes of the instructions between their two
// markers are settled.

#include <cstdint>
#include <vector>

#include "codegen/CodeMarker.h"
#include "util/Ref.h"

class PushValue : public util::Object {
public:
    // The 16 bits that are pushed, read as signed.
    virtual std::int16_t value() const = 0;
    // Pushed as one byte rather than as a word.
    virtual bool fitsInByte() const = 0;
    // Settles the encoding from the sizes the instructions have now.
    virtual void relax() = 0;
    // Whether relax can change the encoding: a push of thousands of
    // function numbers past a byte need not ask, for each, what the push
    // would be with it as a byte.
    virtual bool mayRelax() const { return false; }
    // Told, as the push is encoded, the offset of the value's byte or word
    // in the block's bytes.
    virtual void placedAt(std::uint32_t) const {}
};

// A storage index or function number in code made before the numbers are
// assigned: the offset of its byte in the encoded code, and where the number
// will be.
struct AssignedNumber {
    std::uint32_t offset;
    const int* number;
};

// Such a number, pushed as a byte: the code around it is encoded with a 0
// there, and the number is written in once it is known. Only numbers of 0 to
// 255 keep that encoding; whoever writes them in makes sure they are.
class AssignedNumberPushValue final : public PushValue {
public:
    AssignedNumberPushValue(const int& number, std::vector<AssignedNumber>& placed)
        : number_(number), placed_(placed) {}

    std::int16_t value() const override { return 0; }
    bool fitsInByte() const override { return true; }
    void relax() override {}
    void placedAt(std::uint32_t offset) const override { placed_.push_back({offset, &number_}); }

private:
    const int& number_;
    std::vector<AssignedNumber>& placed_;
};

class ConstantPushValue final : public PushValue {
public:
    explicit ConstantPushValue(std::int32_t value) : value_(value) {}

    // The low 16 bits; wider constants are built by CodeBlock::pushConstant.
    std::int16_t value() const override;
    // 0 to 255.
    bool fitsInByte() const override;
    void relax() override {}

private:
    std::int32_t value_;
};

class JumpDistancePushValue final : public PushValue {
public:
    // base plus the bytes from `from` to `to` (forward), or base minus them.
    // The markers may be placed after the value is pushed; an absent marker
    // counts as one that is never placed.
    JumpDistancePushValue(Ref<CodeMarker> from, Ref<CodeMarker> to, bool forward, std::int16_t base);

    // Computed from the sizes the instructions have now, in 16 bits.
    std::int16_t value() const override;
    // False until relax has seen the value fit; then true for good.
    bool fitsInByte() const override { return byte_; }
    // Sets the byte flag when the value is 0 to 255. The flag is never
    // cleared: sizes only shrink under relaxation, so a forward distance
    // only gets shorter and a backward one with base 1 stays at most 1.
    void relax() override;
    bool mayRelax() const override { return true; }

private:
    Ref<CodeMarker> from_;
    Ref<CodeMarker> to_;
    bool forward_;
    std::int16_t base_;
    bool byte_ = false;
};
