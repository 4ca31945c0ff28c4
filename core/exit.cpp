#include "core/exit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <streambuf>

#include <stdio_ext.h>
#include <unistd.h>

#ifndef ZEKO_CONTACT
#define ZEKO_CONTACT "zeko-maintainers@example.org"
#endif

void (*SafeExitHook)(int) = nullptr;

const char *ContactAddress() { return ZEKO_CONTACT; }

namespace {

enum class OutputState { FINE, FAILED, REPORTED };
OutputState outputState = OutputState::FINE;
int outputErrno = 0;
bool outputWatched = false;
// Whether what went to standard output so far ends inside a line.
bool lineOpen = false;
RunStage stage = RunStage::COMMAND_LINE;

// errno is only good right after the write that failed.
[[gnu::cold, gnu::noinline]] void noteOutputFailure() {
    if (outputState != OutputState::FINE) return;
    outputState = OutputState::FAILED;
    outputErrno = errno != 0 ? errno : EIO;
}

// Writes go on to stdio's buffer at once, as with the synchronised default
// buffer, so output mixed with C stdio keeps its order; only the result of
// each call is looked at. On a line-buffered stream (a terminal) fwrite may
// report a failed flush as success, hence the error flag there.
class CheckedStandardOutput : public std::streambuf {
public:
    explicit CheckedStandardOutput(bool lineBuffered) : lineBuffered(lineBuffered) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (std::putc(c, stdout) == EOF) {
            noteOutputFailure();
            return traits_type::eof();
        }
        lineOpen = c != '\n';
        return c;
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override {
        size_t written = std::fwrite(s, 1, size_t(n), stdout);
        if (written < size_t(n) || (lineBuffered && std::ferror(stdout))) noteOutputFailure();
        if (written > 0) lineOpen = s[written - 1] != '\n';
        return std::streamsize(written);
    }
    int sync() override {
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
        noteOutputFailure();
        return -1;
    }

private:
    const bool lineBuffered;
};

void flushStandardOutput() {
    std::cout.flush();
    // A stream in a failed state flushes nothing itself.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteOutputFailure();
}

// Written past std::cerr, which would flush the failed stream first.
void reportOutputFailure() {
    if (outputState != OutputState::FAILED) return;
    outputState = OutputState::REPORTED;
    std::fprintf(stderr, "Error writing output: %s\n", std::strerror(outputErrno));
}

}  // namespace

void WatchStandardOutput() {
    // Never freed: the streams are flushed once more after static destruction begins.
    static CheckedStandardOutput *buffer = new CheckedStandardOutput(isatty(STDOUT_FILENO) != 0);
    std::cout.rdbuf(buffer);
    outputWatched = true;
}

bool StandardOutputFailed() {
    // Unwatched (in the tests of the layers), only the streams can tell.
    if (!outputWatched && outputState == OutputState::FINE && (std::cout.fail() || std::ferror(stdout)))
        noteOutputFailure();
    return outputState != OutputState::FINE;
}

void PlainExit(int status) {
    flushStandardOutput();
    if (StandardOutputFailed()) {
        reportOutputFailure();
        if (status == 0) status = 1;
    }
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

void EnterStage(RunStage s) { stage = s; }

static const char *stageName(RunStage s) {
    switch (s) {
    case RunStage::COMMAND_LINE: return "reading the command line";
    case RunStage::READING: return "reading the input";
    case RunStage::REWRITING: return "rewriting the program";
    case RunStage::GROUNDING: return "grounding";
    case RunStage::SEARCH: return "searching for answer sets";
    }
    return "running";
}

// Nothing here allocates. No destructor runs: the structure whose growth
// failed may be half updated, and the verdicts of SafeExit would be wrong.
void OutOfMemory() {
    static bool ending = false;
    if (ending) std::_Exit(1);
    ending = true;
    // When the output ends inside a line (an answer begun, a program half
    // printed), what stdio still holds is dropped rather than end on a cut
    // line; otherwise it is complete lines and goes out.
    if (lineOpen) __fpurge(stdout);
    flushStandardOutput();
    reportOutputFailure();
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
