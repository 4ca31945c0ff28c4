/*
 * Each test ends a child process through EXPECT_EXIT and checks its exit code and standard error.
 * The child enters a stage or leaves the initial one, then fails by calling OutOfMemory directly
 * or by asking an allocator for an impossible size. Stage, handler and redirected output are set
 * inside the child, so no case affects the next. The last test also has the child write to a file,
 * which the parent reads once the child has ended.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/big_alloc.h"
#include "core/exit.h"

namespace {

TEST(OutOfMemory, NamesTheStage) {
    struct Case {
        RunStage stage;
        const char *message;
    };
    // The patterns are regular expressions: the doubled backslash makes the final period literal,
    // and the anchors make extra output before or after the line fail the match.
    const Case cases[] = {
        {RunStage::COMMAND_LINE, "^Out of memory while reading the command line\\.\n$"},
        {RunStage::READING, "^Out of memory while reading the input\\.\n$"},
        {RunStage::REWRITING, "^Out of memory while rewriting the program\\.\n$"},
        {RunStage::GROUNDING, "^Out of memory while grounding\\.\n$"},
        {RunStage::SEARCH, "^Out of memory while searching for answer sets\\.\n$"},
    };
    for (const Case &c : cases) {
        EXPECT_EXIT(
            {
                EnterStage(c.stage);
                OutOfMemory();
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

// Sizes no allocator can give: both operator new (through the handler) and
// the allocators on malloc end the same way.
TEST(OutOfMemory, EndsEveryFailedAllocation) {
#ifdef __SANITIZE_ADDRESS__
    // Skipping returns from the test body, so none of the allocations below are tried in such a
    // build.
    GTEST_SKIP() << "the sanitizer's allocator reports the failure itself";
#endif
    // 4 EiB, more than a 64-bit process can address, so the request fails however much memory the
    // machine has.
    const size_t huge = size_t(1) << 62;
    // Without the handler, operator new would throw std::bad_alloc instead of ending the child.
    // The volatile pointer keeps the compiler from dropping the unused allocation.
    EXPECT_EXIT(
        {
            InstallMemoryHandler();
            EnterStage(RunStage::GROUNDING);
            void *volatile p = ::operator new(huge);
            (void)p;
        },
        ::testing::ExitedWithCode(1), "^Out of memory while grounding\\.\n$");
    // No handler is installed in this child, so the exit has to come from the allocator itself.
    EXPECT_EXIT(
        {
            EnterStage(RunStage::READING);
            void *volatile p = ArenaAllocate(huge);
            (void)p;
        },
        ::testing::ExitedWithCode(1), "^Out of memory while reading the input\\.\n$");
    EXPECT_EXIT(
        {
            EnterStage(RunStage::GROUNDING);
            void *volatile p = BigAllocate(huge);
            (void)p;
        },
        ::testing::ExitedWithCode(1), "^Out of memory while grounding\\.\n$");
}

// Complete lines written before stay; a line cut short does not go out.
TEST(OutOfMemory, StandardOutputKeepsCompleteLines) {
    struct Piece {
        const char *text;
        bool flushed;
    };
    struct Case {
        const char *name;
        std::vector<Piece> pieces;
        const char *kept;
    };
    // In the second case the flushed line stays and only the unfinished text is lost. In the
    // third, the line counts as complete only if the lone newline is noticed too.
    const Case cases[] = {
        {"pending complete lines", {{"{a}\n", false}, {"{b}\n", false}}, "{a}\n{b}\n"},
        {"a line begun", {{"{a}\n", true}, {"Best model: ", false}}, "{a}\n"},
        {"a line ended by a single character", {{"{a}", false}, {"\n", false}}, "{a}\n"},
    };
    for (const Case &c : cases) {
        // Removing the file first keeps output left by an earlier run from satisfying the
        // comparison.
        std::string path = ::testing::TempDir() + "zeko_exit_test_stdout";
        std::remove(path.c_str());
        // Only the child's standard output is redirected. A failed redirection exits with 3, so it
        // can't pass for the expected 1.
        EXPECT_EXIT(
            {
                if (!std::freopen(path.c_str(), "w", stdout)) std::_Exit(3);
                WatchStandardOutput();
                for (const Piece &p : c.pieces) {
                    // One character goes through the buffer's other way in.
                    if (p.text[0] && !p.text[1])
                        std::cout.put(p.text[0]);
                    else
                        std::cout << p.text;
                    if (p.flushed) std::cout.flush();
                }
                OutOfMemory();
            },
            ::testing::ExitedWithCode(1), "Out of memory")
            << c.name;
        std::ifstream in(path, std::ios::binary);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, c.kept) << c.name;
        std::remove(path.c_str());
    }
}

}  // namespace
