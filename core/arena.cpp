#include "core/arena.h"

#include <cstdlib>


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
    bytes = (bytes + 7) & ~size_t(7);
    if (size_t(arena.end - arena.cur) < bytes) {
        size_t size = bytes > (size_t(1) << 20) ? bytes + sizeof(void *) : (size_t(4) << 20);
        char *chunk = static_cast<char *>(std::malloc(size + sizeof(void *)));
        if (!chunk) std::abort();
        *reinterpret_cast<void ***>(chunk) = arena.chunks;
        arena.chunks = reinterpret_cast<void **>(chunk);
        arena.cur = chunk + sizeof(void *);
        arena.end = chunk + size + sizeof(void *);
    }
    void *r = arena.cur;
    arena.cur += bytes;
    return r;
}
