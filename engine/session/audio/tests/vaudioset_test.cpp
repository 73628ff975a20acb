// Audio sets on the null audio device: loading the numbered samples, the
// envelope and loudness rule, the pitch rule, placement at the owner car and
// the switch between 2-D and 3-D with the car's own cameras; the manager's
// surface and rain sets.
#include <engine/session/vaudio.h>
#include <engine/session/vaudioproducer.h>
#include <engine/session/vaudiosample.h>
#include <engine/session/vaudioset.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <filesystem>
#include <fstream>
#include <string>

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

class VAudiosetTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{true};
  VManager* m = nullptr;
  // The main settings: audio on, and the given sets inside its tree.
  void Start(const std::string& sets) {
    std::ofstream("vorta.ini") << "audio\n{\n  enable=1\n" << sets << "}\n";
    std::filesystem::create_directories("data/audio");
    WriteWav("data/audio/low.wav");
    WriteWav("data/audio/high.wav");
    m = new VManager(1);
    m->Create();
  }
  void TearDown() override { delete m; }

  static float VoiceVolume(const VAudioProducer* p) {
    float v = -1;
    platform::AudioVoiceGetVolume(p->GetChannel()->GetChannel(), &v);
    return v;
  }
  static float VoiceFrequency(const VAudioProducer* p) {
    float hz = -1;
    platform::AudioVoiceGetFrequency(p->GetChannel()->GetChannel(), &hz);
    return hz;
  }
  static platform::AudioVoiceMode VoiceMode(const VAudioProducer* p) {
    platform::AudioVoiceMode mode = platform::AUDIO_MODE_3D_HEAD_RELATIVE;
    platform::AudioVoiceGetMode(p->GetChannel()->GetChannel(), &mode);
    return mode;
  }
};

// Two producers over adjacent ranges: low 0..2000 rpm fading out over 1000,
// high 3000..8000 fading in over 1000.
const char* const kEngineSet =
    "engine\n{\n  volume=0.8\n  pitch_scale=1\n  pitch_offset=0\n"
    "  smp0\n  {\n    sample=LOW.WAV\n    min=0\n    max=2000\n    decay=1000\n    natural=1000\n  }\n"
    "  smp1\n  {\n    sample=high.wav\n    min=3000\n    max=8000\n    attack=1000\n    natural=5000\n  "
    "}\n}\n";

}  // namespace

TEST_F(VAudiosetTest, LoadsNumberedSamplesUntilTheFirstGap) {
  std::string fullSet = "full\n{\n";
  for (int i = 0; i <= 10; i++) fullSet += "smp" + std::to_string(i) + "\n{\nsample=low.wav\n}\n";
  Start("gap\n{\nsmp0\n{\nsample=low.wav\n}\nsmp2\n{\nsample=high.wav\n}\n}\n" + fullSet + "}\n");
  VAudioset gap(nullptr, "gap");
  EXPECT_FLOAT_EQ(gap.GetSmoothing(), 0.0001f);
  EXPECT_TRUE(gap.Load(m->GetInfo()));
  EXPECT_EQ(gap.GetProducerCount(), 1);
  EXPECT_FLOAT_EQ(gap.GetSmoothing(), 0.1f);
  EXPECT_FLOAT_EQ(gap.GetSetVolume(), 1.0f);
  EXPECT_FLOAT_EQ(gap.GetPitchScale(), 1.0f);
  EXPECT_FLOAT_EQ(gap.GetPitchOffset(), 0);

  // The list stops at smp9; an added eleventh is refused (and stays the
  // caller's).
  VAudioset full(nullptr, "full");
  full.Load(m->GetInfo());
  ASSERT_EQ(full.GetProducerCount(), VAudioset::MAX_PRODUCERS);
  ReportCapture cap;
  VAudioProducer extra("data/audio/low.wav");
  EXPECT_FALSE(full.AddProducer(&extra));
  EXPECT_TRUE(cap.Warned("VAudioset:AddProducer(); already full"));
  extra.Destroy();
}

TEST_F(VAudiosetTest, EnvelopesLoudnessAndPitchFollowTheValue) {
  Start(kEngineSet);
  VSceneCar car;
  car.position.Set(10, 2, 30);
  VAudioset set(&car, "engine");
  set.Load(m->GetInfo());
  ASSERT_EQ(set.GetProducerCount(), 2);
  VAudioProducer* low = set.GetProducer(0);
  VAudioProducer* high = set.GetProducer(1);
  ASSERT_NE(low->GetSample(), nullptr);
  // Loaded looping and silent, at the lowest pitch, spread over 90 degrees.
  EXPECT_FLOAT_EQ(VoiceFrequency(low), 1000);
  EXPECT_EQ(VoiceVolume(low), 0);

  // Loudness smooths towards its target by 0.1 a call.
  set.SetVolume(1);
  EXPECT_FLOAT_EQ(set.GetLoudness(), 0.1f);
  for (int i = 0; i < 200; i++) set.SetVolume(1);
  EXPECT_NEAR(set.GetLoudness(), 1, 1e-4f);

  const struct {
    float value;
    int lowVolume, highVolume;  // 0..255: loudness x envelope x 0.8
  } cases[] = {
      {1000, int(0.8f * 255), 0},                  // inside low only
      {2500, int(0.4f * 255), int(0.4f * 255)},    // half way out of low, half way into high
      {2200, int(0.64f * 255), int(0.16f * 255)},  // a fifth out of low, a fifth into high
      {3500, 0, int(0.8f * 255)},                  // high fully in, low past its decay
  };
  for (const auto& c : cases) {
    set.SetValue(c.value);
    set.Update();
    EXPECT_NEAR(low->GetChannel()->GetVolume(), c.lowVolume, 1) << c.value;
    EXPECT_NEAR(high->GetChannel()->GetVolume(), c.highVolume, 1) << c.value;
  }
  // Value 5000 equals high's natural value: with scale 1 and offset 0 it
  // plays at its recorded rate (the output frequency is not set). Low is outside its envelope: it is
  // silent and keeps the pitch it had.
  set.SetValue(1000);
  set.Update();
  const float lowPitch = VoiceFrequency(low);
  set.SetValue(5000);
  set.Update();
  EXPECT_FLOAT_EQ(VoiceFrequency(high), float(high->GetSample()->GetSample()->GetFrequency()));
  EXPECT_EQ(low->GetChannel()->GetVolume(), 0);
  EXPECT_FLOAT_EQ(VoiceFrequency(low), lowPitch);
  // Natural-rate mode: every producer at its recorded pitch.
  set.SetPitchMode(VAudioset::PITCH_NATURAL);
  set.SetValue(4000);
  set.Update();
  EXPECT_FLOAT_EQ(VoiceFrequency(high), float(high->GetSample()->GetSample()->GetFrequency()));
}

TEST_F(VAudiosetTest, ChannelsFollowTheOwnerAndItsCameras) {
  Start(kEngineSet);
  auto* car = new VSceneCar();
  VScene* scene = m->GetScene();
  ASSERT_TRUE(scene->AddCar(car));
  VAudioset set(car, "engine");
  set.SetFlags(VAudioset::ENVELOPED | VAudioset::IN_CAR);
  set.Load(m->GetInfo());
  for (int i = 0; i < 200; i++) set.SetVolume(1);
  set.SetValue(1000);
  ASSERT_EQ(set.GetProducerCount(), 2);
  VAudioProducer* low = set.GetProducer(0);
  set.Update();
  EXPECT_EQ(VoiceMode(low), platform::AUDIO_MODE_3D);
  scene->SetFocusCar(car);
  scene->SetCamMode(VScene::CAM_MODE_CAR);
  set.Update();
  EXPECT_EQ(VoiceMode(low), platform::AUDIO_MODE_2D);

  // Without an owner nothing plays through the update.
  VAudioset ownerless(nullptr, "engine");
  ownerless.Load(m->GetInfo());
  ASSERT_EQ(ownerless.GetProducerCount(), 2);
  for (int i = 0; i < 200; i++) ownerless.SetVolume(1);
  ownerless.SetValue(1000);
  ownerless.Update();
  EXPECT_EQ(VoiceVolume(ownerless.GetProducer(0)), 0);
  scene->RemoveCar(car);  // deletes it
}

TEST_F(VAudiosetTest, ManagerMakesSurfaceAndRainSets) {
  Start("grass\n{\nsmp0\n{\nsample=low.wav\n}\n}\nrain\n{\nsmp0\n{\nsample=high.wav\n}\n}\n");
  for (int k = 0; k < VManager::SURFACE_SOUND_SETS; k++) ASSERT_NE(m->GetSurfaceSoundSet(k), nullptr) << k;
  EXPECT_EQ(m->GetSurfaceSoundSet(10), nullptr);
  EXPECT_STREQ(m->GetSurfaceSoundSet(1)->GetName(), "grass");
  EXPECT_EQ(m->GetSurfaceSoundSet(1)->GetProducerCount(), 1);
  EXPECT_EQ(m->GetSurfaceSoundSet(0)->GetProducerCount(), 0);
  VAudioset* rain = m->GetRainSound();
  ASSERT_NE(rain, nullptr);
  ASSERT_EQ(rain->GetProducerCount(), 1);

  // The rain needs a car to follow: the first car becomes its owner, and
  // it is heard from the next frame. A car that leaves is forgotten.
  auto* car = new VSceneCar();
  m->UpdateRainSound(1);
  EXPECT_EQ(rain->GetOwner(), nullptr);
  ASSERT_TRUE(m->GetScene()->AddCar(car));
  m->UpdateRainSound(1);
  EXPECT_EQ(rain->GetOwner(), car);
  for (int i = 0; i < 100; i++) m->UpdateRainSound(1);
  EXPECT_GT(rain->GetProducer(0)->GetChannel()->GetVolume(), 200);
  m->GetSurfaceSoundSet(1)->SetOwner(car);
  m->GetScene()->RemoveCar(car);  // deletes it
  m->UpdateRainSound(1);
  m->UpdateSoundSets();
  EXPECT_EQ(rain->GetOwner(), nullptr);
  EXPECT_EQ(m->GetSurfaceSoundSet(1)->GetOwner(), nullptr);
  // This installation has no thunder samples: asking for one plays nothing.
  EXPECT_EQ(m->GetThunder(2), nullptr);
  m->PlayThunder(2);
  m->UpdateRainSound(0);
}

TEST_F(VAudiosetTest, ThunderAskedInTheStepPlaysAtTheNextFrame) {
  std::filesystem::create_directories("data/audio");
  for (int n = 1; n <= VManager::THUNDER_SAMPLES; n++)
    WriteWav("data/audio/thunder" + std::to_string(n) + ".wav");
  Start("");
  VAudioProducer* t3 = m->GetThunder(3);
  ASSERT_NE(t3, nullptr);
  ASSERT_NE(m->GetThunder(6), nullptr);
  EXPECT_EQ(m->GetThunder(7), nullptr);
  EXPECT_FALSE(t3->GetChannel()->IsPlaying());
  m->PlayThunder(3);  // the step only notes it
  EXPECT_FALSE(t3->GetChannel()->IsPlaying());
  m->UpdateRainSound(0);  // the frame plays it
  EXPECT_TRUE(t3->GetChannel()->IsPlaying());
}
