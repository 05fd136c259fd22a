#pragma once
// Raised by range-checked fixed-point conversions when a value does not fit.

#include <stdexcept>

namespace util {

class overflow_exception : public std::overflow_error {
public:
    overflow_exception() : std::overflow_error("arithmetic overflow") {}
    explicit overflow_exception(const char* what) : std::overflow_error(what) {}
};

}  // namespace util
