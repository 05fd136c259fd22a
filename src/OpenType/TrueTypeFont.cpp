#include "OpenType/TrueTypeFont.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/HeadTable.h"
#include "OpenType/HheaTable.h"
#include "OpenType/HmtxTable.h"
#include "OpenType/LocaTable.h"
#include "OpenType/MaxpTable.h"
#include "OpenType/PostTable.h"
#include "util/Counting.h"
#include "util/Parallel.h"

namespace OpenType {

TrueTypeFont::TrueTypeFont() = default;

TrueTypeFont::~TrueTypeFont() = default;

void TrueTypeFont::read(const util::String& fileName) {
    Font::read(fileName);
    head();
}

void TrueTypeFont::readFace(const util::String& fileName, std::uint32_t face) {
    Font::readFace(fileName, face);
    head();
}

template <class Parsed, class Make>
Ref<Parsed> TrueTypeFont::extract(Ref<Parsed>& cache, Tag tag, Make make) {
    if (cache) return cache;
    FontScope font(name());
    ActivityScope activity("extracting '" + tag.text() + "' table");
    const Ref<ByteBuffer> data = table(tag, true)->fileData();
    Ref<Parsed> parsed = make(data);
    replaceTable(parsed, true);
    cache = parsed;
    return parsed;
}

Ref<HeadTable> TrueTypeFont::head() {
    return extract(head_, "head", [this](const Ref<ByteBuffer>& data) { return makeRef<HeadTable>(this, data); });
}

Ref<HheaTable> TrueTypeFont::hhea() {
    return extract(hhea_, "hhea", [this](const Ref<ByteBuffer>& data) { return makeRef<HheaTable>(this, data); });
}

Ref<MaxpTable> TrueTypeFont::maxp() {
    return extract(maxp_, "maxp", [this](const Ref<ByteBuffer>& data) { return makeRef<MaxpTable>(this, data); });
}

Ref<HmtxTable> TrueTypeFont::hmtx() {
    return extract(hmtx_, "hmtx", [this](const Ref<ByteBuffer>& data) {
        const Ref<HheaTable> hheaTable = hhea();
        const Ref<MaxpTable> maxpTable = maxp();
        return makeRef<HmtxTable>(this, *maxpTable, *hheaTable, data);
    });
}

Ref<LocaTable> TrueTypeFont::loca() {
    return extract(loca_, "loca", [this](const Ref<ByteBuffer>& data) {
        const Ref<HeadTable> headTable = head();
        const Ref<MaxpTable> maxpTable = maxp();
        return makeRef<LocaTable>(this, *headTable, *maxpTable, data);
    });
}

Ref<PostTable> TrueTypeFont::post() {
    return extract(post_, "post", [this](const Ref<ByteBuffer>& data) { return makeRef<PostTable>(this, data); });
}

std::uint16_t TrueTypeFont::glyphCount() {
    FontScope font(name());
    if (glyphsExtracted_) return std::uint16_t(glyphs_.size());
    return maxp()->numGlyphs();
}

Ref<Glyph> TrueTypeFont::glyph(std::uint16_t index) {
    // Asked for every component of every composite: the context is needed
    // only on the way to an error.
    if (glyphsExtracted_ && index < glyphs_.size()) return glyphs_[index];
    FontScope font(name());
    if (!glyphsExtracted_) extractGlyphs();
    if (index >= glyphs_.size())
        throw Exception("Glyph index " + decimalText(index) + " out of bounds ( max " + decimalText(glyphs_.size()) +
                        ")");
    return glyphs_[index];
}

void TrueTypeFont::extractGlyphs() {
    ActivityScope activity("extracting glyph data");
    const Ref<LocaTable> locaTable = loca();
    const Ref<PostTable> postTable = post();
    const Ref<HmtxTable> hmtxTable = hmtx();
    const ByteReader glyf(table("glyf", true)->fileData());

    const std::vector<std::uint32_t>& offsets = locaTable->offsets();
    std::vector<Ref<Glyph>> glyphs;
    glyphs.reserve(offsets.size());
    for (std::uint32_t i = 0; i + 1 < offsets.size(); ++i) {
        const util::String glyphName = postTable->name(i);
        const HorizontalMetric metric = hmtxTable->metric(i);
        glyphs.push_back(readGlyph(i, glyphName, metric, offsets[i], offsets[i + 1], glyf));
    }

    glyphs_ = std::move(glyphs);
    glyphsExtracted_ = true;
    readGlyfSize_ = glyf.buffer()->size();
    removeTable("loca", true);
    loca_.reset();
    removeTable("hmtx", true);
    hmtx_.reset();
    postTable->clearNames();
    removeTable("glyf", true);
}

Ref<Glyph> TrueTypeFont::readGlyph(std::uint32_t index, const util::String& glyphName,
                                   const HorizontalMetric& metric, std::uint32_t start, std::uint32_t end,
                                   const ByteReader& glyf) {
    if (start == end) return makeRef<Glyph>(this, glyphName, metric);
    // The reader starts at 0, and its offset is added without sign.
    ByteReader reader(glyf, std::int32_t(start));
    const std::int16_t contours = reader.readS16();
    Ref<Glyph> result;
    if (contours > 0)
        result = makeRef<SimpleGlyph>(this, glyphName, metric, contours, reader);
    else if (contours == -1)
        result = makeRef<CompositeGlyph>(this, glyphName, metric, reader);
    else
        throw Exception("Invalid number of contours in glyph " + decimalText(index) + ": " + decimalText(contours));

    const std::uint64_t dataEnd = reader.position();
    if (end < dataEnd) throw Exception("Overlapping glyph data in glyph " + decimalText(index));
    if (end > (dataEnd + 3) / 4 * 4) warn("Gap between glyph data positions in glyph " + decimalText(index));
    return result;
}

void TrueTypeFont::countAssembledPoints(std::uint32_t points) {
    if (assembledPoints_ + points > maxAssembledPoints)
        throw Exception("Composite glyph outlines hold more than " + decimalText(std::int64_t(maxAssembledPoints)) +
                        " points together");
    assembledPoints_ += points;
}

void TrueTypeFont::setGasp(const std::vector<GaspRange>& ranges) {
    FontScope font(name());
    ActivityScope activity("creating 'gasp' table");
    replaceTable(makeRef<GaspTable>(this, ranges), false);
}

namespace {

Ref<ByteBuffer> orEmpty(const Ref<ByteBuffer>& buffer) { return buffer ? buffer : makeRef<ByteBuffer>(); }

}  // namespace

void TrueTypeFont::setControlValueProgram(const Ref<ByteBuffer>& program) {
    FontScope font(name());
    replaceTable(makeRef<RawTable>(this, "prep", orEmpty(program)), false);
}

void TrueTypeFont::setFontProgram(const Ref<ByteBuffer>& program) {
    FontScope font(name());
    replaceTable(makeRef<RawTable>(this, "fpgm", orEmpty(program)), false);
}

void TrueTypeFont::setControlValues(const Ref<ByteBuffer>& values) {
    FontScope font(name());
    replaceTable(makeRef<RawTable>(this, "cvt ", orEmpty(values)), false);
}

std::uint16_t TrueTypeFont::maxStackElements() {
    FontScope font(name());
    return maxp()->maxStackElements();
}

std::uint16_t TrueTypeFont::maxFunctionDefs() {
    FontScope font(name());
    return maxp()->maxFunctionDefs();
}

void TrueTypeFont::setMaxStorage(std::uint16_t n) {
    FontScope font(name());
    maxp()->setMaxStorage(n);
}

void TrueTypeFont::setMaxFunctionDefs(std::uint16_t n) {
    FontScope font(name());
    maxp()->setMaxFunctionDefs(n);
}

void TrueTypeFont::setMaxInstructionDefs(std::uint16_t n) {
    FontScope font(name());
    maxp()->setMaxInstructionDefs(n);
}

void TrueTypeFont::setMaxSizeOfInstructions(std::uint16_t n) {
    FontScope font(name());
    maxp()->setMaxSizeOfInstructions(n);
}

void TrueTypeFont::setMaxStackElements(std::uint16_t n) {
    FontScope font(name());
    maxp()->setMaxStackElements(n);
}

void TrueTypeFont::setMaxZones(std::uint16_t n) {
    FontScope font(name());
    maxp()->setMaxZones(n);
}

void TrueTypeFont::setMaxTwilightPoints(std::uint16_t n) {
    FontScope font(name());
    maxp()->setMaxTwilightPoints(n);
}

void TrueTypeFont::prepareTables(const util::String& fileName) {
    if (glyphsExtracted_) rebuildGlyphTables(fileName);
}

// A simple glyph's writing touches nothing but the glyph, so runs of them are
// written on several threads, each into a piece of its own. A composite reads
// its components, and its first writing would assemble the composites among
// them and count its points against the font's bound: that is done first, in
// order, and the composites are then written on the threads as well, once
// every simple glyph is (its points decoded then, which a composite's box
// reads). Every glyph is padded to four bytes, so its bytes do not depend on
// where its piece goes. Empty, with no offset given to loca, where a glyph
// could not be written: the writing in order then says why.
Ref<ByteBuffer> TrueTypeFont::writeGlyphsInParallel(LocaTable& loca) {
    // Small pieces, as the work is spread only at 64 pieces or more a thread.
    constexpr std::size_t glyphsPerPiece = 8;
    const std::size_t count = glyphs_.size();
    const std::size_t pieceCount = (count + glyphsPerPiece - 1) / glyphsPerPiece;
    struct Runs {
        std::vector<Ref<ByteBuffer>> pieces;
        std::vector<std::uint32_t> ends;
    };
    // The glyphs of one kind, each piece holding those among its glyphs.
    auto writeRuns = [&](bool composites, Runs& runs) {
        runs.pieces.resize(pieceCount);
        runs.ends.resize(count);
        std::atomic<bool> failed{false};
        util::forEachInParallel(pieceCount, [&](std::size_t piece) {
            // Nothing made before is counted on this thread (util/Counting.h),
            // and nothing made here that holds such a thing outlives the
            // piece: a failure is only noted.
            util::SharedCounting counting;
            try {
                ByteWriter writer;
                for (std::size_t i = piece * glyphsPerPiece, end = std::min(count, i + glyphsPerPiece); i < end;
                     ++i) {
                    if (glyphs_[i]->isComposite() == composites) {
                        glyphs_[i]->writeUpdated(writer, keepStoredBoxes_);
                        writer.padTo(4);
                    }
                    runs.ends[i] = writer.position();
                }
                runs.pieces[piece] = writer.buffer();
            } catch (...) {
                failed = true;
            }
        });
        return !failed;
    };
    Runs simple, composite;
    if (!writeRuns(false, simple)) return {};
    try {
        for (const Ref<Glyph>& glyph : glyphs_)
            if (glyph->isComposite()) static_cast<const CompositeGlyph&>(*glyph).settleForWriting(keepStoredBoxes_);
    } catch (...) {
        return {};
    }
    if (!writeRuns(true, composite)) return {};
    // Where each glyph goes; then the glyphs go there on the threads, as the
    // table's memory is new and its pages are taken where first written.
    auto runsOf = [&](std::size_t i) -> const Runs& { return glyphs_[i]->isComposite() ? composite : simple; };
    auto beginOf = [&](std::size_t i) { return i % glyphsPerPiece == 0 ? 0 : runsOf(i).ends[i - 1]; };
    std::vector<std::uint32_t> offsets(count);
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        offsets[i] = static_cast<std::uint32_t>(size);
        size += runsOf(i).ends[i] - beginOf(i);
        // The writing in order says what is too long.
        if (size > 0xFFFFFFFFu) return {};
    }
    auto table = makeRef<ByteBuffer>(static_cast<std::uint32_t>(size));
    util::forEachInParallel(pieceCount, [&](std::size_t piece) {
        for (std::size_t i = piece * glyphsPerPiece, end = std::min(count, i + glyphsPerPiece); i < end; ++i) {
            const std::uint32_t begin = beginOf(i), length = runsOf(i).ends[i] - begin;
            if (length) std::memcpy(table->data() + offsets[i], runsOf(i).pieces[piece]->data() + begin, length);
        }
    });
    for (std::uint32_t offset : offsets) loca.addOffset(offset);
    return table;
}

void TrueTypeFont::rebuildGlyphTables(const util::String& fileName) {
    ActivityScope activity("preparing file data for \"" + fileName + "\"");
    const Ref<LocaTable> newLoca = makeRef<LocaTable>(this);
    loca_ = newLoca;
    Ref<ByteBuffer> table = writeGlyphsInParallel(*newLoca);
    if (!table) {
        ByteWriter glyf;
        // Room for what was read, as most glyphs come out as long as they
        // came in, so that the table rarely needs to move while it grows.
        glyf.buffer()->reserve(readGlyfSize_);
        for (const Ref<Glyph>& glyph : glyphs_) {
            newLoca->addOffset(glyf.position());
            glyph->writeUpdated(glyf, keepStoredBoxes_);
            glyf.padTo(4);
        }
        table = glyf.buffer();
    }
    newLoca->addOffset(table->size());
    addTable(makeRef<RawTable>(this, "glyf", table), true);
    addTable(newLoca, true);

    const Ref<HheaTable> hheaTable = hhea();
    hmtx_ = makeRef<HmtxTable>(this, glyphs_, *hheaTable);
    addTable(hmtx_, true);

    post()->setNames(glyphs_);
    maxp()->refresh(glyphs_);
    head()->refresh(glyphs_, *newLoca);
    hheaTable->refresh(glyphs_);
}

}  // namespace OpenType
