#!/usr/bin/env python3
"""End-to-end runner: runs the cases of one or more group files against zeko.

A group file holds cases, each introduced by a line "=== <name>":

    === name of the case
    $ zeko -silent a.dl          command line; "zeko" is the binary under test
    --- file a.dl                an input file, its lines follow
    p(a).
    --- stdin                    optional standard input
    --- stdin closed             the run starts with standard input closed
    --- stdin unreadable         standard input is open for writing only
    --- stdin nonblocking        standard input is a non-blocking pipe that
                                 gets its text a moment after the start
    --- stdout                   exact expected standard output
    {p(a)}
    --- stderr                   exact expected standard error
    --- status 0                 expected exit status; ends the case

Standard output can be taken away instead of read back; such a stdout
section has no lines, and so has "--- stderr closed":

    --- stdout full              standard output is /dev/full: writes fail
    --- stdout closed            the run starts with standard output closed
    --- stdout gone              standard output is a pipe nobody reads
    --- stdout gone nosigpipe    the same, with SIGPIPE ignored
    --- stderr closed            the run starts with standard error closed

A negative status is the signal that ended the run (-13: SIGPIPE).

A case may hold several "$" lines, a table of commands: each runs on its
own copy of the files and must give the same expected output and status.

Every line up to the next "--- " or "=== " line belongs to a section, blank
lines included; a section's text is its lines, each ending in a newline.
"--- stdout noeol" (likewise for the other sections) drops the final
newline; "--- file <name> crlf" ends every line of the file with a carriage
return and a newline (with noeol too, the file ends in a lone carriage
return). "--- file <name> repeat <n>" writes the section's first line n
times, "{i}" in it replaced by 0 to n - 1, before its other lines: large
inputs stay small in the group file. In a file or stdin section marked
"nul" the two characters \0 stand for a NUL byte. A missing stdout or
stderr section expects nothing. In expected
output a line "~~ <regex>" matches any actual line that fully matches the
regular expression (for build-specific lines such as the banner).
"--- stderr any" accepts any standard error. Lines after "--- status" up to
the next case are ignored, so cases can be separated by blank lines.
"--- memory <KiB>" limits the run's address space (as ulimit -v does); such
cases are skipped when ZEKO_E2E_SANITIZED is set, as the sanitizers reserve
more address space than any such limit leaves.
Lines starting with "#" before the first case are comments.
"""

import os
import re
import resource
import shlex
import signal
import subprocess
import sys
import tempfile
import threading


class Case:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.commands = []
        self.files = []
        self.stdin = None
        self.stdin_closed = False
        self.stdin_away = None  # "unreadable" or "nonblocking"
        self.stdout = ""
        self.stdout_away = None  # "full", "closed" or "gone"
        self.sigpipe_ignored = False
        self.stderr = ""
        self.stderr_closed = False
        self.stderr_any = False
        self.status = None
        self.timeout = 120
        self.memory = None  # KiB of address space


def section_text(lines, noeol, eol="\n", nul=False):
    text = "".join(l + eol for l in lines)
    if noeol and text.endswith("\n"):
        text = text[:-1]
    if nul:
        text = text.replace("\\0", "\0")
    return text


def parse(path):
    cases = []
    with open(path, encoding="utf-8") as f:
        raw = f.read().split("\n")
    if raw and raw[-1] == "":
        raw.pop()
    case = None
    section = None  # (kind, args, lines)

    def close_section():
        nonlocal section
        if section is None or case is None:
            section = None
            return
        kind, args, lines = section
        noeol = "noeol" in args
        if "repeat" in args:
            n = int(args[args.index("repeat") + 1])
            lines = [lines[0].replace("{i}", str(i)) for i in range(n)] + lines[1:]
        text = section_text(lines, noeol, "\r\n" if "crlf" in args else "\n", "nul" in args)
        if kind == "file":
            case.files.append((args[0], text))
        elif kind == "stdin":
            case.stdin = text
            case.stdin_closed = "closed" in args
            away = [a for a in args if a in ("unreadable", "nonblocking")]
            case.stdin_away = away[0] if away else None
        elif kind == "stdout":
            case.stdout = text
            away = [a for a in args if a in ("full", "closed", "gone")]
            if away:
                case.stdout_away = away[0]
                case.sigpipe_ignored = "nosigpipe" in args
        elif kind == "stderr":
            if "any" in args:
                case.stderr_any = True
            else:
                case.stderr = text
                case.stderr_closed = "closed" in args
        if (kind == "stdout" and case.stdout_away or kind == "stderr" and case.stderr_closed) and lines:
            raise SystemExit(f"{path}: case '{case.name}': output that is taken away has no lines")
        section = None

    for number, line in enumerate(raw, 1):
        if line.startswith("=== "):
            close_section()
            if case is not None:
                cases.append(case)
            case = Case(line[4:].strip(), number)
            continue
        if case is None:
            continue
        if line.startswith("--- "):
            close_section()
            words = line[4:].split()
            kind, args = words[0], words[1:]
            if kind == "status":
                case.status = int(args[0])
                section = ("ignore", [], [])
            elif kind == "timeout":
                case.timeout = int(args[0])
            elif kind == "memory":
                case.memory = int(args[0])
            elif kind in ("file", "stdin", "stdout", "stderr"):
                if kind == "file":
                    name, flags = line[4:].split(None, 1)[1], []
                    while " " in name:
                        head, last = name.rsplit(" ", 1)
                        if last in ("noeol", "crlf", "nul"):
                            flags.append(last)
                        elif last.isdigit() and head.endswith(" repeat"):
                            head = head[:-len(" repeat")]
                            flags += ["repeat", last]
                        else:
                            break
                        name = head
                    args = [name] + flags
                section = (kind, args, [])
            else:
                raise SystemExit(f"{path}:{number}: unknown section '{kind}'")
            continue
        if section is None:
            if line.startswith("$ "):
                case.commands.append(shlex.split(line[2:]))
            elif line.strip():
                raise SystemExit(f"{path}:{number}: text outside a section: {line!r}")
            continue
        if section[0] != "ignore":
            section[2].append(line)
    close_section()
    if case is not None:
        cases.append(case)
    for c in cases:
        if not c.commands or c.status is None:
            raise SystemExit(f"{path}:{c.line}: case '{c.name}' needs a command and a status")
    return cases


def matches(expected, actual):
    exp = expected.split("\n")
    act = actual.split("\n")
    if len(exp) != len(act):
        return False
    for e, a in zip(exp, act):
        if e.startswith("~~ "):
            if not re.fullmatch(e[3:], a):
                return False
        elif e != a:
            return False
    return True


def show(label, expected, actual):
    out = [f"  {label} expected:"]
    out += ["    |" + l for l in expected.split("\n")]
    out.append(f"  {label} actual:")
    out += ["    |" + l for l in actual.split("\n")]
    return "\n".join(out)


def run_case(binary, case):
    problems = []
    for command in case.commands:
        found = run_command(binary, case, command)
        if found and len(case.commands) > 1:
            found.insert(0, "  $ " + shlex.join(command))
        problems += found
    return problems


def write_files(case, d):
    for name, text in case.files:
        full = os.path.join(d, name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8", newline="") as f:
            f.write(text)


def run_command(binary, case, command):
    with tempfile.TemporaryDirectory(prefix="zeko-e2e-") as d:
        write_files(case, d)
        argv = list(command)
        executable = None
        if argv and argv[0] == "zeko":
            executable = binary
        own_fds = []  # the runner's copies, closed after the run
        late_input = None
        if case.stdin_closed:
            feed = {"stdin": subprocess.DEVNULL}
        elif case.stdin_away == "unreadable":
            fd = os.open(os.path.join(d, ".stdin"), os.O_WRONLY | os.O_CREAT, 0o600)
            own_fds.append(fd)
            feed = {"stdin": fd}
        elif case.stdin_away == "nonblocking":
            reader, writer = os.pipe()
            os.set_blocking(reader, False)
            own_fds.append(reader)
            feed = {"stdin": reader}

            def write_late():
                try:
                    os.write(writer, (case.stdin or "").encode())
                except BrokenPipeError:
                    pass  # the run ended without reading: its output tells
                os.close(writer)
            late_input = threading.Timer(0.2, write_late)
        else:
            feed = {"input": (case.stdin or "").encode()}
        closed = [fd for fd, c in ((0, case.stdin_closed), (1, case.stdout_away == "closed"),
                                   (2, case.stderr_closed)) if c]
        stdout = subprocess.PIPE
        if case.stdout_away == "full":
            stdout = os.open("/dev/full", os.O_WRONLY)
            own_fds.append(stdout)
        elif case.stdout_away == "closed":
            stdout = subprocess.DEVNULL
        elif case.stdout_away == "gone":
            unread, stdout = os.pipe()
            os.close(unread)
            own_fds.append(stdout)

        def prepare():
            for fd in closed:
                os.close(fd)
            if case.sigpipe_ignored:
                signal.signal(signal.SIGPIPE, signal.SIG_IGN)
            if case.memory is not None:
                limit = case.memory * 1024
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        if late_input:
            late_input.start()
        try:
            p = subprocess.run(argv, executable=executable, cwd=d, stdout=stdout,
                               stderr=subprocess.DEVNULL if case.stderr_closed else subprocess.PIPE,
                               timeout=case.timeout,
                               preexec_fn=prepare if closed or case.sigpipe_ignored or case.memory else None,
                               **feed)
        except subprocess.TimeoutExpired:
            return [f"  timed out after {case.timeout} s"]
        finally:
            if late_input:
                late_input.join()
            for fd in own_fds:
                os.close(fd)
        out = (p.stdout or b"").decode("utf-8", "replace")
        err = (p.stderr or b"").decode("utf-8", "replace")
        problems = []
        if not matches(case.stdout, out):
            problems.append(show("stdout", case.stdout, out))
        if not case.stderr_any and not matches(case.stderr, err):
            problems.append(show("stderr", case.stderr, err))
        if p.returncode != case.status:
            problems.append(f"  status expected {case.status}, actual {p.returncode}")
        return problems


def main():
    if len(sys.argv) < 3:
        raise SystemExit("usage: run.py <zeko binary> <group file>...")
    binary = os.path.abspath(sys.argv[1])
    sanitized = bool(os.environ.get("ZEKO_E2E_SANITIZED"))
    failed = 0
    total = 0
    skipped = 0
    for group in sys.argv[2:]:
        for case in parse(group):
            if case.memory is not None and sanitized:
                skipped += 1
                continue
            total += 1
            problems = run_case(binary, case)
            if problems:
                failed += 1
                print(f"FAIL {os.path.basename(group)}:{case.line}: {case.name}")
                print("\n".join(problems))
    print(f"{total - failed}/{total} cases passed")
    if skipped:
        print(f"{skipped} cases with a memory limit skipped under the sanitizers")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
