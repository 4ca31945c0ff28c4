/*
 * Stopwatches add up wall-clock time: start subtracts the clock reading and stop adds it, so the
 * two calls must alternate. While one runs, its sum is normally negative and prints as an error.
 * Readings come through one replaceable function.
 */
#include "core/timer.h"

#include <sys/time.h>

#include <iomanip>
#include <iostream>

TIMER timer[TIMER_COUNT];
TIMER::ClockFn TIMER::clock = &TIMER::systemClock;

bool TIMER::systemClock(int64_t &s, int32_t &us) {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) return false;
    s = tv.tv_sec;
    us = static_cast<int32_t>(tv.tv_usec);
    return true;
}

static void clockWarning() {
    std::cerr << "Warning: gettimeofday failed, timing results will be wrong\n";
}

// One correction is enough, since a single step moves usec by less than a second: 200000 minus
// 700000 gives -500000, hence sec - 1 and 500000.
void TIMER::normalise() {
    if (usec < 0) {
        sec -= 1;
        usec += 1000000;
    } else if (usec > 999999) {
        sec += 1;
        usec -= 1000000;
    }
}

void TIMER::start() {
    running = true;
    int64_t s;
    int32_t us;
    if (!clock(s, us)) {
        clockWarning();
        return;
    }
    sec -= s;
    usec -= us;
    normalise();
}

void TIMER::stop() {
    running = false;
    int64_t s;
    int32_t us;
    if (!clock(s, us)) {
        clockWarning();
        return;
    }
    sec += s;
    usec += us;
    normalise();
}

std::ostream &operator<<(std::ostream &out, const TIMER &t) {
    if (t.usec < 0 || t.sec < 0) return out << "TIMING ERROR.";
    out << t.sec << '.' << std::setfill('0') << std::setw(6) << t.usec;
    return out;
}
