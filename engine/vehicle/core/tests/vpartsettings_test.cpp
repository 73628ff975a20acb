// The parts' settings from the engine manager: the assists and the values
// of the main tree; the manager's own defaults without a manager.
#include <engine/session/vmanager.h>
#include <engine/vehicle/vpartsettings.h>

#include <fstream>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// The null manager returns before any flag is read, so these values come straight from the member
// initialisers.
TEST(VPartSettings, DefaultsWithoutAManager) {
  const VPartSettings s = VPartSettings::FromManager(nullptr);
  EXPECT_FALSE(s.autoShift);
  EXPECT_FALSE(s.autoClutch);
  EXPECT_FALSE(s.tractionControl);
  EXPECT_TRUE(s.controlsUpdate);
  EXPECT_TRUE(s.moveCG);
  EXPECT_TRUE(s.simpleSuspLiveRateSlope);
  EXPECT_EQ(s.engineLutSteps, 100);
  EXPECT_EQ(s.badShiftPenalty, 250);
}

TEST(VPartSettings, FromTheManagersAssistsAndMainTree) {
  testkit::TempDir dir{true};
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // manager is constructed.
  std::ofstream("vorta.ini") << "assist\n{\n  auto_shift=1\n  auto_clutch=1\n  traction_control=0\n}\n"
                                "dbg_car\n{\n  engine_lut_steps=250\n}\n"
                                "engine\n{\n  controls\n  {\n    bad_shift_penalty=400\n  }\n}\n";
  ReportCapture quiet;
  VManager m(1);
  m.ReadAssistSettings();
  // Taken after the assists are read, because the record is a snapshot and does not follow later
  // flag changes.
  const VPartSettings s = VPartSettings::FromManager(&m);
  EXPECT_TRUE(s.autoShift);
  EXPECT_TRUE(s.autoClutch);
  EXPECT_FALSE(s.tractionControl);
  // Both numbers differ from the defaults 100 and 250, so falling back to a default would fail
  // here.
  EXPECT_EQ(s.engineLutSteps, 250);
  EXPECT_EQ(s.badShiftPenalty, 400);
}

}  // namespace
