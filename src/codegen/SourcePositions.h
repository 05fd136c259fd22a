#pragma once
// Where the bytes of a program came from in its source: for each
// instruction, the line and column of the expression or statement whose code
// it is. Kept only when a run asks (the sourcePositionsFlag), by the readers
// that show a compiled program beside its source; a plain compile records
// nothing.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A line and a 1-based column; line 0 is no place in the source.
struct CodePosition {
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    bool isKnown() const { return line != 0; }
};

// One instruction: its first byte's offset in the program, and its maker.
struct PositionEntry {
    std::uint32_t offset = 0;
    CodePosition position;
};

// The instructions of one program in the order of their bytes; an
// instruction whose maker is not known has no entry.
class PositionTable {
public:
    void add(std::uint32_t offset, const CodePosition& position) {
        if (position.isKnown()) entries_.push_back({offset, position});
    }
    // Every entry of other, its offsets moved by `by`.
    void addShifted(const PositionTable& other, std::uint32_t by) {
        for (const PositionEntry& entry : other.entries_) entries_.push_back({entry.offset + by, entry.position});
    }
    // The maker of the instruction at offset; not known when none starts
    // there.
    CodePosition at(std::uint32_t offset) const;
    const std::vector<PositionEntry>& entries() const { return entries_; }
    bool isEmpty() const { return entries_.empty(); }

private:
    std::vector<PositionEntry> entries_;
};

// The tables of the programs a compile wrote into a font: the font program
// (its offsets are the table's, FDEF to ENDF of each function), the control
// value program and each glyph's.
struct ProgramPositions {
    PositionTable fontProgram;
    PositionTable controlValueProgram;
    std::map<std::uint16_t, PositionTable> glyphPrograms;
    // The names #cvt labels gave the control values, by index (the first
    // label where several name one).
    std::map<std::uint32_t, std::string> controlValueNames;
};
