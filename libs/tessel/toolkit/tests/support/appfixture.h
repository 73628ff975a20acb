// A headless application frame for tests of windows, widgets and the event
// loop: no display is reached (DISPLAY names one that does not exist, so
// nothing opens and nothing waits), the shell exists without an OS surface
// so that soft windows can be created inside it, and the clock of the event
// ring is the test's own (Advance moves it).
//
// Input arrives as the window procedure would deliver it (Key, Move,
// Button, Wheel feed OS messages through QWndProc: focus, capture,
// enter/leave, double clicks and dead keys apply) or straight into the ring
// (Push). Step() and ProcessPending() run the frame; Drain() takes what is
// queued without running it.
//
// The reports of the whole test are collected in `reports` (those of
// creating the surface-less shell are cleared after SetUp).
#pragma once

#include <tessel/qapp.h>
#include <tessel/qevent.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

class QWindow;

namespace appfix {

// Makes the display unreachable for this process (before anything opens
// one).
void NoDisplay();

// OS messages through the window procedure. mods: QK_SHIFT, QK_CTRL,
// QK_ALT held.
void Key(int vk, int mods, bool down = true);
// A press and a release.
void Tap(int vk, int mods = 0);
void Move(int x, int y);
void Button(int button, bool down, int x, int y, int ageMs = 0);
void Wheel(int delta, int x = 0, int y = 0);
void Close();
void Activate(bool active);

// An event straight into the ring.
void Push(int type, QWindow* w, int n = 0, int x = 0, int y = 0);
// Everything queued, oldest first (the ring is empty afterwards).
std::vector<QEvent> Drain();

// The ring's clock (milliseconds); the fixture installs it.
void Advance(int ms);
uint32_t Now();

class HeadlessApp : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Width and height of the shell.
  static constexpr int kWidth = 640, kHeight = 480;

  QApp* frame = nullptr;
  std::unique_ptr<ReportCapture> reports;
};

}  // namespace appfix
