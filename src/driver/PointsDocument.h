#pragma once
// The JSON pieces that the documents of --hint, --trace and --points share,
// so that a glyph's points read the same in each.

#include <string_view>

#include "hinting/FontMachine.h"
#include "preview/GlyphAtSize.h"
#include "preview/TextBuffer.h"

// A JSON string; control characters and bytes beyond ASCII as escapes, so
// that the document is valid whatever a name holds.
void writeJsonString(preview::TextBuffer& out, std::string_view text);

// The hinted points, "[[x, y, on], ...]", in 26.6 with x measured from the
// first phantom point, the four phantom points last as a reader of the
// outline sees them: the origin [0, 0, 0], the advance [advance, 0, 0],
// then the vertical two as hinted.
void writeHintedPoints(preview::TextBuffer& out, const hinting::HintedGlyph& glyph);

// What --hint --json gives of the points besides their places, each a key
// of its own after the others: "touched" per point ("x", "y", "xy" or ""),
// "contourEnds", the number of each contour's last point, and "unhinted",
// each point's [x, y] as scaled before any program ran, x measured from
// the first phantom point as scaled. The lists per point run parallel to
// "points"; a glyph that could not be loaded has none.
void writePointDetails(preview::TextBuffer& out, const hinting::HintedGlyph& glyph, const preview::GlyphAtSize& run);
