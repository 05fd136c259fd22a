/*
 * Gives the compile passes defaults that do nothing, so a derived class overrides those it needs,
 * and marks invalid statements in the listing.
 */
#include "parser/Statement.h"

#include <cassert>
#include <ostream>

void Statement::print(std::ostream& out) const { out << "<Undefined statement>"; }

void Statement::assignStorage(int&) {}

void Statement::check() {}

bool Statement::dropUnreferenced() { return false; }

void Statement::generateCode(CodeBlock&) {}

SourceReader& Statement::reader() const {
    // Both report helpers come through here, so a statement without a reader must not report.
    assert(position_.reader && "a statement that reports needs the position of a source token");
    return *position_.reader;
}

void printStatement(std::ostream& out, const Statement& statement) {
    if (statement.isValid()) {
        statement.print(out);
        return;
    }
    out << "<invalid statement \"";
    statement.print(out);
    out << "\">";
}
