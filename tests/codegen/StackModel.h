#pragma once
// A tiny interpreter for the bytecode the code generator emits in these
// tests: the four push forms, a handful of stack and arithmetic
// instructions, storage, and the two jumps.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "util/Ref.h"

struct StackModel {
    std::vector<std::int32_t> stack;
    std::map<std::int32_t, std::int32_t> storage;

    // Runs the code from its first byte; returns "" when it ran off its end
    // cleanly, otherwise what went wrong.
    std::string run(const std::vector<std::uint8_t>& code);
};

std::vector<std::uint8_t> bytesOf(const Ref<OpenType::ByteBuffer>& buffer);

// Sets the optimise flag for one test and restores it afterwards.
class OptimiseScope {
public:
    explicit OptimiseScope(bool on);
    ~OptimiseScope();
    OptimiseScope(const OptimiseScope&) = delete;
    OptimiseScope& operator=(const OptimiseScope&) = delete;

private:
    bool saved_;
};
