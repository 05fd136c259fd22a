#pragma once
// The glyphs of a font at several sizes hinted on the work threads, their
// output handed on in the order one thread would give it.
//
// Once the size's programs have run, a glyph depends on the glyphs before
// it only through what their programs left (twilight points, WCVTF): the
// work threads hint stretches of glyphs, each on a machine of its own
// restarted at the size, and the calling thread takes their output in glyph
// order as it comes, a few stretches ahead at most. Where a stretch left the
// size changed, the rest of that size is hinted again after it, in order,
// from the state it left; where one failed, everything from it on is left to
// the caller to hint in order, where the failure says what it says. The
// machines share the font, settled first, only reading it
// (util/Counting.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hinting/FontMachine.h"

namespace hinting {

// What becomes of the glyphs one thread hints: each one's output collected
// until take hands it on.
class GlyphOutput {
public:
    virtual ~GlyphOutput() = default;
    // first: the first glyph of the first size.
    virtual void write(HintedGlyph& glyph, bool first) = 0;
    // What was written since the last take.
    virtual std::string take() = 0;
};

struct HintApartRequest {
    Ref<OpenType::TrueTypeFont> font;
    HintOptions options;
    std::vector<unsigned> sizes;
    std::vector<std::uint16_t> glyphs;
    // One for each thread that hints, made on that thread.
    std::function<std::unique_ptr<GlyphOutput>()> makeOutput;
    // Run once the font is settled, before any thread starts; false keeps
    // everything on the caller's thread.
    std::function<bool()> ready;
};

// Writes the output to out in glyph order, sizes one after the other. False
// where nothing ran apart (one thread, too little work, or a font that could
// not be settled); otherwise fromSize and fromGlyph are where the caller
// takes up in order (sizes.size() when all is done). What a glyph's output
// threw in the part hinted in order on this thread is thrown here.
bool hintApart(const HintApartRequest& request, std::ostream& out, std::size_t& fromSize, std::size_t& fromGlyph);

}  // namespace hinting
