// The controller engine over a stand-in host and a stand-in device layer:
// the controls file, channels, the simple controllers, the joystick and
// force feedback.
#include "support/fakecontrollerhost.h"
#include "support/fakejoybackend.h"

#include <engine/input/qdxjoy.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vcontrollerstats.h>
#include <engine/input/vdboxcontroller.h>
#include <engine/input/vdelaycontroller.h>
#include <engine/input/vforcefeedback.h>
#include <engine/input/vjoystickcontroller.h>
#include <engine/session/vstatspages.h>
#include <engine/vehicle/vcarcontrols.h>
#include <engine/vehicle/vgearselector.h>
#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using standin::FakeControllerHost;
using standin::FakeJoyBackend;

std::unique_ptr<QInfo> Tree(const std::string& text) {
  auto info = std::make_unique<QInfo>("controls_test.ini", QInfo::QUIET);
  info->ReadText(text.c_str(), text.size());
  return info;
}

// The engine is given the address of host, so host and joys are declared before it: members are
// destroyed in reverse order, and the engine goes first.
class Controllers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two devices exist, so index 0 and 1 can be opened and a joystick with index=9 cannot.
    joys.devices.resize(2);
    // The poll report count belongs to the class and outlives a test. Without the reset, the test
    // that expects exactly five poll reports would depend on what ran before it.
    QDXJoy::ResetPollReports();
  }
  // Each call replaces the engine, so channels, ramps and calibrated ranges start afresh. The
  // settings tree dies on return while the engine is used on, so the engine may not hold pointers
  // into it.
  VControllerEngine& Load(const std::string& text) {
    engine = std::make_unique<VControllerEngine>(&host);
    auto info = Tree(text);
    engine->LoadControllers(info.get(), "controllers");
    return *engine;
  }
  // Moves the clock by one per update, with the controllers' own periods in force. The default
  // input period is 10 and a read comes every 11 steps, so the 12 steps that callers use cover at
  // least one read.
  void Step(int n = 1) {
    for (int i = 0; i < n; i++) {
      host.time++;
      engine->Update(false);
    }
  }
  FakeControllerHost host;
  FakeJoyBackend joys;
  std::unique_ptr<VControllerEngine> engine;
};

// Both controllers define a throttle, and both steering halves read the same axis x. The
// throttle's min lies above its max, which turns the axis round: 1000 gives 0, 0 gives 0.5 and
// -1000 gives 1.
const char* const kWorkedExample =
    "global\n{\n free_shifting=0\n}\ncontrollers\n{\n"
    " keyboard\n {\n  enable=1\n  throttle\n  {\n   key=up\n  }\n  brakes\n  {\n   key=down\n  }\n }\n"
    " joystick0\n {\n  index=0\n  lock=540\n  steerleft\n  {\n   axis=x\n  }\n  steerright\n  {\n   axis=x\n "
    " }\n"
    "  throttle\n  {\n   axis=y\n   min=1000\n   max=-1000\n  }\n  shiftup\n  {\n   button=5\n  }\n }\n}\n";

TEST_F(Controllers, WorkedExampleFeedsTheCarRecord) {
  Load(kWorkedExample);
  ASSERT_EQ(engine->GetControllerCount(), 2);
  ASSERT_TRUE(engine->Connect());
  // The joystick defines "throttle" last: it alone feeds it.
  host.keys[38] = 1;
  joys.devices[0].state.axes[0] = 1000;  // fully right
  joys.devices[0].state.axes[1] = 0;     // centred: inverted half scale
  joys.devices[0].state.buttons[5] = 1;
  Step(12);
  VCarControls c;
  // A stale 7 in a slot that no control feeds must come back as 0: GetControls has to write the
  // whole record, not just the slots that have a control.
  c.value[20] = 7;
  engine->GetControls(&c);
  // Fully right gives minus half the lock, 540 / 2 = 270, so right is negative in the car record.
  EXPECT_FLOAT_EQ(c.steer(), -270.0f);
  // The held up key would give 1.0. Reading 0.5 proves that the joystick's centred axis replaced
  // the keyboard's channel and was not added to it.
  EXPECT_FLOAT_EQ(c.throttle(), 0.5f);
  EXPECT_FLOAT_EQ(c.brakes(), 0.0f);
  EXPECT_EQ(c.value[20], 0.0f);
  EXPECT_FLOAT_EQ(engine->GetControlValue(VControlSource::SHIFTUP), 1.0f);
  EXPECT_FLOAT_EQ(engine->GetSteeringRange(), 540.0f);
  EXPECT_EQ(engine->GetControl(VControlSource::THROTTLE)->GetController(),
            engine->FindController("joystick0"));
  // Key 40 is "down". The brakes still come from the keyboard, since a later controller takes over
  // just the control types it defines itself.
  host.keys[40] = 1;
  Step(12);
  EXPECT_FLOAT_EQ(engine->GetControlValue(VControlSource::BRAKES), 1.0f);
  // Centred wheel: both halves 0.
  joys.devices[0].state.axes[0] = 0;
  Step(12);
  engine->GetControls(&c);
  EXPECT_FLOAT_EQ(c.steer(), 0.0f);
}

// Two named controllers and 18 of the 20 delays fill the limit of 20, and the last two delays are
// each reported. That sum works out because the dropped chair, dbox, unknown wheel and second
// keyboard take up no place.
TEST_F(Controllers, KindsNamesAndLimitsOfTheFile) {
  std::string text =
      "controllers\n{\n mouse_keyboard\n {\n }\n wheel\n {\n }\n chair\n {\n }\n dbox\n {\n  port=5\n }\n"
      " keyboard\n {\n }\n";
  text += " keyboard\n {\n }\n";  // duplicate
  for (int i = 0; i < 20; i++) text += " delay" + std::to_string(i) + "\n {\n }\n";
  text += "}\n";
  ReportCapture reports;
  Load(text);
  ASSERT_EQ(engine->GetControllerCount(), 20);
  // The name "mouse_keyboard" holds two kind names and becomes a mouse.
  EXPECT_STREQ(engine->GetController(0)->TypeName(), "mouse");
  EXPECT_STREQ(engine->GetController(1)->TypeName(), "keyboard");
  EXPECT_TRUE(reports.Warned("VControllerEngine: unknown controller type 'controllers.wheel'"));
  // A chair without a port cannot send: removed. A motion seat takes no
  // settings: always dropped.
  EXPECT_TRUE(reports.Warned("VChairCtrl: port (0) out of range 1..65535"));
  EXPECT_EQ(engine->FindController("chair"), nullptr);
  EXPECT_EQ(engine->FindController("dbox"), nullptr);
  EXPECT_TRUE(reports.Warned("VControllerEngine: name 'keyboard' is seen more than once"));
  EXPECT_EQ(reports.Count("too many controllers defined (max=20)"), 2);
  // Index 41 is just past the names and gives a placeholder text, not a null; index 40, checked
  // below, still has a name.
  EXPECT_STREQ(GetControlName(41), "T_???");
  // A kind without a maker is reported and skipped.
  ASSERT_TRUE(VControllerEngine::SetKindMaker("dbox", nullptr));
  EXPECT_FALSE(VControllerEngine::SetKindMaker("wheel", nullptr));
  Load("controllers\n{\n dbox\n {\n }\n}\n");
  EXPECT_TRUE(reports.Warned("'controllers.dbox' is not available"));
  VControllerEngine::SetKindMaker("dbox", []() -> VController* { return new VDBoxController(); });
  EXPECT_STREQ(GetControlName(40), "brakes_rear");
}

// Being disabled is handled by kind: the keyboard with enable=0 is removed, while the delay with
// enable=0 keeps its place and reports itself as not enabled.
TEST_F(Controllers, DisabledAndMissingDevicesAreRemovedOrSkipped) {
  ReportCapture reports;
  Load(
      "controllers\n{\n keyboard\n {\n  throttle\n  {\n   key=a\n  }\n }\n"
      " keyboard2\n {\n  enable=0\n  throttle\n  {\n   key=b\n  }\n }\n"
      " joystick9\n {\n  index=9\n  brakes\n  {\n   axis=y\n  }\n }\n"
      " delay\n {\n  enable=0\n }\n}\n");
  ASSERT_EQ(engine->GetControllerCount(), 2);  // keyboard, disabled delay
  EXPECT_FALSE(engine->GetController(1)->IsEnabled());
  EXPECT_TRUE(reports.Warned("QDXJoy: can't create/find joystick #9"));
  // The brakes were defined by the joystick that could not be opened, so its channel went away
  // with it and no dead pointer is left in the engine's table.
  EXPECT_EQ(engine->GetControl(VControlSource::BRAKES), nullptr);
  ASSERT_NE(engine->GetControl(VControlSource::THROTTLE), nullptr);
  // 65 is A. A 66 here would mean that the disabled keyboard2 had still taken over the throttle.
  EXPECT_EQ(engine->GetControl(VControlSource::THROTTLE)->GetKey(), 65);
  EXPECT_TRUE(engine->Connect());
  // The disabled delay controller is never engaged.
  EXPECT_TRUE(engine->Engage());
  // A difference of 0 means that find ran to the end, so no such line was written.
  EXPECT_EQ(host.lines.end() -
                std::find(host.lines.begin(), host.lines.end(), "VCE: Engaging controller 1: delay\n"),
            0);
}

// The first step writes the safety both as a "#safety" command and as readable text. The line
// count is then kept to show that a step with the same safety writes nothing more.
TEST_F(Controllers, SafetyIgnoreAndReports) {
  Load("controllers\n{\n keyboard\n {\n }\n}\n");
  Step();
  ASSERT_GE(host.lines.size(), 2u);
  EXPECT_EQ(host.lines[0], "#safety 0");
  EXPECT_EQ(host.lines[1], "Safety changed: SAFE\n");
  const size_t n = host.lines.size();
  Step();
  EXPECT_EQ(host.lines.size(), n);  // unchanged: no report
  host.ignoreSafety = true;
  EXPECT_EQ(engine->GetSafety(), 0);
}

TEST_F(Controllers, GearSelectorAndShiftModeDetection) {
  Load(
      "global\n{\n gearbox_c2=1\n free_shifting=1\n}\ncontrollers\n{\n keyboard\n {\n"
      "  shiftup\n  {\n   key=u\n  }\n  shiftdown\n  {\n   key=d\n  }\n  shift_1\n  {\n   key=x\n  }\n"
      "  generic3\n  {\n   key=g\n  }\n }\n}\n");
  ASSERT_NE(engine->GetGearSelector(), nullptr);
  EXPECT_EQ(engine->GetFlags(), VControlSource::FREE_SHIFTING | VControlSource::GEAR_SELECTOR);
  // Keys are indexed by their upper-case code. Key U, the plain shiftup key, stays up, so the
  // shiftup value read below can come only from the gear selector's output.
  host.keys[int('G')] = 1;  // code 4: "+"
  host.time = 1;
  engine->Update(true);
  EXPECT_EQ(engine->GetGearSelector()->GetOutput(), VGearSelector::UP);
  EXPECT_FLOAT_EQ(engine->GetControlValue(VControlSource::SHIFTUP), 1.0f);
  // At a 16th step the whole shiftup value changed: sequential shifting.
  host.time = 16;
  engine->Update(true);
  EXPECT_FALSE(engine->IsFreeShifting());
  host.keys[int('G')] = 0;
  // Pressing a direct gear key, shift_1, by the next 16th step at time 32 brings free shifting
  // back.
  host.keys[int('X')] = 1;
  host.time = 32;
  engine->Update(true);
  EXPECT_TRUE(engine->IsFreeShifting());
}

// Channels: one table of (settings, inputs, dt) to value.
struct ChannelCase {
  const char* settings;  // the channel's keys
  int type;
  int axis;  // raw joystick axis value -1000..1000
  float expected;
};

// A plain axis maps 0..1000 to 0..1, so -700 clamps to 0. With min=-1000 and max=1000, 0 gives (0
// + 1000) / 2000 = 0.5; swapping the two inverts the result and negate=1 inverts it again. With
// linearity=0 the value is cubed: 0.5 becomes 0.125. Steering scales to half the lock of 240
// degrees, so half right is 0.5 * 120 = 60, and the half turned away from reads 0.
TEST_F(Controllers, ChannelTable) {
  const ChannelCase cases[] = {
      {"axis=x", 2, 0, 0.0f},
      {"axis=x", 2, 1000, 1.0f},
      {"axis=x", 2, -700, 0.0f},
      {"axis=x\nmin=-1000\nmax=1000", 2, 0, 0.5f},
      {"axis=x\nmin=1000\nmax=-1000", 2, 0, 0.5f},
      {"axis=x\nmin=1000\nmax=-1000", 2, 1000, 0.0f},
      {"axis=x\nmin=1000\nmax=-1000\nnegate=1", 2, 1000, 1.0f},
      {"axis=x\nlinearity=0", 2, 500, 0.125f},
      {"axis=x", 0, -1000, 120.0f},  // steerleft, lock 240
      {"axis=x", 1, -1000, 0.0f},
      {"axis=x", 1, 500, 60.0f},
      {"axis=q", 2, 1000, 0.0f},  // no axis, no source: key 0
  };
  for (const ChannelCase& c : cases) {
    std::string text = "controllers\n{\n joystick\n {\n  ";
    text += GetControlName(c.type);
    text += "\n  {\n";
    text += c.settings;
    text += "\n  }\n }\n}\n";
    // A new engine for each row keeps one row's settings out of the next. No Connect follows: the
    // joystick can be read as soon as it is loaded.
    Load(text);
    joys.devices[0].state.axes[0] = c.axis;
    engine->Update(true);
    EXPECT_NEAR(engine->GetControlValue(c.type), c.expected, 1e-4) << c.settings << " at " << c.axis;
  }
}

// Three separate rules in one load: min_ac lets a channel widen its own range up to a limit,
// sensitivities ramp a key like a pedal, and WaitForRelease mutes a held input until it is let go.
TEST_F(Controllers, ChannelAutoCalibrationRampsAndWaitForRelease) {
  Load(
      "controllers\n{\n joystick\n {\n  brakes\n  {\n   axis=x\n   min_ac=-200\n  }\n"
      "  button_channel\n  {\n  }\n  clutch\n  {\n   button=2\n  }\n }\n"
      " keyboard\n {\n  throttle\n  {\n   key=Q\n   make_analog=1\n   sensitivity_rise=2\n"
      "   sensitivity_fall=4\n  }\n }\n}\n");
  VControl* brakes = engine->GetControl(VControlSource::BRAKES);
  joys.devices[0].state.axes[0] = -150;
  // The clock stands still through this test, yet each Update(true) picks up the new raw values:
  // true reads the devices whatever their period says.
  engine->Update(true);
  EXPECT_EQ(brakes->GetMin(), -150);
  joys.devices[0].state.axes[0] = -300;
  engine->Update(true);
  // The axis went to -300, but min_ac stops the widening at -200. The range is then 1000 - (-200)
  // = 1200.
  EXPECT_EQ(brakes->GetMin(), -200);
  EXPECT_EQ(brakes->GetRange(), 1200);

  VControl* throttle = engine->GetControl(VControlSource::THROTTLE);
  EXPECT_EQ(throttle->GetKey(), 81);
  host.keys[81] = 1;
  // The channel is updated directly so that dt is known exactly: 25 steps of 0.01 s at 2 per
  // second give 0.5.
  for (int i = 0; i < 25; i++) throttle->Update(0.01f);
  EXPECT_NEAR(throttle->GetValue(), 0.5f, 1e-4);
  host.keys[81] = 0;
  // 12 steps at 4 per second take off 0.48 and leave 0.02. The next step would take off 0.04, so
  // it must stop at 0 and not go below.
  for (int i = 0; i < 12; i++) throttle->Update(0.01f);
  EXPECT_NEAR(throttle->GetValue(), 0.02f, 1e-4);
  throttle->Update(0.01f);
  EXPECT_FLOAT_EQ(throttle->GetValue(), 0.0f);

  VControl* clutch = engine->GetControl(VControlSource::CLUTCH);
  joys.devices[0].state.buttons[2] = 1;
  engine->Update(true);
  EXPECT_FLOAT_EQ(clutch->GetValue(), 1.0f);
  // The button is still down, so the value has to drop to 0 although the raw input has not
  // changed.
  engine->WaitForRelease(VControlSource::CLUTCH);
  engine->Update(true);
  EXPECT_FLOAT_EQ(clutch->GetValue(), 0.0f);
  joys.devices[0].state.buttons[2] = 0;
  // This update with the button up is what ends the waiting. Without it the press that follows
  // would look like the same hold and still read 0.
  engine->Update(true);
  joys.devices[0].state.buttons[2] = 1;
  engine->Update(true);
  EXPECT_FLOAT_EQ(clutch->GetValue(), 1.0f);
}

// A make-analog key without one or both of its rates takes the channel's
// own (a rise of 5 and a fall of 50 per second): held it climbs, let go it
// sinks.
TEST_F(Controllers, AMakeAnalogKeyWithoutItsRatesRisesAndFalls) {
  // Each row holds the key for one time and releases it for another. With no rates, 5 * 0.1 gives
  // 0.5 and 50 * 0.005 takes off 0.25. A rise of 2 needs 0.25 s for the same 0.5, and a fall of 4
  // needs 0.0625 s to take off 0.25. The last row overshoots both ways, 5 and -49, and must stop
  // at 1 and 0.
  struct Case {
    const char* rates;
    float hold, held, release, released;
  } cases[] = {
      {"", 0.1f, 0.5f, 0.005f, 0.25f},
      {"   sensitivity_rise=2\n", 0.25f, 0.5f, 0.005f, 0.25f},
      {"   sensitivity_fall=4\n", 0.1f, 0.5f, 0.0625f, 0.25f},
      {"", 1.0f, 1.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rates);
    Load(std::string("controllers\n{\n keyboard\n {\n  throttle\n  {\n   key=Q\n   make_analog=1\n") +
         c.rates + "  }\n }\n}\n");
    VControl* throttle = engine->GetControl(VControlSource::THROTTLE);
    ASSERT_NE(throttle, nullptr);
    host.keys[81] = 1;
    // The whole time is passed as a single dt, so the clamping has to hold for one long step as
    // well as for many short ones.
    throttle->Update(c.hold);
    EXPECT_NEAR(throttle->GetValue(), c.held, 1e-5);
    host.keys[81] = 0;
    throttle->Update(c.release);
    EXPECT_NEAR(throttle->GetValue(), c.released, 1e-5);
  }
}

// A single letter gives its upper-case code, so "q" is 81. Word names are matched with their case:
// "left" works as key 37 in the settings below, while "Left" gives 0 and a warning. A single
// character outside a-z also gives 0, with a warning of its own.
TEST_F(Controllers, KeyTextsAndSteeringRamp) {
  ReportCapture reports;
  EXPECT_EQ(VControl::KeyCode("q"), 81);
  EXPECT_EQ(VControl::KeyCode("space"), 32);
  EXPECT_EQ(VControl::KeyCode("Left"), 0);
  EXPECT_TRUE(reports.Warned("Unknown/unsupported key 'Left'"));
  EXPECT_EQ(VControl::KeyCode("1"), 0);
  EXPECT_TRUE(reports.Warned("Unknown key '1'; use a-z"));
  Load(
      "controllers\n{\n keyboard\n {\n  steerleft\n  {\n   key=left\n   make_analog=1\n"
      "   sensitivity_rise=1\n  }\n }\n}\n");
  VControl* left = engine->GetControl(VControlSource::STEERLEFT);
  host.keys[37] = 1;
  // The rate is in fractions of full travel, not degrees: 1 * 0.5 s is half of 120 degrees, so 60.
  // Another second would make 180, and the value stops at 120, half the default lock.
  left->Update(0.5f);
  EXPECT_FLOAT_EQ(left->GetValue(), 60.0f);
  left->Update(1.0f);
  EXPECT_FLOAT_EQ(left->GetValue(), 120.0f);
  host.consoleOpen = true;  // the keyboard reads nothing
  // Key 37 is still down in the host, so the 0 comes from the open console alone.
  EXPECT_EQ(engine->GetController(0)->GetKey(37), 0);
}

TEST_F(Controllers, MouseAxesButtonsAndThePeriodRule) {
  Load(
      "controllers\n{\n mouse\n {\n  throttle\n  {\n   axis=x\n  }\n  brakes\n  {\n   button=1\n  }\n "
      "}\n}\n");
  // The pointer's span of 0..800 is mapped to -1..1, with 400 as the centre.
  host.pointerX = 800;
  host.pointerY = 0;
  // Bit 2 of the pointer mask arrives as button 1, so button numbers are not bit numbers.
  host.pointerButtons = 1 << 2;
  VController* mouse = engine->GetController(0);
  mouse->Input();
  EXPECT_FLOAT_EQ(mouse->GetAxis(0), 1.0f);
  EXPECT_FLOAT_EQ(mouse->GetAxis(1), -1.0f);
  EXPECT_EQ(mouse->GetButton(0), 0);
  EXPECT_EQ(mouse->GetButton(1), 1);
  host.pointerX = 0;
  // 10 ms period, 1 ms steps: input every 11 ms.
  int inputs = 0;
  float last = mouse->GetAxis(0);
  // Reads fall at 1, 12, 23 and 34, which makes 4. As 11 is odd, each read finds the pointer on
  // the other side from the one before, so each shows up as a changed axis and can be counted.
  for (int t = 1; t <= 44; t++) {
    host.time = t;
    host.pointerX = t % 2 ? 0 : 800;
    mouse->CheckInput();
    if (mouse->GetAxis(0) != last || t == 1) inputs++;
    last = mouse->GetAxis(0);
  }
  EXPECT_EQ(inputs, 4);
  // The clock going back re-arms at once.
  host.time = 0;
  host.pointerX = 400;
  mouse->CheckInput();
  EXPECT_FLOAT_EQ(mouse->GetAxis(0), 0.0f);
}

// A controller's input and output periods lie between 0 (every step) and a
// minute: one outside is refused with a warning naming the key and 10 ms
// stays (a huge one would carry the next time past the clock's range, and
// the controller would then read every step).
TEST_F(Controllers, UpdatePeriodsOutsideTheirRangeAreRefused) {
  // With a period p the reads come p + 1 steps apart: 21 gives reads at 1 and 23, with the next at
  // 45, past the end. A period of 0 reads at every step, and 60000, the largest one taken, leaves
  // just the first read.
  struct Case {
    const char* value;  // null: the keys are absent
    int period;
    int inputs;  // in 44 steps of 1 ms
  } cases[] = {
      {nullptr, 10, 4}, {"0", 0, 44},        {"21", 21, 2},         {"-5", 10, 4},
      {"60001", 10, 4}, {"60000", 60000, 1}, {"2147483647", 10, 4}, {"99999999999", 10, 4},
  };
  for (const Case& c : cases) {
    std::string keys;
    if (c.value)
      keys = std::string("  time_per_update_in=") + c.value + "\n  time_per_update_out=" + c.value + "\n";
    // The capture is made anew for each row and before the load, so it holds this row's warnings
    // and no earlier ones.
    ReportCapture reports;
    Load("controllers\n{\n mouse\n {\n" + keys + "  throttle\n  {\n   axis=x\n  }\n }\n}\n");
    VController* mouse = engine->GetController(0);
    ASSERT_NE(mouse, nullptr);
    // No row asks for 10 itself, so a given value that still ends at 10 must have been refused.
    const bool refused = c.value && c.period == 10;
    EXPECT_EQ(mouse->GetInputPeriod(), c.period) << (c.value ? c.value : "(absent)");
    EXPECT_EQ(mouse->GetOutputPeriod(), c.period) << (c.value ? c.value : "(absent)");
    EXPECT_EQ(reports.Warned("controllers.mouse.time_per_update_in"), refused) << reports.All();
    EXPECT_EQ(reports.Warned("controllers.mouse.time_per_update_out"), refused) << reports.All();
    // The pointer moves every step: each read gives a new axis value.
    int inputs = 0;
    // 2 lies outside the axis range of -1..1, so the first step counts as a read.
    float last = 2;
    for (int t = 1; t <= 44; t++) {
      host.time = t;
      // The pointer runs from 10 to 440, inside its span of 800, so no two steps share an axis
      // value through clamping.
      host.pointerX = 10 * t;
      mouse->CheckInput();
      if (mouse->GetAxis(0) != last) inputs++;
      last = mouse->GetAxis(0);
    }
    EXPECT_EQ(inputs, c.inputs) << (c.value ? c.value : "(absent)");
  }
}

TEST_F(Controllers, LockAndDelayController) {
  ReportCapture reports;
  // Equal limits leave one possible delay, 2500 ms. It is slept in whole seconds, two sleeps of
  // 1000, and the last 500 ms are dropped.
  Load(
      "controllers\n{\n keyboard\n {\n  lock=0\n }\n delay\n {\n  min_delay=2500\n  max_delay=2500\n }\n}\n");
  EXPECT_FLOAT_EQ(engine->GetController(0)->GetLock(), 240.0f);
  EXPECT_TRUE(reports.Warned("controllers.keyboard.lock set to 0; using 240 degrees instead"));
  EXPECT_TRUE(engine->Engage());
  EXPECT_EQ(host.sleeps, (std::vector<int>{1000, 1000}));
  EXPECT_NE(std::find(host.lines.begin(), host.lines.end(), "VDelayCtrl: delaying 1 out of 2"),
            host.lines.end());
  EXPECT_EQ(KeyToDigit('7', false), 7);
  // Keypad digit codes start at 96, so 99 is 3. They count only when the second argument is true;
  // otherwise the result is -1, as for a key that is no digit.
  EXPECT_EQ(KeyToDigit(99, true), 3);
  EXPECT_EQ(KeyToDigit(99, false), -1);
}

// A device that fails must not leave its last value behind: the throttle falls from 1 to 0 instead
// of sticking at full. Eight failed polls give five reports, one closing message and eight reopen
// tries.
TEST_F(Controllers, UnpluggedJoystickReadsZerosReportsFiveTimesAndReopens) {
  Load("controllers\n{\n joystick0\n {\n  throttle\n  {\n   axis=z\n  }\n }\n}\n");
  ASSERT_TRUE(engine->Connect());
  joys.devices[0].state.axes[2] = 1000;
  engine->Update(true);
  EXPECT_FLOAT_EQ(engine->GetControlValue(VControlSource::THROTTLE), 1.0f);
  ReportCapture reports;
  joys.devices[0].attached = false;
  for (int i = 0; i < 8; i++) engine->Update(true);
  EXPECT_FLOAT_EQ(engine->GetControlValue(VControlSource::THROTTLE), 0.0f);
  EXPECT_EQ(reports.Count("QDXJoy:Poll(); can't poll controller"), 5);
  EXPECT_EQ(reports.Count("too many poll failures"), 1);
  EXPECT_EQ(joys.reopens, 8);  // once per poll, never in a loop
  // Plugging the device back in is enough. The next poll reopens it, with no Connect and no new
  // load.
  joys.devices[0].attached = true;
  engine->Update(true);
  EXPECT_FLOAT_EQ(engine->GetControlValue(VControlSource::THROTTLE), 1.0f);
}

// Each index asked for is one past the end: axes run 0..7, buttons 0..31 and POVs 0..3. A bad
// index gives 0 and a warning instead of a read outside the state.
TEST_F(Controllers, JoystickIndicesAreChecked) {
  Load("controllers\n{\n joystick0\n {\n }\n}\n");
  ReportCapture reports;
  VController* j = engine->GetController(0);
  EXPECT_EQ(j->GetAxis(8), 0.0f);
  EXPECT_EQ(j->GetButton(32), 0);
  EXPECT_EQ(j->GetPOV(4), 0);
  EXPECT_TRUE(reports.Warned("VJoystickCtrl: bad axis (8)"));
  EXPECT_TRUE(reports.Warned("VJoystickCtrl: bad button index (32)"));
  EXPECT_TRUE(reports.Warned("VJoystickCtrl: bad pov index (4)"));
}

TEST_F(Controllers, ForceFeedbackThroughTheRecordingBackend) {
  Load(
      "controllers\n{\n joystick0\n {\n  force_feedback=1\n  max_torque=20\n  max_force=10000\n"
      "  friction=2000\n  stick_friction=8000\n  damping=300\n  inertia=400\n }\n}\n");
  ASSERT_TRUE(engine->Connect());
  EXPECT_EQ(joys.autocenter, 0);
  ASSERT_EQ(joys.startOrder.size(), 4u);
  // Starting order matters here as well as the count: four effects run after Connect, and inertia
  // is the third of them.
  EXPECT_EQ(joys.startOrder[2], platform::JOY_EFFECT_INERTIA);
  // The cast relies on the joystick being the sole controller in the settings, and so the one at
  // index 0.
  auto* j = static_cast<VJoystickController*>(engine->GetController(0));
  host.car.present = true;
  struct {
    float torque, speed;
    int magnitude, friction;
  } rows[] = {{5, 0, 2500, 8000}, {40, 2.5f, 10000, 5000}, {-40, 5, -10000, 2000}, {0, 30, 0, 2000}};
  for (const auto& r : rows) {
    host.car.speed = r.speed;
    engine->SetFeedback(r.torque, 0, 0, 0);
    // Output is called directly, so each row reaches the device without waiting for the output
    // period.
    j->Output();
    EXPECT_EQ(joys.Find(platform::JOY_EFFECT_CONSTANT)->level, r.magnitude) << r.torque;
    EXPECT_EQ(joys.Find(platform::JOY_EFFECT_FRICTION)->level, r.friction) << r.speed;
  }
  // The factors apply to the current levels. The first takes friction from 2000 to 1000, and the
  // third takes damping from 300 to 600, which must reach the running effect at once.
  engine->ScaleForceFeedbackLevels(0.5f, 1, 2, 1);
  EXPECT_EQ(j->GetFriction(), 1000);
  EXPECT_EQ(joys.Find(platform::JOY_EFFECT_DAMPER)->level, 600);
  // A device without force feedback works as a plain input device.
  joys.devices[0].forceFeedback = false;
  ReportCapture reports;
  ASSERT_TRUE(engine->Connect());
  EXPECT_TRUE(reports.Warned("Controller joystick0 can't do force feedback; disabling FF"));
}

// The kerb effect takes its amplitude as 3000 / 1000 = 3 and its frequency as half the third
// argument: 20 gives 10, and 50 would give 25 but is capped at 20. When that argument is close to
// 0, the amplitude falls to 0.
TEST(VForceFeedback, KerbWavesPhaseAndFullSet) {
  FakeControllerHost host;
  VControllerEngine engine(&host);
  engine.SetFeedback(0, 3000, 20, 0);
  EXPECT_FLOAT_EQ(engine.GetKerbEffect()->GetAmplitude(), 3.0f);
  EXPECT_FLOAT_EQ(engine.GetKerbEffect()->GetFrequency(), 10.0f);
  engine.SetFeedback(0, 3000, 50, 0);
  EXPECT_FLOAT_EQ(engine.GetKerbEffect()->GetFrequency(), 20.0f);
  engine.SetFeedback(0, 3000, 0.01f, 0);
  EXPECT_FLOAT_EQ(engine.GetKerbEffect()->GetAmplitude(), 0.0f);
  engine.SetFeedback(7, 0, 0, 0);
  EXPECT_FLOAT_EQ(engine.GetForceFeedbackOutput(), 7.0f);

  VForceFeedback set;
  // A wave table holds one period in 1000 samples. The triangle climbs from -1 at 0 through 0 at
  // 250 to 1 at 500, and table 0 has its peak at a quarter period.
  const float* tri = set.GetWaveTable(1);
  EXPECT_FLOAT_EQ(tri[0], -1.0f);
  EXPECT_FLOAT_EQ(tri[250], 0.0f);
  EXPECT_FLOAT_EQ(tri[500], 1.0f);
  EXPECT_FLOAT_EQ(set.GetWaveTable(0)[250], 1.0f);
  for (int i = 0; i < 1000; i++) ASSERT_LT(std::fabs(set.GetWaveTable(3)[i]), 1.0001f);
  auto* e = new VForceFeedbackEffect(VForceFeedbackEffect::SQUARE);
  set.AddEffect(e);
  e->SetFrequency(10);
  // Phase counts in thousandths of a period: 10 ms at 10 per second is a tenth of one, so 100. The
  // square wave is -1 there and 1 at phase 600.
  set.Update(10);
  EXPECT_EQ(e->GetPhase(), 100);
  EXPECT_FLOAT_EQ(e->GetOutput(), -1.0f);
  // A time earlier than the last one must not give a negative step, which would index in front of
  // the wave table.
  set.Update(0);  // the clock restarted
  EXPECT_EQ(e->GetPhase(), 0);
  set.Update(60);
  EXPECT_EQ(e->GetPhase(), 600);
  EXPECT_FLOAT_EQ(e->GetOutput(), 1.0f);
  ReportCapture reports;
  EXPECT_EQ(set.GetWaveTable(5), nullptr);
  // With the square effect already in, these nine fill the set's ten places.
  for (int i = 1; i < 10; i++) EXPECT_TRUE(set.AddEffect(new VForceFeedbackEffect(0)));
  // This one lives on the stack. A refused effect stays with the caller, so the set may neither
  // keep nor delete it.
  VForceFeedbackEffect extra(0);
  EXPECT_FALSE(set.AddEffect(&extra));
  EXPECT_TRUE(reports.Warned("VForceFeedback:AddEffect(); out of effect space"));
}

TEST_F(Controllers, SavedFileLoadsBackTheSame) {
  testkit::TempDir dir;
  const std::string path = dir.file("my.ini");
  const std::string text =
      "global\n{\n free_shifting=1\n}\ncontrollers\n{\n"
      " pedals_joystick\n {\n  index=1\n  lock=900\n  throttle\n  {\n   axis=rz\n   min=1000\n   max=-1000\n"
      "   min_ac=900\n  }\n  horn\n  {\n   pov=0\n   negate=1\n  }\n }\n"
      " delay\n {\n  min_delay=1000\n  max_delay=3000\n }\n mouse\n {\n  enable=0\n }\n"
      " keyboard\n {\n  brakes\n  {\n   key=space\n   make_analog=1\n  }\n }\n"
      " keyboard\n {\n  clutch\n  {\n   key=c\n  }\n }\n}\n";  // a name seen twice: skipped
  testkit::WriteFile(path, text);
  host.main.SetString("ini.controls", path.c_str());
  // The fixture's Load takes text and bypasses files. Here the engine finds the path through the
  // host's "ini.controls", and SaveControls writes back over that same file.
  engine = std::make_unique<VControllerEngine>(&host);
  ASSERT_TRUE(engine->Load());
  ASSERT_TRUE(engine->SaveControls());
  // A second engine on the same host reads the saved file, so nothing can match merely because it
  // was still in the first engine's memory.
  VControllerEngine again(&host);
  ASSERT_TRUE(again.Load());
  ASSERT_EQ(again.GetControllerCount(), engine->GetControllerCount());
  EXPECT_TRUE(again.IsFreeShifting());
  for (int i = 0; i < again.GetControllerCount(); i++) {
    EXPECT_STREQ(again.GetController(i)->GetName(), engine->GetController(i)->GetName());
    EXPECT_EQ(again.GetController(i)->GetLock(), engine->GetController(i)->GetLock());
  }
  auto* d = static_cast<VDelayController*>(again.FindController("delay"));
  EXPECT_EQ(d->GetMaxDelay(), 3000);
  for (int t = 0; t < V_CONTROL_TYPES; t++) {
    const VControl* a = engine->GetControl(t);
    const VControl* b = again.GetControl(t);
    // Both must have the control or both must lack it. Stopping here on a mismatch is what makes
    // the reads through a and b below possible without a null check on b.
    ASSERT_EQ(a == nullptr, b == nullptr) << t;
    if (!a) continue;
    EXPECT_EQ(a->GetFlags(), b->GetFlags()) << t;
    EXPECT_EQ(a->GetAxis(), b->GetAxis());
    EXPECT_EQ(a->GetMin(), b->GetMin());
    EXPECT_EQ(a->GetMax(), b->GetMax());
    EXPECT_EQ(a->GetPOV(), b->GetPOV());
    EXPECT_EQ(a->GetKey(), b->GetKey());
  }
  // The disabled mouse keeps its entry.
  EXPECT_NE(testkit::ReadFile(path).find("mouse"), std::string::npos);
}

// Files that once came back different after a save, each with what its
// saved text must still hold. Every one must load back with the same
// controllers and channels.
struct SaveCase {
  const char* what;
  const char* text;
  // Compared as plain pieces of the file, so they include the writer's layout of two spaces per
  // level. Floats are written with nine significant digits, enough to get the same float back:
  // 1e-07 is saved as 1.00000001e-07.
  std::vector<std::string> kept;  // texts the saved file must hold
};

TEST_F(Controllers, SavedFilesKeepEverySettingAndLoadBackTheSame) {
  const SaveCase cases[] = {
      // "controllers" a key: the trees beside it are no controllers, before
      // the save or after it.
      {"controllers a key",
       "controllers\n[{\n keyboardng\n {\n }\n joystick0\n {\n  index=9\n }\n}\n",
       {"keyboardng\n{\n}", "joystick0\n{\n  index=9"}},
      // The keyboard's throttle is replaced by the joystick's, but it is the
      // driver's setting all the same.
      {"replaced channel",
       "controllers\n{\n keyboard\n {\n  throttle\n  {\n   key=up\n  }\n }\n joystick0\n {\n  throttle\n  {\n"
       "   axis=y\n  }\n }\n}\n",
       {"key=up", "axis=y"}},
      // An absent wheel keeps its entry in its place before the keyboard,
      // with the settings it inherits; an entry of no known kind stays, even
      // empty.
      {"absent devices",
       "controllers\n{\n joystick0\n {\n  index=0\n  lock=900\n }\n pedals\n {\n }\n"
       " joystick8~controllers.joystick0\n {\n  index=8\n }\n keyboard\n {\n  horn\n  {\n   key=h\n  }\n "
       "}\n}\n",
       {"pedals\n  {\n  }\n  joystick8\n  {\n    index=8\n    lock=900\n  }\n  keyboard"}},
      // Force feedback asked for on a device that has none in this run.
      {"force feedback kept",
       "controllers\n{\n joystick1\n {\n  index=1\n  force_feedback=1\n  max_torque=20\n }\n}\n",
       {"force_feedback=1", "max_torque=20"}},
      // Small values keep their digits; unknown keys and other trees stay.
      {"values and other keys",
       "global\n{\n mine=3\n}\nnotes\n{\n owner=me\n}\ncontrollers\n{\n keyboard\n {\n  lock=1e-07\n  "
       "colour=red\n"
       "  brakes\n  {\n   key=b\n   linearity=0.333333343\n   label=left pedal\n  }\n }\n}\n",
       {"mine=3", "owner=me", "lock=1.00000001e-07", "colour=red", "linearity=0.333333343",
        "label=left pedal"}},
      // A key with a value that is also a tree keeps both: the keyboard
      // switched off by a tree "enable" stays off.
      {"a tree with a value",
       "controllers\n{\n keyboard\n {\n  enable=0\n  {\n   key=up\n  }\n  brakes\n  {\n   key=down\n  }\n"
       " }\n joystick0\n {\n  index=0\n }\n}\n",
       {"enable=0\n    {\n      key=up"}},
  };
  // Makes the force feedback row meaningful: joystick1 opens this device, which has to refuse the
  // effects.
  joys.devices[1].forceFeedback = false;
  testkit::TempDir dir;
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("save.ini");
    testkit::WriteFile(path, c.text);
    host.main.SetString("ini.controls", path.c_str());
    VControllerEngine first(&host);
    ASSERT_TRUE(first.Load());
    // Connecting is what switches force feedback off for a device that lacks it, so it must come
    // before the save to show that the setting in the file survives. The result is left unchecked,
    // as the rows differ in what can connect.
    first.Connect();
    ASSERT_TRUE(first.SaveControls());
    const std::string saved = testkit::ReadFile(path);
    // The whole saved text goes into the message, since a failed search alone would not show what
    // was written instead.
    for (const std::string& k : c.kept) EXPECT_NE(saved.find(k), std::string::npos) << k << "\n" << saved;
    VControllerEngine again(&host);
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.GetControllerCount(), first.GetControllerCount()) << saved;
    for (int i = 0; i < again.GetControllerCount(); i++) {
      VController* a = first.GetController(i);
      VController* b = again.GetController(i);
      EXPECT_STREQ(a->GetName(), b->GetName());
      EXPECT_EQ(a->GetLock(), b->GetLock());
      // Compared for each controller as well as for the engine further down. The engine's table
      // shows just the winning channel of a type, so a lost keyboard throttle behind the
      // joystick's would not be noticed there.
      for (int t = 0; t < V_CONTROL_TYPES; t++) {
        ASSERT_EQ(a->GetControl(t) == nullptr, b->GetControl(t) == nullptr) << t;
        if (a->GetControl(t)) {
          EXPECT_EQ(a->GetControl(t)->GetKey(), b->GetControl(t)->GetKey());
        }
      }
    }
    for (int t = 0; t < V_CONTROL_TYPES; t++)
      EXPECT_EQ(first.GetControl(t) == nullptr, again.GetControl(t) == nullptr) << t;
  }
}

}  // namespace

TEST_F(Controllers, TheControlsPageListsSafetyControllersAndEveryControl) {
  Load(kWorkedExample);
  ASSERT_TRUE(engine->Connect());
  // Puts the shown value and the raw one at opposite ends: (-1000 + 1000) / 2000 is 0 raw, and the
  // inversion makes it 1.
  joys.devices[0].state.axes[1] = -1000;  // the throttle axis inverted: full
  Step(12);
  VStatsLines lines;
  VControllerStats::Write(engine.get(), &lines);
  // Gives the first entry that starts with the prefix, or an empty text when there is none. The
  // space at the end of prefixes such as "Ctl brakes " keeps them from matching a longer name like
  // brakes_rear.
  auto plain = [&](const std::string& prefix) -> std::string {
    for (const VStatsLines::Entry& e : lines.Entries())
      if (e.text.compare(0, prefix.size(), prefix) == 0) return e.text;
    return "";
  };
  ASSERT_NE(lines.Find("Safety"), nullptr);
  // The number in brackets is compared with the engine's own safety bits, so the check holds
  // whatever names are listed before it.
  EXPECT_NE(std::string(lines.Find("Safety")).find(" (" + std::to_string(engine->GetSafety()) + ")"),
            std::string::npos)
      << lines.Find("Safety");
  // The keyboard names no lock: the default 240 degrees.
  EXPECT_EQ(plain("Controller keyboard"), "Controller keyboard: lock 240");
  EXPECT_EQ(plain("Controller joystick0"), "Controller joystick0: lock 540");
  // The joystick has force feedback: its settings follow its line.
  EXPECT_EQ(plain("Controller FF").rfind("Controller FF: Friction ", 0), 0u) << plain("Controller FF");
  // One line per control type that has a control, with its input.
  // The raw value is the axis scaled into its range before the inversion.
  EXPECT_EQ(plain("Ctl throttle "), "Ctl throttle (y): 1.00 (raw 0.00)") << plain("Ctl throttle");
  EXPECT_EQ(plain("Ctl brakes ").rfind("Ctl brakes (key ", 0), 0u) << plain("Ctl brakes");
  EXPECT_EQ(plain("Ctl shiftup ").rfind("Ctl shiftup (button 5): ", 0), 0u) << plain("Ctl shiftup");
  EXPECT_EQ(plain("Ctl horn"), "") << "no control, no line";
  // Without an engine nothing is written.
  VStatsLines none;
  VControllerStats::Write(nullptr, &none);
  EXPECT_EQ(none.Count(), 0);
}
