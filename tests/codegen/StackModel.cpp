/*
 * Executes bytecode directly on a StackModel's stack and storage, one instruction at a time, until
 * the position reaches the end of the code. Run holds that position and throws Failure on the
 * first fault, which StackModel::run turns into a message. Neither stack nor storage is cleared
 * first, so results can be read afterwards and a second run carries on from them. Apart from that,
 * OptimiseScope swaps a global flag for its own lifetime.
 */
#include "StackModel.h"

#include <algorithm>

#include "util/Flags.h"

namespace {

struct Failure {
    std::string what;
};

class Run {
public:
    Run(StackModel& model, const std::vector<std::uint8_t>& code) : model_(model), code_(code) {}

    void all() {
        long steps = 0;
        while (pc_ < code_.size()) {
            // A backward jump whose condition never changes would otherwise hang the test.
            if (++steps > 10'000'000) throw Failure{"no end"};
            step();
        }
    }

    std::size_t pc() const { return pc_; }

private:
    std::uint8_t byteAt(std::size_t at) {
        if (at >= code_.size()) throw Failure{"push runs past the end"};
        return code_[at];
    }

    std::int32_t pop() {
        if (model_.stack.empty()) throw Failure{"stack underflow"};
        std::int32_t v = model_.stack.back();
        model_.stack.pop_back();
        return v;
    }
    void push(std::uint32_t v) { model_.stack.push_back(static_cast<std::int32_t>(v)); }

    void pushData(std::size_t count, bool words) {
        for (std::size_t i = 0; i < count; ++i) {
            if (words) {
                auto hi = byteAt(pc_), lo = byteAt(pc_ + 1);
                // Words come high byte first and are sign-extended, bytes are not: FF FF pushes
                // -1, FF pushes 255.
                push(static_cast<std::uint32_t>(std::int16_t((hi << 8) | lo)));
                pc_ += 2;
            } else {
                push(byteAt(pc_++));
            }
        }
    }

    void jump(std::size_t from, std::int32_t offset) {
        std::int64_t target = std::int64_t(from) + offset;
        // A target equal to the size is allowed: it ends the run, as a jump over the last body
        // does.
        if (target < 0 || target > std::int64_t(code_.size())) throw Failure{"jump out of the code"};
        pc_ = static_cast<std::size_t>(target);
    }

    void step() {
        std::size_t at = pc_;
        std::uint8_t op = code_[pc_++];
        // The count is in the opcode: B0 pushes one byte and B7 eight, B8 one word and BF eight.
        if (op >= 0xB0 && op <= 0xB7) return pushData(op - 0xAF, false);
        if (op >= 0xB8 && op <= 0xBF) return pushData(op - 0xB7, true);
        std::uint32_t a, b;
        switch (op) {
        case 0x40: return pushData(byteAt(pc_++), false);
        case 0x41: return pushData(byteAt(pc_++), true);
        case 0x20:
            a = pop();
            push(a);
            push(a);
            return;
        case 0x21: pop(); return;
        case 0x23:
            a = pop();
            b = pop();
            push(a);
            push(b);
            return;
        case 0x60:
            b = pop();
            a = pop();
            push(a + b);
            return;
        case 0x61:
            b = pop();
            a = pop();
            push(a - b);
            return;
        case 0x63: {
            // The product is formed in 64 bits, where two 32-bit factors cannot overflow: 128
            // times 192 gives 24576, and 384 after the division.
            std::int64_t y = pop(), x = pop();
            // The callers only multiply exact multiples of 64.
            push(static_cast<std::uint32_t>(static_cast<std::uint64_t>(x * y / 64)));
            return;
        }
        case 0x65:
            a = pop();
            push(0u - a);
            return;
        case 0x8B:
            b = pop();
            a = pop();
            push(std::max<std::int32_t>(a, b));
            return;
        case 0x8C:
            b = pop();
            a = pop();
            push(std::min<std::int32_t>(a, b));
            return;
        case 0x43: {
            std::int32_t index = pop();
            auto found = model_.storage.find(index);
            // Reading an unwritten slot is a failure rather than 0, so a loop that tests its
            // counter before setting it is caught.
            if (found == model_.storage.end()) throw Failure{"storage not written"};
            push(static_cast<std::uint32_t>(found->second));
            return;
        }
        case 0x42:
            a = pop();
            b = pop();
            model_.storage[std::int32_t(b)] = std::int32_t(a);
            return;
        case 0x1C: return jump(at, pop());
        case 0x79: {
            std::int32_t condition = pop(), offset = pop();
            if (condition == 0) jump(at, offset);
            return;
        }
        case 0x18: return;  // RTG, as filler
        default: throw Failure{"opcode " + std::to_string(op) + " not modelled"};
        }
    }

    StackModel& model_;
    const std::vector<std::uint8_t>& code_;
    std::size_t pc_ = 0;
};

}  // namespace

std::string StackModel::run(const std::vector<std::uint8_t>& code) {
    Run run(*this, code);
    try {
        run.all();
    } catch (const Failure& failure) {
        // The position is already past the opcode when an instruction fails: an underflow in a
        // one-byte instruction at byte 5 is reported at byte 6.
        return failure.what + " at byte " + std::to_string(run.pc());
    }
    return "";
}

std::vector<std::uint8_t> bytesOf(const Ref<OpenType::ByteBuffer>& buffer) {
    return {buffer->data(), buffer->data() + buffer->size()};
}

OptimiseScope::OptimiseScope(bool on) : saved_(util::optimiseFlag) {
    util::optimiseFlag = on;
}

OptimiseScope::~OptimiseScope() {
    util::optimiseFlag = saved_;
}
