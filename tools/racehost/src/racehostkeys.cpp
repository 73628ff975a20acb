#include "racehostkeys.h"

#include <engine/session/hosthooks.h>
#include <tessel/qevent.h>

#include <cstring>

namespace {

constexpr int kKeyEscape = 27, kKeyF12 = 0x7B;

// The keys of the race now running (one race at a time).
RaceHostKeys* g_keys = nullptr;

}  // namespace

RaceHostKeys::RaceHostKeys() {
  previous = app->GetEventProc();
  app->SetEventProc(Event);
  g_keys = this;
}

RaceHostKeys::~RaceHostKeys() {
  app->SetEventProc(previous);
  g_keys = nullptr;
  std::memset(HostKeyState, 0, sizeof HostKeyState);
}

bool RaceHostKeys::TakePictureAsked() {
  const bool asked = picture;
  picture = false;
  return asked;
}

bool RaceHostKeys::Event(QEvent* e) {
  if (!g_keys || (e->type != QEvent::KEYPRESS && e->type != QEvent::KEYRELEASE)) return false;
  g_keys->Key(e->n & 0xFF, e->type == QEvent::KEYPRESS);
  return true;
}

void RaceHostKeys::Key(int code, bool down) {
  HostKeyState[code] = down ? 1 : 0;
  // Letters count by their capital's code, as the controls files name them.
  if (code >= 'a' && code <= 'z') HostKeyState[code - 'a' + 'A'] = down ? 1 : 0;
  if (down && code == kKeyEscape) escape = true;
  if (down && code == kKeyF12) picture = true;
}
