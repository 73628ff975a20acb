// The data-log layer: no component is installed here; dates are COM dates.
#include <platform/datalog_pi.h>

#include <gtest/gtest.h>

#include <ctime>

TEST(DatalogPi, ComponentIsNotInstalled) {
  std::unique_ptr<platform::PIDataLogCreator> creator;
  EXPECT_EQ(platform::CreatePIDataLogCreator(&creator), platform::PI_NOT_INSTALLED);
  EXPECT_LT(platform::PI_NOT_INSTALLED, 0);
  EXPECT_EQ(creator, nullptr);
}

TEST(DatalogPi, DateCountsDaysFrom1899) {
  // 2020-01-01 is day 43831 of the COM calendar; today lies well after it
  // and within a day of the UTC day count.
  const double d = platform::PIDateNow();
  const double utcDays = 25569.0 + double(std::time(nullptr)) / 86400.0;
  EXPECT_GT(d, 43831.0);
  EXPECT_NEAR(d, utcDays, 1.0);
}
