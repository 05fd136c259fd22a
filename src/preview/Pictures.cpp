/*
 * Turns finished glyph runs into SVG files: one per glyph and size, or one sheet of cells, plus a
 * waterfall when asked. Runs go through a stream that has to be started, fed and finished in that
 * order. They gather in small batches that several threads draw, and what belongs to the sheet or
 * the waterfall waits in scratch files, because the layout of those documents is known only after
 * the last run. Finishing draws the remainder and assembles the documents; once a step has failed,
 * later calls on the stream return false at once. Separately, a low estimate of the disk, files
 * and memory needed can be compared with what the system offers, and rows of text are drawn wholly
 * in memory.
 */
#include "preview/Pictures.h"

#include "preview/GlyphAtSize.h"
#include "preview/PreviewOptions.h"
#include "preview/SvgWriter.h"
#include "preview/TextBuffer.h"
#include "util/Parallel.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace preview {

namespace {

// Compares against ASCII ranges directly, so the answer does not depend on the locale; a byte
// outside ASCII is not plain.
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
    // A write may take fewer bytes than it was given, so the loop goes on from where the last one
    // stopped. An interrupted call wrote nothing and is repeated; a result of 0 counts as failure,
    // which keeps the loop from spinning.
    while (ok && left > 0) {
        const ssize_t written = ::write(file, data, left);
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) {
            data += written;
            left -= std::size_t(written);
        }
    }
    // Closing can be the first call to report that earlier data did not reach the disk, so its
    // result decides success too.
    if (file >= 0 && ::close(file) != 0) ok = false;
    if (ok) return true;
    // A half written picture would look like a finished one, so it does not stay behind.
    if (file >= 0) std::remove(path.c_str());
    error = "Could not write \"" + path + "\"";
    return false;
}

util::String inFolder(const util::String& folder, const util::String& name) {
    return util::String((std::filesystem::path(folder.c_str()) / name.c_str()).string());
}

// Missing parents are made as well. Something at the path that is not a folder is told apart
// first, so that the user gets the more exact message.
bool makeFolder(const util::String& folder, util::String& error) {
    std::error_code code;
    const std::filesystem::path path(folder.c_str());
    if (std::filesystem::is_directory(path, code)) return true;
    if (std::filesystem::exists(path, code)) {
        error = "Could not write pictures into \"" + folder + "\": it is not a folder";
        return false;
    }
    std::filesystem::create_directories(path, code);
    // Looks at the path again after making it, so that true means a folder is really there.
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
    // One slot for each run, written only by the thread that draws that run, so no lock is needed.
    // A slot still absent afterwards means its picture was not finished.
    std::vector<util::String> paths(runs.size());
    std::size_t done = runs.size();
    try {
        util::forEachInParallel(runs.size(), [&](std::size_t i) {
            thread_local SvgWriter writer;
            thread_local TextBuffer text;
            // The buffer lives as long as its thread and still holds the previous picture.
            text.clear();
            writer.writeGlyph(text, *runs[i]);
            util::String path = inFolder(folder, pictureFileName(*runs[i]));
            util::String problem;
            if (!writeFile(path, text, problem)) throw WriteFailure{problem};
            paths[i] = path;
        });
    } catch (const WriteFailure& failure) {
        error = failure.message;
        // After a failure only the unbroken stretch of finished pictures from the start is
        // reported: if runs 0, 1 and 3 were written and 2 failed, done becomes 2 and the paths of
        // 0 and 1 are passed on.
        done = 0;
        while (done < paths.size() && !paths[done].isAbsent()) ++done;
    }
    written.insert(written.end(), paths.begin(), paths.begin() + std::ptrdiff_t(done));
    return done == runs.size();
}

}  // namespace

// Glyph 5 named "a/b" at 12 pixels per em gives "5-a_b-12.svg". The index comes first and keeps
// names apart that become equal once their other characters are replaced, and replacing the slash
// keeps the file inside its folder.
util::String pictureFileName(const GlyphAtSize& glyph) {
    util::String name = util::String::fromUnsigned(glyph.index) + "-";
    if (glyph.name.isAbsent()) {
        name += "glyph";
    } else {
        for (char c : glyph.name.view()) name += isPlain(c) ? c : '_';
    }
    return name + "-" + util::String::fromUnsigned(glyph.ppem) + ".svg";
}

namespace {

// Scratch space in the folder the pictures go to, unnamed so that nothing
// is left behind whatever ends the run; a folder that cannot hold an
// unnamed file gets a named one that is removed at once.
class Scratch {
public:
    // The file has no name by now, so closing it is also what gives its space back.
    ~Scratch() {
        if (file_ >= 0) ::close(file_);
    }
    bool open(const util::String& folder) {
#ifdef O_TMPFILE
        // Fails where the file system does not support unnamed files; file_ is then negative and
        // the named way below is tried.
        file_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
        if (file_ < 0) {
            // mkstemp replaces the X characters in place, so it needs a writable copy of the name,
            // and unlink has to use that changed copy.
            std::string name = inFolder(folder, ".orvane-pictures-XXXXXX").toStd();
            file_ = ::mkstemp(name.data());
            // An open file keeps its contents after its last name is gone, so the descriptor goes
            // on working.
            if (file_ >= 0) ::unlink(name.c_str());
        }
        return file_ >= 0;
    }
    // The offset at which the next append starts. Callers note it before appending in order to
    // find their piece again.
    std::uint64_t size() const { return size_; }
    bool append(const void* data, std::size_t length) {
        const char* from = static_cast<const char*>(data);
        while (length > 0) {
            // Writes at size_ instead of the file's own position and moves size_ with every part
            // written, so an append always continues at the end.
            const ssize_t written = ::pwrite(file_, from, length, off_t(size_));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            from += written;
            length -= std::size_t(written);
            size_ += std::uint64_t(written);
        }
        return true;
    }
    // Fills the whole length or returns false. Reaching the end of the file early is a failure as
    // well, since callers ask only for ranges they appended.
    bool read(std::uint64_t at, std::size_t length, void* into) const {
        char* to = static_cast<char*>(into);
        while (length > 0) {
            const ssize_t got = ::pread(file_, to, length, off_t(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            to += got;
            at += std::uint64_t(got);
            length -= std::size_t(got);
        }
        return true;
    }

private:
    int file_ = -1;
    std::uint64_t size_ = 0;
};

// A file written from a buffer that is emptied whenever it has grown, so
// that a document of any size passes through a few megabytes; a file that
// cannot be written is removed.
class OutputFile {
public:
    explicit OutputFile(const util::String& path) : path_(path) {
        file_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ok_ = file_ >= 0;
    }
    ~OutputFile() {
        if (file_ >= 0) ::close(file_);
    }
    TextBuffer& text() { return text_; }
    // Empties the buffer when it has grown past a few megabytes.
    void spill() {
        // To be called between pieces of a document: the buffer may pass the limit by the size of
        // the last piece before it is emptied.
        if (text_.size() >= spillSize) flush();
    }
    // Moves a stretch of the scratch file into the output in pieces of at most spillSize, so
    // memory use does not grow with the length.
    bool copy(const Scratch& scratch, std::uint64_t at, std::uint64_t length) {
        while (ok_ && length > 0) {
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(length, spillSize));
            // The copied bytes bypass the text buffer, so whatever was put there earlier has to
            // reach the file first or the document would be out of order.
            flush();
            chunk_.resize(piece);
            if (!scratch.read(at, piece, chunk_.data())) return ok_ = false;
            put(chunk_.data(), piece);
            at += piece;
            length -= piece;
        }
        return ok_;
    }
    // The one place where a failure of the whole file is reported: ok_ stays false after the first
    // failed step, so callers may ignore the results of the steps before and must check this one.
    bool close(util::String& error) {
        flush();
        if (file_ >= 0 && ::close(file_) != 0) ok_ = false;
        // Keeps the destructor from closing the same descriptor number a second time.
        file_ = -1;
        if (ok_) return true;
        std::remove(path_.c_str());
        error = "Could not write \"" + path_ + "\"";
        return false;
    }

private:
    // 2 to the 22nd, that is 4194304 bytes or 4 MiB.
    static constexpr std::size_t spillSize = std::size_t(1) << 22;
    void flush() {
        put(text_.str().data(), text_.size());
        text_.clear();
    }
    void put(const char* data, std::size_t left) {
        // Once ok_ is false nothing more is written, so the file never continues past a gap.
        while (ok_ && left > 0) {
            const ssize_t written = ::write(file_, data, left);
            if (written < 0 && errno == EINTR) continue;
            ok_ = written > 0;
            if (ok_) {
                data += written;
                left -= std::size_t(written);
            }
        }
    }

    util::String path_;
    int file_ = -1;
    bool ok_ = false;
    TextBuffer text_;
    std::vector<char> chunk_;
};

// A sheet's cells as they wait: the opening and the body, one after the
// other in the scratch file.
struct SheetCell {
    std::uint16_t index;
    unsigned ppem;
    SvgWriter::CellSize size;
    std::uint64_t at;
    std::uint64_t openingLength;
    std::uint64_t bodyLength;
};

// A waterfall's rows as they wait: each glyph's lit runs, hinted and then
// unhinted, in the scratch file.
struct WaterfallPiece {
    std::uint64_t at;
    std::uint32_t hinted;
    std::uint32_t unhinted;
};

}  // namespace

// All that lasts from one call of the stream to the next. Options and the list of written paths
// are held by reference and must outlive the stream, while the sizes are copied.
struct PictureStream::State {
    const PreviewOptions& options;
    std::vector<unsigned> sizes;
    std::vector<util::String>& written;
    // Once set it stays set: add and finish then return false without touching the files again.
    bool failed = false;
    // Runs waiting to be drawn, a few at a time so that the threads share
    // the drawing.
    std::vector<GlyphAtSize> batch;
    static constexpr std::size_t batchSize = 32;

    using Cell = SheetCell;
    Scratch sheetScratch;
    // In the order the runs were added, which later decides the order of the sheet's rows and
    // columns.
    std::vector<Cell> cells;

    using Piece = WaterfallPiece;
    struct Row {
        SvgWriter::WaterfallRow measure;
        std::vector<Piece> pieces;
    };
    Scratch waterfallScratch;
    std::vector<Row> rows;  // by size from the first of the waterfall

    State(const PreviewOptions& options, std::span<const unsigned> sizes, std::vector<util::String>& written)
        : options(options), sizes(sizes.begin(), sizes.end()), written(written) {}

    // Whether the run gets a picture or cell of its own. A run may be here only for the waterfall,
    // whose sizes are a separate range.
    bool chosen(const GlyphAtSize& run) const { return std::find(sizes.begin(), sizes.end(), run.ppem) != sizes.end(); }
    // The waterfall row for the run's size, or null when it has none. With a waterfall from 8 to
    // 12, size 10 gets rows[2]. start must have sized rows before this is called.
    Row* rowOf(const GlyphAtSize& run) {
        if (!options.waterfall || run.ppem < options.waterfall->first || run.ppem > options.waterfall->last)
            return nullptr;
        return &rows[run.ppem - options.waterfall->first];
    }

    bool drawBatch(util::String& error);
    bool writeSheet(util::String& error);
    bool writeWaterfall(util::String& error);
    // Names the document the user asked for, since the scratch file has no name to show. Returns
    // false so that callers can return it directly.
    bool scratchFailed(util::String& error, const char* name) {
        error = "Could not write \"" + inFolder(options.svgFolder, name) + "\"";
        return false;
    }
};

// Draws the waiting runs in parallel, then stores the results one after another on the calling
// thread, so scratch offsets and the order of cells do not depend on which thread was quicker. The
// batch is emptied only on success.
bool PictureStream::State::drawBatch(util::String& error) {
    // Points into batch, which therefore must not change until the drawing is done.
    std::vector<const GlyphAtSize*> pictured;
    for (const GlyphAtSize& run : batch)
        if (chosen(run)) pictured.push_back(&run);
    if (!options.sheet && !writeEach(options.svgFolder, pictured, written, error)) return false;
    if (options.sheet) {
        std::vector<TextBuffer> pieces(pictured.size());
        std::vector<SvgWriter::CellSize> sizes(pictured.size());
        std::vector<std::size_t> openings(pictured.size());
        util::forEachInParallel(pictured.size(), [&](std::size_t i) {
            thread_local SvgWriter writer;
            SvgWriter::writeCellOpening(pieces[i], *pictured[i]);
            // Taken between the two writes: the length so far is the opening, and what follows is
            // the body.
            openings[i] = pieces[i].size();
            sizes[i] = SvgWriter::cellSize(*pictured[i]);
            writer.writeCellBody(pieces[i], *pictured[i]);
        });
        for (std::size_t i = 0; i < pictured.size(); ++i) {
            const std::string_view text = pieces[i].str();
            const std::uint64_t at = sheetScratch.size();
            if (!sheetScratch.append(text.data(), text.size())) return scratchFailed(error, "sheet.svg");
            cells.push_back({pictured[i]->index, pictured[i]->ppem, sizes[i], at, openings[i], text.size() - openings[i]});
        }
    }
    if (options.waterfall) {
        struct Drawn {
            Row* row = nullptr;
            std::int64_t hintedPen = 0, unhintedPen = 0;
            std::vector<SvgWriter::TextRun> runs;
            std::size_t hinted = 0;
        };
        // One entry for each run of the batch, with row left null for those outside the waterfall,
        // so that both loops below can share the index.
        std::vector<Drawn> drawn(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Row* row = rowOf(batch[i]);
            if (!row) continue;
            drawn[i].row = row;
            // Where a glyph starts depends on the glyphs before it in its row. The pens are
            // therefore copied here, in order and before add takes this glyph into the measure,
            // which leaves the threads nothing to wait for.
            drawn[i].hintedPen = row->measure.hintedPen;
            drawn[i].unhintedPen = row->measure.unhintedPen;
            row->measure.add(batch[i]);
        }
        util::forEachInParallel(batch.size(), [&](std::size_t i) {
            if (!drawn[i].row) return;
            thread_local SvgWriter writer;
            // The pen is kept in 32 bits as drawing a whole row does.
            writer.textRuns(batch[i], true, std::int32_t(drawn[i].hintedPen), drawn[i].runs);
            // The second call adds its runs behind the first call's in the same list, so the
            // length at this moment marks the border between hinted and unhinted.
            drawn[i].hinted = drawn[i].runs.size();
            writer.textRuns(batch[i], false, std::int32_t(drawn[i].unhintedPen), drawn[i].runs);
        });
        for (Drawn& d : drawn) {
            if (!d.row) continue;
            const std::uint64_t at = waterfallScratch.size();
            // Stores the records as raw memory, to be read back by this same process. This relies
            // on TextRun holding plain values and no pointers to owned data.
            if (!waterfallScratch.append(d.runs.data(), d.runs.size() * sizeof(SvgWriter::TextRun)))
                return scratchFailed(error, "waterfall.svg");
            // A glyph with nothing lit still gets a piece with counts of 0, which is enough to
            // keep its row in the waterfall.
            d.row->pieces.push_back({at, std::uint32_t(d.hinted), std::uint32_t(d.runs.size() - d.hinted)});
        }
    }
    batch.clear();
    return true;
}

bool PictureStream::State::writeSheet(util::String& error) {
    // With no cells no sheet is written, and that is not an error.
    if (cells.empty()) return true;
    // Rows by glyph, columns by size, both in order of first appearance.
    std::unordered_map<std::uint16_t, std::size_t> rowOfIndex;
    std::unordered_map<unsigned, std::size_t> columnOfSize;
    for (const Cell& cell : cells) {
        // emplace leaves a known key alone, so each glyph keeps the number of its first
        // appearance. For columns, sizes arriving as 12, 16, 12 give 12 column 0 and 16 column 1.
        rowOfIndex.emplace(cell.index, rowOfIndex.size());
        columnOfSize.emplace(cell.ppem, columnOfSize.size());
    }
    const std::size_t rowCount = rowOfIndex.size(), columnCount = columnOfSize.size();
    constexpr std::uint32_t none = 0xFFFFFFFF;
    // Holds the number of the cell at each crossing, row after row. A glyph that was not added at
    // some size leaves none there, and if the same glyph and size came twice, the later cell takes
    // the place.
    std::vector<std::uint32_t> grid(rowCount * columnCount, none);
    std::vector<int> columnWidths(columnCount, 0), rowHeights(rowCount, 0);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const std::size_t r = rowOfIndex[cells[k].index], c = columnOfSize[cells[k].ppem];
        grid[r * columnCount + c] = std::uint32_t(k);
    }
    for (std::size_t r = 0; r < rowCount; ++r)
        for (std::size_t c = 0; c < columnCount; ++c)
            if (const std::uint32_t k = grid[r * columnCount + c]; k != none) {
                columnWidths[c] = std::max(columnWidths[c], cells[k].size.width);
                rowHeights[r] = std::max(rowHeights[r], cells[k].size.height);
            }
    // Each column and row brings its gap along, the last one included, which matches the steps of
    // x and y below.
    int columnsWidth = 0, rowsHeight = 0;
    for (int w : columnWidths) columnsWidth += w + SvgWriter::sheetGap;
    for (int h : rowHeights) rowsHeight += h + SvgWriter::sheetGap;
    const SvgWriter::SheetSize size = SvgWriter::sheetSize(columnsWidth, rowsHeight);
    const util::String path = inFolder(options.svgFolder, "sheet.svg");
    OutputFile file(path);
    SvgWriter::openSheet(file.text(), size);
    int y = SvgWriter::sheetMargin;
    for (std::size_t r = 0; r < rowCount; ++r) {
        int x = SvgWriter::sheetMargin;
        for (std::size_t c = 0; c < columnCount; ++c) {
            if (const std::uint32_t k = grid[r * columnCount + c]; k != none) {
                const Cell& cell = cells[k];
                // Opening, place and body must follow in this order. The results of copy may be
                // ignored here because the file remembers a failure and close reports it.
                file.copy(sheetScratch, cell.at, cell.openingLength);
                SvgWriter::writeCellPlace(file.text(), x, y);
                file.copy(sheetScratch, cell.at + cell.openingLength, cell.bodyLength);
            }
            // Moves on for an empty crossing too, so that the cells of one size stay in one
            // column.
            x += columnWidths[c] + SvgWriter::sheetGap;
        }
        y += rowHeights[r] + SvgWriter::sheetGap;
    }
    SvgWriter::closeSheet(file.text(), size);
    if (!file.close(error)) return false;
    written.push_back(path);
    return true;
}

bool PictureStream::State::writeWaterfall(util::String& error) {
    // Sizes of the range that received no glyph are left out, so they take no space in the layout.
    std::vector<const Row*> kept;
    std::vector<SvgWriter::WaterfallRow> measures;
    for (const Row& row : rows)
        if (!row.pieces.empty()) {
            kept.push_back(&row);
            measures.push_back(row.measure);
        }
    // The layout needs the measures of all the rows, which is why the runs had to wait in the
    // scratch file.
    const SvgWriter::WaterfallLayout layout = SvgWriter::waterfallLayout(measures);
    const util::String path = inFolder(options.svgFolder, "waterfall.svg");
    OutputFile file(path);
    SvgWriter::openWaterfall(file.text(), layout);
    int y = SvgWriter::waterfallTop();
    std::vector<SvgWriter::TextRun> runs;
    bool read = true;
    for (const Row* row : kept) {
        const int baseline = SvgWriter::openWaterfallRow(file.text(), row->measure, y);
        // The hinted column is written in full before the unhinted one, so the pieces of a row are
        // read twice, each time only the half that is needed.
        for (bool hinted : {true, false}) {
            if (!hinted) SvgWriter::betweenWaterfallColumns(file.text());
            for (const Piece& piece : row->pieces) {
                const std::uint32_t count = hinted ? piece.hinted : piece.unhinted;
                const std::uint64_t at = piece.at + (hinted ? 0 : std::uint64_t(piece.hinted) * sizeof(SvgWriter::TextRun));
                runs.resize(count);
                // After one failed read this stays false and reads no more; the remaining loops
                // just run out, and the result is judged after the file is closed.
                read = read && waterfallScratch.read(at, count * sizeof(SvgWriter::TextRun), runs.data());
                if (!read) break;
                SvgWriter::writeTextRuns(file.text(), runs, hinted ? layout.hintedX : layout.unhintedX, baseline);
                file.spill();
            }
        }
        SvgWriter::closeWaterfallRow(file.text());
    }
    SvgWriter::closeWaterfall(file.text());
    if (!file.close(error) || !read) {
        // When closing failed, the file has already been removed and the error is set. When a read
        // failed, the file may have closed well but lacks runs, so it is removed here.
        if (read) return false;
        std::remove(path.c_str());
        return scratchFailed(error, "waterfall.svg");
    }
    written.push_back(path);
    return true;
}

PictureStream::PictureStream(const PreviewOptions& options, std::span<const unsigned> sizes,
                             std::vector<util::String>& written)
    : state_(std::make_unique<State>(options, sizes, written)) {}

PictureStream::~PictureStream() = default;

// Must come before add: it makes the folder, opens the scratch files and sizes the waterfall's
// rows. Without pictures to make it does nothing and succeeds.
bool PictureStream::start(util::String& error) {
    State& s = *state_;
    if (!s.options.wantsPictures()) return true;
    // Assumes failure until the end, so that each early return leaves the stream refusing further
    // work.
    s.failed = true;
    if (!makeFolder(s.options.svgFolder, error)) return false;
    if (s.options.sheet && !s.sheetScratch.open(s.options.svgFolder)) return s.scratchFailed(error, "sheet.svg");
    if (s.options.waterfall) {
        if (!s.waterfallScratch.open(s.options.svgFolder)) return s.scratchFailed(error, "waterfall.svg");
        // Both ends belong to the range: 8 to 12 makes 5 rows.
        s.rows.resize(s.options.waterfall->last - s.options.waterfall->first + 1);
    }
    s.failed = false;
    return true;
}

// Takes the run over and usually only stores it, so a failure may concern a run added earlier.
// With 100 runs to draw, the 32nd, 64th and 96th trigger drawing and the last 4 wait for finish.
bool PictureStream::add(GlyphAtSize&& run, util::String& error) {
    State& s = *state_;
    if (s.failed || !s.options.wantsPictures()) return !s.failed;
    // Runs that no picture would show are dropped here and do not fill up the batch.
    if (!s.chosen(run) && !s.rowOf(run)) return true;
    s.batch.push_back(std::move(run));
    if (s.batch.size() < State::batchSize) return true;
    s.failed = !s.drawBatch(error);
    return !s.failed;
}

bool PictureStream::finish(util::String& error) {
    State& s = *state_;
    if (s.failed || !s.options.wantsPictures()) return !s.failed;
    // The rest of the batch has to be drawn first, since it may hold cells and pieces of both
    // documents. The first step that fails stops those after it, so its message is the one that
    // remains.
    s.failed = !s.drawBatch(error) || (s.options.sheet && !s.writeSheet(error)) ||
               (s.options.waterfall && !s.writeWaterfall(error));
    return !s.failed;
}

namespace {

// The nearest folder that exists on the way to the given one: where the
// pictures' folder would be made.
std::filesystem::path existingFolder(const util::String& folder) {
    std::error_code code;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(folder.c_str()), code);
    if (code) path = std::filesystem::path(folder.c_str());
    while (!path.empty() && !std::filesystem::is_directory(path, code)) {
        const std::filesystem::path parent = path.parent_path();
        // The root is its own parent; without this test the loop would not end there.
        if (parent == path) break;
        path = parent;
    }
    // A relative path, used when no absolute one could be formed, can run out of parents; the
    // current folder then stands in.
    return path.empty() ? std::filesystem::path(".") : path;
}

// No limit and a limit that cannot be read both give the largest value, so they drop out of any
// minimum or comparison.
std::uint64_t limitOf(int resource) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return std::uint64_t(limit.rlim_cur);
}

// 1.5 GB, 200.0 KB, 512 bytes: whole tenths, cut rather than rounded.
util::String amount(std::uint64_t bytes) {
    if (bytes < 1024) return util::String::fromUnsigned(bytes) + " bytes";
    static const char* const units[] = {" KB", " MB", " GB", " TB", " PB", " EB"};
    std::size_t unit = 0;
    std::uint64_t scale = 1024;
    while (unit + 1 < std::size(units) && bytes / scale >= 1024) {
        scale *= 1024;
        ++unit;
    }
    return util::String::fromUnsigned(bytes / scale) + "." + util::String::fromUnsigned(bytes % scale * 10 / scale) +
           units[unit];
}

constexpr const char* fewer = ": ask for fewer glyphs or sizes";

}  // namespace

// Asks about the nearest existing folder, since the pictures' own may not have been made yet. A
// value the system does not give keeps the default of PictureRoom.
PictureRoom pictureRoom(const util::String& folder) {
    PictureRoom room;
    struct statvfs fileSystem {};
    if (::statvfs(existingFolder(folder).c_str(), &fileSystem) == 0) {
        // f_bavail is what an ordinary user may still take, counted in units of f_frsize and not
        // f_bsize.
        room.disk = std::uint64_t(fileSystem.f_bavail) * std::uint64_t(fileSystem.f_frsize);
        // A file system that counts no files has no limit on them.
        if (fileSystem.f_files != 0) room.files = std::uint64_t(fileSystem.f_favail);
    }
    room.fileSize = limitOf(RLIMIT_FSIZE);
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) room.memory = std::uint64_t(pages) * std::uint64_t(pageSize);
    // The process's own limits on address space and data can be lower than the machine's memory,
    // so the smallest of the three counts.
    room.memory = std::min({room.memory, limitOf(RLIMIT_AS), limitOf(RLIMIT_DATA)});
    return room;
}

// Returns a message for the first shortage found, in the order files, disk, largest file, memory,
// and a default String when everything fits. The figures are meant as lower bounds, so passing
// this test does not promise that the pictures will fit.
util::String pictureRoomProblem(const PreviewOptions& options, std::span<const unsigned> sizes, std::size_t glyphCount,
                                std::uint32_t lineHeight, std::uint16_t unitsPerEm, const PictureRoom& room) {
    if (!options.wantsPictures()) return util::String();
    // A cell's title, subtitle and frame; a document's style sheet, legend
    // and closing; a grid line's few characters.
    constexpr std::uint64_t cellBytes = 512, documentBytes = 3072, gridLineBytes = 8;
    // A size given twice is counted once. unique removes only neighbours that are equal, hence the
    // sort.
    std::vector<unsigned> distinct(sizes.begin(), sizes.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const std::uint64_t glyphs = glyphCount;
    std::uint64_t cells = 0;
    for (unsigned ppem : distinct) {
        // One grid line for each pixel row of the line height: 16 pixels per em, a line height of
        // 1200 and 1000 units per em give 19 rows, so a cell counts 512 + 8 * 19 = 664 bytes. The
        // division is skipped for 0 units per em.
        const std::uint64_t rows = unitsPerEm ? std::uint64_t(ppem) * lineHeight / unitsPerEm : 0;
        cells += glyphs * (cellBytes + gridLineBytes * rows);
    }
    const std::uint64_t pictures = glyphs * distinct.size();
    std::uint64_t disk = 0, largest = 0, files = 0, memory = 0;
    util::String largestName = "A picture";
    if (options.sheet) {
        // The cells wait in the scratch file until the sheet is written.
        disk += 2 * cells + documentBytes;
        largest = cells + documentBytes;
        largestName = "\"" + inFolder(options.svgFolder, "sheet.svg") + "\"";
        // The sheet and its scratch file, which exist at the same time.
        files += 2;
        memory += pictures * sizeof(SheetCell);
    } else {
        disk += cells + pictures * documentBytes;
        // The average picture, which the largest cannot be smaller than; with no pictures there is
        // nothing to divide by.
        largest = pictures ? cells / pictures + documentBytes : 0;
        files += pictures;
        memory += pictures * (sizeof(util::String) + options.svgFolder.view().size());
    }
    if (options.waterfall) {
        const std::uint64_t rows = options.waterfall->last - options.waterfall->first + 1;
        disk += documentBytes;
        largest = std::max(largest, documentBytes);
        files += 2;
        // Only the records of the pieces stay in memory; the runs they refer to lie in the scratch
        // file.
        memory += glyphs * rows * sizeof(WaterfallPiece);
    }
    const util::String& folder = options.svgFolder;
    if (files > room.files)
        return "The pictures are " + util::String::fromUnsigned(files) + " files, and the file system of \"" + folder +
               "\" has room for " + util::String::fromUnsigned(room.files) + " more" + fewer;
    if (disk > room.disk)
        return "The pictures need at least " + amount(disk) + " on the file system of \"" + folder + "\", which has " +
               amount(room.disk) + " free" + fewer;
    if (largest > room.fileSize)
        return largestName + " would be at least " + amount(largest) + ", more than the " + amount(room.fileSize) +
               " this process may write to one file" + fewer;
    if (memory > room.memory)
        return "The pictures need at least " + amount(memory) + " of memory, more than the " + amount(room.memory) +
               " this process can have" + fewer;
    return util::String();
}

// The whole stream in one call, for runs already at hand. They belong to the caller, and add takes
// over what it is given, so each is copied.
bool writePictures(const PreviewOptions& options, std::span<const unsigned> sizes, std::span<const GlyphAtSize> runs,
                   std::vector<util::String>& written, util::String& error) {
    PictureStream stream(options, sizes, written);
    if (!stream.start(error)) return false;
    for (const GlyphAtSize& run : runs)
        if (!stream.add(GlyphAtSize(run), error)) return false;
    return stream.finish(error);
}

bool writeTextPicture(const PreviewOptions& options, std::span<const std::vector<GlyphAtSize>> rows,
                      std::vector<util::String>& written, util::String& error) {
    // No text to show counts as success and leaves the folder unmade.
    if (!options.wantsPictures() || options.text.isAbsent()) return true;
    if (!makeFolder(options.svgFolder, error)) return false;
    // Holds pointers into rows, one line for each row and in the same order; an empty row stays as
    // an empty line.
    std::vector<std::vector<const GlyphAtSize*>> lines(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (const GlyphAtSize& glyph : rows[r]) lines[r].push_back(&glyph);
    TextBuffer text;
    SvgWriter().writeWaterfall(text, lines);
    const util::String path = inFolder(options.svgFolder, "text.svg");
    if (!writeFile(path, text, error)) return false;
    written.push_back(path);
    return true;
}

}  // namespace preview
