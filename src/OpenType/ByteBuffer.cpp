/*
 * Owns a heap array of bytes that is filled from memory or a stream, grown, zero-padded, summed
 * and written out. Size and capacity are separate: padding zeroes bytes past the size without
 * counting them as content, so checksum and writeTo can cover whole units and leave the size
 * alone. Both go through pad, which may move the storage, so a pointer taken from data before
 * either call can be stale after it.
 */
#include "OpenType/ByteBuffer.h"

#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

#include "OpenType/Exception.h"

namespace OpenType {

namespace {

constexpr std::uint64_t maxCapacity = std::numeric_limits<std::uint32_t>::max();

std::uint32_t roundedUp(std::uint64_t n, std::uint64_t alignment) {
    if (alignment < 2) return static_cast<std::uint32_t>(n > maxCapacity ? maxCapacity : n);
    // The sum is taken in 64 bits so that a size near 4 GB cannot wrap. The mask needs a power of
    // two: 13 aligned to 8 gives 20 & ~7 = 16.
    std::uint64_t rounded = (n + alignment - 1) & ~(alignment - 1);
    return static_cast<std::uint32_t>(rounded > maxCapacity ? maxCapacity : rounded);
}

// Bytes left between the stream's position and its end, or -1 when the
// stream cannot tell.
std::streamoff remaining(std::istream& in) {
    std::streampos here = in.tellg();
    if (here == std::streampos(-1)) return -1;
    in.seekg(0, std::ios::end);
    std::streampos end = in.tellg();
    in.seekg(here);
    if (end == std::streampos(-1) || !in) {
        // A failed seek leaves the stream in a state where later reads fail too, so it is cleared
        // before going back.
        in.clear();
        in.seekg(here);
        return -1;
    }
    // A seek past the end leaves nothing to read there.
    return end > here ? std::streamoff(end - here) : 0;
}

}  // namespace

ByteBuffer::ByteBuffer(std::uint32_t size) : size_(size) {
    if (size == 0) return;
    capacity_ = roundedUp(size, 8);
    data_ = new std::uint8_t[capacity_];
}

ByteBuffer::ByteBuffer(const void* bytes, std::uint32_t size) : ByteBuffer(size) {
    if (size) std::memcpy(data_, bytes, size);
}

ByteBuffer::ByteBuffer(std::istream& in, std::uint32_t size) {
    // A length taken from a damaged directory can be far larger than the
    // file; refuse it before allocating that much.
    std::streamoff left = remaining(in);
    if (left >= 0 && static_cast<std::uint64_t>(left) < size) throw Exception("Could not read file");
    if (size == 0) return;
    capacity_ = roundedUp(size, 8);
    data_ = new std::uint8_t[capacity_];
    size_ = size;
    in.read(reinterpret_cast<char*>(data_), size);
    if (static_cast<std::uint64_t>(in.gcount()) != size) {
        // The destructor does not run for an object whose constructor throws, so the storage is
        // freed here.
        delete[] data_;
        data_ = nullptr;
        capacity_ = size_ = 0;
        throw Exception("Could not read file");
    }
}

ByteBuffer::~ByteBuffer() { delete[] data_; }

void ByteBuffer::reserve(std::uint32_t n) {
    if (n <= capacity_) return;
    // Doubling in 64 bits cannot wrap to zero and loop forever; from 8, a request for 20 goes
    // through 16 to 32.
    std::uint64_t capacity = capacity_ < 8 ? 8 : capacity_;
    while (capacity < n) capacity *= 2;
    if (capacity > maxCapacity) capacity = maxCapacity;
    auto* storage = new std::uint8_t[capacity];
    if (size_) std::memcpy(storage, data_, size_);
    delete[] data_;
    data_ = storage;
    capacity_ = static_cast<std::uint32_t>(capacity);
}

std::uint32_t ByteBuffer::pad(std::uint32_t alignment) {
    if (size_ == 0) return 0;
    std::uint32_t padded = roundedUp(size_, alignment);
    reserve(padded);
    std::memset(data_ + size_, 0, padded - size_);
    return padded;
}

std::uint32_t ByteBuffer::checksum() {
    std::uint32_t length = pad(4);
    std::uint32_t sum = 0;
    // The sum wraps modulo 2^32. Contents 00 01 00 00 01 are padded to 8 bytes and give 0x00010000
    // + 0x01000000 = 0x01010000.
    for (std::uint32_t i = 0; i + 4 <= length; i += 4) {
        sum += static_cast<std::uint32_t>(data_[i]) << 24 | static_cast<std::uint32_t>(data_[i + 1]) << 16 |
               static_cast<std::uint32_t>(data_[i + 2]) << 8 | data_[i + 3];
    }
    return sum;
}

void ByteBuffer::writeTo(std::ostream& out, std::uint32_t alignment) {
    std::uint32_t length = pad(alignment);
    if (length == 0) return;
    out.write(reinterpret_cast<const char*>(data_), length);
    if (!out) throw Exception("Could not write file");
}

}  // namespace OpenType
