#pragma once
// The preview's view of a glyph the font machine hinted: the outline as
// scaled from the font (points, contours, phantom points before hinting)
// with the machine's hinted points, touches, advance and warnings laid
// over it, ready for the terminal report and the pictures.

#include "hinting/FontMachine.h"
#include "preview/GlyphAtSize.h"
#include "preview/Rendering.h"

// The rendering that shows what the machine hinted for: a monochrome
// target's pixels are mono, a grey one's gray and a subpixel one's lcd.
preview::RenderMode renderModeFor(const hinting::HintOptions& options);

// The run of hinted.index at hinted.ppem, drawn in the rendering. A glyph
// the machine could not load keeps its unhinted points as the hinted ones,
// with the machine's warnings. Throws OpenType::Exception for a glyph the
// font cannot produce, as the machine reports it.
preview::GlyphAtSize previewRun(OpenType::TrueTypeFont& font, const hinting::HintedGlyph& hinted,
                                preview::RenderMode render = preview::RenderMode::Mono);
// The same into run, whatever it held, through a scaler kept from glyph to
// glyph of one font.
void previewRun(preview::GlyphScaler& scaler, const hinting::HintedGlyph& hinted, preview::RenderMode render,
                preview::GlyphAtSize& run);

// The hinted outline of what the machine loaded as the renderer takes it,
// x from the origin; false (and nothing) for a glyph it could not load.
bool hintedOutline(const hinting::HintedGlyph& hinted, std::vector<preview::RasterPoint>& points,
                   preview::ScanConversion& scan);
