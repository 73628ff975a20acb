// The system's message box without a display: nothing waits, the caption
// and the text go to standard error and the box answers OK.
#include <gtest/gtest.h>

#include <platform/window_msgbox.h>

#include <cstdlib>

namespace {

TEST(WindowMsgBox, WithoutADisplayItWritesToStandardErrorAndAnswersOK) {
  // No display can be reached in this process.
  setenv("DISPLAY", ":9999", 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(platform::MessageBoxShow("Title", "Line one", platform::MESSAGEBOX_OK));
  EXPECT_TRUE(platform::MessageBoxShow("Title", "Ends\n", platform::MESSAGEBOX_OKCANCEL));
  EXPECT_TRUE(platform::MessageBoxShow(nullptr, nullptr, platform::MESSAGEBOX_OKCANCEL));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Title] Line one\n[Title] Ends\n[] \n");
}

}  // namespace
