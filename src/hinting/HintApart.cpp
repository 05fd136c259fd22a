#include "hinting/HintApart.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "util/Counting.h"
#include "util/Parallel.h"

namespace hinting {

namespace {

// A stretch of glyphs at one size, hinted and written on a work thread.
struct Piece {
    std::size_t size = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
    bool done = false;
    bool failed = false;
    // Whether its glyphs left the size as its programs set it, so that the
    // stretches after it, each hinted from that state, hold.
    bool leftAsSet = true;
    // Hinted in order after the stretch chainFrom, which changed the size.
    std::string chainText;
    std::size_t chainFrom = SIZE_MAX;
    bool chainDone = false;
    bool chainFailed = false;
};

}  // namespace

bool hintApart(const HintApartRequest& request, std::ostream& out, std::size_t& fromSize, std::size_t& fromGlyph) {
    const Ref<OpenType::TrueTypeFont>& font = request.font;
    const std::vector<unsigned>& sizes = request.sizes;
    const std::vector<std::uint16_t>& glyphs = request.glyphs;
    const unsigned threads = util::workThreads();
    if (threads < 2 || glyphs.size() * sizes.size() < 64) return false;
    if (!settleForReading(font, request.options.interpreterVersion)) return false;
    if (request.ready && !request.ready()) return false;
    std::vector<Piece> pieces;
    // Long enough that starting one (a lock, a restart of the size) costs
    // little beside its glyphs, and about four to a thread at each size.
    const std::size_t stretch = std::clamp<std::size_t>(glyphs.size() / (4 * std::size_t{threads}), 4, 128);
    const std::size_t perSize = (glyphs.size() + stretch - 1) / stretch;
    for (std::size_t s = 0; s < sizes.size(); ++s)
        for (std::size_t g = 0; g < glyphs.size(); g += stretch) {
            Piece piece;
            piece.size = s;
            piece.begin = g;
            piece.end = std::min(glyphs.size(), g + stretch);
            pieces.push_back(std::move(piece));
        }

    std::mutex lock;
    // The calling thread waits for the stretch it writes next (awaited), the
    // work threads for the writing to come near enough (windowWaiting of
    // them). Each is woken only when someone waits, as the stretches come
    // faster than a thread wakes.
    std::condition_variable progress;
    std::condition_variable window;
    std::size_t awaited = SIZE_MAX;
    unsigned windowWaiting = 0;
    // The stretches taken, and the first not taken. Each thread takes the
    // stretches of its own stripe of each size where it can, the same
    // glyphs at every size, whose programs its machine has decoded; then
    // the first left.
    std::vector<bool> taken(pieces.size(), false);
    std::size_t firstLeft = 0;
    unsigned stripes = 0;
    std::size_t written = 0;
    const std::size_t ahead = 4 * std::size_t{threads};
    bool stop = false;
    unsigned running = 0;
    // Per size, the first stretch known to have changed it.
    std::vector<std::size_t> chainOf(sizes.size(), SIZE_MAX);

    // A few stretches ahead of the writing; while it waits for a size hinted
    // in order, a few sizes ahead. Under the lock.
    const auto near = [&](std::size_t at) {
        if (at < written + ahead) return true;
        const std::size_t writing = pieces[std::min(written, pieces.size() - 1)].size;
        return chainOf[writing] != SIZE_MAX && pieces[at].size < writing + threads;
    };
    // The stretch the thread of the stripe takes next, near the writing;
    // pieces.size() when none is left, SIZE_MAX when those left are too far.
    // Under the lock.
    const auto choose = [&](unsigned stripe) {
        while (firstLeft < pieces.size() && taken[firstLeft]) ++firstLeft;
        if (firstLeft == pieces.size()) return pieces.size();
        for (std::size_t s = pieces[firstLeft].size; s < sizes.size() && s <= pieces[firstLeft].size + 1; ++s)
            for (std::size_t at = s * perSize + stripe; at < (s + 1) * perSize; at += threads)
                if (!taken[at] && near(at)) return at;
        return near(firstLeft) ? firstLeft : SIZE_MAX;
    };

    const auto work = [&]() {
        util::SharedCounting counting;
        std::size_t at = pieces.size();
        std::size_t chainOrigin = SIZE_MAX;
        try {
            FontMachine machine(font, request.options);
            const std::unique_ptr<GlyphOutput> output = request.makeOutput();
            std::size_t size = sizes.size();
            unsigned stripe = 0;
            {
                std::lock_guard<std::mutex> held(lock);
                stripe = stripes++ % threads;
            }
            for (;;) {
                {
                    std::unique_lock<std::mutex> held(lock);
                    ++windowWaiting;
                    window.wait(held, [&] {
                        if (stop) return true;
                        at = choose(stripe);
                        return at != SIZE_MAX;
                    });
                    --windowWaiting;
                    if (stop || at == pieces.size()) break;
                    taken[at] = true;
                    // A stretch of a size that goes on in order from one
                    // before it is hinted there.
                    if (chainOf[pieces[at].size] < at) continue;
                }
                Piece& piece = pieces[at];
                if (piece.size != size) {
                    size = piece.size;
                    machine.setSize(static_cast<std::int32_t>(sizes[size]));
                    if (piece.begin != 0) machine.restartSize(false);
                } else {
                    machine.restartSize(false);
                }
                for (std::size_t g = piece.begin; g < piece.end; ++g) {
                    HintedGlyph glyph = machine.hint(glyphs[g]);
                    output->write(glyph, piece.size == 0 && g == 0);
                }
                const bool leftAsSet = machine.sizeLeftAsSet();
                std::string bytes = output->take();
                const std::size_t origin = at;
                {
                    std::unique_lock<std::mutex> held(lock);
                    piece.leftAsSet = leftAsSet;
                    piece.text.swap(bytes);
                    piece.done = true;
                    at = pieces.size();
                    const bool chained = !leftAsSet && chainOf[piece.size] > origin;
                    if (chained) chainOf[piece.size] = origin;
                    const bool wanted = awaited == origin;
                    held.unlock();
                    if (wanted) progress.notify_one();
                    if (!chained) continue;
                    // The threads held back by the writing may go on with the
                    // sizes after this one.
                    window.notify_all();
                }
                // The glyphs after it depend on what this stretch left: they
                // are hinted here in order, unless a stretch before it turns
                // out to have changed the size too.
                chainOrigin = origin;
                for (at = origin + 1; at < pieces.size() && pieces[at].size == piece.size; ++at) {
                    for (std::size_t g = pieces[at].begin; g < pieces[at].end; ++g) {
                        HintedGlyph glyph = machine.hint(glyphs[g]);
                        output->write(glyph, false);
                    }
                    std::string chainBytes = output->take();
                    std::unique_lock<std::mutex> held(lock);
                    if (chainOf[piece.size] != origin) break;
                    pieces[at].chainText.swap(chainBytes);
                    pieces[at].chainFrom = origin;
                    pieces[at].chainDone = true;
                    held.unlock();
                    progress.notify_one();
                }
                at = pieces.size();
                chainOrigin = SIZE_MAX;
            }
        } catch (...) {
            std::lock_guard<std::mutex> held(lock);
            if (at < pieces.size()) {
                Piece& piece = pieces[at];
                if (chainOrigin != SIZE_MAX) {
                    if (chainOf[piece.size] == chainOrigin) {
                        piece.chainFailed = piece.chainDone = true;
                        piece.chainFrom = chainOrigin;
                    }
                } else {
                    piece.failed = piece.done = true;
                }
            }
        }
        {
            std::lock_guard<std::mutex> held(lock);
            --running;
        }
        progress.notify_one();
    };
    std::vector<std::thread> started;
    for (unsigned t = 0; t < threads; ++t) {
        {
            std::lock_guard<std::mutex> held(lock);
            ++running;
        }
        std::thread thread = util::startThread(work);
        if (!thread.joinable()) {
            std::lock_guard<std::mutex> held(lock);
            --running;
            break;
        }
        started.push_back(std::move(thread));
    }
    const auto stopAll = [&] {
        {
            std::lock_guard<std::mutex> held(lock);
            stop = true;
        }
        window.notify_all();
        for (std::thread& thread : started) thread.join();
        started.clear();
    };
    if (started.empty()) return false;

    // The rest of a size from the glyph from on, in order on this thread,
    // after a stretch that changed the size (hinted again, unwritten, up
    // to there).
    std::exception_ptr failure;
    const auto restOfSize = [&](const Piece& piece, std::size_t from) {
        util::SharedCounting counting;
        try {
            FontMachine machine(font, request.options);
            const std::unique_ptr<GlyphOutput> output = request.makeOutput();
            machine.setSize(static_cast<std::int32_t>(sizes[piece.size]));
            for (std::size_t g = piece.begin; g < from; ++g) machine.hint(glyphs[g]);
            for (std::size_t g = from; g < glyphs.size(); ++g) {
                HintedGlyph glyph = machine.hint(glyphs[g]);
                output->write(glyph, false);
                out << output->take();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    };

    std::size_t i = 0;
    while (i < pieces.size()) {
        // The stretch i, and those done after it up to one that changed its
        // size.
        std::size_t end = i;
        {
            std::unique_lock<std::mutex> held(lock);
            awaited = i;
            progress.wait(held, [&] { return pieces[i].done || running == 0; });
            awaited = SIZE_MAX;
            while (end < pieces.size() && pieces[end].done && !pieces[end].failed)
                if (!pieces[end++].leftAsSet) break;
        }
        if (end == i) break;
        for (; i < end; ++i) {
            out << pieces[i].text;
            std::string().swap(pieces[i].text);
        }
        Piece& piece = pieces[i - 1];
        if (!piece.leftAsSet) {
            // The rest of the size comes from the stretches hinted in order
            // after this one.
            const std::size_t origin = i - 1;
            bool whole = true;
            for (; i < pieces.size() && pieces[i].size == piece.size; ++i) {
                Piece& after = pieces[i];
                {
                    std::unique_lock<std::mutex> held(lock);
                    progress.wait(held, [&] { return (after.chainDone && after.chainFrom == origin) || running == 0; });
                    whole = after.chainDone && after.chainFrom == origin && !after.chainFailed;
                }
                if (!whole) break;
                out << after.chainText;
                std::string().swap(after.chainText);
            }
            if (!whole) {
                // What failed there is hinted again here, in order.
                restOfSize(piece, pieces[i].begin);
                if (failure) break;
                while (i < pieces.size() && pieces[i].size == piece.size) ++i;
            }
        }
        std::unique_lock<std::mutex> held(lock);
        written = i;
        const bool waiting = windowWaiting != 0;
        held.unlock();
        if (waiting) window.notify_all();
    }
    stopAll();
    // What a glyph's output threw in order is thrown here, as it would
    // have been.
    if (failure) std::rethrow_exception(failure);
    fromSize = i < pieces.size() ? pieces[i].size : sizes.size();
    fromGlyph = i < pieces.size() ? pieces[i].begin : 0;
    return true;
}

}  // namespace hinting
