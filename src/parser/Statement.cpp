#include "parser/Statement.h"

#include <ostream>

void Statement::print(std::ostream& out) const { out << "<Undefined statement>"; }

void Statement::assignStorage(int&) {}

void Statement::check() {}

bool Statement::dropUnreferenced() { return false; }

void Statement::generateCode(CodeBlock&) {}
