// The clipboard of the window layer over SDL2; the text converts through
// the text layer.
#include <platform/window.h>
#include <platform/window_clipboard.h>

#include "window_internal.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace platform {
namespace {
// The clipboard of a process without a display, as UTF-8.
std::string g_local;

bool SystemClipboard() {
  return WindowDisplayAvailable();
}
}  // namespace

bool ClipboardSetUtf8(const char* utf8) {
  const char* t = utf8 ? utf8 : "";
  if (!SystemClipboard()) {
    g_local = t;
    return true;
  }
  return SDL_SetClipboardText(t) == 0;
}

std::string ClipboardGetUtf8() {
  if (!SystemClipboard()) return g_local;
  std::string out;
  if (SDL_HasClipboardText()) {
    char* t = SDL_GetClipboardText();
    if (t) out = t;
    SDL_free(t);
  }
  return out;
}

bool ClipboardSetText(const char* cp1252) {
  return ClipboardSetUtf8(Cp1252ToUtf8(cp1252).c_str());
}

int ClipboardGetText(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  const std::string t = ClipboardGetUtf8();
  return Utf8ToCp1252(t.data(), t.size(), buf, size, CLIPBOARD_SUBSTITUTE);
}

}  // namespace platform
