#pragma once
// Marks the code appended to a block while it lives as made at a place in
// the source, for the blocks that note it (CodeBlock::recordsPositions);
// others pay one test. Nested marks win while they live, so an instruction
// is made by the innermost expression or statement generating it.

#include "codegen/CodeBlock.h"
#include "source/Token.h"

class MadeAt {
public:
    MadeAt(CodeBlock& block, const Position& position) {
        if (!block.recordsPositions() || position.isInternal()) return;
        block_ = &block;
        // A token's column is one past its first character's.
        const auto column = static_cast<std::uint32_t>(position.column > 1 ? position.column - 1 : 1);
        previous_ = block.madeAt({static_cast<std::uint32_t>(position.line), column});
    }
    ~MadeAt() {
        if (block_) block_->madeAt(previous_);
    }
    MadeAt(const MadeAt&) = delete;
    MadeAt& operator=(const MadeAt&) = delete;

private:
    CodeBlock* block_ = nullptr;
    CodePosition previous_;
};
