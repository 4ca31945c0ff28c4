// Bump allocation for data that lives until the process ends, and scratch
// arenas for short-lived rule sets that are dropped all at once.
#pragma once

#include <cstddef>
#include <vector>

void *ArenaAllocate(size_t bytes);  // 8-byte aligned, never freed

class SCRATCH_ARENA {
public:
    SCRATCH_ARENA() = default;
    SCRATCH_ARENA(const SCRATCH_ARENA &) = delete;
    SCRATCH_ARENA &operator=(const SCRATCH_ARENA &) = delete;
    ~SCRATCH_ARENA();
    void *allocate(size_t bytes);
    // Forgets everything allocated; keeps the memory for reuse.
    void reset();

private:
    std::vector<char *> chunks;
    std::vector<char *> big;
    size_t current = 0;
    char *cur = nullptr;
    char *end = nullptr;
};

// While a scope is open, ground rules take their storage from the scratch
// arena instead of the permanent one.
extern SCRATCH_ARENA *RuleScratch;
struct RuleScratchScope {
    SCRATCH_ARENA *saved;
    explicit RuleScratchScope(SCRATCH_ARENA &a) : saved(RuleScratch) { RuleScratch = &a; }
    ~RuleScratchScope() { RuleScratch = saved; }
};
