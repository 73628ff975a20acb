// Engine audio on the null backend: samples shared by name, the producer
// list, the envelope and the pitch rule.
#include <engine/session/vaudio.h>
#include <engine/session/vaudioproducer.h>
#include <engine/session/vaudiosample.h>
#include <engine/session/vmanager.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qinfo.h>
#include <tessel/qsample.h>
#include <tessel/qsamplechannel.h>

#include <platform/audio.h>

#include "support/testwav.h"

namespace {

using testsupport::WriteWav;

class VAudioTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{true};
  VManager* m = nullptr;
  void Start(const char* ini) {
    std::ofstream("vorta.ini") << ini;
    WriteWav("engine.wav");
    WriteWav("Engine2.wav");
    m = new VManager(1);
    m->Create();
  }
  void TearDown() override { delete m; }
};

}  // namespace

TEST_F(VAudioTest, ProducersOfOneFileShareOneSample) {
  Start("audio\n{\n  enable=1\n}\n");
  VAudio* a = m->GetAudio();
  ASSERT_NE(a, nullptr);
  auto* p1 = new VAudioProducer("engine.wav");
  auto* p2 = new VAudioProducer("engine.wav");
  auto* p3 = new VAudioProducer("ENGINE.wav");  // another name: another sample (it does not load)
  EXPECT_EQ(p1->GetSample(), p2->GetSample());
  EXPECT_NE(p1->GetSample(), p3->GetSample());
  EXPECT_EQ(p1->GetSample()->GetRefCount(), 2);
  EXPECT_EQ(a->GetSampleCount(), 2);
  EXPECT_EQ(a->GetProducerCount(), 3);
  p1->Play();
  p1->SetVolume(0.5f);
  for (VAudioProducer* p : {p1, p2, p3}) {
    p->Destroy();
    delete p;
  }
  EXPECT_EQ(a->GetProducerCount(), 0);
  EXPECT_EQ(a->GetSampleCount(), 0);
}

TEST_F(VAudioTest, EnvelopeGivesVolumeAndFactor) {
  Start("snd\n{\n  min=1000\n  max=3000\n  attack=500\n  decay=1000\n}\n");
  VAudioProducer p("engine.wav");
  p.Load(m->GetInfo(), "snd");
  EXPECT_FLOAT_EQ(p.natural, 2000);
  const struct {
    float x, volume, factor;
  } cases[] = {{750, 0.5f, 1}, {400, 0, 0}, {2000, 1, 1}, {3500, 0.5f, 1}, {4500, 0, 0}};
  for (const auto& c : cases) {
    float v = -1, f = -1;
    p.GetVolume(c.x, &v, &f);
    EXPECT_FLOAT_EQ(v, c.volume) << c.x;
    EXPECT_FLOAT_EQ(f, c.factor) << c.x;
  }
  VAudioProducer q("engine.wav");  // zero attack and decay cut off just outside
  float v, f;
  q.GetVolume(1.5f, &v, &f);
  EXPECT_FLOAT_EQ(v, 0);
  p.Destroy();
  q.Destroy();
}

TEST_F(VAudioTest, PitchFollowsTheOutputOrTheSampleRate) {
  Start("snd\n{\n  min=0\n  max=2000\n  natural=1000\n}\n");
  VAudioProducer p("engine.wav");
  p.Load(m->GetInfo(), "snd");
  // audio.frequency unset: the sample's own rate is the base.
  // audio.frequency unset: the sample's own rate (or 44100 Hz while it has
  // none) is the base, not the 1000 Hz floor.
  const int atNatural = p.GetFrequencyFor(1000);
  EXPECT_GE(atNatural, 22050);
  EXPECT_EQ(p.GetFrequencyFor(2000), 2 * atNatural);
  EXPECT_EQ(p.GetFrequencyFor(1), 1000);  // the floor
  p.natural = 0;
  EXPECT_EQ(p.GetFrequencyFor(2000), 1000);
  p.Destroy();
}

TEST_F(VAudioTest, PitchWithAnOutputFrequency) {
  Start("audio\n{\n  frequency=48000\n}\n");
  VAudioProducer p("engine.wav");
  p.natural = 1000;
  EXPECT_EQ(p.GetFrequencyFor(500), 24000);
  p.Destroy();
}

// Values that read as no finite number give the defaults with a warning;
// a natural value beyond the int range, or a pitch near the top of it,
// stays in range.
TEST_F(VAudioTest, EnvelopeValuesThatAreNoNumberGiveTheDefaults) {
  Start(
      "snd\n{\n  volume=nan\n  min=-inf\n  max=inf\n  attack=1e40\n  decay=NAN\n}\n"
      "big\n{\n  min=3e38\n  max=3e38\n}\n"
      "far\n{\n  natural=1e-30\n}\n");
  ReportCapture rep;
  VAudioProducer p("engine.wav");
  ASSERT_TRUE(p.GetSample());
  p.Load(m->GetInfo(), "snd");
  EXPECT_EQ(p.volume, 1.0f);
  EXPECT_EQ(p.min, 0.0f);
  EXPECT_EQ(p.max, 100000.0f);
  EXPECT_EQ(p.attack, 0.0f);
  EXPECT_EQ(p.decay, 0.0f);
  EXPECT_EQ(p.natural, 50000.0f);
  EXPECT_EQ(p.GetSample()->GetNaturalFrequency(), 50000);
  EXPECT_TRUE(rep.Reported("VAudioProducer:Load(); snd.volume is not a finite number; using 1"));
  EXPECT_TRUE(rep.Reported("VAudioProducer:Load(); snd.max is not a finite number; using 100000"));
  EXPECT_TRUE(rep.Reported("VAudioProducer:Load(); snd.attack is not a finite number; using 0"));
  // Large finite ends: the middle is taken without overflowing, and the
  // sample's integer natural frequency stops at the int range.
  p.Load(m->GetInfo(), "big");
  EXPECT_EQ(p.natural, 3e38f);
  EXPECT_EQ(p.GetSample()->GetNaturalFrequency(), INT_MAX);
  EXPECT_EQ(p.GetFrequencyFor(1), 1000);
  p.Load(m->GetInfo(), "far");
  EXPECT_EQ(p.GetFrequencyFor(1000), INT_MAX);
  EXPECT_EQ(p.GetFrequencyFor(std::nanf("")), 1000);
  EXPECT_EQ(p.GetFrequencyFor(-1000), 1000);
  p.SetVolume(std::nanf(""));
  p.SetVolume(1e30f);
  p.Destroy();
}

TEST_F(VAudioTest, ReleaseUnderflowAndFullSampleTable) {
  Start("");
  VAudio* a = m->GetAudio();
  ReportCapture rc;
  VAudioSample s;
  s.Release();
  EXPECT_TRUE(rc.Reported("VAudioSample:Release(); reference count underflow"));
  for (int i = 0; i < VAudio::MAX_SAMPLE; i++) a->GetSample(("s" + std::to_string(i) + ".wav").c_str());
  VAudioSample* first = a->GetSampleSlot(0);
  EXPECT_EQ(a->GetSample("one-too-many.wav"), first);
  EXPECT_TRUE(rc.Reported("VAudio:GetSample(one-too-many.wav); out of sample space (max=250)"));
}

TEST_F(VAudioTest, MasterVolumeAndEffectUnitsReachTheOutput) {
  Start(
      "audio\n{\n  enable=1\n  type=nosound\n  mastervolume=128\n"
      "  distortion=1\n  {\n    level=0.3\n  }\n"
      "  flange=1\n  {\n    drymix=0.4\n    wetmix=0.6\n    depth=0.9\n    rate=0.2\n  }\n}\n");
  VAudio* a = m->GetAudio();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetMasterVolume(), 128);
  EXPECT_NEAR(QSampleGetMasterVolume(), 128 / 255.0f, 1e-5);
  ASSERT_TRUE(platform::AudioEffectsAvailable());
  EXPECT_TRUE(a->HasDistortion());
  EXPECT_TRUE(a->HasFlange());
  float level = 0;
  ASSERT_TRUE(platform::AudioGetDistortion(&level));
  EXPECT_FLOAT_EQ(level, 0.3f);
  platform::AudioFlange f;
  ASSERT_TRUE(platform::AudioGetFlange(&f));
  EXPECT_FLOAT_EQ(f.dryMix, 0.4f);
  EXPECT_FLOAT_EQ(f.wetMix, 0.6f);
  EXPECT_FLOAT_EQ(f.depth, 0.9f);
  EXPECT_FLOAT_EQ(f.rate, 0.2f);

  // Muting without storing, then the console's volume.
  SetMasterVolume(0);
  EXPECT_FLOAT_EQ(QSampleGetMasterVolume(), 0.0f);
  EXPECT_EQ(a->GetMasterVolume(), 128);
  a->SetMasterVolume(255);
  EXPECT_FLOAT_EQ(QSampleGetMasterVolume(), 1.0f);
  EXPECT_EQ(a->GetMasterVolume(), 255);

  // Tear-down closes the output.
  delete m;
  m = nullptr;
  EXPECT_EQ(platform::AudioKind(), platform::AUDIO_CLOSED);
}

TEST_F(VAudioTest, NoEffectUnitsUnlessAskedFor) {
  Start("audio\n{\n  enable=1\n  type=nosound\n}\n");
  EXPECT_FALSE(m->GetAudio()->HasDistortion());
  EXPECT_FALSE(m->GetAudio()->HasFlange());
  EXPECT_FALSE(platform::AudioGetDistortion(nullptr));
  EXPECT_FALSE(platform::AudioGetFlange(nullptr));
}

namespace {
bool g_carAsked = false;
bool CarAt(const VCar* car, float position[3], float velocity[3]) {
  g_carAsked = car != nullptr;
  for (int i = 0; i < 3; i++) {
    position[i] = float(i + 1);
    velocity[i] = 0;
  }
  return true;
}
}  // namespace

TEST_F(VAudioTest, PlayOnCarPlacesTheSoundAtTheCarAndCopesWithoutOne) {
  Start("audio\n{\n  enable=1\n  type=nosound\n}\n");
  VAudioProducer p("engine.wav");
  p.SetLoop(false);
  // No car (and no car code yet): played at full volume, unplaced.
  m->GetAudio()->PlayOnCar(&p, nullptr);
  EXPECT_EQ(p.GetChannel()->GetVolume(), 255);
  EXPECT_TRUE(p.GetChannel()->IsPlaying());
  m->GetAudio()->PlayOnCar(nullptr, nullptr);  // nothing to play: nothing happens

  VAudio::SetCarMotionHook(CarAt);
  g_carAsked = false;
  auto* car = reinterpret_cast<VCar*>(&p);  // only passed through to the hook
  m->GetAudio()->PlayOnCar(&p, car);
  EXPECT_TRUE(g_carAsked);
  EXPECT_EQ(p.GetChannel()->GetVolume(), 255);
  VAudio::SetCarMotionHook(nullptr);
  p.Destroy();
}

TEST_F(VAudioTest, ALoopThatLostItsVoiceStartsAgainOnceItIsToBeHeard) {
  // Two voices: a loop outside its envelope (volume 0) loses its voice to
  // the second of two contacts; it is silent while it stays at 0, and once
  // it is to be heard it plays again as soon as a voice is spare.
  Start("audio\n{\n  enable=1\n  voices=2\n}\n");
  auto* loop = new VAudioProducer("engine.wav");
  loop->SetLoop(true);
  loop->Play();
  loop->SetVolume(0);
  const uint32_t first = loop->GetChannel()->GetChannel();
  ASSERT_TRUE(loop->GetChannel()->IsPlaying());
  std::vector<int16_t> pcm(44100 * 5, 1000);  // 5 s
  platform::AudioSound* contact = platform::AudioSoundFromPCM(pcm.data(), int(pcm.size()), 1, 44100, nullptr);
  ASSERT_NE(contact, nullptr);
  ASSERT_NE(platform::AudioPlay(contact, false, false, platform::AUDIO_MODE_3D), 0u);
  const platform::AudioVoice second = platform::AudioPlay(contact, false, false, platform::AUDIO_MODE_3D);
  ASSERT_NE(second, 0u);
  EXPECT_FALSE(loop->GetChannel()->IsPlaying()) << "the contact took the silent loop's voice";
  loop->SetVolume(0);
  EXPECT_FALSE(loop->GetChannel()->IsPlaying());
  // Both voices play contacts that are heard: the loop (never heard before
  // it lost its voice) waits for one.
  loop->SetVolume(0.5f);
  EXPECT_FALSE(loop->GetChannel()->IsPlaying());
  platform::AudioVoiceStop(second);
  loop->SetVolume(0.5f);
  EXPECT_TRUE(loop->GetChannel()->IsPlaying());
  EXPECT_NE(loop->GetChannel()->GetChannel(), first);
  float volume = 0;
  ASSERT_TRUE(platform::AudioVoiceGetVolume(loop->GetChannel()->GetChannel(), &volume));
  EXPECT_NEAR(volume, 0.5f, 0.01f);
  // A one-shot that has been taken is not played again.
  auto* shot = new VAudioProducer("Engine2.wav");
  shot->SetLoop(false);
  shot->Play();
  if (shot->GetChannel()->GetChannel()) {
    platform::AudioVoiceStop(shot->GetChannel()->GetChannel());
    shot->SetVolume(1);
    EXPECT_FALSE(shot->GetChannel()->IsPlaying());
  }
  platform::AudioSoundFree(contact);
  for (VAudioProducer* p : {loop, shot}) {
    p->Destroy();
    delete p;
  }
}
