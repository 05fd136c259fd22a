#pragma once
// Horizontal metrics, one per glyph, with the file's short form (trailing
// glyphs repeating the last advance width) expanded.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Table.h"
#include "util/Ref.h"

namespace OpenType {

class HheaTable;
class MaxpTable;

struct HorizontalMetric {
    std::uint16_t advanceWidth = 0;
    std::int16_t leftSideBearing = 0;

    bool operator==(const HorizontalMetric&) const = default;
};

class HmtxTable : public Table {
public:
    HmtxTable(Font* font, const MaxpTable& maxp, const HheaTable& hhea, const Ref<ByteBuffer>& data);
    // The rebuild; sets numberOfHMetrics in hhea.
    HmtxTable(Font* font, std::vector<HorizontalMetric> metrics, HheaTable& hhea);
    // The rebuild from any sequence of pointer-like glyph handles with metric().
    template <class Glyphs>
        requires(!std::is_same_v<Glyphs, std::vector<HorizontalMetric>>)
    HmtxTable(Font* font, const Glyphs& glyphs, HheaTable& hhea) : HmtxTable(font, metricsOf(glyphs), hhea) {}

    Ref<ByteBuffer> fileData() override;
    Tag tag() const override { return "hmtx"; }

    const std::vector<HorizontalMetric>& metrics() const { return metrics_; }
    // Glyphs beyond the list share the last entry.
    HorizontalMetric metric(std::uint32_t glyphIndex) const;

private:
    template <class Glyphs>
    static std::vector<HorizontalMetric> metricsOf(const Glyphs& glyphs) {
        std::vector<HorizontalMetric> metrics;
        metrics.reserve(glyphs.size());
        for (const auto& glyph : glyphs) metrics.push_back(glyph->metric());
        return metrics;
    }
    // Index of the first of the trailing entries that share the last
    // advance width: entries after it need no advance in the file.
    std::uint32_t fullMetricCount() const;

    std::vector<HorizontalMetric> metrics_;
};

}  // namespace OpenType
