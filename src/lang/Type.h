#pragma once
// The five value types of the language and the code for "no valid type".
// Every value of every type is one 32-bit entry of the TrueType stack; a
// cast only changes which of these codes an expression carries.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

enum class Type : std::uint8_t {
    Unknown = 0,  // the type of an expression whose check failed
    Void = 1,
    Int = 2,
    UInt = 3,
    Fixed = 4,  // 26.6: the stored integer is the value times 64
    Bool = 5,
};

// The name used in source and in messages; "<Unknown type>" for every code
// outside Void..Bool, Unknown included.
const char* typeName(Type type);

// The type a source type name stands for: "void", "int", "uint", "fixed" or
// "bool", exactly so spelled; empty for any other text.
std::optional<Type> typeNamed(std::string_view name);

std::ostream& operator<<(std::ostream& out, Type type);
