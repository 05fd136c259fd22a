#pragma once
// The page's files, built into the program from src/studio/page by the
// build (EmbedPage.cmake), so that the server reads no file to serve them.

#include <cstddef>
#include <string_view>

namespace studio {

struct PageFile {
    const char* name;
    const char* type;
    const unsigned char* data;
    std::size_t size;
};

extern const PageFile pageFiles[];
extern const std::size_t pageFileCount;

// The page file of that name, or null.
const PageFile* findPageFile(std::string_view name);

}  // namespace studio
