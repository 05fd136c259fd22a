#pragma once
// The horizontal header: font-wide horizontal extremes and the number of
// full entries in hmtx.

#include <cstdint>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Table.h"
#include "util/Ref.h"

namespace OpenType {

class HheaTable : public Table {
public:
    // The whole table as written; bytes after it are ignored when reading.
    static constexpr std::uint32_t tableSize = 36;

    HheaTable(Font* font, const Ref<ByteBuffer>& data);

    Ref<ByteBuffer> fileData() override;
    Tag tag() const override { return "hhea"; }

    std::int16_t ascender() const { return ascender_; }
    std::int16_t descender() const { return descender_; }
    std::int16_t lineGap() const { return lineGap_; }
    std::uint16_t advanceWidthMax() const { return advanceWidthMax_; }
    std::int16_t minLeftSideBearing() const { return minLeftSideBearing_; }
    std::int16_t minRightSideBearing() const { return minRightSideBearing_; }
    std::int16_t xMaxExtent() const { return xMaxExtent_; }
    std::int16_t caretSlopeRise() const { return caretSlopeRise_; }
    std::int16_t caretSlopeRun() const { return caretSlopeRun_; }
    std::int16_t caretOffset() const { return caretOffset_; }
    std::int16_t metricDataFormat() const { return metricDataFormat_; }
    std::uint16_t numberOfHMetrics() const { return numberOfHMetrics_; }
    void setNumberOfHMetrics(std::uint16_t n) { numberOfHMetrics_ = n; }

    // Recomputes the extremes from every glyph, empty ones included (each
    // calls updateAdvance or update through its addToHhea(HheaTable&)).
    template <class Glyphs>
    void refresh(const Glyphs& glyphs) {
        startRefresh();
        for (const auto& glyph : glyphs) glyph->addToHhea(*this);
        finishRefresh();
    }
    void startRefresh();
    // Without any outline the bearings and extent are 0.
    void finishRefresh();
    // What an empty glyph contributes.
    void updateAdvance(std::uint16_t advanceWidth);
    void update(std::uint16_t advanceWidth, std::int16_t leftSideBearing, std::int16_t rightSideBearing,
                std::int16_t extent);

private:
    // In file order, after the 32-bit version 1.0; the four reserved words
    // between caretOffset and metricDataFormat are not kept.
    std::int16_t ascender_ = 0, descender_ = 0, lineGap_ = 0;  // font units
    std::uint16_t advanceWidthMax_ = 0;                        // font units
    std::int16_t minLeftSideBearing_ = 0, minRightSideBearing_ = 0, xMaxExtent_ = 0;  // font units
    // The caret's slope as rise over run, a ratio (1 over 0 is upright).
    std::int16_t caretSlopeRise_ = 0, caretSlopeRun_ = 0;
    std::int16_t caretOffset_ = 0;         // font units
    std::int16_t metricDataFormat_ = 0;    // always 0
    std::uint16_t numberOfHMetrics_ = 0;   // count of full entries in hmtx

    // Outlines added since the refresh started.
    std::uint32_t outlinesAdded_ = 0;
};

}  // namespace OpenType
