#pragma once
// Glyphs as a user names them on the command line: by name, or by index
// where the argument is all digits and no glyph bears it as a name.

#include "util/String.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace OpenType {
class TrueTypeFont;
}

namespace preview {

class GlyphLookup {
public:
    // Extracts the font's glyphs (which may throw OpenType::Exception).
    explicit GlyphLookup(OpenType::TrueTypeFont& font);

    // Where two glyphs share a name, the first.
    std::optional<std::uint16_t> find(std::string_view argument) const;
    // The complaint about an argument find does not know, worded as the
    // other modes that take glyph arguments word it.
    util::String unknownMessage(std::string_view argument) const;

    std::uint32_t glyphCount() const { return count_; }

private:
    std::unordered_map<util::String, std::uint16_t> names_;
    std::uint32_t count_ = 0;
};

}  // namespace preview
