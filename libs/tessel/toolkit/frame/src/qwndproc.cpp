/*
 * Turns messages from the platform's windows into toolkit events and queues them. QWndProc fills
 * an event according to the message kind; key presses pass DeadKeyFilter, and Translate then picks
 * the target through the window manager and makes the position relative to it. The last button
 * press and the armed accent are remembered between messages, so messages must be passed in the
 * order they happened; QWndProcReset clears that memory. QKeyToChar later turns key codes,
 * including the composed ones made here, into characters.
 */
#include <tessel/qapp.h>
#include <tessel/qeventqueue.h>
#include <tessel/qshell.h>
#include <tessel/qwindow.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qwndproc.h>

#include <platform/window_events.h>

#include "qeventinput.h"

#include <cstdint>

// QWndProc masks the message's modifiers with the QK_ bits without converting them, which works
// only while both sets are equal.
static_assert(int(platform::MOD_SHIFT) == int(QK_SHIFT) && int(platform::MOD_CTRL) == int(QK_CTRL) &&
                  int(platform::MOD_ALT) == int(QK_ALT),
              "the window layer's modifier bits are the key codes' own");

namespace {
// The low 16 bits hold the key itself; bit 31, the sign, belongs to neither part.
constexpr int kMods = 0x7FFF0000;  // bits 16 to 30
constexpr int kKeyF4 = 115;

// The last button press, for double clicks.
bool g_havePress = false;
// In milliseconds, as it is compared with QDOUBLECLICK_MS; meaningful only while g_havePress is
// set.
int g_pressTime = 0;
int g_pressButton = 0;
// The armed accent of the dead-key filter (0 none, 1 to 8).
int g_accent = 0;

// Composed codes by accent (rows 1 to 8) for the letters A C E I N O U Y.
constexpr char kLetters[] = "ACEINOUY";
// Columns follow the order of kLetters. Zero marks a pair that doesn't combine; the codes start at
// 256, above the plain letter codes, so the two can't be confused.
constexpr int16_t kCompose[8][8] = {
    {260, 0, 266, 270, 0, 275, 281, 283},  // diaeresis
    {256, 0, 263, 267, 0, 272, 278, 0},    // grave
    {257, 0, 264, 268, 0, 273, 279, 282},  // acute
    {258, 0, 265, 269, 0, 274, 280, 0},    // circumflex
    {259, 0, 0, 0, 271, 276, 0, 0},        // tilde
    {261, 0, 0, 0, 0, 0, 0, 0},            // ring
    {0, 262, 0, 0, 0, 0, 0, 0},            // cedilla
    {0, 0, 0, 0, 0, 277, 0, 0},            // stroke
};

// An accent key is remembered and passed on unchanged; the next key is then replaced if the pair
// has a composed code. Alt with 0xBA arms row 1, and E after it finds column 2 and returns 266.
int DeadKeyFilter(int n) {
  const int key = n & 0xFFFF, mods = n & kMods;
  if (mods == QK_ALT) {
    int a = 0;
    switch (key) {
      case 0xBA:
        a = 1;
        break;
      case 0xC0:
        a = 2;
        break;
      case 0xDE:
        a = 3;
        break;
      case 0xBE:
        a = 6;
        break;
      case 0xBC:
        a = 7;
        break;
      case 0xBF:
        a = 8;
        break;
    }
    if (a) {
      // A second accent key simply replaces the first.
      g_accent = a;
      return n;
    }
  } else if (mods == (QK_ALT | QK_SHIFT) && (key == 0x36 || key == 0xC0)) {
    g_accent = key == 0x36 ? 4 : 5;
    return n;
  }
  // Shift, Ctrl and Alt themselves leave the accent armed; otherwise pressing Shift for a capital
  // letter would lose it.
  if (key == 16 || key == 17 || key == 18) return n;
  const int a = g_accent;
  // Any other key uses the accent up, even one that doesn't combine with it and comes through
  // unchanged.
  g_accent = 0;
  if (a) {
    for (int i = 0; i < 8; i++) {
      // Rows count from 0 but accents from 1. The modifier bits are kept, so QKeyToChar can still
      // tell upper from lower case.
      if (kLetters[i] == key && kCompose[a - 1][i]) return (n & ~0xFFFF) | kCompose[a - 1][i];
    }
  }
  return n;
}

QWindowManager* WM() {
  return app ? app->GetWindowManager() : nullptr;
}

QWindow* Shell() {
  return app ? app->GetShell() : nullptr;
}

// Positions arrive relative to the OS window, which already suits a real X window. For another at
// (100, 80), the point (150, 120) becomes (50, 40).
void ToWindow(QEvent& e, QWindow* w) {
  if (w && !w->IsRealX()) {
    e.x -= w->GetX();
    e.y -= w->GetY();
  }
}

// Finds the event's target, converts its position, synthesises enter,
// leave and double clicks, and queues it.
void Translate(QEvent e, platform::Window* os, int time) {
  QWindowManager* wm = WM();
  QWindow* target = nullptr;
  switch (e.type) {
    case QEvent::KEYPRESS:
    case QEvent::KEYRELEASE:
      // Keys go to the focus window wherever the pointer is; the position decides only when
      // nothing has the focus.
      if (wm) target = wm->GetFocus() ? wm->GetFocus() : wm->FindWindowAt(os, e.x, e.y);
      ToWindow(e, target);
      break;
    case QEvent::BUTTONPRESS:
    case QEvent::BUTTONRELEASE:
    case QEvent::MOTIONNOTIFY: {
      // While a window has the capture it gets the mouse events even when the pointer is outside
      // it.
      if (wm) target = wm->GetCapture() ? wm->GetCapture() : wm->FindWindowAt(os, e.x, e.y);
      ToWindow(e, target);
      QWindow* was = wm ? wm->GetPointerWindow() : nullptr;
      // The pointer has moved to another window, or onto or off any. ENTER is queued before LEAVE,
      // and both before the event that caused them; either may carry a null window.
      if (wm && target != was) {
        QEvent enter;
        enter.type = QEvent::ENTER;
        enter.xRoot = e.xRoot;
        enter.yRoot = e.yRoot;
        enter.x = e.x;
        enter.y = e.y;
        enter.win = target;
        QEventPush(enter);
        QEvent leave = enter;
        leave.type = QEvent::LEAVE;
        // The copied x and y are already relative to the new window, so the unconverted position
        // is restored before converting it for the old one.
        leave.x = e.xRoot;
        leave.y = e.yRoot;
        ToWindow(leave, was);
        leave.win = was;
        QEventPush(leave);
        wm->SetPointerWindow(target);
      }
      break;
    }
    case QEvent::ENTER:
    case QEvent::LEAVE:
    case QEvent::RESIZE:
      if (wm) target = wm->FindByHandle(os);
      break;
    // Other types, the wheel among them, are queued without a target window.
    default:
      break;
  }
  e.win = target;
  // The second press is queued as DOUBLECLICK in place of BUTTONPRESS. It must use the same
  // button, come in less than QDOUBLECLICK_MS and have no mouse movement in between; a press of
  // another button starts afresh.
  if (e.type == QEvent::BUTTONPRESS) {
    if (g_havePress && g_pressButton == e.n && time - g_pressTime < QDOUBLECLICK_MS)
      e.type = QEvent::DOUBLECLICK;
    else
      g_pressButton = e.n;
    g_pressTime = time;
    g_havePress = true;
  } else if (e.type == QEvent::MOTIONNOTIFY) {
    g_havePress = false;
  }
  QEventPush(e);
}

void PushToShell(int type) {
  QEvent e;
  e.type = type;
  e.win = Shell();
  QEventPush(e);
}

int Clamp16(int v) {
  return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}
}  // namespace

// Without this, a press or accent from before the reset could affect the first input after it.
void QWndProcReset() {
  g_havePress = false;
  g_pressTime = g_pressButton = 0;
  g_accent = 0;
}

void QWndProc(const platform::WindowMessage& m) {
  QEvent e;
  e.xRoot = e.x = m.x;
  e.yRoot = e.y = m.y;
  switch (m.kind) {
    case platform::MESSAGE_CLOSE:
      PushToShell(QEvent::CLOSE);
      return;
    case platform::MESSAGE_ACTIVATE:
      PushToShell(QEvent::ACTIVATE);
      return;
    case platform::MESSAGE_KEY_DOWN:
    case platform::MESSAGE_KEY_UP:
      // Keys are placed at the OS window's origin.
      e.x = e.y = e.xRoot = e.yRoot = 0;
      // Keeps Shift, Ctrl and Alt only, since DeadKeyFilter and QKeyToChar compare the whole
      // modifier part for equality.
      e.n = (m.key & 0xFFFF) | (m.modifiers & (QK_SHIFT | QK_CTRL | QK_ALT));
      if (m.kind == platform::MESSAGE_KEY_DOWN) {
        e.type = QEvent::KEYPRESS;
        e.n = DeadKeyFilter(e.n);
        Translate(e, m.window, 0);
        // Alt+F4 asks to close the window, as the system's default
        // handling of that key does.
        if ((m.key & 0xFFFF) == kKeyF4 && (m.modifiers & (QK_SHIFT | QK_CTRL | QK_ALT)) == QK_ALT)
          PushToShell(QEvent::CLOSE);
      } else {
        // Releases bypass DeadKeyFilter, so a letter pressed as a composed code is released under
        // its plain one.
        e.type = QEvent::KEYRELEASE;
        Translate(e, m.window, 0);
      }
      return;
    case platform::MESSAGE_MOUSE_MOVE:
      e.type = QEvent::MOTIONNOTIFY;
      Translate(e, m.window, 0);
      return;
    case platform::MESSAGE_BUTTON_DOWN:
    case platform::MESSAGE_BUTTON_UP:
      e.type = m.kind == platform::MESSAGE_BUTTON_DOWN ? QEvent::BUTTONPRESS : QEvent::BUTTONRELEASE;
      e.n = m.button;
      // The click is dated back by the message's age: read at 5000 with an age of 40, it counts as
      // 4960. The other calls pass 0, as only button presses use the time.
      Translate(e, m.window, QEventTime() - m.ageMs);
      return;
    case platform::MESSAGE_WHEEL:
      e.type = QEvent::WHEEL;
      // For the wheel, x and y both carry the amount turned, limited to 16 bits, so 40000 becomes
      // 32767. The pointer position remains in xRoot and yRoot.
      e.x = e.y = Clamp16(m.wheel);
      Translate(e, m.window, 0);
      return;
    case platform::MESSAGE_PAINT:
      // Repainting is the program's paint pass; nothing is queued, but a
      // resting program draws its next frame.
      if (app) app->RequestFrame();
      return;
    default:
      return;
  }
}

// Returns 0 for a key without a character, which includes combinations with Ctrl. Composed codes
// match nothing in the first two branches and fall through to the ranges at the end.
unsigned char QKeyToChar(int key) {
  const int k = key & 0xFFFF, mods = key & kMods;
  if (mods == 0) {
    if (k == ' ') return ' ';
    if (k >= 0x30 && k <= 0x39) return static_cast<unsigned char>(k);
    if (k >= 0x60 && k <= 0x69) return static_cast<unsigned char>('0' + k - 0x60);
    // Letter keys have the codes of the capitals, and 32 is the distance to the small letters:
    // 0x41 gives 'a'.
    if (k >= 0x41 && k <= 0x5A) return static_cast<unsigned char>(k + 32);
    switch (k) {
      case 0x6A:
        return '*';
      case 0x6B:
        return '+';
      case 0x6D:
      case 0xBD:
        return '-';
      case 0x6E:
      case 0xBE:
        return '.';
      case 0x6F:
      case 0xBF:
        return '/';
      case 0xBA:
        return ';';
      case 0xBB:
        return '=';
      case 0xBC:
        return ',';
      case 0xC0:
        return '`';
      case 0xDB:
        return '[';
      case 0xDC:
        return '\\';
      case 0xDD:
        return ']';
      case 0xDE:
        return '\'';
    }
  } else if (mods == QK_SHIFT) {
    static const char kShiftDigits[] = ")!@#$%^&*(";
    if (k == ' ') return ' ';
    if (k >= 0x41 && k <= 0x5A) return static_cast<unsigned char>(k);
    // Indexed by the digit, so 0x31 gives '!'.
    if (k >= 0x30 && k <= 0x39) return static_cast<unsigned char>(kShiftDigits[k - 0x30]);
    if (k >= 0x60 && k <= 0x69) return static_cast<unsigned char>(kShiftDigits[k - 0x60]);
    switch (k) {
      case 0x6A:
        return '*';
      case 0x6B:
      case 0xBB:
        return '+';
      case 0x6D:
        return '-';
      case 0x6E:
        return '.';
      case 0x6F:
        return '/';
      case 0xBA:
        return ':';
      case 0xBC:
        return '<';
      case 0xBD:
        return '_';
      case 0xBE:
        return '>';
      case 0xBF:
        return '?';
      case 0xC0:
        return '~';
      case 0xDB:
        return '{';
      case 0xDC:
        return '|';
      case 0xDD:
        return '}';
      case 0xDE:
        return '"';
    }
  } else if (mods == QK_ALT) {
    if (k == 0x33) return 0xA3;  // pound sign
    if (k == 0x45) return 0x80;  // euro sign (Windows-1252)
    if (k == 0xBF) return 0xBF;  // inverted question mark
    // Returns here so that a composed code combined with Alt never reaches the ranges below.
    return 0;
  } else {
    return 0;
  }
  // Composed letters: lower case without modifiers, upper case with Shift.
  const int base = mods == QK_SHIFT ? 0xC0 : 0xE0;
  if (k >= 256 && k <= 261) return static_cast<unsigned char>(base + k - 256);
  if (k >= 263 && k <= 270) return static_cast<unsigned char>(base + 8 + k - 263);
  if (k == 271) return static_cast<unsigned char>(base + 0x11);
  if (k >= 272 && k <= 274) return static_cast<unsigned char>(base + 0x12 + k - 272);
  // Codes 275 and 276 are in the opposite order to their characters, so they can't join the range
  // before them.
  if (k == 275) return static_cast<unsigned char>(base + 0x16);
  if (k == 276) return static_cast<unsigned char>(base + 0x15);
  if (k == 277) return static_cast<unsigned char>(base + 0x18);
  if (k >= 278 && k <= 281) return static_cast<unsigned char>(base + 0x19 + k - 278);
  if (k == 282) return static_cast<unsigned char>(base + 0x1D);
  return 0;
}
