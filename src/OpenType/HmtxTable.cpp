/*
 * Expands hmtx to one metric per glyph when reading and shortens it again when writing. Reading
 * depends on maxp for the glyph count and hhea for the number of full entries. In a rebuild the
 * dependence turns round: the count is worked out from the metrics and stored in hhea, by the same
 * fullMetricCount that fileData uses, so both tables describe the same layout.
 */
#include "OpenType/HmtxTable.h"

#include <utility>

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/HheaTable.h"
#include "OpenType/MaxpTable.h"

namespace OpenType {

HmtxTable::HmtxTable(Font* font, const MaxpTable& maxp, const HheaTable& hhea, const Ref<ByteBuffer>& data)
    : Table(font) {
    std::uint16_t full = hhea.numberOfHMetrics();
    // At least one full entry is needed, because the glyphs after the full ones take their advance
    // from the last of them.
    if (full == 0) throw Exception("Invalid number of full horizontal metrics: 0");
    std::uint16_t glyphs = maxp.numGlyphs();
    if (glyphs < full) throw Exception("More horizontal metrics than glyphs");
    ByteReader reader(data);
    metrics_.reserve(glyphs);
    for (std::uint32_t i = 0; i < full; ++i) {
        HorizontalMetric metric;
        metric.advanceWidth = reader.readU16();
        metric.leftSideBearing = reader.readS16();
        metrics_.push_back(metric);
    }
    std::uint16_t lastAdvance = metrics_.back().advanceWidth;
    for (std::uint32_t i = full; i < glyphs; ++i) metrics_.push_back({lastAdvance, reader.readS16()});
    if (!reader.atEnd()) warn("Table extends beyond data");
}

HmtxTable::HmtxTable(Font* font, std::vector<HorizontalMetric> metrics, HheaTable& hhea)
    : Table(font), metrics_(std::move(metrics)) {
    hhea.setNumberOfHMetrics(metrics_.empty() ? 0 : static_cast<std::uint16_t>(fullMetricCount() + 1));
}

std::uint32_t HmtxTable::fullMetricCount() const {
    // Walks back while the entry before has the last advance. Advances 500, 600, 600, 600 give
    // index 1, so hhea gets 2 and the file holds two full entries and two bare bearings, 12 bytes
    // instead of 16. The list must not be empty, or size minus one would wrap; both callers check.
    auto k = static_cast<std::uint32_t>(metrics_.size() - 1);
    while (k > 0 && metrics_[k - 1].advanceWidth == metrics_.back().advanceWidth) --k;
    return k;
}

HorizontalMetric HmtxTable::metric(std::uint32_t glyphIndex) const {
    if (metrics_.empty()) return {};
    return glyphIndex < metrics_.size() ? metrics_[glyphIndex] : metrics_.back();
}

Ref<ByteBuffer> HmtxTable::fileData() {
    ByteWriter writer;
    if (metrics_.empty()) return writer.buffer();
    std::uint32_t k = fullMetricCount();
    for (std::uint32_t i = 0; i < metrics_.size(); ++i) {
        if (i <= k) writer.writeU16(metrics_[i].advanceWidth);
        writer.writeS16(metrics_[i].leftSideBearing);
    }
    return writer.buffer();
}

}  // namespace OpenType
