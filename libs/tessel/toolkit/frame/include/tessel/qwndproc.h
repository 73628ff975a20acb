// The window procedure: turns the messages of the program's OS window into
// QEvents and queues them. Key codes pass through the dead-key filter;
// pointer events go to the capture window, else to the topmost window under
// the pointer, in that window's coordinates; crossing into another window
// queues enter and leave events first; two presses of one button less than
// QDOUBLECLICK_MS apart (with no motion between) make a double click.
//
// Dead keys: Alt with ; ` ' . , / (and Alt+Shift with 6 and `) arm an
// accent; the next letter that takes it becomes a composed code 256..283
// (for example Alt+; then E gives 266, e with diaeresis); any other key
// disarms it. The modifier keys themselves neither arm nor disarm.
//
// Main thread only: runs inside QEventPending and QEventNext.
#pragma once

#include <cstdint>

namespace platform {
struct WindowMessage;
}

constexpr int QDOUBLECLICK_MS = 260;

// Composed key codes of accented letters.
enum : int32_t {
  QK_COMPOSED_FIRST = 256,
  QK_COMPOSED_LAST = 283,
};

void QWndProc(const platform::WindowMessage& m);
// The printable character (Windows-1252) of a key code with its modifier
// bits; 0 when it has none.
unsigned char QKeyToChar(int key);
