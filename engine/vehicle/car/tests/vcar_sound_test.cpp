// The car's sound sets on the null audio device: made and loaded from
// car.ini when the manager has audio, and playing the values and volumes the
// car decides each frame; the car's telemetry record and the driver
// odometer of its statistics page.
#include <dynel/pnewtonworld.h>
#include <engine/session/vaudioproducer.h>
#include <engine/session/vaudioset.h>
#include <engine/session/vcartelemetry.h>
#include <engine/session/vdriver.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vstatspages.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarsounds.h>
#include <engine/vehicle/vcarstats.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <tessel/qsamplechannel.h>

#include "support/shippedcars.h"
#include "support/standincar.h"

namespace fs = std::filesystem;

namespace {

class VCar_Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::CopyShippedSampleCar();
    world = std::make_unique<PNewtonWorld>();
    graph = std::make_unique<WorldScene>();
    VCarLinks l;
    l.world = world.get();
    l.graph = graph.get();
    l.controls = &controls;
    VCar::SetDefaultLinks(l);
  }
  void TearDown() override {
    VCar::SetDefaultLinks(VCarLinks());
    graph.reset();
    world.reset();
  }
  // The sample car with an outside engine set of one sample and a wind set.
  static void MakeNoisyCar() {
    fs::copy("data/cars/sample", "data/cars/noisy", fs::copy_options::recursive);
    fs::copy_file(VT_SOURCE_DIR "/data/audio/starter.wav", "data/cars/noisy/engine.wav");
    std::string ini = testkit::ReadFile("data/cars/noisy/car.ini");
    // Without the sample's own sounds: only the sets below.
    const size_t from = ini.find("\naudio\n{\n"), to = ini.find("\n}\n", from + 1);
    if (from != std::string::npos && to != std::string::npos) ini.erase(from + 1, to + 3 - (from + 1));
    ini +=
        "audio\n{\n  accelerate_out\n  {\n    smp0\n    {\n      sample=engine.wav\n      min=0\n      "
        "max=20000\n"
        "      natural=3000\n    }\n  }\n  wind\n  {\n    smp0\n    {\n      sample=engine.wav\n    }\n"
        "    smp2\n    {\n      sample=engine.wav\n    }\n  }\n}\n";
    testkit::WriteFile("data/cars/noisy/car.ini", ini);
  }

  testkit::TempDir dir{true};
  std::unique_ptr<PNewtonWorld> world;
  std::unique_ptr<WorldScene> graph;
  standin::FakeControls controls;
};

}  // namespace

TEST_F(VCar_Sound, SetsLoadFromTheCarFileAndPlayTheFramesValues) {
  testkit::WriteFile("vorta.ini", "audio\n{\n  enable=1\n}\n");
  VManager manager(1);
  manager.Create();
  ASSERT_NE(manager.GetAudio(), nullptr);
  MakeNoisyCar();
  VCar car("noisy", 0);
  ASSERT_TRUE(car.Load());
  VAudioset* engine = car.GetSoundSet(VCarSounds::ACCELERATE_OUT);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->GetOwner(), &car);
  EXPECT_EQ(engine->GetProducerCount(), 1);
  EXPECT_EQ(car.GetSounds().sets[VCarSounds::ACCELERATE_OUT].producers, 1);
  // The wind set's samples stop at the gap after smp0.
  EXPECT_EQ(car.GetSoundSet(VCarSounds::WIND)->GetProducerCount(), 1);
  // Sets the car file leaves out are made empty; the skid set keeps its
  // natural-rate pitch, the collide set is not value-driven.
  EXPECT_EQ(car.GetSoundSet(VCarSounds::HORN)->GetProducerCount(), 0);
  EXPECT_EQ(car.GetSoundSet(VCarSounds::SKID)->GetPitchMode(), VAudioset::PITCH_NATURAL);
  EXPECT_FALSE(car.GetSoundSet(VCarSounds::COLLIDE)->GetFlags() & VAudioset::ENVELOPED);

  for (int frame = 0; frame < 60; frame++) {
    car.UpdateSound();
    car.UpdateAudioSets();
  }
  const VCarSounds::SetState& decided = car.GetSounds().sets[VCarSounds::ACCELERATE_OUT];
  EXPECT_GT(decided.volume, 0.5f);
  EXPECT_NEAR(engine->GetLoudness(), decided.volume, 0.01f);
  EXPECT_FLOAT_EQ(engine->GetValue(), decided.value);
  // Inside its envelope the engine sample is heard at the set's loudness.
  const VAudioProducer* p = engine->GetProducer(0);
  ASSERT_NE(p->GetSample(), nullptr);
  EXPECT_NEAR(p->GetChannel()->GetVolume(), int(engine->GetLoudness() * 255), 1);
}

TEST_F(VCar_Sound, SingleProducersPlayWhatTheGearboxTheEngineAndTheControlsAsk) {
  testkit::WriteFile("vorta.ini", "audio\n{\n  enable=1\n}\n");
  VManager manager(1);
  manager.Create();
  ASSERT_NE(manager.GetAudio(), nullptr);
  MakeNoisyCar();
  fs::copy_file(VT_SOURCE_DIR "/data/audio/starter.wav", "data/cars/noisy/starter.wav");
  std::string ini = testkit::ReadFile("data/cars/noisy/car.ini");
  ini.insert(ini.rfind("audio\n{\n") + 8,
             "  shiftout\n  {\n    sample=engine.wav\n  }\n  horn\n  {\n    sample=engine.wav\n  }\n");
  testkit::WriteFile("data/cars/noisy/car.ini", ini);
  VCar car("noisy", 0);
  ASSERT_TRUE(car.Load());
  // Made where the car file names a sample (starter and shift miss always);
  // none for the shift-in sound it leaves out.
  VAudioProducer* shift = car.GetSingleProducer(VCarSounds::P_SHIFT_OUT);
  VAudioProducer* starter = car.GetSingleProducer(VCarSounds::P_STARTER);
  VAudioProducer* horn = car.GetSingleProducer(VCarSounds::P_HORN);
  ASSERT_NE(shift, nullptr);
  ASSERT_NE(starter, nullptr);
  ASSERT_NE(horn, nullptr);
  EXPECT_NE(car.GetSingleProducer(VCarSounds::P_SHIFT_MISS), nullptr);
  EXPECT_EQ(car.GetSingleProducer(VCarSounds::P_SHIFT_IN), nullptr);
  ASSERT_NE(shift->GetSample(), nullptr);

  // What the gearbox's shift up and the engine's starter ask of the car
  // (counted in the step) plays at the car, at full volume, in the next
  // frame's sound update.
  car.PlaySound(VCarContext::SOUND_SHIFT_OUT);
  car.PlaySound(VCarContext::SOUND_STARTER);
  EXPECT_EQ(car.GetSounds().producers[VCarSounds::P_SHIFT_OUT].plays, 1);
  EXPECT_EQ(shift->GetChannel()->GetChannel(), 0u) << "not started yet";
  car.UpdateAudioSets();
  EXPECT_EQ(shift->GetChannel()->GetVolume(), 255);
  EXPECT_EQ(starter->GetChannel()->GetVolume(), 255);
  // Once: the next frame starts nothing again.
  shift->GetChannel()->SetVolume(0);
  car.UpdateAudioSets();
  EXPECT_EQ(shift->GetChannel()->GetVolume(), 0);

  // The horn is heard while its control is held.
  car.UpdateSound();
  car.UpdateAudioSets();
  EXPECT_EQ(horn->GetChannel()->GetVolume(), 0);
  VCarControls held = car.GetControls();
  held.value[VCarControls::HORN] = 1;
  car.SetControls(held);
  car.UpdateSound();
  car.UpdateAudioSets();
  EXPECT_EQ(horn->GetChannel()->GetVolume(), 255);
}

TEST_F(VCar_Sound, NoSetsWithoutTheManagersAudio) {
  MakeNoisyCar();
  VCar car("noisy", 0);
  ASSERT_TRUE(car.Load());
  EXPECT_EQ(car.GetSoundSet(VCarSounds::ACCELERATE_OUT), nullptr);
  // The record still counts the samples the car file names.
  EXPECT_EQ(car.GetSounds().sets[VCarSounds::ACCELERATE_OUT].producers, 1);
  car.UpdateAudioSets();  // nothing to play
}

// The statistics page of weights and forces ends with the driver profile's
// odometer when the car has a profile.
TEST_F(VCar_Sound, TheForcesPageShowsTheDriversOdometer) {
  VManager manager(1);
  manager.Create();
  VCar car("sample", 0);
  ASSERT_TRUE(car.Load());
  auto text = [&] {
    VStatsLines page;
    EXPECT_TRUE(VCarStats::WritePage(&car, 9, 0, &page));
    std::string all;
    for (const VStatsLines::Entry& e : page.Entries()) all += e.text + "\n";
    return all;
  };
  EXPECT_EQ(text().find("Driver odometer"), std::string::npos);
  VDriver* driver = manager.GetDriver(0);
  ASSERT_NE(driver, nullptr);
  driver->SetOdometer(1234.5f);
  driver->SetCar(&car);
  EXPECT_NE(text().find("Driver odometer: 1234.5"), std::string::npos) << text();
  driver->SetCar(nullptr);
}

TEST_F(VCar_Sound, TelemetryOfTheFourWheels) {
  VCar car("sample", 0);
  ASSERT_TRUE(car.Load());
  car.GetEngine()->SetRotationalVelocity(314.0f);
  VCarTelemetry t;
  car.GetTelemetry(&t);
  EXPECT_EQ(t.wheels, 4);
  EXPECT_STREQ(t.name, "Sample car");
  EXPECT_STREQ(t.shortName, "sample");
  EXPECT_FLOAT_EQ(t.engineSpeed, 314.0f);
  EXPECT_EQ(t.gearIndex, car.GetGearBox()->GetGear());
  EXPECT_EQ(t.gearNumber, car.GetGearBox()->GetGearNumber());
  for (int i = 0; i < 4; i++) EXPECT_GT(t.suspLength[i], 0) << i;
  EXPECT_GT(t.fuelLitres, 0);
}
