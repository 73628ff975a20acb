// The car's plug-ins: the physics plug-in found in the car folder (only by a
// plain name, the working folder untouched), the per-step exchange with its
// input and converted output, errors that stop only that car's plug-in, and
// the partial-physics plug-in's state records, engine, aerodynamics and
// debug texts. The plug-ins are the small test libraries, copied into the
// car folder of a temporary installation.
#include <dynel/pnewtonworld.h>
#include <engine/session/vscene.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vinternalphysics.h>
#include <engine/vehicle/vpartialphysics.h>
#include <engine/vehicle/vphysicsplugin.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <platform/os_library.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include "support/standincar.h"

namespace fs = std::filesystem;

namespace {

// An exported variable of a loaded test library (found by its absolute path).
template <typename T>
T* Var(const std::string& path, const char* name) {
  // The handle is closed again before the pointer goes back, so the pointer is usable only as long
  // as something else, here the loaded car's plug-in, keeps the library open. Read it again after
  // another car is loaded.
  void* h = platform::OpenLibrary(fs::absolute(path).string());
  if (!h) return nullptr;
  T* p = static_cast<T*>(platform::LibrarySymbol(h, name));
  platform::CloseLibrary(h);
  return p;
}

// A test calls Main() for the settings and links and Plug() for the car's files, both before
// LoadCar(), because a car takes the default links when it is made and reads its files while
// loading. After that the test reaches the loaded library's variables through Var() to set its
// answers and count its calls.
class VCarPlugins : public ::testing::Test {
 protected:
  // The sample car is copied under the folder name "plug", which is the name the cars are made
  // with and the one the plug-ins get to see.
  void SetUp() override {
    fs::create_directories("data/cars");
    fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default", fs::copy_options::recursive);
    fs::copy(VT_SOURCE_DIR "/data/cars/sample", "data/cars/plug", fs::copy_options::recursive);
    world = std::make_unique<PNewtonWorld>();
    graph = std::make_unique<WorldScene>();
  }
  // The default links hold bare pointers to the world and the graph, so they are emptied before
  // these two are destroyed.
  void TearDown() override {
    VCar::SetDefaultLinks(VCarLinks());
    graph.reset();
    world.reset();
  }
  // Main settings from text, and the links every car made afterwards takes.
  void Main(const std::string& text, VScene* scene = nullptr) {
    testkit::WriteFile("main.ini", text);
    // This destroys the settings of an earlier call, to which the default links still point until
    // SetDefaultLinks() below replaces them.
    mainInfo = std::make_unique<QInfo>("main.ini");
    VCarLinks l;
    l.world = world.get();
    l.graph = graph.get();
    l.controls = &controls;
    l.mainInfo = mainInfo.get();
    l.simTime = &simTime;
    l.scene = scene;
    VCar::SetDefaultLinks(l);
  }
  // The sample car with plug-in keys added to its car.ini and the library
  // copied in as plugins/<as>.so.
  void Plug(const std::string& library, const std::string& as, const std::string& keys) {
    fs::create_directories("data/cars/plug/plugins");
    fs::copy_file(std::string(VT_TEST_PLUGIN_DIR "/") + library + ".so",
                  "data/cars/plug/plugins/" + as + ".so", fs::copy_options::overwrite_existing);
    // Keys of the car block go into the car's own block (a second block of
    // the same name would not be read).
    std::string ini = testkit::ReadFile(VT_SOURCE_DIR "/data/cars/sample/car.ini");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the keys begin with a car block.
    if (keys.rfind("car\n{\n", 0) == 0) {
      const size_t at = ini.find("car\n{\n");
      // The opening "car\n{\n" has 6 characters and the closing "}\n" has 2. For "car\n{\n
      // physics=dyn\n}\n", 22 characters long, substr(6, 14) leaves "  physics=dyn\n", which goes
      // in right behind the opening brace of the car's own block.
      ini.insert(at + 6, keys.substr(6, keys.size() - 8));
    } else {
      ini += "\n" + keys + "\n";
    }
    // The text starts from the shipped car.ini at every call, so a second Plug() replaces the keys
    // of the first instead of adding to them. Libraries copied in under other names stay in the
    // folder.
    testkit::WriteFile("data/cars/plug/car.ini", ini);
  }
  static std::string PlugPath(const std::string& as) { return "data/cars/plug/plugins/" + as + ".so"; }
  std::unique_ptr<VCar> LoadCar() {
    // A failed load is noted with EXPECT, so the caller still gets the car. Tests that look at
    // messages from loading must set up their ReportCapture before this call.
    auto car = std::make_unique<VCar>("plug", 0);
    EXPECT_TRUE(car->Load());
    return car;
  }

  // Members are destroyed in reverse order, so the temporary folder, declared first, outlives all
  // the others.
  testkit::TempDir dir{true};
  tracktest::GraphicsGlobals globals;
  std::unique_ptr<PNewtonWorld> world;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<QInfo> mainInfo;
  // The links hold the addresses of controls and simTime, so a test can change either between
  // steps and the car sees the new value at its next step.
  standin::FakeControls controls;
  int simTime = 0;
};

const char* kEnabled = "itorvix\n{\n  enable=1\n}\n";

// Being accepted and being complete are different things: a library without Restart() or a version
// function is still used, with a warning, while one that is too old or has no Step() is refused.
TEST_F(VCarPlugins, PhysicsPluginLoadsOnlyWhenEnabledAndValid) {
  struct Case {
    const char* library;
    const char* mainIni;
    bool valid;
    int initCalls;
    const char* warning;
  } cases[] = {
      {"phys_good", "", false, 0, nullptr},  // itorvix.enable is off by default
      {"phys_good", kEnabled, true, 1, nullptr},
      {"phys_underscore", kEnabled, true, 1, "VPhysicsPlugin: no Restart() function found (not fatal)"},
      {"phys_noversion", kEnabled, true, 0, "no version function in plugin"},
      {"phys_version99", kEnabled, false, 0, "plugin version (99) older than required (100)"},
      {"phys_nostep", kEnabled, false, 1, "no Step() function found (fatal - plugin refused)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    Main(c.mainIni);
    // The previous round's car was destroyed at the end of its round, so no car is using dyn.so
    // when it is overwritten here.
    Plug(c.library, "dyn", "car\n{\n  physics=dyn\n}\n");
    ReportCapture rc;
    const std::string before = fs::current_path().string();
    auto car = LoadCar();
    EXPECT_EQ(fs::current_path().string(), before);
    EXPECT_EQ(car->GetPhysicsPlugin() != nullptr, c.valid) << rc.All();
    if (c.warning) {
      EXPECT_TRUE(rc.Warned(c.warning)) << rc.All();
    }
    if (c.valid) {
      // The counter is read only for an accepted plug-in, whose car keeps the library loaded. The
      // counts in the refused rows are not compared.
      int* init = Var<int>(PlugPath("dyn"), "initCalls");
      ASSERT_NE(init, nullptr);
      EXPECT_EQ(*init, c.initCalls);
    } else if (*c.mainIni) {
      // The first row also ends without a plug-in, but because plug-ins are switched off. Its
      // empty settings text keeps it out of this check for a refusal.
      EXPECT_TRUE(rc.Warned("attempted to load bad physics dll")) << rc.All();
    }
  }
}

TEST_F(VCarPlugins, PhysicsPluginNamesMustBePlain) {
  Main(kEnabled);
  fs::create_directories("data/plugins");
  // From data/cars/plug/plugins, the name "../../../plugins/evil" leads to exactly this file. A
  // good library lies there, so the null plug-in below comes from the name check and not from a
  // missing file.
  fs::copy_file(VT_TEST_PLUGIN_DIR "/phys_good.so", "data/plugins/evil.so");
  for (const char* name : {"../../../plugins/evil", "dyn.dll", "a b"}) {
    Plug("phys_good", "dyn", std::string("car\n{\n  physics=") + name + "\n}\n");
    ReportCapture rc;
    auto car = LoadCar();
    EXPECT_EQ(car->GetPhysicsPlugin(), nullptr) << name;
    EXPECT_TRUE(rc.Warned("is not a plain name")) << rc.All();
  }
}

// The car drives as the plug-in says: position relative to the placement,
// the gear mapping, engine speed, wheels; the calls come in order.
TEST_F(VCarPlugins, TheCarMovesAsThePluginSays) {
  Main(kEnabled);
  Plug("phys_good", "dyn", "car\n{\n  physics=dyn\n}\n");
  auto car = LoadCar();
  ASSERT_NE(car->GetPhysicsPlugin(), nullptr);
  VCarPlacement place;
  place.from = DVector3(10, 0, 20);
  place.to = DVector3(10, 0, 30);  // looks along -z
  car->Warp(place);
  VPhysicsPlugin* p = car->GetPhysicsPlugin();
  // Warp() leaves both flags set. The restarted flag lasts until the next Step(), as checked
  // further down.
  EXPECT_EQ(p->GetFlags() & (VPlugin::FLAG_RUNNING | VPlugin::FLAG_RESTARTED),
            VPlugin::FLAG_RUNNING | VPlugin::FLAG_RESTARTED);
  auto* answer = Var<VortaPhysicsOutput>(PlugPath("dyn"), "answer");
  auto* log = Var<char>(PlugPath("dyn"), "callLog");
  auto* in = Var<VortaPhysicsInput>(PlugPath("dyn"), "lastInput");
  ASSERT_TRUE(answer && log && in);
  std::memset(answer, 0, sizeof(*answer));
  answer->position[0] = 1;  // plug-in x: engine z
  answer->position[1] = 2;  // plug-in y: engine x
  answer->position[2] = 3;  // plug-in z: engine y
  // k takes the values 0, 4 and 8, the diagonal of the 3 x 3 matrix, so the plug-in answers with
  // no rotation of its own.
  for (int k = 0; k < 9; k += 4) answer->orientation[k] = 1;
  answer->engineRotVel = 300;
  answer->gear = 3;
  answer->wheel[1].rotationalVelocity = 12;
  // The answer differs from the present length by 0.01, so the check below can tell that it was
  // really applied.
  answer->wheel[1].suspensionLength = car->GetSuspension(1)->GetLength() - 0.01f;
  answer->wheel[1].skid = 0.5f;
  controls.Set(VControlSource::THROTTLE, 0.25f);
  controls.Set(VControlSource::STEERLEFT, 90);
  simTime = 1234;
  // Loading and Warp() have already written to the log. Emptying it leaves just the calls of the
  // one step that follows.
  std::strcpy(log, "");
  car->Step();
  EXPECT_STREQ(log, "SE");
  EXPECT_FALSE(p->IsRestarted());
  EXPECT_EQ(in->time, 1234);
  EXPECT_FLOAT_EQ(in->dt, 0.001f);
  EXPECT_FLOAT_EQ(in->throttle, 0.25f);
  // The control gives degrees and the plug-in gets radians: 90 degrees is 1.5708.
  EXPECT_NEAR(in->steer, 1.5708f, 1e-4f);
  const DVector3& at = car->GetPlacementPosition();
  EXPECT_FLOAT_EQ(in->placementPos[0], at.x);
  // (2, 3, 1) in engine axes, turned by the placement (a half turn about y).
  const DVector3& pos = car->GetBody()->GetPosition();
  // A half turn about y changes the sign of x and z, so (2, 3, 1) becomes (-2, 3, -1), which is
  // added to the placement position.
  EXPECT_NEAR(pos.x, at.x - 2, 1e-4f);
  EXPECT_NEAR(pos.y, at.y + 3, 1e-4f);
  EXPECT_NEAR(pos.z, at.z - 1, 1e-4f);
  EXPECT_FLOAT_EQ(car->GetEngine()->GetRotationalVelocity(), 300);
  EXPECT_EQ(car->GetGearBox()->GetGear(), 4);
  EXPECT_FLOAT_EQ(car->GetWheelPart(1)->spinVelocity, 12);
  EXPECT_FLOAT_EQ(car->GetWheelPart(1)->pluginSkid, 0.5f);
  EXPECT_NEAR(car->GetSuspension(1)->GetLength(), answer->wheel[1].suspensionLength, 1e-5f);
  // One step of 0.001 s at a spin of 12 turns the wheel by 0.012.
  EXPECT_NEAR(car->GetWheelPart(1)->spinAngle, 0.012f, 1e-5f);
  car.reset();  // a running plug-in is stopped
}

// This library passes the checks at loading and reports its error only during Step(). The car then
// drops the plug-in, so its pointer reads null, and the second step must work without it.
TEST_F(VCarPlugins, AnErrorStopsOnlyThatCarsPlugin) {
  Main(kEnabled);
  Plug("phys_error", "dyn", "car\n{\n  physics=dyn\n}\n");
  auto car = LoadCar();
  ASSERT_NE(car->GetPhysicsPlugin(), nullptr);
  ReportCapture rc;
  car->Step();
  EXPECT_TRUE(rc.Erred("eTorvix/DLL plugin says: engine seized")) << rc.All();
  EXPECT_EQ(car->GetPhysicsPlugin(), nullptr);
  car->Step();  // the car's own model goes on
  EXPECT_TRUE(std::isfinite(car->GetBody()->GetPosition().y));
}

TEST_F(VCarPlugins, NonFiniteOutputIsReportedAndNeverApplied) {
  Main(kEnabled);
  Plug("phys_nan", "dyn", "car\n{\n  physics=dyn\n}\n");
  auto car = LoadCar();
  ASSERT_NE(car->GetPhysicsPlugin(), nullptr);
  car->WarpToPosition(0, 0);
  const DVector3 before = car->GetBody()->GetPosition();
  ReportCapture rc;
  car->Step();
  car->Step();
  // Two reports from two steps show that the plug-in was kept and asked again after its first bad
  // answer.
  EXPECT_EQ(rc.Count("iTorvix: DLL produces NaN output"), 2);
  EXPECT_EQ(car->GetBody()->GetPosition().x, before.x);
  EXPECT_TRUE(std::isfinite(car->GetBody()->GetLinearVelocity().y));
  EXPECT_NE(car->GetPhysicsPlugin(), nullptr);  // the next step may be fine
}

// FillInput() is called directly on a car without a plug-in, since the input is gathered from the
// controls, the wheels and the spares alone.
TEST_F(VCarPlugins, InputCarriesControlsWheelsAndSpares) {
  Main(kEnabled);
  auto car = LoadCar();
  VInternalPhysics* ip = car->GetInternalPhysics();
  controls.Set(VControlSource::SIDELOAD, 0.5f);
  controls.Set(VControlSource::SHIFTUP, 0.5f);
  controls.Set(VControlSource::SHIFTDOWN, 0.51f);
  controls.Set(VControlSource::SPEEDLIMITER, 1);
  controls.Set(VControlSource::BRAKES, 0.3f);
  controls.Set(VControlSource::BRAKES_REAR, 0.2f);
  ip->SetSpare(5, 3.5f);
  ip->SetSpare(12, 7);
  VortaPhysicsInput in;
  // With every byte set beforehand, a field that FillInput() leaves out shows up as 0xAB instead
  // of passing as a lucky zero.
  std::memset(&in, 0xAB, sizeof(in));
  ip->FillInput(&in);
  EXPECT_FLOAT_EQ(in.sideLoad, 0);
  // A shift control counts as pressed only above one half: 0.5 gives 0 and 0.51 gives 1.
  EXPECT_EQ(in.shiftUp, 0);
  EXPECT_EQ(in.shiftDown, 1);
  EXPECT_EQ(in.custom[0], 1);
  // Bytes 100 to 127 must be cleared by FillInput() itself, as they held 0xAB before.
  for (int b = 100; b < 128; b++) EXPECT_EQ(reinterpret_cast<uint8_t*>(&in)[b], 0) << b;
  EXPECT_FLOAT_EQ(in.spare[0], 0.3f);
  EXPECT_FLOAT_EQ(in.spare[1], 0.2f);
  // The 3.5 set above is gone because FillInput() writes its own value into this spare, while
  // spare 12 keeps the 7 from SetSpare().
  EXPECT_FLOAT_EQ(in.spare[5], 1.0f);  // wheel 3's grip factor (no surface yet: 1)
  EXPECT_FLOAT_EQ(in.spare[12], 7);
  EXPECT_FLOAT_EQ(in.placementQuat[0], 1);
  ReportCapture rc;
  ip->SetSpare(-1, 1);
  // The valid indexes are 0 to 29, so 30 is the first one past the end. Reading it gives 0 and a
  // warning.
  ip->SetSpare(30, 1);
  EXPECT_EQ(ip->GetSpare(30), 0);
  EXPECT_TRUE(rc.Warned("VInternalPhysics:SetSpare(-1) out of range 0..29"));
  EXPECT_TRUE(rc.Warned("VInternalPhysics:SetSpare(30) out of range 0..29"));
  EXPECT_TRUE(rc.Warned("VInternalPhysics:GetSpare(30) out of range 0..29"));
}

// Output conversion without a car (identity placement): axes, gears, the
// finiteness test.
TEST(VInternalPhysics, OutputIsTestedThenConvertedToEngineConventions) {
  // Gears from 1 upwards move up by one, as index 1 is taken by the plug-in's -1. The result stops
  // at 9, so 8, 9 and 12 all give 9, and -5 passes through unchanged.
  struct Case {
    int gearIn, gearOut;
  } gears[] = {{-1, 1}, {0, 0}, {3, 4}, {8, 9}, {9, 9}, {12, 9}, {-5, -5}};
  for (const Case& c : gears) {
    VInternalPhysics ip(nullptr);
    VortaPhysicsOutput out{};
    out.gear = c.gearIn;
    ASSERT_TRUE(ip.ProcessOutput(&out));
    EXPECT_EQ(out.gear, c.gearOut) << c.gearIn;
  }
  VInternalPhysics ip(nullptr);
  VortaPhysicsOutput out{};
  out.position[0] = 1;
  out.position[1] = 2;
  out.position[2] = 3;
  out.velocity[0] = 4;
  out.rotAcceleration[2] = 5;
  ASSERT_TRUE(ip.ProcessOutput(&out));
  // The axes move round by one place, (x, y, z) to (y, z, x), so (1, 2, 3) becomes (2, 3, 1). This
  // happens in place: a second call on the same output would turn the axes and raise the gear
  // again.
  EXPECT_EQ(out.position[0], 2);
  EXPECT_EQ(out.position[1], 3);
  EXPECT_EQ(out.position[2], 1);
  EXPECT_EQ(out.velocity[2], 4);
  EXPECT_EQ(out.rotAcceleration[1], 5);
  // Byte offsets into the output, each the start of a float that is tested. Wheel records begin at
  // 112 and are 64 bytes apart, so the last entry, 304, lies in the fourth wheel.
  const size_t tested[] = {0, 20, 48, 80, 96, 112, 112 + 3 * 64};
  for (size_t at : tested) {
    VortaPhysicsOutput bad{};
    // A gear of 3 would turn into 4, so the byte comparison below also catches an output that was
    // partly converted before it was refused.
    bad.gear = 3;
    // Infinity is refused just like NaN, although the message speaks of NaN.
    const float inf = std::numeric_limits<float>::infinity();
    std::memcpy(reinterpret_cast<uint8_t*>(&bad) + at, &inf, 4);
    VortaPhysicsOutput before = bad;
    ReportCapture rc;
    EXPECT_FALSE(ip.ProcessOutput(&bad)) << at;
    EXPECT_TRUE(rc.Erred("iTorvix: DLL produces NaN output")) << at;
    EXPECT_EQ(std::memcmp(&bad, &before, sizeof(bad)), 0) << at;
  }
  // Untested fields may hold anything.
  VortaPhysicsOutput loose{};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  loose.wheel[0].skid = nan;
  EXPECT_TRUE(ip.ProcessOutput(&loose));
}

TEST_F(VCarPlugins, RestartAtPlacementAndStopOnlyWhenRunning) {
  Main(kEnabled);
  Plug("phys_good", "dyn", "car\n{\n  physics=dyn\n}\n");
  auto car = LoadCar();
  ASSERT_NE(car->GetPhysicsPlugin(), nullptr);
  auto* log = Var<char>(PlugPath("dyn"), "callLog");
  ASSERT_NE(log, nullptr);
  car->GetPhysicsPlugin()->Stop();  // never restarted: nothing is called
  EXPECT_STREQ(log, "I");
  VCarPlacement place;
  place.to = DVector3(0, 0, 10);
  car->Warp(place);
  // Warp() is what restarts the plug-in, and only from then on does Stop() have something to stop.
  EXPECT_STREQ(log, "IRE");
  car->GetPhysicsPlugin()->Stop();
  // The second call finds the plug-in no longer running, so the log gains a single T.
  car->GetPhysicsPlugin()->Stop();
  EXPECT_STREQ(log, "IRET");
  EXPECT_FALSE(car->GetPhysicsPlugin()->IsRunning());
}

TEST_F(VCarPlugins, InputLogStartsThenAppendsRecords) {
  Main("");
  VInternalPhysics ip(nullptr);
  VortaPhysicsInput in{};
  in.time = 77;
  in.wheel[2].surfaceType = 5;
  ip.LogInput(&in);
  // The first call writes just the title line and not the record it was given. Records follow from
  // the second call on.
  EXPECT_EQ(testkit::ReadFile("itorvix2_log_input.txt"), "iTorvix input (itorvix2_log_input.txt)\n");
  ip.LogInput(&in);
  const std::string text = testkit::ReadFile("itorvix2_log_input.txt");
  EXPECT_NE(text.find("-----------\ndt 0.000000 time 77 initialPos"), std::string::npos);
  EXPECT_NE(text.find("surfaceID 5 normal"), std::string::npos);
  EXPECT_NE(text.find("spare29 0.000000\n"), std::string::npos);
}

TEST_F(VCarPlugins, DumpsNameTheFields) {
  VInternalPhysics ip(nullptr);
  VortaPhysicsInput in{};
  in.time = 5;
  in.throttle = 0.5f;
  VortaPhysicsOutput out{};
  out.gear = 3;
  out.wheel[0].skid = 1;
  qstring a, b;
  ip.DumpInput(&in, &a);
  ip.DumpOutput(&out, &b);
  EXPECT_NE(std::string(a.cstr()).find("IPhy in: t=5, thr=0.50, brk=0.00"), std::string::npos) << a.cstr();
  // The dump shows the output as it stands. ProcessOutput() has not run on it, so the gear is
  // still the plug-in's 3 and not the gearbox index 4.
  EXPECT_NE(std::string(b.cstr()).find("steerPos=0.00, gear=3\n"), std::string::npos) << b.cstr();
  EXPECT_NE(std::string(b.cstr()).find("  skid0 1.000000, rotVel0 0.000000\n"), std::string::npos);
}

// --- Partial physics ---------------------------------------------------------

const char* kPartialOn = "ptorvix\n{\n  enable=1\n}\n";
// The model key names the library file in the car's plugins folder, here pp.so. Plug() appends
// this text as a block of its own, as it does not begin with a car block.
const char* kPartialKeys = "partialphysics\n{\n  model=pp\n  engine=1\n  aero=1\n}\n";

// The car's own keys ask for the engine and the aerodynamics, yet without the main setting nothing
// is loaded, and stepping must work all the same.
TEST_F(VCarPlugins, PartialPhysicsIsOffByDefault) {
  Main("");
  Plug("partial_good", "pp", kPartialKeys);
  auto car = LoadCar();
  EXPECT_FALSE(car->GetPartialPhysics()->IsLoaded());
  EXPECT_EQ(car->GetPartialPhysics()->GetFlags(), 0u);
  car->Step();
  car->PostStep();
}

TEST_F(VCarPlugins, PartialPhysicsTakesOverEngineAndAerodynamics) {
  Main(kPartialOn);
  Plug("partial_good", "pp", kPartialKeys);
  auto car = LoadCar();
  VPartialPhysics* pp = car->GetPartialPhysics();
  ASSERT_TRUE(pp->IsLoaded());
  EXPECT_EQ(pp->GetFlags(), uint32_t(VPartialPhysics::ENGINE | VPartialPhysics::AERO));
  const std::string lib = PlugPath("pp");
  // Both calls belong to loading, as the car has not stepped yet.
  EXPECT_EQ(*Var<int>(lib, "infoCalls"), 1);
  EXPECT_EQ(*Var<int>(lib, "globalCalls"), 1);
  EXPECT_EQ(Var<VortaGlobalState>(lib, "lastGlobal")->version, 1);
  auto* aero = Var<VortaAero>(lib, "aeroAnswer");
  aero->count = 3;
  aero->force[0].force[2] = -100;  // plug-in z: engine y, a down force
  *Var<int>(lib, "debugTexts") = 2;
  car->WarpToPosition(0, 0);
  simTime = 40;
  car->Step();
  car->PostStep();
  EXPECT_EQ(*Var<int>(lib, "stepStateCalls"), 1);
  EXPECT_EQ(Var<VortaStepState>(lib, "lastStep")->time, 40);
  EXPECT_EQ(*Var<int>(lib, "carStateCalls"), 1);
  const VortaCarState* s = Var<VortaCarState>(lib, "lastCar");
  EXPECT_STREQ(s->name, "plug");
  // Main() was given no scene, so there are no other cars to report.
  EXPECT_EQ(s->opponentCount, 0);
  EXPECT_GT(s->wheelHeight[3], 0);
  EXPECT_EQ(*Var<int>(lib, "engineCalls"), 1);
  // The test sets this torque nowhere, so it can only have come from the library.
  EXPECT_FLOAT_EQ(car->GetEngine()->GetTorque(), 321.0f);
  EXPECT_EQ(*Var<int>(lib, "aeroCalls"), 1);
  // Points to rows of six floats. The force fills the last three of a row, so force[2] is read
  // back at index 5, with its value unconverted.
  const float(*records)[6] = nullptr;
  EXPECT_EQ(car->GetAeroPluginForces(&records), 3);
  EXPECT_FLOAT_EQ(records[0][5], -100);
  // Two texts, then the false answer that ends the pump.
  EXPECT_EQ(*Var<int>(lib, "debugCalls"), 3);
}

TEST_F(VCarPlugins, AnotherPartialVersionIsRefusedAndTheCarKeepsItsOwnModel) {
  Main(kPartialOn);
  Plug("partial_version2", "pp", kPartialKeys);
  ReportCapture rc;
  auto car = LoadCar();
  EXPECT_TRUE(rc.Erred("version mismatch; plugin=2, Vorta=1")) << rc.All();
  VPartialPhysics* pp = car->GetPartialPhysics();
  EXPECT_FALSE(pp->IsLoaded());
  // A refused library also clears the parts it was meant to take over, though the keys ask for
  // both.
  EXPECT_EQ(pp->GetFlags(), 0u);
  const float(*records)[6] = nullptr;
  EXPECT_EQ(car->GetAeroPluginForces(&records), -1);  // the car's own aerodynamics
}

TEST_F(VCarPlugins, AMissingPartialLibraryLeavesTheCarItsOwnAerodynamics) {
  Main(kPartialOn);
  // The library is copied in as other.so while the keys still name pp, so the file the car looks
  // for does not exist.
  Plug("partial_good", "other", kPartialKeys);
  ReportCapture rc;
  auto car = LoadCar();
  EXPECT_TRUE(rc.Erred("QDynamicLibrary could not load")) << rc.All();
  EXPECT_EQ(car->GetPartialPhysics()->GetFlags(), 0u);
  const float(*records)[6] = nullptr;
  EXPECT_EQ(car->GetAeroPluginForces(&records), -1);
}

TEST_F(VCarPlugins, TheDebugPumpIsBoundedPerStep) {
  Main(kPartialOn);
  Plug("partial_chatty", "pp", kPartialKeys);
  auto car = LoadCar();
  car->GetPartialPhysics()->PumpDebugStrings();
  // The library goes on offering texts up to the limit, so it is the limit that ends the pump and
  // not a false answer.
  EXPECT_EQ(*Var<int>(PlugPath("pp"), "debugCalls"), VPartialPhysics::MAX_DEBUG_TEXTS);
}

// A stand-in opponent at a distance along the track.
class Opponent : public VSceneCar {
 public:
  explicit Opponent(float distance) { trackDistance = distance; }
  const char* ClassName() const { return "Opponent"; }
};

TEST_F(VCarPlugins, OpponentsAreTheTenNearestAlongTheTrackInExchangeOrder) {
  VScene scene;
  Main(kPartialOn, &scene);
  // The scene owns the cars added to it, so this one is made with new and not through LoadCar().
  auto* car = new VCar("plug", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(scene.AddCar(car));
  const float three[] = {5, -5, 0};
  for (float d : three) scene.AddCar(new Opponent(d));
  VortaCarState s;
  car->FillCarState(&s);
  ASSERT_EQ(s.opponentCount, 3);
  // All distances count from the car's own 0. The expected order is that of an exchange sort by
  // absolute distance: 5, -5, 0 becomes 0, -5, 5 when the first and third change places, and -5
  // and 5 are then equally near and stay put. A stable sort would give 0, 5, -5.
  EXPECT_EQ(s.opponent[0].longitudinal, 0);
  EXPECT_EQ(s.opponent[1].longitudinal, -5);
  EXPECT_EQ(s.opponent[2].longitudinal, 5);
  // The car itself has index 0 in the scene, so the opponent added third has index 3.
  EXPECT_EQ(s.opponent[0].index, 3);
  for (int i = 0; i < 9; i++) scene.AddCar(new Opponent(100.0f + i));
  car->FillCarState(&s);
  EXPECT_EQ(s.opponentCount, 10);
  // Twelve opponents are in the scene now. The ten nearest are the first three and those from 100
  // to 106, so 107 and 108 are left out.
  EXPECT_EQ(s.opponent[9].longitudinal, 106);
  qstring text;
  car->GetPartialPhysics()->PrintCarState(s, &text);
  EXPECT_NE(std::string(text.cstr()).find("Op1: #2, lon -5.00, lat 0.00, AI=0, NW=0\n"), std::string::npos)
      << text.cstr();
}

}  // namespace
