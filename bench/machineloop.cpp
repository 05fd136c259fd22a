// The font machine's own time for what `Orvane --hint FONT --size ... --json`
// does over every glyph, without writing or rendering anything: the
// counterpart of ftloop.c. Each glyph is hinted at each size by the machine
// --hint runs, in its order, and over several threads the way --hint spreads
// a whole font. Prints the seconds spent in the loop alone, without start-up
// and without reading the file.
//
//     orvane-machineloop FONT [SIZES] [VERSION] [ROUNDS] [THREADS]
//
// SIZES defaults to 8,9,10,11,12,13,14,16,18,20,24,36,48, VERSION to 40,
// ROUNDS to 1 (the best is printed), THREADS to 1; 0 is one thread per core
// the process may run on.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "OpenType/Exception.h"
#include "OpenType/TrueTypeFont.h"
#include "hinting/FontMachine.h"
#include "hinting/HintApart.h"
#include "hinting/HintArguments.h"
#include "util/Parallel.h"

namespace {

class QuietFont final : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>&) override {}
};

// A glyph that could not be loaded is one byte of output, so that what the
// threads hinted again or left to the caller is counted as written, once.
class FailureMarks final : public hinting::GlyphOutput {
public:
    void write(hinting::HintedGlyph& glyph, bool) override {
        if (!glyph.loaded) marks_ += 'f';
    }
    std::string take() override { return std::move(marks_); }

private:
    std::string marks_;
};

class Counter final : public std::streambuf {
public:
    long count = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<long>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) ++count;
        return traits_type::not_eof(c);
    }
};

long hintAll(const Ref<OpenType::TrueTypeFont>& font, const hinting::HintOptions& options,
             const std::vector<unsigned>& sizes, const std::vector<std::uint16_t>& glyphs) {
    Counter counter;
    std::ostream out(&counter);
    std::size_t fromSize = 0;
    std::size_t fromGlyph = 0;
    hinting::HintApartRequest apart;
    apart.font = font;
    apart.options = options;
    apart.sizes = sizes;
    apart.glyphs = glyphs;
    apart.makeOutput = [] { return std::make_unique<FailureMarks>(); };
    hinting::hintApart(apart, out, fromSize, fromGlyph);
    hinting::FontMachine machine(font, options);
    for (std::size_t s = fromSize; s < sizes.size(); ++s) {
        machine.setSize(static_cast<std::int32_t>(sizes[s]));
        if (s == fromSize && fromGlyph != 0) machine.restartSize(false);
        for (std::size_t g = s == fromSize ? fromGlyph : 0; g < glyphs.size(); ++g)
            if (!machine.hint(glyphs[g]).loaded) ++counter.count;
    }
    return counter.count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvane-machineloop FONT [SIZES] [VERSION] [ROUNDS] [THREADS]\n");
        return 2;
    }
    const char* sizeText = argc > 2 && argv[2][0] ? argv[2] : "8,9,10,11,12,13,14,16,18,20,24,36,48";
    hinting::HintOptions options = hinting::commandLineHintOptions();
    options.interpreterVersion = argc > 3 ? std::atoi(argv[3]) : 40;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 1;
    util::workThreadLimit = argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : 1;
    if (options.interpreterVersion != 35 && options.interpreterVersion != 40) {
        std::fprintf(stderr, "orvane-machineloop: interpreter version %d is not available\n", options.interpreterVersion);
        return 1;
    }
    std::vector<std::int32_t> asked;
    if (util::String problem = hinting::parseSizes(sizeText, 10000, asked); !problem.isAbsent()) {
        std::fprintf(stderr, "orvane-machineloop: %s\n", problem.c_str());
        return 1;
    }
    const std::vector<unsigned> sizes(asked.begin(), asked.end());
    try {
        auto font = makeRef<QuietFont>();
        font->read(util::String(argv[1]));
        std::vector<std::uint16_t> glyphs;
        for (std::uint32_t i = 0; i < font->glyphCount(); ++i) glyphs.push_back(static_cast<std::uint16_t>(i));
        if (!glyphs.empty()) font->glyph(0);
        double best = -1;
        long failures = 0;
        for (int round = 0; round < (rounds > 0 ? rounds : 1); ++round) {
            const auto start = std::chrono::steady_clock::now();
            failures = hintAll(font, options, sizes, glyphs);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (best < 0 || seconds < best) best = seconds;
        }
        std::printf("%.6f s, %zu glyphs x %zu sizes, %ld failed loads\n", best, glyphs.size(), sizes.size(), failures);
    } catch (const OpenType::Exception& e) {
        std::fprintf(stderr, "orvane-machineloop: %s\n", e.text().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-machineloop: %s\n", e.what());
        return 1;
    }
    return 0;
}
