#pragma once
// The grid-fitting and scan-conversion table (version 0): for each range of
// sizes up to maxPPEM, whether to grid-fit and whether to grey-scale.

#include "OpenType/Table.h"

#include <cstdint>
#include <vector>

namespace OpenType {

struct GaspRange {
    std::uint16_t maxPPEM = 0;
    // Bit 0 grid-fit, bit 1 grey-scale; 0 to 3 are valid.
    std::int32_t behaviour = 0;
};

class GaspTable : public Table {
public:
    // Checks the ranges (not empty, ending at 0xFFFF, increasing, valid
    // behaviours) and throws on the first problem.
    GaspTable(Font* font, const std::vector<GaspRange>& ranges);

    Ref<ByteBuffer> fileData() override;
    Tag tag() const override { return Tag("gasp"); }

    const std::vector<GaspRange>& ranges() const { return ranges_; }

private:
    std::vector<GaspRange> ranges_;
};

}  // namespace OpenType
