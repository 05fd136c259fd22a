#pragma once
// A growable array of bytes, shared through Ref by the tables, glyphs and
// code blocks that read or produce font data.

#include <cstdint>
#include <iosfwd>

#include "util/Ref.h"

namespace OpenType {

class ByteBuffer : public util::Object {
public:
    ByteBuffer() = default;
    // size bytes of undefined content; capacity is size rounded up to 8.
    explicit ByteBuffer(std::uint32_t size);
    ByteBuffer(const void* bytes, std::uint32_t size);
    // Reads exactly size bytes from the stream's current position; throws
    // "Could not read file" when fewer are available.
    ByteBuffer(std::istream& in, std::uint32_t size);
    ~ByteBuffer() override;

    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::uint32_t size() const { return size_; }
    std::uint32_t capacity() const { return capacity_; }

    void reserve(std::uint32_t n);
    // Bytes between the old and the new size are left as they are.
    void resize(std::uint32_t n) {
        if (n > capacity_) reserve(n);
        size_ = n;
    }
    // Zeroes the storage from size up to the next multiple of alignment (a
    // power of two) and returns that padded length; size is unchanged.
    std::uint32_t pad(std::uint32_t alignment);
    // Sum of the big-endian 32-bit words over the zero-padded contents.
    std::uint32_t checksum();
    // Writes the contents padded to alignment; throws "Could not write file"
    // on a short write.
    void writeTo(std::ostream& out, std::uint32_t alignment);

private:
    std::uint8_t* data_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t size_ = 0;
};

}  // namespace OpenType
