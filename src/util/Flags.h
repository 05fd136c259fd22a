#pragma once
// The process-wide switches of a run, set once by the driver from the command
// line (or by the program's entry point) before anything is compiled.

namespace util {

// -o: merge pushes, shorten jumps, leave out graphics-state settings in force.
inline bool optimiseFlag = false;
// -l: print the compiled program back in source form after linking.
inline bool listingFlag = false;
// Whether the code generated notes where in the source each instruction was
// made (codegen/SourcePositions.h), for the modes that show a program beside
// its source; such a compile keeps every tree, as -l does.
inline bool sourcePositionsFlag = false;
// Whether a run keeps its objects when it ends rather than releasing them one
// by one: set only where the process ends straight after and the system takes
// the memory back at once.
inline bool keepObjectsFlag = false;

}  // namespace util
