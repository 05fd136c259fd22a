// The flow a hinting mode follows with the preview, for the tests, for
// timing and for looking at pictures before the hinting mode offers them:
// the glyphs only scaled (so "hinted" is the unhinted outline and nothing
// is touched), or hinted by the font machine with --machine.
//
//   preview_run font.ttf --size N[,N...] [--machine] [--report] [--svg DIR]
//               [--sheet] [--waterfall FROM-TO] [glyph ...]
//
// Without glyph arguments every glyph of the font. --report prints the report
// of each run at the --size sizes. Errors print one line and end with
// status 255.

#include "OpenType/Exception.h"
#include "OpenType/TrueTypeFont.h"
#include "hintview/HintPreview.h"
#include "hinting/FontMachine.h"
#include "preview/GlyphAtSize.h"
#include "preview/GlyphLookup.h"
#include "preview/Pictures.h"
#include "preview/PreviewOptions.h"
#include "preview/TextBuffer.h"
#include "preview/TextReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace {

class QuietFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>&) override {}
};

// Messages of the font side end with their own full stop.
int fail(const util::String& message) {
    const bool stopped = message.length() > 0 && message[message.length() - 1] == '.';
    std::printf("Error: %s%s\n", message.c_str(), stopped ? "" : ".");
    return -1;
}

int run(int argc, char** argv) {
    if (argc < 2) return fail("usage: preview_run font.ttf --size N[,N...] [options] [glyph ...]");
    preview::PreviewOptions options;
    std::vector<unsigned> sizes;
    std::vector<const char*> glyphArguments;
    bool text = false;
    bool machine = false;
    util::String error;
    for (int i = 2; i < argc; ++i) {
        const int taken = preview::takeOption(argc, argv, i, options, error);
        if (taken < 0) return fail(error);
        if (taken > 0) {
            i += taken - 1;
        } else if (std::strcmp(argv[i], "--size") == 0) {
            if (i + 1 >= argc) return fail("--size needs sizes: --size N[,N...]");
            if (!preview::parseSizes(argv[++i], sizes, error)) return fail(error);
        } else if (std::strcmp(argv[i], "--report") == 0) {
            text = true;
        } else if (std::strcmp(argv[i], "--machine") == 0) {
            machine = true;
        } else {
            glyphArguments.push_back(argv[i]);
        }
    }
    if (!preview::checkOptions(options, error)) return fail(error);
    if (sizes.empty() && !options.waterfall) return fail("--size needs sizes: --size N[,N...]");

    Ref<QuietFont> font = makeRef<QuietFont>();
    font->read(util::String(argv[1]));
    const preview::GlyphLookup lookup(*font);
    std::vector<std::uint16_t> glyphs;
    for (const char* argument : glyphArguments) {
        const auto index = lookup.find(argument);
        if (!index) return fail(lookup.unknownMessage(argument));
        glyphs.push_back(*index);
    }
    if (glyphArguments.empty())
        for (std::uint32_t i = 0; i < lookup.glyphCount(); ++i) glyphs.push_back(static_cast<std::uint16_t>(i));

    // Size by size, each glyph in the order given, as the machine must run.
    std::vector<preview::GlyphAtSize> runs;
    hinting::FontMachine hinter(font, hinting::HintOptions{});
    for (unsigned ppem : preview::sizesToHint(sizes, options)) {
        if (machine) hinter.setSize(std::int32_t(ppem));
        for (std::uint16_t index : glyphs)
            runs.push_back(machine ? previewRun(*font, hinter.hint(index)) : preview::scaledGlyph(*font, index, ppem));
    }

    preview::TextBuffer report;
    if (text)
        for (const preview::GlyphAtSize& glyph : runs) {
            if (std::find(sizes.begin(), sizes.end(), glyph.ppem) == sizes.end()) continue;
            if (report.size()) report.character('\n');
            preview::writeHintedText(report, glyph);
        }
    std::vector<util::String> written;
    if (!preview::writePictures(options, sizes, runs, written, error)) return fail(error);
    std::fwrite(report.str().data(), 1, report.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const OpenType::Exception& e) {
        return fail(e.text());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
