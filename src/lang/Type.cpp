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
    // most of them away.
    switch (name.empty() ? '\0' : name[0]) {
    case 'v': case 'i': case 'u': case 'f': case 'b': break;
    default: return std::nullopt;
    }
    for (Type t : {Type::Void, Type::Int, Type::UInt, Type::Fixed, Type::Bool})
        if (name == typeName(t)) return t;
    return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, Type type) { return out << typeName(type); }
