// The controls switch of the engine manager with the controller engine's
// maker installed.
#include "support/fakecontrollerhost.h"

#include <engine/input/motionsafetytotext.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vforcefeedbackeffect.h>
#include <engine/input/vlocalcarlink.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/input/vsteeringfeedback.h>
#include <engine/session/hosthooks.h>
#include <engine/session/vmanager.h>
#include <engine/vehicle/vcarcontrols.h>
#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

// Follows one controls file through the manager: the switch fills the engine slot, a key press
// comes out as a channel value, and the manager's step carries it to a linked car. A second switch
// with the car still linked checks that the link survives the change of engine.
TEST(VManagerControllerHost, ControlsSwitchBuildsTheEngineFromTheNamedFile) {
  testkit::TempDir dir{true};
  testkit::WriteFile("vorta.ini",
                     "resolution\n{\n width=800\n height=600\n}\ncontrols\n{\n ignore_safety=1\n}\n");
  std::filesystem::create_directories("data/controls");
  testkit::WriteFile(
      "data/controls/mine.ini",
      "controllers\n{\n keyboard\n {\n  throttle\n  {\n   key=up\n  }\n }\n mouse\n {\n }\n}\n");
  InstallControllerEngine();
  // The capture has to exist before the manager does, because the ignore_safety warning is already
  // expected right after the constructor.
  ReportCapture reports;
  {
    VManager m(1);
    EXPECT_TRUE(reports.Warned("controls.ignore_safety is set"));
    ASSERT_TRUE(m.SwitchControls("mine"));
    // The switch takes the bare name, but the setting is stored with its extension, the same form
    // that the start-up test below writes into vorta.ini.
    qstring name;
    m.GetInfo()->GetString("ini.controls", name);
    EXPECT_STREQ(name.cstr(), "mine.ini");
    auto* engine = static_cast<VControllerEngine*>(m.GetSlot(VManager::SLOT_CONTROLLER_ENGINE).object);
    ASSERT_NE(engine, nullptr);
    // The mouse block is empty, yet it still counts as a controller.
    ASSERT_EQ(engine->GetControllerCount(), 2);
    EXPECT_EQ(engine->GetController(0)->GetState(), VController::STATE_CONNECTED);
    // The key table lives outside the manager, so the press is cleared as soon as the update has
    // read it; left set, it would leak into later steps and tests.
    HostKeyState[38] = 1;
    engine->Update(true);
    HostKeyState[38] = 0;
    EXPECT_FLOAT_EQ(engine->GetControlValue(VControlSource::THROTTLE), 1.0f);
    EXPECT_EQ(engine->GetSafety(), 0);
    // Without an application the pointer rests at the corner: the mouse
    // reads the manager's screen size around it.
    EXPECT_FLOAT_EQ(engine->GetController(1)->GetAxis(0), -1.0f);
    EXPECT_FLOAT_EQ(engine->GetController(1)->GetAxis(1), -1.0f);
    // The manager's step drives the linked car, also after a switch.
    struct Car : VLocalCarLink {
      bool IsComputerDriven() const override { return false; }
      bool IsNetworkCar() const override { return false; }
      void TakeOver() override {}
      void SetControls(const VCarControls& c) override { throttle = c.value[VCarControls::THROTTLE]; }
      void SetControlSource(VControlSource* s) override { source = s; }
      // Starts at a value that the expected full throttle cannot be confused with, so a 1 proves
      // that a record arrived through SetControls.
      float throttle = -1;
      VControlSource* source = nullptr;
    } car;
    SetLocalCarLink(&m, &car);
    // The car's own parts (its shift buttons) read the engine's channels.
    EXPECT_EQ(car.source, GetManagerControllerEngine(&m));
    // Switching to the same file still replaces the engine. The local `engine` pointer is not used
    // from this point on, and the car's source must follow to the engine now in the slot or it
    // would point at the old one.
    ASSERT_TRUE(m.SwitchControls("mine"));
    EXPECT_EQ(GetManagerControllerEngine(&m), m.GetSlot(VManager::SLOT_CONTROLLER_ENGINE).object);
    EXPECT_EQ(car.source, GetManagerControllerEngine(&m)) << "the new engine's";
    HostKeyState[38] = 1;
    // The car keeps just the last record it was given, so the key stays down for the whole loop
    // and is released only afterwards.
    for (int i = 0; i < 20; i++) m.UpdateControllers();
    HostKeyState[38] = 0;
    EXPECT_FLOAT_EQ(car.throttle, 1.0f);
    EXPECT_TRUE(m.EngageControllers());
    EXPECT_TRUE(m.RestControllers());
    m.OutputControllers();
    // The car is declared after the manager and is therefore destroyed first. Unlinking it before
    // the block ends keeps the manager from holding a pointer to a dead car.
    SetLocalCarLink(&m, nullptr);
    EXPECT_EQ(car.source, nullptr);
  }
  // The maker is static and outlasts the manager, so it is removed once the manager is gone;
  // otherwise managers in later tests would start with it installed.
  VManager::SetControllerEngineMaker(nullptr);
}

// No SwitchControls call is made: Create alone must read ini.controls, build the engine and leave
// its keyboard connected. The maker has to be installed before Create for that.
TEST(VManagerControllerHost, TheStartUpLoadsAndConnectsTheControlsFile) {
  testkit::TempDir dir{true};
  testkit::WriteFile("vorta.ini", "ini\n{\n controls=mine.ini\n}\ncontrols\n{\n ignore_safety=1\n}\n");
  std::filesystem::create_directories("data/controls");
  testkit::WriteFile("data/controls/mine.ini",
                     "controllers\n{\n keyboard\n {\n  shiftup\n  {\n   key=a\n  }\n }\n mouse\n {\n }\n}\n");
  InstallControllerEngine();
  {
    VManager m(1);
    ASSERT_TRUE(m.Create());
    VControllerEngine* engine = GetManagerControllerEngine(&m);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->GetControllerCount(), 2);
    EXPECT_EQ(engine->GetController(0)->GetState(), VController::STATE_CONNECTED);
    // The file names the key in lower case, while the key table is indexed by the capital letter.
    HostKeyState[int('A')] = 1;
    engine->Update(true);
    HostKeyState[int('A')] = 0;
    EXPECT_FLOAT_EQ(engine->GetControlValue(VControlSource::SHIFTUP), 1.0f);
  }
  VManager::SetControllerEngineMaker(nullptr);
}

// A controller that reports the safety bits it is given.
class SafetyController : public VController {
 public:
  int GetSafety() override { return bits; }
  void Output() override { outputs++; }
  int bits = 0;
  int outputs = 0;
};

struct RecordingCar : VLocalCarLink {
  bool IsComputerDriven() const override { return computer; }
  bool IsNetworkCar() const override { return network; }
  // Taking over makes the car report itself as computer-driven from then on, so later steps see a
  // car that is no longer the driver's.
  void TakeOver() override {
    takeOvers++;
    computer = true;
  }
  void SetControls(const VCarControls& c) override {
    records++;
    brakes = c.value[VCarControls::BRAKES];
  }
  bool computer = false, network = false;
  int takeOvers = 0, records = 0;
  float brakes = 0;
};

TEST(VManagerControllerHost, StepTakesTheCarOverOnceWhenUnsafeAndFeedsOnlyTheDriversCar) {
  standin::FakeControllerHost host;
  VControllerEngine engine(&host);
  auto info = std::make_unique<QInfo>("c.ini", QInfo::QUIET);
  const std::string text = "controllers\n{\n keyboard\n {\n  brakes\n  {\n   key=b\n  }\n }\n}\n";
  info->ReadText(text.c_str(), text.size());
  engine.LoadControllers(info.get(), "controllers");
  // The engine takes ownership of what it is handed, even when it refuses it. The raw pointer
  // stays usable for changing the bits because the engine lives until the end of the test, whereas
  // `twin` must not be touched after its refusal.
  auto* motion = new SafetyController();
  motion->SetName("motion");
  motion->Enable();
  ASSERT_TRUE(engine.AddController(motion));
  auto* twin = new SafetyController();
  twin->SetName("motion");
  EXPECT_FALSE(engine.AddController(twin));  // name taken: refused and deleted
  RecordingCar car;
  host.keys[int('B')] = 1;
  host.time = 11;
  UpdateManagerControllers(&engine, &car, true);
  EXPECT_EQ(car.records, 1);
  EXPECT_FLOAT_EQ(car.brakes, 1.0f);
  EXPECT_EQ(motion->outputs, 1);  // its output period had passed
  // Unsafe: the car goes to its computer driver once and gets no record.
  motion->bits = 0x81;
  // Several unsafe steps are needed to tell a single take-over from one repeated at every step,
  // which would count 3. The clock advances by 11 each time, the amount that let the first step
  // send output.
  for (int i = 0; i < 3; i++) {
    host.time += 11;
    UpdateManagerControllers(&engine, &car, true);
  }
  EXPECT_EQ(car.takeOvers, 1);
  EXPECT_EQ(car.records, 1);
  EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "Safety is NOT ok; taking over control\n"), 1);
  // The bits 0x81 are 0x1 and 0x80, whose texts are joined by a comma in this console line;
  // MotionSafetyToText separates them with a line break.
  EXPECT_NE(std::find(host.lines.begin(), host.lines.end(), "Safety changed: Emergency button, Door open\n"),
            host.lines.end());
  // A network car is never fed; without the input phase nothing is read.
  RecordingCar remote;
  remote.network = true;
  // The brake key is still held and the safety bits are still 0x81, so a record would show if one
  // were sent. The take-over happens even with the input phase off.
  UpdateManagerControllers(&engine, &remote, false);
  EXPECT_EQ(remote.records, 0);
  EXPECT_EQ(remote.takeOvers, 1);
}

// A host whose waits take real time, so that an engage can outlast its wait.
class SleepingHost : public standin::FakeControllerHost {
 public:
  // The requested length is ignored; a call blocks its thread for at least 5 ms.
  void Sleep(int) override { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
};

// Covers an engage that finishes within a generous wait, one run without the thread, and one that
// cannot finish in time and has to be stopped.
TEST(VManagerControllerHost, ThreadedEngageIsWaitedForThenStopped) {
  SleepingHost host;
  VControllerEngine engine(&host);
  auto info = std::make_unique<QInfo>("c.ini", QInfo::QUIET);
  // Equal minimum and maximum fix the delay at one value, so the outcome does not depend on a
  // choice within a range.
  const std::string quick = "controllers\n{\n delay\n {\n  min_delay=3000\n  max_delay=3000\n }\n}\n";
  info->ReadText(quick.c_str(), quick.size());
  engine.LoadControllers(info.get(), "controllers");
  ReportCapture reports;
  EXPECT_TRUE(EngageManagerControllers(&engine, true, 10000));
  EXPECT_TRUE(EngageManagerControllers(&engine, false));
  // An hour of delay: the wait ends, the engage is asked to stop and has
  // stopped when the call returns.
  VControllerEngine slow(&host);
  auto info2 = std::make_unique<QInfo>("c2.ini", QInfo::QUIET);
  const std::string hour = "controllers\n{\n delay\n {\n  min_delay=3600000\n  max_delay=3600000\n }\n}\n";
  info2->ReadText(hour.c_str(), hour.size());
  slow.LoadControllers(info2.get(), "controllers");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(EngageManagerControllers(&slow, true, 50));
  // Five seconds is far above the wait of 50 and far below the ten minutes the delay is held to,
  // so passing shows that the engage was stopped and did not run out. `slow` is on the stack, so a
  // thread still engaging after the return would use a destroyed engine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(reports.Warned("Controller engage timeout - continuing"));
  EXPECT_TRUE(reports.Warned("VDelayCtrl: engage stopped after"));
  // An hour is more than an engage may take: held to ten minutes.
  EXPECT_TRUE(reports.Warned("VDelayCtrl: delay 3600000..3600000 ms held within 0..600000 ms"));
}

TEST(MotionSafetyToText, BitsInBothLanguages) {
  struct Case {
    int bits, language;
    // Compared byte for byte: \xEA is the single Latin-1 byte of the accented e, and the escape
    // ends at the following t because t is not a hex digit.
    const char* text;
  } const cases[] = {
      {0, 0, "SAFE"},
      {0, 1, "OK"},
      {-1, 0, "Unknown"},
      {-1, 1, "Inconnue"},
      {0x1, 1, "Arr\xEAt d'urgence"},
      {0x1 | 0x80 | 0x20000, 0, "Emergency button\nDoor open\nBridge"},
      {0x8000 | 0x10000, 0, "SeatLeft\nSeatRight"},
      {0x8000 | 0x10000 | 0x4, 1, "Ceinture"},  // no French seat texts
      {0x10 | 0x1000, 1, "Platform\nPort ouverte 2"},
      {0x40000, 0, ""},  // past the table
  };
  // Texts come in ascending bit order with a line break only between them, and a bit without a
  // text leaves no blank line. -1 has every bit set but gives the single word for unknown, not the
  // whole list.
  for (const Case& c : cases) {
    qstring out;
    MotionSafetyToText(c.bits, out, c.language);
    // An empty result may come back as a null pointer, which EXPECT_STREQ does not treat as equal
    // to "", so null is mapped to the empty string first.
    EXPECT_STREQ(out.cstr() ? out.cstr() : "", c.text) << c.bits;
  }
}

}  // namespace

// The manager's steering feedback reaches the engine's effects through the
// linked car's record, with the manager's centre settings.
TEST(VManagerControllerHost, SteeringFeedbackOfTheLinkedCarReachesTheEffects) {
  testkit::TempDir dir{true};
  testkit::WriteFile("vorta.ini", "controls\n{\n center_squeeze=2\n center_minfactor=0.5\n}\n");
  std::filesystem::create_directories("data/controls");
  // With no controllers listed the switch still succeeds and the engine still has its effects, so
  // the amplitudes can be checked without a device.
  testkit::WriteFile("data/controls/none.ini", "controllers\n{\n}\n");
  InstallControllerEngine();
  {
    VManager m(1);
    ASSERT_TRUE(m.SwitchControls("none"));
    auto* engine = static_cast<VControllerEngine*>(m.GetSlot(VManager::SLOT_CONTROLLER_ENGINE).object);
    ASSERT_NE(engine, nullptr);
    // The starting amplitude is recorded, not assumed, so the step without a car can be shown to
    // leave it exactly as it was.
    const float before = engine->GetSteeringEffect()->GetAmplitude();
    m.UpdateForceFeedback();  // no car: nothing
    EXPECT_EQ(engine->GetSteeringEffect()->GetAmplitude(), before);
    struct FbCar : VLocalCarLink {
      bool IsComputerDriven() const override { return false; }
      bool IsNetworkCar() const override { return false; }
      void TakeOver() override {}
      void SetControls(const VCarControls&) override {}
      bool GetSteeringFeedbackCar(VSteeringFeedbackCar& out) override {
        out.speed = 20;
        out.wheelCount = 1;
        out.wheel[0].steered = true;
        out.wheel[0].torque = 8;
        out.wheel[0].hasSurface = true;
        out.wheel[0].steerNoise = 0.5f;
        out.steerLeft = 0.2f;  // squeeze 2 x 0.2: 8 x 0.16 under the floor of 4
        return true;
      }
    } car;
    SetLocalCarLink(&m, &car);
    m.UpdateForceFeedback();
    // The squeezed torque would be 8 x 0.16 = 1.28, but center_minfactor 0.5 keeps at least half
    // of the 8, so 4 results.
    EXPECT_FLOAT_EQ(engine->GetSteeringEffect()->GetAmplitude(), 4.0f);
    // The wheel's steerNoise of 0.5 arrives unchanged; the centre squeeze that reduces the torque
    // is not applied to it.
    EXPECT_FLOAT_EQ(engine->GetRoadFeelEffect()->GetAmplitude(), 0.5f);
    // The engine's host must hand out the same linked car, so the speed set in the car's record is
    // read back by this second route.
    const VFeedbackCar seen = engine->GetHost()->UpdateForceFeedback();
    EXPECT_TRUE(seen.present);
    EXPECT_FLOAT_EQ(seen.speed, 20.0f);
    SetLocalCarLink(&m, nullptr);
  }
  VManager::SetControllerEngineMaker(nullptr);
}
