// Fuzz target: the edit field with outside text: any construction flags,
// buffer size and starting text, any text on the clipboard (UTF-8 as other
// programs leave it, read back through the window layer's conversion) and
// any sequence of keys, pointer input, pastes, searches and jumps, run
// through the frame without a display. After every step the cursor, the
// view and the selection must lie inside the text and the buffer must stay
// terminated.
//
// Input: bytes 0-1 the flags, byte 2 the buffer size, byte 3 the height in
// rows, byte 4 the starting text's length n, then n bytes of text, one
// byte m and m bytes of clipboard text, then steps of 3 bytes (what, a, b).
#include <tessel/qapp.h>
#include <tessel/qcolor.h>
#include <tessel/qedit.h>
#include <tessel/qeventqueue.h>
#include <tessel/qfont.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qwndproc.h>

#include <platform/window_clipboard.h>
#include <platform/window_events.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"

namespace {
// A texture font of known metrics (8 x 16), so that no display is needed.
struct Tex {};
DTexFont* Load(const char*) {
  static Tex t;
  return reinterpret_cast<DTexFont*>(&t);
}
void Destroy(DTexFont*) {}
int Flags(const DTexFont*) {
  return 0;
}
float Height(const DTexFont*) {
  return 16;
}
float Width8(const DTexFont*, const char*, int len) {
  return 8.0f * float(len);
}
float Width16(const DTexFont*, const uint16_t*, int len) {
  return 8.0f * float(len);
}
void SetScale(DTexFont*, float, float) {}
float Scale(const DTexFont*) {
  return 1;
}
void Paint8(DTexFont*, const QColor&, const char* text, int, int, int len) {
  // Every character drawn must be readable.
  volatile char sum = 0;
  for (int i = 0; i < len; i++) sum = char(sum + text[i]);
  (void)sum;
}
void Paint16(DTexFont*, const QColor&, const uint16_t*, int, int, int) {}
const QTexFontHooks kHooks = {Load,     Destroy, Flags, Height, Width8, Width16,
                              SetScale, Scale,   Scale, Paint8, Paint16};

QApp* Frame() {
  static QApp* a = [] {
    setenv("DISPLAY", ":9999", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    QApp* f = new QApp("fuzzedit", "Fuzz edit");
    f->SetWindowRect(QRect(0, 0, 640, 480));
    f->PrefNoBC();
    f->PrefNoStateManager();
    f->Create();
    QFont::SetTexFontHooks(&kHooks);
    static QFont font("fixed8x16");
    font.Create();
    f->SetFont(&font);
    return f;
  }();
  return a;
}

// Keys the steps choose from (virtual-key codes).
constexpr int kKeys[] = {8,   9,   13,   16,   17,   18,   32,   33,   34,  35,  36,
                         37,  38,  39,   40,   46,   300,  '0',  '9',  'A', 'C', 'V',
                         'X', 'Z', 0xBA, 0xBD, 0xBE, 0xBF, 0x60, 0x6E, 256, 283, 115};

void Send(platform::MessageKind kind, int a, int b) {
  platform::WindowMessage m;
  m.kind = kind;
  m.key = a;
  m.button = 1 + (b & 1);
  m.x = a;
  m.y = b;
  QWndProc(m);
}

void Check(const QEdit& e) {
  const char* t = e.GetText();
  const size_t len = strnlen(t, size_t(e.GetMaxLength()));
  if (len >= size_t(e.GetMaxLength())) __builtin_trap();  // not terminated
  if (e.GetCursorPos() < 0 || size_t(e.GetCursorPos()) > len) __builtin_trap();
  if (e.GetTop() < 0 || size_t(e.GetTop()) > len) __builtin_trap();
  int s = 0, f = 0;
  if (e.GetSelection(&s, &f) && (s < 0 || f < s || size_t(f) > len)) __builtin_trap();
  if (e.GetCursorRow() < 0 || e.GetCursorRow() >= e.GetVisibleRows()) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 6 || size > 4096) return 0;
  QApp* a = Frame();
  const int flags = data[0] | (data[1] << 8);
  const int maxLength = 1 + data[2];
  const int rows = 1 + data[3] % 12;
  size_t at = 5;
  const size_t n = std::min<size_t>(data[4], size - at);
  const std::string text(reinterpret_cast<const char*>(data + at), n);
  at += n;
  if (at < size) {
    const size_t m = std::min<size_t>(data[at], size - at - 1);
    at++;
    platform::ClipboardSetUtf8(std::string(reinterpret_cast<const char*>(data + at), m).c_str());
    at += m;
  }
  QEdit* e = new QEdit(a->GetShell(), QRect(40, 30, 300, 8 + 16 * rows), maxLength, text.c_str(), flags);
  a->GetWindowManager()->SetFocus(e);
  Check(*e);
  for (; at + 3 <= size; at += 3) {
    const int what = data[at], p = data[at + 1], q = data[at + 2];
    switch (what % 10) {
      case 0:
      case 1:
      case 2: {
        // Shift, Ctrl and Alt go down or up alone (the frame keeps the
        // modifiers from them); other keys are typed.
        const int key = kKeys[p % (sizeof kKeys / sizeof kKeys[0])];
        if (key >= 16 && key <= 18) {
          Send(q & 1 ? platform::MESSAGE_KEY_DOWN : platform::MESSAGE_KEY_UP, key, 0);
        } else {
          Send(platform::MESSAGE_KEY_DOWN, key, 0);
          Send(platform::MESSAGE_KEY_UP, key, 0);
        }
        break;
      }
      case 3:
        Send(platform::MESSAGE_BUTTON_DOWN, 30 + p, 20 + q);
        break;
      case 4:
        Send(platform::MESSAGE_MOUSE_MOVE, 30 + p, 20 + q);
        break;
      case 5:
        Send(platform::MESSAGE_BUTTON_UP, 30 + p, 20 + q);
        break;
      case 6: {
        const size_t len = std::min<size_t>(size_t(p % 90), size - at - 3);
        const std::string what_(reinterpret_cast<const char*>(data + at + 3), len);
        e->Find(what_.c_str(), q & 5);
        break;
      }
      case 7:
        e->Goto(p * 3 - 10);
        break;
      case 8:
        e->ScrollToLine(p % 40);
        break;
      case 9:
        if (q & 1)
          e->SelectAll();
        else
          e->SetText(
              std::string(reinterpret_cast<const char*>(data + at), std::min<size_t>(size - at, size_t(p)))
                  .c_str());
        break;
    }
    for (int i = 0; i < 64 && QEventCount() > 0; i++) a->Step();
    Check(*e);
  }
  e->Paint();
  delete e;
  while (QEventCount() > 0) a->Step();
  return 0;
}
