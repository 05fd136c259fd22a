// The FreeType side of the hinting comparison: loads glyphs hinted through
// FreeType's own bytecode interpreter and prints their points as one JSON
// document, the same document `Orvane --hint --json` writes, so that
// tests/hinting/compare.py can set the two side by side.
//
//   ftpoints [--interpreter 35|40] [--pedantic] font.ttf --size N[,N...] [glyph ...]
//
// The interpreter version is 35 unless asked otherwise (FreeType's own
// default is 40). Loads are FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP, the
// grey target, plus FT_LOAD_PEDANTIC with --pedantic.
//
// The document, exactly (tests/hinting/README.md says the same at length):
//
// - An array with one object per run, sizes in the order given (outer), and
//   in each size the glyphs in the order given (inner); without glyph
//   arguments every glyph in index order. A glyph argument is a glyph name;
//   if no glyph has that name and it is all digits, a glyph index.
// - Each run: {"glyph": name, "index": n, "ppem": p, "points": [...],
//   "warnings": [...]}, in that key order, one run per line. The name is
//   the post table's, or "" when the font has none.
// - "points" holds the outline points in glyph order, each [x, y, on] in
//   26.6 with on = 1 for an on-curve point, then the four phantom points.
//   Composite glyphs give the assembled points of all their components.
// - x is relative to the first phantom point as the loader keeps it after
//   the glyph program, which is the shift FreeType applies to the outline
//   (in v40 with backward compatibility active, the scaled unrounded one);
//   y is as hinted, not shifted. So the first phantom point is [0, 0, 0]
//   by definition and the second is [advance, 0, 0], the advance being
//   FreeType's hinted advance (slot->advance.x: the rounded phantom
//   distance or the hdmx width). The y of both is not visible and is
//   written as 0. The third and fourth phantom points are not visible
//   through FreeType's API at all: they are written as null, which the
//   comparison treats as "not known" and skips.
// - A load that FreeType fails gives "points": [] (not the unhinted
//   points) and one warning "FreeType error 0xNN (text)". Without
//   --pedantic a glyph program error does not fail the load (FreeType keeps
//   the points where the program stopped), so only font, fpgm, prep and
//   composite errors show there.
//
// Each size gets its own FT_Size object, so fpgm runs once per size and
// prep twice on its first load (once before FreeType sets the grey target's
// render flags, once after), and the results at one size never depend on
// the other sizes asked for. They do depend on the glyphs loaded before at
// that size: twilight points and CVT values written by WCVTF carry from one
// glyph program to the next.

#include "freetype/FreeTypeFace.h"

#include FT_SIZES_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using freetype_support::errorText;

void usage() {
    std::fprintf(stderr,
                 "Usage: ftpoints [--interpreter 35|40] [--pedantic] font.ttf --size N[,N...] [glyph ...]\n"
                 "Prints the hinted points of the glyphs (all without glyph arguments) at each\n"
                 "size in ppem as JSON, computed by FreeType's TrueType interpreter.\n");
}

// A comma-separated list of sizes in ppem, 1 to 9999; false on anything else.
bool parseSizes(const std::string& text, std::vector<unsigned>& sizes) {
    sizes.clear();
    std::string item;
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ',';
        if (c == ',') {
            if (item.empty() || item.size() > 4)
                return false;
            sizes.push_back(static_cast<unsigned>(std::stoul(item)));
            if (sizes.back() == 0)
                return false;
            item.clear();
        } else if (c >= '0' && c <= '9') {
            item += c;
        } else {
            return false;
        }
    }
    return true;
}

bool isNumber(const std::string& text) {
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Names are ASCII in practice; anything else is kept visible
            // byte by byte rather than guessed at as UTF-8.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string glyphName(FT_Face face, FT_UInt index) {
    char name[256] = {0};
    if (FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, index, name, sizeof name) == 0)
        return name;
    return "";
}

// A glyph argument: a name first, then an index; false if it is neither.
bool resolveGlyph(FT_Face face, const std::string& argument, FT_UInt& index) {
    if (FT_HAS_GLYPH_NAMES(face)) {
        index = FT_Get_Name_Index(face, argument.c_str());
        // Index 0 is also the "not found" answer.
        if (index != 0 || glyphName(face, 0) == argument)
            return true;
    }
    if (!isNumber(argument))
        return false;
    unsigned long number = std::stoul(argument);
    if (number >= static_cast<unsigned long>(face->num_glyphs))
        return false;
    index = static_cast<FT_UInt>(number);
    return true;
}

// One run: the glyph loaded at the active size, written as a JSON object.
std::string run(FT_Face face, FT_UInt index, unsigned ppem, FT_Int32 flags) {
    std::string points;
    std::string warnings;
    FT_Error error = FT_Load_Glyph(face, index, flags);
    if (error) {
        warnings = jsonString(errorText(error));
    } else {
        const FT_Outline& outline = face->glyph->outline;
        char text[64];
        for (int i = 0; i < outline.n_points; ++i) {
            // Tags also carry touch and drop-out bits; only bit 0 is the
            // on-curve flag.
            std::snprintf(text, sizeof text, "%s[%ld, %ld, %d]", i ? ", " : "", static_cast<long>(outline.points[i].x),
                          static_cast<long>(outline.points[i].y), outline.tags[i] & 1);
            points += text;
        }
        std::snprintf(text, sizeof text, "%s[0, 0, 0], [%ld, 0, 0], null, null", outline.n_points ? ", " : "",
                      static_cast<long>(face->glyph->advance.x));
        points += text;
    }
    return "{\"glyph\": " + jsonString(glyphName(face, index)) + ", \"index\": " + std::to_string(index) +
           ", \"ppem\": " + std::to_string(ppem) + ", \"points\": [" + points + "], \"warnings\": [" + warnings + "]}";
}

}  // namespace

int main(int argc, char** argv) {
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    bool pedantic = false;
    std::vector<unsigned> sizes;
    const char* path = nullptr;
    std::vector<std::string> glyphArguments;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--interpreter" && i + 1 < argc) {
            std::string value = argv[++i];
            if (value != "35" && value != "40") {
                usage();
                return 2;
            }
            version = value == "35" ? TT_INTERPRETER_VERSION_35 : TT_INTERPRETER_VERSION_40;
        } else if (argument == "--size" && i + 1 < argc) {
            if (!parseSizes(argv[++i], sizes)) {
                usage();
                return 2;
            }
        } else if (argument == "--pedantic") {
            pedantic = true;
        } else if (argument == "--json") {
            // Accepted so that the product's command line can be copied.
        } else if (!argument.empty() && argument[0] == '-') {
            usage();
            return 2;
        } else if (!path) {
            path = argv[i];
        } else {
            glyphArguments.push_back(argument);
        }
    }
    if (!path || sizes.empty()) {
        usage();
        return 2;
    }

    freetype_support::TrueTypeFace library;
    const std::string problem = library.open(path, version);
    if (!problem.empty()) {
        std::fprintf(stderr, "ftpoints: %s\n", problem.c_str());
        return 2;
    }
    FT_Face face = library.face();

    std::vector<FT_UInt> glyphs;
    for (const std::string& argument : glyphArguments) {
        FT_UInt index = 0;
        if (!resolveGlyph(face, argument, index)) {
            std::fprintf(stderr, "ftpoints: %s: no glyph \"%s\"\n", path, argument.c_str());
            return 2;
        }
        glyphs.push_back(index);
    }
    if (glyphArguments.empty())
        for (FT_Long index = 0; index < face->num_glyphs; ++index)
            glyphs.push_back(static_cast<FT_UInt>(index));

    const FT_Int32 flags = FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP | (pedantic ? FT_LOAD_PEDANTIC : 0);
    std::string document = "[";
    bool first = true;
    for (unsigned ppem : sizes) {
        FT_Size size = nullptr;
        FT_Error error = FT_New_Size(face, &size);
        if (!error)
            error = FT_Activate_Size(size);
        if (!error)
            error = FT_Set_Pixel_Sizes(face, 0, ppem);
        if (error) {
            std::fprintf(stderr, "ftpoints: %s: cannot set %u ppem: %s\n", path, ppem, errorText(error).c_str());
            return 2;
        }
        for (FT_UInt index : glyphs) {
            document += first ? "\n" : ",\n";
            first = false;
            document += run(face, index, ppem, flags);
        }
        FT_Done_Size(size);
    }
    document += first ? "]\n" : "\n]\n";
    if (std::fwrite(document.data(), 1, document.size(), stdout) != document.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "ftpoints: cannot write the points\n");
        return 2;
    }
    return 0;
}
