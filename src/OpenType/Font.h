#pragma once
// The sfnt container: reads the table directory into tables, keeps them
// sorted by tag, and writes a complete file back with a sorted directory,
// the recommended physical order, checksums and the head checksum
// adjustment. Interpreting tables is left to subclasses.

#include <cstdint>
#include <optional>
#include <vector>

#include "OpenType/Exception.h"
#include "OpenType/Table.h"
#include "util/Ref.h"
#include "util/String.h"

namespace OpenType {

class Font : public util::Object {
public:
    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Writes the bytes fileData(fileName) would give to the file through
    // writeFile, table by table from where they are, so that a failed write
    // leaves whatever was there.
    void write(const util::String& fileName);
    // Receives every problem of the font side that does not stop the work.
    virtual void warning(const Ref<Exception>& warning) = 0;

    // The complete file as write stores it, built in memory from the tables
    // as they stand; fileName is the file the bytes are meant for, which the
    // errors name.
    Ref<ByteBuffer> fileData(const util::String& fileName);

    // Replaces the name, then loads every table of the file as a RawTable.
    // A collection (ttcf) is refused, as it holds several fonts and names
    // none of them; so is a font of CFF outlines, which have no TrueType
    // instructions to hint.
    void read(const util::String& fileName);
    // The same for one font of a collection, by its index from 0. A file of
    // one font is a collection of that face alone.
    void readFace(const util::String& fileName, std::uint32_t face);
    // The number of fonts of a collection; absent for a file that is none
    // (whatever it holds). Throws "Could not open file" or "Could not read
    // file".
    static std::optional<std::uint32_t> collectionSize(const util::String& fileName);

    const util::String& name() const { return name_; }
    // Sorted by tag, no tag twice.
    const std::vector<Ref<Table>>& tables() const { return tables_; }

    // An empty Ref when absent and not mustExist.
    Ref<Table> table(Tag tag, bool mustExist);
    // False (and no change) when the tag is present and not errorIfPresent.
    bool addTable(const Ref<Table>& table, bool errorIfPresent);
    bool removeTable(Tag tag, bool mustExist);
    // Inserts when absent and not mustExist, returning false.
    bool replaceTable(const Ref<Table>& table, bool mustExist);

protected:
    void warn(const util::String& message);
    // Brings the tables up to date before they are written; fileName is the
    // file they are meant for.
    virtual void prepareTables(const util::String& fileName);

private:
    struct Layout;
    void readFrom(const util::String& fileName, std::optional<std::uint32_t> face);
    // Fills in the directory and head's checksum adjustment.
    Layout layOut(const util::String& fileName);
    // First position whose tag is not below the given one.
    std::vector<Ref<Table>>::iterator lowerBound(Tag tag);

    util::String name_;
    std::vector<Ref<Table>> tables_;
};

}  // namespace OpenType
