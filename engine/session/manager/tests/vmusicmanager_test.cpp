// Music: song lists, volumes, the next song, random choice, missing files
// and empty sections, on OpenAL's null backend.
#include <engine/session/vmanager.h>
#include <engine/session/vmusicmanager.h>
#include <engine/session/vrace.h>

#include <gtest/gtest.h>
#include <marl/marlrandom.h>
#include <platform/audio.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qinfo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/testwav.h"

namespace {

class MusicFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(platform::AudioOpen(platform::AudioSettings()), platform::AUDIO_CLOSED);
    std::filesystem::create_directories("data/music");
    for (const char* f : {"a.wav", "b.wav", "c.wav", "m.wav"})
      testsupport::WriteWav(std::string("data/music/") + f, 22050);
  }
  void TearDown() override { platform::AudioClose(); }
  std::unique_ptr<QInfo> Settings(const std::string& text) {
    auto info = std::make_unique<QInfo>("music_test.ini", QInfo::QUIET);
    info->ReadText(text.c_str(), text.size());
    return info;
  }
  testkit::TempDir dir{true};
};

const char* const kMusicIni =
    "music\n{\n"
    "  race\n  {\n    song1=a.wav\n    volume1=50\n    song2=b.wav\n    song3=c.wav\n    volume3=250\n  }\n"
    "  replay\n  {\n    song1=a.wav\n    song3=b.wav\n  }\n"
    "  menu\n  {\n    song1=m.wav\n    song2=\n    song3=a.wav\n  }\n"
    "  lobby\n  {\n    song1=missing.ogg\n  }\n"
    "}\n";

}  // namespace

TEST_F(MusicFixture, SongListsEndAtTheFirstGap) {
  auto info = Settings(kMusicIni);
  VMusicManager m;
  EXPECT_EQ(m.GetSection(), VMusicManager::SECTION_MENU);
  m.LoadSongs(info.get());
  EXPECT_EQ(m.GetSongCount(0), 3);
  EXPECT_EQ(m.GetSongCount(1), 1) << "song 2 missing ends the list";
  EXPECT_EQ(m.GetSongCount(2), 1) << "an empty song ends the list";
  EXPECT_EQ(m.GetSongCount(3), 1);
  EXPECT_STREQ(VMusicManager::GetSectionName(3), "lobby");
  EXPECT_STREQ(VMusicManager::GetSectionName(7), "unknownsection");
  EXPECT_FALSE(m.IsPlaying()) << "nothing before a section is chosen";
}

TEST_F(MusicFixture, VolumesNextSongAndRandomChoice) {
  auto info = Settings(kMusicIni);
  VMusicManager m;
  m.LoadSongs(info.get());
  m.Play(0, 0);
  ASSERT_TRUE(m.IsPlaying());
  EXPECT_FLOAT_EQ(m.GetVolume(), 127.0f / 255.0f) << "volume 50 plays at 127/255";
  m.PlayNext();
  EXPECT_EQ(m.GetCurrentSong(0), 1);
  EXPECT_FLOAT_EQ(m.GetVolume(), 1.0f) << "no volume key: 100";
  m.PlayNext();
  EXPECT_EQ(m.GetCurrentSong(0), 2);
  EXPECT_FLOAT_EQ(m.GetVolume(), 1.0f) << "above 100 is held at 100";
  m.PlayNext();
  EXPECT_EQ(m.GetCurrentSong(0), 0) << "wraps";

  ReportCapture cap;
  m.Play(0, 3);
  EXPECT_TRUE(cap.Warned("VMM:Play(); Song 3 out of range"));
  m.PlayRandom(4);
  EXPECT_TRUE(cap.Warned("VMM:PlayRandom(); section 4 out of range"));

  // The seeded generator chooses: the same seed, the same songs.
  int first[5], again[5];
  marlSeedRandom(7);
  for (int& s : first) {
    m.PlayRandom(0);
    s = m.GetCurrentSong(0);
  }
  marlSeedRandom(7);
  for (int& s : again) {
    m.PlayRandom(0);
    s = m.GetCurrentSong(0);
  }
  for (int i = 0; i < 5; i++) EXPECT_EQ(first[i], again[i]) << i;
}

TEST_F(MusicFixture, MissingFileWarnsOnceAndEmptySectionSilences) {
  auto info = Settings(kMusicIni);
  VMusicManager m;
  m.LoadSongs(info.get());
  ReportCapture cap;
  m.PlayRandom(3);
  EXPECT_EQ(
      cap.Count("Can't open music (data/music/missing.ogg) for section 'lobby'; no music will be played"), 1)
      << cap.All();
  for (int i = 0; i < 5; i++) m.Update();
  EXPECT_EQ(cap.Count("Can't open music"), 1) << "the only song failed: silent, not retried each frame";
  EXPECT_FALSE(m.IsPlaying());

  // A section without songs: music stops, the next song does nothing.
  auto empty = Settings("music\n{\n  race\n  {\n    song1=a.wav\n  }\n}\n");
  VMusicManager e;
  e.LoadSongs(empty.get());
  e.PlayRandom(0);
  ASSERT_TRUE(e.IsPlaying());
  e.PlayRandom(2);
  EXPECT_FALSE(e.IsPlaying());
  EXPECT_EQ(e.GetSection(), 2);
  e.PlayNext();
  e.Update();
  EXPECT_FALSE(e.IsPlaying());
}

TEST_F(MusicFixture, ABadSongIsSkippedAndTheNextPlays) {
  auto info = Settings("music\n{\n  race\n  {\n    song1=nothere.wav\n    song2=a.wav\n  }\n}\n");
  VMusicManager m;
  m.LoadSongs(info.get());
  ReportCapture cap;
  m.Play(0, 0);
  EXPECT_FALSE(m.IsPlaying());
  m.Update();
  EXPECT_TRUE(m.IsPlaying());
  EXPECT_EQ(m.GetCurrentSong(0), 1);
}

TEST_F(MusicFixture, TheNextSongFollowsTheEnd) {
  testsupport::WriteWav("data/music/short.wav", 200);  // 9 ms
  auto info = Settings("music\n{\n  menu\n  {\n    song1=short.wav\n    song2=short.wav\n  }\n}\n");
  VMusicManager m;
  m.LoadSongs(info.get());
  m.Play(2, 0);
  for (int i = 0; i < 300 && m.GetCurrentSong(2) == 0; i++) {
    m.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(m.GetCurrentSong(2), 1);
}

namespace {

// A steady tone: 16-bit mono at 22,050 Hz, amplitude 16000.
void MusicWaveTone(const std::string& name, int frames) {
  std::ofstream f(name, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + uint32_t(frames) * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(44100);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(uint32_t(frames) * 2);
  for (int i = 0; i < frames; i++) u16(uint16_t(int16_t(i % 50 < 25 ? 16000 : -16000)));
}

// In a fresh process (the wave writer is chosen before anything touches
// OpenAL): song 1 at volume 100, then song 2 at volume 50, written to a wave
// file; exits 0 when the second is heard at 127/255 of the first.
int MusicWaveChild() {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("data/music");
  MusicWaveTone("data/music/full.wav", 22050 / 4);
  MusicWaveTone("data/music/half.wav", 22050 / 4);
  platform::AudioSettings st;
  st.output = "wave";
  st.waveFile = "out.wav";
  st.speakers = 1;
  st.frequency = 22050;
  if (platform::AudioOpen(st) != platform::AUDIO_DEVICE) return 2;
  QInfo info("music_wave.ini", QInfo::QUIET);
  // Each song fits in the stream's first block: no refill is needed, and
  // no next song follows without Update.
  const char text[] =
      "music\n{\n  menu\n  {\n    song1=full.wav\n  }\n  race\n  {\n    song1=half.wav\n    volume1=50\n  "
      "}\n}\n";
  info.ReadText(text, sizeof(text) - 1);
  {
    VMusicManager m;
    m.LoadSongs(&info);
    m.Play(2, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    m.Play(0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
  platform::AudioClose();
  const std::string bytes = testkit::ReadFile("out.wav");
  // The songs, split by the silence between them; the level of each is the
  // median loudness of the middle half of its samples.
  std::vector<std::vector<int>> songs(1);
  int quiet = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    const int v = std::abs(int(int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8))));
    if (v > 100) {
      if (quiet > 1000 && !songs.back().empty()) songs.emplace_back();
      songs.back().push_back(v);
      quiet = 0;
    } else {
      quiet++;
    }
  }
  // A click of a few samples as the writer starts is no song.
  songs.erase(
      std::remove_if(songs.begin(), songs.end(), [](const std::vector<int>& x) { return x.size() < 1000; }),
      songs.end());
  if (songs.size() != 2) return 4;
  auto level = [](const std::vector<int>& song) {
    std::vector<int> w(song.begin() + long(song.size() / 4), song.begin() + long(song.size() * 3 / 4));
    std::sort(w.begin(), w.end());
    return w.empty() ? 0 : w[w.size() / 2];
  };
  const int a = level(songs[0]), b = level(songs[1]);
  const double ratio = double(b) / double(a);
  std::fprintf(stderr, "levels %d %d ratio %f\n", a, b, ratio);
  return std::fabs(ratio - 127.0 / 255.0) < 0.02 ? 0 : 5;
}

}  // namespace

TEST(MusicWave, VolumeFiftyIsHeardAt127Of255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(MusicWaveChild()), ::testing::ExitedWithCode(0), "");
}

TEST_F(MusicFixture, TheRaceStateChoosesTheSection) {
  // The table: waiting for cars is the lobby, the start scene to the last
  // car home the race, a playing replay the replay; the rest keeps the music.
  const struct {
    int state;
    bool replay;
    int section;
  } cases[] = {
      {VRace::WAIT_FOR_CARS, false, VMusicManager::SECTION_LOBBY},
      {VRace::START_SCENE, false, VMusicManager::SECTION_RACE},
      {VRace::START_LIGHTS, false, VMusicManager::SECTION_RACE},
      {VRace::RUNNING, false, VMusicManager::SECTION_RACE},
      {VRace::FINISH_FLAG, false, VMusicManager::SECTION_RACE},
      {VRace::ALL_FINISHED, false, VMusicManager::SECTION_RACE},
      {VRace::FADING_OUT, false, -1},
      {VRace::INACTIVE, false, -1},
      {VRace::RUNNING, true, VMusicManager::SECTION_REPLAY},
  };
  for (const auto& c : cases) EXPECT_EQ(VMusicManager::SectionFor(c.state, c.replay), c.section) << c.state;

  auto info = Settings(kMusicIni);
  VManager manager(0);
  auto* music = new VMusicManager();
  music->LoadSongs(info.get());
  manager.GetSlot(VManager::SLOT_MUSIC) =
      VManagerSlot{music, [](void* o) { delete static_cast<VMusicManager*>(o); }};
  ReportCapture cap;
  // Nothing chosen while there is no race.
  manager.UpdateMusic();
  EXPECT_EQ(music->GetSelectedSection(), -1);
  EXPECT_FALSE(music->IsPlaying());
  // A new race waits for its cars: the lobby, whose only song is missing,
  // so it stays silent.
  auto* race = new VRace();
  manager.GetSlot(VManager::SLOT_RACE) = VManagerSlot{race, [](void* o) { delete static_cast<VRace*>(o); }};
  ASSERT_EQ(race->GetState(), VRace::WAIT_FOR_CARS);
  manager.UpdateMusic();
  EXPECT_EQ(music->GetSelectedSection(), VMusicManager::SECTION_LOBBY);
  EXPECT_FALSE(music->IsPlaying());
  EXPECT_EQ(cap.Count("Can't open music"), 1) << cap.All();
  manager.UpdateMusic();
  EXPECT_EQ(cap.Count("Can't open music"), 1) << "the lobby is not chosen again each frame";
  // The race section: a race song starts and keeps playing when chosen again.
  music->SelectSection(VMusicManager::SECTION_RACE);
  EXPECT_EQ(music->GetSelectedSection(), VMusicManager::SECTION_RACE);
  ASSERT_TRUE(music->IsPlaying());
  const int song = music->GetCurrentSong(VMusicManager::SECTION_RACE);
  const void* stream = music->GetStream();
  for (int i = 0; i < 3; i++) music->SelectSection(VMusicManager::SECTION_RACE);
  EXPECT_EQ(music->GetStream(), stream) << "the chosen section is not started again";
  EXPECT_EQ(music->GetCurrentSong(VMusicManager::SECTION_RACE), song);
  music->SelectSection(7);
  EXPECT_EQ(music->GetSelectedSection(), VMusicManager::SECTION_RACE) << "no such section";
  manager.GetSlot(VManager::SLOT_RACE).Clear();
  manager.GetSlot(VManager::SLOT_MUSIC).Clear();
}
