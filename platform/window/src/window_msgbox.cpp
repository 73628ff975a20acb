// The system's message box over SDL2.
#include <platform/window.h>
#include <platform/window_clipboard.h>
#include <platform/window_msgbox.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace platform {
// Asks the user through a modal box and returns true only for OK; Cancel and a box that could not
// be shown both give false. Without a display it writes to stderr and answers true at once.
bool MessageBoxShow(const char* caption, const char* text, MessageBoxKind kind) {
  if (!caption) caption = "";
  if (!text) text = "";
  if (!WindowDisplayAvailable()) {
    std::fprintf(stderr, "[%s] %s", caption, text);
    const size_t n = std::strlen(text);
    // Testing n first keeps an empty text from reading before its start; a text already ending in
    // a line break gets no second one.
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
    return true;
  }
  // These strings own the bytes data points to, so they must outlive the SDL call.
  const std::string title = Cp1252ToUtf8(caption), message = Cp1252ToUtf8(text);
  enum { kOK = 1, kCancel = 2 };
  SDL_MessageBoxButtonData buttons[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kOK, "OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancel, "Cancel"},
  };
  // A lone OK button has to take Escape as well as Return.
  if (kind == MESSAGEBOX_OK) buttons[0].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  SDL_MessageBoxData data = {};
  data.flags = SDL_MESSAGEBOX_INFORMATION;
  data.window = nullptr;
  data.title = title.c_str();
  data.message = message.c_str();
  data.numbuttons = kind == MESSAGEBOX_OK ? 1 : 2;
  data.buttons = buttons;
  int hit = -1;
  if (SDL_ShowMessageBox(&data, &hit) != 0) return false;
  return hit == kOK;
}

}  // namespace platform
