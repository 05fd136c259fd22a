/*
 * Looks up a built-in page file by its exact name, entry by entry.
 */
#include "studio/server/PageFiles.h"

namespace studio {

const PageFile* findPageFile(std::string_view name) {
    for (std::size_t i = 0; i < pageFileCount; ++i)
        if (name == pageFiles[i].name) return &pageFiles[i];
    return nullptr;
}

}  // namespace studio
