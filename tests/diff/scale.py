"""How much a random test checks, and how many processes it may run.

ZEKO_TEST_SCALE multiplies the number of programs (instances, cases) that
every random test is given, 1 by default; `make test-long` sets it to 4. The
programs of a scaled run begin with those of the plain one: the seed is the
same, only the count grows.

ZEKO_TEST_JOBS is how many processes a test may run at once, 1 by default;
CTest hands the job count of `make test` to the tests that keep a pool, and
counts each of them as that many jobs.

ZEKO_TEST_SLOWDOWN multiplies the time limit of a single run, 1 by default;
`make test SANITIZE=1` sets it, since the sanitizers slow the search down
about tenfold.
"""
import math
import os


def _number(name, default, kind):
    text = os.environ.get(name, "").strip()
    if not text:
        return default
    try:
        value = kind(text)
    except ValueError:
        value = 0
    if not 0 < value < math.inf:
        raise SystemExit("%s must be a positive number, not %r" % (name, text))
    return value


def count(n):
    """n programs at the scale of this run."""
    return max(1, math.ceil(n * _number("ZEKO_TEST_SCALE", 1, float)))


def jobs():
    return _number("ZEKO_TEST_JOBS", 1, int)


def timeout(seconds):
    """The limit of one run that takes at most about `seconds` unsanitized."""
    return seconds * _number("ZEKO_TEST_SLOWDOWN", 1, float)
