#pragma once
// Characters to glyphs through the font's cmap, for setting text: the
// Unicode subtable a renderer prefers (format 12 for the whole range, else
// format 4 for the basic plane), read with every offset checked.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace OpenType {
class TrueTypeFont;
}

namespace preview {

class CharacterMap {
public:
    // Empty (usable() false) where the font has no cmap or no Unicode
    // subtable of format 4 or 12 that reads whole.
    explicit CharacterMap(OpenType::TrueTypeFont& font);

    bool usable() const { return !groups_.empty(); }
    // The glyph of the character, 0 (.notdef) where the font has none.
    std::uint16_t glyphOf(std::uint32_t character) const;

private:
    struct Group {
        std::uint32_t first;
        std::uint32_t last;
        // Format 12: the glyph of first. Format 4: the delta, or the place
        // of the glyph array entry of first when indexed.
        std::uint32_t glyph;
        bool indexed;
    };
    std::vector<Group> groups_;
    std::vector<std::uint16_t> glyphArray_;
    bool deltas_ = false;  // format 4
};

// The characters of UTF-8 text; absent where the text is not UTF-8 (bad
// bytes, overlong forms, surrogates, beyond U+10FFFF).
std::optional<std::vector<std::uint32_t>> decodeUtf8(std::string_view text);

}  // namespace preview
