// A car in the pits hides itself only when no car still racing that can be
// seen is within the auto-hide distance (rules.pitstop_autohide_distance).
#include <dynel/pnewtonworld.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/vehicle/vcar.h>
#include <tessel/qinfo.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include "support/shippedcars.h"

namespace {

// A car of the scene standing at a place.
class PitNeighbour : public VSceneCar {
 public:
  PitNeighbour(float x, uint32_t flags_, uint32_t raceFlags_) {
    position = DVector3(x, 0, 0);
    flags |= flags_;
    raceFlags = raceFlags_;
  }
  const char* ClassName() const { return "PitNeighbour"; }
};

}  // namespace

TEST(VCarPitStop, HidesOnlyWithNoRacingCarWithinTheDistance) {
  struct Case {
    float x;  // the other car's place (m from the car in the pits); 0: no other car
    uint32_t flags, raceFlags;
    bool hidden;
  } cases[] = {
      {0, 0, 0, true},    // alone
      {30, 0, 0, false},  // close
      {50, 0, 0, false},  // at the distance: not beyond it
      {60, 0, 0, true},   // beyond
      {30, VSceneCar::FLAG_HIDDEN, 0, true},
      {30, 0, VSceneCar::RACE_FLAG_DISQUALIFIED, true},
      {30, 0, VSceneCar::RACE_FLAG_CAR_PROBLEM, true},
  };
  for (const Case& c : cases) {
    testkit::TempDir dir{true};
    tracktest::GraphicsGlobals globals;
    standin::CopyShippedSampleCar();
    testkit::WriteFile("main.ini", "rules\n{\n  pitstop_autohide_distance=50\n}\n");
    QInfo mainInfo("main.ini");
    PNewtonWorld world;
    WorldScene graph;
    VScene scene;
    VCarLinks l;
    l.world = &world;
    l.graph = &graph;
    l.mainInfo = &mainInfo;
    l.scene = &scene;
    VCar::SetDefaultLinks(l);
    auto* car = new VCar("sample", 0);
    ASSERT_TRUE(car->Load());
    ASSERT_TRUE(scene.AddCar(car));
    car->position = DVector3(0, 0, 0);
    if (c.x > 0) scene.AddCar(new PitNeighbour(c.x, c.flags, c.raceFlags));
    car->flags |= VCar::CAR_IN_PITS;
    car->UpdatePitStop();
    EXPECT_EQ(car->IsHidden(), c.hidden) << c.x << " " << c.flags << " " << c.raceFlags;
    VCar::SetDefaultLinks(VCarLinks());
  }
}
