#pragma once
// Tables of an sfnt font: every table knows its tag and can produce its
// bytes. Tables that the program does not interpret stay RawTables.

#include <array>
#include <compare>
#include <cstdint>

#include "OpenType/ByteBuffer.h"
#include "util/Ref.h"
#include "util/String.h"

namespace OpenType {

class Font;

// Four bytes in file order; ordering compares them as unsigned bytes, the
// first most significant, which is the order of the font directory.
struct Tag {
    std::array<std::uint8_t, 4> bytes{};

    constexpr Tag() = default;
    // From a four-character literal such as "cvt ".
    constexpr Tag(const char (&text)[5])  // NOLINT: implicit by design
        : bytes{static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
                static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])} {}
    static Tag fromBytes(const std::uint8_t* four) { return fromValue(valueOf(four)); }
    static constexpr Tag fromValue(std::uint32_t bigEndian) {
        Tag tag;
        for (int i = 0; i < 4; ++i) tag.bytes[i] = static_cast<std::uint8_t>(bigEndian >> (24 - 8 * i));
        return tag;
    }

    // The bytes read as a big-endian number, as they are stored in a file.
    constexpr std::uint32_t value() const { return valueOf(bytes.data()); }

    // Trailing blanks dropped, but at least one character: 'cvt ' shows as cvt.
    util::String text() const;

    constexpr auto operator<=>(const Tag&) const = default;

private:
    static constexpr std::uint32_t valueOf(const std::uint8_t* four) {
        return static_cast<std::uint32_t>(four[0]) << 24 | static_cast<std::uint32_t>(four[1]) << 16 |
               static_cast<std::uint32_t>(four[2]) << 8 | four[3];
    }
};

class Table : public util::Object {
public:
    explicit Table(Font* font) : font_(font) {}
    // The table as stored in the file, without padding.
    virtual Ref<ByteBuffer> fileData() = 0;
    virtual Tag tag() const = 0;

    Font* font() const { return font_; }

protected:
    // Hands a warning to the owning font, which reports it and lets work go on.
    void warn(const util::String& message) const;

    // Not counted: the font outlives its tables' use.
    Font* font_;
};

class RawTable : public Table {
public:
    RawTable(Font* font, Tag tag, Ref<ByteBuffer> data);
    // The very buffer given at construction, shared.
    Ref<ByteBuffer> fileData() override { return data_; }
    Tag tag() const override { return tag_; }

private:
    Tag tag_;
    Ref<ByteBuffer> data_;
};

}  // namespace OpenType
