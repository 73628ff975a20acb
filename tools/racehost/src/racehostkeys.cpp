#include "racehostkeys.h"

#include <engine/net/vconsole.h>
#include <engine/session/hosthooks.h>
#include <engine/session/vcamera.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vstatspages.h>
#include <platform/os_clock.h>
#include <tessel/qevent.h>

#include <cstdio>
#include <cstring>

namespace {

// The window's key codes.
constexpr int kKeyEscape = 27, kKeyPause = 0x13, kKeyPageUp = 0x21, kKeyPageDown = 0x22, kKeyEnd = 0x23,
              kKeyHome = 0x24, kKeyF1 = 0x70, kKeyF2 = 0x71, kKeyF3 = 0x72, kKeyF4 = 0x73, kKeyF12 = 0x7B,
              kKeyBackquote = 0xC0;

// The keys of the race now running (one race at a time).
RaceHostKeys* g_keys = nullptr;
// How long the box stays after a line ran, for its reply to be read (ms).
constexpr uint64_t kConsoleReplyMs = 5000;

bool Named(const VSceneCar* car, int i) {
  const VCamera* c = car ? car->GetCarCamera(i) : nullptr;
  return c && !c->GetName().IsEmpty();
}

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
  if (!g_keys->ConsoleKey(*e)) g_keys->Key(e->n, e->type == QEvent::KEYPRESS);
  return true;
}

bool RaceHostKeys::ConsoleKey(const QEvent& e) {
  VConsole* console = VConsole::Current();
  if (!console) return false;
  const int code = e.n & 0xFF;
  if (!console->IsInputActive()) {
    // The backquote alone opens the line; the key itself is not typed.
    if (e.type != QEvent::KEYPRESS || (e.n & 0xFFFF) != kKeyBackquote ||
        (e.n & (QK_SHIFT | QK_CTRL | QK_ALT)))
      return false;
    console->StartInput(0);
    hideConsoleAt = 0;
    return true;
  }
  // While the line is open every key is the console's: a key let go still
  // leaves the key table (it was held before the line opened), a key
  // pressed reaches neither the driver's controls nor the race's keys.
  if (e.type == QEvent::KEYRELEASE) {
    HostKeyState[code] = 0;
    if (code >= 'a' && code <= 'z') HostKeyState[code - 'a' + 'A'] = 0;
    return true;
  }
  if (code == kKeyEscape) {
    console->CancelInput();
    if (consoleHidden) console->SlideOut();
  } else {
    console->HandleKey(e);
    // Enter ran the line: its reply stays a while.
    if (consoleHidden && !console->IsInputActive()) hideConsoleAt = platform::MonotonicMs() + kConsoleReplyMs;
  }
  return true;
}

void RaceHostKeys::HideConsole() {
  VConsole* console = VConsole::Current();
  if (!console) return;
  console->Hide();
  consoleHidden = true;
}

void RaceHostKeys::Key(int key, bool down) {
  const int code = key & 0xFF;
  HostKeyState[code] = down ? 1 : 0;
  // Letters count by their capital's code, as the controls files name them.
  if (code >= 'a' && code <= 'z') HostKeyState[code - 'a' + 'A'] = down ? 1 : 0;
  if (!down) return;
  if (code == kKeyEscape) escape = true;
  if (code == kKeyF12) picture = true;
  // A key held repeats its presses: the race program's keys act once a
  // frame at most.
  if (pressed.size() < 16) pressed.push_back(key & (0xFFFF | QK_SHIFT | QK_CTRL | QK_ALT));
}

void RaceHostKeys::Apply(VManager* m, VSceneCar* resettable) {
  if (hideConsoleAt && platform::MonotonicMs() >= hideConsoleAt) {
    hideConsoleAt = 0;
    VConsole* console = VConsole::Current();
    if (console && !console->IsInputActive()) console->SlideOut();
  }
  std::vector<int> keys;
  keys.swap(pressed);
  int last = -1;
  for (int key : keys) {
    if (key == last) continue;
    last = key;
    ApplyKey(m, resettable, key);
  }
}

int RaceHostKeys::NextCarCamera(const VSceneCar* car, int index, int step) {
  constexpr int n = VScene::MAX_CAR_CAMERAS;
  bool any = false;
  for (int i = 0; i < n; i++) any = any || Named(car, i);
  for (int k = 1; k <= n; k++) {
    const int i = ((index + step * k) % n + n) % n;
    if (!any || Named(car, i)) return i;
  }
  return index;
}

void RaceHostKeys::ApplyKey(VManager* m, VSceneCar* resettable, int key) {
  VScene* scene = m ? m->GetScene() : nullptr;
  if (!scene) return;
  const bool shift = (key & QK_SHIFT) != 0;
  const int code = key & 0xFFFF;
  if (key & QK_CTRL) {
    VStatsPages::HandleKey(key & ~QK_SHIFT);
    return;
  }
  if (key & QK_ALT) return;
  switch (code) {
    case 'R':
      // Where it was last on the road, as the off-track watch puts a car
      // back after its allowed time.
      if (resettable && VRace::GetHooks().placeCarOnTrack) {
        VRace::GetHooks().placeCarOnTrack(resettable, -1, true);
        std::printf("racehost: car %d is back on the road\n", resettable->sceneIndex);
      }
      return;
    case kKeyF1:
      if (scene->GetCamMode() != VScene::CAM_MODE_CAR)
        scene->SetCamMode(VScene::CAM_MODE_CAR);
      else
        scene->SetCamera(NextCarCamera(scene->GetFocusCar(), scene->GetCameraIndex(), shift ? -1 : 1));
      return;
    case kKeyF2:
      if (shift)
        scene->PrevCamMode();
      else
        scene->NextCamMode();
      return;
    case kKeyF3:
      scene->SetCamMode(scene->GetCamMode() == VScene::CAM_MODE_TRACK ? VScene::CAM_MODE_CAR
                                                                      : VScene::CAM_MODE_TRACK);
      return;
    case kKeyF4:
      scene->ToggleAnimatedCamera();
      return;
    case kKeyPageDown:
      scene->FocusNextCar();
      return;
    case kKeyPageUp:
      scene->FocusPrevCar();
      return;
    case kKeyHome:
      scene->FocusFrontCar();
      return;
    case kKeyEnd:
      scene->FocusLastCar();
      return;
    case kKeyPause:
      m->Pause(!m->IsPaused());
      return;
    default:
      return;
  }
}
