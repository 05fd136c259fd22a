#include "source/SourceFile.h"

#include <istream>
#include <utility>

SourceFile::SourceFile(const util::String& fileName) : SourceReader(fileName, maximumErrors) {
    setUp();
}

SourceFile::SourceFile(const util::String& fileName, std::unique_ptr<std::istream> input)
    : SourceReader(fileName, std::move(input), maximumErrors) {
    setUp();
}

void SourceFile::setUp() {
    for (char c : {'!', '&', '<', '=', '>', '|'}) setOperatorStart(static_cast<unsigned char>(c));
    internalPosition_ = Position{this, "internal", 0, 0};
}

// The pairs are exactly && || != <= == >=; "+=" and friends are two tokens.
bool SourceFile::isTwoCharacterOperator(unsigned char first, unsigned char second) const {
    if (first == '&' || first == '|') return second == first;
    return second == '=' && (first == '!' || first == '<' || first == '=' || first == '>');
}

// No directive is known yet, so every one is reported as unknown.
void SourceFile::directive(const util::String& name, const util::String& argument,
                           const Position& position) {
    SourceReader::directive(name, argument, position);
}
