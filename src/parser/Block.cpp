/*
 * Forwards the work on a braced block to its own LocalScope, which must not be null because no
 * method tests it.
 */
#include "parser/Block.h"

#include <ostream>

Block::Block(Scope* parent, const Position& position, const Ref<LocalScope>& scope)
    : Statement(parent, position), scope_(scope) {}

Block::~Block() = default;

void Block::print(std::ostream& out) const {
    out << "{\n";
    scope_->print(out);
    out << '}';
}

void Block::assignStorage(int& counter) { scope_->assignStorage(counter); }

void Block::check() { scope_->check(); }

bool Block::dropUnreferenced() {
    scope_->dropUnreferenced();
    // False whatever the scope dropped.
    return false;
}

void Block::generateCode(CodeBlock& block) { scope_->generateCode(block); }
