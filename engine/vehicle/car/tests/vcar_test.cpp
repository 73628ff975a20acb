// The car: loading the layered car file of the sample installation's cars,
// refusals that leave nothing changed, the controls through the race's
// limits, race state, results and sounds, and the sample car on the sample
// track.
#include <dynel/pnewtonworld.h>
#include <dynel/vsmd.h>
#include <engine/session/dcamera_vcamera.h>
#include <engine/session/vailines.h>
#include <engine/session/vcamera.h>
#include <engine/session/vcarexhaust.h>
#include <engine/session/vcarlight.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmanagerhooks.h>
#include <engine/session/vreplay.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vview.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackvrml.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarresult.h>
#include <engine/vehicle/vclosingroad.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vfuelmodel.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <engine/vehicle/vwipers.h>
#include <marl/ddirector.h>
#include <marl/dglobal.h>
#include <marl/dmatrix4.h>
#include <tessel/qinfo.h>
#include <tessel/qpath.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <engine/session/vparticlemanager.h>
#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <testkit/allocationcount.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldflarenode.h>
#include <world/worldgroupnode.h>
#include <world/worldlightnode.h>
#include <world/worldparticleemitter.h>
#include <world/worldprojectedshadownode.h>
#include <world/worldscene.h>
#include <world/worldsinglepolynode.h>
#include <world/worldskidmarknode.h>
#include <world/worldtransformationnode.h>

#include "support/modelcar.h"
#include "support/shippedcars.h"
#include "support/standincar.h"

namespace fs = std::filesystem;

namespace {

class CountingControls : public standin::FakeControls {
 public:
  void ScaleForceFeedbackLevels(float f, float, float, float) override {
    scaleCalls++;
    lastFriction = f;
  }
  int scaleCalls = 0;
  float lastFriction = 0;
};

// A working folder with data/cars/default and data/cars/sample copied from
// the installation; every car built here finds its physics world and scene
// graph through the links.
class VCarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::CopyShippedSampleCar();
    // The sample car's HUD images (made by the build).
    fs::create_directory_symlink(VT_SOURCE_DIR "/data/images", "data/images");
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
  // A car folder made of car.ini text (beside the default car).
  static void MakeCar(const std::string& name, const std::string& ini) {
    fs::create_directories("data/cars/" + name);
    testkit::WriteFile("data/cars/" + name + "/car.ini", ini);
  }
  // The default car on the sample car's Pacejka 89 tyre at every wheel (the
  // sample car itself carries one tyre variant per wheel for the tyre
  // viewer).
  static void MakeRoadCar(const std::string& name, const std::string& extra = "") {
    const std::string sample = testkit::ReadFile(VT_SOURCE_DIR "/data/cars/sample/car.ini");
    const size_t a = sample.find("wheel0\n{\n"), b = sample.find("\nwheel1\n");
    const std::string block = sample.substr(a + 9, b - (a + 9));
    std::string ini = "car\n{\n  name=Road\n  id=road_car\n  version=050b6\n}\n" + extra;
    for (int w = 0; w < 4; w++) ini += "wheel" + std::to_string(w) + "\n{\n" + block + "\n";
    MakeCar(name, ini);
  }
  static std::string Ini(const std::string& extra = "") {
    return "car\n{\n  name=Test\n  id=test_car\n  version=050b6\n" + extra + "}\n";
  }

  testkit::TempDir dir{true};
  tracktest::GraphicsGlobals globals;
  std::unique_ptr<PNewtonWorld> world;
  std::unique_ptr<WorldScene> graph;
  CountingControls controls;
};

TEST_F(VCarTest, SampleCarLoadsEveryPart) {
  ReportCapture reports;
  VCar car("sample", 0);
  ASSERT_TRUE(car.Load());
  EXPECT_TRUE(car.IsLoaded());
  EXPECT_STREQ(car.GetName(), "Sample car");
  EXPECT_STREQ(car.GetId(), "sample_car");
  EXPECT_EQ(car.GetWheelCount(), 4);
  EXPECT_EQ(car.GetDifferentialCount(), 1);
  EXPECT_NEAR(car.GetMass(), 1200.0f, 0.01f);
  EXPECT_TRUE(car.IsFrontWheel(0));
  EXPECT_FALSE(car.IsFrontWheel(2));
  EXPECT_TRUE(car.GetWheelPart(0)->flags & VWheelBase::STEERED);
  EXPECT_EQ(car.GetGearBox()->GetGearCount(), 6);
  // Static axle loads add up to the weight; the car is balanced 50:50.
  EXPECT_NEAR(car.GetStaticFrontLoad() + car.GetStaticRearLoad(), 1200 * 9.80665f, 1.0f);
  EXPECT_NEAR(car.GetStaticFrontLoad(), car.GetStaticRearLoad(), 1.0f);
  EXPECT_NEAR(car.GetWheelbase(), 2.6f, 1e-4f);
  EXPECT_NEAR(car.GetTrackWidth(), 1.5f, 1e-4f);
  EXPECT_GT(car.GetLongitudinalEstimate(), 5.0f);
  EXPECT_GT(car.GetBoundingRadius(), 2.0f);
  EXPECT_EQ(controls.scaleCalls, 1);
  // The driveline is wired: engine -> gearbox -> differential -> rear wheels.
  EXPECT_EQ(car.GetDriveLine()->GetRoot(), car.GetEngine());
  EXPECT_EQ(car.GetEngine()->GetChild(0), car.GetGearBox());
  EXPECT_EQ(car.GetWheelPart(2)->GetDifferential(), car.GetDifferential(0));
  EXPECT_NE(car.GetGroupNode(), nullptr);
  for (const std::string& w : reports.Warnings()) ADD_FAILURE() << w;
}

TEST_F(VCarTest, SetupOverCarOverDefault) {
  MakeCar("gt.v2", Ini("  cg\n  {\n    z=0.1\n  }\n") + "body\n{\n  mass=900\n}\n");
  fs::create_directories("data/cars/gt.v2/setup/race");
  testkit::WriteFile("data/cars/gt.v2/setup/race/setup.ini", "body\n{\n  mass=800\n}\n");
  {
    VCar car("gt.v2", 0);
    ASSERT_TRUE(car.Load());
    EXPECT_FLOAT_EQ(car.GetBody()->mass, 900);         // car.ini over the default car
    EXPECT_FLOAT_EQ(car.GetCGOffset().y, 0.5f);        // from the default car
    EXPECT_FLOAT_EQ(car.GetCGOffset().z, 0.1f);        // car.ini
    EXPECT_FLOAT_EQ(car.GetEngine()->GetMass(), 150);  // default car
  }
  // The extension is cut from the setup name, not inside the dotted folder.
  for (const char* setup : {"race.ini", "race"}) {
    VCar car("gt.v2", 0);
    car.SetSetupName(setup);
    ASSERT_TRUE(car.Load());
    EXPECT_FLOAT_EQ(car.GetBody()->mass, 800) << setup;
  }
  // A setup that does not exist is ignored silently.
  ReportCapture reports;
  VCar car("gt.v2", 0);
  car.SetSetupName("qualifying");
  ASSERT_TRUE(car.Load());
  EXPECT_FLOAT_EQ(car.GetBody()->mass, 900);
  EXPECT_TRUE(reports.Warnings().empty());
}

TEST_F(VCarTest, RefusedCarsChangeNothing) {
  MakeCar("badid", "car\n{\n  id=bad id!\n  version=050b6\n}\n");
  MakeCar("old", "car\n{\n  id=old_car\n  version=050b5\n}\n");
  fs::create_directories("data/cars/nocarini");
  const struct {
    const char* folder;
    const char* setup;
    const char* warning;
  } cases[] = {
      {"nocarini", "", "Can't find car.ini for 'nocarini' (file 'data/cars/nocarini/car.ini' not found)"},
      {"missing", "", "Can't find car.ini for 'missing'"},
      {"../sample", "", "not a plain car folder name"},
      {"/etc", "", "not a plain car folder name"},
      {"badid", "", "Car 'Default car' has bad ID (bad id!)"},
      {"old", "", "Car 'Default car' is incompatible with this Vorta version (car=050b5, need 050b6)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    ReportCapture reports;
    VCar car(c.folder, 0);
    car.SetSetupName(c.setup);
    EXPECT_FALSE(car.Load());
    EXPECT_FALSE(car.IsLoaded());
    EXPECT_EQ(car.GetCarFile(), nullptr);
    EXPECT_EQ(car.GetWheelCount(), 0);
    EXPECT_EQ(controls.scaleCalls, 0);
    ASSERT_FALSE(reports.Warnings().empty());
    EXPECT_NE(reports.Warnings().back().find(c.warning), std::string::npos) << reports.Warnings().back();
  }
  // Without the default car a car is refused; the program goes on.
  fs::remove_all("data/cars/default");
  ReportCapture reports;
  VCar car("sample", 0);
  EXPECT_FALSE(car.Load());
  ASSERT_FALSE(reports.Warnings().empty());
  EXPECT_TRUE(reports.Warned("No data/cars/default.ini found (for default car parameters)"));
  // A setup name with a path is ignored.
  fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default");
  VCar car2("sample", 0);
  car2.SetSetupName("../../default");
  EXPECT_TRUE(car2.Load());
}

TEST_F(VCarTest, SkinnedCarLoadsFromTheReferencedFolder) {
  fs::create_directories("data/cars/sample_red");
  testkit::WriteFile("data/cars/sample_red/reference.ini", "reference\n{\n  car=sample\n  skin=3\n}\n");
  VCar car("sample_red", 0);
  EXPECT_STREQ(car.GetCarFolder(), "data/cars/sample");
  EXPECT_EQ(car.GetSkin(), 3);
  ASSERT_TRUE(car.Load());
  EXPECT_STREQ(car.GetName(), "Sample car");
  EXPECT_STREQ(car.GetShortName(), "sample_red");
  // A reference out of the cars folder is ignored.
  testkit::WriteFile("data/cars/sample_red/reference.ini", "reference\n{\n  car=../../etc\n}\n");
  ReportCapture reports;
  VCar other("sample_red", 0);
  EXPECT_STREQ(other.GetCarFolder(), "data/cars/sample_red");
  EXPECT_EQ(other.GetSkin(), 1);
}

TEST_F(VCarTest, CountsAreClampedAndFlaresStopAtAGap) {
  MakeCar("many", Ini("  wheels=12\n") + "aero\n{\n  wings=11\n}\n" +
                      "flares\n{\n  flare0\n  {\n    rule=brake\n  }\n  flare1\n  {\n    rule= rear \n  }\n"
                      "  flare3\n  {\n  }\n}\n");
  ReportCapture reports;
  VCar car("many", 0);
  ASSERT_TRUE(car.Load());
  EXPECT_EQ(car.GetWheelCount(), 8);
  EXPECT_EQ(car.GetWingCount(), 10);
  EXPECT_TRUE(reports.Warned("VCar: wheels=12, but max=8"));
  EXPECT_TRUE(reports.Warned("VCar: too many wings defined (11, max=10)"));
  EXPECT_EQ(car.GetFlareCount(), 2);
  EXPECT_EQ(car.GetFlareRule(0), VCar::FLARE_BRAKE);
  EXPECT_EQ(car.GetFlareRule(1), VCar::FLARE_REAR);
}

TEST_F(VCarTest, StaticPropertiesOfOddCars) {
  MakeCar("three", Ini("  wheels=3\n"));
  ReportCapture reports;
  VCar car("three", 0);
  ASSERT_TRUE(car.Load());
  EXPECT_TRUE(
      reports.Warned("Static properties of car (front/rear weight distr.) not supported for cars with "
                     "less/more than 4 wheels"));
  EXPECT_EQ(car.GetStaticFrontLoad(), 0);
  // Suspensions at the height of the centre of gravity: no division by 0.
  MakeCar("flat", Ini() + "susp0\n{\n  z=0\n}\nsusp2\n{\n  z=0\n}\n");
  VCar flat("flat", 0);
  ASSERT_TRUE(flat.Load());
  EXPECT_FLOAT_EQ(flat.GetWheelbase(), 0.00001f);
  EXPECT_TRUE(std::isfinite(flat.GetStaticFrontLoad()));
}

TEST_F(VCarTest, CreateDestroyAndReload) {
  VCar car("sample", 0);
  ASSERT_TRUE(car.Load());
  car.clientId = 7;
  MakeCar("other", "car\n{\n  name=Other\n  id=other\n  version=050b6\n}\n");
  EXPECT_TRUE(car.Reload("other"));
  EXPECT_STREQ(car.GetName(), "Other");
  EXPECT_EQ(car.clientId, 7);
  // A failed reload leaves a car that is not stepped.
  ReportCapture reports;
  EXPECT_FALSE(car.Reload("missing"));
  EXPECT_FALSE(car.IsLoaded());
  car.Step();
  car.PostStep();
  EXPECT_FALSE(car.Reload("../x"));
  EXPECT_TRUE(car.Reload("sample"));
  EXPECT_TRUE(car.IsLoaded());
}

// --- Controls, race state, results, sounds ----------------------------------

class VCarLoadedTest : public VCarTest {
 protected:
  void SetUp() override {
    VCarTest::SetUp();
    car = std::make_unique<VCar>("sample", 0);
    ASSERT_TRUE(car->Load());
  }
  void TearDown() override {
    car.reset();
    VCarTest::TearDown();
  }
  std::unique_ptr<VCar> car;
};

TEST_F(VCarLoadedTest, ControlsThroughTheRaceLimits) {
  standin::FakeRace race;
  VCarLinks l = VCar::GetDefaultLinks();
  l.race = &race;
  VCar::SetDefaultLinks(l);
  VCar raced("sample", 0);
  ASSERT_TRUE(raced.Load());
  const struct {
    int state;
    bool cut;
    float driverThrottle, throttle, brakes, clutch;
  } cases[] = {
      // before the start: clutch and brakes held, no driving
      {standin::FakeRace::WAIT_FOR_CARS, false, 1, 0, 1, 1},
      {standin::FakeRace::START_LIGHTS, false, 1, 1, 1, 1},
      {standin::FakeRace::RUNNING, false, 1, 1, 0.2f, 0.3f},
      // standing with no throttle (or the throttle cut): the brakes hold
      // the car
      {standin::FakeRace::RUNNING, false, 0, 0, 1, 0.3f},
      {standin::FakeRace::RUNNING, true, 1, 0, 1, 0.3f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.state));
    race.state = c.state;
    VCarControls r;
    r.Clear();
    r.throttle() = c.driverThrottle;
    r.brakes() = 0.2f;
    r.clutch() = 0.3f;
    r.horn() = 1;
    if (c.cut) raced.flags |= VCar::CAR_THROTTLE_CUT;
    raced.SetControls(r);
    // The engine writes its effective throttle back (its idle control keeps
    // a little throttle while the driver's is cut).
    if (c.throttle == 0)
      EXPECT_LT(raced.GetControls().value[VCarControls::THROTTLE], 0.1f) << c.state;
    else
      EXPECT_FLOAT_EQ(raced.GetControls().value[VCarControls::THROTTLE], c.throttle) << c.state;
    EXPECT_FLOAT_EQ(raced.GetControls().value[VCarControls::BRAKES], c.brakes) << c.state;
    EXPECT_FLOAT_EQ(raced.GetControls().value[VCarControls::CLUTCH], c.clutch) << c.state;
    EXPECT_FLOAT_EQ(raced.GetControls().value[VCarControls::HORN], 1);
  }
}

TEST_F(VCarLoadedTest, ABSReleasesWhileTheFrontWheelsStand) {
  car->flags |= VCar::CAR_ABS;
  car->Warp(VCarPlacement{DVector3(0, 0, 0), DVector3(0, 0, -10)});
  car->SetVelocity(DVector3(0, 0, 20));
  car->PostStep();  // speed from the body
  for (int i = 0; i < 4; i++) car->GetWheelPart(i)->spinVelocity = i < 2 ? 0 : 60;
  VCarControls r;
  r.brakes() = 1;
  car->SetControls(r);
  EXPECT_TRUE(car->IsABSActive());
  EXPECT_FLOAT_EQ(car->GetControls().value[VCarControls::BRAKES], 0);
  EXPECT_TRUE(car->IsBraking());  // the brake lights stay on
  for (int i = 0; i < 4; i++) car->GetWheelPart(i)->spinVelocity = 60;
  car->SetControls(r);
  EXPECT_FALSE(car->IsABSActive());
  EXPECT_FLOAT_EQ(car->GetControls().value[VCarControls::BRAKES], 1);
}

// Front wheels held by their brakes turn by a ten-thousandth of a radian a
// second either way from step to step: ABS knows them for locked, whether
// the rear wheels still turn or are locked too.
TEST_F(VCarLoadedTest, ABSKnowsLockedFrontWheelsWhicheverWayTheyTwitch) {
  const struct {
    float front0, front1, rear;
  } cases[] = {{0.0001f, 0.0001f, 0},  {-0.0001f, -0.0001f, 0},  {0.0001f, -0.0001f, 0},
               {0.0001f, 0.0001f, 60}, {-0.0001f, -0.0001f, 60}, {-0.0001f, 0.0001f, 60},
               {0.0001f, 0, 0.0001f},  {-0.0001f, 0, -0.0001f}};
  car->Warp(VCarPlacement{DVector3(0, 0, 0), DVector3(0, 0, -10)});
  car->SetVelocity(DVector3(0, 0, 20));
  car->PostStep();  // speed from the body
  VCarControls r;
  r.brakes() = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.front0 << " " << c.front1 << " " << c.rear);
    car->flags |= VCar::CAR_ABS;
    for (int i = 0; i < 4; i++) car->GetWheelPart(i)->spinVelocity = 60;
    car->SetControls(r);
    ASSERT_FALSE(car->IsABSActive());
    car->GetWheelPart(0)->spinVelocity = c.front0;
    car->GetWheelPart(1)->spinVelocity = c.front1;
    car->GetWheelPart(2)->spinVelocity = car->GetWheelPart(3)->spinVelocity = c.rear;
    car->SetControls(r);
    EXPECT_TRUE(car->IsABSActive());
    EXPECT_FLOAT_EQ(car->GetControls().value[VCarControls::BRAKES], 0);
  }
}

TEST_F(VCarLoadedTest, RaceFlagsPitStopsAndLevels) {
  car->Raceflag(VCar::RACE_WRONG_DIRECTION);
  EXPECT_FALSE(car->flags & VCar::FLAG_AI);
  qstring text;
  car->GetRaceflagText(&text);
  EXPECT_STREQ(text.cstr(), "wrongdir");
  car->Raceflag(VCar::RACE_DISQUALIFIED);
  car->Raceflag(VCar::RACE_DISQUALIFIED);
  EXPECT_TRUE(car->flags & VCar::FLAG_AI);
  EXPECT_TRUE(car->flags & VCar::CAR_PIT_REQUEST);
  car->GetRaceflagText(&text);
  EXPECT_STREQ(text.cstr(), "disqualified, wrongdir");
  EXPECT_EQ(car->GetLevel(), 0);
  car->DisableAI();
  car->SetGripFactor(0.8f);
  EXPECT_FLOAT_EQ(car->GetEffectiveGrip(), 0.8f);
  car->ResetRaceState();
  EXPECT_FALSE(car->flags & VCar::CAR_PIT_REQUEST);
  EXPECT_TRUE(car->raceFlags & VCar::RACE_DISQUALIFIED);  // race flags survive
}

// Measured from the computer driver's racing line at the road line under
// the first wheel, in road widths; from the road's middle off the lines.
TEST_F(VCarLoadedTest, LateralOffsetIsFromTheComputerDriversLine) {
  ASSERT_NE(car->robot, nullptr);
  VAILines* lines = car->robot->GetTrackLines();
  ASSERT_TRUE(lines->Allocate(4));
  lines->GetLine(2)->uRacing = 0.3f;
  lines->GetLine(3)->uRacing = 0.8f;
  const struct {
    int triangle;  // of the road spline under the first wheel; -1 none
    float u0, u1, offset;
  } cases[] = {
      {4, 0.5f, 0.3f, 0.1f},    // line 2
      {5, 0.5f, 0.3f, 0.1f},    // line 2's second triangle
      {6, 0.5f, 0.3f, -0.4f},   // line 3
      {-1, 0.5f, 0.3f, -0.1f},  // off the spline: the road's middle
      {40, 0.9f, 0.9f, 0.4f},   // beyond the driver's lines: the middle
  };
  for (const auto& c : cases) {
    car->GetWheelPart(0)->surface.splineTriangle = c.triangle;
    car->GetWheelPart(0)->surface.u = c.u0;
    car->GetWheelPart(1)->surface.u = c.u1;
    EXPECT_NEAR(car->GetLateralOffset(), c.offset, 1e-6f) << c.triangle;
  }
}

TEST_F(VCarLoadedTest, StatisticsGetters) {
  // Facing -x on a level placement: heading +-90 degrees, no roll or pitch.
  car->Warp(VCarPlacement{DVector3(0, 0, 0), DVector3(10, 0, 0)});
  EXPECT_NEAR(std::fabs(car->GetHeading()), 1.5707963f, 1e-4f);
  EXPECT_NEAR(car->GetRoll(), 0, 1e-5f);
  EXPECT_NEAR(car->GetPitch(), 0, 1e-5f);
  EXPECT_EQ(car->GetSideSlip(), 0);  // below 0.1 m/s
  EXPECT_NEAR(car->GetMass(), 1200, 0.01f);
  EXPECT_NEAR(car->GetBodyMass(), 1120, 0.01f);
  // Under/oversteer from the mean slip angles of the axles (corrections of
  // 99999 from the default car).
  const struct {
    float front, rear, expected;
  } cases[] = {
      {0.1f, 0.05f, -0.15f / 99999},  // same sign, front larger: understeer
      {0.05f, 0.1f, 0.05f / 99999},   // same sign, rear larger: oversteer
      {0.05f, -0.1f, 0.05f / 99999},  // different signs
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 4; i++) car->GetWheelPart(i)->slipAngle = i < 2 ? c.front : c.rear;
    EXPECT_NEAR(car->GetUnderOversteer(), c.expected, 1e-9f) << c.front << " " << c.rear;
  }
}

// Without a record to fill, the result goes to the links' result sink (the
// statistics client's request), once per call.
TEST_F(VCarLoadedTest, RaceResultGoesToTheResultSink) {
  struct Got {
    VCarResult result;
    int calls = 0;
  } got;
  const VCarLinks before = VCar::GetDefaultLinks();
  VCarLinks l = before;
  l.resultSink = [](void* user, const VCarResult& r) {
    auto* g = static_cast<Got*>(user);
    g->result = r;
    g->calls++;
  };
  l.resultUser = &got;
  VCar::SetDefaultLinks(l);
  {
    VCar c("sample", 0);
    ASSERT_TRUE(c.Load());
    c.AddPenalty(700);
    c.OutRaceResult();
    EXPECT_EQ(got.calls, 1);
    EXPECT_STREQ(got.result.car.cstr(), "sample");
    EXPECT_EQ(got.result.penalty, 700);
    VCarResult filled;
    c.OutRaceResult(&filled);
    EXPECT_EQ(got.calls, 1) << "a record to fill takes the result instead";
  }
  VCar::SetDefaultLinks(before);
}

TEST_F(VCarLoadedTest, RaceResults) {
  VCarResult r;
  car->AddPenalty(5000);
  car->OutRaceResult(&r);
  EXPECT_STREQ(r.car.cstr(), "sample");
  EXPECT_EQ(r.timeDriven, 5000);
  EXPECT_EQ(r.distance, 0);
  car->Raceflag(VCar::RACE_DISQUALIFIED);
  car->OutRaceResult(&r);
  EXPECT_EQ(r.timeDriven, 0);
  EXPECT_EQ(r.penalty, 0);
  EXPECT_STREQ(r.car.cstr(), "sample");
  // Values are escaped in the query.
  r.cid = "a&b=c";
  r.track = "ring wood%";
  qstring q;
  r.MakeQuery(&q);
  EXPECT_NE(q.Find("cid=a%26b%3Dc&car=sample&track=ring%20wood%25&"), -1) << q.cstr();
  r.logFile = "run 1.vtd";
  r.MakeQuery(&q);
  EXPECT_NE(q.Find("&logfile=run%201.vtd"), -1) << "unreserved bytes stay, a space is %20: " << q.cstr();
  EXPECT_EQ(q.Find("&b="), -1);
}

TEST_F(VCarLoadedTest, SoundValuesAndVolumes) {
  // The sample car brings an overrun set: K = 2 (throttle - idle throttle)
  // on the outside set, the rest on the overrun set.
  car->Update();
  const VCarSounds& s = car->GetSounds();
  ASSERT_EQ(s.sets[VCarSounds::DECELERATE_OUT].producers, 1);
  const float rpm = car->GetEngine()->GetRotationalVelocity() / 6.2831853f * 60;
  const float k = std::clamp(2 * (car->GetThrottle() - car->GetEngine()->GetIdleThrottle(rpm)), 0.0f, 1.0f);
  EXPECT_NEAR(s.sets[VCarSounds::ACCELERATE_OUT].volume, k, 1e-5f);
  EXPECT_NEAR(s.sets[VCarSounds::DECELERATE_OUT].volume, 1 - k, 1e-5f);
  EXPECT_EQ(s.sets[VCarSounds::ACCELERATE_IN].volume, 0);
  EXPECT_EQ(s.sets[VCarSounds::BRAKE].smoothing, 1);
  EXPECT_FALSE(s.sets[VCarSounds::COLLIDE].flags & VCarSounds::VALUE_DRIVEN);
  EXPECT_TRUE(s.producers[VCarSounds::P_STARTER].present);
  EXPECT_FALSE(s.producers[VCarSounds::P_HORN].present);
  car->Hide();
  car->Update();
  EXPECT_EQ(s.sets[VCarSounds::ACCELERATE_OUT].volume, 0);
  EXPECT_EQ(s.sets[VCarSounds::WIND].volume, 0);
  car->Show();
  // Backfire: armed past 0.2, fired once on release at 6000 rpm.
  car->GetEngine()->SetRotationalVelocity(6000 / 60.0f * 6.2831853f);
  VCarControls r;
  for (float t : {0.5f, 0.1f, 0.1f, 0.5f, 0.1f}) {
    r.throttle() = t;
    car->SetControls(r);
    car->GetEngine()->SetRotationalVelocity(6000 / 60.0f * 6.2831853f);
    car->UpdateSound();
  }
  EXPECT_EQ(car->GetBackfireCount(), 2);
}

// --- On the sample track ---------------------------------------------------

class VCarOnTrackTest : public VCarTest {
 protected:
  void SetUp() override {
    VCarTest::SetUp();
    fs::create_directories("data/tracks");
    fs::copy(VT_SOURCE_DIR "/data/tracks/ringwood", "data/tracks/ringwood");
    engine.world = world.get();
    track = std::make_unique<VTrackVRML>();
    track->SetDir("data/tracks/ringwood");
    track->SetScene(graph.get());
    track->SetCanvasCheck([] { return true; });
    track->SetEngine(&engine);
    ReportCapture quiet;
    ASSERT_TRUE(track->Load());
    VCarLinks l = VCar::GetDefaultLinks();
    l.track = track.get();
    l.race = &race;
    VCar::SetDefaultLinks(l);
    car = std::make_unique<VCar>("sample", 0);
    ASSERT_TRUE(car->Load());
    ASSERT_TRUE(car->WarpToPosition(0, 0));
  }
  void TearDown() override {
    car.reset();
    track.reset();
    VCarTest::TearDown();
  }
  void Steps(int n, const VCarControls& r) {
    for (int i = 0; i < n; i++) {
      car->SetControls(r);
      car->Step();
      world->Update(0.001f);
      car->PostStep();
      if (i % 16 == 0) car->Update();
      ASSERT_TRUE(std::isfinite(car->position.x) && std::isfinite(car->position.y) &&
                  std::isfinite(car->position.z));
    }
  }
  // Wheel 0 just before time line k, then just past it within one step.
  void CrossTimeLine(int k) {
    const VTimeLine* line = track->GetTimeLine(k);
    const DVector3 from = line->GetFrom(), to = line->GetTo();
    const DVector3 mid = (from + to) * 0.5f;
    DVector3 along = to - from;
    along.y = 0;
    along = along * (1.0f / along.Length());
    const DVector3 across(along.z, 0, -along.x);
    const DVector3 wheelToBody = car->position - car->GetWheel0SegmentEnd();
    car->SetVelocity(DVector3());
    car->SetPosition(mid + wheelToBody + across * 0.5f + DVector3(0, 0.3f, 0));
    car->Step();
    car->SetPosition(mid + wheelToBody - across * 0.5f + DVector3(0, 0.3f, 0));
    world->Update(0.001f);
    car->PostStep();
  }
  tracktest::Engine engine;
  standin::FakeRace race;
  std::unique_ptr<VTrackVRML> track;
  std::unique_ptr<VCar> car;
};

TEST_F(VCarOnTrackTest, StandsStillOnTheGrid) {
  // Before the start the race holds brakes and clutch, whatever the driver.
  race.state = standin::FakeRace::WAIT_FOR_CARS;
  MakeRoadCar("road");
  ASSERT_EQ(track->grid.size(), 20u);
  for (int slot = 0; slot < int(track->grid.size()); slot++) {
    SCOPED_TRACE(testing::Message() << "grid slot " << slot);
    car = std::make_unique<VCar>("road", 0);
    ASSERT_TRUE(car->Load());
    ASSERT_TRUE(car->WarpToPosition(0, slot));
    // The slot faces along the road, up its 3 % slope towards the line.
    float pos[3], back[3];
    ASSERT_TRUE(track->GetSplinePos(track->trackLength - 3, 0.5f, pos, back));
    const float ax = pos[0] - back[0], az = pos[2] - back[2];
    EXPECT_GT(car->rotation[2] * ax + car->rotation[8] * az, 0.9f * std::sqrt(ax * ax + az * az));
    VCarControls idle;
    idle.Clear();
    idle.throttle() = 1;
    Steps(2000, idle);  // settle on the springs
    const DVector3 start = car->position;
    // Held by its brakes on the slope the car stays put: locked tyres keep
    // their deflection when the car's rocking reverses (wiping it there let
    // the car creep about 5 mm/s), and a driven wheel whose braked step
    // lands on rest is held there (turned back and forth about rest instead
    // it let the car creep 1 cm in ten seconds).
    float farthest = 0;
    for (int second = 0; second < 10; second++) {
      Steps(1000, idle);
      const DVector3 d = car->position - start;
      farthest = std::fmax(farthest, float(std::sqrt(d.x * d.x + d.z * d.z)));
    }
    EXPECT_LT(farthest, 0.005f);
    EXPECT_TRUE(car->GetStandstillTimer().IsRunning());
    EXPECT_GT(car->GetStandstillTimer().GetElapsed(), -1);
    // On the grid the car is on the road, behind the line (the twenty
    // slots reach about 90 m back).
    EXPECT_GT(car->GetLapDistance(), track->trackLength - 100);
  }
}

// How far the lowest point of the sample car's body model lies above the
// ground straight under it (negative: below it), the model placed as it is
// drawn (the car's matrix). Points over no ground, or over the road's
// spline surface, are left out; false when no point is left.
bool LowestAboveGround(const VTrack& track, const VCar& car, float* out) {
  const VModel* model = car.GetBody()->GetBodyModel();
  const DGeob* g = model && model->GetGeode() ? model->GetGeode()->GetGeob(0) : nullptr;
  if (!g) return false;
  DMatrix4 m;
  car.GetCarMatrix(&m);
  bool any = false;
  for (int i = 0; i < g->vertices; i++) {
    const float* p = g->vertex + 3 * i;
    const DVector3 at(p[0] * m.m[0] + p[1] * m.m[4] + p[2] * m.m[8] + m.m[12],
                      p[0] * m.m[1] + p[1] * m.m[5] + p[2] * m.m[9] + m.m[13],
                      p[0] * m.m[2] + p[1] * m.m[6] + p[2] * m.m[10] + m.m[14]);
    VSurfaceInfo ground;
    ground.distance = 0;  // the query makes it 1 when it meets nothing
    track.GetSurfaceInfo(DVector3(at.x, at.y + 30, at.z), DVector3(0, -60, 0), &ground);
    if (ground.distance >= 1 || (ground.flags & VSurfaceInfo::ON_SPLINE)) continue;
    const float above = at.y - ground.y;
    *out = any ? std::min(*out, above) : above;
    any = true;
  }
  return any;
}

// A car dropped on its roof or its side onto the grass beside the road,
// still or landing at speed and turning: no point of its body ever goes
// more than a few centimetres into the ground, and it comes to rest with
// the whole body on top of it (the body collides up to its roof; as the
// box of its lower body alone, it sank 0.6 m, roof first).
TEST_F(VCarOnTrackTest, TheSampleCarOnItsRoofOrSideStaysAboveTheGround) {
  race.state = standin::FakeRace::RUNNING;
  struct Case {
    const char* what;
    float roll, pitch;  // degrees about the car's forward and sideways axes
    float speed;        // m/s along the road, and down at 2 m/s
    DVector3 spin;      // rad/s (world)
  };
  const Case cases[] = {
      {"on its roof", 180, 0, 0, DVector3()},
      // Dropped square on its side it may fall back onto its wheels;
      // tipped 10 degrees past it, it comes to rest on it.
      {"on its side", 100, 0, 0, DVector3()},
      {"on its roof, nose first, rolling", 160, -25, 12, DVector3(0.5f, 0, 1.5f)},
  };
  const DVector3 gridAt = car->GetBody()->GetPosition();
  const DQuaternion gridTurn = car->GetBody()->GetRotation();
  const float* r = car->rotation;
  const DVector3 across(r[0], 0, r[6]), along(r[2], 0, r[8]);
  // The grass 25 m to the side of the grid (level within centimetres).
  DVector3 spot = gridAt + across * 25.0f;
  VSurfaceInfo ground;
  ground.distance = 0;
  track->GetSurfaceInfo(DVector3(spot.x, spot.y + 30, spot.z), DVector3(0, -60, 0), &ground);
  ASSERT_LT(ground.distance, 1) << "ground beside the grid";
  ASSERT_FALSE(ground.flags & VSurfaceInfo::ON_SPLINE) << "off the road";
  ASSERT_GT(ground.normal[1], 0.99f) << "level";
  spot.y = ground.y;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(car->WarpToPosition(0, 0));
    DQuaternion tilt, q;
    tilt.FromEuler(c.pitch, 0, c.roll);
    q.Product(gridTurn, tilt);
    car->SetRotation(q);
    // Its origin 2 m up: the roof 0.7 m above the grass.
    car->SetPosition(spot + DVector3(0, 2, 0));
    car->SetVelocity(along * c.speed + DVector3(0, -2, 0));
    car->SetRotationalVelocity(c.spin);
    VCarControls idle;
    idle.Clear();
    float lowest = 99, last = 99;
    for (int k = 0; k < 60; k++) {
      Steps(100, idle);
      car->Update();
      float above = 0;
      ASSERT_TRUE(LowestAboveGround(*track, *car, &above));
      lowest = std::min(lowest, above);
      last = above;
    }
    const DVector3 d = car->GetBody()->GetPosition() - spot;
    std::printf("%s: lowest %.3f m, at rest %.3f m (up %.2f, %.1f m from the drop, %.2f m/s)\n", c.what,
                lowest, last, car->rotation[4], std::sqrt(d.x * d.x + d.z * d.z),
                car->GetBody()->GetLinearVelocity().Length());
    EXPECT_LT(car->GetBody()->GetLinearVelocity().Length(), 0.2f) << "at rest";
    EXPECT_LT(car->rotation[4], 0.2f) << "not back on its wheels";
    EXPECT_GT(lowest, -0.06f) << "a part of the body went into the ground";
    EXPECT_GT(last, -0.03f) << "the car came to rest with its body in the ground";
  }
}

TEST_F(VCarOnTrackTest, SampleGridAndPitSlotsFaceAlongTheRoad) {
  // A placement's car faces from its "to" point towards its "from" point:
  // on the sample track both lists face the way the road runs.
  const int n = track->spline.GetLineCount();
  const VSplineLine* lines = track->spline.GetLines();
  auto centre = [&](int i, int c) { return (lines[i].left[c] + lines[i].right[c]) * 0.5f; };
  ASSERT_EQ(track->pit.size(), 4u);
  for (const std::vector<VTrackPos>* list : {&track->grid, &track->pit}) {
    for (size_t k = 0; k < list->size(); k++) {
      SCOPED_TRACE(testing::Message() << (list == &track->grid ? "grid " : "pit ") << k);
      const VTrackPos& p = (*list)[k];
      int nearest = 0;
      float best = 1e30f;
      for (int i = 0; i < n; i++) {
        const float dx = centre(i, 0) - p.from[0], dz = centre(i, 2) - p.from[2];
        if (dx * dx + dz * dz < best) {
          best = dx * dx + dz * dz;
          nearest = i;
        }
      }
      const int next = (nearest + 1) % n;
      const float ax = centre(next, 0) - centre(nearest, 0), az = centre(next, 2) - centre(nearest, 2);
      const float fx = p.from[0] - p.to[0], fz = p.from[2] - p.to[2];
      EXPECT_GT(ax * fx + az * fz, 0.9f * std::sqrt((ax * ax + az * az) * (fx * fx + fz * fz)));
    }
  }
}

// A test driver: full throttle up to a target speed, braking above it, and
// steering towards the road's centre 12 m ahead (pure pursuit over the
// track's road lines).
class TestDriver {
 public:
  TestDriver(const VTrack* t, VCar* c) : track(t), car(c) {}
  VCarControls Drive(float targetSpeed) {
    VCarControls r;
    const int n = track->spline.GetLineCount();
    const VSplineLine* lines = track->spline.GetLines();
    // The road line nearest the car (searched around the last one).
    float best = 1e30f;
    for (int k = -20; k <= 20; k++) {
      const int i = ((line + k) % n + n) % n;
      const float dx = (lines[i].left[0] + lines[i].right[0]) * 0.5f - car->position.x;
      const float dz = (lines[i].left[2] + lines[i].right[2]) * 0.5f - car->position.z;
      if (dx * dx + dz * dz < best) {
        best = dx * dx + dz * dz;
        nearest = i;
      }
    }
    line = nearest;
    float steer = 0;
    for (int pass = 0; pass < 2; pass++) {
      // The direction of travel along the lines is chosen once: the one
      // whose target lies ahead at the start.
      const int d = direction != 0 ? direction : (pass == 0 ? 1 : -1);
      int i = line, guard = 0;
      float along = 0;
      while (along < 12 && guard++ < n) {
        along += lines[i].length > 0 ? lines[i].length : 1;
        i = ((i + d) % n + n) % n;
      }
      const DVector3 target((lines[i].left[0] + lines[i].right[0]) * 0.5f, car->position.y,
                            (lines[i].left[2] + lines[i].right[2]) * 0.5f);
      DVector3 local;
      car->GetBody()->WorldToBodyDir(target - car->position, &local);
      if (direction == 0 && local.z <= 0) continue;
      direction = d;
      steer = std::atan2(local.x, local.z) * 57.29578f * 15.4f * 0.5f;
      if (steer > 270) steer = 270;
      if (steer < -270) steer = -270;
      break;
    }
    r.steer() = steer;
    // Slower into bends: the steering asked for says how tight they are.
    if (std::fabs(steer) > 30) targetSpeed *= 30 / std::fabs(steer);
    if (targetSpeed < 6) targetSpeed = 6;
    const float v = car->GetSpeed();
    if (v < targetSpeed) r.throttle() = 1;
    if (v > targetSpeed + 2) r.brakes() = 0.5f;
    return r;
  }
  const VTrack* track;
  VCar* car;
  int line = 0, nearest = 0, direction = 0;
};

TEST_F(VCarOnTrackTest, AcceleratesShiftingUpAndBrakesToRest) {
  race.state = standin::FakeRace::RUNNING;
  // An automatic gearbox and clutch through a setup, shifting up early.
  MakeRoadCar("road");
  fs::create_directories("data/cars/road/setup/auto");
  testkit::WriteFile("data/cars/road/setup/auto/setup.ini",
                     "engine\n{\n  autoclutch=1\n  shifting\n  {\n    automatic=1\n    shift_up_rpm=3500\n"
                     "    shift_down_rpm=1500\n  }\n}\n");
  car = std::make_unique<VCar>("road", 0);
  car->SetSetupName("auto");
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(car->WarpToPosition(0, 0));
  EXPECT_TRUE(car->flags & VCarContext::CAR_AUTO_CLUTCH);
  EXPECT_EQ(car->GetGearBox()->GetGear(), 2);
  // Full throttle down the start straight, steering towards the road.
  TestDriver driver(track.get(), car.get());
  int topGear = 0;
  float topSpeed = 0;
  int onRoad = 0;
  float lastLap = car->GetLapDistance();
  const int steps = 3500;
  for (int i = 0; i < steps; i++) {
    VCarControls r = driver.Drive(40);
    r.throttle() = 1;
    Steps(1, r);
    if (car->GetGearBox()->GetGear() > topGear) topGear = car->GetGearBox()->GetGear();
    if (car->GetSpeed() > topSpeed) topSpeed = car->GetSpeed();
    // The closing stretch from the spline's last line to the line has no
    // road triangles: it counts as road all the same, and the lap distance
    // runs on through it to the track's length, wrapping only at the line.
    float u = 0, v = 0;
    const VSurfaceInfo& surface = car->GetWheelPart(0)->surface;
    if ((surface.flags & VSurfaceInfo::ON_SPLINE) || VClosingRoadUV(track.get(), surface, &u, &v)) onRoad++;
    const float lap = car->GetLapDistance();
    if (lap < lastLap - 0.05f) {
      EXPECT_TRUE(lastLap > track->trackLength - 2 && lap < 2) << "lap distance " << lastLap << " to " << lap;
    }
    lastLap = lap;
    if (getenv("VCAR_TRACE") && i % 250 == 0)
      printf("s%d v %.2f steer %.1f gear %d rpm %.0f clutch %.2f u %.2f\n", i, car->GetSpeed(), r.value[0],
             car->GetGearBox()->GetGear(), car->GetEngine()->GetRPM(),
             car->GetDriveLine()->GetClutchApplication(), car->GetWheelPart(0)->surface.u);
    if (HasFatalFailure()) return;
  }
  EXPECT_GE(topGear, 3);  // shifted up from first
  EXPECT_GT(topSpeed, 10.0f);
  EXPECT_EQ(onRoad, steps);
  EXPECT_GT(car->GetOdometer(), 15.0f);
  VCarControls stop;
  stop.brakes() = 1;
  Steps(5000, stop);
  EXPECT_LT(car->GetSpeed(), 0.5f);
  EXPECT_TRUE(std::isfinite(car->GetLapDistance()));
}

TEST_F(VCarOnTrackTest, DrivesALap) {
  race.state = standin::FakeRace::RUNNING;
  MakeRoadCar("road");
  fs::create_directories("data/cars/road/setup/auto");
  testkit::WriteFile("data/cars/road/setup/auto/setup.ini",
                     "engine\n{\n  autoclutch=1\n  shifting\n  {\n    automatic=1\n  }\n}\n");
  car = std::make_unique<VCar>("road", 0);
  car->SetSetupName("auto");
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(car->WarpToPosition(0, 0));
  TestDriver driver(track.get(), car.get());
  int onRoad = 0, steps = 0, topGear = 0;
  while (car->GetOdometer() < track->trackLength && steps < 300000) {
    Steps(1, driver.Drive(25));
    if (car->GetWheelPart(0)->surface.flags & VSurfaceInfo::ON_SPLINE) onRoad++;
    if (car->GetGearBox()->GetGear() > topGear) topGear = car->GetGearBox()->GetGear();
    steps++;
    if (getenv("VCAR_TRACE") && steps % 2000 == 0)
      printf("s%d odo %.0f v %.1f gear %d u %.2f on %d\n", steps, car->GetOdometer(), car->GetSpeed(),
             car->GetGearBox()->GetGear(), car->GetWheelPart(0)->surface.u,
             int(car->GetWheelPart(0)->surface.flags & 1));
    if (HasFatalFailure()) return;
  }
  EXPECT_GE(car->GetOdometer(), track->trackLength) << steps << " steps";
  EXPECT_GT(onRoad, steps * 95 / 100);
  EXPECT_GE(topGear, 4);
}

TEST_F(VCarOnTrackTest, NoAllocationPerStepOrFrame) {
  race.state = standin::FakeRace::RUNNING;
  VCarControls r;
  r.throttle() = 0.5f;
  r.steer() = 20;
  r.horn() = 1;
  Steps(200, r);
  const long before = testkit::Allocations();
  Steps(3000, r);
  EXPECT_EQ(testkit::Allocations() - before, 0);
}

// The sample car shows its body and wheels where it is: its car file names
// both models, each frame the body model takes the car's pose, and the
// wheels turn as they roll and steer with the front axle.
TEST_F(VCarOnTrackTest, TheSampleCarsBodyAndWheelsFollowItsPose) {
  race.state = standin::FakeRace::RUNNING;
  VModel* bodyModel = car->GetBody()->GetBodyModel();
  ASSERT_NE(bodyModel, nullptr) << "body.model.file";
  ASSERT_NE(bodyModel->GetTransformNode(), nullptr);
  for (int w = 0; w < 4; w++) ASSERT_NE(car->GetWheelPart(w)->GetModel(0), nullptr) << "wheel" << w;
  auto wheelNode = [&](int w) { return car->GetWheelPart(w)->GetModel(0)->GetTransformNode()->local; };
  VCarControls r;
  r.throttle() = 0.5f;
  r.steer() = 20;
  Steps(3000, r);
  car->Update();
  DMatrix4 pose;
  car->GetCarMatrix(&pose);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(bodyModel->GetTransformNode()->local.m[k], pose.m[k], 1e-5f) << k;
  EXPECT_GT(car->GetSpeed(), 0.2f);
  // Each wheel model at its corner of the car: across and along the car
  // where the wheel is (the height is the suspension's).
  for (int w = 0; w < 4; w++) {
    const DMatrix4 m = wheelNode(w);
    const DVector3 d(m.m[12] - pose.m[12], m.m[13] - pose.m[13], m.m[14] - pose.m[14]);
    const float across = d.x * pose.m[0] + d.y * pose.m[1] + d.z * pose.m[2];
    const float along = d.x * pose.m[8] + d.y * pose.m[9] + d.z * pose.m[10];
    EXPECT_NEAR(across, car->GetWheelPart(w)->centre.x, 0.05f) << "wheel" << w;
    EXPECT_NEAR(along, car->GetWheelPart(w)->centre.z, 0.05f) << "wheel" << w;
  }
  // Rolling: a frame later the rear wheel has turned about its axle.
  const DMatrix4 before = wheelNode(2);
  Steps(50, r);
  car->Update();
  const DMatrix4 after = wheelNode(2);
  const float upDot = before.m[4] * after.m[4] + before.m[5] * after.m[5] + before.m[6] * after.m[6];
  EXPECT_LT(upDot, 0.999f) << "the wheel turns as it rolls";
  r.steer() = 300;
  Steps(300, r);
  car->Update();
  // Steering hard: a front wheel's axle is turned against a rear wheel's.
  auto axle = [&](int w) {
    const DMatrix4 m = wheelNode(w);
    return DVector3(m.m[0], m.m[1], m.m[2]);
  };
  const DVector3 front = axle(0), rear = axle(2);
  const float dot = front.x * rear.x + front.y * rear.y + front.z * rear.z;
  EXPECT_LT(std::fabs(dot), 0.999f) << "the front wheels steer";
  // Later the car has moved on and the body model with it.
  car->GetCarMatrix(&pose);
  EXPECT_NEAR(bodyModel->GetTransformNode()->local.m[12], pose.m[12], 1e-5f);
  EXPECT_NEAR(bodyModel->GetTransformNode()->local.m[14], pose.m[14], 1e-5f);
}

TEST_F(VCarOnTrackTest, TimersAndWheelSegment) {
  VCarControls idle;
  Steps(300, idle);
  EXPECT_TRUE(car->GetStandstillTimer().IsRunning());
  EXPECT_FALSE(car->GetAirborneTimer().IsRunning());
  EXPECT_FALSE(car->GetOffRoadTimer().IsRunning());  // on the road spline
  const DVector3 a = car->GetWheel0SegmentStart(), b = car->GetWheel0SegmentEnd();
  EXPECT_LT((a - b).Length(), 0.01f);
  // Lifted 2 m: airborne, and off the road.
  car->SetPosition(car->position + DVector3(0, 2, 0));
  car->SetVelocity(DVector3());
  car->Step();
  EXPECT_TRUE(car->GetAirborneTimer().IsRunning());
  EXPECT_TRUE(car->GetOffRoadTimer().IsRunning());
}

TEST_F(VCarOnTrackTest, LightsAndFlaresFollowBrakesAndHiding) {
  MakeCar("lit", Ini() +
                     "flares\n{\n  flare0\n  {\n    rule=brake\n  }\n  flare1\n  {\n    rule=rear\n  }\n"
                     "  flare2\n  {\n  }\n}\nanimation\n{\n  flash_lights=250\n}\n");
  VCar lit("lit", 0);
  ASSERT_TRUE(lit.Load());
  ASSERT_TRUE(lit.WarpToPosition(0, 0));
  VCarControls r;
  r.brakes() = 1;
  lit.SetControls(r);
  lit.SetLights(true);
  lit.UpdateLights();
  EXPECT_TRUE(lit.IsFlareLit(0));
  EXPECT_TRUE(lit.IsFlareLit(1));  // pulse on
  EXPECT_TRUE(lit.IsFlareLit(2));
  // 250 ms on, 250 ms off.
  bool sawOff = false;
  for (int i = 0; i < 300; i++) {
    lit.Step();
    world->Update(0.001f);
    lit.PostStep();
    lit.UpdateLights();
    if (!lit.IsFlareLit(1)) sawOff = true;
  }
  EXPECT_TRUE(sawOff);
  lit.Hide();
  lit.UpdateLights();
  for (int i = 0; i < 3; i++) EXPECT_FALSE(lit.IsFlareLit(i));
  lit.Show();
  // Off the brakes with throttle (with none the standing car's brakes hold
  // it).
  r.brakes() = 0;
  r.throttle() = 0.5f;
  lit.SetControls(r);
  lit.SetLights(false);
  lit.UpdateLights();
  for (int i = 0; i < 3; i++) EXPECT_FALSE(lit.IsFlareLit(i));
}

}  // namespace

// --- Replays ------------------------------------------------------------------

// A driven car's recorded state put on a second car of the same folder gives
// that car the same pose, motion, wheels, engine and gear; the values
// between two frames leave the gear alone, and a frame with no rotation is
// not applied.
TEST_F(VCarOnTrackTest, ReplayStatePutsTheRecordedCarOnAnother) {
  race.state = standin::FakeRace::RUNNING;
  TestDriver driver(track.get(), car.get());
  for (int i = 0; i < 1500; i++) {
    VCarControls r = driver.Drive(30);
    r.throttle() = 0.7f;
    Steps(1, r);
    if (HasFatalFailure()) return;
  }
  VCarReplayState s;
  car->GetReplayState(&s);
  ASSERT_EQ(s.wheels, 4);
  EXPECT_EQ(s.position.x, car->GetBody()->GetPosition().x);
  EXPECT_EQ(s.position.z, car->GetBody()->GetPosition().z);
  EXPECT_NEAR(s.rpm, car->GetEngine()->GetRPM(), 0.01f);
  EXPECT_GT(s.rpm, 500.0f);
  EXPECT_EQ(s.gear, car->GetGearBox()->GetGear());
  EXPECT_NEAR(s.velocity.Length(), car->GetBody()->GetLinearVelocity().Length(), 1e-4f);
  EXPECT_GT(s.velocity.Length(), 0.1f);
  EXPECT_GT(std::fabs(s.wheelSpeed[0]), 0.1f);
  EXPECT_GE(s.skid, 0.0f);
  EXPECT_LE(s.skid, 1.0f);
  EXPECT_EQ(car->GetSkidWidth(), car->GetWheelPart(0)->width);

  VCar other("sample", 0);
  ASSERT_TRUE(other.Load());
  other.SetReplayState(s, false);
  VCarReplayState t;
  other.GetReplayState(&t);
  for (int k = 0; k < 9; k++) EXPECT_NEAR(other.rotation[k], car->rotation[k], 1e-5f) << k;
  EXPECT_NEAR((other.position - car->position).Length(), 0, 1e-5f);
  EXPECT_NEAR((other.GetBody()->GetPosition() - s.position).Length(), 0, 1e-5f);
  EXPECT_NEAR((t.velocity - s.velocity).Length(), 0, 1e-5f);
  // q and -q are one rotation; the body's quaternion need not be of unit length.
  EXPECT_NEAR(std::fabs(t.orientation.w * s.orientation.w + t.orientation.x * s.orientation.x +
                        t.orientation.y * s.orientation.y + t.orientation.z * s.orientation.z) /
                  (t.orientation.Length() * s.orientation.Length()),
              1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(t.steering, s.steering);
  EXPECT_NEAR(t.rpm, s.rpm, 0.05f);
  EXPECT_EQ(t.gear, s.gear);
  EXPECT_EQ(t.wheels, 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(t.wheelHeight[i], s.wheelHeight[i]) << i;
    EXPECT_FLOAT_EQ(t.wheelAngle[i], s.wheelAngle[i]) << i;
    EXPECT_FLOAT_EQ(t.wheelSpeed[i], s.wheelSpeed[i]) << i;
  }

  // Between frames the gear stays; the played wheels turn on by their spin.
  VCarReplayState between = s;
  between.gear = s.gear == 2 ? 3 : 2;
  other.SetReplayState(between, true);
  EXPECT_EQ(other.GetGearBox()->GetGear(), s.gear);
  const float a0 = other.GetWheelPart(0)->spinAngle;
  other.ReplayStep(0.01f);
  float expected = std::fmod(a0 + s.wheelSpeed[0] * 0.01f, 6.2831853f);
  if (expected < 0) expected += 6.2831853f;
  EXPECT_NEAR(other.GetWheelPart(0)->spinAngle, expected, 1e-4f);
  other.ReplaySmoke(DVector3(1, 2, 3), DVector3(0, 1, 0));
  EXPECT_EQ(other.GetReplaySmokeCount(), 1);

  // A frame without a rotation moves nothing.
  VCarReplayState broken = s;
  broken.orientation.Set(0, 0, 0, 0);
  broken.position = DVector3(500, 500, 500);
  other.SetReplayState(broken, false);
  EXPECT_NEAR((other.position - car->position).Length(), 0, 1e-5f);
}

// --- The per-frame update -------------------------------------------------------

// The frame update places the wipers' nodes on the body (its rotation and
// position), and the body's update shows the wheel models outside a car
// camera; a car without a driver figure has no animation.
TEST_F(VCarTest, FrameUpdatePlacesTheAccessoriesOnTheBody) {
  MakeCar("wiper", Ini() + "wipers\n{\n  count=1\n  wiper0\n  {\n    x=0.3\n    y=1\n    z=1.2\n  }\n}\n");
  ReportCapture reports;  // the wiper has no model file
  VCar car("wiper", 0);
  ASSERT_TRUE(car.Load());
  EXPECT_EQ(car.GetPilotController(), nullptr);
  DQuaternion q;
  q.FromAxisAngle(DVector3(0, 1, 0), 0.5f);  // a heading of 0.5 rad
  car.SetRotation(q);
  car.SetPosition(DVector3(10, 2, -4));
  car.flags &= ~VCar::CAR_SHOW_WHEELS;
  car.Update();
  EXPECT_TRUE(car.flags & VCar::CAR_SHOW_WHEELS);
  DMatrix4 m;
  car.GetCarMatrix(&m);
  // The blade's point in car coordinates (moved with the centre of gravity).
  const VWipers::Wiper& blade = car.GetWipers()->GetWiper(0);
  DVector3 expected;
  m.TransformPoint(DVector3(blade.x, blade.y, blade.z), &expected);
  const DMatrix4& w = blade.matrix;
  EXPECT_NEAR(w.m[12], expected.x, 1e-4f);
  EXPECT_NEAR(w.m[13], expected.y, 1e-4f);
  EXPECT_NEAR(w.m[14], expected.z, 1e-4f);
  // Turned with the body: the blade's point is not the body's plus the offset.
  EXPECT_GT(std::fabs(expected.x - 10.3f), 0.1f);
}

// A replay file names its car: loading it makes a car of that installed
// folder through the car's replay maker (there wherever the car model is
// linked, with nothing to install), and playing a frame puts the recorded
// car's pose on it.
TEST_F(VCarTest, ReplayFileMakesItsCarAndPlaysThePoseOntoIt) {
  testkit::WriteFile("vorta.ini", "replay\n{\n  size=100000\n}\n");
  testkit::WriteFile("data/tracks/ring/track.ini", "");
  VTrack track;
  track.SetName("ring");
  ReportCapture reports;
  auto manager = std::make_unique<VManager>(0);
  ASSERT_TRUE(manager->Create());
  VScene* scene = manager->GetScene();
  scene->SetTrack(&track);
  VReplay* replay = manager->GetReplay(0);

  auto* recorded = new VCar("sample", 0);
  ASSERT_TRUE(recorded->Load());
  ASSERT_TRUE(scene->AddCar(recorded));
  DQuaternion q;
  q.FromAxisAngle(DVector3(0, 1, 0), 0.3f);
  recorded->SetRotation(q);
  recorded->SetPosition(DVector3(5, 3, -2));
  recorded->SetVelocity(DVector3(1, 0, 4));
  recorded->SetRotationalVelocity(DVector3(0, 0.5f, 0));
  VCarReplayState at200;
  for (int t = 1; t <= 300; t++) {
    recorded->Step();
    world->Update(0.001f);
    recorded->PostStep();
    if (t % 100 == 0) {
      replay->BeginFrame(t);
      replay->RecordSelectCar(recorded);
      replay->RecordCarState(recorded);
      replay->EndFrame();
    }
    if (t == 200) recorded->GetReplayState(&at200);
  }
  ASSERT_TRUE(replay->Save("drive.rpl"));
  ASSERT_TRUE(scene->RemoveCar(recorded));  // deleted by the scene

  VReplay* player = manager->GetReplay(1);
  ASSERT_TRUE(player->Load("drive.rpl"));
  ASSERT_EQ(scene->GetCarCount(), 1);
  auto* played = dynamic_cast<VCar*>(scene->GetCar(0));
  ASSERT_NE(played, nullptr);
  EXPECT_TRUE(played->IsLoaded());
  EXPECT_STREQ(played->GetFolderName(), "sample");
  ASSERT_TRUE(player->Play(200));
  EXPECT_NEAR((played->GetBody()->GetPosition() - at200.position).Length(), 0, 1e-4f);
  EXPECT_NEAR((played->position - at200.position).Length(), 0, 1e-4f);
  EXPECT_NEAR((played->GetBody()->GetLinearVelocity() - at200.velocity).Length(), 0, 1e-4f);
  VCarReplayState now;
  played->GetReplayState(&now);
  EXPECT_NEAR(std::fabs(now.orientation.w * at200.orientation.w + now.orientation.x * at200.orientation.x +
                        now.orientation.y * at200.orientation.y + now.orientation.z * at200.orientation.z) /
                  (now.orientation.Length() * at200.orientation.Length()),
              1.0f, 1e-4f);
  EXPECT_NEAR(now.rpm, at200.rpm, 0.1f);
  EXPECT_EQ(now.gear, at200.gear);
  scene->SetTrack(nullptr);
  manager.reset();
}

// Two cars that touch alone on the track (no multiplayer session) start
// their collision through the contact of the physics materials; it ends in
// the cars' step, and the momentum damping does not hold them: cars that
// touch as they fall go on falling, and once apart neither is colliding.
// The two stand side by side, their bodies' sides 5 cm into each other (one
// half inside the other, the kit pushed the bodies, which collide up to the
// roof, apart upwards).
TEST_F(VCarTest, TwoCarsThatTouchOfflineCollideAndAreNotHeld) {
  fs::create_directories("data/physics");
  fs::copy(VT_SOURCE_DIR "/data/physics/materials.ini", "data/physics/materials.ini");
  testkit::WriteFile("vorta.ini", "");
  auto manager = std::make_unique<VManager>(0);
  // The one physics world of the process is the manager's too.
  manager->GetSlot(VManager::SLOT_PHYSICS_WORLD).object = world.get();
  ASSERT_TRUE(manager->Create());
  ASSERT_TRUE(manager->GetDebugFlags() & VManager::DBG_CONSERVE_MOMENTUM) << "the damping is on by default";
  manager->LoadPhysicsMaterials(".");
  VScene* scene = manager->GetScene();
  VCar* cars[2];
  for (int i = 0; i < 2; i++) {
    cars[i] = new VCar("sample", 0);
    ASSERT_TRUE(cars[i]->Load());
    ASSERT_TRUE(scene->AddCar(cars[i]));
    cars[i]->SetPosition(DVector3(1.65f * float(i), 2, 0));
  }
  const float y0 = cars[0]->GetBody()->GetPosition().y;
  bool started = false, both = false;
  int steps = 0;
  for (; steps < 300; steps++) {
    scene->Step(0);
    const bool c0 = cars[0]->GetCarFlags() & VCar::CAR_COLLIDING;
    const bool c1 = cars[1]->GetCarFlags() & VCar::CAR_COLLIDING;
    started = started || c0 || c1;
    both = both || (c0 && c1);
  }
  EXPECT_TRUE(started) << "the touch starts a collision without a session";
  EXPECT_TRUE(both) << "the collision is the pair's";
  for (VCar* car : cars)
    EXPECT_GT(car->GetBody()->GetLinearVelocity().Length(), 1.0f) << "the car is not held";
  // 0.3 s of falling: about 0.44 m; a held car stays where it was.
  EXPECT_LT(cars[0]->GetBody()->GetPosition().y, y0 - 0.2f);
  // Apart, the collision ends in the next step and no new one starts.
  cars[1]->SetPosition(DVector3(20, 2, 0));
  for (int i = 0; i < 3; i++) scene->Step(0);
  for (VCar* car : cars) EXPECT_FALSE(car->GetCarFlags() & VCar::CAR_COLLIDING) << "the collision ended";
  // A car taken away in the middle of a collision: its partner's collision
  // ends without it.
  cars[1]->SetPosition(cars[0]->GetBody()->GetPosition() + DVector3(0.5f, 0, 0));
  for (int i = 0; i < 5 && !(cars[1]->GetCarFlags() & VCar::CAR_COLLIDING); i++) scene->Step(0);
  ASSERT_TRUE(cars[1]->GetCarFlags() & VCar::CAR_COLLIDING);
  scene->RemoveCar(cars[1]);  // deletes the car
  scene->Step(0);
  EXPECT_FALSE(cars[0]->GetCarFlags() & VCar::CAR_COLLIDING);
  while (scene->GetCarCount() > 0) scene->RemoveCar(scene->GetCar(0));
  manager->GetSlot(VManager::SLOT_PHYSICS_WORLD).object = nullptr;
  manager.reset();
}

// Where the car model is linked the race reaches it: each car's result,
// the contact of two cars and the car file's name for the lap timing.
TEST_F(VCarTest, TheRaceReachesTheCarModelWhereItIsLinked) {
  const VCarModelHooks& model = VManagerHooks::CarModel();
  ASSERT_NE(model.outRaceResult, nullptr);
  ASSERT_NE(model.carCollision, nullptr);
  ASSERT_NE(model.raceInfo, nullptr);
  MakeCar("named", Ini());
  VCar car("named", 0);
  ASSERT_TRUE(car.Load());
  EXPECT_STREQ(model.raceInfo->name(&car), "Test");
  EXPECT_STREQ(model.raceInfo->id(&car), "test_car");
  VSceneCar other;
  EXPECT_STREQ(model.raceInfo->name(&other), "") << "a car of another model";
  // The lap timing's lap-start fuel is the tank's content in litres.
  ASSERT_NE(model.raceInfo->fuel, nullptr);
  VCarTelemetry t;
  car.GetTelemetry(&t);
  EXPECT_GT(t.fuelLitres, 0);
  EXPECT_FLOAT_EQ(model.raceInfo->fuel(&car), t.fuelLitres);
  model.outRaceResult(&other);  // not a car of the model: nothing
}

TEST_F(VCarTest, TheCarFileGivesTheCarItsTenCameras) {
  MakeCar("cams",
          "car\n{\n  id=cams\n  version=050b6\n}\ncamera1\n{\n  fov=35\n}\n"
          "camera4\n{\n  name=Roof\n  offset\n  {\n    y=2\n  }\n  model=2\n}\n");
  VCar car("cams", 0);
  ASSERT_TRUE(car.Load());
  for (int i = 0; i < VCamera::MAX_CAMERAS; i++) {
    ASSERT_NE(car.GetCarCamera(i), nullptr) << i;
    EXPECT_EQ(car.GetCamera(i), car.GetCarCamera(i)->GetDCamera()) << i;
  }
  EXPECT_EQ(car.GetCameraDirector()->GetCurrentCamera(), car.GetCamera(0));
  // The default car's chase camera comes through; the car's own keys win.
  const VCamera* chase = car.GetCarCamera(0);
  EXPECT_EQ(chase->GetName(), qstring("Chase"));
  EXPECT_TRUE(chase->IsSmoothed());
  EXPECT_FLOAT_EQ(chase->GetEyeSmoother()->k, 120);
  EXPECT_FLOAT_EQ(car.GetCarCamera(1)->fov, 35);
  EXPECT_EQ(car.GetCarCamera(1)->GetName(), qstring("Bonnet"));
  EXPECT_EQ(car.GetCarCamera(4)->GetName(), qstring("Roof"));
  EXPECT_FLOAT_EQ(car.GetCarCamera(4)->offset.y, 2);
  EXPECT_FLOAT_EQ(car.GetCarCamera(4)->offset.z, -5) << "the other keys keep their defaults";
  EXPECT_EQ(car.GetCarCamera(4)->GetFlags(), VCamera::MODEL_NO_CAR);
  EXPECT_FALSE(car.GetCarCamera(9)->IsSmoothed());
}

// --- The car in the scene ------------------------------------------------------

namespace {

// The sample car with extra keys in its car block.
void MakeSampleWith(const std::string& name, const std::string& carKeys, const std::string& more = "") {
  std::string ini = testkit::ReadFile(VT_SOURCE_DIR "/data/cars/sample/car.ini");
  const size_t at = ini.find("version=050b6\n");
  ini.insert(at + 14, carKeys);
  fs::create_directories("data/cars/" + name);
  // The files the car file names (a body model it names must be there).
  for (const char* file : {"sample.tir", "body.dof", "collide.dof", "wheel.dof"})
    fs::copy_file(std::string(VT_SOURCE_DIR "/data/cars/sample/") + file, "data/cars/" + name + "/" + file,
                  fs::copy_options::overwrite_existing);
  testkit::WriteFile("data/cars/" + name + "/car.ini", ini + more);
}

}  // namespace

TEST_F(VCarOnTrackTest, HidingTwiceAndShowingOnceLeavesTheCarVisible) {
  WorldGroupNode* group = car->GetGroupNode();
  ASSERT_NE(group, nullptr);
  car->Hide();
  car->Hide();
  EXPECT_FALSE(group->IsEnabled());
  EXPECT_TRUE(car->IsHidden());
  car->Show();
  EXPECT_TRUE(group->IsEnabled());
  EXPECT_FALSE(car->IsHidden());
  car->Show();
  EXPECT_TRUE(group->IsEnabled());
}

TEST_F(VCarOnTrackTest, SimpleShadowOnFourWheelsNoneOnThree) {
  MakeSampleWith("shadowed", "  shadow\n  {\n    width=1.8\n    length=4\n    offset_z=0.2\n  }\n");
  car = std::make_unique<VCar>("shadowed", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(car->WarpToPosition(0, 0));
  Steps(500, VCarControls());
  car->Update();
  const WorldSinglePolyNode* shadow = car->GetSimpleShadow();
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(shadow->IsEnabled());
  EXPECT_TRUE(car->IsOnGround());
  const float* c = shadow->GetCorners();
  auto corner = [c](int k) { return DVector3(c[3 * k], c[3 * k + 1], c[3 * k + 2]); };
  EXPECT_NEAR((corner(0) - corner(1)).Length(), 1.8f, 0.02f) << "across: the width";
  EXPECT_NEAR((corner(1) - corner(2)).Length(), 4.0f, 0.02f) << "along: the length";
  // Centred on the contact points' mean, 0.2 forward, on the ground.
  DVector3 mean;
  for (int i = 0; i < 4; i++) {
    const VWheel* w = car->GetWheelPart(i);
    mean = mean + DVector3(w->surface.x, w->surface.y, w->surface.z) * 0.25f;
  }
  const DVector3 centre = (corner(0) + corner(2)) * 0.5f;
  EXPECT_NEAR((centre - mean).Length(), 0.2f, 0.02f);
  // The ground plane holds the contact points.
  const float* p = car->GetGroundPlane();
  const VWheel* w0 = car->GetWheelPart(0);
  EXPECT_NEAR(p[0] * w0->surface.x + p[1] * w0->surface.y + p[2] * w0->surface.z + p[3], 0, 1e-3f);
  EXPECT_GT(p[1], 0.9f);
  // From its own in-car view the car shows no shadow: only outside.
  car->SetCarFlags(VCar::CAR_OUTSIDE_VIEW, false);
  car->Update();  // no scene: the view is outside again
  EXPECT_TRUE(shadow->IsEnabled());

  // Three wheels: an all-zero quadrilateral, while the projected shadow
  // still follows the car.
  MakeSampleWith("trike", "  wheels=3\n  shadow\n  {\n    width=1.8\n    length=4\n  }\n");
  car = std::make_unique<VCar>("trike", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(car->WarpToPosition(0, 0));
  car->Update();
  for (int i = 0; i < 12; i++) EXPECT_EQ(car->GetSimpleShadow()->GetCorners()[i], 0) << i;
  EXPECT_TRUE(car->GetProjectedShadow()->IsEnabled());
  EXPECT_FLOAT_EQ(car->GetProjectedShadow()->translation.x, car->position.x);
}

TEST_F(VCarOnTrackTest, ProjectedShadowFadesWithTheSunsHeight) {
  const float full = track->shadowIntensity;
  struct Case {
    float y;  // the sun direction's height (x makes up the rest)
    float alpha;
  };
  const float k = 1.5f;
  const Case cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.01f, 0}, {0.21f, full * 0.2f * k}, {0.01f + 1 / k, full},
                        {1, full}};
  for (const Case& c : cases) {
    car->SetSun(DVector3(std::sqrt(std::fmax(0.f, 1 - c.y * c.y)), c.y, 0), false);
    car->Update();
    EXPECT_NEAR(car->GetProjectedShadow()->alpha, c.alpha, 1e-4f) << c.y;
    EXPECT_NEAR(car->GetProjectedShadow()->lightDirection.y, c.y, 1e-4f);
  }
  // Night turns the lights on.
  EXPECT_FALSE(car->GetLights());
  car->SetSun(DVector3(0, -1, 0), true);
  EXPECT_TRUE(car->GetLights());
}

TEST_F(VCarOnTrackTest, HelmetLeansIntoBrakingWithinItsLimit) {
  Steps(300, VCarControls());
  car->Update();
  EXPECT_NEAR(car->GetHelmetMatrix().At(2, 1), 0, 0.01f) << "standing: upright";
  car->SetVelocity(DVector3(0, 0, 0));
  // Hard braking from speed: the helmet's up axis tips forward (z), by at
  // most 0.3 of its height; the smoothing reaches it over frames.
  car->SetVelocity(car->GetBody()->GetRotationMatrix().m[8] > 0 ? DVector3(0, 0, 30) : DVector3(0, 0, -30));
  VCarControls stop;
  stop.brakes() = 1;
  float lean = 0;
  for (int i = 0; i < 30; i++) {
    Steps(10, stop);
    car->Update();
    lean = std::fmax(lean, car->GetHelmetMatrix().At(2, 1));
  }
  EXPECT_GT(lean, 0.01f);
  EXPECT_LE(lean, 0.3f / std::sqrt(1 + 0.09f) + 1e-4f);
}

TEST_F(VCarOnTrackTest, SevenEmittersByKindAndFlaresWithBadNormals) {
  testkit::WriteFile("particles.ini", "smoke\n{\n  max=20\n}\nspray\n{\n  max=20\n}\n");
  QInfo types("particles.ini");
  VParticleManager pm(graph.get(), &types, "data/renderer/shaders");
  ASSERT_EQ(pm.GetCount(), 2) << "one system per type of its own";
  VCarLinks l = VCar::GetDefaultLinks();
  l.particles = &pm;
  VCar::SetDefaultLinks(l);
  MakeSampleWith("lamps", "",
                 "flares\n{\n  flare0\n  {\n    normal=0 -1 0\n  }\n  flare1\n  {\n    normal=0 0 0\n  }\n"
                 "  flare2\n  {\n    normal=0 0 -1\n    rule=brake\n  }\n}\n");
  {
    ReportCapture rc;
    VCar lamps("lamps", 0);
    ASSERT_TRUE(lamps.Load());
    EXPECT_NE(lamps.GetEmitter(VWheelCar::EMIT_SMOKE), nullptr);
    EXPECT_NE(lamps.GetEmitter(VWheelCar::EMIT_SPRAY), nullptr);
    EXPECT_EQ(lamps.GetEmitter(VWheelCar::EMIT_GRAVEL), nullptr) << "a kind the settings lack: none";
    EXPECT_NE(pm.FindSystem("Sample car_smoke"), nullptr);
    EXPECT_EQ(pm.GetCount(), 4);
    // A normal along the down axis, or none, cannot orient the glow.
    ASSERT_EQ(lamps.GetFlareCount(), 3);
    for (int i = 0; i < 2; i++) {
      const DVector3 n = lamps.GetFlareNode(i)->GetNormal();
      EXPECT_NEAR(n.z, 1, 1e-5f) << i;
      EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y)) << i;
    }
    EXPECT_NEAR(lamps.GetFlareNode(2)->GetNormal().z, -1, 1e-5f);
    EXPECT_EQ(lamps.GetFlareNode(2)->GetParent(), static_cast<WorldNode*>(lamps.GetFlareTransform()));
    VCarControls r;
    r.brakes() = 1;
    lamps.SetControls(r);
    lamps.Update();
    EXPECT_TRUE(lamps.GetFlareNode(2)->IsEnabled());
    EXPECT_FALSE(lamps.GetFlareNode(0)->IsEnabled()) << "lights off";
  }
  EXPECT_EQ(pm.GetCount(), 2) << "the car gives its emitters back";
  l.particles = nullptr;
  VCar::SetDefaultLinks(l);
}

TEST_F(VCarOnTrackTest, HardBrakingLaysMarksOnlyWithTheSlipLengthFrictionCircle) {
  testkit::WriteFile("fx.ini", "fx\n{\n  skid_mark_enable=1\n  skid_mark_buffer=500\n}\n");
  QInfo fx("fx.ini");
  for (int method : {0, 3}) {
    WorldSkidmarkNode skids(graph.get(), "skidmark");
    skids.Create(&fx, "fx", "data/renderer/shaders");
    testkit::WriteFile("main.ini",
                       "dbg_car\n{\n  friction_circle_method=" + std::to_string(method) + "\n}\n");
    QInfo main("main.ini");
    VCarLinks l = VCar::GetDefaultLinks();
    l.mainInfo = &main;
    l.skidMarks = &skids;
    VCar::SetDefaultLinks(l);
    car = std::make_unique<VCar>("sample", 0);
    ASSERT_TRUE(car->Load());
    ASSERT_TRUE(car->WarpToPosition(0, 0));
    Steps(300, VCarControls());
    const float* m = car->GetBody()->GetRotationMatrix().m;
    car->SetVelocity(DVector3(m[2] * 25, 0, m[8] * 25));
    VCarControls stop;
    stop.brakes() = 1;
    for (int i = 0; i < 100; i++) {
      Steps(10, stop);
      car->Update();
    }
    int points = 0;
    for (int s = 0; s < WorldSkidmarkNode::STRIPS; s++) points += skids.GetCount(s);
    if (method == 0) {
      EXPECT_EQ(points, 0) << "no shares, no marks";
    } else {
      EXPECT_GT(points, 10) << "locked wheels lay their strips";
    }
    car.reset();
    l.mainInfo = nullptr;
    l.skidMarks = nullptr;
    VCar::SetDefaultLinks(l);
  }
}

TEST_F(VCarTest, ModelsPerCameraView) {
  MakeCar("modelled",
          Ini() +
              "body\n{\n  model\n  {\n    file=b.dof\n  }\n  model_incar\n  {\n    file=i.dof\n  }\n"
              "  model_braking_l\n  {\n    file=l.dof\n  }\n}\n"
              "pilot\n{\n  helmet\n  {\n    file=h.dof\n  }\n}\n"
              "wheel0\n{\n  model\n  {\n    file=w.dof\n  }\n}\n");
  for (const char* f : {"b.dof", "i.dof", "l.dof", "h.dof", "w.dof"})
    ASSERT_TRUE(standin::WriteModel(std::string("data/cars/modelled/") + f, 1)) << f;
  ReportCapture quiet;
  VCar car("modelled", 0);
  ASSERT_TRUE(car.Load());
  ASSERT_NE(car.GetHelmetModel(), nullptr);
  ASSERT_NE(car.GetWheelPart(0)->GetModel(0), nullptr);
  auto on = [](const VModel* m) { return m && m->GetTransformNode() && m->GetTransformNode()->IsEnabled(); };
  const VBody* b = car.GetBody();
  struct Case {
    void (VCar::*view)();
    bool interior, exterior, light, helmet, wheels;
  };
  const Case cases[] = {
      {&VCar::ShowInteriorModels, true, false, false, false, true},
      {&VCar::HideAllModels, false, false, false, false, false},
      {&VCar::ShowExteriorModels, false, true, false, true, true},
  };
  for (const Case& c : cases) {
    (car.*c.view)();
    EXPECT_EQ(on(b->GetInteriorModel()), c.interior);
    EXPECT_EQ(on(b->GetBodyModel()), c.exterior);
    EXPECT_EQ(on(b->GetLightModel(0)), c.light);
    EXPECT_EQ(on(car.GetHelmetModel()), c.helmet);
    EXPECT_EQ((car.GetCarFlags() & VCar::CAR_SHOW_WHEELS) != 0, c.wheels);
  }
  // The wheels' models follow the flag in their frame; a car seen through
  // no camera of its own shows itself from outside.
  car.HideAllModels();
  car.GetWheelPart(0)->UpdateGraphics();
  EXPECT_FALSE(on(car.GetWheelPart(0)->GetModel(0)));
  car.Update();
  EXPECT_TRUE(on(car.GetWheelPart(0)->GetModel(0)));
  EXPECT_TRUE(on(b->GetBodyModel()));
}

TEST_F(VCarTest, ShaderSetFromTheSkinOrTheCarFolder) {
  MakeCar("shaded", Ini());
  testkit::WriteFile("data/cars/shaded/car.shd", "");
  struct Case {
    const char* mainIni;
    bool loads;
  };
  const Case cases[] = {{"", true}, {"shaders\n{\n  enable=0\n}\n", false}};
  for (const Case& c : cases) {
    testkit::WriteFile("main.ini", c.mainIni);
    QInfo main("main.ini");
    VCarLinks l = VCar::GetDefaultLinks();
    l.mainInfo = &main;
    VCar::SetDefaultLinks(l);
    VCar car("shaded", 0);
    ASSERT_TRUE(car.Load());
    EXPECT_EQ(car.HasOwnShaders(), c.loads) << c.mainIni;
    EXPECT_STREQ(car.GetWorldName(), "world_Test");
    // The skin's folder first, then the car's, either way.
    const QPath* p = marlGetDGlobal()->GetTexturePath();
    ASSERT_GE(p->GetCount(), 2);
    EXPECT_STREQ(p->GetPath(0), "data/cars/shaded/skin1");
    EXPECT_STREQ(p->GetPath(1), "data/cars/shaded");
    EXPECT_EQ(marlGetDGlobal()->skinNumber, 1);
    l.mainInfo = nullptr;
    VCar::SetDefaultLinks(l);
  }
}

// --- The car's HUD views: the sample car's views.ini (four views, the
// cockpit view moved with the centre of gravity), a views.ini in the
// working folder for every car, and the values the car gives its views.

TEST_F(VCarTest, ViewsTheSampleCarLoadsItsFourViews) {
  ReportCapture reports;
  VCar car("sample", 0);
  ASSERT_TRUE(car.Load());
  VViewSet* set = car.viewSet;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetCar(), &car);
  ASSERT_EQ(set->GetViewCount(), 4);
  const char* names[] = {"default", "cockpit", "incar", "tv"};
  for (int i = 0; i < 4; i++) EXPECT_STREQ(set->GetView(i)->GetName(), names[i]);
  // The cockpit needle sits in the body frame, whose origin the car moved
  // to its centre of gravity.
  VViewElt* needle = set->GetView(VViewSet::SLOT_3D)->GetElement(0);
  ASSERT_NE(needle, nullptr);
  const DVector3 cg = car.MoveCG() ? car.GetCG() : DVector3();
  EXPECT_FLOAT_EQ(needle->y, 0.75f - cg.y);
  EXPECT_FLOAT_EQ(needle->z, 0.6f - cg.z);
  EXPECT_NE(needle->GetImage(), 0);
  for (const std::string& w : reports.Warnings()) ADD_FAILURE() << w;
}

TEST_F(VCarTest, ViewsAViewsFileInTheWorkingFolderServesEveryCar) {
  testkit::WriteFile("views.ini", "views\n{\n view0\n {\n  name=shared\n }\n}\n");
  VCar car("sample", 0);
  ASSERT_TRUE(car.Load());
  ASSERT_NE(car.viewSet, nullptr);
  ASSERT_EQ(car.viewSet->GetViewCount(), 1);
  EXPECT_STREQ(car.viewSet->GetView(0)->GetName(), "shared");
}

TEST_F(VCarTest, ViewsTheCarGivesItsOwnValues) {
  VCar car("sample", 0);
  ASSERT_TRUE(car.Load());
  typedef VViewElt E;
  EXPECT_EQ(car.GetViewValue(E::VAR_GEAR), float(car.GetGearBox()->GetGear()));
  const VFuelModel* fuel = car.GetFuelModel();
  EXPECT_FLOAT_EQ(car.GetViewValue(E::VAR_FUEL), fuel->GetFuel() * 1000 / fuel->rof);
  EXPECT_FLOAT_EQ(car.GetViewValue(E::VAR_FUEL_NORMALIZED), 1) << "a full tank";
  // The brake balance is the front wheels' share of the brakes' torque.
  float front = 0, all = 0;
  for (int i = 0; i < car.GetWheelCount(); i++) {
    const float t = car.GetWheelPart(i)->maxBraking * car.GetWheelPart(i)->brakingFactor;
    all += t;
    if (car.IsFrontWheel(i)) front += t;
  }
  ASSERT_GT(all, 0);
  EXPECT_FLOAT_EQ(car.GetViewValue(E::VAR_BRAKE_BALANCE), front / all);
  EXPECT_GT(car.GetViewValue(E::VAR_BRAKE_BALANCE), 0);
  // Codes the car does not know read 0 (the scene's own come from hooks).
  EXPECT_EQ(car.GetViewValue(E::VAR_LAPTIME), 0);
  EXPECT_EQ(car.GetViewValue(E::VAR_TIMEDIFF_FRONT), 0);
  EXPECT_EQ(car.GetViewValue(-1), 0);
  // Through an element: the set reads the car.
  testkit::WriteFile(
      "views.ini",
      "views\n{\n view0\n {\n  elt0\n  {\n   type=digital\n   image=hud_digits.tga\n   var=gear\n  }\n"
      " }\n}\n");
  ASSERT_TRUE(car.Reload());
  EXPECT_EQ(car.viewSet->GetView(0)->GetElement(0)->GetValue(), float(car.GetGearBox()->GetGear()));
}

// The car makes a backfire effect per exhaust of its file and its headlight
// from "lights.light0": the flames run for the backfire's time after each
// release of the throttle; the light shows with the lights, follows the
// body and hides with the car.
TEST_F(VCarOnTrackTest, ExhaustsAndHeadlightComeFromTheCarFile) {
  testkit::WriteFile("particles.ini", "backfire\n{\n  max=200\n  life=1\n}\nsmoke_exhaust\n{\n  max=20\n}\n");
  QInfo types("particles.ini");
  VParticleManager pm(graph.get(), &types, "data/renderer/shaders");
  VCarLinks l = VCar::GetDefaultLinks();
  l.particles = &pm;
  VCar::SetDefaultLinks(l);
  MakeSampleWith("piped", "",
                 "particles\n{\n  backfire\n  {\n    type=napalm\n    time=100\n    time_variance=0\n"
                 "    exhaust0\n    {\n      pos=0.3 0.3 -2.1\n      normal=0 0 -1\n    }\n"
                 "    exhaust1\n    {\n      pos=-0.3 0.3 -2.1\n      normal=0 0 -1\n    }\n  }\n}\n"
                 "lights\n{\n  light0\n  {\n    fov=25\n    pitch=5\n    z=1.5\n    far=80\n  }\n}\n");
  {
    ReportCapture rc;
    car = std::make_unique<VCar>("piped", 0);
    ASSERT_TRUE(car->Load());
    ASSERT_TRUE(car->WarpToPosition(0, 0));
    ASSERT_EQ(car->GetExhaustCount(), 2);
    for (int i = 0; i < 2; i++) {
      ASSERT_NE(car->GetExhaustEffect(i), nullptr) << i;
      ASSERT_NE(car->GetExhaustEffect(i)->GetBackfire(), nullptr) << "an unknown type falls back";
    }
    EXPECT_NE(pm.FindSystem("piped_backfiresystem for exhaust1: 'backfire'"), nullptr);
    EXPECT_EQ(pm.GetCount(), 2 + 4) << "one system per type, two per exhaust";

    // Nothing burns until the car fires; then for 100 ms of steps.
    WorldParticleEmitter* flames = car->GetExhaustEffect(0)->GetBackfire();
    Steps(20, VCarControls());
    EXPECT_EQ(flames->GetLiveCount(), 0);
    car->FireBackfire();
    EXPECT_TRUE(car->IsBackfiring());
    Steps(50, VCarControls());
    EXPECT_GT(flames->GetLiveCount(), 0);
    const DVector3 at = car->GetExhaustEffect(0)->WorldPosition();
    EXPECT_LT((flames->GetLiveParticle(0)->position - at).Length(), 2.0f) << "flames start at the outlet";
    Steps(60, VCarControls());
    EXPECT_FALSE(car->IsBackfiring());
    const int after = flames->GetLiveCount();
    Steps(20, VCarControls());
    EXPECT_LE(flames->GetLiveCount(), after) << "no new flames once the backfire is over";

    // The throttle's release at high revs fires it too (the sound step).
    VCarControls r;
    for (float t : {0.6f, 0.1f}) {
      r.throttle() = t;
      car->SetControls(r);
      car->GetEngine()->SetRotationalVelocity(6000 / 60.0f * 6.2831853f);
      car->UpdateSound();
    }
    EXPECT_TRUE(car->IsBackfiring());

    VCarLight* light = car->GetCarLight();
    ASSERT_NE(light, nullptr);
    WorldLightNode* node = light->GetNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetParent(), static_cast<WorldNode*>(car->GetGroupNode()));
    EXPECT_FLOAT_EQ(node->fov, 25.0f);
    EXPECT_FLOAT_EQ(node->farDistance, 80.0f);
    EXPECT_FLOAT_EQ(node->color[0], 4.0f) << "the colour's default";
    EXPECT_EQ(light->GetTexture(), 0) << "no texture key: none";
    car->SetLights(false);
    car->Update();
    EXPECT_FALSE(node->IsEnabled());
    car->SetLights(true);
    car->Update();
    EXPECT_TRUE(node->IsEnabled());
    DMatrix4 m;
    car->GetCarMatrix(&m);
    const DMatrix4 want = VCarLight::LightMatrix(m, light->z, 5);
    for (int k = 0; k < 16; k++) EXPECT_NEAR(node->lightMatrix.m[k], want.m[k], 1e-5f) << k;
    car->Hide();
    car->Update();
    EXPECT_FALSE(node->IsEnabled()) << "a hidden car's light is off";
    car->Show();
    car.reset();
  }
  EXPECT_EQ(pm.GetCount(), 2) << "the car gives its exhaust systems back";
  l.particles = nullptr;
  VCar::SetDefaultLinks(l);
}

// In qualifying only the local car is in sight, unless the audience setting
// or a multi-screen set-up wants every car; without a local car nothing is
// hidden.
TEST(VCarQualifying, OnlyTheLocalCarIsShown) {
  const struct {
    bool qualifying, audience, multiview, hasLocal, isLocal, hidden;
  } cases[] = {
      {true, false, false, true, false, true},   {true, false, false, true, true, false},
      {false, false, false, true, false, false}, {true, true, false, true, false, false},
      {true, false, true, true, false, false},   {true, false, false, false, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VCar::HiddenInQualifying(c.qualifying, c.audience, c.multiview, c.hasLocal, c.isLocal),
              c.hidden)
        << c.qualifying << c.audience << c.multiview << c.hasLocal << c.isLocal;
}

namespace {

// A stage table that records every call of the step and passes it on to the
// car's own parts (fixed capacity: recording allocates nothing either).
class StepOrderRecorder : public VCarStepStages {
 public:
  struct Call {
    int stage, index;
  };
  void Run(VCar& car, Stage stage, int index) override {
    if (count < kCapacity) calls[count++] = Call{stage, index};
    VCarStepStages::Run(car, stage, index);
  }
  // "engine forces", "wheel forces 2" ...
  std::vector<std::string> Names() const {
    std::vector<std::string> r;
    for (int i = 0; i < count; i++) r.push_back(Name(calls[i].stage, calls[i].index));
    return r;
  }
  static std::string Name(int stage, int index) {
    std::string s = VCarStepStages::GetName(stage);
    if (index >= 0) s += " " + std::to_string(index);
    return s;
  }
  static constexpr int kCapacity = 256;
  Call calls[kCapacity] = {};
  int count = 0;
};

// The order one step of a car of `wheels` wheels and `wings` wings keeps:
// PreStep's parts, then the car's own model (each entry: stage, and for a
// stage called per part the part's index; -1 for a single part).
std::vector<std::string> StepOrderExpected(int wheels, int wings, bool colliding) {
  using S = VCarStepStages;
  struct Entry {
    int stage;
    int per;  // 0: one call; 1: once per wheel; 2: once per wing
  };
  static const Entry kOrder[] = {
      {S::ENGINE_FORCES, 0},
      {S::WING_FORCES, 2},
      {S::SUSPENSION_FORCES, 1},
      {S::WHEEL_FORCES, 1},
      {S::DRIVELINE_FORCES, 0},
      {S::BODY_FORCES, 0},
      {S::DRIVELINE_ACCELERATIONS, 0},
      {S::FUEL_UPDATE, 0},
      {S::WHEEL_ACCELERATIONS, 1},
      {S::BODY_APPLY_FORCES, 0},
      {S::FUEL_STEP, 0},
      {S::BODY_STEP_STAGE, 0},
      {S::END_COLLISION, 0},
      {S::WHEEL_INTEGRATE, 1},
      {S::DRIVELINE_INTEGRATE, 0},
      {S::GEARBOX_VELOCITY, 0},
  };
  std::vector<std::string> r{StepOrderRecorder::Name(S::BODY_PRE_STEP, 0)};
  for (int i = 0; i < wheels; i++) {
    r.push_back(StepOrderRecorder::Name(S::WHEEL_PRE_STEP, i));
    r.push_back(StepOrderRecorder::Name(S::SUSPENSION_CLEAR_FORCES, i));
  }
  for (const Entry& e : kOrder) {
    if (e.stage == S::END_COLLISION && !colliding) continue;
    const int n = e.per == 1 ? wheels : e.per == 2 ? wings : 1;
    for (int i = 0; i < n; i++) r.push_back(StepOrderRecorder::Name(e.stage, i));
  }
  return r;
}

}  // namespace

// The step calls the car's parts in its fixed order, recorded through a
// stage table of the test's own: the sample car (4 wheels, no wings), a car
// with 6 wheels and 2 wings, and one whose collision has run out.
TEST_F(VCarOnTrackTest, StepCallsThePartsInTheFixedOrder) {
  MakeCar("winged", Ini("  wheels=6\n") + "aero\n{\n  wings=2\n}\n");
  struct Case {
    const char* folder;
    int wheels, wings;
    bool colliding;
  };
  const Case cases[] = {{"sample", 4, 0, false}, {"winged", 6, 2, false}, {"sample", 4, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + (c.colliding ? ", colliding" : ""));
    VCar one(c.folder, 0);
    {
      ReportCapture quiet;
      ASSERT_TRUE(one.Load());
    }
    ASSERT_EQ(one.GetWheelCount(), c.wheels);
    ASSERT_EQ(one.GetWingCount(), c.wings);
    ASSERT_TRUE(one.WarpToPosition(0, 0));
    StepOrderRecorder recorder;
    one.SetStepStages(&recorder);
    if (c.colliding) one.StartCollision(nullptr);  // ends at once (no collide time)
    one.Step();
    EXPECT_EQ(recorder.Names(), StepOrderExpected(c.wheels, c.wings, c.colliding));
    EXPECT_EQ((one.GetCarFlags() & VCar::CAR_COLLIDING) != 0, false);
    // Recording leaves the car's own behaviour alone: the step went through
    // the default parts (the fuel model ran, the wheels integrated).
    recorder.count = 0;
    world->Update(0.001f);
    one.PostStep();
    EXPECT_EQ(recorder.count, 0) << "the post-step calls no stage";
    one.SetStepStages(nullptr);
    EXPECT_EQ(one.GetStepStages(), VCarStepStages::Default());
  }
}

// A network car (driven by a remote client) runs only its pre-step, its
// wheels' integration and the body's per-step stage (and ends a collision);
// a car whose host steps the cars itself is not tested here (plain host).
TEST_F(VCarOnTrackTest, NetworkCarOnlyIntegratesItsWheels) {
  using S = VCarStepStages;
  car->SetCarFlags(VCar::FLAG_NETWORK, true);
  StepOrderRecorder recorder;
  car->SetStepStages(&recorder);
  car->StartCollision(nullptr);
  car->Step();
  std::vector<std::string> expected{StepOrderRecorder::Name(S::BODY_PRE_STEP, 0)};
  for (int i = 0; i < 4; i++) {
    expected.push_back(StepOrderRecorder::Name(S::WHEEL_PRE_STEP, i));
    expected.push_back(StepOrderRecorder::Name(S::SUSPENSION_CLEAR_FORCES, i));
  }
  for (int i = 0; i < 4; i++) expected.push_back(StepOrderRecorder::Name(S::WHEEL_INTEGRATE, i));
  expected.push_back(StepOrderRecorder::Name(S::BODY_STEP_STAGE, 0));
  expected.push_back(StepOrderRecorder::Name(S::END_COLLISION, 0));
  EXPECT_EQ(recorder.Names(), expected);
  car->SetStepStages(nullptr);
}

// The stage names: one per stage, none empty, none twice; out of range "".
TEST(VCarStepStages, EveryStageHasItsOwnName) {
  std::vector<std::string> names;
  for (int s = 0; s < VCarStepStages::STAGE_COUNT; s++) {
    const std::string n = VCarStepStages::GetName(s);
    EXPECT_FALSE(n.empty()) << s;
    EXPECT_EQ(std::count(names.begin(), names.end(), n), 0) << n;
    names.push_back(n);
  }
  EXPECT_STREQ(VCarStepStages::GetName(-1), "");
  EXPECT_STREQ(VCarStepStages::GetName(VCarStepStages::STAGE_COUNT), "");
}

// The standstill timer runs below 1 m/s and is stopped and cleared at 1 m/s
// or more.
TEST_F(VCarOnTrackTest, StandstillTimerStopsAndClearsWhenMoving) {
  VCarControls idle;
  Steps(300, idle);
  ASSERT_TRUE(car->GetStandstillTimer().IsRunning());
  // The body's velocity as the post-step reads it back.
  const auto moveAt = [this](float v) {
    car->SetVelocity(DVector3(0, 0, v));
    world->Update(0.001f);
    car->PostStep();
    car->Step();
  };
  moveAt(3);
  EXPECT_FALSE(car->GetStandstillTimer().IsRunning());
  EXPECT_EQ(car->GetStandstillTimer().GetElapsed(), 0);
  moveAt(0);
  EXPECT_TRUE(car->GetStandstillTimer().IsRunning());
}

// The post-step reads the body back (the scene's copy of the pose follows
// it), counts the horizontal distance only on the odometer, and counts a
// crossing of the track's next timeline by wheel 0's segment of the step,
// the lines in turn: the finish line crossed twice counts once.
TEST_F(VCarOnTrackTest, PostStepSyncsOdometerAndTimelineCrossings) {
  VCarControls idle;
  Steps(50, idle);
  // Moved 3 m sideways, 4 m on and 2 m up between its step and post-step:
  // 5 m on the odometer.
  const float odometer = car->GetOdometer();
  car->Step();
  car->SetVelocity(DVector3());
  car->SetPosition(car->position + DVector3(3, 2, 4));
  world->Update(0.001f);
  car->PostStep();
  EXPECT_NEAR(car->GetOdometer() - odometer, 5.0f, 0.01f);
  const DVector3 bodyAt = car->GetBody()->GetPosition();
  EXPECT_EQ(car->position.x, bodyAt.x);
  EXPECT_EQ(car->position.y, bodyAt.y);
  EXPECT_EQ(car->position.z, bodyAt.z);

  ASSERT_GE(track->GetTimeLineCount(), 2);
  const int before = car->GetTimelineCrossings();
  CrossTimeLine(0);
  EXPECT_EQ(car->GetTimelineCrossings(), before + 1) << "the finish line";
  CrossTimeLine(0);
  EXPECT_EQ(car->GetTimelineCrossings(), before + 1) << "line 1 is next, not the finish again";
  CrossTimeLine(1);
  EXPECT_EQ(car->GetTimelineCrossings(), before + 2) << "line 1";
}

// A crossing the car finds in its post-step goes to the scene's lap timing
// at the car's own simulated time: the finish line starts lap 0 and line 1
// is the next to cross; crossing line 1 keeps its split.
TEST_F(VCarOnTrackTest, ATimelineCrossingIsHandedToTheLapTiming) {
  VScene scene;
  scene.SetTrack(track.get());
  VLapTiming timing(&scene);
  VLapTiming::SetCurrent(&timing);
  car->sceneIndex = 0;
  ASSERT_GE(track->GetTimeLineCount(), 2);
  ASSERT_EQ(track->GetFinishTimeLine(), 0);
  VCarControls idle;
  Steps(20, idle);
  EXPECT_EQ(timing.GetCurrentLap(car.get()), -1);
  CrossTimeLine(0);
  // At the step's time: the post-step moves the car's own clock on after.
  const int started = car->GetSimTime() - 1;
  EXPECT_EQ(timing.GetCurrentLap(car.get()), 0);
  EXPECT_EQ(timing.GetLapStartTime(car.get(), 0), started);
  EXPECT_EQ(timing.GetNextTimeLine(car.get()), 1);
  Steps(30, idle);
  CrossTimeLine(1);
  EXPECT_EQ(timing.GetSplitTime(car.get(), 0, 1), car->GetSimTime() - 1 - started);
  EXPECT_GT(timing.GetSplitTime(car.get(), 0, 1), 0);
  EXPECT_EQ(timing.GetNextTimeLine(car.get()), track->GetTimeLineCount() > 2 ? 2 : 0);
  VLapTiming::SetCurrent(nullptr);
  car->sceneIndex = -1;
  scene.SetTrack(nullptr);
}

// The frame update raises race flag 4 (wrong direction) after a 16th step
// while the car's track distance falls at more than 1 m/s, and clears it
// once the car goes the right way or stands.
TEST_F(VCarOnTrackTest, FrameUpdateFlagsTheWrongDirection) {
  VCarControls idle;
  Steps(50, idle);
  DVector3 forward;
  car->GetBody()->BodyToWorldDir(DVector3(0, 0, 1), &forward);
  forward.y = 0;
  const auto drive = [&](float v, int steps) {
    for (int i = 0; i < steps; i++) {
      car->SetVelocity(forward * v);
      car->Step();
      world->Update(0.001f);
      car->PostStep();
      car->Update();
    }
  };
  const float start = car->GetTotalDistance();
  drive(5, 200);
  ASSERT_GT(car->GetTotalDistance(), start) << "the grid faces the way the track runs";
  EXPECT_FALSE(car->raceFlags & VCar::RACE_WRONG_DIRECTION);
  drive(-5, 200);
  EXPECT_TRUE(car->raceFlags & VCar::RACE_WRONG_DIRECTION);
  drive(0, 200);
  EXPECT_FALSE(car->raceFlags & VCar::RACE_WRONG_DIRECTION) << "standing";
  drive(-5, 200);
  EXPECT_TRUE(car->raceFlags & VCar::RACE_WRONG_DIRECTION);
  drive(5, 200);
  EXPECT_FALSE(car->raceFlags & VCar::RACE_WRONG_DIRECTION) << "the right way again";
}
