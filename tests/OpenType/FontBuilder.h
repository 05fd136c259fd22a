#pragma once
// Fixture fonts assembled in test code from table bytes, so that each case
// of a reading test is one short table.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "OpenType/Exception.h"
#include "OpenType/Font.h"

namespace OpenType::testing {

using Bytes = std::vector<std::uint8_t>;

// Big-endian byte assembly: Data().u16(1).s16(-2).bytes
struct Data {
    Bytes bytes;

    Data& u8(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Data& u16(std::uint32_t v) { return u8(v >> 8).u8(v); }
    Data& s16(std::int32_t v) { return u16(static_cast<std::uint32_t>(v)); }
    Data& u32(std::uint32_t v) { return u16(v >> 16).u16(v); }
    Data& s64(std::int64_t v) { return u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32)).u32(static_cast<std::uint32_t>(v)); }
    Data& raw(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    Data& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Data& zeros(std::size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    operator Bytes() const { return bytes; }  // NOLINT: implicit by design
};

struct TableSpec {
    std::string tag;  // four characters
    Bytes data;
    // Directory values to use instead of the laid-out ones, for damaged fonts.
    std::optional<std::uint32_t> offset = std::nullopt;
    std::optional<std::uint32_t> length = std::nullopt;
};

// An sfnt with the directory in the given order (not sorted) and the data
// laid out after it in that order, each table padded to 4 bytes.
inline Bytes buildSfnt(const std::vector<TableSpec>& tables, std::uint32_t version = 0x00010000) {
    Data file;
    auto n = static_cast<std::uint32_t>(tables.size());
    file.u32(version).u16(n).u16(0).u16(0).u16(0);  // search fields are not read
    std::uint32_t offset = 12 + 16 * n;
    Bytes body;
    for (const TableSpec& t : tables) {
        std::uint32_t at = t.offset.value_or(offset);
        file.text(t.tag.substr(0, 4)).u32(0).u32(at).u32(t.length.value_or(static_cast<std::uint32_t>(t.data.size())));
        if (!t.offset) {
            body.insert(body.end(), t.data.begin(), t.data.end());
            while (body.size() % 4) body.push_back(0);
            offset = 12 + 16 * n + static_cast<std::uint32_t>(body.size());
        }
    }
    file.raw(body);
    // Tables placed by explicit offsets get their bytes written there.
    for (const TableSpec& t : tables) {
        if (!t.offset || t.data.empty()) continue;
        if (file.bytes.size() < *t.offset + t.data.size()) file.bytes.resize(*t.offset + t.data.size());
        std::copy(t.data.begin(), t.data.end(), file.bytes.begin() + *t.offset);
    }
    return file;
}

// Unique per process, since several test programs may run at once; the
// files go away when the test program ends.
inline std::string tempPath(const std::string& name) {
    struct Cleanup {
        std::set<std::string> paths;
        ~Cleanup() {
            for (const std::string& path : paths) std::remove(path.c_str());
        }
    };
    static Cleanup cleanup;
    std::string path = ::testing::TempDir() + "orv" + std::to_string(::getpid()) + "_" + name;
    cleanup.paths.insert(path);
    return path;
}

inline std::string writeTempFile(const std::string& name, const Bytes& bytes) {
    std::string path = tempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes bytesOf(const Ref<ByteBuffer>& buffer) {
    return buffer->size() ? Bytes(buffer->data(), buffer->data() + buffer->size()) : Bytes();
}

inline Ref<ByteBuffer> bufferOf(const Bytes& bytes) {
    return makeRef<ByteBuffer>(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Any font class with its warning hook recording the texts.
template <class Base = Font>
class Recording : public Base {
public:
    void warning(const Ref<Exception>& warning) override { warnings.push_back(warning->text().toStd()); }
    std::vector<std::string> warnings;
};

// The text of the OpenType::Exception the action throws.
template <class Action>
std::string errorText(Action action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.text().toStd();
    }
    return "no exception";
}

// Minimal valid fixed tables; tests change single fields through the bytes.
inline Bytes headTable(std::int16_t indexToLocFormat = 0, std::uint32_t magic = 0x5F0F3CF5,
                       std::int16_t fontDirectionHint = 2, std::int64_t created = 0) {
    return Data()
        .u32(0x00010000).u32(0x00018000).u32(0).u32(magic)
        .u16(0x000B).u16(2048).s64(created).s64(created + 1)
        .s16(-10).s16(-20).s16(300).s16(400)
        .u16(0).u16(8).s16(fontDirectionHint).s16(indexToLocFormat).s16(0);
}

inline Bytes hheaTable(std::uint16_t numberOfHMetrics) {
    return Data().u32(0x00010000).s16(800).s16(-200).s16(0).u16(600).s16(-10).s16(-5).s16(550)
        .s16(1).s16(0).s16(0).zeros(8).s16(0).u16(numberOfHMetrics);
}

inline Bytes maxpTable(std::uint16_t numGlyphs) {
    return Data().u32(0x00010000).u16(numGlyphs).u16(10).u16(2).u16(0).u16(0).u16(2).u16(0).u16(0)
        .u16(0).u16(0).u16(0).u16(0).u16(0).u16(0);
}

}  // namespace OpenType::testing
