// The local car link over a VCar: the controllers' record reaches the car,
// the take-over hands it to its computer driver, and the chair outputs read
// the car's state through the manager's controller host.
#include <dynel/pnewtonworld.h>
#include <engine/input/vcarlocallink.h>
#include <engine/input/vchaircarstate.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/input/vmotioncarstate.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarcontrols.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <gtest/gtest.h>
#include <marl/dquaternion.h>
#include <support/memorytrack.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

class VCarLocalLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("data/cars");
    fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default");
    fs::copy(VT_SOURCE_DIR "/data/cars/sample", "data/cars/sample");
    world = std::make_unique<PNewtonWorld>();
    graph = std::make_unique<WorldScene>();
    VCarLinks l;
    l.world = world.get();
    l.graph = graph.get();
    VCar::SetDefaultLinks(l);
    car = std::make_unique<VCar>("sample", 0);
    ASSERT_TRUE(car->Load());
  }
  void TearDown() override {
    car.reset();
    VCar::SetDefaultLinks(VCarLinks());
    graph.reset();
    world.reset();
  }

  testkit::TempDir dir{true};
  tracktest::GraphicsGlobals globals;
  ReportCapture reports;
  std::unique_ptr<PNewtonWorld> world;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<VCar> car;
};

TEST_F(VCarLocalLinkTest, ControlsAndTakeOverReachTheCar) {
  VCarLocalLink link(car.get());
  EXPECT_FALSE(link.IsComputerDriven());
  EXPECT_FALSE(link.IsNetworkCar());
  VCarControls r;
  r.throttle() = 0.6f;
  r.handbrake() = 1;
  link.SetControls(r);
  // The car takes the record through its own limits and curves.
  EXPECT_GT(car->GetControls().value[VCarControls::THROTTLE], 0.5f);
  EXPECT_GT(car->GetControls().value[VCarControls::HANDBRAKE], 0.9f);
  car->SetNetworkCar(true);
  EXPECT_TRUE(link.IsNetworkCar());
  car->SetNetworkCar(false);
  link.TakeOver();
  EXPECT_TRUE(link.IsComputerDriven());
  EXPECT_TRUE(car->flags & VSceneCar::FLAG_AI);

  // No car: nothing is driven and nothing breaks.
  VCarLocalLink none;
  EXPECT_FALSE(none.IsComputerDriven());
  EXPECT_FALSE(none.IsNetworkCar());
  none.SetControls(r);
  none.TakeOver();
  VChairCarState s;
  EXPECT_FALSE(none.GetChairCarState(s));
  none.SetControlSource(nullptr);
}

// The manager's controller host gives the linked car its engine's channels
// (the gearbox reads its shift buttons there) and takes them away again.
TEST_F(VCarLocalLinkTest, TheLinkedCarReadsTheControllerEngine) {
  VCarLocalLink link(car.get());
  VManagerControllerHost host(nullptr);
  VControllerEngine engine(&host);
  host.SetEngine(&engine);
  EXPECT_EQ(car->GetControlSource(), nullptr);
  host.SetCar(&link);
  EXPECT_EQ(car->GetControlSource(), &engine);
  host.SetCar(nullptr);
  EXPECT_EQ(car->GetControlSource(), nullptr);
}

TEST_F(VCarLocalLinkTest, ChairStateIsTheCarsThroughTheManagersHost) {
  DQuaternion q;
  q.FromAxisAngle(DVector3(1, 0, 0), 0.1f);  // nose 0.1 rad about x
  car->SetRotation(q);
  car->SetPosition(DVector3(3, 1, -7));
  car->SetVelocity(DVector3(0, 0, 12));
  car->GetBody()->Sync(0);
  car->GetEngine()->SetRPM(3000);
  car->GetGearBox()->SetGear(3);
  car->SetLights(true);
  VCarControls r;
  r.throttle() = 0.25f;
  r.brakes() = 0.5f;
  r.clutch() = 0.75f;
  car->SetControls(r);

  VCarLocalLink link(car.get());
  VManagerControllerHost host(nullptr);
  VChairCarState s;
  EXPECT_FALSE(host.GetChairCarState(s));  // no car linked
  host.SetCar(&link);
  ASSERT_TRUE(host.GetChairCarState(s));
  EXPECT_FLOAT_EQ(s.position[0], 3);
  EXPECT_FLOAT_EQ(s.position[2], -7);
  EXPECT_FLOAT_EQ(s.velocity[2], 12);
  EXPECT_FLOAT_EQ(s.speed, 12);
  for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(s.rotation[i], car->GetBody()->GetRotationMatrix().m[i]) << i;
  EXPECT_NEAR(std::fabs(s.pitch), 0.1f * 57.29578f, 0.01f);  // degrees
  EXPECT_NEAR(s.roll, 0, 0.01f);
  EXPECT_NEAR(s.engineRotationalVelocity, 3000 * 6.2831853f / 60, 0.01f);
  EXPECT_EQ(s.gear, 3);
  EXPECT_EQ(s.wheelCount, 4);
  for (int i = 0; i < 4; i++) {
    const VSuspension* susp = car->GetSuspension(i);
    EXPECT_FLOAT_EQ(s.springTravel[i], susp->GetRestLength() - susp->GetLength()) << i;
    EXPECT_FLOAT_EQ(s.wheelRotationalVelocity[i], car->GetWheelPart(i)->GetRotationalVelocity()) << i;
  }
  EXPECT_TRUE(s.headlights);
  EXPECT_FLOAT_EQ(s.throttle, car->GetControls().value[VCarControls::THROTTLE]);
  EXPECT_FLOAT_EQ(s.brakes, car->GetControls().value[VCarControls::BRAKES]);
  EXPECT_FLOAT_EQ(s.clutch, car->GetControls().value[VCarControls::CLUTCH]);
  EXPECT_FLOAT_EQ(s.gravity, car->GetGravity());
  EXPECT_EQ(s.carFolder, "sample");
  EXPECT_EQ(s.trackFolder, "");

  // A car that did not load gives no state and leaves the record alone.
  VCar unloaded("no_such_car", 0);
  VChairCarState untouched;
  untouched.gear = 42;
  EXPECT_FALSE(VCarLocalLink::FillChairCarState(unloaded, untouched));
  EXPECT_EQ(untouched.gear, 42);
}

// The motion platform takes the car's angles against the road under its
// wheels: a car standing on a slope pitched as the slope is does not tilt
// the seat, while the chairs read its angles against the world.
TEST_F(VCarLocalLinkTest, MotionPlatformTakesTheAnglesAgainstTheRoad) {
  DQuaternion q;
  q.FromAxisAngle(DVector3(1, 0, 0), 0.1f);
  car->SetRotation(q);
  car->GetBody()->Sync(0);
  // Every wheel on a road tilted with the car: its normal is the body's up axis.
  DVector3 up;
  car->GetBody()->BodyToWorldDir(DVector3(0, 1, 0), &up);
  for (int i = 0; i < car->GetWheelCount(); i++) {
    VWheel* w = car->GetWheelPart(i);
    w->contact = true;
    w->surface.normal[0] = up.x, w->surface.normal[1] = up.y, w->surface.normal[2] = up.z;
  }
  VMotionCarState m;
  ASSERT_TRUE(VCarLocalLink::FillMotionCarState(*car, m));
  EXPECT_NEAR(m.pitch, 0, 1e-3f);
  EXPECT_NEAR(m.roll, 0, 1e-3f);
  EXPECT_NEAR(std::fabs(car->GetPitch()), 0.1f, 1e-3f);
  // On level ground the same car is pitched by 0.1 rad for the platform too.
  for (int i = 0; i < car->GetWheelCount(); i++) {
    VWheel* w = car->GetWheelPart(i);
    w->surface.normal[0] = 0, w->surface.normal[1] = 1, w->surface.normal[2] = 0;
  }
  ASSERT_TRUE(VCarLocalLink::FillMotionCarState(*car, m));
  EXPECT_NEAR(std::fabs(m.pitch), 0.1f, 1e-3f);
}

}  // namespace
