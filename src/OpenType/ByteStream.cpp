/*
 * Moves big-endian values between a shared buffer and a position that each cursor keeps for
 * itself. Reads go through take, which checks the bounds before it advances, and writes through
 * place, which resizes the buffer to fit. Copies of a writer share the buffer but not the
 * position, so one copy can fill a gap that another skipped with advance.
 */
#include "OpenType/ByteStream.h"

#include <cstring>
#include <utility>

#include "OpenType/Exception.h"
#include "util/OverflowException.h"

namespace OpenType {

ByteReader::ByteReader(Ref<ByteBuffer> buffer) : buffer_(std::move(buffer)) {}

// A negative offset works through unsigned wraparound: position 10 with offset -4 becomes 10 +
// 0xFFFFFFFC = 6.
ByteReader::ByteReader(const ByteReader& other, std::int32_t offset)
    : buffer_(other.buffer_), position_(other.position_ + static_cast<std::uint32_t>(offset)) {}

bool ByteReader::atEnd() const { return position_ == buffer_->size(); }

std::int32_t ByteReader::distance(const ByteReader& other) const {
    return static_cast<std::int32_t>(position_ - other.position_);
}

void ByteReader::failTaking(std::uint32_t n) const {
    util::String message = "Bounds checking error while reading ";
    message += decimalText(n);
    message += n == 1 ? " byte" : " bytes";
    message += " from position ";
    message += decimalText(position_);
    throw Exception(message);
}

std::int64_t ByteReader::readS64() {
    const std::uint8_t* b = take(8);
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | b[i];
    return static_cast<std::int64_t>(value);
}

void ByteReader::skip(std::uint32_t n) { take(n); }

util::String ByteReader::readString(std::uint32_t n) {
    const std::uint8_t* bytes = take(n);
    if (n == 0) return {};
    return util::String(reinterpret_cast<const char*>(bytes), n);
}

Ref<ByteBuffer> ByteReader::readBuffer(std::uint32_t n) {
    const std::uint8_t* bytes = take(n);
    return makeRef<ByteBuffer>(bytes, n);
}

ByteWriter::ByteWriter() : ByteReader(makeRef<ByteBuffer>()) {}

ByteWriter::ByteWriter(Ref<ByteBuffer> buffer) : ByteReader(std::move(buffer)) {}

ByteWriter::ByteWriter(const ByteWriter& other, std::int32_t offset) : ByteReader(other, offset) {}

void ByteWriter::failPlacing() { throw util::overflow_exception("font data beyond 4 GB"); }

std::uint32_t ByteWriter::writeU32(std::uint32_t value) {
    std::uint8_t* b = place(4);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    return position_;
}

void ByteWriter::writeS64(std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    std::uint8_t* b = place(8);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
}

void ByteWriter::writeBytes(const void* bytes, std::uint32_t n) {
    // An empty write returns before memcpy, so bytes may be null when n is 0.
    if (n == 0) return;
    std::memcpy(place(n), bytes, n);
}

void ByteWriter::writeBuffer(const Ref<ByteBuffer>& other) {
    if (!other || other->size() == 0) return;
    // Writing a buffer into itself may move its storage while growing.
    if (other == buffer_) {
        Ref<ByteBuffer> copy = makeRef<ByteBuffer>(other->data(), other->size());
        writeBytes(copy->data(), copy->size());
        return;
    }
    writeBytes(other->data(), other->size());
}

void ByteWriter::writeString(const util::String& text) {
    writeBytes(text.data(), static_cast<std::uint32_t>(text.length()));
}

void ByteWriter::padTo(std::uint32_t alignment) {
    if (alignment < 2) return;
    // At position 6 with alignment 4 the gap is (4 - 2) % 4 = 2; the outer remainder turns a full
    // 4 into 0 when the position is already aligned.
    std::uint32_t gap = (alignment - position_ % alignment) % alignment;
    if (gap) std::memset(place(gap), 0, gap);
}

// Only the position moves; the buffer grows at the next write, whose end covers the gap. The
// skipped bytes are not zeroed, so the caller must fill them.
void ByteWriter::advance(std::uint32_t n) { position_ += n; }

}  // namespace OpenType
