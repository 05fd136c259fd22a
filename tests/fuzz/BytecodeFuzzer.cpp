// Bytecode on the font machine: any bytes become the control value program
// and a glyph program of a small font, which the machine runs at a size as
// it runs a real font's programs.
//
// The first byte chooses the size (1 to 64 pixels per em), the interpreter
// version and pedantic mode; the second where the bytes split between prep
// and the glyph program. Whatever the programs do, the machine answers with
// points and warnings, or with one of the font's own exceptions: a crash, a
// hang (the machine's budgets must stop every program) or a sanitizer
// report is a finding.

#include "FuzzSupport.h"

#include "OpenType/ByteBuffer.h"
#include "OpenType/Glyph.h"
#include "hinting/FontMachine.h"

namespace {

// The glyph program runs on the first two glyphs, the second after what the
// first left in the twilight zone and the control values. The font's glyphs
// all have the same outline, so the other four would only repeat the runs.
constexpr std::uint16_t hintedGlyphs = 2;

// Read and its glyphs extracted once per process, not for every input. An
// input sets all that it runs, the control value program and the hinted
// glyphs' program, and the machine only reads the font, so nothing of one
// input reaches the next.
const Ref<fuzz::QuietFont>& fixtureFont() {
    static const Ref<fuzz::QuietFont> font = [] {
        Ref<fuzz::QuietFont> read = makeRef<fuzz::QuietFont>();
        read->read(util::String(ORVANE_FUZZ_LINK_FONT));
        if (read->glyphCount() < hintedGlyphs) fuzz::finding("the fixture font has too few glyphs");
        read->glyph(0);
        return read;
    }();
    return font;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fixtureFont();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 65536) return 0;
    const std::uint8_t choice = data[0];
    const std::size_t split = 2 + (size - 2) * data[1] / 256;
    const Ref<fuzz::QuietFont>& font = fixtureFont();
    font->setControlValueProgram(makeRef<OpenType::ByteBuffer>(data + 2, static_cast<std::uint32_t>(split - 2)));
    const Ref<OpenType::ByteBuffer> glyphProgram =
        makeRef<OpenType::ByteBuffer>(data + split, static_cast<std::uint32_t>(size - split));
    for (std::uint16_t i = 0; i < hintedGlyphs; ++i) font->glyph(i)->setInstructions(glyphProgram);

    hinting::HintOptions options;
    options.interpreterVersion = (choice & 0x40) ? 40 : 35;
    options.pedantic = (choice & 0x80) != 0;
    try {
        hinting::FontMachine machine(font, options);
        machine.setSize((choice & 0x3F) + 1);
        for (std::uint16_t i = 0; i < hintedGlyphs; ++i) machine.hint(i);
    } catch (const OpenType::Exception&) {
    }
    return 0;
}
