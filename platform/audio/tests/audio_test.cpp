// The audio layer on OpenAL's null backend (./test.sh sets
// ALSOFT_DRIVERS=null) and on its own silent device.
#include <platform/audio.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <testkit/tempdir.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

std::vector<int16_t> Sine(int frames, int channels, double hz, int rate, double amp) {
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[size_t(i) * size_t(channels) + size_t(c)] =
          int16_t(std::lround(amp * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
  return s;
}

bool WriteSound(const std::string& path, int format, int channels, int rate,
                const std::vector<int16_t>& pcm) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  sf_count_t frames = sf_count_t(pcm.size() / size_t(channels));
  bool ok = sf_writef_short(f, pcm.data(), frames) == frames;
  sf_close(f);
  return ok;
}

bool WaitFor(bool (*cond)(AudioVoice), AudioVoice v, bool want, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond(v) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond(v) == want;
}

class AudioDevice : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    AudioSettings st;
    st.output = GetParam();
    st.voices = 4;
    kind = AudioOpen(st);
    ASSERT_NE(kind, AUDIO_CLOSED) << AudioLastError();
    std::vector<int16_t> pcm = Sine(4410, 1, 441.0, 44100, 0.5);  // 0.1 s
    sound = AudioSoundFromPCM(pcm.data(), int(pcm.size()), 1, 44100, nullptr);
    ASSERT_NE(sound, nullptr);
  }
  void TearDown() override {
    AudioSoundFree(sound);
    AudioClose();
    EXPECT_EQ(AudioKind(), AUDIO_CLOSED);
  }
  AudioDeviceKind kind = AUDIO_CLOSED;
  AudioSound* sound = nullptr;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Outputs, AudioDevice, ::testing::Values("", "nosound"));

TEST_P(AudioDevice, OpensTheAskedKindWithItsVoices) {
  EXPECT_EQ(kind, std::strcmp(GetParam(), "nosound") == 0 ? AUDIO_SILENT : AUDIO_DEVICE);
  EXPECT_EQ(AudioVoiceCount(), 4);
  EXPECT_GE(AudioVersion(), 0x011300);
  // A second open adds a user and keeps the device.
  EXPECT_EQ(AudioOpen(AudioSettings()), kind);
  AudioClose();
  EXPECT_EQ(AudioKind(), kind);
}

TEST_P(AudioDevice, OneShotEndsAndLoopKeepsPlaying) {
  AudioVoice shot = AudioPlay(sound, false, false, AUDIO_MODE_2D);
  AudioVoice loop = AudioPlay(sound, false, true, AUDIO_MODE_3D);
  ASSERT_NE(shot, 0u);
  ASSERT_NE(loop, 0u);
  EXPECT_TRUE(AudioVoiceValid(shot));
  EXPECT_TRUE(WaitFor(AudioVoiceValid, shot, false, 2000)) << "a 0.1 s one-shot never ended";
  EXPECT_TRUE(AudioVoiceValid(loop));
  AudioVoiceStop(loop);
  EXPECT_FALSE(AudioVoiceValid(loop));
}

TEST_P(AudioDevice, PausedStartIsHeldUntilResumed) {
  AudioVoice v = AudioPlay(sound, true, false, AUDIO_MODE_2D);
  bool paused = false;
  ASSERT_TRUE(AudioVoiceGetPaused(v, &paused));
  EXPECT_TRUE(paused);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(AudioVoiceValid(v)) << "a paused voice must not run out";
  AudioVoiceSetPaused(v, false);
  ASSERT_TRUE(AudioVoiceGetPaused(v, &paused));
  EXPECT_FALSE(paused);
  AudioVoiceSetPaused(v, true);
  ASSERT_TRUE(AudioVoiceGetPaused(v, &paused));
  EXPECT_TRUE(paused);
}

TEST_P(AudioDevice, StaleHandlesDoNothingAfterTheVoiceIsReused) {
  // Four voices, five loops: the fifth takes the oldest voice.
  AudioVoice v[5];
  for (AudioVoice& h : v) h = AudioPlay(sound, false, true, AUDIO_MODE_2D);
  EXPECT_FALSE(AudioVoiceValid(v[0]));
  EXPECT_EQ(v[0] & 0x3FF, v[4] & 0x3FF) << "the oldest voice is the one reused";
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(AudioVoiceValid(v[i]));
  // Every operation through the stale handle leaves the new owner alone.
  AudioVoiceSetVolume(v[0], 0.25f);
  AudioVoiceSetFrequency(v[0], 1000.0f);
  AudioVoiceSetPaused(v[0], true);
  AudioVoiceStop(v[0]);
  float volume = 0.0f, hz = 0.0f;
  bool paused = true;
  EXPECT_FALSE(AudioVoiceGetVolume(v[0], &volume));
  ASSERT_TRUE(AudioVoiceGetVolume(v[4], &volume));
  ASSERT_TRUE(AudioVoiceGetFrequency(v[4], &hz));
  ASSERT_TRUE(AudioVoiceGetPaused(v[4], &paused));
  EXPECT_EQ(volume, 1.0f);
  EXPECT_EQ(hz, 44100.0f);
  EXPECT_FALSE(paused);
  EXPECT_TRUE(AudioVoiceValid(v[4]));
  // A paused start on a reused voice is held, then plays.
  AudioVoice p = AudioPlay(sound, true, true, AUDIO_MODE_2D);
  EXPECT_TRUE(AudioVoiceGetPaused(p, &paused));
  EXPECT_TRUE(paused);
  AudioVoiceSetPaused(p, false);
  EXPECT_TRUE(AudioVoiceGetPaused(p, &paused));
  EXPECT_FALSE(paused);
  // Handle 0 and made-up handles name nothing.
  EXPECT_FALSE(AudioVoiceValid(0));
  EXPECT_FALSE(AudioVoiceValid(0xFFFFFFFFu));
}

TEST_P(AudioDevice, ABurstOfOneShotsLeavesTheLoopsThatAreHeard) {
  // Four voices: two loops heard, one loop at volume 0 and a long one-shot
  // (the engines, a producer outside its envelope, a contact). A burst of
  // one-shots (a crash) takes the silent loop's voice, then the one-shots'
  // own, oldest first; the loops that are heard keep playing.
  std::vector<int16_t> pcm = Sine(44100 * 5, 1, 441.0, 44100, 0.5);  // 5 s
  AudioSound* longShot = AudioSoundFromPCM(pcm.data(), int(pcm.size()), 1, 44100, nullptr);
  ASSERT_NE(longShot, nullptr);
  const AudioVoice heard[2] = {AudioPlay(sound, false, true, AUDIO_MODE_3D),
                               AudioPlay(sound, false, true, AUDIO_MODE_3D)};
  const AudioVoice silent = AudioPlay(sound, false, true, AUDIO_MODE_3D);
  AudioVoiceSetVolume(silent, 0.0f);
  const AudioVoice shot = AudioPlay(longShot, false, false, AUDIO_MODE_3D);
  AudioVoice burst[6];
  for (AudioVoice& b : burst) b = AudioPlay(longShot, false, false, AUDIO_MODE_3D);
  EXPECT_EQ(burst[0] & 0x3FF, silent & 0x3FF) << "the loop that is not heard goes first";
  EXPECT_EQ(burst[1] & 0x3FF, shot & 0x3FF) << "then the oldest one-shot";
  EXPECT_FALSE(AudioVoiceValid(silent));
  EXPECT_FALSE(AudioVoiceValid(shot));
  for (int i = 0; i < 4; i++) EXPECT_FALSE(AudioVoiceValid(burst[i])) << i;
  EXPECT_TRUE(AudioVoiceValid(burst[4]));
  EXPECT_TRUE(AudioVoiceValid(burst[5]));
  for (AudioVoice h : heard) EXPECT_TRUE(AudioVoiceValid(h));
  // A loop that lost its voice while heard waits for a spare one.
  EXPECT_FALSE(AudioVoiceReclaim(burst[0])) << "every voice is busy and heard";
  AudioVoiceSetVolume(burst[5], 0.0f);
  EXPECT_TRUE(AudioVoiceReclaim(burst[0])) << "a voice plays unheard";
  AudioVoiceSetVolume(burst[5], 1.0f);
  // With only loops that are heard, the quietest goes.
  AudioVoiceStop(burst[4]);
  AudioVoiceStop(burst[5]);
  const AudioVoice more[2] = {AudioPlay(sound, false, true, AUDIO_MODE_3D),
                              AudioPlay(sound, false, true, AUDIO_MODE_3D)};
  AudioVoiceSetVolume(heard[1], 0.2f);
  const AudioVoice last = AudioPlay(sound, false, true, AUDIO_MODE_3D);
  EXPECT_EQ(last & 0x3FF, heard[1] & 0x3FF);
  EXPECT_TRUE(AudioVoiceValid(heard[0]));
  for (AudioVoice h : more) EXPECT_TRUE(AudioVoiceValid(h));
  // A one-shot that took the loop that was heard keeps its voice for it:
  // once the one-shot ends another lost loop does not get that voice, the
  // loop that lost it does.
  AudioVoiceSetVolume(last, 0.3f);
  const AudioVoice shot2 = AudioPlay(longShot, false, false, AUDIO_MODE_3D);
  EXPECT_EQ(shot2 & 0x3FF, last & 0x3FF) << "the quietest loop is taken";
  EXPECT_FALSE(AudioVoiceValid(last));
  AudioVoiceStop(shot2);
  EXPECT_FALSE(AudioVoiceReclaim(heard[1])) << "kept for the loop that lost it";
  ASSERT_TRUE(AudioVoiceReclaim(last));
  const AudioVoice back = AudioPlay(sound, true, true, AUDIO_MODE_3D);
  EXPECT_EQ(back & 0x3FF, last & 0x3FF);
  AudioSoundFree(longShot);
}

TEST_P(AudioDevice, TheLoopsHeardLoudestHoldTheVoices) {
  // No roll-off: a full pool of equal engine loops far away and the crowd's
  // loop beside the listener. The crowd loses its voice to a contact and
  // the spare voice goes to another engine; each update every loop's owner
  // asks for its voice back as the session's producers do. The crowd, heard
  // louder (nearer) than every engine, gets a voice back at once and keeps
  // it; engines about as loud never trade voices.
  AudioSetListenerFactors(1.0f, 1.0f, 0.0f);
  const float origin[3] = {0, 0, 0};
  AudioSetListener(origin, nullptr, nullptr, nullptr);
  struct Loop {
    AudioVoice h = 0;
    float volume = 1.0f;
    float position[3] = {0, 0, 0};
  };
  int plays = 0;
  auto start = [&](Loop& l) {
    l.h = AudioPlay(sound, false, true, AUDIO_MODE_3D);
    ++plays;
  };
  auto update = [&](std::vector<Loop>& loops) {
    AudioSetListener(origin, nullptr, nullptr, nullptr);
    for (Loop& l : loops) {
      if (!AudioVoiceValid(l.h) && AudioVoiceReclaim(l.h)) start(l);
      AudioVoiceSetVolume(l.h, l.volume);
      AudioVoiceSet3D(l.h, l.position, nullptr);
    }
  };
  std::vector<Loop> loops(9);
  Loop& crowd = loops.back();
  crowd.volume = 0.99f;
  crowd.position[0] = 3.0f;
  for (int i = 0; i < 8; ++i) {
    loops[size_t(i)].position[0] = 300.0f + float(i);  // within the margin of one another
    loops[size_t(i)].position[2] = float(i % 3);
  }
  start(crowd);
  update(loops);
  for (int i = 0; i < 8; ++i) start(loops[size_t(i)]);
  update(loops);
  EXPECT_TRUE(AudioVoiceValid(crowd.h)) << "new engine loops take far engines' voices";
  // The crowd, turned down for a moment, is the quietest loop: a burst of
  // contacts takes its voice (then the contacts' own); once they end, new
  // engine loops take the voices that were spare.
  AudioVoiceSetVolume(crowd.h, 0.05f);
  std::vector<int16_t> pcm = Sine(44100 * 5, 1, 441.0, 44100, 0.5);
  AudioSound* longShot = AudioSoundFromPCM(pcm.data(), int(pcm.size()), 1, 44100, nullptr);
  ASSERT_NE(longShot, nullptr);
  std::vector<AudioVoice> burst;
  for (int i = 0; i < 4; ++i) burst.push_back(AudioPlay(longShot, false, false, AUDIO_MODE_3D));
  EXPECT_FALSE(AudioVoiceValid(crowd.h));
  for (AudioVoice b : burst) AudioVoiceStop(b);
  int restarted = 0;
  for (Loop& l : loops)
    if (&l != &crowd && !AudioVoiceValid(l.h) && restarted < AudioVoiceCount()) {
      start(l);
      ++restarted;
    }
  EXPECT_FALSE(AudioVoiceValid(crowd.h));
  // Within a few updates the crowd plays again, and then it keeps its voice
  // and nothing changes hands.
  int updates = 0;
  while (!AudioVoiceValid(crowd.h) && updates < 3) {
    update(loops);
    ++updates;
  }
  EXPECT_TRUE(AudioVoiceValid(crowd.h)) << "after " << updates << " updates";
  for (int i = 0; i < 2; ++i) update(loops);
  const int settled = plays;
  for (int i = 0; i < 30; ++i) {
    update(loops);
    EXPECT_TRUE(AudioVoiceValid(crowd.h)) << i;
  }
  EXPECT_EQ(plays, settled) << "no voice changes hands among loops about as loud";
  int held = 0;
  for (const Loop& l : loops) held += AudioVoiceValid(l.h) ? 1 : 0;
  EXPECT_EQ(held, AudioVoiceCount());
  // A lost engine that comes near is heard louder than the far ones: it
  // takes one of their voices.
  Loop* lost = nullptr;
  for (Loop& l : loops)
    if (!AudioVoiceValid(l.h)) lost = &l;
  ASSERT_NE(lost, nullptr);
  lost->position[0] = 10.0f;
  update(loops);
  update(loops);
  EXPECT_TRUE(AudioVoiceValid(lost->h));
  EXPECT_TRUE(AudioVoiceValid(crowd.h));
  AudioSoundFree(longShot);
}

TEST_P(AudioDevice, VoiceSettingsAreKeptAndClamped) {
  AudioVoice v = AudioPlay(sound, false, true, AUDIO_MODE_2D);
  float f = 0.0f;
  AudioVoiceSetVolume(v, 0.5f);
  ASSERT_TRUE(AudioVoiceGetVolume(v, &f));
  EXPECT_EQ(f, 0.5f);
  AudioVoiceSetVolume(v, -1.0f);
  AudioVoiceGetVolume(v, &f);
  EXPECT_EQ(f, 0.0f);
  AudioVoiceSetVolume(v, NAN);
  AudioVoiceGetVolume(v, &f);
  EXPECT_EQ(f, 0.0f);
  AudioVoiceSetFrequency(v, 22050.0f);
  AudioVoiceGetFrequency(v, &f);
  EXPECT_EQ(f, 22050.0f);
  AudioVoiceMode mode = AUDIO_MODE_2D;
  AudioVoiceSetMode(v, AUDIO_MODE_3D_HEAD_RELATIVE);
  ASSERT_TRUE(AudioVoiceGetMode(v, &mode));
  EXPECT_EQ(mode, AUDIO_MODE_3D_HEAD_RELATIVE);
  const float pos[3] = {3, 0, -4}, vel[3] = {1, 0, 0};
  AudioVoiceSet3D(v, pos, vel);
  AudioVoiceSetSpread(v, 90.0f);
  AudioVoiceSetPanLevel(v, 0.0f);
  const float mix[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  AudioVoiceSetSpeakerMix(v, mix);
  EXPECT_TRUE(AudioVoiceValid(v));
}

TEST_P(AudioDevice, ReverbPresetsSelectAndRefuseOutOfRange) {
  for (int p = 0; p < AUDIO_REVERB_PRESETS; ++p) {
    EXPECT_TRUE(AudioSetReverb(p)) << AudioReverbName(p);
    EXPECT_EQ(AudioGetReverb(), p);
  }
  EXPECT_FALSE(AudioSetReverb(AUDIO_REVERB_PRESETS));
  EXPECT_FALSE(AudioSetReverb(-1));
  EXPECT_EQ(AudioGetReverb(), AUDIO_REVERB_PRESETS - 1);
  EXPECT_STREQ(AudioReverbName(0), "off");
  EXPECT_STREQ(AudioReverbName(26), "psychotic");
}

// The listener's Doppler scale, distance factor and roll-off reach OpenAL:
// its Doppler factor and speed of sound, and every 3-D voice's roll-off
// (a flat voice keeps none); they outlive the device like the volume.
TEST_P(AudioDevice, ListenerFactorsReachOpenAL) {
  AudioVoice placed = AudioPlay(sound, false, true, AUDIO_MODE_3D);
  AudioVoice flat = AudioPlay(sound, false, true, AUDIO_MODE_2D);
  ASSERT_NE(placed, 0u);
  ASSERT_NE(flat, 0u);
  struct {
    float doppler, distance, rolloff;
  } cases[] = {{0, 1, 0}, {1, 1, 0.5f}, {2, 3.28f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doppler * 100 + c.distance * 10 + c.rolloff);
    AudioSetListenerFactors(c.doppler, c.distance, c.rolloff);
    float d = -1, f = -1, r = -1, voice = -1;
    ASSERT_TRUE(AudioGetListenerFactors(&d, &f, &r));
    EXPECT_FLOAT_EQ(d, c.doppler);
    EXPECT_NEAR(f, c.distance, 1e-4f);
    EXPECT_FLOAT_EQ(r, c.rolloff);
    ASSERT_TRUE(AudioVoiceGetRolloff(placed, &voice));
    EXPECT_FLOAT_EQ(voice, c.rolloff);
    ASSERT_TRUE(AudioVoiceGetRolloff(flat, &voice));
    EXPECT_FLOAT_EQ(voice, 0);
  }
  // Nonsense keeps the old values.
  AudioSetListenerFactors(NAN, 0, INFINITY);
  float d = -1, f = -1, r = -1;
  ASSERT_TRUE(AudioGetListenerFactors(&d, &f, &r));
  EXPECT_FLOAT_EQ(d, 2);
  EXPECT_NEAR(f, 3.28f, 1e-4f);
  EXPECT_FLOAT_EQ(r, 1);
  AudioClose();
  EXPECT_FALSE(AudioGetListenerFactors(&d, &f, &r));
  AudioSettings st;
  st.output = GetParam();
  ASSERT_NE(AudioOpen(st), AUDIO_CLOSED);
  ASSERT_TRUE(AudioGetListenerFactors(&d, &f, &r));
  EXPECT_FLOAT_EQ(d, 2);
  EXPECT_NEAR(f, 3.28f, 1e-4f);
  AudioSetListenerFactors(1, 1, 1);
}

TEST_P(AudioDevice, MasterVolumeIsClampedAndOutlivesTheDevice) {
  AudioSetMasterVolume(0.25f);
  EXPECT_FLOAT_EQ(AudioGetMasterVolume(), 0.25f);
  AudioSetMasterVolume(3.0f);
  EXPECT_FLOAT_EQ(AudioGetMasterVolume(), 1.0f);
  AudioSetMasterVolume(0.5f);
  AudioClose();
  AudioSettings st;
  st.output = GetParam();
  ASSERT_NE(AudioOpen(st), AUDIO_CLOSED);
  EXPECT_FLOAT_EQ(AudioGetMasterVolume(), 0.5f);
  AudioSetMasterVolume(1.0f);
}

TEST_P(AudioDevice, DistortionAndFlangerSwitchOnWithTheirValuesAndGoWithTheDevice) {
  ASSERT_TRUE(AudioEffectsAvailable());
  float level = -1;
  EXPECT_FALSE(AudioGetDistortion(&level));  // off after opening
  EXPECT_TRUE(AudioSetDistortion(true, 0.7f));
  ASSERT_TRUE(AudioGetDistortion(&level));
  EXPECT_FLOAT_EQ(level, 0.7f);
  EXPECT_TRUE(AudioSetDistortion(true, 5.0f));  // clamped
  AudioGetDistortion(&level);
  EXPECT_FLOAT_EQ(level, 1.0f);

  AudioFlange f;
  f.dryMix = 0.3f;
  f.wetMix = 0.6f;
  f.depth = 0.8f;
  f.rate = 0.2f;
  EXPECT_TRUE(AudioSetFlange(true, f));
  AudioFlange got;
  ASSERT_TRUE(AudioGetFlange(&got));
  EXPECT_FLOAT_EQ(got.dryMix, 0.3f);
  EXPECT_FLOAT_EQ(got.wetMix, 0.6f);
  EXPECT_FLOAT_EQ(got.depth, 0.8f);
  EXPECT_FLOAT_EQ(got.rate, 0.2f);
  // Voices started while the units are on play through them.
  AudioVoice v = AudioPlay(sound, false, true, AUDIO_MODE_2D);
  EXPECT_TRUE(AudioVoiceValid(v));
  EXPECT_TRUE(AudioSetFlange(false, f));
  EXPECT_FALSE(AudioGetFlange(&got));
  EXPECT_TRUE(AudioSetDistortion(false, 0));
  EXPECT_FALSE(AudioGetDistortion(&level));

  AudioSetDistortion(true, 0.5f);
  AudioClose();
  EXPECT_FALSE(AudioEffectsAvailable());
  EXPECT_FALSE(AudioSetDistortion(true, 0.5f));
  AudioSettings st;
  st.output = GetParam();
  ASSERT_NE(AudioOpen(st), AUDIO_CLOSED);
  EXPECT_FALSE(AudioGetDistortion(&level));
}

TEST_P(AudioDevice, FreeingASoundStopsItsVoices) {
  std::vector<int16_t> pcm = Sine(100, 2, 100.0, 8000, 0.1);
  AudioSound* other = AudioSoundFromPCM(pcm.data(), 100, 2, 8000, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(AudioSoundChannels(other), 2);
  AudioVoice v = AudioPlay(other, false, true, AUDIO_MODE_2D);
  EXPECT_TRUE(AudioVoiceValid(v));
  AudioSoundFree(other);
  EXPECT_FALSE(AudioVoiceValid(v));
}

TEST_P(AudioDevice, StaticBuffersPlayStopAndRewind) {
  std::vector<int16_t> pcm = Sine(22050, 2, 300.0, 22050, 0.2);
  std::string err;
  AudioBuffer* b = AudioBufferCreate(pcm.data(), int(pcm.size() * 2), 2, 22050, 16, &err);
  ASSERT_NE(b, nullptr) << err;
  EXPECT_TRUE(AudioBufferPlay(b, true));
  EXPECT_TRUE(AudioBufferIsPlaying(b));
  AudioBufferSetGain(b, 0.5f);
  AudioBufferSetFrequency(b, 44100.0f);
  AudioBufferSet3D(b, nullptr, nullptr, true, 1.0f, 100.0f);
  AudioBufferRewind(b);
  EXPECT_TRUE(AudioBufferIsPlaying(b)) << "rewinding a playing buffer keeps it playing";
  AudioBufferStop(b);
  EXPECT_FALSE(AudioBufferIsPlaying(b));
  AudioBufferFree(b);
  // Formats the layer does not take.
  EXPECT_EQ(AudioBufferCreate(pcm.data(), 3, 2, 22050, 16, &err), nullptr);
  EXPECT_EQ(AudioBufferCreate(pcm.data(), 4, 3, 22050, 16, &err), nullptr);
  EXPECT_EQ(AudioBufferCreate(pcm.data(), 4, 1, 22050, 12, &err), nullptr);
}

TEST(AudioDecode, ReadsWavOggAndFlac) {
  testkit::TempDir dir;
  AudioSettings st;
  ASSERT_NE(AudioOpen(st), AUDIO_CLOSED);
  std::vector<int16_t> pcm = Sine(8000, 2, 440.0, 16000, 0.5);
  struct Case {
    const char* name;
    int format;
  } cases[] = {{"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
               {"a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
               {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}};
  for (const Case& c : cases) {
    std::string path = dir.file(c.name);
    ASSERT_TRUE(WriteSound(path, c.format, 2, 16000, pcm)) << c.name;
    std::string err;
    AudioSound* s = AudioSoundLoad(path.c_str(), &err);
    ASSERT_NE(s, nullptr) << c.name << ": " << err;
    EXPECT_EQ(AudioSoundFrames(s), 8000) << c.name;
    EXPECT_EQ(AudioSoundRate(s), 16000) << c.name;
    EXPECT_EQ(AudioSoundChannels(s), 2) << c.name;
    AudioSoundFree(s);
  }
  std::string err;
  EXPECT_EQ(AudioSoundLoad(dir.file("missing.wav").c_str(), &err), nullptr);
  EXPECT_FALSE(err.empty());
  const char junk[] = "RIFF\x10\0\0\0WAVEjunkjunk";
  EXPECT_EQ(AudioSoundFromMemory(junk, sizeof(junk), &err), nullptr);
  AudioClose();
}

TEST(AudioDecode, SoundsOfAClosedDeviceAreInert) {
  ASSERT_NE(AudioOpen(AudioSettings()), AUDIO_CLOSED);
  std::vector<int16_t> pcm = Sine(100, 1, 100.0, 8000, 0.1);
  AudioSound* s = AudioSoundFromPCM(pcm.data(), 100, 1, 8000, nullptr);
  ASSERT_NE(s, nullptr);
  AudioVoice v = AudioPlay(s, false, true, AUDIO_MODE_2D);
  EXPECT_TRUE(AudioVoiceValid(v));
  AudioClose();
  EXPECT_FALSE(AudioVoiceValid(v));
  ASSERT_NE(AudioOpen(AudioSettings()), AUDIO_CLOSED);
  EXPECT_EQ(AudioPlay(s, false, false, AUDIO_MODE_2D), 0u) << "a sound of the old device cannot play";
  AudioSoundFree(s);
  AudioClose();
  std::string err;
  EXPECT_EQ(AudioSoundFromPCM(pcm.data(), 100, 1, 8000, &err), nullptr);
}

// The speaker voice on the silent device of each layout (what reaches each
// speaker is checked through the wave writer by the speaker test's own
// tests): its channels, a missing file, levels of any value, and the
// device's close taking its sources.
TEST(AudioSpeakerVoice, OpensOnEveryLayoutAndGoesWithTheDevice) {
  testkit::TempDir dir;
  const std::string path = dir.file("tone.wav");
  ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, Sine(800, 2, 400.0, 8000, 0.5)));
  EXPECT_EQ(AudioOutputChannels(), 0) << "closed";
  for (int speakers : {1, 2, 4, 6, 7, 8}) {
    SCOPED_TRACE(speakers);
    AudioSettings st;
    st.output = "nosound";
    st.speakers = speakers;
    ASSERT_EQ(AudioOpen(st), AUDIO_SILENT);
    EXPECT_EQ(AudioOutputChannels(), speakers);
    EXPECT_EQ(AudioSpeakerVoiceMissing(), "");
    std::string err;
    EXPECT_EQ(AudioSpeakerVoiceOpen(dir.file("missing.wav").c_str(), &err), nullptr);
    EXPECT_FALSE(err.empty());
    AudioSpeakerVoice* v = AudioSpeakerVoiceOpen(path.c_str(), &err);
    ASSERT_NE(v, nullptr) << err;
    const float odd[8] = {1, -1, 2, NAN, 0.5f, 1, 1, 1};
    AudioSpeakerVoiceSetLevels(v, odd);
    AudioSpeakerVoiceSetLevels(v, nullptr);
    if (speakers == 2) {
      AudioClose();  // the device takes the voice's sources
      AudioSpeakerVoiceSetLevels(v, odd);
      AudioSpeakerVoiceFree(v);
      continue;
    }
    AudioSpeakerVoiceFree(v);
    AudioClose();
  }
  AudioSpeakerVoiceFree(nullptr);
  EXPECT_EQ(AudioSpeakerVoiceMissing(), "an open audio device");
}
