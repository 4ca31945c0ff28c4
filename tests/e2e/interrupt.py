#!/usr/bin/env python3
"""Stops running zeko processes with SIGINT and SIGTERM and checks what they
leave: standard output holds only whole lines and at least one result,
standard error one line that says so, and the status is 128 + the signal.

Usage: interrupt.py <zeko binary>

Every run waits for its output to appear before it is stopped (no fixed
sleeps), so a loaded machine only makes a run take longer."""

import fcntl
import os
import re
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time

DEADLINE = 60.0  # seconds for output to appear, and for a stopped run to end

# 2^24 answer sets: far more than any run prints before it is stopped.
PAIRS = " ".join("a%d v b%d." % (i, i) for i in range(24)) + "\n"
ANSWER = re.compile(r"\{" + ", ".join(r"[ab]%d" % i for i in range(24)) + r"\}")

# Ten pigeons, nine holes: a model with one pigeon left out is found at
# once; proving that none places all ten takes minutes.
PIGEONS = """#maxint=10. p(X) :- #int(X), X > 0. h(X) :- #int(X), X > 0, X < 10.
in(P,H) v nin(P,H) :- p(P), h(H).
placed(P) :- in(P,H).
out(P) :- p(P), not placed(P).
:- in(P,H), in(P,H1), H < H1.
:- in(P,H), in(P1,H), P < P1.
:~ out(P). [1:1]
"""
TRACED = re.compile(r"Current model \[maybe not optimal\]: \{out\(\d+\)(, out\(\d+\))*\}")
BEST = re.compile(r"Best model: \{out\(\d+\)(, out\(\d+\))*\}")
COST = re.compile(r"Cost \(\[Weight:Level\]\): <\[\d+:1\]>")

MESSAGE = {signal.SIGINT: "Interrupted by SIGINT.\n", signal.SIGTERM: "Interrupted by SIGTERM.\n"}

# name, options, program, standard output ("file" or "pipe"), the line
# that must have appeared before the signal, the forms of all lines
CASES = [
    ("enumeration into a file", ["-silent"], PAIRS, "file", ANSWER, [ANSWER]),
    ("enumeration into a pipe", ["-silent"], PAIRS, "pipe", ANSWER, [ANSWER]),
    ("-wctrace optimisation into a file", ["-silent", "-wctrace", "-filter=out"], PIGEONS, "file", COST,
     [TRACED, COST, BEST]),
    ("-wctrace optimisation into a pipe", ["-silent", "-wctrace", "-filter=out"], PIGEONS, "pipe", COST,
     [TRACED, COST, BEST]),
]

failures = []


def fail(name, why):
    failures.append("%s: %s" % (name, why))


def default_signals():
    # The runner may have been started with these ignored; zeko keeps an
    # ignored signal ignored.
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGPIPE):
        signal.signal(s, signal.SIG_DFL)


class Output:
    """Standard output of a run, read back while it runs."""

    def __init__(self, kind, directory):
        self.kind = kind
        self.chunks = []
        if kind == "file":
            self.path = os.path.join(directory, "out.txt")
            self.sink = open(self.path, "wb")
        else:
            self.sink = subprocess.PIPE

    def attach(self, process):
        if self.kind == "file":
            self.sink.close()
        else:
            self.reader = threading.Thread(target=self._read, args=(process.stdout,), daemon=True)
            self.reader.start()

    def _read(self, stream):
        while True:
            data = stream.read1(1 << 16)
            if not data:
                return
            self.chunks.append(data)

    def text(self):
        if self.kind == "file":
            with open(self.path, "rb") as f:
                return f.read().decode()
        return b"".join(self.chunks).decode()

    def finish(self):
        if self.kind == "pipe":
            self.reader.join(DEADLINE)
        return self.text()


def complete_lines(text):
    return text[: text.rfind("\n") + 1].splitlines()


def wait_for(name, process, output, wanted):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        if any(wanted.fullmatch(l) for l in complete_lines(output.text())):
            return True
        if process.poll() is not None:
            fail(name, "ended with status %d before it was stopped" % process.returncode)
            return False
        time.sleep(0.02)
    fail(name, "no line %r within %d s" % (wanted.pattern, DEADLINE))
    return False


def check_end(name, process, sig):
    # Standard output may be another thread's to read: only wait here.
    try:
        process.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        fail(name, "still running %d s after %s" % (DEADLINE, sig.name))
        return False
    err = process.stderr.read()
    ok = True
    if process.returncode != 128 + sig:
        fail(name, "status %d, expected %d" % (process.returncode, 128 + sig))
        ok = False
    if err.decode() != MESSAGE[sig]:
        fail(name, "standard error %r, expected %r" % (err.decode(), MESSAGE[sig]))
        ok = False
    return ok


def run_case(zeko, directory, name, options, program, kind, wanted, forms, sig):
    name = "%s, %s" % (name, sig.name)
    path = os.path.join(directory, "p.dl")
    with open(path, "w") as f:
        f.write(program)
    output = Output(kind, directory)
    process = subprocess.Popen([zeko] + options + [path], stdin=subprocess.DEVNULL, stdout=output.sink,
                               stderr=subprocess.PIPE, preexec_fn=default_signals)
    output.attach(process)
    if not wait_for(name, process, output, wanted):
        process.kill()
        process.wait()
        return
    process.send_signal(sig)
    check_end(name, process, sig)
    text = output.finish()
    if not text.endswith("\n"):
        fail(name, "standard output ends in the middle of a line: %r" % text[-80:])
    lines = text.splitlines()
    torn = [l for l in lines if not any(f.fullmatch(l) for f in forms)]
    if torn:
        fail(name, "%d lines not whole, the first %r" % (len(torn), torn[0][:200]))
    if not any(forms[0].fullmatch(l) for l in lines):
        fail(name, "no result on standard output")


def banner_while_reading(zeko, directory):
    """Output that is complete reaches standard output without waiting for
    more: the banner is there while zeko still reads its program."""
    name = "banner while the input is read, SIGTERM"
    output = Output("file", directory)
    process = subprocess.Popen([zeko, "--"], stdin=subprocess.PIPE, stdout=output.sink, stderr=subprocess.PIPE,
                               preexec_fn=default_signals)
    output.attach(process)
    # Something read, more to come: the scanner waits on standard input.
    process.stdin.write(b"p.\n")
    process.stdin.flush()
    ok = wait_for(name, process, output, re.compile(r"ZEKO \[build .*\]"))
    if ok:
        process.send_signal(signal.SIGTERM)
        ok = check_end(name, process, signal.SIGTERM)
    else:
        process.kill()
        process.wait()
    process.stdin.close()
    if ok and not re.fullmatch(r"ZEKO \[build .*\]\n\n", output.text()):
        fail(name, "standard output %r" % output.text())


def stalled_reader(zeko):
    """A reader that reads nothing holds the first signal's output up; a
    second signal ends the run at once, still with one message."""
    name = "a reader that reads nothing, SIGINT twice"
    process = subprocess.Popen([zeko, "-silent", "--"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, preexec_fn=default_signals)
    process.stdin.write(PAIRS.encode())
    process.stdin.close()
    # Blocked in a write: asleep, with the pipe's content standing still
    # for a while (the search itself never sleeps).
    end = time.monotonic() + DEADLINE
    still, last = 0, -1
    while time.monotonic() < end and still < 10:
        time.sleep(0.02)
        held = int.from_bytes(fcntl.ioctl(process.stdout.fileno(), termios.FIONREAD, b"\0\0\0\0"), sys.byteorder)
        with open("/proc/%d/stat" % process.pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        still = still + 1 if held > 0 and held == last and state == "S" else 0
        last = held
    blocked = still >= 10
    if not blocked:
        process.kill()
        process.wait()
        fail(name, "the pipe did not fill within %d s" % DEADLINE)
        return
    process.send_signal(signal.SIGINT)
    time.sleep(0.2)
    if process.poll() is not None:
        fail(name, "ended after the first signal though nobody reads")
    process.send_signal(signal.SIGINT)
    check_end(name, process, signal.SIGINT)


def main():
    zeko = sys.argv[1]
    for case in CASES:
        for sig in (signal.SIGINT, signal.SIGTERM):
            with tempfile.TemporaryDirectory() as directory:
                run_case(zeko, directory, *case, sig)
    with tempfile.TemporaryDirectory() as directory:
        banner_while_reading(zeko, directory)
    stalled_reader(zeko)
    for f in failures:
        print("FAIL", f)
    if failures:
        sys.exit(1)
    print("all interrupted runs ended as they should")


if __name__ == "__main__":
    main()
