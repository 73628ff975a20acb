// SDL2 events to window messages, and the fixed key table.
#include <platform/window_events.h>

#include "window_internal.h"

#include <SDL.h>

namespace platform {
namespace {
// USB HID usage (SDL scancode) to Windows virtual-key number, US layout.
struct KeyPair {
  unsigned short scancode, vk;
};
constexpr KeyPair kKeys[] = {
    {SDL_SCANCODE_RETURN, 13},         {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_BACKSPACE, 8},       {SDL_SCANCODE_TAB, 9},
    {SDL_SCANCODE_SPACE, 32},          {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_EQUALS, 0xBB},       {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0xDC},    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},   {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_COMMA, 0xBC},        {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},        {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C},  {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_PAUSE, 0x13},        {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_HOME, 0x24},         {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_DELETE, 0x2E},       {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_PAGEDOWN, 0x22},     {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_LEFT, 0x25},         {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_UP, 0x26},           {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},    {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_MINUS, 0x6D},     {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_ENTER, 13},       {SDL_SCANCODE_KP_0, 0x60},
    {SDL_SCANCODE_KP_PERIOD, 0x6E},    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {SDL_SCANCODE_APPLICATION, 0x5D},  {SDL_SCANCODE_LCTRL, 17},
    {SDL_SCANCODE_LSHIFT, 16},         {SDL_SCANCODE_LALT, 18},
    {SDL_SCANCODE_LGUI, 0x5B},         {SDL_SCANCODE_RCTRL, 17},
    {SDL_SCANCODE_RSHIFT, 16},         {SDL_SCANCODE_RALT, 18},
    {SDL_SCANCODE_RGUI, 0x5C},
};

int Modifiers(Uint16 mod) {
  int m = 0;
  if (mod & KMOD_SHIFT) m |= MOD_SHIFT;
  if (mod & KMOD_CTRL) m |= MOD_CTRL;
  if (mod & KMOD_ALT) m |= MOD_ALT;
  return m;
}

int Age(Uint32 timestamp) {
  Uint32 now = SDL_GetTicks();
  return timestamp && now >= timestamp ? int(now - timestamp) : 0;
}

// One SDL event to a message; false for events the toolkit does not use.
bool Convert(const SDL_Event& e, WindowMessage* m) {
  *m = WindowMessage();
  switch (e.type) {
    case SDL_WINDOWEVENT:
      m->window = WindowFromSdlId(e.window.windowID);
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          m->kind = MESSAGE_CLOSE;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          m->kind = MESSAGE_ACTIVATE;
          m->active = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
          m->kind = MESSAGE_PAINT;
          return true;
        default:
          return false;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      m->kind = e.type == SDL_KEYDOWN ? MESSAGE_KEY_DOWN : MESSAGE_KEY_UP;
      m->window = WindowFromSdlId(e.key.windowID);
      m->key = KeyFromScancode(e.key.keysym.scancode);
      m->modifiers = Modifiers(e.key.keysym.mod);
      m->repeat = e.key.repeat != 0;
      m->ageMs = Age(e.key.timestamp);
      return m->key != 0;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      m->kind = MESSAGE_MOUSE_MOVE;
      m->window = WindowFromSdlId(e.motion.windowID);
      m->x = e.motion.x;
      m->y = e.motion.y;
      m->ageMs = Age(e.motion.timestamp);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) return false;
      // Only the three buttons the toolkit numbers 1 left, 2 middle, 3 right
      // (SDL numbers them the same way).
      if (e.button.button < 1 || e.button.button > 3) return false;
      m->kind = e.type == SDL_MOUSEBUTTONDOWN ? MESSAGE_BUTTON_DOWN : MESSAGE_BUTTON_UP;
      m->window = WindowFromSdlId(e.button.windowID);
      m->button = e.button.button;
      m->x = e.button.x;
      m->y = e.button.y;
      m->ageMs = Age(e.button.timestamp);
      return true;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) return false;
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      m->kind = MESSAGE_WHEEL;
      m->window = WindowFromSdlId(e.wheel.windowID);
      m->wheel = notches * 120;
      SDL_GetMouseState(&m->x, &m->y);
      m->ageMs = Age(e.wheel.timestamp);
      return true;
    }
    default:
      // SDL_QUIT only follows the close of the last window, which came as
      // MESSAGE_CLOSE already; text input, moves and the rest are not used.
      return false;
  }
}
}  // namespace

int KeyFromScancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 0x41 + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return 0x31 + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return 0x30;
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 0x70 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 0x7C + (sc - SDL_SCANCODE_F13);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + (sc - SDL_SCANCODE_KP_1);
  for (const KeyPair& k : kKeys)
    if (k.scancode == sc) return k.vk;
  return 0;
}

bool WindowPollMessage(WindowMessage* out) {
  if (!VideoIsUp() || !out) return false;
  // Asking the display for what arrived (SDL_PumpEvents) is a round to the
  // X server; the toolkit polls before every event it takes, so the display
  // is asked at most once per millisecond and what came in between is taken
  // from SDL's queue.
  static uint64_t lastPump = 0;
  static bool pumped = false;
  const uint64_t now = SDL_GetTicks64();
  if (!pumped || now != lastPump) {
    SDL_PumpEvents();
    lastPump = now;
    pumped = true;
  }
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    if (Convert(e, out)) return true;
  return false;
}

bool WindowWaitMessage(int timeoutMs) {
  if (!VideoIsUp()) return false;
  // A null event leaves what arrived in SDL's queue.
  return SDL_WaitEventTimeout(nullptr, timeoutMs > 0 ? timeoutMs : 0) == 1;
}
}  // namespace platform
