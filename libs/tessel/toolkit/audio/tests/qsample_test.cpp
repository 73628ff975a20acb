// Samples and channels on OpenAL's null backend (./test.sh sets
// ALSOFT_DRIVERS=null) and on the silent device; the mix itself is checked
// through OpenAL Soft's wave writer in a child process of its own (the
// writer can only be chosen before OpenAL first starts).
#include <platform/audio.h>
#include <tessel/qaudioport.h>
#include <tessel/qinfo.h>
#include <tessel/qsample.h>
#include <tessel/qsamplechannel.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/wavfixture.h"

namespace {

// Sample rate of every sine written here. At 441 Hz one period is exactly 100 frames, so lengths
// follow easily: kRate / 10 is 4,410 frames or 0.1 s, and one second holds 441 whole periods.
constexpr int kRate = 44100;

// An ini tree with an "audio" block of the given lines.
QInfo* AudioIni(const std::string& lines) {
  // The caller owns the tree and may delete it as soon as QSampleSetup has returned, as SetUpAudio
  // does.
  QInfo* info = new QInfo("audio_test.ini", QInfo::QUIET);
  // Each setting must bring its own newline, or the closing brace would end up on the last
  // setting's line. Empty lines give an empty block.
  std::string text = "audio\n{\n" + lines + "}\n";
  info->ReadText(text.data(), text.size());
  return info;
}

// Gives each test a fresh folder with a 0.1 s sine at half of full scale, and shuts audio down
// afterwards so that no setup leaks into the next test. Tests may shut down themselves or never
// set up, so QSampleShutdown has to accept being called again or without a setup.
class Samples : public ::testing::Test {
 protected:
  void SetUp() override {
    sine = dir.file("sine.wav");
    ASSERT_TRUE(
        wavfix::WriteFile(sine, wavfix::Pcm16(wavfix::Sine(kRate / 10, 1, 441.0, kRate, 0.5), 1, kRate)));
  }
  void TearDown() override { QSampleShutdown(); }
  void SetUpAudio(const std::string& lines) {
    QInfo* ini = AudioIni(lines);
    // Setup is expected to succeed even when the block leaves audio off or holds a bad value;
    // those cases show only in QSamplesEnabled and in the reports.
    EXPECT_TRUE(QSampleSetup(ini, "audio"));
    delete ini;
  }
  testkit::TempDir dir;
  std::string sine;
};

// Polls every 5 ms until the channel reaches the wanted state or the time is up. The state is read
// once more at the end, so a change during the last sleep still counts.
bool WaitPlaying(const QSampleChannel& ch, bool want, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (ch.IsPlaying() != want && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return ch.IsPlaying() == want;
}

}  // namespace

TEST_F(Samples, AudioIsOffUnlessEnabled) {
  // A block without an enable key must behave like one that says 0.
  for (const char* lines : {"", "enable=0\n"}) {
    ReportCapture rc;
    SetUpAudio(lines);
    EXPECT_FALSE(QSamplesEnabled());
    QSample s(sine.c_str(), 0);
    EXPECT_TRUE(s.Load(sine.c_str())) << "disabled audio loads every sample";
    EXPECT_FALSE(s.IsOK());
    QSampleChannel ch;
    s.Play(&ch, 1.0f);
    // Channel number 0 means that no voice was given out.
    EXPECT_EQ(ch.GetChannel(), 0u);
    EXPECT_TRUE(rc.Warned("is not ok")) << rc.All();
    QSampleShutdown();
  }
}

TEST_F(Samples, EnabledBeforeSetupWarnsAndAssumesLoaded) {
  ReportCapture rc;
  EXPECT_TRUE(QSamplesEnabled());
  EXPECT_TRUE(rc.Warned("QSamplesEnabled() called before QSampleSetup(); assuming samples are loaded"));
}

TEST_F(Samples, SampleWithoutIniSetsAudioUpWithDefaults) {
  // No setup has run at this point: constructing the first sample has to start audio by itself.
  QSample s(sine.c_str(), QSample::IS2D);
  EXPECT_TRUE(QSamplesEnabled());
  EXPECT_TRUE(s.IsOK());
  EXPECT_EQ(s.GetLength(), kRate / 10);
  EXPECT_TRUE(s.GetFlags() & QSample::LOADED);
  EXPECT_EQ(s.GetName(), sine.c_str());
}

TEST_F(Samples, OutputsAndBadValues) {
  // Bad values must not turn audio off. Each case ends with audio enabled and a sample that loads;
  // a wrong output name or voice count only adds a warning.
  struct Case {
    const char* lines;
    const char* warning;  // null: none
  } cases[] = {
      {"enable=1\ntype=nosound\n", nullptr},
      {"enable=1\ntype=dsound\n", nullptr},
      {"enable=1\ntype=bogus\n", "Audio output 'bogus' not recognized"},
      {"enable=1\nvoices=0\n", "0 voices out of range"},
      {"enable=1\nspeakermode=4\n", nullptr},
  };
  for (const Case& c : cases) {
    ReportCapture rc;
    SetUpAudio(c.lines);
    EXPECT_TRUE(QSamplesEnabled()) << c.lines;
    if (c.warning)
      EXPECT_TRUE(rc.Warned(c.warning)) << c.lines << rc.All();
    else
      EXPECT_EQ(rc.Count("QSample"), 0) << c.lines << rc.All();
    QSample s(sine.c_str(), 0);
    EXPECT_TRUE(s.IsOK()) << c.lines;
    QSampleShutdown();
  }
  ReportCapture rc;
  SetUpAudio("enable=1\nspeakermode=4\n");
  EXPECT_TRUE(rc.Erred("FMOD: failed to set speakermode to default (0x4)"));
}

TEST_F(Samples, MissingAndBrokenFilesWarnAndStayWithoutSound) {
  SetUpAudio("enable=1\n");
  // Seven bytes: the RIFF mark is there, but the file ends inside the 12-byte header, so opening
  // works and parsing fails.
  ASSERT_TRUE(wavfix::WriteFile(dir.file("broken.wav"), {'R', 'I', 'F', 'F', 1, 2, 3}));
  for (const char* name : {"missing.wav", "broken.wav"}) {
    ReportCapture rc;
    std::string path = dir.file(name);
    QSample s(path.c_str(), 0);
    EXPECT_FALSE(s.IsOK());
    EXPECT_TRUE(rc.Warned("QSample:Load(); can't load '" + path + "'")) << rc.All();
    QSampleChannel ch;
    s.Play(&ch, 1.0f);
    EXPECT_TRUE(rc.Warned("QSample:Play(chn); sample '" + path + "' is not ok"));
    EXPECT_EQ(ch.GetChannel(), 0u);
  }
}

TEST_F(Samples, OneShotEndsLoopPlaysUntilStopped) {
  SetUpAudio("enable=1\n");
  QSample shot(sine.c_str(), QSample::IS2D);
  QSample loop(sine.c_str(), QSample::IS3D | QSample::LOOP);
  QSampleChannel a, b;
  shot.Play(&a, 1.0f);
  // A loop started with 0 must still take a voice and count as playing.
  loop.Play(&b, 0.0f);
  EXPECT_TRUE(a.IsPlaying());
  EXPECT_FALSE(a.IsPaused());
  // The limit is twenty times the sound's length, to tolerate a slow machine; the wait returns as
  // soon as the voice ends.
  EXPECT_TRUE(WaitPlaying(a, false, 2000)) << "a 0.1 s one-shot must end";
  // The loop uses the same 0.1 s file, so still playing after the one-shot has ended means that it
  // wrapped around.
  EXPECT_TRUE(b.IsPlaying());
  b.Pause();
  EXPECT_TRUE(b.IsPaused());
  b.Resume();
  EXPECT_FALSE(b.IsPaused());
  b.Stop();
  EXPECT_FALSE(b.IsPlaying());
  ReportCapture rc;
  shot.Stop();
  EXPECT_TRUE(rc.Erred("QSample:Stop(); with FMOD you need to stop the channel instead"));
}

TEST_F(Samples, ChannelHandlesStaySafeAfterTheVoiceIsReused) {
  // Two voices for three loops: none of them ends by itself, so the third start has to take a
  // voice that is in use.
  SetUpAudio("enable=1\nvoices=2\n");
  QSample loop(sine.c_str(), QSample::LOOP);
  QSampleChannel first, second, third;
  loop.Play(&first, 1.0f);
  loop.Play(&second, 1.0f);
  loop.Play(&third, 1.0f);  // takes the oldest voice: first's
  // The handle must notice that its voice now belongs to someone else, rather than report the new
  // owner's state.
  EXPECT_FALSE(first.IsPlaying());
  EXPECT_TRUE(third.IsPlaying());
  // Everything done through the stale channel leaves the new owner alone.
  first.Stop();
  first.Pause();
  first.SetVolume(0);
  first.Make3D();
  EXPECT_TRUE(third.IsPlaying());
  EXPECT_FALSE(third.IsPaused());
  EXPECT_TRUE(second.IsPlaying());
}

TEST_F(Samples, ChannelOperationsWithoutAVoiceDoNothing) {
  SetUpAudio("enable=1\n");
  QSampleChannel ch;
  const float pos[3] = {1, 2, 3}, mix[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  ch.SetVolume(100);
  // Without a voice SetVolume is not even recorded, so the initial 256, full volume, remains.
  // FadeTo differs: it does record its values on a channel without a voice.
  EXPECT_EQ(ch.GetVolume(), 256);
  ch.Set3DAttributes(pos, pos);
  ch.SetHeadRelative(true);
  ch.Make2D();
  ch.Make3D();
  ch.SetSpeakerMix(mix);
  ch.SetFrequency(22050);
  ch.Pause();
  EXPECT_FALSE(ch.IsPaused());
  EXPECT_FALSE(ch.IsPlaying());
  ch.Stop();
  ASSERT_NE(ch.GetAudioPort(), nullptr);
  EXPECT_STREQ(ch.GetAudioPort()->ClassName(), "QAudioPort");
}

TEST_F(Samples, ThreeDChannelsMoveWithTheListener) {
  SetUpAudio("enable=1\n");
  QSample s(sine.c_str(), QSample::IS3D | QSample::LOOP);
  QSampleChannel ch;
  s.Play(&ch, 1.0f);
  const float pos[3] = {10, 0, -5}, vel[3] = {0, 0, 30};
  ch.Set3DAttributes(pos, vel);
  ch.Set3DSpread(90.0f);
  ch.SetHeadRelative(true);
  ch.SetHeadRelative(false);
  ch.Make2D();
  ch.Make3D();
  // The listener stands one unit to the left of the sound, looking along negative z with y up.
  const float lp[3] = {9, 0, -5}, lv[3] = {0, 0, 0}, fw[3] = {0, 0, -1}, up[3] = {0, 1, 0};
  QSampleSetListener(lp, lv, fw, up);
  // The calls above have no result to compare; the test asks only that the voice survives
  // switching between 2D and 3D and changing the head-relative mode.
  EXPECT_TRUE(ch.IsPlaying());
}

TEST_F(Samples, FadeRecordsVolumeAndFade) {
  QSampleChannel ch;
  // Targets are clamped to 0..256 and the clamped value is returned, so 300 gives 256. A duration
  // of 0 sets the volume at once and starts no fade.
  EXPECT_EQ(ch.FadeTo(300, 0), 256);
  EXPECT_EQ(ch.GetVolume(), 256);
  EXPECT_FALSE(ch.IsFading());
  EXPECT_EQ(ch.FadeTo(-5, 500), 0);
  EXPECT_TRUE(ch.IsFading());
  // The fade starts from the volume held before the call, here the 256 set above.
  EXPECT_EQ(ch.GetFadeStart(), 256);
  EXPECT_EQ(ch.GetFadeTarget(), 0);
  EXPECT_EQ(ch.GetFadeDuration(), 500);
  // An immediate change also cancels the fade that is still recorded.
  EXPECT_EQ(ch.FadeTo(100, 0), 100);
  EXPECT_FALSE(ch.IsFading());
  EXPECT_EQ(ch.GetVolume(), 100);
}

TEST_F(Samples, ReverbOutOfRangeWarnsAndSelectsOff) {
  SetUpAudio("enable=1\n");
  for (int bad : {27, -1}) {
    ReportCapture rc;
    QSampleSetReverb(bad);
    EXPECT_TRUE(rc.Warned("QSampleSetReverb(" + std::to_string(bad) + ") out of range"));
  }
  ReportCapture rc;
  QSampleSetReverb(9);
  EXPECT_EQ(rc.Total(), 0);
  EXPECT_STREQ(QSampleReverbName(9), "cave");
}

TEST(QSampleNames, SpeakerModesAndSpeakers) {
  const char* modes[] = {
      "<unknown_speakermode>", "mono", "stereo", "quad", "surround", "5.1 surround", "7.1 surround",
      "<unknown_speakermode>"};
  const int counts[] = {0, 1, 2, 4, 5, 6, 7, 0};
  // Modes 0 and 7 lie just outside the known 1 to 6 and must give the placeholder name and no
  // speakers.
  for (int m = 0; m < 8; ++m) {
    EXPECT_STREQ(QSampleSpeakerModeName(m), modes[m]);
    EXPECT_EQ(QSampleSpeakerCount(m), counts[m]);
  }
  EXPECT_STREQ(QSampleSpeakerName(0), "left");
  EXPECT_STREQ(QSampleSpeakerName(7), "side right");
  EXPECT_STREQ(QSampleSpeakerName(8), "<unknown_speaker>");
  EXPECT_STREQ(QSampleSpeakerName(-1), "<unknown_speaker>");
}

TEST(QSampleData, InMemoryDataVolumizesWithClipping) {
  // This test has no fixture, so it starts audio itself, without an ini, and has to shut it down
  // at the end.
  QSampleSetup(nullptr, nullptr);
  ReportCapture quiet;
  QSample s("", 0);
  {
    ReportCapture rc;
    // No data has been set yet, so there are no values in memory to scale and the call may only
    // warn.
    s.Volumize(50);
    EXPECT_TRUE(rc.Warned("QSample::Volumize() called on streaming sample"));
  }
  const int16_t pcm[4] = {1000, -1000, 20000, -20000};
  ASSERT_TRUE(s.SetData(pcm, 4, 1, 8000.0));
  EXPECT_TRUE(s.IsOK());
  EXPECT_EQ(s.GetLength(), 4);
  // The argument is a percentage. 200 turns 1000 into 2000, while 20000 would become 40000 and is
  // clipped to 32767; the negative side stops at -32768.
  s.Volumize(200);
  const int16_t* d = s.GetData();
  EXPECT_EQ(d[0], 2000);
  EXPECT_EQ(d[1], -2000);
  EXPECT_EQ(d[2], 32767);
  EXPECT_EQ(d[3], -32768);
  QSampleChannel ch;
  s.Play(&ch, 1.0f);
  EXPECT_NE(ch.GetChannel(), 0u) << "in-memory data plays too";
  ReportCapture rc;
  // Zero frames and nine channels are both refused.
  EXPECT_FALSE(s.SetData(pcm, 0, 1, 8000.0));
  EXPECT_FALSE(s.SetData(pcm, 4, 9, 8000.0));
  QSampleShutdown();
}

// --- The mix, through OpenAL Soft's wave writer ------------------------------

namespace {

// Windows of 2,048 frames: peak and frequency (from zero crossings).
struct Window {
  float peak[2];
  // Measured on the left channel only, so a signal on the right alone would read as 0.
  float hz;
};

// Reads two channels without checking, so callers assert the channel count first. Frames at the
// end that do not fill a window are dropped.
std::vector<Window> Analyse(const wavfix::Decoded& d) {
  std::vector<Window> out;
  const size_t n = 2048, frames = d.channels[0].size();
  for (size_t at = 0; at + n <= frames; at += n) {
    Window w{{0, 0}, 0};
    int crossings = 0;
    for (size_t i = at; i < at + n; ++i) {
      for (int c = 0; c < 2; ++c) w.peak[c] = std::max(w.peak[c], std::fabs(d.channels[size_t(c)][i]));
      if (i > at && (d.channels[0][i - 1] < 0) != (d.channels[0][i] < 0)) ++crossings;
    }
    // A sine crosses zero twice per period. 441 Hz at 44,100 gives about 41 crossings in a window:
    // 41 * 44100 / 4096 = 441.4. One crossing more or less shifts the result by 10.8 Hz, which the
    // tests' tolerance of 15 Hz allows.
    w.hz = float(crossings) * float(d.rate) / (2.0f * float(n));
    out.push_back(w);
  }
  return out;
}

void RenderPitchAndGain(const std::string& sinePath, const std::string& out) {
  QInfo* ini = AudioIni("enable=1\ntype=wav\nwavfile=" + out + "\nvoices=4\n");
  QSampleSetup(ini, "audio");
  delete ini;
  QSample s(sinePath.c_str(), QSample::IS2D | QSample::LOOP);
  QSampleChannel ch;
  s.Play(&ch, 1.0f);
  // Hard left, so the right channel must stay silent and the left carries
  // the sample's own level.
  const float left[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  ch.SetSpeakerMix(left);
  // 400 ms is about eight windows of 46 ms, enough for the five that the test asks of each half.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ch.SetFrequency(2 * kRate);  // an octave up
  ch.SetVolume(128);           // half the level
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ch.Stop();
  // Audio is closed before the process ends, so that the wave file is finished when the parent
  // reads it.
  QSampleShutdown();
  // EXPECT_EXIT requires the statement to end the process; a plain return would count as a
  // failure.
  std::exit(0);
}

void RenderReverb(const std::string& burstPath, const std::string& out) {
  QInfo* ini = AudioIni("enable=1\ntype=wav\nwavfile=" + out + "\n");
  QSampleSetup(ini, "audio");
  delete ini;
  QSample s(burstPath.c_str(), QSample::IS2D);
  s.Play(nullptr, 1.0f);  // dry
  // The wait has to outlast the 350 ms after the burst in which the test looks for a tail.
  // Switching reverb on earlier could colour the dry measurement.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  QSampleSetReverb(8);  // concert hall
  s.Play(nullptr, 1.0f);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  QSampleShutdown();
  std::exit(0);
}

// A pool full of loud loops: 48 voices of a sine near full scale, all on
// the left speaker at volume 1 (together 18 times full scale under the
// headroom), for 600 ms; then all but one stop and the last plays on for
// 1,200 ms. The listener is placed every 20 ms, as a race's frames place it.
void RenderFullPool(const std::string& sinePath, const std::string& out) {
  QInfo* ini = AudioIni("enable=1\ntype=wav\nwavfile=" + out + "\nvoices=48\n");
  QSampleSetup(ini, "audio");
  delete ini;
  QSample s(sinePath.c_str(), QSample::IS2D | QSample::LOOP);
  // Held by pointer, so a channel keeps its address while the vector grows.
  std::vector<std::unique_ptr<QSampleChannel>> channels;
  const float left[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 48; i++) {
    channels.push_back(std::make_unique<QSampleChannel>());
    s.Play(channels.back().get(), 1.0f);
    channels.back()->SetSpeakerMix(left);
  }
  auto frames = [](int ms) {
    for (int t = 0; t < ms; t += 20) {
      platform::AudioSetListener(nullptr, nullptr, nullptr, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  frames(600);
  // Checks in the child reach the parent only as exit codes: 3 means the full pool was not turned
  // down, 4 that the level did not return. Bringing 18 times full scale down to one takes a factor
  // near 0.056, hence the bound of 0.1.
  if (!(platform::AudioMixScale() < 0.1f)) std::exit(3);
  for (int i = 1; i < 48; i++) channels[size_t(i)]->Stop();
  frames(1200);
  // Compared exactly: the scale has to arrive at 1, not just approach it.
  if (platform::AudioMixScale() != 1.0f) std::exit(4);
  channels[0]->Stop();
  QSampleShutdown();
  std::exit(0);
}

}  // namespace

// The child process runs the test again up to EXPECT_EXIT: it finds the
// parent's folder in the environment and makes none of its own.
class SharedDir {
 public:
  SharedDir() {
    const char* shared = std::getenv("VT_SAMPLE_MIX_DIR");
    if (shared) {
      base = shared;
      return;
    }
    own = std::make_unique<testkit::TempDir>();
    base = own->path().string();
    // Must be set before EXPECT_EXIT starts the child, which inherits the environment.
    setenv("VT_SAMPLE_MIX_DIR", base.c_str(), 1);
  }
  ~SharedDir() {
    // Only the owner clears the variable. If it stayed set, the next test would take itself for a
    // child and use a folder that has been deleted.
    if (own) unsetenv("VT_SAMPLE_MIX_DIR");
  }
  bool IsParent() const { return own != nullptr; }
  std::string file(const char* name) const { return base + "/" + name; }

 private:
  std::unique_ptr<testkit::TempDir> own;
  std::string base;
};

TEST(QSampleMix, PlaysAtTheRightPitchAndGain) {
  // The threadsafe style runs the test program anew for the child instead of continuing a fork, so
  // OpenAL has not started there and the writer can still be chosen.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SharedDir dir;
  std::string sineLoop = dir.file("loop.wav"), out = dir.file("mix.wav");
  // Exactly 441 periods in one second: the loop is seamless.
  if (dir.IsParent()) {
    ASSERT_TRUE(
        wavfix::WriteFile(sineLoop, wavfix::Pcm16(wavfix::Sine(kRate, 1, 441.0, kRate, 0.5), 1, kRate)));
  }
  EXPECT_EXIT(RenderPitchAndGain(sineLoop, out), ::testing::ExitedWithCode(0), "");
  wavfix::Decoded d;
  ASSERT_TRUE(wavfix::ReadWave16(out, &d)) << "no wave written";
  ASSERT_EQ(d.channels.size(), 2u);
  EXPECT_EQ(d.rate, kRate);
  int base = 0, octave = 0, other = 0;
  for (const Window& w : Analyse(d)) {
    if (w.peak[0] < 0.01f) continue;  // before the start, after the stop
    EXPECT_LT(w.peak[1], 0.01f) << "the right channel must stay silent";
    // The mix's headroom scales every level.
    const float h = platform::AUDIO_MIX_HEADROOM;
    // The first half plays at the file's level of 0.5; volume 128 of 256 and the doubled rate turn
    // that into 0.25 at 882 Hz.
    if (std::fabs(w.hz - 441.0f) < 15.0f && std::fabs(w.peak[0] - 0.5f * h) < 0.02f)
      ++base;
    else if (std::fabs(w.hz - 882.0f) < 15.0f && std::fabs(w.peak[0] - 0.25f * h) < 0.02f)
      ++octave;
    else
      ++other;  // windows across a change
  }
  EXPECT_GE(base, 5);
  EXPECT_GE(octave, 5);
  EXPECT_LE(other, 5);  // the start, the change (volume and pitch may land apart) and the stop
}

TEST(QSampleMix, ReverbLeavesATailAfterTheSound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SharedDir dir;
  std::string burst = dir.file("burst.wav"), out = dir.file("reverb.wav");
  if (dir.IsParent()) {
    ASSERT_TRUE(
        wavfix::WriteFile(burst, wavfix::Pcm16(wavfix::Sine(kRate / 20, 1, 441.0, kRate, 0.5), 1, kRate)));
  }
  EXPECT_EXIT(RenderReverb(burst, out), ::testing::ExitedWithCode(0), "");
  wavfix::Decoded d;
  ASSERT_TRUE(wavfix::ReadWave16(out, &d));
  // The two bursts start where the signal first rises above the tail level.
  const std::vector<float>& l = d.channels[0];
  // Returns the length of the signal when nothing is loud enough, which the assertions below treat
  // as not found.
  auto onset = [&](size_t from) {
    for (size_t i = from; i < l.size(); ++i)
      if (std::fabs(l[i]) > 0.1f) return i;
    return l.size();
  };
  auto peakIn = [&](size_t from, size_t to) {
    float p = 0;
    for (size_t i = from; i < std::min(to, l.size()); ++i) p = std::max(p, std::fabs(l[i]));
    return p;
  };
  // Whole frames per millisecond: 44 at 44,100 Hz, so 300 ms becomes 13,200 frames, slightly short
  // but close enough for these windows.
  const size_t ms = size_t(d.rate) / 1000;
  size_t dry = onset(0);
  ASSERT_LT(dry, l.size());
  // Starts past the first burst of 50 ms and before the second, which follows about 500 ms after
  // the first; searching from the first onset would find the same burst again.
  size_t wet = onset(dry + 300 * ms);
  ASSERT_LT(wet, l.size()) << "second burst not found";
  // 150 to 350 ms after each start: the burst (50 ms) is over.
  EXPECT_LT(peakIn(dry + 150 * ms, dry + 350 * ms), 0.001f) << "a dry sound has no tail";
  EXPECT_GT(peakIn(wet + 150 * ms, wet + 350 * ms), 0.005f) << "reverb leaves a tail";
}

TEST(QSampleMix, AFullPoolOfLoudLoopsStaysBelowFullScaleAndTheMixComesBackAfter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SharedDir dir;
  std::string sineLoop = dir.file("loud.wav"), out = dir.file("pool.wav");
  if (dir.IsParent()) {
    ASSERT_TRUE(
        wavfix::WriteFile(sineLoop, wavfix::Pcm16(wavfix::Sine(kRate, 1, 441.0, kRate, 0.95), 1, kRate)));
  }
  EXPECT_EXIT(RenderFullPool(sineLoop, out), ::testing::ExitedWithCode(0), "");
  wavfix::Decoded d;
  ASSERT_TRUE(wavfix::ReadWave16(out, &d)) << "no wave written";
  ASSERT_EQ(d.channels.size(), 2u);
  const std::vector<Window> windows = Analyse(d);
  float loudest = 0;
  // The left channel is enough, since every loop is sent there.
  for (const Window& w : windows) loudest = std::max(loudest, w.peak[0]);
  // Below the bound, not held at full scale; yet clearly heard.
  EXPECT_LT(loudest, 0.9f);
  EXPECT_GT(loudest, 0.2f);
  // The last loop alone, at the end, at its own level under the headroom.
  int alone = 0;
  for (const Window& w : windows)
    if (std::fabs(w.peak[0] - 0.95f * platform::AUDIO_MIX_HEADROOM) < 0.02f) ++alone;
  // The 1,200 ms alone hold about 25 windows; asking for five leaves the scale time to rise again.
  EXPECT_GE(alone, 5);
}
