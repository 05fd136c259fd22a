/*
 * Draws glyph runs as SVG text and puts the results on disk. The folder is settled first, since
 * each later write opens a file inside it. Then either one sheet is written on the calling thread
 * or the runs are spread over several threads, one file each, and the waterfall comes last. A path
 * reaches the caller's list only after its file is complete, and a failed step ends the job with a
 * message while files finished earlier stay in place.
 */
#include "preview/Pictures.h"

#include "preview/GlyphAtSize.h"
#include "preview/PreviewOptions.h"
#include "preview/SvgWriter.h"
#include "preview/TextBuffer.h"
#include "util/Parallel.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace preview {

namespace {

bool isPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// One open, writes and a close per file: a whole font's pictures are
// thousands of files, and each buffered stream would add calls of its own.
bool writeFile(const util::String& path, const TextBuffer& text, util::String& error) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    bool ok = file >= 0;
    const char* data = text.str().data();
    std::size_t left = text.size();
    // write may take fewer bytes than asked, so the loop moves on by what was accepted. A call
    // interrupted by a signal is repeated; any other error, or a count of 0, ends the loop as a
    // failure.
    while (ok && left > 0) {
        const ssize_t written = ::write(file, data, left);
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) {
            data += written;
            left -= std::size_t(written);
        }
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (file >= 0 && ::close(file) != 0) ok = false;
    if (ok) return true;
    // Only a file that was opened here is removed; when open itself failed, whatever stands at
    // that path is left alone.
    if (file >= 0) std::remove(path.c_str());
    error = "Could not write \"" + path + "\"";
    return false;
}

util::String inFolder(const util::String& folder, const util::String& name) {
    return util::String((std::filesystem::path(folder.c_str()) / name.c_str()).string());
}

bool makeFolder(const util::String& folder, util::String& error) {
    std::error_code code;
    const std::filesystem::path path(folder.c_str());
    if (std::filesystem::is_directory(path, code)) return true;
    if (std::filesystem::exists(path, code)) {
        error = "Could not write pictures into \"" + folder + "\": it is not a folder";
        return false;
    }
    std::filesystem::create_directories(path, code);
    // Checks the folder itself as well as the error code, so success means that a directory is
    // really there.
    if (code || !std::filesystem::is_directory(path, code)) {
        error = "Could not make the folder \"" + folder + "\"";
        return false;
    }
    return true;
}

// A file that could not be written, on whichever thread it was.
struct WriteFailure {
    util::String message;
};

// One picture per run, drawn and written on several threads, each with a
// writer and a buffer of its own: a whole font is thousands of files.
bool writeEach(const util::String& folder, const std::vector<const GlyphAtSize*>& runs,
               std::vector<util::String>& written, util::String& error) {
    std::vector<util::String> paths(runs.size());
    std::size_t done = runs.size();
    try {
        util::forEachInParallel(runs.size(), [&](std::size_t i) {
            // Writer and buffer outlive a single run on their thread, so the buffer must be
            // cleared before each picture or it would still hold the previous one.
            thread_local SvgWriter writer;
            thread_local TextBuffer text;
            text.clear();
            writer.writeGlyph(text, *runs[i]);
            util::String path = inFolder(folder, pictureFileName(*runs[i]));
            util::String problem;
            if (!writeFile(path, text, problem)) throw WriteFailure{problem};
            // Set only after the write succeeded, so an absent path marks a run without a finished
            // file. Each run has its own slot in a vector that never grows here, so the threads
            // need no lock.
            paths[i] = path;
        });
    } catch (const WriteFailure& failure) {
        // Threads may finish out of order, so only the unbroken stretch of paths from the start is
        // reported: with runs 0, 1 and 3 written and 2 failed, done becomes 2.
        error = failure.message;
        done = 0;
        while (done < paths.size() && !paths[done].isAbsent()) ++done;
    }
    written.insert(written.end(), paths.begin(), paths.begin() + std::ptrdiff_t(done));
    return done == runs.size();
}

}  // namespace

// The index in front keeps names distinct even when replaced characters make them equal: index 7
// named a/b at size 12 gives 7-a_b-12.svg, and without a name 7-glyph-12.svg. Replacement goes
// byte by byte, so a two-byte UTF-8 character becomes two underscores.
util::String pictureFileName(const GlyphAtSize& glyph) {
    util::String name = util::String::fromUnsigned(glyph.index) + "-";
    if (glyph.name.isAbsent()) {
        name += "glyph";
    } else {
        for (char c : glyph.name.view()) name += isPlain(c) ? c : '_';
    }
    return name + "-" + util::String::fromUnsigned(glyph.ppem) + ".svg";
}

bool writePictures(const PreviewOptions& options, std::span<const unsigned> sizes, std::span<const GlyphAtSize> runs,
                   std::vector<util::String>& written, util::String& error) {
    if (!options.wantsPictures()) return true;
    if (!makeFolder(options.svgFolder, error)) return false;
    SvgWriter writer;
    TextBuffer text;
    auto put = [&](const util::String& name) {
        const util::String path = inFolder(options.svgFolder, name);
        if (!writeFile(path, text, error)) return false;
        written.push_back(path);
        return true;
    };
    // Pointers into runs, in the order of runs; they stay valid because runs outlives this call.
    std::vector<const GlyphAtSize*> chosen;
    for (const GlyphAtSize& run : runs)
        if (std::find(sizes.begin(), sizes.end(), run.ppem) != sizes.end()) chosen.push_back(&run);
    if (options.sheet) {
        // With no run at the given sizes no sheet is written, and that is not an error.
        if (!chosen.empty()) {
            writer.writeSheet(text, chosen);
            if (!put("sheet.svg")) return false;
        }
    } else if (!writeEach(options.svgFolder, chosen, written, error)) {
        return false;
    }
    if (options.waterfall) {
        std::vector<std::vector<const GlyphAtSize*>> rows;
        for (unsigned ppem = options.waterfall->first; ppem <= options.waterfall->last; ++ppem) {
            std::vector<const GlyphAtSize*> row;
            for (const GlyphAtSize& run : runs)
                if (run.ppem == ppem) row.push_back(&run);
            // A size without runs gets no row, so the rows handed on are never empty.
            if (!row.empty()) rows.push_back(std::move(row));
        }
        // The buffer may still hold the sheet.
        text.clear();
        writer.writeWaterfall(text, rows);
        if (!put("waterfall.svg")) return false;
    }
    return true;
}

}  // namespace preview
