#include "util/Pool.h"

#include <mutex>
#include <new>
#include <vector>

namespace util::pool {

namespace {

// Sixteen bytes keep every object as aligned as the general allocator does.
constexpr std::size_t granule = 16;
// Larger objects are few (code blocks, scopes, tables) and go to the general
// allocator.
constexpr std::size_t largest = 512;
constexpr std::size_t classCount = largest / granule;
constexpr std::size_t chunkSize = std::size_t(1) << 20;

struct FreeBlock {
    FreeBlock* next;
};

struct ThreadPool {
    FreeBlock* free[classCount];
    char* next;
    char* end;
};

// Constant-initialised, so that reaching it needs no check for a first use.
thread_local constinit ThreadPool pool = {};

// The rest of the old chunk, less than one object, is left unused.
[[gnu::noinline]] void* cutFromNewChunk(ThreadPool& own, std::size_t rounded) {
    own.next = static_cast<char*>(::operator new(chunkSize));
    own.end = own.next + chunkSize;
    void* block = own.next;
    own.next += rounded;
    return block;
}

bool holdsNothing(const ThreadPool& state) {
    if (state.next != state.end) return false;
    for (const FreeBlock* list : state.free)
        if (list) return false;
    return true;
}

std::mutex sparesLock;
std::vector<ThreadPool>& spares() {
    static std::vector<ThreadPool> list;
    return list;
}

}  // namespace

void donate() {
    std::lock_guard<std::mutex> hold(sparesLock);
    if (!holdsNothing(pool)) spares().push_back(pool);
    pool = {};
}

void adoptSpare() {
    std::lock_guard<std::mutex> hold(sparesLock);
    if (spares().empty()) return;
    // A thread normally starts with nothing; whatever it had stays listed.
    std::swap(pool, spares().back());
    if (holdsNothing(spares().back())) spares().pop_back();
}

void* allocate(std::size_t size) {
    if (size > largest || size == 0) return ::operator new(size);
    const std::size_t index = (size - 1) / granule;
    ThreadPool& own = pool;
    if (FreeBlock* block = own.free[index]) {
        own.free[index] = block->next;
        return block;
    }
    const std::size_t rounded = (index + 1) * granule;
    if (static_cast<std::size_t>(own.end - own.next) < rounded) return cutFromNewChunk(own, rounded);
    void* block = own.next;
    own.next += rounded;
    return block;
}

void release(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size > largest || size == 0) {
        ::operator delete(block);
        return;
    }
    ThreadPool& own = pool;
    const std::size_t index = (size - 1) / granule;
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = own.free[index];
    own.free[index] = freed;
}

}  // namespace util::pool
