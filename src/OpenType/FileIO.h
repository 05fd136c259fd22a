#pragma once
// Whole files as byte buffers, read and written without any translation.

#include "OpenType/ByteBuffer.h"
#include "util/Ref.h"
#include "util/String.h"

namespace OpenType {

// Throws "Could not open file" or "Could not read file".
Ref<ByteBuffer> readFile(const util::String& fileName);
// Writes the buffer's bytes exactly; throws "Could not open file" or
// "Could not write file".
void writeFile(const util::String& fileName, const Ref<ByteBuffer>& data);

}  // namespace OpenType
