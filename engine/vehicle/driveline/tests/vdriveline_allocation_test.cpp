// No allocation per step: the test program's global operator new counts
// every allocation; a loaded car with all its parts (limited-slip
// differential, curves for spring and damper, road contact, moving
// suspensions, shifts with the automatic clutch) is stepped many times with
// the counter read before and after.
#include <string>

#include <engine/vehicle/vgearbox.h>
#include <gtest/gtest.h>
#include <testkit/allocationcount.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/carfiles.h"
#include "support/standincar.h"

TESTKIT_COUNT_ALLOCATIONS()

namespace {

TEST(VDriveLine_Allocation, CounterSeesAllocations) {
  const long before = testkit::Allocations();
  delete new int(3);
  EXPECT_EQ(testkit::Allocations() - before, 1);
}

TEST(VDriveLine_Allocation, NoAllocationPerStep) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.file("torque.crv"), standin::CurveText(standin::SampleTorqueCurve()));
  testkit::WriteFile(dir.file("spring.crv"), standin::CurveText({{0.1f, 20000}, {0.35f, 0}, {0.5f, -4000}}));
  testkit::WriteFile(dir.file("damper.crv"), standin::CurveText({{-1, -3000}, {0, 0}, {1, 2000}}));
  standin::Car car;
  {
    ReportCapture quiet;
    ASSERT_TRUE(car.LoadText(
        standin::SampleCarIni(), dir.path(),
        "differential\n{\n  type=3\n  power_ratio=0.4\n  coast_ratio=0.2\n  preload=40\n  friction=5\n}\n"
        "engine\n{\n  autoclutch=1\n  rumble_amplitude=50\n  cylinders=6\n  jitter\n  {\n    amplitude=0.2\n"
        "    time_var=100\n    frequency_var=10\n  }\n}\n"
        "susp0\n{\n  k_curve=spring.crv\n  damper_curve=damper.crv\n}\n"
        "antirollbar\n{\n  count=1\n  arb0\n  {\n    susp_left=2\n    susp_right=3\n    k=20000\n  }\n}\n"));
  }
  car.onRoad = true;
  car.roadWave = 0.01f;
  car.settings.simpleSuspLiveRateSlope = false;
  car.gearbox->SetGear(2);
  car.throttleInput = 1;
  car.Steps(100);
  const long before = testkit::Allocations();
  for (int i = 0; i < 20000; i++) {
    car.Step();
    if (i % 16 == 0) {
      car.controls.Set(VControlSource::SHIFTUP, (i / 16) % 200 == 0 ? 1.0f : 0.0f);
      car.Frame();
    }
  }
  EXPECT_EQ(testkit::Allocations() - before, 0);
  EXPECT_GT(car.gearbox->GetGear(), 2);
  EXPECT_GT(car.speed, 5);
}

}  // namespace
