#pragma once
// An instruction that cannot run as written: a bad operand, an index out of
// range or an operation the current program may not perform.

#include "OpenType/Exception.h"
#include "util/String.h"

namespace OpenType {

class InstructionException : public Exception {
public:
    explicit InstructionException(const util::String& message) : Exception(message) {}
};

}  // namespace OpenType
