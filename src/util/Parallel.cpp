#include "util/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "util/Pool.h"

namespace util {

namespace {

// Indices are handed out in runs, so that taking one costs little next to
// the work, yet the last runs still even out the load.
constexpr std::size_t runLength = 16;
// Fewer calls than this per thread do not pay for starting the thread.
constexpr std::size_t callsPerThread = 64;
constexpr unsigned defaultLimit = 16;

unsigned threadsFor(std::size_t count) {
    return static_cast<unsigned>(std::min<std::size_t>(workThreads(), std::max<std::size_t>(1, count / callsPerThread)));
}

}  // namespace

// The cores this process may run on: a run pinned to one core, as by
// taskset, or given a few by its container, starts no more threads than
// those can run.
unsigned coresAllowed() {
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return std::thread::hardware_concurrency();
}

unsigned workThreads() {
    if (workThreadLimit != 0) return workThreadLimit;
    static const unsigned cores = coresAllowed();
    return std::min(defaultLimit, std::max(1u, cores));
}

namespace {

// Calls job(i) for every i below count on threads threads, the calling one
// among them, each taking grab indices at a time.
void spread(std::size_t count, unsigned threads, std::size_t grab, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> firstFailure{count};
    std::vector<std::exception_ptr> failures(count);
    auto work = [&] {
        for (;;) {
            const std::size_t begin = next.fetch_add(grab, std::memory_order_relaxed);
            if (begin >= count) return;
            const std::size_t end = std::min(count, begin + grab);
            for (std::size_t i = begin; i < end; ++i) {
                // Work past a failure is wasted: the caller drops it.
                if (i > firstFailure.load(std::memory_order_relaxed)) return;
                try {
                    job(i);
                } catch (...) {
                    failures[i] = std::current_exception();
                    std::size_t seen = firstFailure.load(std::memory_order_relaxed);
                    while (i < seen && !firstFailure.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
                    }
                }
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back([&] {
            pool::adoptSpare();
            work();
            pool::donate();
        });
    work();
    for (std::thread& helper : helpers) helper.join();
    const std::size_t failed = firstFailure.load();
    if (failed < count) std::rethrow_exception(failures[failed]);
}

}  // namespace

void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& job) {
    const unsigned threads = threadsFor(count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) job(i);
        return;
    }
    spread(count, threads, runLength, job);
}

}  // namespace util
