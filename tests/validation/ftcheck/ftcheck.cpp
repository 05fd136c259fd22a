// Loads every glyph of a font through FreeType's bytecode interpreter with
// hinting on and pedantic checking, at a range of sizes and with both
// interpreter versions, and stops at the first glyph that fails. A font
// whose programs read past the stack, name points that do not exist or call
// undefined functions is thereby caught the way a real client meets it.

#include "freetype/FreeTypeFace.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using freetype_support::errorText;

const std::vector<unsigned> defaultSizes = {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 32, 40, 48};
const std::vector<unsigned> defaultVersions = {TT_INTERPRETER_VERSION_35, TT_INTERPRETER_VERSION_40};

void usage() {
    std::fprintf(stderr,
                 "Usage: ftcheck [-a] [-s size,size,...] [-i 35|40] font.ttf\n"
                 "Loads every glyph hinted and pedantic at each size (ppem) with each\n"
                 "interpreter version; exits 1 at the first glyph that fails, or with -a\n"
                 "after listing every failure.\n");
}

// A comma-separated list of positive numbers; false on anything else.
bool parseList(const char* text, std::vector<unsigned>& values) {
    values.clear();
    std::string item;
    for (const char* c = text;; ++c) {
        if (*c == ',' || *c == '\0') {
            if (item.empty() || item.size() > 4)
                return false;
            values.push_back(static_cast<unsigned>(std::stoul(item)));
            if (values.back() == 0)
                return false;
            item.clear();
            if (*c == '\0')
                return true;
        } else if (*c >= '0' && *c <= '9') {
            item += *c;
        } else {
            return false;
        }
    }
}

std::string glyphLabel(FT_Face face, FT_UInt index) {
    std::string label = "glyph " + std::to_string(index);
    char name[128] = {0};
    if (FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, index, name, sizeof name) == 0 && name[0])
        label += std::string(" \"") + name + "\"";
    return label;
}

// 0 when every glyph loaded, 1 at the first failure, 2 when the font or the
// library could not be set up at all.
int checkVersion(const char* path, unsigned version, const std::vector<unsigned>& sizes, bool all, long& loads,
                 long& failures) {
    freetype_support::TrueTypeFace library;
    const std::string problem = library.open(path, version);
    if (!problem.empty()) {
        std::printf("ftcheck: %s\n", problem.c_str());
        return 2;
    }
    FT_Face face = library.face();
    const FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_PEDANTIC | FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT;
    for (unsigned size : sizes) {
        FT_Error error = FT_Set_Pixel_Sizes(face, 0, size);
        if (error) {
            std::printf("ftcheck: %s: cannot set %u ppem with interpreter %u: %s\n", path, size, version,
                        errorText(error).c_str());
            return 1;
        }
        for (FT_Long index = 0; index < face->num_glyphs; ++index) {
            FT_UInt glyph = static_cast<FT_UInt>(index);
            error = FT_Load_Glyph(face, glyph, flags);
            ++loads;
            if (error) {
                std::printf("ftcheck: %s: %s at %u ppem, interpreter %u: %s\n", path,
                            glyphLabel(face, glyph).c_str(), size, version, errorText(error).c_str());
                ++failures;
                if (!all)
                    return 1;
            }
        }
    }
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<unsigned> sizes = defaultSizes;
    std::vector<unsigned> versions = defaultVersions;
    bool all = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if ((argument == "-s" || argument == "-i") && i + 1 < argc) {
            std::vector<unsigned>& list = argument == "-s" ? sizes : versions;
            if (!parseList(argv[++i], list)) {
                usage();
                return 2;
            }
        } else if (argument == "-a") {
            all = true;
        } else if (!path && !argument.empty() && argument[0] != '-') {
            path = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    if (!path) {
        usage();
        return 2;
    }
    for (unsigned version : versions) {
        if (version != TT_INTERPRETER_VERSION_35 && version != TT_INTERPRETER_VERSION_40) {
            usage();
            return 2;
        }
    }
    long loads = 0;
    long failures = 0;
    for (unsigned version : versions) {
        int status = checkVersion(path, version, sizes, all, loads, failures);
        if (status == 2 || (status == 1 && !all))
            return status;
    }
    if (failures) {
        std::printf("ftcheck: %s: %ld of %ld glyph loads failed\n", path, failures, loads);
        return 1;
    }
    std::printf("ftcheck: %s: %ld glyph loads without error (%zu sizes, %zu interpreter versions)\n", path, loads,
                sizes.size(), versions.size());
    return 0;
}
