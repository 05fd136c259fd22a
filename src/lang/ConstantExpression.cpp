#include "lang/ConstantExpression.h"

#include <ostream>
#include <sstream>

#include "codegen/CodeBlock.h"
#include "lang/MadeAt.h"

namespace {

std::uint32_t bitsOf(std::int32_t v) { return static_cast<std::uint32_t>(v); }

}  // namespace

void ConstantExpression::print(std::ostream& out) const {
    switch (type_) {
    case Type::Bool:
        out << (value_ != 0 ? "true" : "false");
        break;
    case Type::Fixed: {
        // Source constants are never negative, so reading the bits unsigned
        // only shows for a literal beyond the signed 26.6 range. The format
        // is the stream default, whatever the caller's stream is set to.
        std::ostringstream text;
        text << static_cast<double>(bitsOf(value_)) / 64.0 << 'p';
        out << text.str();
        break;
    }
    case Type::Int:
        out << value_;
        break;
    default:
        out << bitsOf(value_) << 'u';
        break;
    }
}

Type ConstantExpression::checkType(NameScope&) { return type_; }

bool ConstantExpression::isConstant() const { return true; }

std::int32_t ConstantExpression::constantValue() const { return value_; }

void ConstantExpression::generate(CodeBlock& block, bool wantResult) {
    const MadeAt here(block, position());
    if (wantResult) block.pushConstant(value_);
}
