#include "parser/Statement.h"

#include <cassert>
#include <ostream>

#include "source/SourceReader.h"

void Statement::print(std::ostream& out) const { out << "<Undefined statement>"; }

void Statement::assignStorage(int&) {}

void Statement::check() {}

bool Statement::dropUnreferenced() { return false; }

void Statement::generateCode(CodeBlock&) {}

std::ostream& Statement::startMessage(bool isWarning) const {
    assert(position_.reader && "a statement that reports needs the position of a source token");
    return position_.reader->startMessage(position_, isWarning);
}

std::ostream& Statement::startMessageAtNextToken(bool isWarning) const {
    assert(position_.reader && "a statement that reports needs the position of a source token");
    return position_.reader->startMessageAtNextToken(isWarning);
}

void Statement::endMessage(std::ostream& out) { SourceReader::endMessage(out); }

void printStatement(std::ostream& out, const Statement& statement) {
    if (statement.isValid()) {
        statement.print(out);
        return;
    }
    out << "<invalid statement \"";
    statement.print(out);
    out << "\">";
}
