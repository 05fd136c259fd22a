// The terminal report of a hinted glyph: every point before and after, in
// 26.6 and in pixels, with what was touched, then the warnings.

#include "preview/GlyphAtSize.h"
#include "preview/TextBuffer.h"
#include "preview/TextReport.h"

#include <gtest/gtest.h>

#include <string>

// The glyph is built by hand, without a font or the machine, and the report is compared as one
// string, so a changed column width, blank or line end fails the test as surely as a wrong number.
TEST(TextReport, ListsEveryPointInBothUnitsWithTouchesAdvanceAndWarnings) {
    preview::GlyphAtSize glyph;
    glyph.name = "bar";
    glyph.index = 12;
    glyph.ppem = 11;
    // Pairs are x, y in 26.6, 64 units to the pixel: 70 prints as 1.09 px, 300 as 4.69, and -3 as
    // -0.05, which covers the sign.
    const std::int32_t unhinted[][2] = {{70, -3}, {70, 300}, {330, 300}};
    const std::int32_t hinted[][2] = {{64, 0}, {64, 320}, {330, 320}};
    for (int i = 0; i < 3; ++i) {
        preview::PreviewPoint p;
        p.unhinted = {unhinted[i][0], unhinted[i][1]};
        p.hinted = {hinted[i][0], hinted[i][1]};
        p.onCurve = i != 2;
        glyph.points.push_back(p);
    }
    // The flags are independent of movement: point 2 is touched in x yet stays at 330, and moves
    // from 300 to 320 in y untouched. The report must go by the flags. Phantom points stay out of
    // the "of 3" count.
    glyph.points[0].touchedX = glyph.points[0].touchedY = true;
    glyph.points[1].touchedY = true;
    glyph.points[2].touchedX = true;
    glyph.contourEnds = {2};
    glyph.phantoms[preview::AdvancePoint].unhinted = {410, 0};
    glyph.phantoms[preview::AdvancePoint].hinted = {384, 0};
    // The heading's 384 / 64 = 6.00 px matches this field; its unhinted 410, or 6.41 px, can only
    // come from the phantom points.
    glyph.hintedAdvance = 384;
    glyph.warnings = {"glyph program, offset 7: stack underflow"};
    preview::TextBuffer out;
    preview::writeHintedText(out, glyph);
    EXPECT_EQ(out.str(),
              "bar (glyph 12) at 11 ppem: advance 6.00 px (384), unhinted 6.41 px (410)\n"
              "touched: 2 of 3 points in x, 2 in y\n"
              "                       unhinted 26.6     hinted 26.6     unhinted px       hinted px\n"
              " point  curve  end         x       y       x       y       x       y       x       y  touched\n"
              "     0  on                70      -3      64       0    1.09   -0.05    1.00    0.00  x y\n"
              "     1  on                70     300      64     320    1.09    4.69    1.00    5.00    y\n"
              "     2  off    end       330     300     330     320    5.16    4.69    5.16    5.00  x\n"
              "     3  pp1                0       0       0       0    0.00    0.00    0.00    0.00\n"
              "     4  pp2              410       0     384       0    6.41    0.00    6.00    0.00\n"
              "     5  pp3                0       0       0       0    0.00    0.00    0.00    0.00\n"
              "     6  pp4                0       0       0       0    0.00    0.00    0.00    0.00\n"
              "warning: glyph program, offset 7: stack underflow\n");
}
