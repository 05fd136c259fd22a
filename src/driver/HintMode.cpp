#include "driver/HintMode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "driver/HintPreview.h"
#include "driver/ProgramInMemory.h"
#include "hinting/FontMachine.h"
#include "hinting/HintArguments.h"
#include "preview/CharacterMap.h"
#include "preview/GlyphLookup.h"
#include "preview/Pictures.h"
#include "preview/PreviewOptions.h"
#include "preview/Rendering.h"
#include "preview/TextBuffer.h"
#include "preview/TextReport.h"
#include "util/OverflowException.h"
#include "util/Ref.h"
#include "util/String.h"

namespace {

constexpr std::uint32_t largestSize = 10000;

// The font's own warnings (from reading it) are kept, to go into the
// output where they cannot break a JSON document.
class HintFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>& warning) override { warnings.push_back(warning->text()); }
    std::vector<util::String> warnings;
};

struct HintRequest {
    util::String fontName;
    std::vector<std::int32_t> sizes;
    std::vector<util::String> glyphs;
    bool json = false;
    hinting::HintOptions options = hinting::commandLineHintOptions();
    preview::PreviewOptions pictures;
};

// A comma-separated list of sizes from 1 to 10000; false on anything else.
bool parseSizes(const char* text, std::vector<std::int32_t>& sizes) {
    std::uint32_t value = 0;
    bool digits = false;
    for (const char* c = text;; ++c) {
        if (*c >= '0' && *c <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(*c - '0');
            if (value > largestSize) return false;
            digits = true;
        } else if (*c == ',' || *c == '\0') {
            if (!digits || value == 0) return false;
            sizes.push_back(static_cast<std::int32_t>(value));
            if (*c == '\0') return true;
            value = 0;
            digits = false;
        } else {
            return false;
        }
    }
}

// The message for bad arguments, or absent.
util::String parseRequest(int argc, const char* const* argv, HintRequest& request, const char* mode = "--hint") {
    if (argc < 3) return "--hint needs the name of a font file.";
    request.fontName = util::String(argv[2]);
    bool sized = false;
    for (int i = 3; i < argc; ++i) {
        util::String pictureProblem;
        if (int taken = preview::takeOption(argc, argv, i, request.pictures, pictureProblem)) {
            if (taken < 0) return pictureProblem + ".";
            i += taken - 1;
            continue;
        }
        if (std::strcmp(argv[i], "--size") == 0) {
            if (i + 1 == argc) return "--size needs sizes in pixels per em, such as 12 or 9,12,16.";
            if (!parseSizes(argv[++i], request.sizes))
                return util::String("The sizes \"") + argv[i] + "\" are not pixels per em from 1 to 10000, separated by commas.";
            sized = true;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            request.json = true;
        } else if (util::String problem; int taken = hinting::takeHintOption(argc, argv, i, request.options, problem)) {
            if (taken < 0) return problem;
            i += taken - 1;
        } else {
            request.glyphs.push_back(util::String(argv[i]));
        }
    }
    if (!sized) return util::String(mode) + " needs --size with the sizes in pixels per em.";
    if (util::String problem; !preview::checkOptions(request.pictures, problem)) return problem + ".";
    if (!request.pictures.text.isAbsent() && !preview::decodeUtf8(request.pictures.text.view()))
        return "The text \"" + request.pictures.text + "\" is not UTF-8.";
    if (request.pictures.wantsPictures())
        for (std::int32_t size : request.sizes)
            if (size > static_cast<std::int32_t>(preview::maxPpem))
                return "Pictures are drawn at sizes up to " + util::String::fromUnsigned(preview::maxPpem) + " pixels per em.";
    return util::String();
}

void writeJsonString(std::ostream& out, const util::String& text) {
    static const char hex[] = "0123456789abcdef";
    out << '"';
    for (char c : text.view()) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') out << '\\' << c;
        // Control characters and bytes beyond ASCII as escapes, so that the
        // document is valid whatever a name holds.
        else if (byte < 0x20 || byte >= 0x7F) out << "\\u00" << hex[byte >> 4] << hex[byte & 15];
        else out << c;
    }
    out << '"';
}

// The pixels of the hinted outline, rows top down, each row its values
// (three per pixel in lcd); absent for a glyph that could not be loaded.
void writeJsonBitmap(std::ostream& out, const preview::GlyphBitmap& bitmap) {
    out << ", \"bitmap\": {\"left\": " << bitmap.left << ", \"top\": " << bitmap.top << ", \"width\": " << bitmap.width
        << ", \"rows\": " << bitmap.rows << ", \"mode\": \"" << preview::renderModeName(bitmap.mode) << "\", \"pixels\": [";
    const std::size_t rowLength = std::size_t(bitmap.width) * bitmap.channels();
    for (std::uint32_t r = 0; r < bitmap.rows; ++r) {
        out << (r ? ", [" : "[");
        const std::uint8_t* row = bitmap.values.data() + r * rowLength;
        for (std::size_t k = 0; k < rowLength; ++k) out << (k ? ", " : "") << unsigned(row[k]);
        out << ']';
    }
    out << "]}";
}

// The phantom points as a reader of the outline sees them: the first is
// the origin and the second the advance; the vertical ones as hinted.
void writeJson(std::ostream& out, const hinting::HintedGlyph& glyph, bool first, const preview::GlyphBitmap* bitmap) {
    out << (first ? "" : ",\n") << "{\"glyph\": ";
    writeJsonString(out, glyph.name);
    out << ", \"index\": " << glyph.index << ", \"ppem\": " << glyph.ppem << ", \"points\": [";
    std::size_t count = glyph.points.size();
    for (std::size_t i = 0; i < count; ++i) {
        const hinting::HintedPoint& p = glyph.points[i];
        out << (i ? ", " : "");
        if (i == count - 4) out << "[0, 0, 0]";
        else if (i == count - 3) out << '[' << glyph.advance << ", 0, 0]";
        else if (i > count - 4) out << '[' << p.x << ", " << p.y << ", 0]";
        else out << '[' << p.x << ", " << p.y << ", " << (p.onCurve ? 1 : 0) << ']';
    }
    out << "], \"warnings\": [";
    for (std::size_t i = 0; i < glyph.warnings.size(); ++i) {
        out << (i ? ", " : "");
        writeJsonString(out, glyph.warnings[i]);
    }
    out << ']';
    // Only where version 40's compatibility left moves out.
    std::vector<std::size_t> ignored[2];
    for (std::size_t i = 0; i < count; ++i) {
        if (glyph.points[i].xMoveIgnored) ignored[0].push_back(i);
        if (glyph.points[i].yMoveIgnored) ignored[1].push_back(i);
    }
    if (!ignored[0].empty() || !ignored[1].empty()) {
        out << ", \"ignored\": {";
        for (int axis = 0; axis < 2; ++axis) {
            out << (axis ? "], \"y\": [" : "\"x\": [");
            for (std::size_t k = 0; k < ignored[axis].size(); ++k) out << (k ? ", " : "") << ignored[axis][k];
        }
        out << "]}";
    }
    if (bitmap) writeJsonBitmap(out, *bitmap);
    out << '}';
}

// The glyph as the report and the pictures show it; absent for one the
// font cannot give an outline for (a composite nested too deep, or past
// 16 bits of points), which the machine could not load either and whose
// warnings say why, as the document's do.
std::optional<preview::GlyphAtSize> runOf(OpenType::TrueTypeFont& font, const hinting::HintedGlyph& glyph,
                                          preview::RenderMode render) {
    if (glyph.loaded) return previewRun(font, glyph, render);
    try {
        return previewRun(font, glyph, render);
    } catch (const OpenType::Exception&) {
        return std::nullopt;
    }
}

preview::GlyphAtSize notHinted(const hinting::HintedGlyph& glyph) {
    preview::GlyphAtSize run;
    run.name = glyph.name;
    run.index = glyph.index;
    run.ppem = static_cast<unsigned>(glyph.ppem);
    run.warnings = glyph.warnings;
    return run;
}

// U+0041 "A", or the number alone for what a terminal should not show.
util::String characterName(std::uint32_t c) {
    static const char hex[] = "0123456789ABCDEF";
    util::String name = "U+";
    const int digits = c > 0xFFFF ? (c > 0xFFFFF ? 6 : 5) : 4;
    for (int d = digits - 1; d >= 0; --d) name += util::String(std::string(1, hex[(c >> (4 * d)) & 15]));
    if (c >= 0x20 && c < 0x7F) name += util::String(" \"") + util::String(std::string(1, char(c))) + "\"";
    return name;
}

// The text's glyphs through the font's cmap, a character it lacks as
// .notdef with a warning; the message when the font maps no characters.
util::String textGlyphs(OpenType::TrueTypeFont& font, const util::String& text, std::vector<std::uint16_t>& glyphs,
                        std::vector<util::String>& warnings) {
    const preview::CharacterMap map(font);
    if (!map.usable()) return "The font has no Unicode character map (cmap) to set the text with";
    std::vector<std::uint32_t> missing;
    const std::vector<std::uint32_t> characters = preview::decodeUtf8(text.view()).value_or(std::vector<std::uint32_t>{});
    for (std::uint32_t c : characters) {
        const std::uint16_t glyph = map.glyphOf(c);
        glyphs.push_back(glyph < font.glyphCount() ? glyph : 0);
        if (glyphs.back() == 0 && std::find(missing.begin(), missing.end(), c) == missing.end()) {
            missing.push_back(c);
            warnings.push_back("The font has no glyph for " + characterName(c) + "; the text shows .notdef instead");
        }
    }
    return util::String();
}

// text.svg: the text at each size asked, hinted in text order as a
// renderer loads it.
bool writeText(OpenType::TrueTypeFont& font, hinting::FontMachine& machine, const HintRequest& request,
               const std::vector<std::uint16_t>& glyphs, std::vector<util::String>& written, util::String& problem) {
    std::vector<std::vector<preview::GlyphAtSize>> rows;
    for (std::int32_t size : request.sizes) {
        machine.setSize(size);
        rows.emplace_back();
        for (std::uint16_t index : glyphs)
            if (std::optional<preview::GlyphAtSize> run = runOf(font, machine.hint(index), renderModeFor(request.options)))
                rows.back().push_back(std::move(*run));
    }
    return preview::writeTextPicture(request.pictures, rows, written, problem);
}

int hint(const HintRequest& request, std::ostream& out, const ProgramInMemory* program,
         const std::map<std::uint32_t, std::string>* names) {
    // A compiled font's warnings were given by its compile.
    Ref<OpenType::TrueTypeFont> font;
    std::vector<util::String> none;
    std::vector<util::String>* fontWarnings = &none;
    if (program) {
        font = program->font();
    } else {
        auto read = makeRef<HintFont>();
        read->read(request.fontName);
        fontWarnings = &read->warnings;
        font = read;
    }
    std::vector<std::uint16_t> textGlyphList;
    if (!request.pictures.text.isAbsent()) {
        font->glyph(0);
        const util::String problem = textGlyphs(*font, request.pictures.text, textGlyphList, *fontWarnings);
        if (!problem.isAbsent()) {
            out << "Error: " << problem << "." << std::endl;
            return -1;
        }
    }
    // Every named glyph is found before anything runs, so that a wrong name
    // gives one message and no output.
    const preview::GlyphLookup lookup(*font);
    std::vector<std::uint16_t> glyphs;
    for (const util::String& name : request.glyphs) {
        const std::optional<std::uint16_t> index = lookup.find(name.view());
        if (!index) {
            out << "Error: " << lookup.unknownMessage(name.view()) << "." << std::endl;
            return -1;
        }
        glyphs.push_back(*index);
    }
    if (request.glyphs.empty())
        for (std::uint32_t i = 0; i < font->glyphCount(); ++i) glyphs.push_back(static_cast<std::uint16_t>(i));
    // Reading the whole font before the first output line keeps a font that
    // cannot be read to one message.
    if (!glyphs.empty()) font->glyph(0);

    hinting::FontMachine machine(font, request.options);
    if (request.pictures.wantsPictures())
        machine.recordAlignments(program ? program->controlValueNames() : names ? *names : hinting::ControlValueNames{});
    // The pictures may need sizes beyond those printed (a waterfall); they
    // are hinted too, but only the asked sizes are printed.
    std::vector<unsigned> asked(request.sizes.begin(), request.sizes.end());
    const std::vector<unsigned> sizes = preview::sizesToHint(asked, request.pictures);
    std::vector<util::String> written;
    util::String problem;
    // Pictures are written as the glyphs come, so that a whole font at many
    // sizes is never held at once.
    preview::PictureStream pictures(request.pictures, asked, written);
    if (!pictures.start(problem)) {
        out << "Error: " << problem << "." << std::endl;
        return -1;
    }
    const preview::RenderMode render = renderModeFor(request.options);
    preview::Renderer renderer;
    preview::GlyphBitmap bitmap;
    std::vector<preview::RasterPoint> outline;
    bool first = true;
    if (request.json) out << "[\n";
    else
        for (const util::String& warning : *fontWarnings) out << "Warning: " << warning << '\n';
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const bool printed = s < asked.size();
        machine.setSize(static_cast<std::int32_t>(sizes[s]));
        for (std::uint16_t index : glyphs) {
            hinting::HintedGlyph glyph = machine.hint(index);
            // In a document the font's warnings go with the first run.
            if (request.json && first) glyph.warnings.insert(glyph.warnings.begin(), fontWarnings->begin(), fontWarnings->end());
            if (printed && request.json) {
                preview::ScanConversion scan;
                const bool drawn = hintedOutline(glyph, outline, scan) &&
                                   renderer.render(outline, glyph.contourEnds, scan, render, bitmap);
                writeJson(out, glyph, first, drawn ? &bitmap : nullptr);
            } else if (printed || request.pictures.wantsPictures()) {
                std::optional<preview::GlyphAtSize> run = runOf(*font, glyph, render);
                if (printed) {
                    preview::TextBuffer text;
                    if (!first) text.character('\n');
                    if (run) preview::writeHintedText(text, *run);
                    else preview::writeNotHintedText(text, notHinted(glyph));
                    out << text.str();
                }
                if (run && !pictures.add(std::move(*run), problem)) {
                    out.flush();
                    if (request.json) out << "\n]\n";
                    out << "Error: " << problem << "." << std::endl;
                    return -1;
                }
            }
            if (printed) first = false;
        }
    }
    if (request.json) out << (first ? "" : "\n") << "]\n";
    out.flush();
    if (!request.pictures.wantsPictures()) return 0;
    if (!pictures.finish(problem) || !writeText(*font, machine, request, textGlyphList, written, problem)) {
        out << "Error: " << problem << "." << std::endl;
        return -1;
    }
    // Into the document's stream only when it is not a document.
    if (!request.json)
        for (const util::String& path : written) out << "Wrote " << path << '\n';
    out.flush();
    return 0;
}

}  // namespace

int hintGlyphs(int argc, const char* const* argv, std::ostream& out, const ProgramInMemory* program,
               const std::map<std::uint32_t, std::string>* names) {
    HintRequest request;
    util::String problem = parseRequest(argc, argv, request);
    if (!problem.isAbsent()) {
        out << "Error: " << problem << std::endl;
        return -1;
    }
    try {
        return hint(request, out, program, names);
    } catch (const OpenType::Exception& e) {
        out << "Error: " << e.text() << std::endl;
    } catch (const std::bad_alloc&) {
        out << "Fatal error: out of memory." << std::endl;
    } catch (const util::overflow_exception&) {
        out << "Fatal error: arithmetic overflow." << std::endl;
    } catch (const std::exception& e) {
        out << "Fatal error: " << e.what() << "." << std::endl;
    }
    return -1;
}

util::String hintArgumentProblem(int argc, const char* const* argv, const char* mode) {
    HintRequest request;
    return parseRequest(argc, argv, request, mode);
}
