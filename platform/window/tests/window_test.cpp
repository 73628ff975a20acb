#include <gtest/gtest.h>

#include <platform/window.h>

namespace {

TEST(Window, ScreenSaverInhibitionWaitsForTheDisplay) {
  // Without the video subsystem up there is nothing to inhibit yet; the
  // request is remembered for when the display opens.
  EXPECT_FALSE(platform::InhibitScreenSaver());
  EXPECT_FALSE(platform::ScreenSaverInhibited());
}

}  // namespace
