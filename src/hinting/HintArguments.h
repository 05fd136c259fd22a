#pragma once
// The command-line options of the modes that run the font machine (--hint,
// and the preview): which interpreter to emulate and how strictly.

#include <cstdint>

#include "hinting/FontMachine.h"
#include "util/String.h"

namespace hinting {

// FreeType's own default, so that the points are what its users see: its
// version 40, in backward compatibility unless the font asks otherwise.
constexpr std::int32_t defaultInterpreterVersion = 40;

// The options with the command line's defaults.
HintOptions commandLineHintOptions();

// Takes argv[i] if it is one of these options, with its value (i then
// points at the value): "--interpreter 35|40" and "--pedantic". False when
// it is none of them; a bad value leaves its message in problem.
bool takeHintOption(int argc, const char* const* argv, int& i, HintOptions& options, util::String& problem);

}  // namespace hinting
