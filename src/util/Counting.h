#pragma once
// The use counts of Refs and Strings. A compile counts on one thread. While
// the glyph functions' bodies are read on several threads at once
// (parser/BodiesApart.h), those threads share the program's declarations,
// the built-ins and the records of their names, which every body looks up
// and copies: counting them atomically would make each count a point of
// contention between the threads. Instead, nothing that existed before the
// threads started is counted while they run: the program holds all of it
// until they end, so none of it can go then, and the threads keep no
// reference to it past their end (what they hand over holds plain
// pointers). What the threads make is counted as always, by the one thread
// that uses it; it carries a mark so that its counts are told apart.

#include <cstdint>

namespace util {

// Set only while no other thread runs, just before the threads that share
// the program's objects start and after they have all been joined.
inline bool countsShared = false;

template <class Count>
inline constexpr Count madeWhileShared = Count(1) << (sizeof(Count) * 8 - 1);

// The count of a new object or record: initial, marked when it is made
// while the counts are shared.
template <class Count>
inline Count freshCount(Count initial) {
    return countsShared ? Count(initial | madeWhileShared<Count>) : initial;
}

template <class Count>
inline void countUp(Count& count) {
    if (!countsShared || (count & madeWhileShared<Count>)) ++count;
}

// Whether this was the last use.
template <class Count>
inline bool countDown(Count& count) {
    if (countsShared && !(count & madeWhileShared<Count>)) return false;
    return Count(--count & ~madeWhileShared<Count>) == 0;
}

template <class Count>
inline Count usesOf(Count count) {
    return Count(count & ~madeWhileShared<Count>);
}

// Whether the one holding it is the only one, who may change it in place:
// never so for what is shared, whose uses are not counted.
template <class Count>
inline bool soleUse(Count count) {
    return usesOf(count) == 1 && (!countsShared || (count & madeWhileShared<Count>));
}

// Marks the stretch in which the threads share the objects.
class SharedCounting {
public:
    SharedCounting() { countsShared = true; }
    ~SharedCounting() { countsShared = false; }
    SharedCounting(const SharedCounting&) = delete;
    SharedCounting& operator=(const SharedCounting&) = delete;
};

}  // namespace util
