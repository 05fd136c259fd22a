#include "util/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>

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

namespace {

// False once threadStartsLeft is used up; counts a start otherwise.
bool mayStartThread() {
    int left = threadStartsLeft.load();
    while (left > 0 && !threadStartsLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

}  // namespace

std::thread startThread(std::function<void()> body) {
    if (!mayStartThread()) return {};
    // A thread starts with the signals its starter blocks.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before);
    std::thread started;
    try {
        started = std::thread(std::move(body));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

unsigned workThreads() {
    if (workThreadLimit != 0) return workThreadLimit;
    static const unsigned cores = coresAllowed();
    return std::min(defaultLimit, std::max(1u, cores));
}

namespace {

// Threads kept between pieces of work: starting and joining a dozen threads
// took most of a millisecond, as long as a whole write of a font's simple
// glyphs on them. They sleep until given work, and the calling thread works
// beside them. One piece of work at a time: a second caller meanwhile, or a
// call from inside a piece, gets threads of its own.
class Workers {
public:
    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    // Starts threads up to helpers of them, which then wait for work.
    void prepare(unsigned helpers) {
        std::lock_guard<std::mutex> lock(mutex_);
        startUpTo(helpers);
    }

    // Runs helping on helpers threads and own on the calling one. False,
    // with nothing done, when the threads are taken.
    bool run(unsigned helpers, const std::function<void()>& helping, const std::function<void()>& own) {
        if (insideWork || busy_.exchange(true)) return false;
        struct Free {
            std::atomic<bool>& busy;
            ~Free() { busy = false; }
        } free{busy_};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            startUpTo(helpers);
            work_ = &helping;
            wanted_ = std::min<unsigned>(helpers, static_cast<unsigned>(threads_.size()));
            ++round_;
        }
        wake_.notify_all();
        own();
        // Every piece is taken once work returns: a thread that has not
        // started yet would find nothing left.
        std::unique_lock<std::mutex> lock(mutex_);
        wanted_ = 0;
        done_.wait(lock, [this] { return running_ == 0; });
        work_ = nullptr;
        return true;
    }

private:
    // Under the lock. Once the system refuses a thread, the work goes on
    // with those started and asks for no more.
    void startUpTo(unsigned helpers) {
        if (refused_ || threads_.size() >= helpers) return;
        threads_.reserve(helpers);
        while (threads_.size() < helpers) {
            std::thread started = startThread([this] { serve(); });
            if (!started.joinable()) {
                refused_ = true;
                return;
            }
            threads_.push_back(std::move(started));
        }
    }

    void serve() {
        insideWork = true;
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (round_ != seen && wanted_ > 0); });
            if (stopping_) return;
            seen = round_;
            --wanted_;
            ++running_;
            const std::function<void()>& work = *work_;
            lock.unlock();
            work();
            lock.lock();
            if (--running_ == 0) done_.notify_one();
        }
    }

    static thread_local bool insideWork;
    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* work_ = nullptr;
    std::uint64_t round_ = 0;
    unsigned wanted_ = 0;
    unsigned running_ = 0;
    bool stopping_ = false;
    bool refused_ = false;
};

thread_local bool Workers::insideWork = false;

Workers& workers() {
    static Workers kept;
    return kept;
}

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
    const std::function<void()> helping = [&] {
        pool::adoptSpare();
        work();
        pool::donate();
    };
    if (!workers().run(threads - 1, helping, work)) {
        std::vector<std::thread> helpers;
        helpers.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t) {
            std::thread started = startThread(helping);
            if (!started.joinable()) break;
            helpers.push_back(std::move(started));
        }
        work();
        for (std::thread& helper : helpers) helper.join();
    }
    const std::size_t failed = firstFailure.load();
    if (failed < count) std::rethrow_exception(failures[failed]);
}

}  // namespace

void startWorkThreads() {
    if (workThreads() > 1) workers().prepare(workThreads() - 1);
}

void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& job) {
    const unsigned threads = threadsFor(count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) job(i);
        return;
    }
    spread(count, threads, runLength, job);
}

void forEachLargeInParallel(std::size_t count, const std::function<void(std::size_t)>& job) {
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(workThreads(), count));
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) job(i);
        return;
    }
    spread(count, threads, 1, job);
}

}  // namespace util
