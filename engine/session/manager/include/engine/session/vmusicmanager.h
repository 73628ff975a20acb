// VMusicManager: background music. Each section of the program (0 race,
// 1 replay, 2 menu, 3 lobby) has a numbered list of songs in the main
// settings, "music.<section>.song<n>" (a file under data/music) with
// "music.<section>.volume<n>" (0..100, default 100), n from 1 up to the
// first missing or empty song. One song plays at a time, streamed; when it
// ends the manager's frame (Update) starts the section's next one, wrapping.
//
// A song whose file cannot be opened is skipped on the next frame, so a
// bad entry does not silence its section; when every song of the section
// failed in a row the section stays silent until a song is asked for again.
// Volumes outside 0..100 are held to that range.
//
// The session chooses the section as it goes (SelectSection, from the
// manager's frame): the lobby while a race waits for its cars, the race
// from the start scene to the last car home, the replay while one plays.
// A section chosen again keeps its song; another one starts a random song
// of it (or silence when it has none).
//
// Main thread only (the audio layer's thread).
#pragma once

#include <cstdint>

class QInfo;

namespace platform {
struct AudioStream;
}

class VMusicManager {
 public:
  enum { SECTION_RACE = 0, SECTION_REPLAY = 1, SECTION_MENU = 2, SECTION_LOBBY = 3, SECTIONS = 4 };
  static constexpr const char* FOLDER = "data/music/";

  VMusicManager();
  ~VMusicManager();
  VMusicManager(const VMusicManager&) = delete;
  VMusicManager& operator=(const VMusicManager&) = delete;

  // Counts the songs of every section in settings (null: the manager's
  // main settings), which must outlive the music manager.
  void LoadSongs(const QInfo* settings = nullptr);
  void Play(int section, int song);
  void PlayRandom(int section);
  void PlayNext();
  void Stop();
  // Once per frame: refills the stream; at its end the next song.
  void Update();

  // A random song of the section when it is not the one chosen last;
  // nothing for the chosen one or one outside 0..3.
  void SelectSection(int section);
  // The section chosen last (-1: none yet).
  int GetSelectedSection() const { return selected; }
  // The section of a race state (VRace::State) and whether a replay plays:
  // -1 where the music stays as it is.
  static int SectionFor(int raceState, bool replayPlaying);

  static const char* GetSectionName(int section);
  int GetSection() const { return section; }
  int GetSongCount(int s) const { return s >= 0 && s < SECTIONS ? songCount[s] : 0; }
  int GetCurrentSong(int s) const { return s >= 0 && s < SECTIONS ? currentSong[s] : 0; }
  bool HasSongEnded() const { return songEnded != 0; }
  bool IsPlaying() const;
  // The volume the playing song was started at (0..1); 0 when none plays.
  float GetVolume() const;
  const platform::AudioStream* GetStream() const { return stream; }

 private:
  const QInfo* Settings() const;

  int section = SECTION_MENU;
  int songCount[SECTIONS] = {};
  int currentSong[SECTIONS] = {};
  uint8_t songEnded = 0;
  platform::AudioStream* stream = nullptr;
  const QInfo* settings = nullptr;
  int failedInRow = 0;
  int selected = -1;
};
