/*
 * Turns one Unicode cmap subtable into a list of character ranges and looks characters up in it; a
 * separate decoder turns UTF-8 text into the characters to look up. The constructor copies what it
 * needs, so lookups never touch the font's bytes again. Both formats share the range list, and
 * deltas_ decides how a range's glyph field is read.
 */
#include "preview/CharacterMap.h"

#include "OpenType/ByteBuffer.h"
#include "OpenType/Table.h"
#include "OpenType/TrueTypeFont.h"

#include <algorithm>

namespace preview {

namespace {

// The readers are big-endian and check nothing themselves, so has must cover a range before u16 or
// u32 reads it.
struct Bytes {
    const std::uint8_t* data;
    std::uint64_t size;

    // Subtracting after the first test keeps a huge offset plus length from wrapping round and
    // passing.
    bool has(std::uint64_t offset, std::uint64_t length) const { return offset <= size && length <= size - offset; }
    std::uint32_t u16(std::uint64_t at) const { return std::uint32_t(data[at]) << 8 | data[at + 1]; }
    std::uint32_t u32(std::uint64_t at) const { return u16(at) << 16 | u16(at + 2); }
};

}  // namespace

CharacterMap::CharacterMap(OpenType::TrueTypeFont& font) {
    Ref<OpenType::Table> table = font.table("cmap", false);
    if (!table) return;
    const Ref<OpenType::ByteBuffer> data = table->fileData();
    const Bytes cmap{data->data(), data->size()};
    if (!cmap.has(0, 4)) return;
    const std::uint32_t count = cmap.u16(2);
    if (!cmap.has(4, 8ull * count)) return;
    // Format 12 over format 4; Windows Unicode or the Unicode platform.
    std::uint64_t best = 0;
    int bestRank = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t record = 4 + 8ull * i;
        const std::uint32_t platform = cmap.u16(record), encoding = cmap.u16(record + 2);
        const std::uint64_t offset = cmap.u32(record + 4);
        if (!cmap.has(offset, 2)) continue;
        const std::uint32_t format = cmap.u16(offset);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        const int rank = !unicode ? 0 : format == 12 ? 2 : format == 4 ? 1 : 0;
        // Strictly greater, so among subtables of equal rank the first listed wins.
        if (rank > bestRank) {
            bestRank = rank;
            best = offset;
        }
    }
    if (bestRank == 2) {
        if (!cmap.has(best, 16)) return;
        const std::uint32_t groups = cmap.u32(best + 12);
        if (!cmap.has(best + 16, 12ull * groups)) return;
        for (std::uint32_t g = 0; g < groups; ++g) {
            const std::uint64_t at = best + 16 + 12ull * g;
            const std::uint32_t first = cmap.u32(at), last = cmap.u32(at + 4);
            if (first <= last) groups_.push_back({first, last, cmap.u32(at + 8), false});
        }
    } else if (bestRank == 1) {
        if (!cmap.has(best, 14)) return;
        // The field holds twice the segment count.
        const std::uint32_t segments = cmap.u16(best + 6) / 2;
        // The extra 2 steps over the padding word between the end codes and the start codes.
        const std::uint64_t ends = best + 14, starts = ends + 2ull * segments + 2;
        const std::uint64_t deltas = starts + 2ull * segments, ranges = deltas + 2ull * segments;
        // The subtable's own length is cut to the bytes the table has left.
        const std::uint64_t length = std::min<std::uint64_t>(cmap.u16(best + 2), cmap.size - best);
        // One test covers all four parallel arrays, so the loop below reads them unchecked.
        if (!cmap.has(best, ranges + 2ull * segments - best)) return;
        // The glyph array runs from after the range offsets to the end of
        // the subtable; indexed segments point into it.
        const std::uint64_t arrayStart = ranges + 2ull * segments;
        for (std::uint64_t at = arrayStart; at + 2 <= best + length; at += 2) glyphArray_.push_back(std::uint16_t(cmap.u16(at)));
        deltas_ = true;
        for (std::uint32_t s = 0; s < segments; ++s) {
            const std::uint32_t last = cmap.u16(ends + 2ull * s), first = cmap.u16(starts + 2ull * s);
            const std::uint32_t delta = cmap.u16(deltas + 2ull * s), range = cmap.u16(ranges + 2ull * s);
            if (first > last) continue;
            if (range == 0) {
                groups_.push_back({first, last, delta, false});
            } else {
                // The entry of first, counted from the array's start.
                const std::uint64_t place = ranges + 2ull * s + range;
                if (place < arrayStart) continue;
                // The entry goes in the low 16 bits and the delta in the high 16. The entry fits
                // because a 16-bit byte offset halves to less than 32768.
                groups_.push_back({first, last, std::uint32_t((place - arrayStart) / 2) | (delta << 16), true});
            }
        }
    }
}

std::uint16_t CharacterMap::glyphOf(std::uint32_t character) const {
    for (const Group& g : groups_) {
        if (character < g.first || character > g.last) continue;
        if (!deltas_) return std::uint16_t(std::min<std::uint32_t>(g.glyph + (character - g.first), 0xFFFF));
        // The cast makes the addition wrap at 65536, which is how deltas go backwards: 0x41 with
        // delta 0xFFC2 gives 0x10003, so glyph 3.
        if (!g.indexed) return std::uint16_t(character + g.glyph);
        const std::uint32_t entry = (g.glyph & 0xFFFF) + (character - g.first);
        // A stored 0 means no glyph, so the delta must not be added to it.
        if (entry >= glyphArray_.size() || glyphArray_[entry] == 0) return 0;
        return std::uint16_t(glyphArray_[entry] + (g.glyph >> 16));
    }
    return 0;
}

// Empty text gives an empty list, not an absent one.
std::optional<std::vector<std::uint32_t>> decodeUtf8(std::string_view text) {
    std::vector<std::uint32_t> characters;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + std::size_t(length) > text.size()) return std::nullopt;
        // The mask keeps the lead byte's payload bits. E2 82 AC has length 3 and mask 0x0F: 2,
        // then 0x82, then 0x20AC.
        std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((next >> 6) != 2) return std::nullopt;
            c = c << 6 | (next & 0x3F);
        }
        // Indexed by length; a smaller value was spelled with too many bytes, as C0 80 is for 0.
        static const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        characters.push_back(c);
        i += std::size_t(length);
    }
    return characters;
}

}  // namespace preview
