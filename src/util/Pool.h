#pragma once
// Memory for the small counted objects of a compile: the nodes, symbols and
// instructions, a million of them for a large program, each made once and
// released at most once. Sizes are rounded up to a few classes; every class
// keeps its released blocks for the next object of that class, and new
// blocks are cut one after the other from large chunks. Each thread has its
// own lists and chunks, so that code generated on several threads needs no
// lock; a block released on another thread joins that thread's list. Chunks
// go back to the system only when the process ends.
//
// The sanitizer build does not use it (see util::Object): there every object
// is its own allocation, so that a use after release or an overrun is found.

#include <cstddef>

namespace util::pool {

void* allocate(std::size_t size);
// size is the one asked of allocate.
void release(void* block, std::size_t size) noexcept;

// A thread that ends hands its lists and the rest of its chunk over to the
// next thread that starts, so that threads started for each piece of work
// do not each leave a chunk behind. Both are called on the thread itself.
void donate();
void adoptSpare();

}  // namespace util::pool
