#pragma once
// The font as the compiler sees it: an sfnt container whose tables are
// parsed the first time they are needed, whose glyph data become Glyph
// objects the first time a glyph is asked for (checked whole, but their
// points decoded only when needed), and which rebuilds every glyph-dependent
// table before it is written.

#include "OpenType/ByteBuffer.h"
#include "OpenType/Font.h"
#include "OpenType/GaspTable.h"
#include "util/Ref.h"
#include "util/String.h"

#include <cstdint>
#include <vector>

namespace OpenType {

class ByteReader;
class Glyph;
class HeadTable;
class HheaTable;
class HmtxTable;
class LocaTable;
class MaxpTable;
class PostTable;
struct HorizontalMetric;

class TrueTypeFont : public Font {
public:
    TrueTypeFont();
    ~TrueTypeFont() override;

    // Writing the font (write, fileData) first rebuilds glyf, loca, hmtx,
    // the names, maxp, head and hhea from the glyphs when they were
    // extracted. Once per object: a second write after glyph extraction
    // fails on the repeated glyf table.

    // Reads the container, then parses head.
    void read(const util::String& fileName);
    // The same for one face of a collection (Font::readFace).
    void readFace(const util::String& fileName, std::uint32_t face);

    // numGlyphs of maxp until the glyphs are extracted, then the number of
    // glyphs; never extracts them.
    std::uint16_t glyphCount();
    // Extracts the glyph data on first use.
    Ref<Glyph> glyph(std::uint16_t index);
    bool glyphsExtracted() const { return glyphsExtracted_; }

    // Each replaces the table of that tag or adds it; the last call wins.
    void setGasp(const std::vector<GaspRange>& ranges);
    void setControlValueProgram(const Ref<ByteBuffer>& program);
    void setFontProgram(const Ref<ByteBuffer>& program);
    // The control values already encoded as signed 16-bit words.
    void setControlValues(const Ref<ByteBuffer>& values);

    // Glyphs keep the boxes stored in the font instead of taking their
    // outlines' tight boxes when the font is written. The phantom points,
    // and with them every hinted x, are placed from the stored xMin, so a
    // font whose hints are kept must keep it too (-k).
    void setKeepStoredBoxes(bool keep) { keepStoredBoxes_ = keep; }

    // The interpreter limits of maxp.
    std::uint16_t maxStackElements();
    std::uint16_t maxFunctionDefs();
    void setMaxStorage(std::uint16_t n);
    void setMaxFunctionDefs(std::uint16_t n);
    void setMaxInstructionDefs(std::uint16_t n);
    // Replaced on write by the size of the longest glyph program.
    void setMaxSizeOfInstructions(std::uint16_t n);
    void setMaxStackElements(std::uint16_t n);
    void setMaxZones(std::uint16_t n);
    void setMaxTwilightPoints(std::uint16_t n);

    // The parsed tables, each extracted from its raw table on first request
    // and then cached; a missing table throws. loca and hmtx exist only
    // until the glyphs are extracted, and again after the rebuild.
    Ref<HeadTable> head();
    Ref<HheaTable> hhea();
    Ref<MaxpTable> maxp();
    Ref<HmtxTable> hmtx();
    Ref<LocaTable> loca();
    Ref<PostTable> post();

    // Composite glyphs keep their assembled outlines; this bounds the points
    // they may hold together, so that nesting that multiplies points cannot
    // exhaust memory. Throws when the total would pass maxAssembledPoints.
    void countAssembledPoints(std::uint32_t points);
    static constexpr std::uint64_t maxAssembledPoints = std::uint64_t(1) << 24;

private:
    // Makes the cached table from its raw bytes and puts it in the raw
    // table's place.
    template <class Parsed, class Make>
    Ref<Parsed> extract(Ref<Parsed>& cache, Tag tag, Make make);
    void extractGlyphs();
    Ref<Glyph> readGlyph(std::uint32_t index, const util::String& glyphName, const HorizontalMetric& metric,
                         std::uint32_t start, std::uint32_t end, const ByteReader& glyf);
    void prepareTables(const util::String& fileName) override;
    void rebuildGlyphTables(const util::String& fileName);
    Ref<ByteBuffer> writeGlyphsInParallel(LocaTable& loca);

    std::vector<Ref<Glyph>> glyphs_;
    bool glyphsExtracted_ = false;
    bool keepStoredBoxes_ = false;
    std::uint64_t assembledPoints_ = 0;
    std::uint32_t readGlyfSize_ = 0;
    Ref<HeadTable> head_;
    Ref<HheaTable> hhea_;
    Ref<HmtxTable> hmtx_;
    Ref<MaxpTable> maxp_;
    Ref<LocaTable> loca_;
    Ref<PostTable> post_;
};

}  // namespace OpenType
