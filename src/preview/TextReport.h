#pragma once
// A hinted glyph for a terminal: each point before and after hinting, in
// 26.6 and in pixels, what the programs touched, the hinted advance and the
// warnings of the run, in aligned columns.

namespace preview {

struct GlyphAtSize;
class TextBuffer;

// Appends the glyph's report; reports of several runs read best with an
// empty line between them.
void writeHintedText(TextBuffer& out, const GlyphAtSize& glyph);
// Appends the report of a glyph that has no outline to show (the font
// cannot give one): its name, size and warnings.
void writeNotHintedText(TextBuffer& out, const GlyphAtSize& glyph);

}  // namespace preview
