#pragma once
// The program's byte string: shared, reference-counted, copy-on-write storage.
// An absent string and the empty string are the same value.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <new>
#include <string>
#include <string_view>

#include "util/Counting.h"

namespace util {

class String {
public:
    String() = default;
    String(const char* text);                        // NOLINT: implicit by design
    String(const char* begin, const char* end);
    String(const char* data, std::size_t length);
    explicit String(char c);
    explicit String(std::string_view text) : String(text.data(), text.size()) {}
    // Copies, moves and releases are the commonest operations of the whole
    // program (every token, name and position holds a string), so they are
    // inline.
    String(const String& other) : record_(other.record_) {
        if (record_) countUp(record_->count);
    }
    String(String&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
    ~String() { release(); }
    String& operator=(const String& other) {
        if (record_ != other.record_) {
            if (other.record_) countUp(other.record_->count);
            release();
            record_ = other.record_;
        }
        return *this;
    }
    String& operator=(String&& other) noexcept {
        if (this != &other) {
            release();
            record_ = other.record_;
            other.record_ = nullptr;
        }
        return *this;
    }

    // Digits of value in radix (2..36, upper-case letters), at least minDigits
    // of them, with a leading "-" for negative values.
    static String fromInt(std::int64_t value, unsigned radix = 10, int minDigits = 1);
    static String fromUnsigned(std::uint64_t value, unsigned radix = 10, int minDigits = 1);

    std::size_t length() const { return record_ ? record_->length : 0; }
    bool isAbsent() const { return record_ == nullptr; }
    bool isEmpty() const { return record_ == nullptr; }
    std::size_t capacity() const { return record_ ? record_->capacity : 0; }
    // Number of String values sharing this storage (0 when absent).
    std::size_t shareCount() const { return record_ ? usesOf(record_->count) : 0; }

    const char* data() const { return record_ ? record_->bytes : ""; }
    // Always NUL-terminated; "" when absent.
    const char* c_str() const { return data(); }
    char operator[](std::size_t i) const { return record_->bytes[i]; }
    std::string_view view() const { return {data(), length()}; }
    std::string toStd() const { return std::string(data(), length()); }

    String& append(const char* data, std::size_t length);
    String& append(const String& other) { return append(other.data(), other.length()); }
    String& append(char c) { return append(&c, 1); }
    String& operator+=(const String& other) { return append(other); }
    String& operator+=(const char* text);
    String& operator+=(char c) { return append(c); }

    String substring(std::size_t begin, std::size_t count) const;

    // Byte-wise three-way comparison (unsigned bytes); a proper prefix sorts
    // first. Inline, as every lookup of a name in a scope makes a dozen.
    int compare(const String& other) const {
        if (record_ == other.record_) return 0;
        const std::size_t a = length(), b = other.length();
        const int c = std::memcmp(data(), other.data(), a < b ? a : b);
        if (c != 0) return c < 0 ? -1 : 1;
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    bool operator==(const String& other) const {
        if (record_ == other.record_) return true;
        const std::size_t n = length();
        return n == other.length() && std::memcmp(data(), other.data(), n) == 0;
    }
    bool operator!=(const String& other) const { return !(*this == other); }
    bool operator<(const String& other) const { return compare(other) < 0; }

    friend String operator+(const String& a, const String& b);
    friend String operator+(const String& a, const char* b);
    friend String operator+(const char* a, const String& b);

private:
    struct Record {
        std::size_t count;
        std::uint32_t capacity;
        std::uint32_t length;
        char bytes[1];
    };
    static Record* allocate(std::size_t capacity);
    static std::size_t freshCapacity(std::size_t length);
    void release() {
        if (record_ && countDown(record_->count)) ::operator delete(record_);
        record_ = nullptr;
    }

    Record* record_ = nullptr;
};

// Writes the bytes one by one; nothing for an absent string.
std::ostream& operator<<(std::ostream& out, const String& s);

}  // namespace util

template <>
struct std::hash<util::String> {
    std::size_t operator()(const util::String& s) const noexcept {
        return std::hash<std::string_view>()(s.view());
    }
};
