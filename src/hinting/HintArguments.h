#pragma once
// The command-line options of the modes that run the font machine (--hint,
// and the preview): which interpreter to emulate and how strictly.

#include <cstdint>
#include <string_view>
#include <vector>

#include "hinting/FontMachine.h"
#include "util/String.h"

namespace hinting {

// FreeType's own default, so that the points are what its users see: its
// version 40, in backward compatibility unless the font asks otherwise.
constexpr std::int32_t defaultInterpreterVersion = 40;

// The options with the command line's defaults: version 40, and the load
// target its rendering asks for.
HintOptions commandLineHintOptions();

// Takes argv[i], and its value from argv[i + 1], when it is one of these
// options, "--interpreter 35|40", "--render mono|gray|lcd" (the load
// target, by default mono for 35 and gray for 40) and "--pedantic": returns the number of
// arguments used (1 or 2), 0 when argv[i] is none of them, or -1 with a
// one-line complaint in error (no "Error: " in front) when the value is
// missing or wrong. The same convention as the pictures' options
// (preview::takeOption), so that a mode offers both in one loop.
int takeHintOption(int argc, const char* const* argv, int i, HintOptions& options, util::String& error);

// The sizes of --size: "12", a range "7-30", or a comma-separated list of
// either ("8,10-12"), each from 1 to largest pixels per em. Appends them in
// the order given, each range from its first size up; a size given twice
// is hinted twice. Returns absent, or a one-line complaint.
util::String parseSizes(std::string_view text, std::int32_t largest, std::vector<std::int32_t>& sizes);

}  // namespace hinting
