// QEvent: one X-style event of the toolkit: what happened (type), where (x,
// y in the target window's coordinates; root x, y in the client area of
// the OS window), which key or button (n), and the target window.
//
// Key codes are Windows virtual-key numbers in the low 16 bits (or the
// composed accent codes 256 to 283, see qwndproc.h) with the modifier bits
// QK_SHIFT, QK_CTRL and QK_ALT; buttons are 1 left, 2 middle, 3 right; the
// wheel carries its signed delta (+-120 per notch) in both x and y.
#pragma once

#include <cstdint>

class QWindow;

// Modifier bits of key codes.
enum : int32_t { QK_SHIFT = 0x10000, QK_CTRL = 0x40000, QK_ALT = 0x80000 };

struct QEvent {
  enum Type : int32_t {
    NONE = 0,
    CANCELLED = 1,  // its window was destroyed while it waited
    KEYPRESS = 2,
    KEYRELEASE = 3,
    BUTTONPRESS = 4,
    BUTTONRELEASE = 5,
    MOTIONNOTIFY = 6,
    ENTER = 7,
    LEAVE = 8,
    EXPOSE = 12,  // never queued
    RESIZE = 22,
    WHEEL = 30,
    ACTIVATE = 31,
    DOUBLECLICK = 50,
    CLICK = 100,  // a widget was clicked
    FOCUSIN = 102,
    FOCUSOUT = 103,
    CHANGE = 104,  // a widget's value changed
    CLOSE = 105,
  };
  // The reserved field of a key press that a button synthesised.
  static constexpr int32_t SYNTHETIC_KEY = 0x676256;

  int32_t type = 0;
  int32_t x = 0, y = 0;
  int32_t wid = 0, hgt = 0;  // expose and resize
  int32_t n = 0;             // key code with modifier bits, or button number
  int32_t xRoot = 0, yRoot = 0;
  int32_t reserved = 0;
  // The target window (not owned); in a 32-bit field on the system's first
  // platform, pointer-sized here.
  QWindow* win = nullptr;
};
