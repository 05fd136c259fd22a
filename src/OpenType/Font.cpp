#include "OpenType/Font.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "OpenType/ByteBuffer.h"
#include "OpenType/ByteStream.h"
#include "OpenType/FileIO.h"

namespace OpenType {

namespace {

constexpr std::uint32_t trueTypeVersion = 0x00010000;
constexpr std::uint32_t collectionTag = 0x74746366;  // ttcf
constexpr std::uint32_t cffVersion = 0x4F54544F;     // OTTO
constexpr std::uint32_t checksumMagic = 0xB1B0AFBA;
constexpr std::uint32_t headerSize = 12;
constexpr std::uint32_t recordSize = 16;

util::String missingTable(Tag tag) { return "No '" + tag.text() + "' table was found"; }

// Where a table's data go in the file relative to the others.
int physicalRank(Tag tag) {
    static const Tag order[] = {"head", "hhea", "maxp", "OS/2", "hmtx", "LTSH", "VDMX", "hdmx", "cmap", "fpgm",
                                "prep", "cvt ", "loca", "glyf", "kern", "name", "post", "gasp", "PCLT", "DSIG"};
    for (int rank = 0; rank < static_cast<int>(std::size(order)); ++rank)
        if (order[rank] == tag) return rank;
    return 100;
}

struct DirectoryEntry {
    Tag tag;
    std::uint32_t offset;
    std::uint32_t length;
};

// The offset table fields that let a reader bisect the directory.
void writeSearchFields(ByteWriter& header, std::uint32_t count) {
    std::uint32_t power = 1;
    std::uint32_t exponent = 0;
    while (power <= count) {
        power *= 2;
        ++exponent;
    }
    std::uint32_t searchRange = power / 2 * recordSize;
    std::uint32_t entrySelector = exponent == 0 ? 0 : exponent - 1;
    std::uint32_t rangeShift = count * recordSize - searchRange;
    // From 4096 tables on the fields no longer fit; they are only hints.
    header.writeU16(static_cast<std::uint16_t>(std::min<std::uint32_t>(searchRange, 0xFFFF)));
    header.writeU16(static_cast<std::uint16_t>(entrySelector));
    header.writeU16(static_cast<std::uint16_t>(std::min<std::uint32_t>(rangeShift, 0xFFFF)));
}

void writeRecord(ByteWriter& slot, Tag tag, std::uint32_t checksum, std::uint32_t offset, std::uint32_t length) {
    slot.writeU32(tag.value());
    slot.writeU32(checksum);
    slot.writeU32(offset);
    slot.writeU32(length);
}

}  // namespace

void Font::warn(const util::String& message) { warning(makeRef<Exception>(message)); }

std::vector<Ref<Table>>::iterator Font::lowerBound(Tag tag) {
    return std::lower_bound(tables_.begin(), tables_.end(), tag,
                            [](const Ref<Table>& table, Tag key) { return table->tag() < key; });
}

Ref<Table> Font::table(Tag tag, bool mustExist) {
    FontScope scope(name_);
    auto place = lowerBound(tag);
    if (place != tables_.end() && (*place)->tag() == tag) return *place;
    if (mustExist) throw Exception(missingTable(tag));
    return {};
}

bool Font::addTable(const Ref<Table>& table, bool errorIfPresent) {
    FontScope scope(name_);
    Tag tag = table->tag();
    auto place = lowerBound(tag);
    if (place != tables_.end() && (*place)->tag() == tag) {
        if (errorIfPresent) throw Exception("There is already a '" + tag.text() + "' table");
        return false;
    }
    tables_.insert(place, table);
    return true;
}

bool Font::removeTable(Tag tag, bool mustExist) {
    FontScope scope(name_);
    auto place = lowerBound(tag);
    if (place != tables_.end() && (*place)->tag() == tag) {
        tables_.erase(place);
        return true;
    }
    if (mustExist) throw Exception(missingTable(tag));
    return false;
}

bool Font::replaceTable(const Ref<Table>& table, bool mustExist) {
    FontScope scope(name_);
    Tag tag = table->tag();
    auto place = lowerBound(tag);
    if (place != tables_.end() && (*place)->tag() == tag) {
        *place = table;
        return true;
    }
    if (mustExist) throw Exception(missingTable(tag));
    tables_.insert(place, table);
    return false;
}

namespace {

util::String facesText(std::uint32_t faces) {
    return util::String::fromUnsigned(faces) + (faces == 1 ? " face" : " faces");
}

}  // namespace

void Font::read(const util::String& fileName) { readFrom(fileName, std::nullopt); }

void Font::readFace(const util::String& fileName, std::uint32_t face) { readFrom(fileName, face); }

std::optional<std::uint32_t> Font::collectionSize(const util::String& fileName) {
    FontScope font(fileName);
    ActivityScope activity("reading from file");
    const std::unique_ptr<std::istream> opened = openForReading(fileName);
    std::istream& in = *opened;
    if (!in) throw Exception("Could not open file");
    ByteReader header(makeRef<ByteBuffer>(in, headerSize));
    if (header.readU32() != collectionTag) return std::nullopt;
    header.skip(4);  // the collection's version
    return header.readU32();
}

void Font::readFrom(const util::String& fileName, std::optional<std::uint32_t> face) {
    name_ = fileName;
    FontScope font(name_);
    ActivityScope activity("reading from file");

    const std::unique_ptr<std::istream> opened = openForReading(fileName);
    std::istream& in = *opened;
    if (!in) throw Exception("Could not open file");

    ByteReader header(makeRef<ByteBuffer>(in, headerSize));
    std::uint32_t version = header.readU32();
    // A collection's faces are offset tables of their own, whose tables
    // are placed from the start of the file and may be shared among faces.
    std::uint64_t start = 0;
    const bool collection = version == collectionTag;
    if (collection) {
        header.skip(4);
        const std::uint32_t faces = header.readU32();
        if (!face)
            throw Exception("The file is a font collection (ttcf) of " + facesText(faces) + ", not one font");
        if (*face >= faces)
            throw Exception("The collection has " + facesText(faces) + ", numbered from 0: there is no face " +
                            util::String::fromUnsigned(*face));
        in.clear();
        in.seekg(static_cast<std::streamoff>(headerSize + std::uint64_t{4} * *face));
        start = ByteReader(makeRef<ByteBuffer>(in, 4)).readU32();
        in.clear();
        in.seekg(static_cast<std::streamoff>(start));
        header = ByteReader(makeRef<ByteBuffer>(in, headerSize));
        version = header.readU32();
    } else if (face && *face != 0) {
        throw Exception("The file is one font, not a collection: its only face is 0");
    }
    if (version == cffVersion)
        throw Exception("The font has CFF outlines (sfnt version OTTO), which carry no TrueType instructions: "
                        "only fonts of TrueType outlines can be read");
    if (version != trueTypeVersion) throw Exception("Unknown sfnt version: " + hexText(version));
    std::uint16_t count = header.readU16();

    ByteReader records(makeRef<ByteBuffer>(in, count * recordSize));
    std::vector<DirectoryEntry> entries;
    entries.reserve(count);
    Tag previous;
    for (std::uint32_t i = 0; i < count; ++i) {
        Tag tag = Tag::fromValue(records.readU32());
        records.skip(4);  // the stored checksum is not trusted for anything
        std::uint32_t offset = records.readU32();
        std::uint32_t length = records.readU32();
        if (!(previous < tag)) warn("Tag " + tag.text() + " not in alphabetical order");
        previous = tag;
        entries.push_back({tag, offset, length});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.offset < b.offset; });

    // The tables are collected in file order and sorted once at the end, so
    // that a directory in any order loads in n log n time; a repeated tag
    // still fails at the same table as inserting one by one would.
    std::set<Tag> seen;
    for (const Ref<Table>& table : tables_) seen.insert(table->tag());
    std::vector<Ref<Table>> loaded = tables_;
    loaded.reserve(loaded.size() + entries.size());
    // In a collection the tables of the other faces lie in between, and
    // the directories of all faces may come before any table.
    std::uint64_t expected = collection ? 0 : headerSize + std::uint64_t(count) * recordSize;
    Tag before;
    for (const DirectoryEntry& entry : entries) {
        // A table of no bytes overlaps nothing, wherever it is listed: a
        // writer puts an empty table at the offset of the one after it.
        // Where it lies inside bytes already taken it is passed over, so
        // that the tables around it are checked against each other.
        bool empty = entry.length == 0;
        bool passedOver = empty && entry.offset < expected;
        if (entry.offset < expected && !empty)
            throw Exception("OpenType tables '" + before.text() + "' and '" + entry.tag.text() + "' overlap");
        if (!collection && !passedOver && entry.offset > (expected + 3) / 4 * 4)
            warn("Gap between OpenType tables '" + before.text() + "' and '" + entry.tag.text() + "'");
        Ref<ByteBuffer> data = makeRef<ByteBuffer>();
        if (!empty) {
            in.clear();
            in.seekg(static_cast<std::streamoff>(entry.offset));
            data = makeRef<ByteBuffer>(in, entry.length);
        }
        if (!seen.insert(entry.tag).second) throw Exception("There is already a '" + entry.tag.text() + "' table");
        loaded.push_back(makeRef<RawTable>(this, entry.tag, data));
        if (passedOver) continue;
        expected = std::uint64_t(entry.offset) + entry.length;
        before = entry.tag;
    }
    std::sort(loaded.begin(), loaded.end(),
              [](const Ref<Table>& a, const Ref<Table>& b) { return a->tag() < b->tag(); });
    tables_ = std::move(loaded);
}

void Font::prepareTables(const util::String&) {}

struct Font::Layout {
    // The offset table and the directory, then the tables in file order,
    // each padded to 4 bytes in the file.
    Ref<ByteBuffer> directory;
    std::vector<Ref<ByteBuffer>> tables;
    std::uint32_t size = 0;
};

void Font::write(const util::String& fileName) {
    FontScope font(name_);
    prepareTables(fileName);
    const Layout layout = layOut(fileName);
    ActivityScope activity("writing tables to file \"" + fileName + "\"");
    // The tables go to the file from where they are, with no copy of the
    // whole file in memory.
    static const std::uint8_t zeros[4] = {};
    std::vector<FilePiece> pieces;
    pieces.reserve(2 * layout.tables.size() + 1);
    pieces.push_back({layout.directory->data(), layout.directory->size()});
    for (const Ref<ByteBuffer>& table : layout.tables) {
        pieces.push_back({table->data(), table->size()});
        if (table->size() % 4) pieces.push_back({zeros, 4 - table->size() % 4});
    }
    writeFile(fileName, pieces);
}

Ref<ByteBuffer> Font::fileData(const util::String& fileName) {
    FontScope font(name_);
    prepareTables(fileName);
    const Layout layout = layOut(fileName);
    ByteWriter file(layout.directory);
    file.advance(layout.directory->size());
    file.buffer()->reserve(layout.size);
    for (const Ref<ByteBuffer>& table : layout.tables) {
        file.writeBuffer(table);
        file.padTo(4);
    }
    return file.buffer();
}

Font::Layout Font::layOut(const util::String& fileName) {
    ActivityScope activity("writing tables to file \"" + fileName + "\"");

    struct Record {
        Tag tag;
        Ref<ByteBuffer> data;
        ByteWriter slot;
        std::uint32_t checksum;
        int rank;
    };
    auto count = static_cast<std::uint32_t>(tables_.size());
    if (count > 0xFFFF) throw Exception("Too many tables: " + decimalText(count));
    ByteWriter file;
    file.writeU32(trueTypeVersion);
    file.writeU16(static_cast<std::uint16_t>(count));
    writeSearchFields(file, count);

    std::vector<Record> records;
    records.reserve(count);
    std::uint32_t sum = 0;
    for (const Ref<Table>& table : tables_) {
        Tag tag = table->tag();
        Ref<ByteBuffer> data = table->fileData();
        if (!data) data = makeRef<ByteBuffer>();
        std::uint32_t checksum = data->checksum();
        // The head checksum is defined with checkSumAdjustment taken as 0;
        // a head read from a file still holds the old adjustment there.
        if (tag == Tag("head") && data->size() >= 12) checksum -= ByteReader(ByteReader(data), 8).readU32();
        records.push_back({tag, data, file, checksum, physicalRank(tag)});
        file.advance(recordSize);
        sum += checksum;
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.rank < b.rank; });

    std::uint32_t offset = headerSize + count * recordSize;
    Ref<ByteBuffer> head;
    Layout layout;
    layout.tables.reserve(count);
    // An empty table takes its place in the order too: it is listed at the
    // offset of the table that follows it, and takes no room.
    for (Record& record : records) {
        writeRecord(record.slot, record.tag, record.checksum, offset, record.data->size());
        offset += (record.data->size() + 3) / 4 * 4;
        if (record.tag == Tag("head")) head = record.data;
        if (record.data->size() != 0) layout.tables.push_back(record.data);
    }
    // A head too short to hold the field cannot take the adjustment.
    if (head && head->size() >= 12) {
        ByteWriter adjustment(head);
        adjustment.advance(8);
        adjustment.writeU32(checksumMagic - sum - file.buffer()->checksum());
    }
    layout.directory = file.buffer();
    layout.size = offset;
    return layout;
}

}  // namespace OpenType
