#include <platform/os_clock.h>

#include <gtest/gtest.h>

TEST(OsClock, MonotonicClockAdvancesAcrossASleep) {
  const uint64_t t0 = platform::MonotonicMs();
  const uint64_t u0 = platform::MonotonicUs();
  platform::SleepMs(20);
  const uint64_t t1 = platform::MonotonicMs();
  const uint64_t u1 = platform::MonotonicUs();
  const uint64_t t2 = platform::MonotonicMs();
  EXPECT_GE(t1 - t0, 19u);  // ms granularity of the two readings
  EXPECT_GE(u1 - u0, 20000u);
  // Both readings come from one clock: the microsecond reading lies between
  // the two millisecond readings around it, however long the thread was
  // held up between them.
  EXPECT_GE(u1 / 1000, t1);
  EXPECT_LE(u1 / 1000, t2);
}

TEST(OsClock, SleepOfZeroOrLessOnlyYields) {
  const uint64_t t0 = platform::MonotonicMs();
  platform::SleepMs(0);
  platform::SleepMs(-5);
  EXPECT_LT(platform::MonotonicMs() - t0, 10000u);  // generous: a loaded machine may delay us
}

TEST(OsClock, PollUntilAnswersWhenTheConditionHoldsOrTheTimeIsUp) {
  int calls = 0;
  EXPECT_TRUE(platform::PollUntil([&] { return ++calls == 3; }, -1));
  EXPECT_EQ(calls, 3) << "polled until it held";
  calls = 0;
  EXPECT_TRUE(platform::PollUntil([&] { return ++calls > 0; }, 0));
  EXPECT_EQ(calls, 1) << "no time needed when it holds at once";
  const uint64_t t0 = platform::MonotonicMs();
  EXPECT_FALSE(platform::PollUntil([] { return false; }, 20, 5));
  EXPECT_GE(platform::MonotonicMs() - t0, 20u) << "gave up only when the time was up";
}
