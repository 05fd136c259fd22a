#pragma once
// What the fuzz targets share: a font that keeps its warnings to itself, a
// scratch file for the readers that take only a file name, and the rule for
// what counts as a finding.
//
// A target returns normally for every input that the product answers with
// one of its own messages. Anything else (a crash, a sanitizer report, a
// hang, a memory blow-up or an exception of a type that the driver would
// print only as "Fatal error: ...") is a finding: the exception escapes,
// and libFuzzer reports it as a deadly signal with the input saved.

#include "OpenType/Exception.h"
#include "OpenType/TrueTypeFont.h"
#include "util/Ref.h"
#include "util/String.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// Warnings leave the outcome alone, as the driver's font prints and ignores them.
class QuietFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>&) override {}
};

// One file per process (libFuzzer's -fork and -jobs workers are processes),
// in memory where the system offers it, rewritten for every input.
inline const std::string& scratchPath(const char* name) {
    static const std::string folder =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    static const std::string path = folder + "/orvane-fuzz-" + std::to_string(::getpid()) + "-" + name;
    static const bool removedAtExit = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)removedAtExit;
    return path;
}

inline const std::string& scratchFile(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratchPath(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

// A broken promise of the product: says what broke and stops, so that the
// fuzzer saves the input.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "orvane fuzz finding: %s\n", what);
    std::abort();
}

}  // namespace fuzz
