// The compile phase on any source text, read from memory: directives,
// tokens, declarations, statements and their type checks. A source that
// compiles cleanly is then linked to a small font and its code written into
// that font and the font written to memory, which takes it through code
// generation, the optimiser and the listing, as a run would; the written
// font must read back with the glyph programs that were compiled.
//
// The first byte, when it is below 4, chooses the options (1 for -o, 2 for
// -l) and is not part of the source; any other text is compiled with both.
// The #input and #output names are stored and never used: nothing here
// reads or writes a file that the input names.

#include "FuzzSupport.h"

#include "OpenType/Glyph.h"
#include "parser/FunctionDeclaration.h"
#include "parser/Program.h"
#include "source/SourceFile.h"
#include "source/TooManyErrorsException.h"
#include "util/Flags.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#ifndef ORVANE_FUZZ_LINK_FONT
#error "ORVANE_FUZZ_LINK_FONT names the font that clean sources are linked to"
#endif

namespace {

// Messages, summaries and listings are printed; the fuzzer has no use for
// them. The standard output gets its own buffer back before this one is
// gone, since it is flushed once more at exit.
class Discard : public std::streambuf {
public:
    void install() { previous_ = std::cout.rdbuf(this); }
    ~Discard() override {
        if (previous_) std::cout.rdbuf(previous_);
    }

protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }

private:
    std::streambuf* previous_ = nullptr;
};

Discard discard;

util::String withoutDots(const util::String& name) {
    util::String result;
    for (char c : name.view())
        if (c != '.') result += c;
    return result;
}

std::uint32_t sizeOf(const Ref<OpenType::ByteBuffer>& bytes) { return bytes ? bytes->size() : 0; }

// What a run writes must read again, every glyph with the program that was
// compiled for it.
bool readsBack(const OpenType::ByteBuffer& written, fuzz::QuietFont& linked) {
    Ref<fuzz::QuietFont> font = makeRef<fuzz::QuietFont>();
    try {
        font->read(fuzz::scratchFile("out.ttf", written.data(), written.size()).c_str());
        if (font->glyphCount() != linked.glyphCount()) return false;
        for (std::uint32_t i = 0; i < font->glyphCount(); ++i) {
            const auto index = static_cast<std::uint16_t>(i);
            const Ref<OpenType::ByteBuffer> program = font->glyph(index)->instructions();
            const Ref<OpenType::ByteBuffer> compiled = linked.glyph(index)->instructions();
            if (sizeOf(program) != sizeOf(compiled)) return false;
            if (sizeOf(program) && std::memcmp(program->data(), compiled->data(), program->size()) != 0) return false;
        }
    } catch (const OpenType::Exception& e) {
        std::fprintf(stderr, "%s\n", e.text().c_str());
        return false;
    }
    return true;
}

// The driver's link and write steps, on the fixed font instead of #input.
void linkAndWrite(SourceFile& source, Program& program) {
    Ref<fuzz::QuietFont> font = makeRef<fuzz::QuietFont>();
    font->read(ORVANE_FUZZ_LINK_FONT);
    const std::uint32_t count = font->glyphCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const util::String name = withoutDots(font->glyph(static_cast<std::uint16_t>(i))->name());
        Ref<FunctionDeclaration> function;
        if (!name.isAbsent()) function = program.findParameterless(name);
        if (!function) function = program.findParameterless("glyph" + util::String::fromUnsigned(i));
        if (function) function->markUsed(true, static_cast<int>(i));
    }
    if (Ref<FunctionDeclaration> prep = program.findParameterless("prep")) prep->markUsed(true, 0);
    program.dropUnreferenced();
    if (source.errorCount() != 0) return;
    if (util::listingFlag) program.print(std::cout);
    program.writeIntoFont(*font);
    source.writeSettings(*font);
    const Ref<OpenType::ByteBuffer> written = font->fileData("fuzz.ttf");
    if (!readsBack(*written, *font)) fuzz::finding("a compiled font does not read back with its glyph programs");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    discard.install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned options = 3;
    if (size > 0 && data[0] < 4) {
        options = data[0];
        ++data;
        --size;
    }
    util::optimiseFlag = options & 1;
    util::listingFlag = options & 2;

    Ref<SourceFile> source = makeRef<SourceFile>(
        "fuzz.orv", std::make_unique<std::istringstream>(std::string(reinterpret_cast<const char*>(data), size)));
    Ref<Program> program = makeRef<Program>(*source);
    source->attachProgram(program);
    try {
        program->parse();
        if (source->errorCount() == 0) linkAndWrite(*source, *program);
    } catch (const TooManyErrorsException&) {
    } catch (const OpenType::Exception&) {
    }
    // The source holds the program for its #cvt labels; as in the driver it
    // lets go first.
    source->attachProgram({});
    return 0;
}
