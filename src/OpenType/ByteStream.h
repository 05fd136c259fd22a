#pragma once
// Big-endian cursors over a shared ByteBuffer. Readers refuse to read past
// the buffer's end; writers grow the buffer as they go.

#include <cstdint>
#include <limits>

#include "OpenType/ByteBuffer.h"
#include "util/Ref.h"
#include "util/String.h"

namespace OpenType {

class ByteReader {
public:
    explicit ByteReader(Ref<ByteBuffer> buffer);
    // A cursor on the same buffer at other's position plus offset.
    ByteReader(const ByteReader& other, std::int32_t offset);
    ByteReader(const ByteReader&) = default;
    ByteReader& operator=(const ByteReader&) = default;

    const Ref<ByteBuffer>& buffer() const { return buffer_; }
    std::uint32_t position() const { return position_; }
    bool atEnd() const;
    // This position minus the other's.
    std::int32_t distance(const ByteReader& other) const;

    std::uint8_t readU8() { return *take(1); }
    std::uint16_t readU16() {
        const std::uint8_t* b = take(2);
        return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    }
    std::int16_t readS16() { return static_cast<std::int16_t>(readU16()); }
    std::uint32_t readU32() {
        const std::uint8_t* b = take(4);
        return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
               static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    }
    std::int64_t readS64();
    void skip(std::uint32_t n);
    // Absent for n == 0.
    util::String readString(std::uint32_t n);
    // A fresh buffer holding a copy of the next n bytes.
    Ref<ByteBuffer> readBuffer(std::uint32_t n);

protected:
    // The n bytes at the position, after the bounds check; advances past them.
    // Every field of a font passes here, so the check is inline and only the
    // failure is not.
    const std::uint8_t* take(std::uint32_t n) {
        std::uint64_t end = static_cast<std::uint64_t>(position_) + n;
        if (end > buffer_->size()) failTaking(n);
        const std::uint8_t* bytes = buffer_->data() + position_;
        position_ = static_cast<std::uint32_t>(end);
        return bytes;
    }
    [[noreturn]] void failTaking(std::uint32_t n) const;

    Ref<ByteBuffer> buffer_;
    std::uint32_t position_ = 0;
};

class ByteWriter : public ByteReader {
public:
    // A writer on a new, empty buffer.
    ByteWriter();
    explicit ByteWriter(Ref<ByteBuffer> buffer);
    ByteWriter(const ByteWriter& other, std::int32_t offset);
    ByteWriter(const ByteWriter&) = default;
    ByteWriter& operator=(const ByteWriter&) = default;

    void writeU8(std::uint8_t value) { *place(1) = value; }
    void writeU16(std::uint16_t value) {
        std::uint8_t* b = place(2);
        b[0] = static_cast<std::uint8_t>(value >> 8);
        b[1] = static_cast<std::uint8_t>(value);
    }
    void writeS16(std::int16_t value) { writeU16(static_cast<std::uint16_t>(value)); }
    // Returns the position after the value.
    std::uint32_t writeU32(std::uint32_t value);
    void writeS64(std::int64_t value);
    void writeBytes(const void* bytes, std::uint32_t n);
    void writeBuffer(const Ref<ByteBuffer>& other);
    void writeString(const util::String& text);
    // Zero bytes up to the next multiple of alignment.
    void padTo(std::uint32_t alignment);
    // Leaves room for a field written later through a copied writer.
    void advance(std::uint32_t n);

private:
    // Room for n bytes at the position (the buffer grows when needed);
    // advances past them.
    std::uint8_t* place(std::uint32_t n) {
        std::uint64_t end = static_cast<std::uint64_t>(position_) + n;
        if (end > std::numeric_limits<std::uint32_t>::max()) failPlacing();
        if (buffer_->size() < end) buffer_->resize(static_cast<std::uint32_t>(end));
        std::uint8_t* bytes = buffer_->data() + position_;
        position_ = static_cast<std::uint32_t>(end);
        return bytes;
    }
    [[noreturn]] static void failPlacing();
};

}  // namespace OpenType
