#include "parser/NumberConstant.h"

namespace {

constexpr std::uint64_t maximumValue = 0xFFFFFFFFu;
// A fraction digit is refused once the numerator passes this, so that
// numerator * 64 * 10 stays within 32 bits.
constexpr std::uint64_t maximumNumerator = maximumValue / 640;
// Fraction digits after the ninth cannot change the value rounded to 1/64:
// every halfway point between two 64ths has seven decimals, so cutting the
// decimals after the ninth never moves the number across one. Only those nine
// take part in the rounding, which keeps the denominator bounded however many
// zeros a fraction starts with.
constexpr std::uint64_t keptDenominatorLimit = 1000000000;

const char* const overflowMessage = "Syntax error: numerical overflow in constant.";

int hexDigitValue(char c) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unexpectedIn(char c) { return std::string("Syntax error: unexpected \"") + c + "\" in constant."; }

class NumberReader {
public:
    explicit NumberReader(std::string_view text) : text_(text) {}

    NumberConstant read() {
        for (std::size_t i = 0; i < text_.size() && error_.empty(); ++i) step(i);
        if (error_.empty()) finish();
        return {type_, static_cast<std::uint32_t>(value_), error_};
    }

private:
    void step(std::size_t i) {
        char c = text_[i];
        bool last = i + 1 == text_.size();
        if (c >= '0' && c <= '9') return digit(c - '0');
        if (hexDigitValue(c) >= 0) {
            if (hex_) return addToValue(16, hexDigitValue(c));
            error_ = unexpectedIn(c) + " N.B.: hexadecimal number are typed with \"0x\", e.g. 0xf0a.";
            return;
        }
        if (c == 'x' && i == 1 && text_[0] == '0' && !hex_ && type_ == Type::Int) {
            hex_ = true;
            return;
        }
        if (c == '.') return point();
        if (c == 'p' || c == 'P') {
            if (!last) error_ = unexpectedIn(c);
            else if (type_ != Type::Fixed) point();
            return;
        }
        if (c == 'u' || c == 'U') {
            if (!last) error_ = unexpectedIn(c);
            else if (type_ == Type::Fixed) error_ = "Syntax error: \"u\" after constant: fixed numbers are always signed.";
            else type_ = Type::UInt;
            return;
        }
        error_ = std::string("Syntax error: unexpected \"") + c + "\" after constant.";
    }

    void digit(int d) {
        if (hex_) return addToValue(16, d);
        if (type_ == Type::Int) return addToValue(10, d);
        if (numerator_ > maximumNumerator) {
            error_ = overflowMessage;
            return;
        }
        numerator_ = numerator_ * 10 + static_cast<std::uint64_t>(d);
        if (keptDenominator_ < keptDenominatorLimit) {
            keptNumerator_ = keptNumerator_ * 10 + static_cast<std::uint64_t>(d);
            keptDenominator_ *= 10;
        }
    }

    void addToValue(std::uint64_t radix, int d) {
        std::uint64_t next = value_ * radix + static_cast<std::uint64_t>(d);
        if (next > maximumValue) {
            error_ = overflowMessage;
            return;
        }
        value_ = next;
    }

    void point() {
        if (hex_ || type_ != Type::Int) {
            error_ = "Syntax error: unexpected \".\" in constant.";
            return;
        }
        // The integer part becomes 26.6; bits shifted past 32 are lost.
        value_ = (value_ << 6) & maximumValue;
        type_ = Type::Fixed;
    }

    void finish() {
        if (type_ == Type::Fixed) {
            std::uint64_t fraction = (keptNumerator_ * 64 + keptDenominator_ / 2) / keptDenominator_;
            value_ = (value_ + fraction) & maximumValue;
        } else if (type_ == Type::Int && value_ > 0x7FFFFFFFu) {
            error_ = overflowMessage;
        }
    }

    std::string_view text_;
    Type type_ = Type::Int;
    bool hex_ = false;
    std::uint64_t value_ = 0;  // never above maximumValue
    std::uint64_t numerator_ = 0;
    std::uint64_t keptNumerator_ = 0;
    std::uint64_t keptDenominator_ = 1;
    std::string error_;
};

}  // namespace

NumberConstant readNumberConstant(std::string_view text) {
    // Nearly every constant of a program is a few decimal digits, often
    // with a "u": too few to overflow, so read without the general steps.
    std::size_t digits = text.size();
    bool unsignedSuffix = digits > 1 && (text[digits - 1] == 'u' || text[digits - 1] == 'U');
    if (unsignedSuffix) --digits;
    if (digits >= 1 && digits <= 9) {
        std::uint32_t value = 0;
        std::size_t i = 0;
        for (; i < digits && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
        if (i == digits) return {unsignedSuffix ? Type::UInt : Type::Int, value, std::string()};
    }
    return NumberReader(text).read();
}
