// The speaker test on a real window (the test run's Xvfb) and, in child
// processes of their own, through OpenAL Soft's wave writer in stereo and
// 5.1: each speaker the message names is the only channel of the written
// mix that sounds, "A" plays all of them, Escape ends the test and the
// program's audio comes back with its own settings.
#include <engine/session/enginehelpers.h>
#include <engine/session/vaudio.h>
#include <engine/session/vmanager.h>
#include <engine/session/vspeakertest.h>

#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qsample.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <platform/audio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kSpkRate = 22050;
// The test's clock runs twenty times faster than real time: a five-second
// speaker lasts 250 ms of the written mix.
constexpr int kSpkClockScale = 20;

std::chrono::steady_clock::time_point g_spkStart;
uint32_t SpkFastClock() {
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_spkStart);
  return uint32_t(ms.count() * kSpkClockScale);
}

// A mono 16-bit WAVE of a 440 Hz tone, half a second.
void SpkWriteTone(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const int frames = kSpkRate / 2;
  std::string b = "RIFF";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) b += char((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](uint16_t v) {
    b += char(v & 0xFF);
    b += char(v >> 8);
  };
  u32(36 + frames * 2);
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(kSpkRate);
  u32(kSpkRate * 2);
  u16(2);
  u16(16);
  b += "data";
  u32(frames * 2);
  for (int i = 0; i < frames; i++) u16(uint16_t(int16_t(12000 * std::sin(2 * M_PI * 440 * i / kSpkRate))));
  testkit::WriteFile(path, b);
}

// The channels of a 16-bit WAVE (any format tag), interleaved.
bool SpkReadWave(const std::string& path, int* channels, std::vector<int16_t>* samples) {
  const std::string b = testkit::ReadFile(path);
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  *channels = 0;
  size_t p = 12;
  while (p + 8 <= b.size()) {
    uint32_t size = 0;
    std::memcpy(&size, b.data() + p + 4, 4);
    const size_t body = p + 8;
    if (b.compare(p, 4, "fmt ") == 0 && body + 16 <= b.size()) {
      uint16_t ch = 0, bits = 0;
      std::memcpy(&ch, b.data() + body + 2, 2);
      std::memcpy(&bits, b.data() + body + 14, 2);
      if (bits != 16) return false;
      *channels = ch;
    } else if (b.compare(p, 4, "data") == 0) {
      const size_t n = std::min<size_t>(size, b.size() - body) / 2;
      samples->resize(n);
      std::memcpy(samples->data(), b.data() + body, n * 2);
      return *channels > 0;
    }
    p = body + size + (size & 1);
  }
  return false;
}

int SpkIndexOfName(const std::string& message) {
  // Longest names first: "rear left" before "left".
  static const int order[] = {4, 5, 6, 7, 3, 2, 0, 1};
  for (int i : order) {
    const std::string name = std::string("Speaker active: ") + QSampleSpeakerName(i) + " (";
    if (message.compare(0, name.size(), name) == 0) return i;
  }
  return -1;
}

struct SpkRecord {
  int channels = 0;
  int switches = 0;
  std::vector<std::string> messages;
  std::vector<bool> allModes;
  std::vector<int> speakers;
};

// After the first switch "A" twice (off again at the next switch), after
// the second once (all speakers at the third), after the third once more;
// Escape once every speaker has had a turn of its own after that.
void SpkPass(VSpeakerTest& t, void* user) {
  auto* r = static_cast<SpkRecord*>(user);
  if (t.GetSwitches() == r->switches) return;
  r->switches = t.GetSwitches();
  r->messages.push_back(t.GetMessage());
  r->allModes.push_back(t.IsAllMode());
  r->speakers.push_back(t.GetSpeaker());
  QEvent key;
  key.type = QEvent::KEYPRESS;
  key.n = 'A';
  if (r->switches == 1) {
    QEventPush(key);
    QEventPush(key);
  } else if (r->switches == 2 || r->switches == 3) {
    QEventPush(key);
  } else if (r->switches >= 3 + t.GetSpeakerCount()) {
    key.n = 27;
    QEventPush(key);
  }
}

void SpkKeepWave(void*) {
  std::filesystem::copy_file("out.wav", "speakers.wav", std::filesystem::copy_options::overwrite_existing);
}

void SpkOpenWindow() {
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("spktest", "Speaker test", 320, 240));
  marlGetDGlobal();
}

// Runs in a fresh process: the wave writer is chosen before anything
// touches OpenAL. Exit code 0 when every check holds; the reason on
// standard error otherwise.
int SpkWaveChild(int speakerMode, int channels) {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("data");
  std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/fonts", "data/fonts");
  SpkWriteTone("data/audio/heli_inside.wav");
  std::ofstream("vorta.ini")
      << "audio\n{\n  enable=1\n  type=wav\n  wavfile=out.wav\n  voices=12\n  speakermode=" << speakerMode
      << "\n  frequency=" << kSpkRate << "\n}\n";
  SpkOpenWindow();
  if (::testing::Test::HasFatalFailure()) {
    std::fprintf(stderr, "no window: %s\n", platform::WindowLastError());
    return 2;
  }
  g_spkStart = std::chrono::steady_clock::now();
  QTimer::SetClock(SpkFastClock);
  int code = 0;
  {
    VManager manager(1);
    manager.Create();
    if (!manager.GetAudio() || platform::AudioKind() != platform::AUDIO_DEVICE) return 3;
    SpkRecord rec;
    rec.channels = channels;
    VSpeakerTest test;
    test.SetPassHook(SpkPass, &rec);
    test.SetClosedHook(SpkKeepWave, nullptr);
    const bool ok = test.Run();
    // The program's audio is back with the program's settings.
    if (!ok || !QSamplesEnabled() || platform::AudioKind() != platform::AUDIO_DEVICE ||
        platform::AudioVoiceCount() != 12 || platform::AudioOutputChannels() != channels) {
      std::fprintf(stderr, "audio not back: ok %d voices %d channels %d\n", ok, platform::AudioVoiceCount(),
                   platform::AudioOutputChannels());
      return 4;
    }
    if (test.GetMode() != speakerMode) return 5;
    const int n = test.GetSpeakerCount();
    // The switches: speaker 0, 1 (after "A" twice), all, then each speaker
    // in turn from 3 on.
    if (rec.allModes.size() < size_t(3 + n) || rec.allModes[1] || !rec.allModes[2] || rec.allModes[3]) {
      std::fprintf(stderr, "modes wrong (%zu switches)\n", rec.allModes.size());
      return 6;
    }
    // What each switch should make heard, from its message alone. Escape
    // comes at once after the last switch: how much of its sound the mix
    // holds depends on when the recording ends (on a loaded machine it may
    // be long enough to count), so the mix may or may not show it.
    std::vector<std::set<int>> expected;
    for (const std::string& m : rec.messages) {
      std::set<int> heard;
      if (m == "All speakers active; A=toggle all, ESC=quit") {
        for (int i = 0; i < n; i++) heard.insert(i);
      } else {
        const int s = SpkIndexOfName(m);
        if (s < 0) {
          std::fprintf(stderr, "message names no speaker: %s\n", m.c_str());
          return 7;
        }
        heard.insert(s);  // stereo and 5.1: speaker i is output channel i
      }
      if (expected.empty() || expected.back() != heard) expected.push_back(heard);
    }
    // What the mix holds: 10 ms blocks, a channel sounds above an RMS of
    // 1000 (the tone has 8,500); runs of one set, shorter ones (the gain
    // ramps at a switch) and silence left out.
    int fileChannels = 0;
    std::vector<int16_t> pcm;
    if (!SpkReadWave("speakers.wav", &fileChannels, &pcm) || fileChannels != channels) {
      std::fprintf(stderr, "no wave of %d channels (%d)\n", channels, fileChannels);
      return 8;
    }
    const size_t block = kSpkRate / 100, frames = pcm.size() / size_t(channels);
    std::vector<std::set<int>> runs;
    std::set<int> last;
    int length = 0;
    auto close = [&]() {
      if (length >= 5 && !last.empty() && (runs.empty() || runs.back() != last)) runs.push_back(last);
    };
    for (size_t at = 0; at + block <= frames; at += block) {
      std::set<int> heard;
      for (int c = 0; c < channels; c++) {
        double sum = 0;
        for (size_t i = at; i < at + block; i++) {
          const double v = pcm[i * size_t(channels) + size_t(c)];
          sum += v * v;
        }
        if (std::sqrt(sum / double(block)) > 1000) heard.insert(c);
      }
      if (heard == last) {
        length++;
      } else {
        close();
        last = heard;
        length = 1;
      }
    }
    close();
    const bool lastCutShort =
        runs.size() + 1 == expected.size() && std::equal(runs.begin(), runs.end(), expected.begin());
    if (runs != expected && !lastCutShort) {
      auto show = [](const std::vector<std::set<int>>& v) {
        std::string s;
        for (const auto& set : v) {
          s += "{";
          for (int c : set) s += std::to_string(c);
          s += "}";
        }
        return s;
      };
      std::fprintf(stderr, "heard %s, messages %s\n", show(runs).c_str(), show(expected).c_str());
      code = 9;
    }
  }
  QTimer::SetClock(nullptr);
  return code;
}

}  // namespace

TEST(VSpeakerTestWave, StereoSoundsOnlyTheNamedSpeaker) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(SpkWaveChild(2, 2)), ::testing::ExitedWithCode(0), "");
}

TEST(VSpeakerTestWave, FivePointOneSoundsOnlyTheNamedSpeaker) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(SpkWaveChild(5, 6)), ::testing::ExitedWithCode(0), "");
}

namespace {

std::string SpkLacksDirectChannels() {
  return "AL_SOFT_direct_channels";
}

int g_spkPasses = 0;
void SpkCountPass(VSpeakerTest&, void*) {
  ++g_spkPasses;
}

}  // namespace

TEST(VSpeakerTestDisplay, AnAudioLibraryTooOldPrintsBothVersionsAndLeavesTheScreen) {
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(SpkOpenWindow());
  QSampleSetup(nullptr, nullptr);
  const bool before = QSamplesEnabled();
  VSpeakerTest test;
  test.SetMissingCheck(SpkLacksDirectChannels);
  g_spkPasses = 0;
  test.SetPassHook(SpkCountPass, nullptr);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(test.Run());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(::testing::internal::RE::PartialMatch(
      out,
      "^Error!  You are using an old version of OpenAL Soft [0-9a-f]{8}\\.  This program requires "
      "AL_SOFT_direct_channels\n$"))
      << out;
  EXPECT_EQ(g_spkPasses, 0) << "the screen was not touched";
  EXPECT_EQ(QSamplesEnabled(), before) << "the program's audio is back";
  QSampleShutdown();
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
}

TEST(VSpeakerTestDisplay, AMissingSoundIsReportedAndTheAudioComesBack) {
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(SpkOpenWindow());
  QSampleSetup(nullptr, nullptr);
  VSpeakerTest test;
  g_spkPasses = 0;
  test.SetPassHook(SpkCountPass, nullptr);
  EXPECT_FALSE(test.Run());
  EXPECT_EQ(g_spkPasses, 0);
  EXPECT_TRUE(QSamplesEnabled());
  EXPECT_NE(platform::AudioKind(), platform::AUDIO_CLOSED);
  QSampleShutdown();
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
}
