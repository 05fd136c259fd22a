#pragma once
// PostScript information and the glyph names (version 2.0) or none
// (version 3.0).

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Table.h"
#include "util/Ref.h"
#include "util/String.h"

namespace OpenType {

constexpr std::uint32_t standardNameCount = 258;
// The standard name with that index, or null past the last one.
const char* standardGlyphName(std::uint32_t index);

class PostTable : public Table {
public:
    PostTable(Font* font, const Ref<ByteBuffer>& data);

    // Names are stored as standard indices where possible; equal custom
    // names are stored once.
    Ref<ByteBuffer> fileData() override;
    Tag tag() const override { return "post"; }

    std::uint32_t version() const { return version_; }
    std::uint32_t italicAngle() const { return italicAngle_; }
    std::int16_t underlinePosition() const { return underlinePosition_; }
    std::int16_t underlineThickness() const { return underlineThickness_; }
    std::uint32_t isFixedPitch() const { return isFixedPitch_; }
    const std::vector<util::String>& names() const { return names_; }

    // Absent beyond the list: a version 2.0 table warns about it, a 3.0
    // table has no names to give.
    util::String name(std::uint32_t glyphIndex) const;
    void clearNames() { names_.clear(); }
    // Version 3.0 keeps no names and ignores this.
    void setNames(std::vector<util::String> names);
    // From any sequence of pointer-like glyph handles with name().
    template <class Glyphs>
        requires(!std::is_same_v<Glyphs, std::vector<util::String>>)
    void setNames(const Glyphs& glyphs) {
        std::vector<util::String> names;
        names.reserve(glyphs.size());
        for (const auto& glyph : glyphs) names.push_back(glyph->name());
        setNames(std::move(names));
    }

private:
    std::uint32_t version_ = 0;
    std::uint32_t italicAngle_ = 0;
    std::int16_t underlinePosition_ = 0;
    std::int16_t underlineThickness_ = 0;
    std::uint32_t isFixedPitch_ = 0;
    std::uint32_t minMemType42_ = 0, maxMemType42_ = 0, minMemType1_ = 0, maxMemType1_ = 0;
    std::vector<util::String> names_;
};

}  // namespace OpenType
