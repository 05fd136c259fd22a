/*
 * Turns a user's glyph argument into a glyph index. The constructor walks the font once, and
 * lookups then need only the stored names and count.
 */
#include "preview/GlyphLookup.h"

#include "OpenType/Glyph.h"
#include "OpenType/TrueTypeFont.h"

namespace preview {

GlyphLookup::GlyphLookup(OpenType::TrueTypeFont& font) {
    // Glyph 0 is fetched before the count that is kept gets read; a font without glyphs skips the
    // fetch.
    if (font.glyphCount() > 0) font.glyph(0);
    count_ = font.glyphCount();
    names_.reserve(count_);
    for (std::uint32_t i = 0; i < count_; ++i) {
        const auto index = static_cast<std::uint16_t>(i);
        const util::String& name = font.glyph(index)->name();
        if (!name.isAbsent()) names_.emplace(name, index);
    }
}

std::optional<std::uint16_t> GlyphLookup::find(std::string_view argument) const {
    if (const auto found = names_.find(util::String(argument)); found != names_.end()) return found->second;
    // Five digits cover every 16-bit index and keep the sum below 100000, so it cannot overflow;
    // leading zeros pass, so 007 means 7.
    if (argument.empty() || argument.size() > 5) return std::nullopt;
    std::uint32_t index = 0;
    for (char c : argument) {
        if (c < '0' || c > '9') return std::nullopt;
        index = index * 10 + std::uint32_t(c - '0');
    }
    if (index >= count_) return std::nullopt;
    return static_cast<std::uint16_t>(index);
}

util::String GlyphLookup::unknownMessage(std::string_view argument) const {
    return "The font has no glyph named \"" + util::String(argument) + "\" nor one of that index";
}

}  // namespace preview
