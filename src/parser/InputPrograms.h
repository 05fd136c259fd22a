#pragma once
// The input font's own control value program (prep) and font program
// (fpgm), where the program does not replace them. A kept prep still runs
// whenever the size changes, so the written font must still have what it
// uses: the control values it and the font program's functions it calls
// read and write, those functions themselves, and the twilight points and
// stack it needs. A kept prep that calls functions of a font program the
// program replaces would call functions that are gone, or others under
// their numbers: it is left out.
//
// Made after linking, before anything is written: what stays is worked out
// from what the program will write (a prep with code, called functions),
// and applied once the program and the directive settings are in the font.

#include <cstdint>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Table.h"
#include "util/Ref.h"

class Program;

namespace OpenType {
class TrueTypeFont;
}

class InputPrograms {
public:
    // Under -k (keepsAll) every program of the input stays and the program's
    // control values come after the input's: nothing needs deciding.
    InputPrograms(OpenType::TrueTypeFont& font, Program& program, bool keepsAll = false);

    // The input's prep stays in the written font.
    bool keepsControlValueProgram() const { return keepsPrep_ && !dropsPrep_; }
    // The input's prep calls functions of the input's font program, which
    // the program's own replaces: the written font has no prep.
    bool dropsControlValueProgram() const { return keepsPrep_ && dropsPrep_; }
    // The kept prep, or a function of the kept font program, uses control
    // values: the written font keeps the input's past those of #cvt.
    bool keepsControlValues() const;
    std::uint32_t inputControlValueCount() const;
    // How many control values the written font has when #cvt gives these.
    std::uint32_t controlValueCount(std::uint32_t programValues) const;

    // After the program's code and the directive settings are in the font;
    // decides again from the tables the font then holds.
    void complete(OpenType::TrueTypeFont& font) const;

private:
    // What a program of the input does, as far as the written font must
    // keep what it needs.
    struct Needs {
        bool callsFunctions = false;
        bool usesControlValues = false;
        bool setsZonePointers = false;
    };
    static Needs needsOf(const Ref<OpenType::Table>& program);

    Ref<OpenType::Table> prep_;
    Ref<OpenType::Table> fpgm_;
    Ref<OpenType::ByteBuffer> controlValues_;
    // The needs of the prep, with those of the font program it calls.
    Needs needs_;
    std::uint16_t stackElements_ = 0;
    std::uint16_t twilightPoints_ = 0;
    bool keepsPrep_ = false;
    bool dropsPrep_ = false;
    bool keepsAll_ = false;
    // Under -k: the control values that are the font's.
    std::uint32_t keptControlValues_ = 0;
};
