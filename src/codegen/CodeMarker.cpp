/*
 * Measures a jump by summing instruction sizes afresh on each call, so pushes relaxed meanwhile
 * shorten it.
 */
#include "codegen/CodeMarker.h"

#include <algorithm>

std::uint32_t CodeMarker::distanceTo(const CodeMarker& to) const {
    if (!sequence_) return 0;
    std::size_t end = to.isPlaced() ? std::min(to.index_, sequence_->size()) : sequence_->size();
    std::uint32_t bytes = 0;
    // A target at or before the start yields 0.
    for (std::size_t i = index_; i < end; ++i) bytes += static_cast<std::uint32_t>((*sequence_)[i]->size());
    return bytes;
}
