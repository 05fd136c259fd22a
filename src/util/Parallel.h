#pragma once
// Independent pieces of work spread over the machine's cores, such as the
// code of the functions of a program once their storage and function
// numbers are known.

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

namespace util {

// The most threads a piece of work may use: 0 (the default) means one per
// core the process may run on, at most sixteen; 1 keeps all of it on the calling thread. No result
// may depend on it; the tests compare the output of one thread with that
// of several.
inline unsigned workThreadLimit = 0;
// The threads that limit allows.
unsigned workThreads();

// Calls job(i) once for every i below count, on the calling thread and as
// many more as the limit and the amount of work make worth it, and returns
// when every call has returned. Calls for different i must touch nothing in
// common that is not read-only: no Ref or String that another call copies
// or releases. When calls throw, the exception of the lowest i is rethrown
// once all have finished, as a plain loop would have stopped there (the
// caller drops the results of the later calls).
void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& job);

// The same for a few calls that each take long (whole passes over a font):
// a thread for each call, up to the limit, each taking one index at a time.
void forEachLargeInParallel(std::size_t count, const std::function<void(std::size_t)>& job);

// Starts the threads forEachInParallel works on, which otherwise start at its
// first call: a thread with time to spare spares the caller that cost.
void startWorkThreads();

// How many more threads startThread may start, as a tight process limit
// would allow; negative (the default) for as many as the system gives. For
// tests, which cannot rely on a process limit: it does not bind a root user.
inline std::atomic<int> threadStartsLeft{-1};

// Starts a thread that runs body, or returns one that is not joinable where
// the system refuses (a low limit on processes or on address space): threads
// only speed the work up, so the caller goes on with those it has, or on its
// own. Every thread of the program starts here. The signals that end a run
// from outside (SIGINT, SIGTERM, SIGHUP) are left to the threads that did not
// start here, so that a step of the main thread can hold them off.
std::thread startThread(std::function<void()> body);

}  // namespace util
