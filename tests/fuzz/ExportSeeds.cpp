// Writes the font seeds of corpus/font/ from the fixtures the tests build
// their fonts with, so that the fuzzer starts from every glyph kind and
// table form the tests know: `fuzz_export_seeds tests/fuzz/corpus/font`.
// The compile seeds are sources kept as they are.

#include "OpenType/glyph/GlyphFixtures.h"
#include "driver/FixtureFont.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using OpenType::testing::Bytes;
using OpenType::testing::compositeGlyphData;
using OpenType::testing::Data;
using OpenType::testing::glyphFont;
using OpenType::testing::RawPoint;
using OpenType::testing::simpleGlyphData;

namespace {

Bytes square(int x, int y, const Bytes& program = {}) {
    return simpleGlyphData({{{x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}}}, program);
}

Bytes curved() {
    return simpleGlyphData({{{0, 0}, {50, 200, false}, {100, 0}}, {{10, 10}, {20, 10}, {20, 20, false}, {10, 20}}});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 1;
    }
    const Bytes program = {0xB0, 0x01, 0x21};
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"six-glyphs.ttf", fixture::font({".notdef", "A", "f.i", "B", "C", "D"})},
        {"three-glyphs.ttf", fixture::font({".notdef", "A", "B"})},
        {"simple-and-empty.ttf", glyphFont({square(0, 0, program), {}, curved()})},
        {"composite-offsets.ttf",
         glyphFont({square(0, 0), curved(), compositeGlyphData({{0, 100, -50, true, {0x2000}}, {1, 5, 5}}, &program)})},
        {"composite-anchors.ttf",
         glyphFont({square(0, 0), compositeGlyphData({{0, 5, 5}, {0, 2, 0, false}, {0, 1, 3, false, {0x4000, 0x2000}}})})},
        {"composite-nested.ttf",
         glyphFont({square(0, 0), compositeGlyphData({{0, 10, 0}, {0, 0, 10, true, {0x4000, 0, 0, 0x4000}}}),
                    compositeGlyphData({{1, 0, 0}, {0, 300, 0}})})},
    };
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::perror(name.c_str());
            return 1;
        }
    }
    return 0;
}
