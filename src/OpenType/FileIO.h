#pragma once
// Whole files as byte buffers, read and written without any translation.

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "util/Ref.h"
#include "util/String.h"

namespace OpenType {

// A stream over the file to read, seeks included: the file itself, or the
// bytes of a FIFO, read to the end at once. A FIFO is opened without
// waiting, and one that no program writes to is refused ("Could not open
// file: it is a FIFO, and no program writes to it"). A file that does not
// open gives a stream that has failed.
std::unique_ptr<std::istream> openForReading(const util::String& fileName);

// Throws "Could not open file" or "Could not read file".
Ref<ByteBuffer> readFile(const util::String& fileName);

// Puts the buffer's bytes, exactly, in the place of the file, so that the
// file holds either what it held before or all of the new bytes, whatever
// fails and whoever else writes the same name at the same time.
//
// The bytes go to a file of a fresh, short name in the same folder, created
// exclusively, which is renamed over fileName once complete and removed on
// every failure. A symbolic link is followed: the file it names is replaced
// and the link stays. An existing file keeps its permissions (not its
// set-id bits) and, where the system allows it, its owner and group; other
// hard links to it keep the old contents. An existing file that this
// process may not write is refused, as opening it for writing would refuse
// it. Anything that exists and is no regular file (a device, a FIFO) is
// opened and written as it stands, with no temporary file and no rename; it
// is opened without waiting, so that a FIFO no program reads is refused
// ("Could not open file: it is a FIFO, and no program reads from it").
// A signal that ends the run (SIGINT, SIGTERM, SIGHUP) while the temporary
// file exists removes it.
//
// Throws "Could not open file" when neither the file nor its replacement
// can be opened, and "Could not write file" when the bytes cannot all be
// written or the replacement cannot take the file's place.
void writeFile(const util::String& fileName, const Ref<ByteBuffer>& data);

// Bytes that follow one another in a file.
struct FilePiece {
    const std::uint8_t* bytes;
    std::uint32_t size;
};
// The same for the pieces written one after the other.
void writeFile(const util::String& fileName, const std::vector<FilePiece>& pieces);

}  // namespace OpenType
