/*
 * Hands out memory by advancing a pointer through large chunks, so single blocks are never freed.
 * The permanent arena only grows, while a scratch arena is emptied by reset and then refills the
 * chunks it kept.
 */
#include "core/arena.h"

#include <cstdlib>

#include "core/exit.h"

namespace {
struct Arena {
    char *cur = nullptr;
    char *end = nullptr;
    // Chunks are kept in a list reachable from a global so that leak checkers
    // see them as live.
    void **chunks = nullptr;
};
Arena arena;
}  // namespace

void *ArenaAllocate(size_t bytes) {
    // Rounds up to a multiple of 8, so 13 becomes 16.
    bytes = (bytes + 7) & ~size_t(7);
    if (size_t(arena.end - arena.cur) < bytes) {
        // Requests above 1 MiB get a fitting chunk, others share one of 4 MiB; the rest of the
        // previous chunk is given up.
        size_t size = bytes > (size_t(1) << 20) ? bytes + sizeof(void *) : (size_t(4) << 20);
        char *chunk = static_cast<char *>(std::malloc(size + sizeof(void *)));
        if (!chunk) OutOfMemory();
        *reinterpret_cast<void ***>(chunk) = arena.chunks;
        arena.chunks = reinterpret_cast<void **>(chunk);
        // The first word links to the previous chunk.
        arena.cur = chunk + sizeof(void *);
        arena.end = chunk + size + sizeof(void *);
    }
    void *r = arena.cur;
    arena.cur += bytes;
    return r;
}

SCRATCH_ARENA *RuleScratch = nullptr;

static constexpr size_t SCRATCH_CHUNK = size_t(1) << 20;

SCRATCH_ARENA::~SCRATCH_ARENA() {
    for (char *c : chunks) std::free(c);
    for (char *c : big) std::free(c);
}

void *SCRATCH_ARENA::allocate(size_t bytes) {
    bytes = (bytes + 7) & ~size_t(7);
    if (bytes > SCRATCH_CHUNK) {
        char *c = static_cast<char *>(std::malloc(bytes));
        if (!c) OutOfMemory();
        big.push_back(c);
        return c;
    }
    if (size_t(end - cur) < bytes) {
        // Before the first chunk cur is null and current already right.
        if (cur) ++current;
        if (current == chunks.size()) {
            char *c = static_cast<char *>(std::malloc(SCRATCH_CHUNK));
            if (!c) OutOfMemory();
            chunks.push_back(c);
        }
        cur = chunks[current];
        end = cur + SCRATCH_CHUNK;
    }
    void *r = cur;
    cur += bytes;
    return r;
}

void SCRATCH_ARENA::reset() {
    // Oversized blocks are freed, not reused.
    for (char *c : big) std::free(c);
    big.clear();
    current = 0;
    cur = chunks.empty() ? nullptr : chunks[0];
    end = cur ? cur + SCRATCH_CHUNK : nullptr;
}
