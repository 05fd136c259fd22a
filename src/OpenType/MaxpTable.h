#pragma once
// Maximum profile: the glyph count, glyph complexity maxima and the
// interpreter limits that the compiler sets.

#include <cstdint>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Table.h"
#include "util/Ref.h"

namespace OpenType {

class MaxpTable : public Table {
public:
    // The version and the fourteen fields; bytes after them are ignored.
    static constexpr std::uint32_t tableSize = 32;

    // What one glyph asks of the maxima that the glyphs set. Counts, but for
    // the program size in bytes.
    struct GlyphLimits {
        std::uint16_t points = 0;
        std::uint16_t contours = 0;
        std::uint16_t compositePoints = 0;
        std::uint16_t compositeContours = 0;
        std::uint16_t instructionSize = 0;
        std::uint16_t componentElements = 0;
        std::uint16_t componentDepth = 0;
    };

    MaxpTable(Font* font, const Ref<ByteBuffer>& data);

    Ref<ByteBuffer> fileData() override;
    Tag tag() const override { return "maxp"; }

    std::uint16_t numGlyphs() const { return numGlyphs_; }
    std::uint16_t maxPoints() const { return maxPoints_; }
    std::uint16_t maxContours() const { return maxContours_; }
    std::uint16_t maxCompositePoints() const { return maxCompositePoints_; }
    std::uint16_t maxCompositeContours() const { return maxCompositeContours_; }
    std::uint16_t maxZones() const { return maxZones_; }
    std::uint16_t maxTwilightPoints() const { return maxTwilightPoints_; }
    std::uint16_t maxStorage() const { return maxStorage_; }
    std::uint16_t maxFunctionDefs() const { return maxFunctionDefs_; }
    std::uint16_t maxInstructionDefs() const { return maxInstructionDefs_; }
    std::uint16_t maxStackElements() const { return maxStackElements_; }
    std::uint16_t maxSizeOfInstructions() const { return maxSizeOfInstructions_; }
    std::uint16_t maxComponentElements() const { return maxComponentElements_; }
    std::uint16_t maxComponentDepth() const { return maxComponentDepth_; }

    void setMaxZones(std::uint16_t n) { maxZones_ = n; }
    void setMaxTwilightPoints(std::uint16_t n) { maxTwilightPoints_ = n; }
    void setMaxStorage(std::uint16_t n) { maxStorage_ = n; }
    void setMaxFunctionDefs(std::uint16_t n) { maxFunctionDefs_ = n; }
    void setMaxInstructionDefs(std::uint16_t n) { maxInstructionDefs_ = n; }
    void setMaxStackElements(std::uint16_t n) { maxStackElements_ = n; }
    void setMaxSizeOfInstructions(std::uint16_t n) { maxSizeOfInstructions_ = n; }

    // Recomputes the glyph count and the glyph maxima (each glyph calls
    // update through its addToMaxp(MaxpTable&)); the interpreter limits keep
    // their values.
    template <class Glyphs>
    void refresh(const Glyphs& glyphs) {
        startRefresh(static_cast<std::uint16_t>(glyphs.size()));
        for (const auto& glyph : glyphs) glyph->addToMaxp(*this);
    }
    void startRefresh(std::uint16_t glyphCount);
    // Raises each maximum to the glyph's value.
    void update(const GlyphLimits& glyph);

private:
    // The fields in file order, so that reading and writing cannot disagree.
    template <class Visit>
    void eachField(Visit visit);

    // In file order, after the 32-bit version 1.0; all counts. The glyphs
    // set the glyph maxima, the compiler the interpreter limits.
    std::uint16_t numGlyphs_ = 0;
    std::uint16_t maxPoints_ = 0;             // of a simple glyph
    std::uint16_t maxContours_ = 0;           // of a simple glyph
    std::uint16_t maxCompositePoints_ = 0;    // of a composite, all components together
    std::uint16_t maxCompositeContours_ = 0;  // of a composite, all components together
    std::uint16_t maxZones_ = 0;              // 1 without twilight zone, 2 with
    std::uint16_t maxTwilightPoints_ = 0;
    std::uint16_t maxStorage_ = 0;            // storage area slots
    std::uint16_t maxFunctionDefs_ = 0;
    std::uint16_t maxInstructionDefs_ = 0;
    std::uint16_t maxStackElements_ = 0;
    std::uint16_t maxSizeOfInstructions_ = 0;  // bytes of the largest glyph program
    std::uint16_t maxComponentElements_ = 0;   // components at the top level of a composite
    std::uint16_t maxComponentDepth_ = 0;      // levels of composite nesting
};

}  // namespace OpenType
