// Accumulating wall-clock stopwatches.
#pragma once

#include <cstdint>
#include <ostream>

class TIMER {
public:
    int64_t sec = 0;
    int32_t usec = 0;
    bool running = false;

    void start();
    void stop();
    void reset() { sec = 0; usec = 0; running = false; }

    // Reads the wall clock; false when the clock cannot be read. Replaceable for tests.
    using ClockFn = bool (*)(int64_t &sec, int32_t &usec);
    static ClockFn clock;
    static bool systemClock(int64_t &sec, int32_t &usec);

private:
    void normalise();
};

std::ostream &operator<<(std::ostream &out, const TIMER &t);

// The process-wide stopwatches, by what they time.
enum TimerIndex {
    T_PARSING = 0,
    T_REWRITE_BASIC = 1,
    T_REWRITE_PROJECTION = 2,
    T_SUBSUMPTION = 3,
    T_INSTANTIATION = 4,
    T_DEPGRAPH = 5,
    T_POSTPROCESSING = 6,
    T_CONSTRAINTS = 7,
    T_GROUND_RULE = 8,  // one rule under -stats-grounding++
    T_TOTAL = 9,        // from the start to the answer sets
    TIMER_COUNT = 10
};
extern TIMER timer[TIMER_COUNT];
