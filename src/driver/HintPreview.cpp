/*
 * Lays the machine's result over the scaled glyph: the run starts from the font's own points and
 * gets the hinted positions only when the machine's point count agrees with it, otherwise it goes
 * back with just the warnings added.
 */
#include "driver/HintPreview.h"

preview::GlyphAtSize previewRun(OpenType::TrueTypeFont& font, const hinting::HintedGlyph& hinted) {
    preview::GlyphAtSize run = preview::scaledGlyph(font, hinted.index, static_cast<unsigned>(hinted.ppem));
    run.warnings = hinted.warnings;
    const std::size_t count = run.points.size();
    // The machine gives the outline points, then the four phantom points.
    if (!hinted.loaded || hinted.points.size() != count + preview::PhantomCount) return run;
    auto take = [](preview::PreviewPoint& to, const hinting::HintedPoint& from) {
        to.hinted = {from.x, from.y};
        to.touchedX = from.touchedX;
        to.touchedY = from.touchedY;
    };
    for (std::size_t i = 0; i < count; ++i) {
        take(run.points[i], hinted.points[i]);
        // A glyph program can flip a point on or off the curve, so the machine's flag replaces the
        // font's.
        run.points[i].onCurve = hinted.points[i].onCurve;
    }
    for (std::size_t i = 0; i < preview::PhantomCount; ++i) take(run.phantoms[i], hinted.points[count + i]);
    run.hintedAdvance = hinted.advance;
    return run;
}
