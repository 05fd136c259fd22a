#pragma once
// The documents the page reads, as JSON: the program and its font, a glyph
// at a size with its trace and listing, and pixels of glyphs at sizes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hinting/FontMachine.h"
#include "studio/server/GlyphRenderer.h"
#include "studio/server/ProgramCompiler.h"

namespace studio {

// The characters a font maps to its glyphs (cmap formats 4 and 12 of the
// Unicode subtables), code to glyph; empty for a font without one.
std::map<std::uint32_t, std::uint16_t> characterMap(OpenType::TrueTypeFont& font);

struct ViewRequest {
    std::uint16_t glyph = 0;
    std::int32_t ppem = 12;
    hinting::HintOptions options;
    std::string render = "mono";
};

// One line of the -d listing: its program ("fpgm", "prep", "glyf"), offset
// (-1 for a heading or a note) and text.
struct ListingLine {
    std::string program;
    std::int32_t offset = -1;
    std::string text;
};
std::vector<ListingLine> parseListing(const std::string& listing);

// The options with the load target of the rendering (mono, gray, lcd), so
// that the glyphs are hinted for it as --hint --render hints them.
hinting::HintOptions hintedFor(hinting::HintOptions options, const std::string& render);

// generation counts the compiles; shown is the program whose font the
// pictures show (the last good one), latest what the last compile said.
std::string stateDocument(std::uint64_t generation, const std::string& file, bool isFont, std::int32_t interpreter,
                          const CompiledProgram& shown, const CompiledProgram& latest,
                          const std::map<std::uint32_t, std::uint16_t>& characters);
// Throws OpenType::Exception for a glyph the font cannot produce.
std::string glyphDocument(const CompiledProgram& program, const ViewRequest& request, GlyphRenderer& renderer,
                          const std::vector<ListingLine>& listing);
std::string bitmapsDocument(const CompiledProgram& program, const std::vector<std::uint16_t>& glyphs,
                            const std::vector<std::int32_t>& sizes, const hinting::HintOptions& options,
                            const std::string& render, GlyphRenderer& renderer);

// A JSON string with the quotes.
std::string jsonString(std::string_view text);

}  // namespace studio
