// The event side of the window layer: what the system tells the program's
// OS windows (keys, pointer, wheel, close, activation, repaint requests)
// as plain messages in the terms of the Windows window procedure that the
// toolkit expects:
//   - keys carry Windows virtual-key numbers from a fixed table of physical
//     keys with US-layout meaning (letters 0x41-0x5A, digits 0x30-0x39,
//     keypad 0x60-0x6F whatever NumLock says, OEM keys 0xBA-0xC0 and
//     0xDB-0xDE, both Enter keys 13), and the modifier bits held when the
//     key went down or up; auto-repeat comes as further key-downs;
//   - the wheel gives +-120 per notch (positive away from the user);
//   - pointer positions are in the client area of the window, signed (a
//     pointer held outside the window gives negative or larger values).
// Polling never blocks; without a display there are no messages.
#pragma once

namespace platform {
struct Window;

enum MessageKind {
  MESSAGE_NONE = 0,
  MESSAGE_CLOSE,        // the user asked to close the window
  MESSAGE_ACTIVATE,     // the program gained (active) or lost the keyboard focus
  MESSAGE_PAINT,        // part of the window must be repainted
  MESSAGE_KEY_DOWN,     // key, modifiers, repeat
  MESSAGE_KEY_UP,       // key, modifiers
  MESSAGE_MOUSE_MOVE,   // x, y
  MESSAGE_BUTTON_DOWN,  // button, x, y
  MESSAGE_BUTTON_UP,    // button, x, y
  MESSAGE_WHEEL,        // wheel, x, y
};

// Modifier bits as the toolkit's key codes carry them.
enum { MOD_SHIFT = 0x10000, MOD_CTRL = 0x40000, MOD_ALT = 0x80000 };

struct WindowMessage {
  MessageKind kind = MESSAGE_NONE;
  Window* window = nullptr;  // the window it is for (null: none of ours)
  int x = 0, y = 0;          // pointer position in the client area
  int key = 0;               // virtual-key number (0: a key with none)
  int modifiers = 0;         // MOD_ bits
  int button = 0;            // 1 left, 2 middle, 3 right
  int wheel = 0;             // +-120 per notch
  bool active = false;       // MESSAGE_ACTIVATE: gained (true) or lost
  bool repeat = false;       // MESSAGE_KEY_DOWN: auto-repeat
  int ageMs = 0;             // how long before the poll the system had it (ms)
};

// Takes the next waiting message; false when none waits (at once). The
// display is asked for new messages at most once per millisecond (in
// between, what it sent before is taken). Events the toolkit has no use for
// (text input, window moves, other buttons) are passed over.
bool WindowPollMessage(WindowMessage* out);
// Waits until a message waits or timeoutMs milliseconds have passed, asleep
// in between; true when one waits (it is left for WindowPollMessage).
// Without a display it returns false at once.
bool WindowWaitMessage(int timeoutMs);
// Whether messages can still come: the display is up and a window of this
// layer is open.
bool WindowMessagesPossible();
// The virtual-key number of a physical key (SDL scancode, which is the USB
// HID usage number); 0 for keys outside the table.
int KeyFromScancode(int scancode);
}  // namespace platform
