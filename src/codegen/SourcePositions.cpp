#include "codegen/SourcePositions.h"

#include <algorithm>

CodePosition PositionTable::at(std::uint32_t offset) const {
    // Offsets grow along the table: each instruction's bytes follow the one
    // before it.
    auto found = std::lower_bound(entries_.begin(), entries_.end(), offset,
                                  [](const PositionEntry& entry, std::uint32_t o) { return entry.offset < o; });
    if (found == entries_.end() || found->offset != offset) return {};
    return found->position;
}
