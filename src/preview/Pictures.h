#pragma once
// The SVG files the picture options ask for, written into their folder.

#include "util/String.h"

#include <span>
#include <vector>

namespace preview {

struct GlyphAtSize;
struct PreviewOptions;

// The file a glyph's picture at its size goes to: index, name and size, as
// in 43-H-11.svg, so that names that differ only in case, or start with a
// dot, or hold characters a file name cannot, still give distinct plain
// names.
util::String pictureFileName(const GlyphAtSize& glyph);

// Writes what the options ask for into options.svgFolder, making the folder
// if it is missing: one picture per run whose size is among sizes (or all
// of them in sheet.svg with --sheet), then waterfall.svg with the runs at
// the waterfall's sizes, each row the runs of one size in their order.
// Nothing without --svg. Appends the paths written to `written`; on a file
// that cannot be written, stops with a one-line complaint in error and
// returns false, leaving no part of that file behind.
bool writePictures(const PreviewOptions& options, std::span<const unsigned> sizes, std::span<const GlyphAtSize> runs,
                   std::vector<util::String>& written, util::String& error);

}  // namespace preview
