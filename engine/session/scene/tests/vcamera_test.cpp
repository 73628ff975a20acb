// Car cameras: the ten blocks of car.ini with their defaults, rigid cameras
// following the body's angles, smoothed cameras on their spring-mass-dampers
// in camera mode 0 and outside it, the animated values, the eye the sound
// listener uses, and the car's ten cameras on its director.
#include <dynel/vsmd.h>
#include <engine/session/dcamera_vcamera.h>
#include <engine/session/vcamera.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <marl/dcamera.h>
#include <marl/ddirector.h>
#include <marl/drail.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr float kPi = 3.14159265f;
// Degrees in one radian, 180 / kPi.
constexpr float kDeg = 57.29578f;

// A manager whose scene is a scene of its own slot (the cameras ask the
// manager's scene for the camera mode), and a car file of the given text.
class VCameraTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(""); }
  // Can be called again inside a test to start over with other settings. The old pair goes first,
  // and vorta.ini is written before the new manager and scene are built, so the settings are in
  // place by then.
  void Make(const std::string& mainIni) {
    Drop();
    testkit::WriteFile("vorta.ini", mainIni);
    manager = std::make_unique<VManager>(0);
    scene = std::make_unique<VScene>(nullptr);
    manager->GetSlot(VManager::SLOT_SCENE).object = scene.get();
  }
  void Drop() {
    // The slot holds a plain pointer to a scene this fixture owns, so it is cleared before the
    // scene is destroyed. Otherwise the manager would go down with a dangling pointer.
    if (manager) manager->GetSlot(VManager::SLOT_SCENE).object = nullptr;
    scene.reset();
    manager.reset();
  }
  void TearDown() override {
    ini.reset();
    Drop();
  }
  // The fixture owns the returned QInfo. The next call replaces and frees it, so a test must not
  // keep the pointer across two calls.
  QInfo* CarIni(const std::string& text) {
    testkit::WriteFile("car.ini", text);
    ini = std::make_unique<QInfo>("car.ini");
    return ini.get();
  }
  // A scene in mode 0 showing the car.
  void ShowCar(VSceneCar* car) {
    // The tests pass a car made with new and do not delete it afterwards. Cars on the stack are
    // not added to the scene.
    scene->AddCar(car);
    scene->SetCamMode(VScene::CAM_MODE_CAR);
  }

  // Declared first, so it is built before the other members and destroyed after them.
  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::unique_ptr<VScene> scene;
  std::unique_ptr<QInfo> ini;
};

// Compares axis by axis, so eps bounds each component and not the distance between the points.
void ExpectNear(const DVector3& a, const DVector3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// world = R x v with the scene car's row-order matrix.
DVector3 Rotate(const float* m, const DVector3& v) {
  // Each row is multiplied with v, which makes the columns the body's axes in the world: v = (0,
  // 0, 1) yields (m[2], m[5], m[8]), the forward axis.
  return DVector3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                  m[6] * v.x + m[7] * v.y + m[8] * v.z);
}

}  // namespace

TEST_F(VCameraTest, ACameraWithoutKeysTakesTheDefaults) {
  VSceneCar car;
  VCamera cam(&car);
  EXPECT_EQ(cam.GetName(), qstring("defaultCam"));
  cam.SetIndex(4);
  // Load returns true even though the file has no block for index 4.
  EXPECT_TRUE(cam.Load(CarIni("camera0\n{\n  fov=20\n}\n")));
  ExpectNear(cam.offset, DVector3(0, -1, -5));
  ExpectNear(cam.lookOffset, DVector3(0, 0, 0));
  ExpectNear(cam.angle, DVector3(0, 0, 0));
  EXPECT_FLOAT_EQ(cam.fov, 60) << "camera4 has no block; camera0's fov is not its";
  EXPECT_FLOAT_EQ(cam.projectLeft, 0);
  EXPECT_FLOAT_EQ(cam.projectRight, 1);
  EXPECT_FALSE(cam.IsSmoothed());
  EXPECT_EQ(cam.GetFlags(), 0u);
  EXPECT_EQ(cam.GetName(), qstring(""));
  EXPECT_EQ(cam.GetDCamera()->GetShadowProfile(), 0);
  EXPECT_EQ(cam.GetDCamera()->GetFocus(), 1);
  EXPECT_EQ(cam.GetDCamera()->GetOwner(), &cam);
}

TEST_F(VCameraTest, LoadsEveryKeyOfItsBlock) {
  VSceneCar car;
  VCamera cam(&car);
  cam.SetIndex(7);
  // Sets many flags beforehand, so that a bit Load failed to clear would show in the comparison
  // below.
  cam.SetFlags(0xFFFF);
  cam.Load(
      CarIni("camera7\n{\n  name=bumper\n  offset\n  {\n    x=0.5\n    y=-0.8\n    z=1.5\n  }\n"
             "  offset_to\n  {\n    x=1\n    y=2\n    z=3\n  }\n"
             "  angle\n  {\n    x=5\n    y=180\n    z=-3\n  }\n"
             "  follow\n  {\n    pitch=1\n    yaw=1\n    roll=0\n    velocity=2\n  }\n"
             "  project_left=0.25\n  project_right=0.75\n  fov=45\n  model=1\n  wheels=0\n"
             "  src\n  {\n    k=50\n    mass=2\n    damping=7\n    maxdist=3\n  }\n"
             "  dst\n  {\n    k=20\n  }\n  focus=2\n}\n"));
  EXPECT_EQ(cam.GetName(), qstring("bumper"));
  ExpectNear(cam.offset, DVector3(0.5f, -0.8f, 1.5f));
  ExpectNear(cam.lookOffset, DVector3(1, 2, 3));
  ExpectNear(cam.angle, DVector3(5, 180, -3));
  // roll=0 leaves its follow flag out and velocity=2 counts as on. The wheels key works the other
  // way round: its 0 is what sets NO_WHEELS.
  EXPECT_EQ(cam.GetFlags(), VCamera::FOLLOW_PITCH | VCamera::FOLLOW_YAW | VCamera::FOLLOW_VELOCITY |
                                VCamera::MODEL_INTERIOR | VCamera::NO_WHEELS)
      << "Load starts from no flags";
  EXPECT_FLOAT_EQ(cam.projectLeft, 0.25f);
  EXPECT_FLOAT_EQ(cam.projectRight, 0.75f);
  EXPECT_FLOAT_EQ(cam.fov, 45);
  EXPECT_TRUE(cam.IsSmoothed());
  EXPECT_FLOAT_EQ(cam.GetEyeSmoother()->k, 50);
  EXPECT_FLOAT_EQ(cam.GetEyeSmoother()->mass, 2);
  EXPECT_FLOAT_EQ(cam.GetEyeSmoother()->damping, 7);
  EXPECT_FLOAT_EQ(cam.GetEyeSmoother()->maxdist, 3);
  EXPECT_FLOAT_EQ(cam.GetLookSmoother()->k, 20);
  EXPECT_FLOAT_EQ(cam.GetLookSmoother()->damping, 10) << "missing keys take the smoother's defaults";
  EXPECT_EQ(cam.GetDCamera()->GetShadowProfile(), 1) << "an inside camera";
  EXPECT_EQ(cam.GetDCamera()->GetFocus(), 2) << "the file's focus over the default";
}

TEST_F(VCameraTest, ModelNumbersSetTheirFlagsAndAnUnknownOneWarns) {
  // The file names no focus here, so the last two numbers are what the model alone chooses: models
  // 1 and 2 give shadow profile 1 and focus 0. An unknown number ends up like model 0, with no
  // flag set, and differs only in the warning.
  const struct {
    int model;
    uint32_t flags;
    int profile, focus;
    bool warns;
  } cases[] = {
      {0, 0, 0, 1, false},
      {1, VCamera::MODEL_INTERIOR, 1, 0, false},
      {2, VCamera::MODEL_NO_CAR, 1, 0, false},
      {3, 0, 0, 1, true},
      {-1, 0, 0, 1, true},
  };
  for (const auto& c : cases) {
    VSceneCar car;
    VCamera cam(&car);
    // A new capture for each case, so a warning from an earlier model cannot count for a later
    // one.
    ReportCapture reports;
    cam.Load(CarIni("camera0\n{\n  model=" + std::to_string(c.model) + "\n}\n"));
    EXPECT_EQ(cam.GetFlags(), c.flags) << c.model;
    EXPECT_EQ(cam.GetDCamera()->GetShadowProfile(), c.profile) << c.model;
    EXPECT_EQ(cam.GetDCamera()->GetFocus(), c.focus) << c.model;
    EXPECT_EQ(reports.Warned("VCamera:Load(); model " + std::to_string(c.model) + " is unknown"), c.warns)
        << c.model;
  }
}

TEST_F(VCameraTest, ARigidCameraTakesTheBodysAnglesItFollows) {
  VSceneCar car;
  car.Place(DVector3(10, 2, -4), 0.5f);  // heading 0.5 rad about +y
  // Pitch the body a little: rows of a rotation about x applied after the
  // heading, so m5 (the forward axis' y) is non-zero.
  const float p = 0.1f, c = std::cos(p), s = std::sin(p);
  // The heading matrix is copied because the product below is written back into car.rotation while
  // its old elements are still needed.
  float h[9];
  for (int i = 0; i < 9; i++) h[i] = car.rotation[i];
  const float rx[9] = {1, 0, 0, 0, c, -s, 0, s, c};
  for (int r = 0; r < 3; r++)
    for (int k = 0; k < 3; k++)
      car.rotation[r * 3 + k] = rx[r * 3] * h[k] + rx[r * 3 + 1] * h[3 + k] + rx[r * 3 + 2] * h[6 + k];
  const float* m = car.rotation;
  // With heading 0.5 and pitch 0.1 rad these come to about yaw -28.65, pitch -5.03 and roll -2.75
  // degrees. They are worked out here from the matrix, independently of the camera's own code.
  const float yawDeg = std::atan2(m[6], m[8]) * kDeg, pitchDeg = std::asin(m[5]) * kDeg;
  const float rollDeg = std::atan2(-m[3], m[4]) * kDeg;

  // A followed yaw is added to the camera's own angle, while pitch and roll are subtracted. With
  // all three on, the camera should stand at about yaw 30 - 28.65 = 1.35, pitch 5 + 5.03 = 10.03
  // and roll -2 + 2.75 = 0.75 degrees.
  const struct {
    const char* follow;
    float yaw, pitch, roll;
  } cases[] = {
      {"", 30, 5, -2},
      {"yaw=1", 30 + yawDeg, 5, -2},
      {"pitch=1", 30, 5 - pitchDeg, -2},
      {"roll=1", 30, 5, -2 - rollDeg},
      {"yaw=1\n    pitch=1\n    roll=1", 30 + yawDeg, 5 - pitchDeg, -2 - rollDeg},
  };
  for (const auto& k : cases) {
    VCamera cam(&car);
    cam.Load(CarIni(std::string("camera0\n{\n  fov=55\n  angle\n  {\n    x=5\n    y=30\n    z=-2\n  }\n"
                                "  follow\n  {\n    ") +
                    k.follow + "\n  }\n}\n"));
    cam.animOffset.Set(0, 0.5f, 0);
    cam.Update();
    const DCamera* d = cam.GetDCamera();
    EXPECT_EQ(d->method, DCamera::METHOD_CHASE) << k.follow;
    EXPECT_NEAR(d->yaw, k.yaw, 1e-3f) << k.follow;
    EXPECT_NEAR(d->pitch, k.pitch, 1e-3f) << k.follow;
    EXPECT_NEAR(d->roll, k.roll, 1e-3f) << k.follow;
    ExpectNear(d->position, car.position);
    ExpectNear(d->offset, DVector3(0, -0.5f, -5));  // offset plus animated offset
    EXPECT_FLOAT_EQ(d->fov, 55);
  }
  // If the body had no pitch or roll, the cases that follow them would pass without the camera
  // following anything.
  EXPECT_NE(pitchDeg, 0);
  EXPECT_NE(rollDeg, 0);
}

TEST_F(VCameraTest, ARigidCameraRollFallsBackWhenTheRowIsDegenerate) {
  VSceneCar car;
  // Nose straight up: m3 and m4 are both 0.
  const float m[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  for (int i = 0; i < 9; i++) car.rotation[i] = m[i];
  VCamera cam(&car);
  cam.Load(CarIni("camera0\n{\n  follow\n  {\n    roll=1\n  pitch=1\n  }\n}\n"));
  cam.Update();
  // The usual formula, atan2(-m3, m4), would give a roll of 0 here. The expected -90 degrees can
  // therefore only come from the fallback.
  EXPECT_NEAR(cam.GetDCamera()->roll, -std::atan2(1.0f, 0.0f) * kDeg, 1e-3f);
  EXPECT_NEAR(cam.GetDCamera()->pitch, -90, 1e-3f);
  // A matrix a little past unit length keeps a finite pitch.
  car.rotation[5] = 1.0001f;
  cam.Update();
  // asin(1.0001) is not a number, so the camera has to limit the element to 1 before it takes the
  // angle.
  EXPECT_TRUE(std::isfinite(cam.GetDCamera()->pitch));
}

TEST_F(VCameraTest, ASmoothedCameraWithoutSpringSnapsToItsTargetsInModeZero) {
  // Fixes the resolution so that the aspect checked below has a known value, 1280 / 720 = 1.78.
  Make("resolution\n{\n  width=1280\n  height=720\n}\n");
  auto* car = new VSceneCar();
  car->Place(DVector3(100, 1, 50), kPi / 2);  // facing +x
  car->velocity.Set(20, 0, 0);
  ShowCar(car);
  ASSERT_EQ(scene->GetCamMode(), VScene::CAM_MODE_CAR);
  VCamera cam(car);
  cam.Load(
      CarIni("camera0\n{\n  offset\n  {\n    x=0\n    y=1.2\n    z=-6\n  }\n"
             "  offset_to\n  {\n    y=0.8\n    z=2\n  }\n  fov=40\n  project_left=0.1\n"
             "  project_right=0.9\n  src\n  {\n    k=0\n  }\n}\n"));
  ASSERT_TRUE(cam.IsSmoothed());
  cam.Update();
  const DCamera* d = cam.GetDCamera();
  EXPECT_EQ(d->method, DCamera::METHOD_LOOKAT);
  const DVector3 eye = car->position + Rotate(car->rotation, DVector3(0, 1.2f, -6));
  const DVector3 look = car->position + Rotate(car->rotation, DVector3(0, 0.8f, 2));
  // Facing +x, 6 m behind the car is 6 m towards -x: (100 - 6, 1 + 1.2, 50). This fixed point also
  // checks the Rotate helper, which the other expectations rely on.
  ExpectNear(eye, DVector3(94, 2.2f, 50));
  ExpectNear(d->position, eye);
  ExpectNear(d->target, look);
  // Up: the view direction crossed with the body's sideways axis.
  DVector3 up;
  // The view is (8, -0.4, 0) and the sideways axis (0, 0, -1), so up is (0.4, 8, 0). The camera
  // keeps it at that length and does not normalise it. Swapping the operands would turn the
  // picture upside down.
  up.Cross(look - eye, Rotate(car->rotation, DVector3(1, 0, 0)));
  ExpectNear(d->up, up);
  EXPECT_GT(d->up.y, 0) << "up points up for a car standing on its wheels";
  EXPECT_FLOAT_EQ(d->fov, 40);
  EXPECT_FLOAT_EQ(d->projectionStart, 0.1f);
  EXPECT_FLOAT_EQ(d->projectionEnd, 0.9f);
  EXPECT_FLOAT_EQ(d->aspect, 1280.0f / 720.0f);
  ExpectNear(cam.GetEyeSmoother()->GetTarget()->velocity, car->velocity);  // the car's velocity leads
  // The car moves on: the eye follows at once.
  car->position.x += 3;
  cam.Update();
  // No step runs between the two updates, so the move from 94 to 97 is made by Update alone.
  ExpectNear(d->position, DVector3(97, 2.2f, 50));
}

TEST_F(VCameraTest, OutsideModeZeroASmoothedCameraKeepsItsTargetsAndSettlesOnThem) {
  auto* car = new VSceneCar();
  ShowCar(car);
  VCamera cam(car);
  cam.Load(
      CarIni("camera0\n{\n  src\n  {\n    k=200\n    damping=30\n    maxdist=50\n  }\n"
             "  dst\n  {\n    k=200\n    damping=30\n    maxdist=50\n  }\n}\n"));
  cam.Update();  // targets at the car: eye (0, -1, -5), look (0, 0, 0)
  const DVector3 eyeTarget(0, -1, -5);
  ExpectNear(cam.GetEyeSmoother()->GetTarget()->position, eyeTarget);
  // The origin lies sqrt(1 + 25) = 5.1 m from the target, which leaves some room above the 4 m
  // asked for.
  EXPECT_GT(cam.GetEyeSmoother()->GetLag(), 4.0f) << "the point starts at the origin";

  scene->SetCamMode(VScene::CAM_MODE_HELI);
  // If Update still moved the targets in this mode, the eye's target would go to (30, -1, -5).
  car->position.Set(30, 0, 0);
  cam.Update();
  ExpectNear(cam.GetEyeSmoother()->GetTarget()->position, eyeTarget);  // held outside mode 0
  // Stepping the drawable camera is what moves the smoothers and the owner's time: 3000 steps of 1
  // ms make the 3 s checked at the end.
  for (int i = 0; i < 3000; i++) cam.GetDCamera()->Step(0.001f);
  EXPECT_LT(cam.GetEyeSmoother()->GetLag(), 0.01f) << "3 s of steps settle the point";
  // The steps move only the smoothed point, so another Update is needed to carry it to the
  // drawable camera. The wider tolerance allows for the lag that remains.
  cam.Update();
  ExpectNear(cam.GetDCamera()->position, eyeTarget, 0.01f);
  EXPECT_NEAR(cam.time, 3.0f, 1e-3f);
}

TEST_F(VCameraTest, AnimatedValuesMoveAtTheirRates) {
  VSceneCar car;
  VCamera cam(&car);
  cam.animAngleRate.Set(10, 0, -20);  // degrees per second
  cam.animOffsetRate.Set(0, 1, 0);    // metres per second
  cam.animAngle.Set(1, 2, 3);
  // Each call advances 1 ms, so 500 calls make 0.5 s: the angle's x goes to 1 + 10 * 0.5 = 6, its
  // z to 3 - 20 * 0.5 = -7, and the offset's y to 0.5.
  for (int i = 0; i < 500; i++) cam.Integrate();
  ExpectNear(cam.animAngle, DVector3(6, 2, -7), 1e-3f);
  ExpectNear(cam.animOffset, DVector3(0, 0.5f, 0), 1e-4f);
  EXPECT_NEAR(cam.time, 0.5f, 1e-4f);
  // Adds a sixtieth of a second at the same rates, which brings x to about 6.17 and z to about
  // -7.33.
  cam.AnimateFrame();
  ExpectNear(cam.animAngle, DVector3(6 + 10.0f / 60, 2, -7 - 20.0f / 60), 1e-3f);
  EXPECT_NEAR(cam.time, 0.5f, 1e-4f) << "a 60 Hz frame moves no time";
  // The rigid view takes the animated angles on top of its own.
  cam.Update();
  // No file was loaded and the car is not turned, so the pitch is the animated angle alone.
  EXPECT_NEAR(cam.GetDCamera()->pitch, 6 + 10.0f / 60, 1e-3f);
}

TEST_F(VCameraTest, TheEyeIsTheOffsetTurnedWithTheBody) {
  VSceneCar car;
  car.Place(DVector3(5, 0, 5), kPi / 2);  // facing +x
  VCamera cam(&car);
  cam.Load(CarIni(""));
  DVector3 eye;
  // GetEye works from the car and the offsets directly, so no Update is needed before it.
  cam.GetEye(eye);
  // 5 m behind the car is 5 m towards -x, 1 m below its origin.
  ExpectNear(eye, DVector3(0, -1, 5));
  // The animated offset is added to the camera's own. A heading turn leaves y alone, so the eye
  // rises from -1 to -1 + 2 = 1.
  cam.animOffset.Set(0, 2, 0);
  cam.GetEye(eye);
  ExpectNear(eye, DVector3(0, 1, 5));
}

TEST_F(VCameraTest, CentreOfGravityOffsetTurnsIntoTheWorldWithMoveCg) {
  // Reports a centre of gravity 0.3 m ahead along the body's own axis, so a missing turn into the
  // world would show up on z instead of x.
  struct CgCar : VSceneCar {
    bool GetCameraCGOffset(DVector3* out) const override {
      out->Set(0, 0, 0.3f);
      return true;
    }
  } car;
  car.Place(DVector3(), kPi / 2);
  {
    VCamera off(&car);
    off.Update();
    ExpectNear(off.GetDCamera()->vec[0], DVector3(0, 0, 0));  // the flag is off before Create
  }
  // The fixture's manager is taken down before the test builds its own, so the two never exist
  // side by side.
  Drop();
  VManager m(0);
  ASSERT_TRUE(m.Create());
  ASSERT_TRUE(m.GetFlags3() & VManager::X_MOVE_CG) << "dbg_car.move_cg defaults to 1";
  VCamera cam(&car);
  cam.Update();
  // The car faces +x, so 0.3 m forward in the body becomes 0.3 m along the world's x.
  ExpectNear(cam.GetDCamera()->vec[0], DVector3(0.3f, 0, 0));
}

TEST_F(VCameraTest, ACarsTenCamerasSitOnItsDirectorAndFeedTheScene) {
  auto* car = new VSceneCar();
  ASSERT_EQ(car->GetCarCamera(0), nullptr) << "stand-in cameras until the car file is read";
  // Each block gets its own fov, 30 plus its index, so a camera that read another's block would be
  // noticed. Only camera 3 has a src block, whose k=0 makes it smoothed but without a spring.
  std::string text;
  for (int i = 0; i < VCamera::MAX_CAMERAS; i++)
    text += "camera" + std::to_string(i) + "\n{\n  fov=" + std::to_string(30 + i) +
            (i == 3 ? "\n  src\n  {\n    k=0\n  }\n}\n" : "\n}\n");
  EXPECT_TRUE(car->LoadCameras(CarIni(text)));
  ASSERT_EQ(car->GetCameraRail()->GetCameraCount(), VSceneCar::MAX_CAMERAS);
  for (int i = 0; i < VSceneCar::MAX_CAMERAS; i++) {
    ASSERT_NE(car->GetCarCamera(i), nullptr);
    EXPECT_EQ(car->GetCarCamera(i)->GetIndex(), i);
    // The car, the car camera and the rail must all lead to the same drawable camera, or selecting
    // one on the director would show a view that its owner does not update.
    EXPECT_EQ(car->GetCamera(i), car->GetCarCamera(i)->GetDCamera());
    EXPECT_EQ(car->GetCameraRail()->GetCamera(i), car->GetCamera(i));
    EXPECT_FLOAT_EQ(car->GetCameraFOV(i), float(30 + i));
  }
  EXPECT_EQ(car->GetCameraDirector()->GetCurrentCamera(), car->GetCamera(0));
  EXPECT_TRUE(car->GetCarCamera(3)->IsSmoothed());
  EXPECT_FALSE(car->GetCarCamera(2)->IsSmoothed());

  car->Place(DVector3(1, 2, 3), 0);
  ShowCar(car);
  scene->SetCamera(3);
  EXPECT_EQ(car->GetCameraDirector()->GetCurrentCamera(), car->GetCamera(3));
  // Selecting the camera put the smoothed points on their targets.
  EXPECT_FLOAT_EQ(car->GetCarCamera(3)->GetEyeSmoother()->GetLag(), 0);
  // The default offset (0, -1, -5) at heading 0 is added to the car's place: (1, 2 - 1, 3 - 5) =
  // (1, 1, -2).
  ExpectNear(car->GetCamera(3)->position, DVector3(1, 1, -2));
  DVector3 origin;
  scene->GetCameraOrigin(origin);
  ExpectNear(origin, DVector3(1, 1, -2));
  EXPECT_FLOAT_EQ(scene->GetCameraFOV(), 33);
  // The mode change hands its value to the camera and restarts its time.
  car->GetCarCamera(3)->time = 9;
  // The scene is already in this mode, so the call passes on the value and restarts the time even
  // when the mode stays the same.
  scene->SetCamMode(VScene::CAM_MODE_CAR, -1, 2.5f);
  EXPECT_FLOAT_EQ(car->GetCarCamera(3)->time, 0);
  EXPECT_FLOAT_EQ(car->GetCarCamera(3)->value, 2.5f);
  // A step of the drawable camera integrates its owner.
  car->GetCamera(3)->Step(0.001f);
  // One step of 1 ms reaches the owner once; a second call to Integrate would leave 0.002 here.
  EXPECT_NEAR(car->GetCarCamera(3)->time, 0.001f, 1e-6f);
}
