/*
 * Drives the toolkit's input path without a display. The message helpers fill a
 * platform::WindowMessage and hand it to QWndProc, while Push and Drain work on the event ring
 * directly. SetUp installs a clock that reads g_now, which moves only through Advance and is not
 * set back between tests, so a test should compare times and not expect fixed values.
 */
#include "support/appfixture.h"

#include <tessel/qeventqueue.h>
#include <tessel/qtimer.h>
#include <tessel/qwndproc.h>

#include <platform/window_events.h>

#include <cstdlib>

namespace appfix {
namespace {
uint32_t g_now = 1000;
uint32_t Clock() {
  return g_now;
}
}  // namespace

void NoDisplay() {
  setenv("DISPLAY", ":9999", 1);
  unsetenv("WAYLAND_DISPLAY");
  // Only X: the other drivers would only add their own complaints.
  setenv("SDL_VIDEODRIVER", "x11", 1);
}

void Key(int vk, int mods, bool down) {
  platform::WindowMessage m;
  m.kind = down ? platform::MESSAGE_KEY_DOWN : platform::MESSAGE_KEY_UP;
  m.key = vk;
  m.modifiers = mods;
  QWndProc(m);
}

void Tap(int vk, int mods) {
  Key(vk, mods, true);
  Key(vk, mods, false);
}

void Move(int x, int y) {
  platform::WindowMessage m;
  m.kind = platform::MESSAGE_MOUSE_MOVE;
  m.x = x;
  m.y = y;
  QWndProc(m);
}

void Button(int button, bool down, int x, int y, int ageMs) {
  platform::WindowMessage m;
  m.kind = down ? platform::MESSAGE_BUTTON_DOWN : platform::MESSAGE_BUTTON_UP;
  m.button = button;
  m.x = x;
  m.y = y;
  m.ageMs = ageMs;
  QWndProc(m);
}

void Wheel(int delta, int x, int y) {
  platform::WindowMessage m;
  m.kind = platform::MESSAGE_WHEEL;
  m.wheel = delta;
  m.x = x;
  m.y = y;
  QWndProc(m);
}

void Close() {
  platform::WindowMessage m;
  m.kind = platform::MESSAGE_CLOSE;
  QWndProc(m);
}

void Activate(bool active) {
  platform::WindowMessage m;
  m.kind = platform::MESSAGE_ACTIVATE;
  m.active = active;
  QWndProc(m);
}

void Push(int type, QWindow* w, int n, int x, int y) {
  QEvent e;
  e.type = type;
  e.win = w;
  e.n = n;
  e.x = x;
  e.y = y;
  QEventPush(e);
}

std::vector<QEvent> Drain() {
  std::vector<QEvent> out;
  QEvent e;
  while (QEventCount() > 0 && QEventNext(&e)) out.push_back(e);
  return out;
}

void Advance(int ms) {
  // Unsigned arithmetic lets a negative ms turn the clock back, and the sum wraps past 2^32.
  g_now += uint32_t(ms);
}

uint32_t Now() {
  return g_now;
}

void HeadlessApp::SetUp() {
  NoDisplay();
  QTimer::SetClock(Clock);
  // Drops events an earlier test left before the new frame can run them.
  QEventFree();
  reports = std::make_unique<ReportCapture>();
  frame = new QApp("apptest", "App test");
  frame->SetWindowRect(QRect(0, 0, kWidth, kHeight));
  frame->PrefNoBC();
  frame->Create();
  reports->Clear();
}

void HeadlessApp::TearDown() {
  delete app;
  frame = nullptr;
  // Comes after the delete, so that any events queued during the destruction go too.
  QEventFree();
  // The capture ends after the application is gone, so reports made during its destruction are
  // still collected.
  reports.reset();
  QTimer::SetClock(nullptr);
}

}  // namespace appfix
