/*
 * Supplies the answers a bare prototype gives while code is generated, and the printing and
 * matching of parameter lists. A class with code of its own, such as Function, overrides the
 * former and uses the latter as they stand.
 */
#include "parser/FunctionDeclaration.h"

#include <ostream>

void FunctionDeclaration::print(std::ostream& out) const {
    out << resultType() << ' ' << name();
    printParameterList(out);
    out << ';';
}

void FunctionDeclaration::assignFunctionNumber(int&) {}

int FunctionDeclaration::functionNumber() const { return -1; }

// The empty reference makes the parallel generator in FunctionCode.cpp leave this function's
// result marked as not generated.
Ref<CodeBlock> FunctionDeclaration::generateFunctionCode(bool) { return {}; }

int FunctionDeclaration::glyphIndex() const { return -1; }

void FunctionDeclaration::emitCall(CodeBlock&, const std::vector<Ref<Expression>>&) {}

void FunctionDeclaration::printParameterList(std::ostream& out) const {
    out << '(';
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        if (i > 0) out << ", ";
        out << parameters_[i].type;
        if (!parameters_[i].name.isAbsent()) out << ' ' << parameters_[i].name;
    }
    out << ')';
}

void FunctionDeclaration::printSignature(std::ostream& out) const {
    out << name();
    printParameterList(out);
}

// Known types must be equal, with no conversion: (int, fixed) is refused for parameters (int,
// int). Comparing the counts first keeps the indexing in range.
bool FunctionDeclaration::accepts(TypeList argumentTypes) const {
    if (argumentTypes.size() != parameters_.size()) return false;
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (argumentTypes[i] != Type::Unknown && argumentTypes[i] != parameters_[i].type) return false;
    return true;
}

bool FunctionDeclaration::hasParameterTypesOf(const FunctionDeclaration& other) const {
    if (other.parameters_.size() != parameters_.size()) return false;
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (other.parameters_[i].type != parameters_[i].type) return false;
    return true;
}
