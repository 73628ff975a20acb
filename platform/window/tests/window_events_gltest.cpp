// Messages of a window on the test run's display: every event in SDL's
// queue is taken however fast the caller polls (the display itself is asked
// at most once per millisecond), and what the display sends (the first
// expose of a new window) still arrives.
#include <gtest/gtest.h>

#include <platform/window.h>
#include <platform/window_events.h>

#include <SDL.h>

#include "window_internal.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

TEST(WindowMessages, ATightPollLoopTakesEveryEventAndTheDisplaysOwn) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no DISPLAY";
  ASSERT_TRUE(platform::WindowDisplayAvailable()) << platform::WindowLastError();
  platform::WindowDesc d;
  d.width = 64;
  d.height = 48;
  platform::Window* w = platform::WindowOpen(d);
  ASSERT_NE(w, nullptr) << platform::WindowLastError();
  // What the display sends for a new window (it is shown and exposed).
  bool painted = false;
  platform::WindowMessage m;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!painted && std::chrono::steady_clock::now() < until) {
    while (platform::WindowPollMessage(&m)) painted = painted || m.kind == platform::MESSAGE_PAINT;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(painted);
  // A burst of key presses for the window, polled without a pause: all of
  // them, in order.
  const Uint32 windowId = w->id;
  ASSERT_NE(windowId, 0u);
  constexpr int kKeys = 500;
  for (int i = 0; i < kKeys; i++) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = windowId;
    e.key.keysym.scancode = SDL_Scancode(SDL_SCANCODE_A + i % 26);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  int keys = 0;
  bool inOrder = true;
  while (platform::WindowPollMessage(&m)) {
    if (m.kind != platform::MESSAGE_KEY_DOWN) continue;
    inOrder = inOrder && m.key == 0x41 + keys % 26;
    keys++;
  }
  EXPECT_EQ(keys, kKeys);
  EXPECT_TRUE(inOrder);
  platform::WindowClose(w);
}

}  // namespace
