/*
 * Builds and changes the string's counted records. An absent string has no record, and zero-length
 * input allocates nothing, so empty results share that one form. Constructors fill a fresh record;
 * append writes in place only when this value is the record's sole user, and otherwise moves to a
 * new record so that other holders keep their bytes. The number conversions, substring and
 * concatenation build on these two paths.
 */
#include "util/String.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

namespace util {

// Rounds up to a multiple of 8 below 128 and of 64 from there on: 5 gives 8, 130 gives 192.
std::size_t String::freshCapacity(std::size_t length) {
    if (length < 128) return (length + 7) & ~std::size_t(7);
    return (length + 63) & ~std::size_t(63);
}

// The new record has one user and length 0; the caller still has to copy the bytes, set the length
// and write the NUL behind them.
String::Record* String::allocate(std::size_t capacity) {
    // One byte past the capacity holds the terminating NUL of c_str().
    void* memory = ::operator new(offsetof(Record, bytes) + capacity + 1);
    Record* r = static_cast<Record*>(memory);
    r->count = freshCount<std::size_t>(1);
    r->capacity = static_cast<std::uint32_t>(capacity);
    r->length = 0;
    r->bytes[0] = 0;
    return r;
}

String::String(const char* text) : String(text, text ? std::strlen(text) : 0) {}

String::String(const char* begin, const char* end)
    : String(begin, static_cast<std::size_t>(end - begin)) {}

String::String(const char* data, std::size_t length) {
    if (length == 0) return;
    record_ = allocate(freshCapacity(length));
    std::memcpy(record_->bytes, data, length);
    record_->length = static_cast<std::uint32_t>(length);
    record_->bytes[length] = 0;
}

String::String(char c) : String(&c, 1) {}

String String::fromUnsigned(std::uint64_t value, unsigned radix, int minDigits) {
    if (radix < 2 || radix > 36) radix = 10;
    char digits[72];
    // Digits come out lowest first and are reversed at the end. 64 places hold any 64-bit value
    // even in radix 2, and padding stops there too.
    int n = 0;
    do {
        unsigned d = static_cast<unsigned>(value % radix);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        value /= radix;
    } while (value != 0 && n < 64);
    while (n < minDigits && n < 64) digits[n++] = '0';
    char text[72];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    return String(text, static_cast<std::size_t>(n));
}

String String::fromInt(std::int64_t value, unsigned radix, int minDigits) {
    if (value >= 0) return fromUnsigned(static_cast<std::uint64_t>(value), radix, minDigits);
    // Negate in unsigned arithmetic so that the most negative value is safe.
    std::uint64_t magnitude = ~static_cast<std::uint64_t>(value) + 1u;
    // The sign is not counted in minDigits: -5 with three digits gives "-005".
    return String("-") + fromUnsigned(magnitude, radix, minDigits);
}

String& String::append(const char* data, std::size_t length) {
    if (length == 0) return *this;
    std::size_t oldLength = this->length();
    std::size_t newLength = oldLength + length;
    const bool sole = record_ && soleUse(record_->count);
    if (sole && newLength <= record_->capacity) {
        std::memmove(record_->bytes + oldLength, data, length);
    } else {
        std::size_t capacity;
        if (sole) {
            // A sole user that outgrows its record doubles it, so repeated appends seldom copy:
            // from 8, a need of 20 gives 32.
            capacity = record_->capacity ? record_->capacity : 8;
            while (capacity < newLength) capacity *= 2;
        } else {
            capacity = freshCapacity(newLength);
        }
        Record* r = allocate(capacity);
        if (oldLength) std::memcpy(r->bytes, record_->bytes, oldLength);
        std::memcpy(r->bytes + oldLength, data, length);
        // Released only after both copies, since data may point into the old record, as when a
        // string is appended to itself.
        release();
        record_ = r;
    }
    record_->length = static_cast<std::uint32_t>(newLength);
    record_->bytes[newLength] = 0;
    return *this;
}

String& String::operator+=(const char* text) {
    return append(text, text ? std::strlen(text) : 0);
}

String String::substring(std::size_t begin, std::size_t count) const {
    std::size_t n = length();
    if (begin >= n) return String();
    // Compared by subtraction because begin + count could overflow. "abcde" from 3 with count 10
    // gives "de".
    if (count > n - begin) count = n - begin;
    return String(data() + begin, count);
}

String operator+(const String& a, const String& b) {
    if (a.isAbsent()) return b;
    if (b.isAbsent()) return a;
    String result(a.data(), a.length());
    result.append(b);
    return result;
}

String operator+(const String& a, const char* b) { return a + String(b); }
String operator+(const char* a, const String& b) { return String(a) + b; }

std::ostream& operator<<(std::ostream& out, const String& s) {
    for (std::size_t i = 0; i < s.length(); ++i) out.put(s[i]);
    return out;
}

}  // namespace util
