#include "lang/Type.h"

#include <ostream>

const char* typeName(Type type) {
    switch (type) {
    case Type::Void: return "void";
    case Type::Int: return "int";
    case Type::UInt: return "uint";
    case Type::Fixed: return "fixed";
    case Type::Bool: return "bool";
    case Type::Unknown: break;
    }
    return "<Unknown type>";
}

std::optional<Type> typeNamed(std::string_view name) {
    // Asked of nearly every name the parser meets; the first letter turns
    // most of them away, and leaves one type to compare with.
    Type candidate;
    switch (name.empty() ? '\0' : name[0]) {
    case 'v': candidate = Type::Void; break;
    case 'i': candidate = Type::Int; break;
    case 'u': candidate = Type::UInt; break;
    case 'f': candidate = Type::Fixed; break;
    case 'b': candidate = Type::Bool; break;
    default: return std::nullopt;
    }
    if (name == typeName(candidate)) return candidate;
    return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, Type type) { return out << typeName(type); }
