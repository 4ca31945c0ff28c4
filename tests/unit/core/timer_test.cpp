/*
 * Measures elapsed time against a clock the tests move by hand. TIMER reads the time through a
 * replaceable static function pointer, which the fixture points at fakeClock before each test and
 * back at the system clock afterwards. A test calls start, advances the fake time, calls stop and
 * compares the printed total.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/timer.h"

namespace {

int64_t fakeSec;
int32_t fakeUsec;
bool fakeFails;

// On failure both outputs stay untouched, so a timer that used them anyway would work on stale
// values.
bool fakeClock(int64_t &s, int32_t &us) {
    if (fakeFails) return false;
    s = fakeSec;
    us = fakeUsec;
    return true;
}

struct TimerTest : ::testing::Test {
    void SetUp() override {
        TIMER::clock = fakeClock;
        fakeFails = false;
        fakeSec = 1700000000;
        // Starting at 0.9 seconds forces a borrow: advancing by 2.5 moves the microseconds from
        // 900000 down to 400000, and the difference must still print as 2.500000.
        fakeUsec = 900000;
    }
    // The pointer is shared by all timers, so leaving the fake in place would affect later tests.
    void TearDown() override { TIMER::clock = TIMER::systemClock; }
    static std::string str(const TIMER &t) {
        std::ostringstream o;
        o << t;
        return o.str();
    }
    // One carry is enough as long as us stays below 1000000.
    void advance(int64_t s, int32_t us) {
        fakeSec += s;
        fakeUsec += us;
        if (fakeUsec >= 1000000) {
            fakeUsec -= 1000000;
            ++fakeSec;
        }
    }
};

TEST_F(TimerTest, AccumulatesStartStopPairs) {
    TIMER t;
    EXPECT_EQ(str(t), "0.000000");
    t.start();
    advance(2, 500000);
    t.stop();
    EXPECT_EQ(str(t), "2.500000");
    t.start();
    advance(1, 0);
    t.stop();
    EXPECT_EQ(str(t), "3.500000");
    t.start();
    advance(0, 5);
    t.stop();
    EXPECT_EQ(str(t), "3.500005");
}

TEST_F(TimerTest, RunningTimerPrintsTimingError) {
    TIMER t;
    t.start();
    EXPECT_EQ(str(t), "TIMING ERROR.");
    EXPECT_TRUE(t.running);
}

TEST_F(TimerTest, FarPastClockStillFitsInSixtyFourBits) {
    TIMER t;
    fakeSec = int64_t(1) << 40;  // beyond 32-bit seconds
    t.start();
    advance(7, 0);
    t.stop();
    EXPECT_EQ(str(t), "7.000000");
}

TEST_F(TimerTest, ClockFailureWarnsAndLeavesTheTimeUnchanged) {
    TIMER t;
    t.start();
    advance(1, 0);
    t.stop();
    // The clock fails only after one good second, so start and stop each warn once and the total
    // must still read 1.000000.
    fakeFails = true;
    ::testing::internal::CaptureStderr();
    t.start();
    t.stop();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Warning: gettimeofday failed, timing results will be wrong\n"
              "Warning: gettimeofday failed, timing results will be wrong\n");
    EXPECT_EQ(str(t), "1.000000");
    EXPECT_FALSE(t.running);
}

TEST_F(TimerTest, NegativeMicrosecondsPrintTimingError) {
    TIMER t;
    t.usec = -1;
    EXPECT_EQ(str(t), "TIMING ERROR.");
}

}  // namespace
