#pragma once
// Which functions a font program defines. FDEF takes its number from the
// stack, and fonts push those numbers in every way the instruction set
// allows: one push per definition, one push of all numbers before a run of
// FDEFs, numbers counted up in storage or by a function that LOOPCALL
// repeats. Reading the bytes for "PUSH n, FDEF" finds only the first of
// these, so the program is run, as a rasteriser runs it when the font is
// loaded, and the definitions are counted as they happen.
//
// A number that depends on the rasteriser (GETINFO), on the size (MPPEM,
// the control values) or on anything else the font program cannot know
// when it runs is not decided: the program is run once as version 35 with
// the grey-scale flags and once as version 40 without, and a program that
// fails, reads what it cannot know, or defines different functions in the
// two runs is refused.

#include <cstdint>
#include <vector>

#include "OpenType/ByteBuffer.h"

// The numbers, in increasing order; none for an empty program. Throws
// OpenType::Exception "The functions that the font program defines cannot
// be decided: " and why, within the caller's error context.
std::vector<std::uint32_t> functionsDefinedBy(const OpenType::ByteBuffer& fontProgram);
