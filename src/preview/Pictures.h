#pragma once
// The SVG files the picture options ask for, written into their folder.

#include "util/String.h"

#include <cstdint>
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

// text.svg for --text: each row the text's glyphs at one size in text
// order, hinted beside unhinted as a waterfall sets them. Nothing without
// --svg and --text.
bool writeTextPicture(const PreviewOptions& options, std::span<const std::vector<GlyphAtSize>> rows,
                      std::vector<util::String>& written, util::String& error);

// What the machine can hold of the pictures: the bytes and files the file
// system of the folder has free for this process, the largest file the
// process may write, and the memory it may have. UINT64_MAX where there is
// no limit to tell.
struct PictureRoom {
    std::uint64_t disk = UINT64_MAX;
    std::uint64_t files = UINT64_MAX;
    std::uint64_t fileSize = UINT64_MAX;
    std::uint64_t memory = UINT64_MAX;
};
// The room where the folder is, or would be made: its file system's free
// space (statvfs of the nearest folder that exists), the process's limits
// on file size and memory, and the machine's physical memory.
PictureRoom pictureRoom(const util::String& folder);

// Whether the pictures the options ask for, of glyphCount glyphs at the
// sizes (a picture or a sheet's cell for each glyph at each, a waterfall
// row at each of its own), can be written in the room: absent when they
// can, else the one-line complaint (no "Error: " in front, no full stop).
// What is reckoned is the least such pictures take whatever the glyphs
// are: a cell's title and frame, and its grid, a line per pixel row
// between the font's ascender and descender (lineHeight, their distance in
// font units); a document's style sheet and legend; the sheet's scratch
// copy beside the sheet; and what is kept in memory until the end, the
// place of each cell, each waterfall piece and each file's name. So a
// request refused could not have been written.
util::String pictureRoomProblem(const PreviewOptions& options, std::span<const unsigned> sizes, std::size_t glyphCount,
                                std::uint32_t lineHeight, std::uint16_t unitsPerEm, const PictureRoom& room);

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
