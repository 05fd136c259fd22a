#include "driver/HintMode.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/HeadTable.h"
#include "OpenType/HheaTable.h"
#include "OpenType/TrueTypeFont.h"
#include "driver/FontFaces.h"
#include "hintview/HintPreview.h"
#include "driver/PointsDocument.h"
#include "driver/ProgramInMemory.h"
#include "hinting/FontMachine.h"
#include "hinting/HintApart.h"
#include "hinting/HintArguments.h"
#include "preview/CharacterMap.h"
#include "preview/GlyphAtSize.h"
#include "preview/GlyphLookup.h"
#include "preview/Pictures.h"
#include "preview/PreviewOptions.h"
#include "preview/Rendering.h"
#include "preview/TextBuffer.h"
#include "preview/TextReport.h"
#include "util/Counting.h"
#include "util/OverflowException.h"
#include "util/Parallel.h"
#include "util/Ref.h"
#include "util/String.h"

namespace {

// Also keeps parseSizes from overflowing: the limit is tested after every digit, so the value
// never passes 10000 * 10 + 9 = 100009 before it is refused.
constexpr std::uint32_t largestSize = 10000;


struct HintRequest {
    util::String fontName;
    FaceChoice face;
    std::vector<std::int32_t> sizes;
    std::vector<util::String> glyphs;
    bool json = false;
    // The text tables are left out where pictures are written.
    bool quiet = false;
    hinting::HintOptions options = hinting::commandLineHintOptions();
    preview::PreviewOptions pictures;
};

// The message for bad arguments, or absent. Options may come anywhere; the
// first other argument is the font, the rest are glyphs.
util::String parseRequest(int argc, const char* const* argv, HintRequest& request, const char* mode = "--hint") {
    bool sized = false;
    bool fontGiven = false;
    for (int i = 2; i < argc; ++i) {
        util::String problem;
        if (int taken = preview::takeOption(argc, argv, i, request.pictures, problem)) {
            if (taken < 0) return problem + ".";
            i += taken - 1;
        } else if (int faceTaken = takeFaceOption(argc, argv, i, request.face, problem)) {
            if (faceTaken < 0) return problem;
            i += faceTaken - 1;
        } else if (std::strcmp(argv[i], "--size") == 0) {
            if (i + 1 == argc) return "--size needs sizes in pixels per em, such as 12, 9,12,16 or 7-30.";
            problem = hinting::parseSizes(argv[++i], static_cast<std::int32_t>(largestSize), request.sizes);
            if (!problem.isAbsent()) return problem;
            sized = true;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            request.json = true;
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            request.quiet = true;
        } else if (int hintTaken = hinting::takeHintOption(argc, argv, i, request.options, problem)) {
            if (hintTaken < 0) return problem;
            i += hintTaken - 1;
        } else if (!fontGiven) {
            request.fontName = util::String(argv[i]);
            fontGiven = true;
        } else {
            request.glyphs.push_back(util::String(argv[i]));
        }
    }
    if (!fontGiven) return util::String(mode) + " needs the name of a font file.";
    if (request.face.list) return util::String();
    if (!sized) return util::String(mode) + " needs --size with the sizes in pixels per em.";
    if (util::String problem; !preview::checkOptions(request.pictures, problem)) return problem + ".";
    if (!request.pictures.text.isAbsent() && !preview::decodeUtf8(request.pictures.text.view()))
        return "The text \"" + request.pictures.text + "\" is not UTF-8.";
    if (request.quiet && !request.pictures.wantsPictures())
        return "--quiet leaves out the text tables where pictures are written: add --svg DIR.";
    if (request.pictures.wantsPictures())
        for (std::int32_t size : request.sizes)
            if (size > static_cast<std::int32_t>(preview::maxPpem))
                return "Pictures are drawn at sizes up to " + util::String::fromUnsigned(preview::maxPpem) + " pixels per em.";
    return util::String();
}

// The pixels of the hinted outline, rows top down, each row its values
// (three per pixel in lcd); absent for a glyph that could not be loaded.
void writeJsonBitmap(preview::TextBuffer& out, const preview::GlyphBitmap& bitmap) {
    out.text(", \"bitmap\": {\"left\": ").number(bitmap.left).text(", \"top\": ").number(bitmap.top);
    out.text(", \"width\": ").number(bitmap.width).text(", \"rows\": ").number(bitmap.rows);
    out.text(", \"mode\": \"").text(preview::renderModeName(bitmap.mode)).text("\", \"pixels\": [");
    const std::size_t rowLength = std::size_t(bitmap.width) * bitmap.channels();
    // Each row its brackets and separator, and the values as byteList
    // writes them.
    char* at = out.reserve(std::size_t(bitmap.rows) * (8 * rowLength + 16) + 8);
    for (std::uint32_t r = 0; r < bitmap.rows; ++r) {
        if (r) {
            std::memcpy(at, ", ", 2);
            at += 2;
        }
        *at++ = '[';
        at = preview::TextBuffer::writeByteList(at, bitmap.values.data() + r * rowLength, rowLength);
        *at++ = ']';
    }
    out.commit(at);
    out.text("]}");
}

// The points as PointsDocument.h writes them, then the warnings, the moves
// version 40's compatibility left out (only where it did) and the details
// of the points, and the pixels last.
void writeJson(preview::TextBuffer& out, const hinting::HintedGlyph& glyph, const preview::GlyphAtSize* run,
               bool first, const preview::GlyphBitmap* bitmap) {
    if (!first) out.text(",\n");
    out.text("{\"glyph\": ");
    writeJsonString(out, glyph.name.view());
    out.text(", \"index\": ").number(glyph.index).text(", \"ppem\": ").number(glyph.ppem).text(", \"points\": ");
    writeHintedPoints(out, glyph);
    out.text(", \"warnings\": [");
    for (std::size_t i = 0; i < glyph.warnings.size(); ++i) {
        out.text(i ? ", " : "");
        writeJsonString(out, glyph.warnings[i].view());
    }
    out.character(']');
    const std::size_t count = glyph.points.size();
    const auto ignoredOn = [&](int axis, std::size_t i) {
        return axis == 0 ? glyph.points[i].xMoveIgnored : glyph.points[i].yMoveIgnored;
    };
    bool anyIgnored = false;
    for (std::size_t i = 0; i < count && !anyIgnored; ++i) anyIgnored = ignoredOn(0, i) || ignoredOn(1, i);
    if (anyIgnored) {
        out.text(", \"ignored\": {");
        for (int axis = 0; axis < 2; ++axis) {
            out.text(axis ? "], \"y\": [" : "\"x\": [");
            bool listed = false;
            for (std::size_t i = 0; i < count; ++i)
                if (ignoredOn(axis, i)) {
                    out.text(listed ? ", " : "").number(static_cast<std::int64_t>(i));
                    listed = true;
                }
        }
        out.text("]}");
    }
    // Both lvalues, so that the run is not copied.
    static const preview::GlyphAtSize none;
    writePointDetails(out, glyph, run ? *run : none);
    if (bitmap) writeJsonBitmap(out, *bitmap);
    out.character('}');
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

// One glyph's part of the output, as the report or the document gives it,
// into a buffer of its own; the pixels of a document are rendered here. The
// glyph's run, its outline and its pixels are kept from glyph to glyph for
// their room.
struct GlyphWriter {
    GlyphWriter(OpenType::TrueTypeFont& font, const HintRequest& request, const std::vector<util::String>& fontWarnings)
        : request(request), fontWarnings(fontWarnings), render(renderModeFor(request.options)), scaler(font) {}

    // The glyph's run, for the pictures, is left in keep.
    void write(preview::TextBuffer& text, hinting::HintedGlyph& glyph, bool first,
               std::optional<preview::GlyphAtSize>* keep) {
        // In a document the font's warnings go with the first run.
        if (request.json && first) glyph.warnings.insert(glyph.warnings.begin(), fontWarnings.begin(), fontWarnings.end());
        // The document gives the details of a glyph the machine loaded
        // only: one it could not load may be one the font cannot produce
        // either.
        bool made = false;
        if (!request.json || glyph.loaded || keep) made = makeRun(glyph);
        if (request.json) {
            preview::ScanConversion scan;
            const bool drawn = hintedOutline(glyph, outline, scan) &&
                               renderer.render(outline, glyph.contourEnds, scan, render, bitmap);
            writeJson(text, glyph, glyph.loaded && made ? &run : nullptr, first, drawn ? &bitmap : nullptr);
        } else if (!request.quiet) {
            if (!first) text.character('\n');
            if (made) preview::writeHintedText(text, run);
            else preview::writeNotHintedText(text, notHinted(glyph));
        }
        if (keep) *keep = made ? std::optional<preview::GlyphAtSize>(std::move(run)) : std::nullopt;
    }

    // The glyph as the pictures show it, as runOf gives it.
    std::optional<preview::GlyphAtSize> runFor(const hinting::HintedGlyph& glyph) {
        if (!makeRun(glyph)) return std::nullopt;
        return std::move(run);
    }

    const HintRequest& request;
    const std::vector<util::String>& fontWarnings;
    const preview::RenderMode render;
    preview::Renderer renderer;
    preview::GlyphBitmap bitmap;
    std::vector<preview::RasterPoint> outline;

private:
    // The run of the glyph into run; false, as runOf's absent, for one the
    // font cannot give an outline for.
    bool makeRun(const hinting::HintedGlyph& glyph) {
        if (glyph.loaded) {
            previewRun(scaler, glyph, render, run);
            return true;
        }
        try {
            previewRun(scaler, glyph, render, run);
            return true;
        } catch (const OpenType::Exception&) {
            return false;
        }
    }

    preview::GlyphScaler scaler;
    preview::GlyphAtSize run;
};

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

// The distance of the font's ascender and descender, in font units, which
// every picture's grid spans.
std::uint32_t fontLineHeight(OpenType::TrueTypeFont& font) {
    const Ref<OpenType::HheaTable> hhea = font.hhea();
    const std::int32_t height = std::int32_t(hhea->ascender()) - hhea->descender();
    return height > 0 ? std::uint32_t(height) : 0;
}

int hint(const HintRequest& request, std::ostream& out, const ProgramInMemory* program,
         const std::map<std::uint32_t, std::string>* names) {
    if (request.face.list) return listFaces(out, request.fontName);
    ModeFont opened(request.fontName, request.face, program);
    const Ref<OpenType::TrueTypeFont>& font = opened.font();
    std::vector<util::String>* fontWarnings = &opened.warnings();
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
    // A request the machine could not hold is refused before anything is
    // hinted or written.
    util::String problem;
    if (request.pictures.wantsPictures())
        problem = preview::pictureRoomProblem(request.pictures, asked,
                                              std::set<std::uint16_t>(glyphs.begin(), glyphs.end()).size(),
                                              fontLineHeight(*font), font->head()->unitsPerEm(),
                                              preview::pictureRoom(request.pictures.svgFolder));
    // Pictures are written as the glyphs come, so that a whole font at many
    // sizes is never held at once.
    preview::PictureStream pictures(request.pictures, asked, written);
    if (!problem.isAbsent() || !pictures.start(problem)) {
        out << "Error: " << problem << "." << std::endl;
        return -1;
    }
    GlyphWriter writer(*font, request, *fontWarnings);
    preview::TextBuffer text;
    bool first = true;
    if (request.json) out << "[\n";
    else
        for (const util::String& warning : *fontWarnings) out << "Warning: " << warning << '\n';
    std::size_t fromSize = 0;
    std::size_t fromGlyph = 0;
    if (!request.pictures.wantsPictures() && !sizes.empty() && !glyphs.empty()) {
        // Each work thread writes its glyphs, and renders them, with a
        // writer of its own.
        struct ThreadWriter final : hinting::GlyphOutput {
            ThreadWriter(OpenType::TrueTypeFont& font, const HintRequest& request,
                         const std::vector<util::String>& fontWarnings)
                : writer(font, request, fontWarnings) {}
            void write(hinting::HintedGlyph& glyph, bool first) override { writer.write(text, glyph, first, nullptr); }
            std::string take() override {
                std::string bytes(text.str());
                text.clear();
                return bytes;
            }
            GlyphWriter writer;
            preview::TextBuffer text;
        };
        hinting::HintApartRequest apart;
        apart.font = font;
        apart.options = request.options;
        apart.sizes = sizes;
        apart.glyphs = glyphs;
        apart.makeOutput = [&]() -> std::unique_ptr<hinting::GlyphOutput> {
            return std::make_unique<ThreadWriter>(*font, request, *fontWarnings);
        };
        // The tables the scaling of the reports reads are parsed once, here.
        apart.ready = [&] {
            try {
                preview::scaledGlyph(*font, glyphs.front(), sizes.front());
                return true;
            } catch (...) {
                return false;
            }
        };
        hinting::hintApart(apart, out, fromSize, fromGlyph);
    }
    first = fromSize == 0 && fromGlyph == 0;
    for (std::size_t s = fromSize; s < sizes.size(); ++s) {
        const bool printed = s < asked.size();
        machine.setSize(static_cast<std::int32_t>(sizes[s]));
        // Taken up part way through a size, whose warnings went with its
        // first glyph.
        if (s == fromSize && fromGlyph != 0) machine.restartSize(false);
        for (std::size_t g = s == fromSize ? fromGlyph : 0; g < glyphs.size(); ++g) {
            hinting::HintedGlyph glyph = machine.hint(glyphs[g]);
            std::optional<preview::GlyphAtSize> run;
            if (printed) {
                text.clear();
                writer.write(text, glyph, first, request.pictures.wantsPictures() ? &run : nullptr);
                out << text.str();
            } else if (request.pictures.wantsPictures()) {
                run = writer.runFor(glyph);
            }
            if (run && request.pictures.wantsPictures() && !pictures.add(std::move(*run), problem)) {
                out.flush();
                if (request.json) out << "\n]\n";
                out << "Error: " << problem << "." << std::endl;
                return -1;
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
    return reportingFailures(out, [&] {
        return hint(request, out, program, names);
    });
}

util::String hintArgumentProblem(int argc, const char* const* argv, const char* mode) {
    HintRequest request;
    return parseRequest(argc, argv, request, mode);
}
