#pragma once
// The source file of a run: an ORV reader with the language's operators, the
// error limit of 200 and the internal position for things that come from no
// source text. The directives are interpreted here.

#include "source/SourceReader.h"
#include "source/Token.h"
#include "util/String.h"

#include <iosfwd>
#include <memory>

class SourceFile : public SourceReader {
public:
    // Errors after this many end the compile.
    static constexpr int maximumErrors = 200;

    // Opens fileName; throws the util::String "Error: couldn't open file.".
    explicit SourceFile(const util::String& fileName);
    // Reads from input; fileName only labels the positions and messages.
    SourceFile(const util::String& fileName, std::unique_ptr<std::istream> input);

    // "internal", line 0, column 0, belonging to this file.
    const Position& internalPosition() const { return internalPosition_; }

protected:
    bool isTwoCharacterOperator(unsigned char first, unsigned char second) const override;
    void directive(const util::String& name, const util::String& argument,
                   const Position& position) override;

private:
    void setUp();

    Position internalPosition_;
};
