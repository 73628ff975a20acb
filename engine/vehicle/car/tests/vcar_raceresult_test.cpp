// The local car's result of a session through the manager's race and the
// current lap timing: its completed laps, its best lap and, ranked by time,
// the moment it crossed the line with its last lap (ranked by distance the
// race's time); a qualifying of an event of type 2 reports nothing.
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarresult.h>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<VCarResult> g_raceResults;

void RaceResultSink(void*, const VCarResult& r) {
  g_raceResults.push_back(r);
}

class VCarRaceResult : public ::testing::Test {
 protected:
  void Start(const std::string& race) {
    g_raceResults.clear();
    testkit::WriteFile("vorta.ini", "race\n{\n" + race + "}\n");
    VCarLinks l;
    l.resultSink = RaceResultSink;
    VCar::SetDefaultLinks(l);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    track.timelines.emplace_back(DVector3(-10, 0, 0), DVector3(10, 0, 0));
    manager->GetScene()->SetTrack(&track);
    car = new VCar("sample_2", 0);
    ASSERT_TRUE(manager->GetScene()->AddCar(car));
    timing = std::make_unique<VLapTiming>(manager->GetScene());
    VLapTiming::SetCurrent(timing.get());
  }
  void TearDown() override {
    VLapTiming::SetCurrent(nullptr);
    timing.reset();
    if (manager) manager->GetScene()->SetTrack(nullptr);
    manager.reset();
    VCar::SetDefaultLinks(VCarLinks());
  }
  // The start and two laps: 62 s and 58 s.
  void TwoLaps() {
    for (int t : {1000, 63000, 121000}) timing->CrossTimeline(car, t);
  }

  testkit::TempDir dir{true};
  VTrack track;
  std::unique_ptr<VManager> manager;
  std::unique_ptr<VLapTiming> timing;
  VCar* car = nullptr;  // the scene's
};

}  // namespace

TEST_F(VCarRaceResult, LapsBestLapAndTheTimeOfTheLastCrossing) {
  Start("  cid=4\n  heat=3\n");
  TwoLaps();
  car->OutRaceResult();
  ASSERT_EQ(g_raceResults.size(), 1u);
  const VCarResult& r = g_raceResults[0];
  EXPECT_STREQ(r.cid.cstr(), "4");
  EXPECT_STREQ(r.car.cstr(), "sample");
  EXPECT_EQ(r.laps, 2);
  EXPECT_EQ(r.bestLap, 58000);
  EXPECT_EQ(r.timeDriven, 121000);
  EXPECT_EQ(r.heat, 3);
  // Disqualified: no laps, no times.
  car->Raceflag(VCar::RACE_DISQUALIFIED);
  car->OutRaceResult();
  ASSERT_EQ(g_raceResults.size(), 2u);
  EXPECT_EQ(g_raceResults[1].laps, 0);
  EXPECT_EQ(g_raceResults[1].bestLap, 0);
  EXPECT_EQ(g_raceResults[1].timeDriven, 0);
}

TEST_F(VCarRaceResult, RankedByDistanceTheTimeIsTheRacesTime) {
  Start("  ranking=1\n");
  TwoLaps();
  VCarResult r;
  car->OutRaceResult(&r);
  EXPECT_EQ(r.laps, 2);
  EXPECT_EQ(r.bestLap, 58000);
  EXPECT_EQ(r.timeDriven, manager->GetRace()->GetRaceTime());
}

TEST_F(VCarRaceResult, AQualifyingReportsOnlyOutsideEventTypeTwo) {
  const struct {
    const char* settings;
    size_t results;
  } cases[] = {{"  qualify_laps=2\n", 0}, {"  qualify_laps=2\n  event_type=1\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    TearDown();
    Start(c.settings);
    manager->GetRace()->StartEvent();
    ASSERT_EQ(manager->GetRace()->GetSessionType(), VRace::SESSION_QUALIFY);
    TwoLaps();
    car->OutRaceResult();
    EXPECT_EQ(g_raceResults.size(), c.results);
  }
}
