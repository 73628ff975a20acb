// The television director's shot kinds: which kinds are good shots before
// the start, for a standing car and while racing, how long a shot lasts,
// the eased progress of the fast orbit, where the shots put the camera,
// the hand-over to the track cameras, and choices that repeat from a seed.
// Also the helicopter's looping sound on the null audio device.
#include <engine/session/dcamera_heli.h>
#include <engine/session/dcamera_vcamera.h>
#include <engine/session/vaudioproducer.h>
#include <engine/session/vdirectorcamera.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <dynel/vsmd.h>
#include <marl/ddirector.h>
#include <marl/marlrandom.h>
#include <tessel/qsamplechannel.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "support/greenrace.h"
#include "support/testwav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The manager made whole with its scene, a straight road of 100 lines 5 m
// apart along +z (10 m wide) and one car on it.
class VDirectorCameraTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(""); }
  void Make(const std::string& ini) {
    if (scene) scene->SetTrack(nullptr);
    manager.reset();
    testkit::WriteFile("vorta.ini", ini);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    scene = manager->GetScene();
    race = manager->GetRace();
    track = std::make_unique<VTrack>();
    track->spline.Reserve(100);
    for (int i = 0; i < 100; i++) {
      VSplineLine l;
      l.left[2] = l.right[2] = float(i) * 5;
      l.right[0] = 10;
      track->spline.AddLine(l);
    }
    track->spline.BuildAll();
    track->trackLength = track->spline.GetLength();
    scene->SetTrack(track.get());
    car = new VSceneCar();
    car->Place(DVector3(5, 0, 100), 0);
    car->trackDistance = 100;
    scene->AddCar(car);
  }
  void TearDown() override {
    VRace::SetHooks(nullptr);
    if (scene) scene->SetTrack(nullptr);
    manager.reset();
  }
  void Run() { ASSERT_EQ(racetest::StartRaceAtOnce(race), VRace::RUNNING); }
  VDirectorCamera* Cam(int kind) { return scene->GetDirectorCamera(kind); }
  // Which kinds start a shot that is good (none handing over).
  std::string GoodKinds() {
    std::string s;
    for (int k = 0; k < VDirectorCamera::KINDS; k++) {
      Cam(k)->Switch();
      if (Cam(k)->IsGoodShot()) s += char('0' + k);
    }
    return s;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::unique_ptr<VTrack> track;
  VScene* scene = nullptr;
  VRace* race = nullptr;
  VSceneCar* car = nullptr;
};

}  // namespace

TEST_F(VDirectorCameraTest, WhichShotsAreGoodBeforeTheStartStandingAndRacing) {
  Make("camera\n{\n  auto_switch_director_track_cam=0\n}\n");
  EXPECT_EQ(GoodKinds(), "7") << "before the start only the close orbit";
  Run();
  EXPECT_EQ(GoodKinds(), "6") << "a standing car: only the slow orbit";
  car->velocity.Set(0, 0, 20);
  EXPECT_EQ(GoodKinds(), "0123457") << "racing, in the first 10 s: all but the slow orbit";
  manager->GetTime()->AddSimTime(10001);
  EXPECT_EQ(GoodKinds(), "012345");
  car->trackDistance = -1;  // off the road: the close shots need a place on it
  EXPECT_EQ(GoodKinds(), "5");
}

TEST_F(VDirectorCameraTest, ShotsLastTheirDurationThenEnd) {
  Make("camera\n{\n  auto_switch_director_track_cam=0\n}\n");
  Run();
  car->velocity.Set(0, 0, 20);
  const float durations[] = {4, 2.5f, 3, 4, 5, 2.5f, 30, 30};
  for (int k = 0; k < 6; k++) {
    VDirectorCamera* c = Cam(k);
    c->Switch();
    EXPECT_EQ(c->GetDuration(), durations[k]) << k;
    EXPECT_EQ(c->GetStartDistance(), 100);
    // Kind 0 looks 50 m or more ahead of where the car was: the car never
    // gets there, yet the shot ends at 4 s.
    const int steps = int(std::lround(durations[k] * 1000));
    for (int i = 0; i < steps - 2; i++) c->Integrate();
    EXPECT_TRUE(c->IsGoodShot()) << k;
    c->Integrate();
    c->Integrate();
    EXPECT_FALSE(c->IsGoodShot()) << k;
  }
  EXPECT_EQ(Cam(6)->GetDuration(), 0) << "never switched";
}

TEST_F(VDirectorCameraTest, FastOrbitProgressIsEased) {
  VDirectorCamera* c = Cam(5);
  c->Switch();
  const PResponseCurve& p = c->GetCurve();
  // Slow to 40 %, fast to 65 %, slow to the end of 2.5 s.
  EXPECT_NEAR(p.GetValue(1.0f), 0.75f, 1e-5);
  EXPECT_NEAR(p.GetValue(1.625f), 1.75f, 1e-5);
  EXPECT_NEAR(p.GetValue(2.5f), 2.5f, 1e-5);
  const float early = p.GetValue(0.5f) - p.GetValue(0.4f);
  const float middle = p.GetValue(1.3f) - p.GetValue(1.2f);
  const float late = p.GetValue(2.4f) - p.GetValue(2.3f);
  EXPECT_GT(middle, 2 * early);
  EXPECT_GT(middle, 1.5f * late);
  // The eye runs round the car by 2.2 rad per second of progress (placed
  // before the step's time advanced).
  for (int i = 0; i < 1000; i++) c->Integrate();
  const float a = 2.2f * p.GetValue(c->time - 0.001f);
  EXPECT_NEAR(c->GetEyeTarget().x, 5 + 5 * std::sin(a), 1e-3);
  EXPECT_NEAR(c->GetEyeTarget().z, 100 + 5 * std::cos(a), 1e-3);
  EXPECT_EQ(c->GetLookTarget(), car->position);
}

TEST_F(VDirectorCameraTest, ShotsPlaceTheCameraAroundTheCar) {
  Make("camera\n{\n  auto_switch_director_track_cam=0\n}\n");
  // The close orbit: 3.5 m from the car, up tilted.
  VDirectorCamera* c = Cam(7);
  c->Switch();
  c->Integrate();
  c->Update();
  DCamera_VCamera* d = c->GetDCamera();
  EXPECT_EQ(d->method, DCamera::METHOD_LOOKAT);
  const DVector3 e = d->position - car->position;
  EXPECT_NEAR(std::sqrt(e.x * e.x + e.z * e.z), 3.5f, 0.05f);
  EXPECT_NEAR(d->target.x, car->position.x, 0.05f);
  EXPECT_EQ(c->fov, 50);
  EXPECT_GT(d->up.x, 0);
  // Across the road: from the left edge to the right edge.
  VDirectorCamera* across = Cam(4);
  across->Switch();
  across->Integrate();
  EXPECT_NEAR(across->GetEyeTarget().x, 0, 1e-3);
  EXPECT_NEAR(across->GetLookTarget().x, 10, 1e-3);
  EXPECT_EQ(across->fov, 90);
  // Trackside: 50 m or more up the road from where the shot began.
  VDirectorCamera* side = Cam(0);
  side->Switch();
  side->Integrate();
  EXPECT_GE(side->GetEyeTarget().z, 100 + 45 - 1e-3);
  EXPECT_EQ(side->GetEyeSmoother()->position, side->GetEyeTarget()) << "snaps onto its target";
}

TEST_F(VDirectorCameraTest, HandsOverToTheTrackCamerasAsTheSettingSays) {
  for (const bool on : {true, false}) {
    Make(on ? "" : "camera\n{\n  auto_switch_director_track_cam=0\n}\n");
    Run();
    car->velocity.Set(0, 0, 20);
    marlSeedRandom(7);
    int handed = 0;
    for (int i = 0; i < 200; i++) {
      scene->SetCamMode(VScene::CAM_MODE_DIRECTOR);
      Cam(i % 8)->Switch();
      if (scene->GetCamMode() == VScene::CAM_MODE_TRACK) handed++;
    }
    // 2000 of 16384: about 24 of 200.
    if (on) {
      EXPECT_GT(handed, 8);
      EXPECT_LT(handed, 60);
    } else {
      EXPECT_EQ(handed, 0);
    }
  }
}

TEST_F(VDirectorCameraTest, TheDirectorPicksFromTheSeededGenerator) {
  Make("camera\n{\n  auto_switch_director_track_cam=0\n}\n");
  auto run = [&] {
    marlSeedRandom(42);
    std::string picks;
    scene->SetCamMode(VScene::CAM_MODE_DIRECTOR);
    DDirector* d = scene->GetDirector();
    for (int i = 0; i < 20; i++) {
      d->Step(0.001f);
      auto* cam = static_cast<DCamera_VCamera*>(d->GetCurrentCamera());
      picks += std::to_string(static_cast<VDirectorCamera*>(cam->GetOwner())->GetBits()) + ",";
    }
    return picks;
  };
  const std::string first = run();
  EXPECT_EQ(run(), first);
  // Before the start the director settles on the close orbit.
  auto* cam = static_cast<DCamera_VCamera*>(scene->GetDirector()->GetCurrentCamera());
  EXPECT_EQ(static_cast<VDirectorCamera*>(cam->GetOwner())->GetVariation(), 7);
}

TEST(VScene_Helicopter, InsideSoundLoopsOnTheNullDevice) {
  testkit::TempDir dir{true};
  testkit::WriteFile("vorta.ini", "audio\n{\n  enable=1\n}\n");
  std::filesystem::create_directories("data/audio");
  testsupport::WriteWav("data/audio/heli_inside.wav", 2205);
  auto manager = std::make_unique<VManager>(0);
  ASSERT_TRUE(manager->Create());
  VScene* scene = manager->GetScene();
  VAudioProducer* sound = scene->GetHelicopterSound();
  ASSERT_NE(sound, nullptr);
  ASSERT_NE(sound->GetSample(), nullptr);
  ASSERT_NE(sound->GetChannel(), nullptr);
  EXPECT_TRUE(sound->GetChannel()->IsPlaying());
  EXPECT_EQ(scene->GetHelicopterVolume(), 0) << "silent until the helicopter view";
  scene->AddCar(new VSceneCar());
  scene->SetCamMode(VScene::CAM_MODE_TRACK);
  scene->NextCamMode();
  ASSERT_EQ(scene->GetCamMode(), VScene::CAM_MODE_HELI);
  EXPECT_EQ(scene->GetHelicopterVolume(), 255);
  EXPECT_TRUE(sound->GetChannel()->IsPlaying()) << "looping";
  scene->NextCamMode();
  EXPECT_EQ(scene->GetHelicopterVolume(), 0);
}
