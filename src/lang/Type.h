#pragma once
// The five value types of the language and the code for "no valid type".
// Every value of every type is one 32-bit entry of the TrueType stack; a
// cast only changes which of these codes an expression carries.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// The argument types a function lookup matches, seen where they are kept: a
// call's own, or a list written at the lookup, which lives as long as the
// lookup does.
class TypeList {
public:
    TypeList() = default;
    TypeList(const Type* types, std::size_t size) : types_(types), size_(size) {}
    // A list in place, such as {Type::Int, Type::Int}: its array lives to
    // the end of the lookup's full expression, which is all this is for.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
    TypeList(std::initializer_list<Type> types) : types_(types.begin()), size_(types.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    std::size_t size() const { return size_; }
    Type operator[](std::size_t i) const { return types_[i]; }
    const Type* begin() const { return types_; }
    const Type* end() const { return types_ + size_; }

private:
    const Type* types_ = nullptr;
    std::size_t size_ = 0;
};
