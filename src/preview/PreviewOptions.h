#pragma once
// The command-line options of the pictures, for the modes that hint glyphs
// at sizes: where the SVG files go, one sheet instead of one file per glyph
// and size, and a waterfall. A mode hands each argument it does not know to
// takeOption, and checkOptions once at the end.

#include "util/String.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

namespace preview {

// The sizes pictures are drawn at, in pixels per em.
inline constexpr unsigned minPpem = 1;
inline constexpr unsigned maxPpem = 1000;
// A waterfall of more sizes than this is no longer a picture.
inline constexpr unsigned maxWaterfallSizes = 100;

struct SizeRange {
    unsigned first = 0;
    unsigned last = 0;

    friend bool operator==(const SizeRange&, const SizeRange&) = default;
};

struct PreviewOptions {
    // --svg DIR: pictures are written into this folder (made if missing);
    // absent: no pictures.
    util::String svgFolder;
    // --sheet: one picture of every glyph at every size, sheet.svg, in
    // place of one file per glyph and size.
    bool sheet = false;
    // --waterfall FROM-TO: waterfall.svg, the glyphs set as a text at each
    // size from FROM to TO, hinted beside unhinted.
    std::optional<SizeRange> waterfall;
    // --text STRING: text.svg, the string (UTF-8) set at each size, hinted
    // beside unhinted; absent: none.
    util::String text;

    bool wantsPictures() const { return !svgFolder.isAbsent(); }
};

// Takes argv[i], and its value from argv[i + 1], when it is one of the
// options above: returns the number of arguments used (1 or 2), 0 when
// argv[i] is none of them, or -1 with a one-line complaint in error (no
// "Error: " in front) when its value is missing or wrong. A repeated
// option overrides the earlier one.
int takeOption(int argc, const char* const* argv, int i, PreviewOptions& options, util::String& error);

// The combinations that cannot work, after every argument was taken.
bool checkOptions(const PreviewOptions& options, util::String& error);

// "N[,N...]", each a size from minPpem to maxPpem; false with a complaint
// in error otherwise. For a mode's --size.
bool parseSizes(std::string_view text, std::vector<unsigned>& sizes, util::String& error);

// The sizes a mode has to hint for the pictures: the given ones in their
// order, then the waterfall's that are not among them, in increasing order.
std::vector<unsigned> sizesToHint(const std::vector<unsigned>& sizes, const PreviewOptions& options);

// The usage lines of the options, indented to sit under a mode's line.
void printOptionUsage(std::ostream& out);

}  // namespace preview
