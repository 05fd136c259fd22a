#include "OpenType/FileIO.h"

#include <fstream>
#include <limits>

#include "OpenType/Exception.h"

namespace OpenType {

Ref<ByteBuffer> readFile(const util::String& fileName) {
    std::ifstream in(fileName.c_str(), std::ios::binary);
    if (!in) throw Exception("Could not open file");
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    if (length < 0 || !in || static_cast<std::uint64_t>(length) > std::numeric_limits<std::uint32_t>::max())
        throw Exception("Could not read file");
    return makeRef<ByteBuffer>(in, static_cast<std::uint32_t>(length));
}

void writeFile(const util::String& fileName, const Ref<ByteBuffer>& data) {
    std::ofstream out(fileName.c_str(), std::ios::binary | std::ios::trunc);
    if (!out) throw Exception("Could not open file");
    data->writeTo(out, 1);
    out.flush();
    if (!out) throw Exception("Could not write file");
}

}  // namespace OpenType
