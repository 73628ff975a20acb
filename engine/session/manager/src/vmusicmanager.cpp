/*
 * Plays background music by section, taking the songs from settings keys such as music.race.song1.
 * LoadSongs counts the songs first, because Play refuses an index beyond that count. SelectSection
 * starts a random song when the section changes, and Update, meant to be called regularly, moves
 * on to the next song through the songEnded flag. That flag is set both by a finished stream and
 * by a song that would not start.
 */
#include <engine/session/vmusicmanager.h>

#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>

#include <marl/marlrandom.h>
#include <platform/audio.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {
// Indexed by section number and also used to build the settings keys, so the order must match the
// SECTION_ constants.
constexpr const char* kSectionNames[VMusicManager::SECTIONS] = {"race", "replay", "menu", "lobby"};
}

const char* VMusicManager::GetSectionName(int s) {
  return s >= 0 && s < SECTIONS ? kSectionNames[s] : "unknownsection";
}

VMusicManager::VMusicManager() = default;

VMusicManager::~VMusicManager() {
  Stop();
}

const QInfo* VMusicManager::Settings() const {
  if (settings) return settings;
  return vmgr ? vmgr->GetInfo() : nullptr;
}

// Counting stops at the first missing or empty key: with song1 and song3 set, the count is 1. The
// pointer is kept and read again by Play, so the settings must outlive their use here.
void VMusicManager::LoadSongs(const QInfo* s) {
  settings = s;
  const QInfo* info = Settings();
  char key[128];
  for (int sec = 0; sec < SECTIONS; sec++) {
    int n = 0;
    if (info) {
      for (;;) {
        std::snprintf(key, sizeof(key), "music.%s.song%d", kSectionNames[sec], n + 1);
        const char* v = info->GetStringDirect(key, nullptr);
        if (!v || !v[0]) break;
        n++;
      }
    }
    songCount[sec] = n;
  }
}

void VMusicManager::Stop() {
  if (stream) qdbg("Stop & close; stream=%p\n", static_cast<void*>(stream));
  platform::AudioStreamFree(stream);
  stream = nullptr;
}

bool VMusicManager::IsPlaying() const {
  return stream && !platform::AudioStreamEnded(stream);
}

float VMusicManager::GetVolume() const {
  return stream ? platform::AudioStreamGetVolume(stream) : 0.0f;
}

void VMusicManager::Play(int s, int song) {
  if (platform::AudioKind() == platform::AUDIO_CLOSED) return;
  if (s < 0 || s >= SECTIONS) {
    qwarn("VMM:Play(); section %d out of range", s);
    return;
  }
  section = s;
  // A refused song leaves the current stream playing, since Stop comes after this check.
  if (song < 0 || song >= songCount[s]) {
    qwarn("VMM:Play(); Song %d out of range", song);
    return;
  }
  Stop();
  currentSong[s] = song;
  songEnded = 0;
  const QInfo* info = Settings();
  char key[128];
  std::snprintf(key, sizeof(key), "music.%s.volume%d", kSectionNames[s], song + 1);
  const int v = std::clamp(info ? info->GetInt(key, 100) : 100, 0, 100);
  std::snprintf(key, sizeof(key), "music.%s.song%d", kSectionNames[s], song + 1);
  const char* file = info ? info->GetStringDirect(key, "") : "";
  qdbg("VMusicManager:Play(%d,%d) => %s\n", s, song, file);
  const std::string path = std::string(FOLDER) + file;
  std::string err;
  stream = platform::AudioStreamOpen(path.c_str(), &err);
  if (stream) {
    // The integer percentage is first scaled to 0..255: 50 gives 127, so the volume is 127 / 255,
    // about 0.498.
    platform::AudioStreamSetVolume(stream, float(v * 255 / 100) / 255.0f);
    if (!platform::AudioStreamPlay(stream)) Stop();
  }
  if (!stream) {
    qwarn("Can't open music (%s) for section '%s'; no music will be played", path.c_str(), kSectionNames[s]);
    // The next frame tries the next song, until each song of the section
    // has failed once in a row.
    if (++failedInRow < songCount[s]) songEnded = 1;
    return;
  }
  failedInRow = 0;
}

void VMusicManager::PlayRandom(int s) {
  if (s < 0 || s > 3) {
    qwarn("VMM:PlayRandom(); section %d out of range", s);
    return;
  }
  section = s;
  // A fresh choice gets its full round of tries, whatever failed before.
  failedInRow = 0;
  if (songCount[s] > 0) {
    Play(s, marlRandom() % songCount[s]);
  } else {
    Stop();
    songEnded = 0;
  }
}

void VMusicManager::PlayNext() {
  if (section < 0 || section >= SECTIONS || songCount[section] == 0) return;
  // Wraps around: after index 2 of three songs comes 0, and a lone song repeats.
  Play(section, (currentSong[section] + 1) % songCount[section]);
}

void VMusicManager::Update() {
  if (stream && !platform::AudioStreamUpdate(stream)) {
    Stop();
    songEnded = 1;
  }
  if (songEnded) PlayNext();
}

void VMusicManager::SelectSection(int s) {
  // Asking for the section already selected does nothing, so repeated calls don't restart the
  // song. The -1 from SectionFor is ignored as well, and the current music goes on.
  if (s < 0 || s >= SECTIONS || s == selected) return;
  selected = s;
  PlayRandom(s);
}

int VMusicManager::SectionFor(int raceState, bool replayPlaying) {
  if (replayPlaying) return SECTION_REPLAY;
  switch (raceState) {
    case VRace::WAIT_FOR_CARS:
      return SECTION_LOBBY;
    case VRace::START_SCENE:
    case VRace::START_LIGHTS:
    case VRace::RUNNING:
    case VRace::FINISH_FLAG:
    case VRace::ALL_FINISHED:
      return SECTION_RACE;
    default:
      return -1;
  }
}
