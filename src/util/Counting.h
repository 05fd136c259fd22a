#pragma once
// The use counts of Refs and Strings. A compile counts on the parsing
// thread. The threads that read the glyph functions' bodies at the same
// time (parser/BodiesApart.h) reach the program's declarations, the
// built-ins and the records of their names, which every body looks up and
// copies: counting them atomically would make each count a point of
// contention between the threads. Instead, such a thread counts nothing it
// did not make itself. What it reaches that way is held by the program
// until the threads have ended, and is neither changed nor let go by the
// parsing thread while they read; the threads keep no reference to it past
// the reading (what they hand over holds plain pointers). What a thread
// makes carries a mark, and is counted as always by the one thread that
// uses it at a time.

#include <cstdint>

namespace util {

// Set on a thread that reads bodies, while it does.
inline thread_local constinit bool countsShared = false;

template <class Count>
inline constexpr Count madeWhileShared = Count(1) << (sizeof(Count) * 8 - 1);

// The count of a new object or record: initial, marked when it is made on
// a thread that reads bodies.
template <class Count>
inline Count freshCount(Count initial) {
    return countsShared ? Count(initial | madeWhileShared<Count>) : initial;
}

// The mark is tested first: nearly every count a compile changes is of
// something made while it reads bodies, and the mark is in the count at
// hand, where the flag is a load of its own.
template <class Count>
inline void countUp(Count& count) {
    if ((count & madeWhileShared<Count>) || !countsShared) ++count;
}

// Whether this was the last use.
template <class Count>
inline bool countDown(Count& count) {
    if (!(count & madeWhileShared<Count>) && countsShared) return false;
    return Count(--count & ~madeWhileShared<Count>) == 0;
}

template <class Count>
inline Count usesOf(Count count) {
    return Count(count & ~madeWhileShared<Count>);
}

// Whether the one holding it is the only one, who may change it in place:
// never so for what a thread that reads bodies did not make.
template <class Count>
inline bool soleUse(Count count) {
    return usesOf(count) == 1 && (!countsShared || (count & madeWhileShared<Count>));
}

// Marks the stretch in which this thread reads bodies.
class SharedCounting {
public:
    SharedCounting() { countsShared = true; }
    ~SharedCounting() { countsShared = false; }
    SharedCounting(const SharedCounting&) = delete;
    SharedCounting& operator=(const SharedCounting&) = delete;
};

}  // namespace util
