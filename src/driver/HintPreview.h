#pragma once
// The preview's view of a glyph the font machine hinted: the outline as
// scaled from the font (points, contours, phantom points before hinting)
// with the machine's hinted points, touches, advance and warnings laid
// over it, ready for the terminal report and the pictures.

#include "hinting/FontMachine.h"
#include "preview/GlyphAtSize.h"

// The run of hinted.index at hinted.ppem. A glyph the machine could not
// load keeps its unhinted points as the hinted ones, with the machine's
// warnings. Throws OpenType::Exception for a glyph the font cannot
// produce, as the machine reports it.
preview::GlyphAtSize previewRun(OpenType::TrueTypeFont& font, const hinting::HintedGlyph& hinted);
