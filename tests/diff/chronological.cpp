// Linked into a second binary whose search always backtracks one level at a
// time: the test of backjumping compares its output with zeko's.
#include "generate/generate.h"

namespace {
[[maybe_unused]] const bool chronological = (SearchBackjumping = false, true);
}
