// The analysis report of the sample car ("analyse all"): the header, the
// damper report of suspensions 0 and 2 at five piston velocities and the
// report of every wheel, with the numbers taken from the loaded car.
#include <dynel/pnewtonworld.h>
#include <engine/session/vcommanddevice.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include "support/shippedcars.h"
#include "support/standincar.h"

namespace {

class VCar_Analysis : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::CopyShippedSampleCar();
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

  testkit::TempDir dir{true};
  std::unique_ptr<PNewtonWorld> world;
  std::unique_ptr<WorldScene> graph;
  standin::FakeControls controls;
};

std::string AnalysisLine(const char* fmt, double a, double b) {
  char buf[256];
  std::snprintf(buf, sizeof(buf), fmt, a, b);
  return buf;
}

}  // namespace

TEST_F(VCar_Analysis, SampleCarReportShowsItsDampersAndWheels) {
  VCar car("sample", 0);
  ASSERT_TRUE(car.Load());
  const std::string text = VCommandDevice::AnalyseText(&car, "all");
  std::printf("%s", text.c_str());

  EXPECT_EQ(
      text.find("Vorta Analysis\n==============\n\nVorta (v0.8.27) running at 1000Hz\n\nDamper analysis\n\n"),
      0u);
  for (int i : {0, 2}) {
    const VSuspension* s = car.GetSuspension(i);
    ASSERT_NE(s, nullptr);
    char head[256];
    std::snprintf(head, sizeof(head), "Damper %d, bumprate %.2f (%s), reboundrate %.2f (%s)\n", i,
                  s->GetBumpRate(), VSuspension::DamperFunctionName(s->GetBumpFunction()),
                  s->GetReboundRate(), VSuspension::DamperFunctionName(s->GetReboundFunction()));
    EXPECT_NE(text.find(head), std::string::npos) << head;
  }
  EXPECT_NE(text.find("Force @ 0.1m/s: "), std::string::npos);
  EXPECT_NE(text.find("N (soft rolling body)\nForce @ 0.2m/s: "), std::string::npos);
  EXPECT_NE(text.find("N (hard bumps)\n\n"), std::string::npos);
  ASSERT_NE(text.find("\nWheels analysis\n\n"), std::string::npos);
  // Each wheel's numbers from its mass, tyre rate and tyre damping.
  for (int i = 0; i < car.GetWheelCount(); i++) {
    const VWheel* w = car.GetWheelPart(i);
    ASSERT_NE(w, nullptr);
    const double omega = std::sqrt(double(w->tireRate) / w->mass);
    const double cc = 2 * w->mass * omega;
    const double z = w->tireDamping / cc;
    char line[128];
    std::snprintf(line, sizeof(line), "Wheel %d: mass %.2f kg, tirerate %.1f\n", i, w->mass, w->tireRate);
    EXPECT_NE(text.find(line), std::string::npos) << line;
    std::snprintf(line, sizeof(line), "  - undamped angular frequency (sqrt(k/m)) = %.4f Hz\n", omega);
    EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_NE(text.find(AnalysisLine("  - damping (%.2f) gives damping ratio of %.3f\n", w->tireDamping, z)),
              std::string::npos);
  }
  // Only the wheel part for "wheels"; only the header for another word.
  const std::string wheels = VCommandDevice::AnalyseText(&car, "wheels");
  EXPECT_EQ(wheels.find("Damper analysis"), std::string::npos);
  EXPECT_NE(wheels.find("Wheels analysis"), std::string::npos);
  EXPECT_EQ(VCommandDevice::AnalyseText(&car, "nothing"),
            "Vorta Analysis\n==============\n\nVorta (v0.8.27) running at 1000Hz\n\n");
  // No "nan" for a damping ratio past the point where a frequency exists.
  EXPECT_EQ(text.find(" nan"), std::string::npos);
  EXPECT_EQ(text.find("-nan"), std::string::npos);
}
