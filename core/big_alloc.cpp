#include "core/big_alloc.h"

#include <sys/mman.h>

#include <cstdlib>

#include "core/exit.h"

namespace {
constexpr size_t HUGE_PAGE = size_t(2) << 20;
constexpr size_t MAPPED_FROM = 2 * HUGE_PAGE;

size_t mappedSize(size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }
}  // namespace

void *BigAllocate(size_t bytes) {
    if (bytes < MAPPED_FROM) {
        void *p = std::malloc(bytes ? bytes : 1);
        if (!p) OutOfMemory();
        return p;
    }
    // Mapped with one huge page to spare, so that the block can start on a
    // huge-page boundary; the spare parts are given back at once.
    size_t size = mappedSize(bytes);
    void *m = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) OutOfMemory();
    char *raw = static_cast<char *>(m);
    char *aligned = reinterpret_cast<char *>((reinterpret_cast<size_t>(raw) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
    if (aligned != raw) munmap(raw, size_t(aligned - raw));
    char *tail = aligned + size;
    size_t tailBytes = size_t(raw + size + HUGE_PAGE - tail);
    if (tailBytes) munmap(tail, tailBytes);
#ifdef MADV_HUGEPAGE
    madvise(aligned, size, MADV_HUGEPAGE);
#endif
    return aligned;
}

void BigRelease(void *p, size_t bytes) noexcept {
    if (!p) return;
    if (bytes < MAPPED_FROM)
        std::free(p);
    else
        munmap(p, mappedSize(bytes));
}
