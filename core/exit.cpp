#include "core/exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#ifndef ZEKO_CONTACT
#define ZEKO_CONTACT "zeko-maintainers@example.org"
#endif

void (*SafeExitHook)(int) = nullptr;

const char *ContactAddress() { return ZEKO_CONTACT; }

void PlainExit(int status) {
    FlushStandardOutput();
    if (ReportStandardOutputFailure() && status == 0) status = 1;
    std::cerr.flush();
    std::fflush(nullptr);
    std::exit(status);
}

void InternalError(const char *place) {
    std::cout.flush();
    std::cerr << "\nAn internal error occurred (" << place << ").\n"
              << "Please contact <" << ContactAddress() << ">!\n";
    PlainExit(99);
}

namespace {
RunStage stage = RunStage::COMMAND_LINE;

const char *stageName(RunStage s) {
    switch (s) {
    case RunStage::COMMAND_LINE: return "reading the command line";
    case RunStage::READING: return "reading the input";
    case RunStage::REWRITING: return "rewriting the program";
    case RunStage::GROUNDING: return "grounding";
    case RunStage::SEARCH: return "searching for answer sets";
    }
    return "running";
}
}  // namespace

void EnterStage(RunStage s) { stage = s; }

// Nothing here allocates. No destructor runs: the structure whose growth
// failed may be half updated, and the verdicts of SafeExit would be wrong.
void OutOfMemory() {
    static bool ending = false;
    if (ending) std::_Exit(1);
    ending = true;
    // An answer begun or a program half printed is not cut short: only
    // the complete lines go out.
    DropIncompleteLine();
    WriteCompleteLines();
    ReportStandardOutputFailure();
    std::fputs("Out of memory while ", stderr);
    std::fputs(stageName(stage), stderr);
    std::fputs(".\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

void InstallMemoryHandler() { std::set_new_handler(OutOfMemory); }

void SafeExit(int status) {
    if (SafeExitHook) SafeExitHook(status);
    PlainExit(status);
}
