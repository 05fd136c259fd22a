/*
 * Builds the JSON documents the pages receive, and reads the font's character map and the listing
 * text that go into them. The character map is parsed straight from the table's bytes, with
 * offsets checked against its size before they are followed. Glyph and bitmap documents take one
 * path: a FontMachine hints the glyph, previewRun() turns the result into points and metrics, and
 * the renderer draws those; the glyph document also records the instructions run on the way. The
 * JSON is put together by appending text, so names, messages and sources pass through
 * jsonString(). Nothing is kept between calls.
 */
#include "studio/server/Views.h"

#include <optional>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/Outline.h"
#include "hinting/Trace.h"
#include "hintview/HintPreview.h"
#include "instructions/InstructionTable.h"
#include "preview/GlyphAtSize.h"

namespace studio {

// The result includes its quotes, so callers append it as a complete JSON value.
std::string jsonString(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        // char may be signed; without the cast a UTF-8 byte from 0x80 up would be negative, fall
        // below 0x20 and be escaped as a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;  // UTF-8 passes as it is; the page decodes it
        }
    }
    return out + '"';
}

namespace {

// Takes 64 bits so that signed and unsigned 32-bit values both arrive unchanged.
std::string number(std::int64_t value) { return std::to_string(value); }

// Two digits for each byte, leading zero included, so the reader can cut the text into pairs:
// 0x0F, 0xA0 gives "0fa0".
std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Font tables store the high byte first: 0x01, 0x02 reads as 258. These readers check no bounds;
// the caller has to.
std::uint32_t read16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t read32(const std::uint8_t* p) {
    // The bytes are widened to unsigned before the shift, since a byte from 0x80 up shifted by 24
    // would not fit a signed int.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void readFormat4(const std::uint8_t* t, std::uint32_t size, std::map<std::uint32_t, std::uint16_t>& map) {
    // Covers the fixed header, in which the doubled segment count stands at byte 6.
    if (size < 14) return;
    const std::uint32_t segments = read16(t + 6) / 2;
    // The header's 14 bytes, 2 of padding, and four arrays of 2 bytes per segment: 3 segments need
    // 16 + 24 = 40 bytes. Once this fits, the array reads below stay inside the table.
    const std::uint64_t needed = 16 + std::uint64_t(segments) * 8;
    if (needed > size) return;
    const std::uint8_t* ends = t + 14;
    // The extra 2 steps over the padding between the end codes and the start codes.
    const std::uint8_t* starts = ends + segments * 2 + 2;
    const std::uint8_t* deltas = starts + segments * 2;
    const std::uint8_t* offsets = deltas + segments * 2;
    for (std::uint32_t s = 0; s < segments; ++s) {
        const std::uint32_t start = read16(starts + 2 * s), end = read16(ends + 2 * s);
        const std::uint32_t delta = read16(deltas + 2 * s), offset = read16(offsets + 2 * s);
        // The codes are counted in 32 bits, so an end of 0xFFFF cannot wrap the counter round.
        // 0xFFFF itself is left out: the format uses it to close the segment list.
        for (std::uint32_t code = start; code <= end && code != 0xFFFF; ++code) {
            std::uint32_t glyph = 0;
            if (offset == 0) {
                // The sum is taken modulo 65536, which lets delta act as a negative number: code
                // 0x41 with delta 0xFFC3 gives 0x10004, and so glyph 4.
                glyph = (code + delta) & 0xFFFF;
            } else {
                // The offset counts from its own slot in the offsets array. With one segment that
                // slot is at byte 22, so offset 2 and the fourth code of the segment lead to 22 +
                // 2 + 6 = 30. Worked out as a number, the position can be checked before it is
                // read.
                const std::uint64_t at = std::uint64_t(offsets + 2 * s - t) + offset + 2 * std::uint64_t(code - start);
                if (at + 2 > size) continue;
                glyph = read16(t + at);
                // A zero in the glyph array means no glyph, and delta must not turn it into one.
                if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
            }
            // emplace keeps the entry already there, so the first segment that maps a code wins.
            if (glyph != 0) map.emplace(code, static_cast<std::uint16_t>(glyph));
        }
    }
}

void readFormat12(const std::uint8_t* t, std::uint32_t size, std::map<std::uint32_t, std::uint16_t>& map) {
    if (size < 16) return;
    const std::uint32_t groups = read32(t + 12);
    // Multiplied in 64 bits, because a large group count times 12 would wrap in 32 and slip past
    // the test.
    if (16 + std::uint64_t(groups) * 12 > size) return;
    for (std::uint32_t g = 0; g < groups; ++g) {
        const std::uint8_t* group = t + 16 + 12 * std::uint64_t(g);
        const std::uint32_t start = read32(group), end = read32(group + 4), first = read32(group + 8);
        // The upper limit is the last Unicode code point. It also bounds the loop below and keeps
        // code from wrapping at the end of its range.
        if (end < start || end > 0x10FFFF) continue;
        for (std::uint32_t code = start; code <= end; ++code) {
            // A group maps a run of codes to a run of glyphs: with start 0x1F600 and first 100,
            // code 0x1F602 gives 102.
            const std::uint64_t glyph = std::uint64_t(first) + (code - start);
            // The glyph grows with the code, so the rest of the group would be too large as well.
            if (glyph > 0xFFFF) break;
            if (glyph != 0) map.emplace(code, static_cast<std::uint16_t>(glyph));
        }
    }
}

}  // namespace

// Returns an empty map where the font has no such table or its directory does not fit. Characters
// without a glyph are absent, not mapped to 0.
std::map<std::uint32_t, std::uint16_t> characterMap(OpenType::TrueTypeFont& font) {
    std::map<std::uint32_t, std::uint16_t> map;
    Ref<OpenType::Table> table = font.table("cmap", false);
    if (!table) return map;
    Ref<OpenType::ByteBuffer> data = table->fileData();
    if (!data || data->size() < 4) return map;
    const std::uint8_t* t = data->data();
    const std::uint32_t size = data->size();
    const std::uint32_t count = read16(t + 2);
    // The directory is 4 bytes and 8 for each record; this makes the record reads below stay
    // inside it.
    if (4 + std::uint64_t(count) * 8 > size) return map;
    // The Unicode subtables, the full repertoire (format 12) first.
    for (std::uint32_t wanted : {12u, 4u})
        for (std::uint32_t i = 0; i < count && map.empty(); ++i) {
            // The search stops at the first subtable that yields any character. One that yields
            // none is passed over, and the next candidate gets its turn.
            const std::uint8_t* record = t + 4 + 8 * i;
            const std::uint32_t platform = read16(record), encoding = read16(record + 2), offset = read32(record + 4);
            // Platform 0 is Unicode itself; platform 3 is Windows, where encoding 1 is the basic
            // plane and 10 the full range.
            const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
            if (!unicode || offset + std::uint64_t(8) > size) continue;
            const std::uint32_t format = read16(t + offset);
            if (format != wanted) continue;
            // The readers get the bytes left from the subtable's start to the end of the table,
            // and hold their own reads to that size.
            if (format == 4) readFormat4(t + offset, size - offset, map);
            else readFormat12(t + offset, size - offset, map);
        }
    return map;
}

// Lines that do not begin with a space are headings: they choose the program that they and the
// indented lines after them are filed under.
std::vector<ListingLine> parseListing(const std::string& listing) {
    std::vector<ListingLine> lines;
    // Indented lines ahead of the first heading count as the glyph's own.
    std::string program = "glyf";
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string text = listing.substr(start, end - start);
        start = end + 1;
        if (text.empty()) continue;
        ListingLine line;
        if (text[0] != ' ') {
            // rfind from position 0 tests the beginning of the line alone, without searching the
            // rest.
            if (text.rfind("fpgm", 0) == 0) program = "fpgm";
            else if (text.rfind("prep", 0) == 0) program = "prep";
            else if (text.rfind("cvt", 0) == 0) program = "cvt";
            else program = "glyf";
        } else {
            std::size_t at = text.find_first_not_of(' ');
            std::size_t digits = at;
            while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
            // The digits after the indent are the offset: "   12 X" gives 12. At most six of them
            // are taken, which keeps std::stoi from throwing, and a line of spaces alone has none.
            // Lines of the cvt keep the default offset, whatever digits they begin with.
            if (at != std::string::npos && digits > at && digits - at <= 6 && program != "cvt")
                line.offset = std::stoi(text.substr(at, digits - at));
        }
        line.program = program;
        line.text = std::move(text);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Works on its own copy, so the caller's options keep their target.
hinting::HintOptions hintedFor(hinting::HintOptions options, const std::string& render) {
    if (render == "mono") options.target = hinting::LoadTarget::Mono;
    else if (render == "lcd") options.target = hinting::LoadTarget::Lcd;
    else options.target = hinting::LoadTarget::Gray;
    return options;
}

// Messages and source come from latest, glyphs and characters from shown. After a failed compile
// the page so gets both texts: the one that failed and the one its pictures belong to.
std::string stateDocument(std::uint64_t generation, const std::string& file, bool isFont, std::int32_t interpreter,
                          const CompiledProgram& shown, const CompiledProgram& latest,
                          const std::map<std::uint32_t, std::uint16_t>& characters) {
    std::string out = "{\"generation\": " + number(static_cast<std::int64_t>(generation));
    out += ", \"file\": " + jsonString(file) + ", \"isFont\": " + (isFont ? "true" : "false");
    out += ", \"interpreter\": " + number(interpreter);
    out += ", \"succeeded\": " + std::string(latest.succeeded ? "true" : "false");
    out += ", \"output\": " + jsonString(latest.output);
    out += ", \"source\": " + jsonString(latest.sourceText);
    out += ", \"shownSource\": " + jsonString(shown.sourceText);
    out += ", \"hasFont\": " + std::string(shown.font ? "true" : "false");
    out += ", \"glyphs\": [";
    // Before the first success there is no font; the glyph list is then empty and unitsPerEm is
    // left out.
    if (shown.font) {
        const std::uint32_t count = shown.font->glyphCount();
        // Names are written in glyph order, so a name's position in the list is its index.
        for (std::uint32_t i = 0; i < count; ++i) {
            Ref<OpenType::Glyph> glyph = shown.font->glyph(static_cast<std::uint16_t>(i));
            if (i) out += ", ";
            out += jsonString(glyph->name().view());
        }
        // Glyph 0 is scaled here for its unitsPerEm alone; the rest of the result is dropped.
        out += "], \"unitsPerEm\": " + number(preview::scaledGlyph(*shown.font, 0, 12).unitsPerEm);
    } else {
        out += "]";
    }
    out += ", \"characters\": [";
    bool first = true;
    // Pairs of code and glyph, in ascending order of code because the map is sorted: [65, 4] is
    // code 65 shown by glyph 4.
    for (const auto& [code, glyph] : characters) {
        out += (first ? "[" : ", [") + number(code) + ", " + number(glyph) + "]";
        first = false;
    }
    return out + "]}";
}

namespace {

std::string renderingJson(const Rendering& r) {
    // The top is the bottom edge plus the rows, so a box from -2 with 10 rows has its top at 8.
    // The sum is widened first so that it cannot overflow.
    return "{\"mode\": " + jsonString(r.mode) + ", \"left\": " + number(r.box.left) + ", \"top\": " +
           number(std::int64_t(r.box.bottom) + r.box.rows) + ", \"width\": " + number(r.box.width) +
           ", \"rows\": " + number(r.box.rows) + ", \"channels\": " + number(r.channels) + ", \"coverage\": \"" +
           hexBytes(r.coverage) + "\"}";
}

std::string stepJson(const hinting::TraceStep& step, const std::optional<hinting::TraceSource>& source) {
    std::string out = "{\"program\": \"" + std::string(hinting::programName(step.program)) + "\", \"function\": ";
    // null marks a step that carries no function number.
    out += step.function ? number(*step.function) : "null";
    out += ", \"offset\": " + number(step.offset) + ", \"depth\": " + number(step.depth);
    out += ", \"mnemonic\": " + jsonString(assemblyMnemonic(step.opcode).view());
    auto values = [](const std::vector<std::int32_t>& list) {
        std::string text = "[";
        for (std::size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + number(list[i]);
        return text + "]";
    };
    out += ", \"popped\": " + values(step.popped) + ", \"pushed\": " + values(step.pushed) + ", \"state\": {";
    for (std::size_t i = 0; i < step.state.size(); ++i) {
        const hinting::StateChange& change = step.state[i];
        out += (i ? ", " : "") + jsonString(hinting::stateFieldName(change.field)) + ": [" + number(change.values[0]) +
               ", " + number(change.values[1]) + ", " + number(change.values[2]) + "]";
    }
    // Moves are written as bare rows to keep long traces small. The page has to read them by
    // position: zone, point, old x and y, new x and y, and the axes.
    out += "}, \"moved\": [";
    for (std::size_t i = 0; i < step.moved.size(); ++i) {
        const hinting::TraceMove& m = step.moved[i];
        out += (i ? ", [" : "[") + number(m.zone) + ", " + number(m.point) + ", " + number(m.fromX) + ", " +
               number(m.fromY) + ", " + number(m.toX) + ", " + number(m.toY) + ", \"" +
               (m.x && m.y ? "xy" : m.x ? "x" : "y") + "\"]";
    }
    out += "], \"cvt\": [";
    for (std::size_t i = 0; i < step.cvt.size(); ++i)
        out += (i ? ", [" : "[") + number(step.cvt[i].first) + ", " + number(step.cvt[i].second) + "]";
    out += "], \"storage\": [";
    for (std::size_t i = 0; i < step.storage.size(); ++i)
        out += (i ? ", [" : "[") + number(step.storage[i].first) + ", " + number(step.storage[i].second) + "]";
    out += "], \"warning\": " + (step.warning.isAbsent() ? std::string("null") : jsonString(step.warning.view()));
    // The key is left out altogether where no source is known.
    if (source)
        out += ", \"source\": {\"file\": " + jsonString(source->file.view()) + ", \"line\": " + number(source->line) +
               ", \"column\": " + number(source->column) + ", \"text\": " + jsonString(source->text.view()) + "}";
    return out + "}";
}

}  // namespace

// program.font must be there, as it is dereferenced at once; the route makes sure of that by
// looking the glyph up first.
std::string glyphDocument(const CompiledProgram& program, const ViewRequest& request, GlyphRenderer& renderer,
                          const std::vector<ListingLine>& listing) {
    OpenType::TrueTypeFont& font = *program.font;
    // A machine of its own for each call, so nothing an earlier request's programs left behind
    // shows in this trace.
    hinting::FontMachine machine(program.font, hintedFor(request.options, request.render));
    // Made before the size is set and the glyph hinted, so it is in place for both, and emptied
    // after them.
    hinting::TraceCollector collector(machine, false);
    machine.setSize(request.ppem);
    const hinting::HintedGlyph hinted = machine.hint(request.glyph);
    const hinting::GlyphTrace trace = collector.take();
    const preview::GlyphAtSize run = previewRun(font, hinted);
    const Rendering rendering = renderer.render(run, request.render);
    OpenType::FlatOutline units;
    font.glyph(request.glyph)->appendOutline(units);
    // The outline in font units is matched to the hinted points by index, which makes sense just
    // when both have as many points. Otherwise the two columns are null.
    const bool haveUnits = units.points.size() == run.points.size();

    std::string out = "{\"glyph\": " + jsonString(run.name.view()) + ", \"index\": " + number(run.index);
    out += ", \"ppem\": " + number(request.ppem) + ", \"interpreter\": " + number(request.options.interpreterVersion);
    out += ", \"render\": " + jsonString(request.render) + ", \"loaded\": " + (hinted.loaded ? "true" : "false");
    out += ", \"unitsPerEm\": " + number(run.unitsPerEm) + ", \"ascender\": " + number(run.ascender);
    out += ", \"descender\": " + number(run.descender) + ", \"advance\": " + number(run.hintedAdvance);
    out += ", \"unhintedAdvance\": " + number(run.unhintedAdvance());
    out += ", \"backwardCompatibility\": " + std::string(run.backwardCompatibility ? "true" : "false");
    out += ", \"points\": [";
    // Both outlines are written from their own origin, so they lie over each other: a hinted x of
    // 70 with its origin at 6 becomes 64.
    const std::int32_t hx = run.hintedOriginX(), ux = run.unhintedOriginX();
    for (std::size_t i = 0; i < run.points.size(); ++i) {
        const preview::PreviewPoint& p = run.points[i];
        out += (i ? ", [" : "[") + number(p.unhinted.x - ux) + ", " + number(p.unhinted.y) + ", " +
               number(p.hinted.x - hx) + ", " + number(p.hinted.y) + ", " + (p.onCurve ? "1" : "0") + ", " +
               (p.touchedX ? "1" : "0") + ", " + (p.touchedY ? "1" : "0") + ", ";
        out += haveUnits ? number(units.points[i].x) + ", " + number(units.points[i].y) : "null, null";
        out += "]";
    }
    out += "], \"contours\": [";
    for (std::size_t i = 0; i < run.contourEnds.size(); ++i) out += (i ? ", " : "") + number(run.contourEnds[i]);
    out += "], \"bitmap\": " + renderingJson(rendering) + ", \"warnings\": [";
    for (std::size_t i = 0; i < run.warnings.size(); ++i) out += (i ? ", " : "") + jsonString(run.warnings[i].view());
    out += "], \"runs\": [";
    for (std::size_t r = 0; r < trace.runs.size(); ++r) {
        const hinting::TraceRun& traced = trace.runs[r];
        out += (r ? ", " : "") + std::string("{\"label\": ") + jsonString(traced.label.view()) +
               ", \"program\": \"" + hinting::programName(traced.program) + "\", \"glyph\": " + number(traced.glyph) +
               ", \"firstStep\": " + number(static_cast<std::int64_t>(traced.firstStep)) + ", \"failure\": " +
               (traced.failure.isAbsent() ? std::string("null") : jsonString(traced.failure.view())) + ", \"start\": [";
        for (std::size_t i = 0; i < traced.start.size(); ++i)
            out += (i ? ", [" : "[") + number(traced.start[i].x) + ", " + number(traced.start[i].y) + "]";
        out += "]}";
    }
    out += "], \"steps\": [";
    // The run that step s belongs to. It moves forward alone, which relies on the runs being in
    // order of firstStep. With first steps 0, 5 and 5, step 5 goes to the third run and passes the
    // second, which has no steps.
    std::size_t inRun = 0;
    for (std::size_t s = 0; s < trace.steps.size(); ++s) {
        // A composite's parts run programs of their own glyphs.
        while (inRun + 1 < trace.runs.size() && trace.runs[inRun + 1].firstStep <= s) ++inRun;
        // Without any run the requested glyph stands in.
        const std::uint16_t glyph = inRun < trace.runs.size() ? trace.runs[inRun].glyph : request.glyph;
        const hinting::TraceStep& step = trace.steps[s];
        std::optional<hinting::TraceSource> source = step.source;
        // The step's own source goes first; the program is asked when there is none and it has a
        // way to tell.
        if (!source && program.sourceOf) source = program.sourceOf(step, glyph);
        out += (s ? ",\n" : "\n") + stepJson(step, source);
    }
    out += "], \"listing\": [";
    for (std::size_t i = 0; i < listing.size(); ++i)
        out += (i ? ",\n[" : "\n[") + jsonString(listing[i].program) + ", " + number(listing[i].offset) + ", " +
               jsonString(listing[i].text) + "]";
    return out + "]}";
}

std::string bitmapsDocument(const CompiledProgram& program, const std::vector<std::uint16_t>& glyphs,
                            const std::vector<std::int32_t>& sizes, const hinting::HintOptions& options,
                            const std::string& render, GlyphRenderer& renderer) {
    // One machine serves the whole table, and the size is set once for a row of glyphs, not again
    // for each picture.
    hinting::FontMachine machine(program.font, hintedFor(options, render));
    std::string out = "{\"sizes\": [";
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        machine.setSize(sizes[s]);
        out += (s ? ", " : "") + std::string("{\"ppem\": ") + number(sizes[s]) + ", \"glyphs\": [";
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            // The same path as in glyphDocument(), without a collector, since no trace is asked
            // for here.
            const hinting::HintedGlyph hinted = machine.hint(glyphs[g]);
            const preview::GlyphAtSize run = previewRun(*program.font, hinted);
            const Rendering rendering = renderer.render(run, render);
            out += (g ? ", " : "") + std::string("{\"index\": ") + number(glyphs[g]) + ", \"advance\": " +
                   number(run.hintedAdvance) + ", \"bitmap\": " + renderingJson(rendering) + "}";
        }
        out += "]}";
    }
    return out + "]}";
}

}  // namespace studio
