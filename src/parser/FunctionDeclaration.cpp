#include "parser/FunctionDeclaration.h"

void FunctionDeclaration::assignFunctionNumber(int&) {}

int FunctionDeclaration::functionNumber() const { return -1; }

Ref<CodeBlock> FunctionDeclaration::generateFunctionCode(bool) { return {}; }

int FunctionDeclaration::glyphIndex() const { return -1; }

void FunctionDeclaration::emitCall(CodeBlock&, const std::vector<Ref<Expression>>&) {}
