// The line buffer of standard output, driven in a child process whose
// standard output and error are pipes that the test reads.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "core/standard_output.h"

namespace {

struct Ended {
    std::string out, err;
    int status = -1;  // exit status, or 1000 + the signal that ended the child
};

// Returns only once every copy of the pipe's write end is closed, or on a read error. A write end
// left open in the parent would therefore keep it waiting forever.
std::string readAll(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
    return text;
}

// Forks, runs the body with both streams on pipes and collects what arrives. Standard output is
// read to its end before standard error is touched, so a body may write only a little to standard
// error: a full error pipe would block the child while the parent still waits on the other one.
Ended runChild(const std::function<void()> &body) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    // Text still pending here would be copied into the child by fork and turn up in its pipe as
    // well.
    std::cout.flush();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // After dup2 the child needs only descriptors 1 and 2.
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        // Fork hands down the parent's signal handling, even ignored signals, so both start from
        // the default before CatchInterrupts changes them.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        WatchStandardOutput();
        CatchInterrupts();
        body();
        _exit(0);  // nothing flushed on the way out
    }
    close(out[1]);
    close(err[1]);
    Ended e;
    e.out = readAll(out[0]);
    e.err = readAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Waiting comes after reading: the 300000 character line can exceed what a pipe holds, and the
    // child could not end before someone drains it.
    waitpid(pid, &status, 0);
    // The cases expect 143 (128 + 15) and 130 (128 + 2), which are exit statuses. A child killed
    // by SIGTERM itself would give 1015, so the handler has to exit by itself.
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return e;
}

const std::string longLine(300000, 'y');  // several times the buffer

// Makes 300 insertions of 1000 characters without a newline, so the buffer fills up again and
// again within one line.
void writeLongLine() {
    for (size_t i = 0; i < longLine.size(); i += 1000) std::cout << longLine.substr(i, 1000);
}

struct Case {
    const char *name;
    std::function<void()> body;
    std::string out, err;
    int status;
};

TEST(StandardOutput, WhatEachEndLeaves) {
    const Case cases[] = {
        {"a signal drops the unfinished line",
         [] {
             std::cout << "whole\n" << "part";
             raise(SIGTERM);
         },
         "whole\n", "Interrupted by SIGTERM.\n", 143},
        {"a line longer than the buffer is never written in pieces",
         [] {
             std::cout << "x\n";
             writeLongLine();
             raise(SIGINT);
         },
         "x\n", "Interrupted by SIGINT.\n", 130},
        {"a long line once complete is written whole",
         [] {
             std::cout << "x\n";
             writeLongLine();
             // The newline completes the long line, so all 300001 characters must come out, while
             // "next" starts a new unfinished line and is lost.
             std::cout << "\nnext";
             raise(SIGINT);
         },
         "x\n" + longLine + "\n", "Interrupted by SIGINT.\n", 130},
        {"complete lines written, the unfinished one kept back",
         [] {
             std::cout << "a\nb";
             WriteCompleteLines();
         },
         "a\n", "", 0},
        {"a rare line goes out at once, its unfinished successor stays",
         [] {
             std::cout << "Cost: 1\nCurrent";
             WriteCompleteLinesPromptly();
         },
         "Cost: 1\n", "", 0},
        {"an unfinished line dropped, later lines flushed",
         [] {
             // Only "b" is dropped: the complete "a" before it must survive, and "c" must not be
             // glued to the remains.
             std::cout << "a\nb";
             DropIncompleteLine();
             std::cout << "c\n";
             FlushStandardOutput();
         },
         "a\nc\n", "", 0},
        {"an explicit flush shows an unfinished line (a question)",
         [] {
             std::cout << "a\nquestion? ";
             std::cout.flush();
             std::cout << "ans";
             raise(SIGINT);
         },
         "a\nquestion? ", "Interrupted by SIGINT.\n", 130},
        {"a signal before any output",
         [] { raise(SIGTERM); },
         "", "Interrupted by SIGTERM.\n", 143},
    };
    for (const Case &c : cases) {
        Ended e = runChild(c.body);
        EXPECT_EQ(e.out, c.out) << c.name;
        EXPECT_EQ(e.err, c.err) << c.name;
        EXPECT_EQ(e.status, c.status) << c.name;
    }
}

// A complete line goes out on its own after a short while, with no more
// output and no flush to push it; the child would wait a minute for it.
TEST(StandardOutput, CompleteLineWrittenByTime) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::cout.flush();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        WatchStandardOutput();
        std::cout << "done\nnot yet";
        // nanosleep writes the time left back into the same variable, so the repeated sleeps add
        // up to one minute.
        timespec minute{60, 0};
        // The timer's signal ends a sleep early: sleep on.
        while (nanosleep(&minute, &minute) != 0) {
        }
        _exit(0);
    }
    close(out[1]);
    std::string seen;
    pollfd p{out[0], POLLIN, 0};
    // Stops at the first newline, or after 30 seconds without data, well before the child's minute
    // is over. A closed pipe also wakes poll; read then gives 0 and ends the loop.
    while (seen.find('\n') == std::string::npos && poll(&p, 1, 30000) == 1) {
        char chunk[64];
        ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        seen.append(chunk, size_t(n));
    }
    // The child is still asleep, so it is killed first; waitpid alone would last out the minute.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    EXPECT_EQ(seen, "done\n");
}

}  // namespace
