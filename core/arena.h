// Bump allocation for data that lives until the process ends.
#pragma once

#include <cstddef>

void *ArenaAllocate(size_t bytes);  // 8-byte aligned, never freed
