#include "core/standard_output.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <streambuf>

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

enum class OutputState { FINE, FAILED, REPORTED };
std::atomic<OutputState> outputState{OutputState::FINE};
std::atomic<int> outputErrno{0};
bool outputWatched = false;

// errno is only good right after the write that failed.
[[gnu::cold, gnu::noinline]] void noteOutputFailure(int error) {
    OutputState fine = OutputState::FINE;
    if (outputState.compare_exchange_strong(fine, OutputState::FAILED)) outputErrno = error != 0 ? error : EIO;
}

bool outputFine() { return outputState.load(std::memory_order_relaxed) == OutputState::FINE; }

// The buffer: text[0, written) is out, text[written, complete) waits to go
// out (whole lines, and what an explicit flush let out of an unfinished
// one), text[complete, filled) is the line being put together. The signal
// handlers write text[written, complete) themselves, except while `busy`:
// then the text moves or is being written, and they leave it to the code
// they interrupted. Only code with `busy` set changes text, capacity and
// written, so a handler never sees the buffer half moved.
constexpr size_t INITIAL_CAPACITY = size_t(1) << 16;
constexpr long FLUSH_DELAY_MICROSECONDS = 100000;

char *text = nullptr;
size_t capacity = 0;
size_t filled = 0;
std::atomic<size_t> written{0};
std::atomic<size_t> complete{0};
std::atomic<bool> busy{false};
std::atomic<int> interruptedBy{0};  // the first SIGINT or SIGTERM
std::atomic<bool> timerArmed{false};
bool lineBuffered = false;

[[noreturn]] void endInterrupted();

void enterBusy() {
    busy.store(true);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// An interruption that came while busy is carried out now.
void leaveBusy() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    busy.store(false);
    if (interruptedBy.load()) endInterrupted();
}

// Writes text[written, end) with busy set. A signal that interrupts write(2)
// may leave part of it written: written follows what the kernel took.
void writeOut(size_t end) {
    assert(busy.load() && written.load() <= end);
    while (written.load() < end && outputFine()) {
        ssize_t n = ::write(STDOUT_FILENO, text + written.load(), end - written.load());
        if (n > 0)
            written.fetch_add(size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            noteOutputFailure(n < 0 ? errno : EIO);
    }
    // Output that cannot be written is dropped, never retried later as a
    // torn piece.
    if (!outputFine()) written.store(end);
}

void writeMessage(const char *s) {
    size_t n = std::strlen(s);
    while (n > 0) {
        ssize_t k = ::write(STDERR_FILENO, s, n);
        if (k > 0) {
            s += k;
            n -= size_t(k);
        } else if (k < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

const char *interruptMessage() {
    return interruptedBy.load() == SIGINT ? "Interrupted by SIGINT.\n" : "Interrupted by SIGTERM.\n";
}

void changeMask(int how, std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    sigprocmask(how, &set, nullptr);
}

// Safe in a signal handler: whole lines out, the line on standard error,
// the status of a run ended by the signal.
[[noreturn]] void endInterrupted() {
    enterBusy();
    changeMask(SIG_BLOCK, {SIGALRM});
    // A second interruption ends the run at once, also while a reader that
    // does not read holds up the write below (see onInterrupt).
    changeMask(SIG_UNBLOCK, {SIGINT, SIGTERM});
    size_t end = complete.load();
    if (text && written.load() < end) writeOut(end);
    changeMask(SIG_BLOCK, {SIGINT, SIGTERM});
    writeMessage(interruptMessage());
    ::_exit(128 + interruptedBy.load());
}

void onInterrupt(int signal) {
    if (interruptedBy.load()) {
        // The second one: no more output.
        writeMessage(interruptMessage());
        ::_exit(128 + interruptedBy.load());
    }
    interruptedBy.store(signal);
    // Busy, the interrupted code finishes what it writes, then ends the run.
    if (!busy.load()) endInterrupted();
}

void onTimer(int) {
    int saved = errno;
    timerArmed.store(false);
    if (!busy.load()) {
        enterBusy();
        writeOut(complete.load());
        leaveBusy();
    }
    errno = saved;
}

// One timer per batch of lines, not one per line: armed by the first line
// that completes after the timer went off.
void armTimer() {
    timerArmed.store(true);
    itimerval t{};
    t.it_value.tv_usec = FLUSH_DELAY_MICROSECONDS;
    setitimer(ITIMER_REAL, &t, nullptr);
}

void lineCompleted(size_t end) {
    complete.store(end, std::memory_order_release);
    if (lineBuffered) {
        enterBusy();
        writeOut(end);
        leaveBusy();
    } else if (!timerArmed.load(std::memory_order_relaxed)) {
        armTimer();
    }
}

// What is out makes room: the unfinished line moves to the front.
void compact() {
    assert(busy.load());
    size_t from = written.load();
    std::memmove(text, text + from, filled - from);
    filled -= from;
    complete.store(complete.load() - from);
    written.store(0);
}

// Room for n more bytes: whole lines go out first; a line longer than the
// buffer makes it grow, so that no line is ever written in pieces.
[[gnu::noinline]] void makeRoom(size_t n) {
    enterBusy();
    writeOut(complete.load());
    compact();
    leaveBusy();
    if (n <= capacity - filled) return;
    size_t grown = capacity ? capacity : INITIAL_CAPACITY;
    while (grown - filled < n) grown *= 2;
    char *bigger = new char[grown];
    enterBusy();
    std::memcpy(bigger, text, filled);
    char *old = text;
    text = bigger;
    capacity = grown;
    leaveBusy();
    delete[] old;
}

void append(const char *s, size_t n) {
    if (!outputFine()) return;
    if (n > capacity - filled) makeRoom(n);
    size_t start = filled;
    std::memcpy(text + start, s, n);
    filled += n;
    if (const void *newline = memrchr(s, '\n', n))
        lineCompleted(start + size_t(static_cast<const char *>(newline) - s) + 1);
}

void flushAll() {
    if (!text) return;
    enterBusy();
    complete.store(filled);
    writeOut(filled);
    leaveBusy();
}

class LineBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        char ch = traits_type::to_char_type(c);
        append(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override {
        append(s, size_t(n));
        return n;
    }
    int sync() override {
        flushAll();
        return outputFine() ? 0 : -1;
    }
};

void install(int signal, void (*handler)(int), int flags) {
    struct sigaction a {};
    a.sa_handler = handler;
    a.sa_flags = flags;
    sigemptyset(&a.sa_mask);
    sigaddset(&a.sa_mask, SIGALRM);
    sigaction(signal, &a, nullptr);
}

bool ignored(int signal) {
    struct sigaction old {};
    return sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace

void WatchStandardOutput() {
    // Never freed: the streams are flushed once more after static destruction begins.
    static LineBuffer *buffer = new LineBuffer;
    text = new char[INITIAL_CAPACITY];
    capacity = INITIAL_CAPACITY;
    lineBuffered = isatty(STDOUT_FILENO) != 0;
    // Interrupted reads of standard input resume.
    if (!lineBuffered) install(SIGALRM, onTimer, SA_RESTART);
    std::cout.rdbuf(buffer);
    outputWatched = true;
}

void CatchInterrupts() {
    // Without SA_RESTART, a write that a slow reader holds up returns when
    // the signal comes. A signal ignored from the start stays ignored.
    for (int s : {SIGINT, SIGTERM})
        if (!ignored(s)) install(s, onInterrupt, 0);
}

void WriteCompleteLines() {
    if (!text) {
        std::cout.flush();
        return;
    }
    enterBusy();
    writeOut(complete.load());
    leaveBusy();
}

void WriteCompleteLinesPromptly() {
    if (!text || lineBuffered) {
        WriteCompleteLines();
        return;
    }
    // A coarse clock costs no system call; a tenth of a second is far above
    // its resolution.
    static timespec last{};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    long long elapsed = (now.tv_sec - last.tv_sec) * 1000000LL + (now.tv_nsec - last.tv_nsec) / 1000;
    if (elapsed < FLUSH_DELAY_MICROSECONDS) {
        // The line that completed these has armed the timer.
        assert(timerArmed.load() || written.load() == complete.load() || !outputFine());
        return;
    }
    last = now;
    WriteCompleteLines();
}

void DropIncompleteLine() {
    if (filled > complete.load()) filled = complete.load();
}

void FlushStandardOutput() {
    std::cout.flush();
    // A stream in a failed state flushes nothing itself; nothing here writes
    // to C's stdout, but another part may.
    flushAll();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteOutputFailure(errno);
}

bool StandardOutputFailed() {
    // Unwatched (in the tests of the layers), only the streams can tell.
    if (!outputWatched && outputFine() && (std::cout.fail() || std::ferror(stdout))) noteOutputFailure(errno);
    return !outputFine();
}

bool ReportStandardOutputFailure() {
    OutputState failed = OutputState::FAILED;
    // Written past std::cerr, which would flush the failed stream first.
    if (outputState.compare_exchange_strong(failed, OutputState::REPORTED))
        std::fprintf(stderr, "Error writing output: %s\n", std::strerror(outputErrno.load()));
    return !outputFine();
}
