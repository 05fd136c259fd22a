#pragma once
// The two process-wide switches of a run, set once by the driver from the
// command line before anything is compiled.

namespace util {

// -o: merge pushes, shorten jumps, leave out graphics-state settings in force.
inline bool optimiseFlag = false;
// -l: print the compiled program back in source form after linking.
inline bool listingFlag = false;

}  // namespace util
