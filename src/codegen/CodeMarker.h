#pragma once
// A position in the instruction sequence of a CodeBlock: the point before the
// instruction at its index. Jump distances are measured between markers when
// the block is encoded, from the sizes the instructions have then.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "instructions/Instruction.h"
#include "util/Ref.h"

class CodeMarker : public util::Object {
public:
    using Sequence = std::vector<Ref<Instruction>>;

    // Not placed: as the end of a distance it stands for the end of the
    // sequence the distance starts in.
    CodeMarker() = default;
    CodeMarker(const CodeMarker&) = delete;
    CodeMarker& operator=(const CodeMarker&) = delete;

    bool isPlaced() const { return sequence_ != nullptr; }
    std::size_t index() const { return index_; }

    // The bytes of this marker's sequence from this marker up to `to` (to
    // the end when `to` is not placed); 0 when this marker is not placed.
    // Wraps around modulo 2^32, which no real program comes near.
    std::uint32_t distanceTo(const CodeMarker& to) const;

private:
    // Only a CodeBlock places markers, as placing one is a label with all
    // that a label does to the code around it.
    friend class CodeBlock;
    void place(const Sequence& sequence, std::size_t index) {
        sequence_ = &sequence;
        index_ = index;
    }
    // Called by the block that placed the marker when it goes away.
    void unplace() { sequence_ = nullptr; }
    bool isIn(const Sequence& sequence) const { return sequence_ == &sequence; }

    const Sequence* sequence_ = nullptr;
    std::size_t index_ = 0;
};
