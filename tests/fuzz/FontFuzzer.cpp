// Font reading and writing on any bytes: the container, the parsed tables
// and every glyph are read as a run reads its #input font, and the font is
// written back to memory as a run writes its #output font.
//
// What is written must read back, and writing that again must give the
// same bytes: the glyph encoding and the rebuilt tables are canonical, so a
// difference is a table that does not survive its own round trip.

#include "FuzzSupport.h"

#include "OpenType/ByteBuffer.h"
#include "OpenType/Glyph.h"

#include <cstring>
#include <string>

namespace {

struct Written {
    Ref<OpenType::ByteBuffer> bytes;  // empty when the font was refused
    std::string refusal;
};

// Reads the file with all its glyphs and writes it to memory.
Written readAndWrite(const std::string& path) {
    Ref<fuzz::QuietFont> font = makeRef<fuzz::QuietFont>();
    try {
        font->read(util::String(path.c_str()));
        // The first glyph request extracts them all; a font without glyphs
        // fails the request only after that.
        try {
            font->glyph(0);
        } catch (const OpenType::Exception&) {
            if (!font->glyphsExtracted()) throw;
        }
        for (std::uint32_t i = 0; i < font->glyphCount(); ++i) {
            const Ref<OpenType::Glyph> glyph = font->glyph(static_cast<std::uint16_t>(i));
            glyph->name();
            glyph->instructions();
        }
        Ref<OpenType::ByteBuffer> bytes = font->fileData("fuzz.ttf");
        // The boxes were found from the glyph data while writing; they must
        // be those of the outlines that the glyphs hand out.
        for (std::uint32_t i = 0; i < font->glyphCount(); ++i) {
            const Ref<OpenType::Glyph> glyph = font->glyph(static_cast<std::uint16_t>(i));
            if (glyph->box() != glyph->outline()->box().value_or(OpenType::BoundingBox{}))
                fuzz::finding("a glyph's written box is not the box of its outline");
        }
        return {bytes, {}};
    } catch (const OpenType::Exception& e) {
        return {{}, e.text().toStd()};
    }
}

bool sameBytes(const OpenType::ByteBuffer& a, const OpenType::ByteBuffer& b) {
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Written first = readAndWrite(fuzz::scratchFile("in.ttf", data, size));
    if (!first.bytes) return 0;
    const Written second = readAndWrite(fuzz::scratchFile("out.ttf", first.bytes->data(), first.bytes->size()));
    if (!second.bytes) fuzz::finding(("a written font does not read back: " + second.refusal).c_str());
    if (!sameBytes(*first.bytes, *second.bytes)) fuzz::finding("writing a written font again changes its bytes");
    return 0;
}
