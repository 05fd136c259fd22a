/*
 * Converts the font machine's result for one glyph into what the preview draws. previewRun scales
 * the glyph from the font first and then lays the hinted points over it by index, which works only
 * while both have the same points in the same order. hintedOutline skips the scaling and hands
 * over the machine's outline alone. Both get their scan conversion settings from scanOf, so the
 * two paths fill pixels by the same rules.
 */
#include "hintview/HintPreview.h"

preview::RenderMode renderModeFor(const hinting::HintOptions& options) {
    switch (options.loadTarget()) {
        case hinting::LoadTarget::Mono: return preview::RenderMode::Mono;
        case hinting::LoadTarget::Lcd: return preview::RenderMode::Lcd;
        // A target still at Default is drawn like Gray.
        case hinting::LoadTarget::Default:
        case hinting::LoadTarget::Gray: break;
    }
    return preview::RenderMode::Gray;
}

namespace {

preview::ScanConversion scanOf(const hinting::HintedGlyph& hinted) {
    preview::ScanConversion scan;
    scan.hinted = hinted.hinted;
    scan.dropoutControl = hinted.dropoutControl;
    scan.scanType = hinted.scanType;
    // The bound is exclusive: 23 pixels per em gives true, 24 gives false.
    scan.highPrecision = hinted.ppem < 24;
    return scan;
}

}  // namespace

bool hintedOutline(const hinting::HintedGlyph& hinted, std::vector<preview::RasterPoint>& points,
                   preview::ScanConversion& scan) {
    points.clear();
    // Fewer points than the phantoms alone cannot hold an outline. On false, points is empty but
    // scan is left as it was.
    if (!hinted.loaded || hinted.points.size() < preview::PhantomCount) return false;
    // The sum on the left avoids an unsigned subtraction. With 14 points, 4 of them phantom, i
    // runs from 0 to 9.
    for (std::size_t i = 0; i + preview::PhantomCount < hinted.points.size(); ++i)
        points.push_back({hinted.points[i].x, hinted.points[i].y, hinted.points[i].onCurve});
    scan = scanOf(hinted);
    return true;
}

preview::GlyphAtSize previewRun(OpenType::TrueTypeFont& font, const hinting::HintedGlyph& hinted,
                                preview::RenderMode render) {
    preview::GlyphScaler scaler(font);
    preview::GlyphAtSize run;
    previewRun(scaler, hinted, render, run);
    return run;
}

void previewRun(preview::GlyphScaler& scaler, const hinting::HintedGlyph& hinted, preview::RenderMode render,
                preview::GlyphAtSize& run) {
    // Has to come first: it fills the run that the lines below overwrite, and its points give the
    // count to match.
    scaler.scale(hinted.index, static_cast<unsigned>(hinted.ppem), run);
    run.warnings = hinted.warnings;
    run.render = render;
    run.scan = scanOf(hinted);
    run.backwardCompatibility = hinted.loaded && hinted.backwardCompatibility;
    const std::size_t count = run.points.size();
    // The machine gives the outline points, then the four phantom points.
    if (!hinted.loaded || hinted.points.size() != count + preview::PhantomCount) return;
    auto take = [](preview::PreviewPoint& to, const hinting::HintedPoint& from) {
        to.hinted = {from.x, from.y};
        to.touchedX = from.touchedX;
        to.touchedY = from.touchedY;
        to.ignoredX = from.xMoveIgnored;
        to.ignoredY = from.yMoveIgnored;
    };
    for (std::size_t i = 0; i < count; ++i) {
        take(run.points[i], hinted.points[i]);
        // Taken from the machine as well, because a glyph program can flip points between on and
        // off the curve.
        run.points[i].onCurve = hinted.points[i].onCurve;
    }
    for (std::size_t i = 0; i < preview::PhantomCount; ++i) take(run.phantoms[i], hinted.points[count + i]);
    run.hintedAdvance = hinted.advance;
    // Alignments along neither axis have no line to draw. The second value is true for X and false
    // for the remaining axis.
    for (const hinting::ControlValueAlignment& a : hinted.alignments)
        if (a.axis != hinting::ControlValueAlignment::Axis::Other)
            run.heightLines.push_back(
                {a.index, a.axis == hinting::ControlValueAlignment::Axis::X, a.position, a.relative, a.fromPoint});
    for (const hinting::ControlValueAtSize& v : hinted.controlValues)
        run.controlValues.push_back({v.index, v.value, v.name});
}
