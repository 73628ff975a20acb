// The scene without a display: its car list, the camera modes with the
// director each installs on the scene graph's first frame port, camera
// selection, the track camera that follows the focused car, and the
// helicopter camera of mode 2 on its rail.
#include <dynel/vsmd.h>
#include <engine/session/dcamera_heli.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vscenetrackcams.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackcam.h>

#include <marl/danimatedcamera.h>
#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dglrecorder.h>
#include <marl/drail.h>
#include <marl/marlrandom.h>
#include <tessel/qrect.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>
#include <world/worldsunrecord.h>

#include <gtest/gtest.h>

#include "support/scenegraph.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A manager over a main ini tree of the given text, a scene graph with one
// frame port, and the scene on it.
class VSceneTest : public ::testing::Test {
 protected:
  void Make(const std::string& ini = "") {
    testkit::WriteFile("vorta.ini", ini);
    manager = std::make_unique<VManager>(0);
    graph = testsupport::MakeBareGraph(64, 64);
    scene = std::make_unique<VScene>(graph.get());
  }
  void TearDown() override {
    scene.reset();
    graph.reset();
    manager.reset();
  }
  DDirector* PortDirector() const { return scene->GetFramePort()->GetDirector(); }
  VSceneCar* Car(uint32_t flags = 0) {
    auto* c = new VSceneCar();
    c->flags = flags;
    return c;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::unique_ptr<WorldScene> graph;
  // Outlives the scene: its cameras follow the scene's cars.
  VTrack track;
  std::unique_ptr<VScene> scene;
};

}  // namespace

TEST_F(VSceneTest, StartsWithoutCameraAndPaintsNothingButTheClear) {
  Make();
  EXPECT_EQ(scene->GetCamMode(), VScene::CAM_MODE_NONE);
  EXPECT_EQ(scene->GetCarCount(), 0);
  EXPECT_EQ(scene->GetFocusCar(), nullptr);
  EXPECT_EQ(PortDirector(), nullptr) << "mode 4 installs no director";
  EXPECT_EQ(scene->GetDirectorRail()->GetCameraCount(), VScene::DIRECTOR_CAMERAS);
  EXPECT_EQ(scene->GetHelicopterRail()->GetCamera(0), scene->GetHelicopterCamera());
  // Without a scene graph the modes still switch; nothing is installed.
  scene->SetGraph(nullptr);
  EXPECT_EQ(scene->GetFramePort(), nullptr);
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  scene->Paint();
  EXPECT_EQ(scene->GetCamMode(), VScene::CAM_MODE_HELI);
  scene->SetGraph(graph.get());
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  EXPECT_EQ(PortDirector(), scene->GetHelicopterDirector());
}

TEST_F(VSceneTest, CarListRefusesTheFiftyFirstAndRenumbersOnRemoval) {
  Make();
  for (int i = 0; i < VScene::MAX_CARS; i++) ASSERT_TRUE(scene->AddCar(Car()));
  ReportCapture rc;
  VSceneCar* extra = Car();
  EXPECT_FALSE(scene->AddCar(extra));
  delete extra;
  EXPECT_TRUE(rc.Reported("Too many cars in scene"));
  EXPECT_EQ(scene->GetCarCount(), VScene::MAX_CARS);

  scene->RemoveAllCars();
  VSceneCar* c[5];
  for (VSceneCar*& car : c) {
    car = Car();
    scene->AddCar(car);
  }
  EXPECT_TRUE(scene->RemoveCar(c[3]));
  EXPECT_EQ(scene->GetCarCount(), 4);
  EXPECT_EQ(scene->GetCar(3), c[4]);
  EXPECT_EQ(c[4]->sceneIndex, 3);
  for (int i = 0; i < 4; i++) EXPECT_EQ(scene->GetCar(i)->sceneIndex, i);

  // The focused car (the last human one added) goes: slot 0 takes over.
  EXPECT_EQ(scene->GetFocusCar(), c[4]);
  EXPECT_TRUE(scene->RemoveCar(c[4]));
  EXPECT_EQ(scene->GetFocusCar(), c[0]);

  VSceneCar stranger;
  EXPECT_FALSE(scene->RemoveCar(&stranger));
  EXPECT_TRUE(rc.Reported("car not found"));
}

TEST_F(VSceneTest, CarRadiusIsHalfTheBodyDiagonalOrOneWithoutBody) {
  Make();
  VSceneCar* a = Car();
  a->bodyBox.Set(DVector3(-1, 0, -2), DVector3(1, 1, 2));  // 2 x 1 x 4
  VSceneCar* b = Car();
  b->hasBodyModel = false;
  ReportCapture rc;
  scene->AddCar(a);
  scene->AddCar(b);
  EXPECT_FLOAT_EQ(scene->GetCarRadius(0), 0.5f * std::sqrt(21.0f));
  EXPECT_FLOAT_EQ(scene->GetCarRadius(1), 1.0f);
  EXPECT_TRUE(rc.Reported("VScene:AddCar(); new car doesn't have body model"));
}

TEST_F(VSceneTest, WhoTakesTheFocus) {
  struct Case {
    const char* ini;
    uint32_t first, second;
    bool secondFocused;
  } cases[] = {
      {"", 0, VSceneCar::FLAG_AI, false},
      {"ai\n{\n  focus=1\n}\n", 0, VSceneCar::FLAG_AI, true},
      {"", VSceneCar::FLAG_NETWORK, VSceneCar::FLAG_AI, true},  // only network cars before it
      {"", 0, VSceneCar::FLAG_NETWORK, false},
      {"camera\n{\n  focus_network_car=1\n}\n", 0, VSceneCar::FLAG_NETWORK, true},
      {"", VSceneCar::FLAG_AI, 0, true},
  };
  for (const Case& k : cases) {
    TearDown();
    Make(k.ini);
    VSceneCar* first = Car(k.first);
    VSceneCar* second = Car(k.second);
    scene->AddCar(first);
    scene->AddCar(second);
    EXPECT_EQ(scene->GetFocusCar(), k.secondFocused ? second : first) << k.ini << " " << k.second;
  }
}

TEST_F(VSceneTest, FirstCarTakesTheInitialCameraAndFocusMovesRound) {
  Make("camera\n{\n  initial_car_camera=3\n}\n");
  VSceneCar* c[3];
  for (VSceneCar*& car : c) car = Car(VSceneCar::FLAG_AI);
  for (VSceneCar* car : c) scene->AddCar(car);
  EXPECT_EQ(scene->GetCameraIndex(), 3);
  EXPECT_EQ(scene->GetFocusCar(), c[0]);
  scene->FocusNextCar();
  EXPECT_EQ(scene->GetFocusCar(), c[1]);
  scene->FocusPrevCar();
  scene->FocusPrevCar();
  EXPECT_EQ(scene->GetFocusCar(), c[2]) << "wraps below slot 0";
  EXPECT_EQ(scene->GetLocalCar(), c[0]);
  c[1]->clientId = 7;
  c[2]->clientId = 7;
  EXPECT_EQ(scene->FindCarByClientID(7), c[1]);
  scene->RemoveCarsOfClient(7);
  EXPECT_EQ(scene->GetCarCount(), 1);
  scene->Safety();
  EXPECT_EQ(c[0]->raceFlags & VSceneCar::RACE_FLAG_CAR_PROBLEM, VSceneCar::RACE_FLAG_CAR_PROBLEM);
}

TEST_F(VSceneTest, EachModeInstallsItsDirectorOnTheFirstFramePort) {
  Make();
  for (int i = 0; i < 2; i++) track.AddTrackCam(std::make_unique<VTrackCam>(&track));
  track.trackCams[1]->pos[0] = 10;
  scene->SetTrack(&track);
  VSceneCar* car = Car();
  scene->AddCar(car);

  struct Case {
    int mode;
    DDirector* director;
    DCamera* camera;
  } cases[] = {
      {VScene::CAM_MODE_CAR, car->GetCameraDirector(), car->GetCamera(0)},
      {VScene::CAM_MODE_TRACK, scene->GetTrackCams()->GetDirector(),
       scene->GetTrackCams()->GetRail()->GetCamera(0)},
      {VScene::CAM_MODE_HELI, scene->GetHelicopterDirector(), scene->GetHelicopterCamera()},
      {VScene::CAM_MODE_DIRECTOR, scene->GetDirector(), nullptr},
  };
  for (const Case& k : cases) {
    scene->SetCamMode(k.mode);
    EXPECT_EQ(scene->GetCamMode(), k.mode);
    EXPECT_EQ(PortDirector(), k.director) << "mode " << k.mode;
    if (k.camera) {
      EXPECT_EQ(PortDirector()->GetCurrentCamera(), k.camera) << "mode " << k.mode;
    }
  }
  // Mode 3 picks one of the eight director cameras.
  EXPECT_EQ(PortDirector()->GetCurrentRail(), scene->GetDirectorRail());
  EXPECT_NE(PortDirector()->GetCurrentCamera(), nullptr);
  // Mode 4 leaves the director alone.
  scene->SetCamMode(VScene::CAM_MODE_NONE);
  EXPECT_EQ(PortDirector(), scene->GetDirector());
}

TEST_F(VSceneTest, CarModeWithoutCarsReportsAndKeepsTheDirector) {
  Make();
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  ReportCapture rc;
  scene->SetCamMode(VScene::CAM_MODE_CAR);
  EXPECT_TRUE(rc.Reported("VScene:SetCamMode(); CAM_MODE_CAR but no car found"));
  EXPECT_EQ(PortDirector(), scene->GetHelicopterDirector());
}

TEST_F(VSceneTest, ModeStepsAndReturnMode) {
  Make();
  scene->AddCar(Car());
  scene->SetCamMode(3);
  scene->NextCamMode();
  EXPECT_EQ(scene->GetCamMode(), 0) << "3 goes to 0";
  scene->PrevCamMode();
  EXPECT_EQ(scene->GetCamMode(), 4) << "0 goes to 4";
  scene->NextCamMode();
  scene->NextCamMode();
  EXPECT_EQ(scene->GetCamMode(), 2);
  EXPECT_EQ(scene->GetHelicopterVolume(), 255) << "the helicopter is heard in mode 2";
  scene->NextCamMode();
  EXPECT_EQ(scene->GetHelicopterVolume(), 0);
  scene->SetCamMode(0, 1);
  EXPECT_EQ(scene->GetReturnMode(), 1);
  scene->SetCamMode(2);
  EXPECT_EQ(scene->GetReturnMode(), 2);
}

TEST_F(VSceneTest, RequestedModeOutsideTheTableReadsNoSavedIndex) {
  Make();
  for (int i = 0; i < 1; i++) track.AddTrackCam(std::make_unique<VTrackCam>(&track));
  scene->SetTrack(&track);
  scene->AddCar(Car());
  scene->SetCamMode(0);
  scene->SetCamera(6);
  ReportCapture rc;
  for (int mode : {5, 1000000, -3}) {
    scene->SetCamMode(mode);
    EXPECT_TRUE(rc.Reported("no known director to use. Using track")) << mode;
    EXPECT_EQ(scene->GetCamMode(), mode);
    EXPECT_EQ(PortDirector(), scene->GetTrackCams()->GetDirector());
    // The next change finds the current mode out of range and starts from
    // the car cameras; the car camera index saved in mode 0 is kept.
    scene->SetCamMode(0);
    EXPECT_TRUE(rc.Reported("out of range; using CAM_MODE_CAR"));
    EXPECT_EQ(scene->GetSavedCameraIndex(0), 6) << mode;
  }
  EXPECT_EQ(scene->GetSavedCameraIndex(7), -1);
}

TEST_F(VSceneTest, CarCameraIndexIsClamped) {
  Make();
  VSceneCar* car = Car();
  scene->AddCar(car);
  scene->SetCamMode(0);
  struct Case {
    int asked, selected;
  } cases[] = {{12, 9}, {-1, 0}, {4, 4}, {9, 9}, {10, 9}};
  for (const Case& k : cases) {
    scene->SetCamera(k.asked);
    EXPECT_EQ(scene->GetCameraIndex(), k.selected) << k.asked;
    EXPECT_EQ(car->GetCameraDirector()->GetCurrentCamera(), car->GetCamera(k.selected)) << k.asked;
  }
  // Track mode: out of range becomes 0; helicopter and director: always 0.
  for (int i = 0; i < 3; i++) track.AddTrackCam(std::make_unique<VTrackCam>(&track));
  scene->SetTrack(&track);
  scene->SetCamMode(1);
  scene->SetCamera(2);
  EXPECT_EQ(scene->GetCameraIndex(), 2);
  scene->SetCamera(3);
  EXPECT_EQ(scene->GetCameraIndex(), 0);
  scene->SetCamMode(2);
  scene->SetCamera(5);
  EXPECT_EQ(scene->GetCameraIndex(), 0);
}

TEST_F(VSceneTest, CameraOriginAndFieldOfViewPerMode) {
  Make("helicopter\n{\n  fov=65\n  height=3\n}\n");
  for (int i = 0; i < 2; i++) track.AddTrackCam(std::make_unique<VTrackCam>(&track));
  track.trackCams[0]->pos[0] = 5;
  track.trackCams[0]->zoomClose = 30;
  track.trackCams[0]->flags = VTrackCam::ZOOM_CONSTANT;
  scene->SetTrack(&track);
  VSceneCar* car = Car();
  car->Place(DVector3(0, 1, 0), 0);
  scene->AddCar(car);
  DVector3 o;
  scene->SetCamMode(0);
  scene->GetCameraOrigin(o);
  EXPECT_FLOAT_EQ(o.z, -5.0f) << "car camera 0 hangs 5 m behind";
  EXPECT_FLOAT_EQ(scene->GetCameraFOV(), 50);
  scene->SetCamMode(1);
  scene->GetCameraOrigin(o);
  EXPECT_FLOAT_EQ(o.x, 5.0f);
  EXPECT_FLOAT_EQ(scene->GetCameraFOV(), 30);
  scene->SetCamMode(2);
  scene->PlaceHelicopter(DVector3(7, 8, 9));
  scene->GetCameraOrigin(o);
  EXPECT_EQ(o, DVector3(7, 8, 9));
  EXPECT_FLOAT_EQ(scene->GetCameraFOV(), 65);
  scene->SetCamMode(3);
  EXPECT_FLOAT_EQ(scene->GetCameraFOV(), 70);
  scene->SetCamMode(4);
  scene->GetCameraOrigin(o);
  EXPECT_EQ(o, DVector3(0, 0, 0));
  EXPECT_FLOAT_EQ(scene->GetCameraFOV(), 50);
  EXPECT_TRUE(scene->IsInOwnCarCamera(car) == false);
  scene->SetCamMode(0);
  EXPECT_TRUE(scene->IsInOwnCarCamera(car));
}

// Three cameras 100 m apart along x with zones of 40 m.
TEST_F(VSceneTest, TrackCameraFollowsTheCarByProximity) {
  Make("camera\n{\n  auto_switch_director_track_cam=0\n}\n");
  manager->ReadGhostAndCameraSettings();
  for (int i = 0; i < 3; i++) track.AddTrackCam(std::make_unique<VTrackCam>(&track));
  for (int i = 0; i < 3; i++) {
    track.trackCams[size_t(i)]->pos[0] = 100.0f * float(i);
    track.trackCams[size_t(i)]->radius = 40;
  }
  scene->SetTrack(&track);
  VSceneCar* car = Car();
  scene->AddCar(car);
  struct Case {
    float carX;
    int from, expect;
    const char* why;
  } cases[] = {
      {30, 0, 0, "inside the current zone only: kept"},
      {65, 0, 1, "inside the next zone: switched"},
      {70, 1, 1, "inside the current zone: kept"},
      {35, 1, 0, "left the current zone, inside the previous: back"},
      {-50, 0, 0, "outside all zones, not yet twice the radius away (56.6 m): kept"},
      {150, 0, 1, "far from the current: the nearest, the lower index on a tie"},
      {240, 0, 2, "far from the current: the nearest"},
      {-20, 1, 0, "the previous camera's zone"},
      {210, 2, 2, "kept"},
      {-10, 2, 0, "wraps: the next of 2 is 0"},
  };
  for (const Case& k : cases) {
    scene->SetCamMode(1);
    scene->SetCamera(k.from);
    car->position.Set(k.carX, 0, 0);
    scene->DetectTrackCamera();
    EXPECT_EQ(scene->GetCameraIndex(), k.expect) << k.carX << ": " << k.why;
    EXPECT_EQ(PortDirector()->GetCurrentCamera(), scene->GetTrackCams()->GetRail()->GetCamera(k.expect));
  }
  // The other modes leave the track cameras alone.
  scene->SetCamMode(2);
  car->position.Set(100, 0, 0);
  scene->UpdateTrackCamera();
  EXPECT_EQ(scene->GetCamMode(), 2);
}

// The track's own cameras in mode 1, driven the way a running game drives
// them: every step of the scene graph the track's director asks the scene
// for the camera, and every frame the chosen camera places itself. Two
// cameras 100 m apart along x, 5 m up, with zones of 40 m and constant
// zooms; the car drives along x through both zones.
TEST_F(VSceneTest, CarDrivingThroughTwoZonesSwitchesTheTrackCameraThatAimsAtIt) {
  Make("camera\n{\n  auto_switch_director_track_cam=0\n}\n");
  manager->ReadGhostAndCameraSettings();
  const float zooms[2] = {25, 35};
  for (int i = 0; i < 2; i++) {
    auto cam = std::make_unique<VTrackCam>(&track);
    cam->pos[0] = 100.0f * float(i);
    cam->pos[1] = 5;
    cam->pos2[0] = cam->pos[0] + 10;
    cam->radius = 40;
    cam->flags = VTrackCam::ZOOM_CONSTANT;
    cam->zoomClose = zooms[i];
    ASSERT_TRUE(track.AddTrackCam(std::move(cam)));
  }
  scene->SetTrack(&track);
  VSceneCar* car = Car();
  car->Place(DVector3(0, 0, 0), 0.5f * 3.14159265f);  // facing +x
  car->velocity.Set(20, 0, 0);
  scene->AddCar(car);
  scene->SetCamMode(VScene::CAM_MODE_TRACK);
  EXPECT_EQ(PortDirector(), track.GetDirector());

  for (float x = 0; x <= 130; x += 5) {
    car->position.Set(x, 0, 0);
    graph->Update(0.001f);                      // the director's step: the scene chooses
    ASSERT_TRUE(graph->UpdateCameraManager());  // the chosen camera's frame
    // Camera 0 holds the car past its zone until the car is more than twice
    // the radius squared away (x of 60); then the nearer camera 1 takes over.
    const int expect = x >= 60 ? 1 : 0;
    EXPECT_EQ(scene->GetCamMode(), VScene::CAM_MODE_TRACK) << x;
    EXPECT_EQ(scene->GetCameraIndex(), expect) << x;
    DCamera* c = PortDirector()->GetCurrentCamera();
    ASSERT_EQ(c, track.GetTrackCam(expect)->GetAdapter()) << x;
    EXPECT_EQ(track.GetTrackCam(expect)->GetCar(), car);
    EXPECT_EQ(c->method, DCamera::METHOD_LOOKAT);
    EXPECT_EQ(c->position, DVector3(100.0f * float(expect), 5, 0)) << x;
    EXPECT_EQ(c->target, car->position) << x << ": the camera aims at the car";
    EXPECT_FLOAT_EQ(c->fov, zooms[expect]) << x;
    EXPECT_FLOAT_EQ(scene->GetCameraFOV(), zooms[expect]) << x;
    DVector3 origin;
    scene->GetCameraOrigin(origin);
    EXPECT_EQ(origin, DVector3(100.0f * float(expect), 5, 0)) << x;
  }
  // Removing the focused car leaves the cameras following nothing.
  scene->RemoveCar(car);
  EXPECT_EQ(track.GetTrackCam(0)->GetCar(), nullptr);
  EXPECT_EQ(track.GetTrackCam(1)->GetCar(), nullptr);
}

// With key frames on camera 0's path, the paths decide by the car's
// distance along the track: the last camera whose path covers it; none
// covers it: the car cameras, returning to the track cameras.
TEST_F(VSceneTest, KeyFramePathsChooseTheTrackCameraByDistance) {
  Make("camera\n{\n  auto_switch_director_track_cam=0\n}\n");
  manager->ReadGhostAndCameraSettings();
  for (int i = 0; i < 2; i++) {
    auto cam = std::make_unique<VTrackCam>(&track);
    const float t0 = 100.0f * float(i);
    cam->GetPath()->SetKeyFrame(DAnimatedCameraKey{t0, t0, 10, 3, 0, 0, 0, 40});
    cam->GetPath()->SetKeyFrame(DAnimatedCameraKey{t0 + 100, t0 + 100, 10, 3, 0, 0, 0, 40});
    ASSERT_TRUE(track.AddTrackCam(std::move(cam)));
  }
  scene->SetTrack(&track);
  VSceneCar* car = Car();
  scene->AddCar(car);
  scene->SetCamMode(VScene::CAM_MODE_TRACK);
  struct Case {
    float distance;
    int mode, index;
  } cases[] = {{50, 1, 0}, {150, 1, 1}, {100, 1, 1}, {20, 1, 0}, {250, 0, 0}, {-1, 0, 0}};
  for (const Case& k : cases) {
    scene->SetCamMode(VScene::CAM_MODE_TRACK);
    car->trackDistance = k.distance;
    scene->DetectTrackCamera();
    EXPECT_EQ(scene->GetCamMode(), k.mode) << k.distance;
    if (k.mode == VScene::CAM_MODE_CAR) {
      EXPECT_EQ(scene->GetReturnMode(), VScene::CAM_MODE_TRACK);
      EXPECT_EQ(PortDirector(), car->GetCameraDirector());
      continue;
    }
    EXPECT_EQ(scene->GetCameraIndex(), k.index) << k.distance;
    ASSERT_TRUE(graph->UpdateCameraManager());
    DCamera* c = PortDirector()->GetCurrentCamera();
    ASSERT_EQ(c, track.GetTrackCam(k.index)->GetAdapter());
    // The camera flies its path by the car's distance.
    EXPECT_NEAR(c->position.x, k.distance, 1.0f) << k.distance;
    EXPECT_FLOAT_EQ(c->position.y, 10);
    EXPECT_FLOAT_EQ(c->fov, 40);
  }
}

TEST_F(VSceneTest, TrackCameraSwitchSometimesGoesToTheDirector) {
  Make();
  manager->ReadGhostAndCameraSettings();  // the switch is on by default
  for (int i = 0; i < 2; i++) track.AddTrackCam(std::make_unique<VTrackCam>(&track));
  track.trackCams[1]->pos[0] = 100;
  for (auto& c : track.trackCams) c->radius = 40;
  scene->SetTrack(&track);
  VSceneCar* car = Car();
  scene->AddCar(car);
  marlSeedRandom(1);
  int director = 0, track1 = 0;
  for (int i = 0; i < 100; i++) {
    scene->SetCamMode(1);
    scene->SetCamera(0);
    car->position.Set(90, 0, 0);
    scene->DetectTrackCamera();
    if (scene->GetCamMode() == VScene::CAM_MODE_DIRECTOR) director++;
    if (scene->GetCamMode() == VScene::CAM_MODE_TRACK && scene->GetCameraIndex() == 1) track1++;
  }
  EXPECT_EQ(director + track1, 100);
  // 7000 of 16384: about 43 of 100.
  EXPECT_GT(director, 20);
  EXPECT_GT(track1, 30);
}

TEST_F(VSceneTest, HelicopterHangsBehindTheCarAndFollowsIt) {
  // All helicopter keys missing: exactly 5 m behind along the car's
  // forward axis, at the car's height.
  Make();
  VSceneCar* car = Car();
  car->Place(DVector3(10, 2, 20), 0.5f * 3.14159265f);  // facing +x
  scene->AddCar(car);
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  ASSERT_TRUE(graph->UpdateCameraManager());
  DCamera_Heli* heli = scene->GetHelicopterCamera();
  EXPECT_EQ(PortDirector()->GetCurrentCamera(), heli);
  EXPECT_NEAR(heli->position.x, 5, 1e-4);
  EXPECT_NEAR(heli->position.y, 2, 1e-4);
  EXPECT_NEAR(heli->position.z, 20, 1e-4);
  EXPECT_EQ(heli->target, car->position);
  EXPECT_EQ(heli->method, DCamera::METHOD_LOOKAT);
}

TEST_F(VSceneTest, HelicopterPointLagsOnItsSpringAndCatchesUp) {
  Make("helicopter\n{\n  mass=1\n  k=40\n  damping=12\n  height=4\n}\n");
  EXPECT_FLOAT_EQ(scene->GetHelicopterPoint()->position.y, 4) << "starts at the height";
  VSceneCar* car = Car();
  car->Place(DVector3(0, 0, 0), 0);  // facing +z
  scene->AddCar(car);
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  graph->UpdateCameraManager();
  // The car drives off along +z at 20 m/s; the scene graph steps the
  // helicopter (its director's current camera) every millisecond and each
  // frame (every 10 ms) aims it again.
  car->velocity.Set(0, 0, 20);
  float maxLag = 0;
  for (int ms = 1; ms <= 3000; ms++) {
    car->position.z = 20.0f * float(ms) * 0.001f;
    graph->Update(0.001f);
    if (ms % 10 == 0) {
      graph->UpdateCameraManager();
      const float lag = scene->GetHelicopterPoint()->GetLag();
      if (lag > maxLag) maxLag = lag;
    }
  }
  EXPECT_GT(maxLag, 0.05f) << "the spring lets the point lag";
  const DVector3& p = scene->GetHelicopterCamera()->position;
  EXPECT_NEAR(p.z, car->position.z - 5, 0.3f) << "and it catches up";
  EXPECT_NEAR(p.y, 4, 0.3f);
  EXPECT_EQ(scene->GetHelicopterCamera()->target, car->position);
}

TEST_F(VSceneTest, HelicopterWithoutCarStaysWhereTheEditorLeftIt) {
  ReportCapture rc;
  Make("helicopter\n{\n  k=40\n}\n");  // a spring without mass: taken as 1 kg
  EXPECT_TRUE(rc.Reported("VScene: helicopter.mass can't be close to 0; using 1 kg"));
  EXPECT_FLOAT_EQ(scene->GetHelicopterPoint()->mass, 1);
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  DCamera_Heli* heli = scene->GetHelicopterCamera();
  heli->position.Set(1, 2, 3);
  for (int frame = 0; frame < 3; frame++) {
    scene->SetCamMode(VScene::CAM_MODE_HELI);
    scene->PlaceHelicopter(DVector3(100, 5, float(frame)));
    graph->UpdateCameraManager();
    graph->Update(0.001f);
  }
  EXPECT_EQ(heli->position, DVector3(1, 2, 3)) << "no focused car: the camera does nothing";
  DVector3 o;
  scene->GetCameraOrigin(o);
  EXPECT_EQ(o, DVector3(100, 5, 2)) << "the listener follows the editor's view";
  EXPECT_EQ(PortDirector(), scene->GetHelicopterDirector());
}

TEST_F(VSceneTest, ResetRemovesCarsAndReturnsToNoCamera) {
  Make();
  scene->AddCar(Car());
  scene->SetCamMode(2);
  scene->NextCamMode();
  scene->PrevCamMode();
  EXPECT_EQ(scene->GetHelicopterVolume(), 255);
  static int networkResets = 0;
  networkResets = 0;
  VSceneHooks hooks;
  hooks.resetNetwork = [] { networkResets++; };
  VScene::SetHooks(&hooks);
  scene->Reset();
  VScene::SetHooks(nullptr);
  EXPECT_EQ(networkResets, 1) << "the multiplayer session's records go with the cars";
  EXPECT_EQ(scene->GetCarCount(), 0);
  EXPECT_EQ(scene->GetCamMode(), VScene::CAM_MODE_NONE);
  EXPECT_EQ(scene->GetHelicopterVolume(), 0);
  EXPECT_EQ(scene->GetFocusCar(), nullptr);
}

// What the scene gave OpenGL's light 0, by parameter.
std::map<GLenum, std::vector<float>> g_light0;
void RecordLight(GLenum light, GLenum pname, const GLfloat* v) {
  if (light == GL_LIGHT0) g_light0[pname] = std::vector<float>(v, v + 4);
}

TEST_F(VSceneTest, SunLightFillsTheGraphsSunRecordAndLightZero) {
  Make();
  WorldSunRecord* sun = graph->GetSun();
  DGLRecorder gl;
  gl.Forward().Lightfv = RecordLight;
  g_light0.clear();
  // Without a track: the record from (1, 1, 1), white, a fifth ambient;
  // light 0 from the default direction (-3, 1, -2), its colours untouched.
  scene->SetupLights();
  EXPECT_EQ(g_light0[GL_POSITION], (std::vector<float>{-3, 1, -2, 0}));
  EXPECT_EQ(g_light0.count(GL_AMBIENT), 0u);
  EXPECT_EQ(g_light0.count(GL_DIFFUSE), 0u);
  EXPECT_NEAR(sun->direction.x, 1 / std::sqrt(3.0f), 1e-6);
  EXPECT_NEAR(sun->direction.y, 1 / std::sqrt(3.0f), 1e-6);
  EXPECT_EQ(sun->diffuse, DVector3(1, 1, 1));
  EXPECT_EQ(sun->ambient, DVector3(0.2f, 0.2f, 0.2f));
  // With the track's sun: its direction normalised and its colours; a
  // direction of length 0 points up.
  track.sun = std::make_unique<VSun>();
  const float dir[3] = {0, 3, 4}, diffuse[3] = {0.9f, 0.8f, 0.7f}, ambient[3] = {0.1f, 0.2f, 0.3f};
  for (int i = 0; i < 3; i++) {
    track.sun->direction[i] = dir[i];
    track.sun->diffuse[i] = diffuse[i];
    track.sun->ambient[i] = ambient[i];
  }
  scene->SetTrack(&track);
  scene->SetupLights();
  EXPECT_NEAR(sun->direction.y, 0.6f, 1e-6);
  EXPECT_NEAR(sun->direction.z, 0.8f, 1e-6);
  EXPECT_EQ(sun->diffuse, DVector3(0.9f, 0.8f, 0.7f));
  EXPECT_EQ(sun->ambient, DVector3(0.1f, 0.2f, 0.3f));
  // Light 0 is the same sun: a directional light towards it, in its colours.
  EXPECT_EQ(g_light0[GL_POSITION], (std::vector<float>{sun->direction.x, 0.6f, 0.8f, 0}));
  EXPECT_EQ(g_light0[GL_DIFFUSE], (std::vector<float>{0.9f, 0.8f, 0.7f, 1}));
  EXPECT_EQ(g_light0[GL_AMBIENT], (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_EQ(g_light0[GL_SPECULAR], (std::vector<float>{1, 1, 1, 1}));
  for (float& d : track.sun->direction) d = 0;
  scene->SetupLights();
  EXPECT_EQ(sun->direction, DVector3(0, 1, 0));
  EXPECT_EQ(g_light0[GL_POSITION], (std::vector<float>{0, 1, 0, 0}));
  scene->SetTrack(nullptr);
}
