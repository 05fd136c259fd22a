#pragma once
// The release this build is, as --version and --help print it.

inline constexpr const char* orvaneVersion = "0.1.0";
