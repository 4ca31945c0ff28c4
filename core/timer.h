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

extern TIMER timer[10];
