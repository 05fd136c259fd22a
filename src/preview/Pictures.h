#pragma once
// The SVG files the picture options ask for, written into their folder.

#include "util/String.h"

#include <memory>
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

// The same pictures, written as the runs come, so that a whole font at many
// sizes never has to be held: a few runs at a time are drawn (each glyph's
// own picture written then), and what a sheet or a waterfall needs to be
// laid out waits in an unnamed scratch file in the folder until finish
// writes the file. Add the runs in the order writePictures takes them.
class PictureStream {
public:
    // Appends the paths written to `written`, which must outlive the stream.
    PictureStream(const PreviewOptions& options, std::span<const unsigned> sizes, std::vector<util::String>& written);
    ~PictureStream();
    PictureStream(const PictureStream&) = delete;
    PictureStream& operator=(const PictureStream&) = delete;

    // Each returns false with a one-line complaint in error, after which the
    // stream takes nothing more; start makes the folder.
    bool start(util::String& error);
    bool add(GlyphAtSize&& run, util::String& error);
    bool finish(util::String& error);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace preview
