#pragma once
// The notes under the compile's messages about its command line and its
// #input font: what was wrong with an argument, and why a font named by
// #input could not be read.

#include <iosfwd>
#include <string_view>

#include "util/String.h"

// After "Argument N could not be parsed": what the argument is (a mode or
// option out of its place, an option without its value, the source file
// before the options) or the option it most likely mistypes.
void noteUnparsedArgument(std::ostream& out, int index, std::string_view argument);

// After the error of an #input font that could not be read, when the
// reason is one a note can help with: a name that leads to no file (names
// are relative to the folder Orvane runs in, which it names), or a font
// collection, with a command that takes one face out of it.
void noteUnreadableInput(std::ostream& out, const util::String& inputName, const util::String& sourceName);
