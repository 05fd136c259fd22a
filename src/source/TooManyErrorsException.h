#pragma once
// Thrown when a source produces more errors than its reader's limit, before
// the error that passes the limit is printed. Only the driver catches it.

#include <exception>

class TooManyErrorsException : public std::exception {
public:
    const char* what() const noexcept override { return "too many errors"; }
};
