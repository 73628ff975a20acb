// The gearbox: loading, gear names and numbers, the shift buttons (one
// shift per press), timed shifts with their clutch profile, automatic and
// computer-driven shifting, the direct gear buttons, the race's permission,
// the state record; and the gear selector's codes.
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vgearselector.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/carfiles.h"
#include "support/standincar.h"

namespace {

using standin::Car;

// Drives the gearbox as a player, the automatic or a computer driver would, and checks gear,
// clutch pedal, throttle flags and sounds as a shift runs. Tests of loading and gear names use a
// lone VGearBox without a car; the others call Load first and then work on the whole sample car.
// Control goes through two calls: Frame reads the buttons and starts a shift, while Step advances
// time and carries the shift out. Gears are counted by index throughout, with 0 for neutral, 1 for
// reverse and 2 for first gear. A button stays down after Press until Release, and that matters
// because a normal shift waits for the release before the new gear engages.
class VGearBox_Car : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::WriteFile(dir.file("torque.crv"), standin::CurveText(standin::SampleTorqueCurve()));
  }
  void Load(const std::string& extra = "") {
    // Hides the reports made while loading, so a test's own capture holds only what the test
    // caused.
    ReportCapture quiet;
    ASSERT_TRUE(car.LoadText(standin::SampleCarIni(), dir.path(), extra));
    car.engine->SetRPM(2000);
  }
  // Presses a control, runs a frame.
  void Press(int control) {
    car.controls.Set(control, 1);
    car.Frame();
  }
  void Release(int control) {
    car.controls.Set(control, 0);
    car.Frame();
  }
  // Steps until the running shift ends (at most n steps); false when it
  // did not end.
  bool FinishShift(int n = 2000) {
    // The limit ends the loop if a shift never finishes, for example because its button is still
    // held; the caller then gets false.
    for (int i = 0; i < n && car.gearbox->IsShifting(); i++) car.Step();
    return !car.gearbox->IsShifting();
  }
  testkit::TempDir dir;
  Car car;
};

// Builds a gearbox without a car, enough for checking loaded values. The caller owns the result
// and must delete it.
VGearBox* LoadGearBox(const std::string& text, ReportCapture* rc = nullptr) {
  (void)rc;
  QInfo info("car.ini", QInfo::QUIET);
  info.ReadText(text.data(), text.size());
  VGearBox* g = new VGearBox(nullptr);
  g->Load(&info);
  return g;
}

TEST(VGearBox, LoadDefaults) {
  ReportCapture rc;
  VGearBox* g = LoadGearBox("");
  EXPECT_EQ(g->GetGearCount(), 4);
  EXPECT_EQ(g->GetFlags(), 0u);
  EXPECT_EQ(g->GetShiftUpRPM(), 3500);
  EXPECT_EQ(g->GetShiftDownRPM(), 2000);
  EXPECT_EQ(g->GetSpeedShiftAllow(), 1000);
  EXPECT_EQ(g->GetBadShiftPenalty(), 250);
  // Every slot has to hold a usable ratio, also those beyond the four default gears, because
  // SetGear accepts any slot.
  for (int i = 0; i < VGearBox::GEAR_SLOTS; i++) {
    EXPECT_EQ(g->GetGearRatio(i), 1) << i;
    EXPECT_EQ(g->GetGearInertia(i), 0) << i;
  }
  EXPECT_EQ(rc.Total(), 0) << rc.All();
  delete g;
}

TEST(VGearBox, GearCountIsAtMostNine) {
  // Too many gears are cut to 9 and a negative count becomes 0, both with a report. Zero gears is
  // accepted silently.
  struct Case {
    int gears, count;
    bool warns;
  } cases[] = {{9, 9, false}, {12, 9, true}, {0, 0, false}, {-2, 0, true}};
  for (const Case& c : cases) {
    ReportCapture rc;
    std::string text = "gearbox\n{\n  gears=" + std::to_string(c.gears) + "\n";
    // The file counts from gear0, the gearbox from index 1: gear0 with ratio 2 becomes index 1,
    // gear1 with ratio 3 becomes index 2. Twelve gears are always written, so the text offers more
    // than the box may take.
    for (int d = 0; d < 12; d++)
      text += "  gear" + std::to_string(d) + "\n  {\n    ratio=" + std::to_string(d + 2) + "\n  }\n";
    VGearBox* g = LoadGearBox(text + "}\n");
    EXPECT_EQ(g->GetGearCount(), c.count) << c.gears;
    EXPECT_EQ(rc.Warned("Too many gears defined (12, max=9)"), c.gears == 12);
    EXPECT_EQ(rc.Total() > 0, c.warns) << rc.All();
    for (int i = 1; i <= c.count; i++) EXPECT_EQ(g->GetGearRatio(i), i + 1) << i;
    // Index 0 (neutral) keeps ratio 1.
    EXPECT_EQ(g->GetGearRatio(0), 1);
    delete g;
  }
}

TEST(VGearBox, ShiftPointsInTheWrongOrderWarn) {
  ReportCapture rc;
  // Equal shift points already count as the wrong order: at 3000 rpm an automatic box would want
  // to shift up and down at once.
  delete LoadGearBox("engine\n{\n  shifting\n  {\n    shift_up_rpm=3000\n    shift_down_rpm=3000\n  }\n}\n");
  EXPECT_TRUE(rc.Warned("Shift UP RPM (3000) should be greater than shift DOWN RPM (3000)"));
}

TEST(VGearBox, NamesCharactersAndNumbers) {
  struct Case {
    int index;
    const char* name;
    char c;
    int number;
  } cases[] = {{0, "N", 'N', 0},   {1, "R", 'R', -1},  {2, "1st", '1', 1},
               {3, "2nd", '2', 2}, {4, "3rd", '3', 3}, {9, "8th", '8', 8}};
  // Nothing is loaded into this box, yet index 9 is accepted below: SetGear checks the slot range
  // 0..9 and not the number of gears.
  VGearBox g(nullptr);
  for (const Case& c : cases) {
    g.SetGear(c.index);
    EXPECT_STREQ(g.GetGearName(), c.name);
    EXPECT_EQ(g.GetGearChar(), c.c);
    EXPECT_EQ(g.GetGearNumber(), c.number);
    // Back to neutral first, so that the next check can pass only if SetGearNumber really changes
    // the gear. For forward gears it adds one to get the index: number 2 is index 3.
    g.SetGear(0);
    g.SetGearNumber(c.number);
    EXPECT_EQ(g.GetGear(), c.index);
  }
  ReportCapture rc;
  g.SetGear(3);
  g.SetGear(10);
  g.SetGear(-1);
  // A refused index leaves the current gear in place; it does not fall back to neutral.
  EXPECT_EQ(g.GetGear(), 3);
  EXPECT_EQ(rc.Count("out of range"), 2);
  // Number 9 would be index 10, one past the last slot.
  g.SetGearNumber(9);
  EXPECT_EQ(g.GetGear(), 3);
  EXPECT_TRUE(rc.Warned("VGearBox:SetGearNumber(9) out of range"));
}

TEST_F(VGearBox_Car, SetGearTakesTheRatioAndRecalculates) {
  Load();
  const int before = car.prepareCalls;
  car.gearbox->SetGear(3);
  EXPECT_FLOAT_EQ(car.gearbox->GetRatio(), 2.2f);
  EXPECT_FLOAT_EQ(car.gearbox->GetInertia(), 0.02f);
  EXPECT_FLOAT_EQ(car.gearbox->GetCurrentRatio(), 2.2f);
  // A new gear changes the ratio through the whole driveline, so each SetGear makes the car work
  // out its prepared values again.
  EXPECT_EQ(car.prepareCalls, before + 1);
  // The console's ratio change waits for the next gear change.
  car.gearbox->SetGearRatio(3, 2.0f);
  EXPECT_FLOAT_EQ(car.gearbox->GetRatio(), 2.2f);
  // GetRatio returns the copy taken when the gear was selected, so selecting the same gear again
  // is enough to bring the new table value into force.
  car.gearbox->SetGear(3);
  EXPECT_FLOAT_EQ(car.gearbox->GetRatio(), 2.0f);
}

TEST_F(VGearBox_Car, OneShiftPerPress) {
  Load();
  car.Steps(10);
  Press(VControlSource::SHIFTUP);
  EXPECT_TRUE(car.gearbox->IsShifting());
  // Up from neutral goes to first gear, index 2, passing over reverse at index 1.
  EXPECT_EQ(car.gearbox->GetTargetGear(), 2);
  EXPECT_EQ(car.gearbox->GetButtonLatch(), VControlSource::SHIFTUP);
  EXPECT_EQ(car.soundPlays[VCarContext::SOUND_SHIFT_OUT], 1);
  EXPECT_TRUE(car.engine->GetFlags() & VEngine::SHIFT_CUT);
  // Held: the gear does not engage, and no second shift is asked for.
  for (int i = 0; i < 300; i++) {
    car.Step();
    car.Frame();
  }
  EXPECT_EQ(car.gearbox->GetGear(), 0);
  EXPECT_EQ(car.soundPlays[VCarContext::SOUND_SHIFT_OUT], 1);
  Release(VControlSource::SHIFTUP);
  car.Step();
  // Once the button is up the waiting gear engages in the very next step, as its time has long
  // passed.
  EXPECT_EQ(car.gearbox->GetGear(), 2);
  EXPECT_EQ(car.soundPlays[VCarContext::SOUND_SHIFT_IN], 1);
  ASSERT_TRUE(FinishShift());
  // The throttle cut lasts until the shift ends, not just until the gear is in, so the clutch
  // closes without full drive.
  EXPECT_FALSE(car.engine->GetFlags() & VEngine::SHIFT_CUT);
  // A second press shifts again.
  Press(VControlSource::SHIFTUP);
  Release(VControlSource::SHIFTUP);
  ASSERT_TRUE(FinishShift());
  EXPECT_EQ(car.gearbox->GetGear(), 3);
}

TEST_F(VGearBox_Car, TimedShiftRunsDeclutchNeutralAndClutch) {
  Load();
  car.gearbox->SetGear(2);
  car.Steps(10);
  const int start = car.simTime;
  Press(VControlSource::SHIFTUP);
  Release(VControlSource::SHIFTUP);
  // Declutch 100 ms in the old gear, neutral 50 ms, then the new gear; the
  // shift ends 100 ms later.
  std::vector<int> gears;
  while (car.gearbox->IsShifting() && car.simTime < start + 1000) {
    // Recorded before the step, so gears[n] is the gear after n steps.
    gears.push_back(car.gearbox->GetGear());
    car.Step();
  }
  // 100 + 50 + 100 ms make 250, and a phase changes in the step that begins at its boundary. The
  // step starting at 100 ms therefore shows up as gears[101], the one at 150 as gears[151], and
  // the step at 250 ends the shift with the clock at 251.
  ASSERT_EQ(car.simTime - start, 251);
  EXPECT_EQ(gears[0], 2);
  EXPECT_EQ(gears[100], 2);
  EXPECT_EQ(gears[101], 0);
  EXPECT_EQ(gears[150], 0);
  EXPECT_EQ(gears[151], 3);
  EXPECT_EQ(car.gearbox->GetGear(), 3);
}

TEST_F(VGearBox_Car, ShiftDirections) {
  Load();
  // Neutral lies between reverse and first although its index is the lowest: going up runs 1, 0,
  // 2, 3 and going down runs the same way back. The sample car's last gear is index 6, so shifting
  // up from there or from the slot above does nothing.
  struct Case {
    int from, control, target;
    bool shifts;
  } cases[] = {
      {1, VControlSource::SHIFTUP, 0, true},     // reverse -> neutral
      {2, VControlSource::SHIFTDOWN, 0, true},   // first -> neutral
      {0, VControlSource::SHIFTDOWN, 1, true},   // neutral -> reverse
      {0, VControlSource::SHIFTUP, 2, true},     // neutral -> first
      {1, VControlSource::SHIFTDOWN, 1, false},  // nothing below reverse
      {7, VControlSource::SHIFTUP, 7, false},    // top gear (index 6 + 1 > count 6)
      {6, VControlSource::SHIFTUP, 6, false},
  };
  for (const Case& c : cases) {
    // Reset drops any shift and button latch left by the previous case.
    car.gearbox->Reset();
    car.gearbox->SetGear(c.from);
    Press(c.control);
    EXPECT_EQ(car.gearbox->IsShifting(), c.shifts) << c.from << " " << c.control;
    // The press is latched even when no shift follows, so a button held at the end of the range is
    // not tried again on every frame.
    EXPECT_EQ(car.gearbox->GetButtonLatch(), c.control);
    Release(c.control);
    ASSERT_TRUE(FinishShift());
    EXPECT_EQ(car.gearbox->GetGear(), c.target) << c.from << " " << c.control;
  }
}

TEST_F(VGearBox_Car, DefaultDownShiftEngagesAtTheNextStep) {
  Load();
  car.gearbox->SetGear(4);
  car.controls.Set(VControlSource::SHIFTDOWN, 1);
  car.Frame();
  car.controls.Set(VControlSource::SHIFTDOWN, 0);
  car.Frame();
  // The sample car's down shift has no declutch or neutral time, so the lower gear is in after one
  // step and the shift is over after the next.
  car.Step();
  EXPECT_EQ(car.gearbox->GetGear(), 3);
  car.Step();
  EXPECT_FALSE(car.gearbox->IsShifting());
  // With fast shifting the held button does not wait.
  standin::Car fast;
  {
    ReportCapture quiet;
    fast.LoadText(standin::SampleCarIni(), dir.path(), "engine\n{\n  shifting\n  {\n    fast=1\n  }\n}\n");
  }
  fast.gearbox->SetGear(4);
  fast.controls.Set(VControlSource::SHIFTDOWN, 1);
  fast.Frame();
  // The button is still down here. A normal shift would wait for its release, while fast=1 lets
  // the gear engage at once.
  fast.Step();
  EXPECT_EQ(fast.gearbox->GetGear(), 3);
}

TEST_F(VGearBox_Car, DownShiftBlipsOrCuts) {
  Load("engine\n{\n  shifting\n  {\n    blip_throttle=0.6\n  }\n}\n");
  car.gearbox->SetGear(4);
  Press(VControlSource::SHIFTDOWN);
  // With a blip throttle configured, a down shift raises the engine speed instead of cutting the
  // throttle, and exactly one of the two flags is set.
  EXPECT_TRUE(car.engine->GetFlags() & VEngine::SHIFT_BLIP);
  EXPECT_FALSE(car.engine->GetFlags() & VEngine::SHIFT_CUT);
  car.Step();
  EXPECT_FLOAT_EQ(car.throttle, 0.6f);
}

TEST_F(VGearBox_Car, AutomaticShiftsAtItsShiftPoints) {
  Load("engine\n{\n  shifting\n  {\n    automatic=1\n  }\n}\n");
  ASSERT_TRUE(car.gearbox->IsAutomatic());
  // The sample car shifts up somewhere between 5000 and 6500 rpm and down somewhere above 2500.
  // First gear does not drop to neutral at 2500, neutral and reverse ignore the rpm, and a gear
  // past the last one stays where it is.
  struct Case {
    int gear;
    float rpm;
    int target;
  } cases[] = {{2, 6500, 3}, {2, 5000, 2}, {4, 2500, 3}, {3, 2500, 2},
               {2, 2500, 2}, {0, 8000, 0}, {1, 8000, 1}, {7, 6500, 7}};
  for (const Case& c : cases) {
    car.gearbox->Reset();
    car.gearbox->SetGear(c.gear);
    car.engine->SetRPM(c.rpm);
    car.Frame();
    // A frame only starts the shift, so the target gear is compared while one is running and the
    // current gear otherwise.
    EXPECT_EQ(car.gearbox->IsShifting() ? car.gearbox->GetTargetGear() : car.gearbox->GetGear(), c.target)
        << c.gear << " at " << c.rpm;
    car.gearbox->Reset();
  }
  // The assist makes any gearbox automatic.
  standin::Car assisted;
  // This car loads no ini text, so the setting alone decides.
  assisted.settings.autoShift = true;
  EXPECT_TRUE(assisted.gearbox->IsAutomatic());
}

TEST_F(VGearBox_Car, ComputerDriverShiftsAtMostEvery300Steps) {
  Load();
  car.flags = VCarContext::CAR_AI;  // no throttle-cut flag of its own
  car.gearbox->SetGear(2);
  car.engine->SetRPM(6500);
  car.Frame();
  ASSERT_TRUE(car.gearbox->IsShifting());
  EXPECT_EQ(car.gearbox->GetLockout(), VGearBox::AI_SHIFT_LOCKOUT);
  EXPECT_TRUE(car.engine->GetFlags() & VEngine::SHIFT_CUT);
  // A shift chosen by the computer has no button behind it, so the latch stays at -1 and the gear
  // does not wait for a release.
  EXPECT_EQ(car.gearbox->GetButtonLatch(), -1);
  // The minimum starts at a very large number so that the first measured gap always replaces it.
  int shifts = 1, lastShift = car.simTime, minGap = 1 << 30;
  for (int i = 0; i < 2000; i++) {
    // Putting the rpm back over the shift point before each frame makes the driver want a shift
    // all the time. The lockout is then what spaces the shifts.
    car.engine->SetRPM(6500);
    const bool was = car.gearbox->IsShifting();
    car.Frame();
    // A shift starts only within Frame, so comparing the state before and after it catches each
    // start once.
    if (!was && car.gearbox->IsShifting()) {
      shifts++;
      minGap = std::min(minGap, car.simTime - lastShift);
      lastShift = car.simTime;
    }
    car.Step();
  }
  // Makes sure that gaps were measured at all, since the untouched starting value would pass the
  // next check.
  EXPECT_GE(shifts, 3);
  EXPECT_GE(minGap, 300);
}

TEST_F(VGearBox_Car, DirectGearButtons) {
  Load();
  car.controls.flags = VControlSource::FREE_SHIFTING;
  // The buttons work like a gear lever: a gear stays in only while its button is down, and no
  // button means neutral. SHIFT_1 selects index 2, so SHIFT_1 + 4 is index 6, the last gear, while
  // SHIFT_1 + 5 would be index 7 and gives neutral. SHIFT_9 would be index 10, outside even the
  // slots, and must be caught before SetGear would warn.
  struct Case {
    int button;  // 0: none pressed
    int gear;
  } cases[] = {
      {VControlSource::SHIFT_1, 2},     {0, 0},
      {VControlSource::SHIFT_1 + 2, 4}, {VControlSource::SHIFT_R, 1},
      {VControlSource::SHIFT_1 + 4, 6},  // fifth gear, the box's last
      {VControlSource::SHIFT_1 + 5, 0},  // a sixth gear the box does not have: neutral
      {VControlSource::SHIFT_9, 0},      // index 10: neutral, no warning
  };
  ReportCapture rc;
  for (const Case& c : cases) {
    // Sets every gear button on each pass, which also releases the one from the case before.
    for (int b = VControlSource::SHIFT_R; b <= VControlSource::SHIFT_9; b++)
      car.controls.Set(b, b == c.button);
    car.Frame();
    car.Step();
    car.Step();
    EXPECT_EQ(car.gearbox->GetGear(), c.gear) << c.button;
    EXPECT_FALSE(car.gearbox->IsShifting());
  }
  EXPECT_EQ(rc.Total(), 0) << rc.All();
  // The clutch is the driver's: the automatic clutch never drove it.
  EXPECT_FALSE(car.driveline->IsAutomaticClutch());
}

TEST_F(VGearBox_Car, AutoclutchFollowsTheShiftProfile) {
  // A target of 100 rpm is far below the engine's 3000, so the anti-stall clutch stays out of it
  // and the pedal shows the shift profile alone.
  Load("engine\n{\n  autoclutch=1\n  autoclutch_rpm=100\n}\n");
  ASSERT_TRUE(car.flags & VCarContext::CAR_AUTO_CLUTCH);
  car.gearbox->SetGear(2);
  car.driveline->SetLocked(true);
  car.engine->SetRPM(3000);
  car.Steps(5);
  Press(VControlSource::SHIFTUP);
  Release(VControlSource::SHIFTUP);
  std::vector<float> pedal;
  while (car.gearbox->IsShifting()) {
    car.Step();
    pedal.push_back(car.driveline->GetClutchPedal());
  }
  // Recorded after each step, so pedal[n] belongs to the step that began n ms into the shift. The
  // pedal rises as n / 100 up to 100 ms, stays at 1 through neutral, and falls as 1 - (n - 150) /
  // 100: at 200 that is 0.5, at 250 it is 0.
  ASSERT_EQ(pedal.size(), 251u);
  EXPECT_FLOAT_EQ(pedal[0], 0);
  EXPECT_FLOAT_EQ(pedal[50], 0.5f);
  EXPECT_FLOAT_EQ(pedal[99], 0.99f);
  EXPECT_FLOAT_EQ(pedal[120], 1);  // neutral
  EXPECT_FLOAT_EQ(pedal[150], 1);  // engaged, clutch still open
  EXPECT_FLOAT_EQ(pedal[151], 0.99f);
  EXPECT_FLOAT_EQ(pedal[200], 0.5f);  // halfway back
  EXPECT_FLOAT_EQ(pedal[250], 0);     // the shift ends
}

TEST_F(VGearBox_Car, TheDriversHarderClutchWins) {
  Load("engine\n{\n  autoclutch=1\n  autoclutch_rpm=100\n}\n");
  car.gearbox->SetGear(2);
  car.engine->SetRPM(3000);
  car.clutch = 1;
  Press(VControlSource::SHIFTUP);
  Release(VControlSource::SHIFTUP);
  // After 220 steps the profile has come back to 1 - 69 / 100 = 0.31, so a pedal of 1 can only be
  // the driver's.
  for (int i = 0; i < 220; i++) car.Step();
  EXPECT_FLOAT_EQ(car.driveline->GetClutchPedal(), 1);
}

TEST_F(VGearBox_Car, BeforeTheRaceRunsTheClutchStaysPressed) {
  Load("engine\n{\n  autoclutch=1\n  autoclutch_rpm=100\n}\n");
  car.useRace = true;
  car.race.state = VRaceQuery::START_LIGHTS;
  car.gearbox->SetGear(2);
  car.engine->SetRPM(3000);
  Press(VControlSource::SHIFTUP);
  Release(VControlSource::SHIFTUP);
  ASSERT_TRUE(car.gearbox->IsShifting());
  for (int i = 0; i < 220; i++) {
    car.Step();
    // Checked in every step because the usual profile begins at 0 and returns there; before the
    // race runs, both ramps must give way to a fully pressed clutch.
    ASSERT_FLOAT_EQ(car.driveline->GetClutchPedal(), 1) << i;
  }
}

TEST_F(VGearBox_Car, TheRaceDecidesWhetherACarMayShift) {
  Load();
  car.useRace = true;
  // Under the start lights a driver may select a gear by hand, but an automatic box must not shift
  // by itself. Both may shift once the race runs, and shifting still works after the finish flag
  // until all cars have finished.
  struct Case {
    int state;
    bool automatic, shifts;
  } cases[] = {{VRaceQuery::WAIT_FOR_CARS, false, false}, {VRaceQuery::START_LIGHTS, false, true},
               {VRaceQuery::START_LIGHTS, true, false},   {VRaceQuery::RUNNING, true, true},
               {VRaceQuery::FINISH_FLAG, false, true},    {VRaceQuery::ALL_CARS_FINISHED, false, false}};
  for (const Case& c : cases) {
    car.race.state = c.state;
    car.settings.autoShift = c.automatic;
    car.gearbox->Reset();
    car.gearbox->SetGear(2);
    // The automatic cases need an rpm over the shift point, or a missing shift would say nothing
    // about the race's permission.
    car.engine->SetRPM(c.automatic ? 6500 : 2000);
    Press(VControlSource::SHIFTUP);
    EXPECT_EQ(car.gearbox->IsShifting(), c.shifts) << c.state << " " << c.automatic;
    Release(VControlSource::SHIFTUP);
  }
}

TEST_F(VGearBox_Car, AShiftAtTimeZeroRuns) {
  Load();
  // Zero is a valid start time, so it must not be taken to mean that no shift is running.
  car.simTime = 0;
  Press(VControlSource::SHIFTUP);
  Release(VControlSource::SHIFTUP);
  EXPECT_TRUE(car.gearbox->IsShifting());
  ASSERT_TRUE(FinishShift());
  EXPECT_EQ(car.gearbox->GetGear(), 2);
  EXPECT_FALSE(car.engine->GetFlags() & VEngine::SHIFT_CUT);
}

TEST_F(VGearBox_Car, StateRecordRoundTripsAndRefusesBadGears) {
  Load();
  car.gearbox->SetGear(4);
  car.gearbox->SetRotationalVelocity(42);
  std::vector<uint8_t> bytes;
  QByteWriter w(&bytes);
  ASSERT_TRUE(car.gearbox->SaveState(&w));
  ASSERT_EQ(bytes.size(), VGearBox::STATE_BYTES);
  // The gear is stored as a little-endian number starting at byte 8, so its low byte holds the 4.
  EXPECT_EQ(bytes[8], 4);

  // Another gear is selected before loading, so the 4 found afterwards must come from the record.
  car.gearbox->SetGear(2);
  QByteReader r(bytes.data(), bytes.size());
  ASSERT_TRUE(car.gearbox->LoadState(&r));
  EXPECT_EQ(car.gearbox->GetGear(), 4);
  // The loaded gear's ratio is in force.
  EXPECT_FLOAT_EQ(car.gearbox->GetRatio(), 1.5f);
  // Loading has to pass the ratio on to the driveline too: 1.5 * 3.9 = 5.85. Setting only the gear
  // index would leave the car driving with the ratio of gear 2.
  EXPECT_FLOAT_EQ(car.engine->GetCumulativeRatio(), 1.5f * 3.9f);

  // Bytes 8 and 16 begin the current gear and the target gear. Either one out of range rejects the
  // record, and the car keeps the gear it had.
  for (int offset : {8, 16}) {
    std::vector<uint8_t> damaged = bytes;
    damaged[offset] = 12;
    ReportCapture rc;
    QByteReader dr(damaged.data(), damaged.size());
    EXPECT_FALSE(car.gearbox->LoadState(&dr));
    EXPECT_TRUE(rc.Warned("not in 0..9; state not applied"));
    EXPECT_EQ(car.gearbox->GetGear(), 4);
  }
  // A shift start from a replay far from now does not upset the timing.
  std::vector<uint8_t> odd = bytes;
  odd[12] = 0x01;
  odd[15] = 0x80;  // INT32_MIN + 1
  // A target gear makes the record describe a shift in progress, with bytes 12 to 15 as its start
  // time. With the clock at 1 or more, now minus that start no longer fits a signed 32-bit
  // integer, so a plain subtraction would overflow. The shift is expected to count as long over.
  odd[16] = 5;
  QByteReader orr(odd.data(), odd.size());
  ASSERT_TRUE(car.gearbox->LoadState(&orr));
  car.Steps(3);
  EXPECT_FALSE(car.gearbox->IsShifting());
}

TEST(VGearSelector, Codes) {
  // The steps form one sequence, since the output depends on what came before. UP and DOWN last
  // only while their code is held and return to DRIVE. Code 9 selects and latches REVERSE; 8 and 5
  // can't leave it until a 0 drops the latch, and even then the output stays REVERSE until the
  // next 8 brings NEUTRAL.
  struct Step {
    int input;
    int output;
    bool latched;
  } steps[] = {
      {0, VGearSelector::NEUTRAL, false}, {4, VGearSelector::UP, false},
      {0, VGearSelector::DRIVE, false},   {1, VGearSelector::DOWN, false},
      {0, VGearSelector::DRIVE, false},   {8, VGearSelector::NEUTRAL, false},
      {9, VGearSelector::REVERSE, true},  {8, VGearSelector::REVERSE, true},
      {5, VGearSelector::REVERSE, true},  {0, VGearSelector::REVERSE, false},
      {8, VGearSelector::NEUTRAL, false}, {2, VGearSelector::NEUTRAL, false},
  };
  VGearSelector s;
  EXPECT_EQ(s.GetOutput(), VGearSelector::NEUTRAL);
  for (const Step& st : steps) {
    s.Update(st.input);
    EXPECT_EQ(s.GetOutput(), st.output) << st.input;
    EXPECT_EQ(s.IsReverseLatched(), st.latched) << st.input;
    EXPECT_EQ(s.GetLastInput(), st.input);
  }
  EXPECT_STREQ(VGearSelector::GetStateName(0), "D");
  EXPECT_STREQ(VGearSelector::GetStateName(1), "R");
  EXPECT_STREQ(VGearSelector::GetStateName(2), "N");
  EXPECT_STREQ(VGearSelector::GetStateName(3), "+");
  EXPECT_STREQ(VGearSelector::GetStateName(4), "-");
  // A state past the last one gets a placeholder text, so a bad value can be printed without
  // reading outside the names.
  EXPECT_STREQ(VGearSelector::GetStateName(5), "<?stateOut?>");
  // Each input adds its own bit, the first 1 and the fourth 8, which together make the reverse
  // code 9. The next line shows that a half-pressed analog input of 0.5 already counts, here as 4.
  EXPECT_EQ(VGearSelector::InputCode(1, 0, 0, 1), 9);
  EXPECT_EQ(VGearSelector::InputCode(0, 0, 0.5f, 0), 4);
  EXPECT_EQ(VGearSelector::InputCode(0, 0, 0, 0), 0);
  s.SetOwnerValue(7);
  EXPECT_EQ(s.GetOwnerValue(), 7);
}

TEST(VRaceQuery, RulesByState) {
  // The range starts at -1 so that a value that is no race state is covered as well; it must
  // forbid shifting.
  for (int state = -1; state <= 8; state++) {
    const bool running = state == VRaceQuery::RUNNING || state == VRaceQuery::FINISH_FLAG;
    EXPECT_EQ(VRaceQuery::IsRacingState(state), running) << state;
    EXPECT_EQ(VRaceQuery::CanShiftInState(state, true), running) << state;
    // The start lights make the only difference between the two kinds of gearbox.
    EXPECT_EQ(VRaceQuery::CanShiftInState(state, false), running || state == VRaceQuery::START_LIGHTS)
        << state;
  }
}

}  // namespace
