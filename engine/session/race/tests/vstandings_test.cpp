// The standings: the running order each frame (ties keep the scene order),
// and the finish-line crossings: the crossing table of the leader's lap
// with lapped cars, a second crossing before the leader's ignored, laps to
// go, the finish flag, finishers, point-to-point runs, no lap limit; the
// split display of the focused car.
#include <engine/session/vviewset.h>

#include <algorithm>
#include <cmath>

#include "support/lapracefixture.h"

using lapracetest::LapRace;

namespace {

class VStandingsTest : public LapRace {
 protected:
  void Progress(std::vector<float> d) {
    for (size_t i = 0; i < d.size(); i++) Car(int(i))->trackDistance = d[i];
  }
  std::vector<int> Order() const {
    std::vector<int> out;
    for (int k = 0; k < VStandings::MAX_CARS && standings->GetStanding(k) >= 0; k++)
      out.push_back(standings->GetStanding(k));
    return out;
  }
  int Onlaps() const {
    return int(std::count(lapracetest::g_events.begin(), lapracetest::g_events.end(), "onlap"));
  }
};

}  // namespace

TEST_F(VStandingsTest, TheRunningOrderFollowsProgressAndTiesKeepSceneOrder) {
  Make(5, 1);
  const struct {
    const char* what;
    std::vector<float> progress;
    std::vector<int> order;
  } cases[] = {
      {"in scene order", {500, 400, 300, 200, 100}, {0, 1, 2, 3, 4}},
      {"reversed", {100, 200, 300, 400, 500}, {4, 3, 2, 1, 0}},
      {"ties keep scene order", {300, 500, 300, 500, 300}, {1, 3, 0, 2, 4}},
      {"a value that is no number moves nothing ahead", {NAN, 200, 100, 300, 50}, {0, 3, 1, 2, 4}},
  };
  for (const auto& c : cases) {
    Progress(c.progress);
    standings->UpdateStandings();
    EXPECT_EQ(Order(), c.order) << c.what;
    for (size_t k = 0; k < c.order.size(); k++)
      EXPECT_EQ(standings->GetPosition(c.order[k]), int(k)) << c.what;
  }
  VViewSceneHooks vh;
  VStandings::FillViewHooks(&vh);
  Progress({300, 500, 300, 500, 300});
  standings->UpdateStandings();
  EXPECT_EQ(vh.racePosition(Car(3)), 2);
  standings->Reset();
  EXPECT_EQ(standings->GetPosition(0), -1);
  EXPECT_EQ(standings->GetStanding(0), -1);
}

TEST_F(VStandingsTest, CrossingsMakeTheTableOfTheLeadersLap) {
  Make(3, 1, false, "laps=5\n");
  Running();
  const int start = race->GetRaceStartTime();
  // Every car starts its lap 0 at the line; car 0 leads.
  Progress({30, 20, 10});
  Frame();
  Cross(0, start + 100);
  Cross(1, start + 300);
  Cross(2, start + 600);
  Frame();
  EXPECT_EQ(standings->GetCrossingCount(), 3);
  EXPECT_EQ(standings->GetCrossingGap(0), 100);
  EXPECT_EQ(standings->GetCrossingGap(1), 200);
  EXPECT_EQ(standings->GetCrossingGap(2), 500);

  // Leader's lap 1: car 1 follows 1.5 s later; car 2, lapped, crosses for
  // its lap 1 when the leader has done 2.
  Progress({1030, 1020, 10});
  Frame();
  Cross(0, start + 60100);
  Cross(1, start + 61600);
  Frame();
  EXPECT_EQ(standings->GetCrossingCount(), 2);
  EXPECT_EQ(standings->GetCrossingCar(0), 0);
  EXPECT_EQ(standings->GetCrossingGap(0), 60100) << "the leader's race time";
  EXPECT_EQ(standings->GetCrossingGap(1), 1500);
  Progress({2030, 2020, 1010});
  Frame();
  Cross(0, start + 120100);
  Frame();
  Cross(2, start + 125000);
  Frame();
  EXPECT_EQ(standings->GetCrossingCar(1), 2);
  EXPECT_EQ(standings->GetCrossingGap(1), -1) << "one lap behind";
  const int32_t* table = standings->GetCrossingTable();
  EXPECT_EQ(table[VStandings::CROSSING_COUNT], 2);
  EXPECT_EQ(table[VStandings::CROSSING_COUNT + 2], -1);

  // A second crossing before the leader's is ignored: no "onlap".
  const int onlaps = Onlaps();
  Cross(2, start + 185000);
  Frame();
  EXPECT_EQ(standings->GetCrossingCount(), 2);
  EXPECT_EQ(Onlaps(), onlaps);
  EXPECT_EQ(race->GetLapsToGo(), 3);
}

TEST_F(VStandingsTest, TheLastLapWavesTheFlagAndFinishersAreKeptInOrder) {
  Make(3, 1, false, "laps=2\n");
  Running();
  const int t0 = race->GetRaceStartTime();
  Progress({30, 20, 10});
  Frame();
  for (int lap = 0; lap <= 2; lap++) {
    Cross(0, t0 + 100 + lap * 60000);
    Cross(1, t0 + 500 + lap * 61000);
    Frame();
    EXPECT_EQ(race->GetLapsToGo(), 2 - lap);
  }
  EXPECT_EQ(race->GetState(), VRace::FINISH_FLAG);
  EXPECT_NE(lapracetest::g_console.find("Car #0 ends the race at spot 0."), std::string::npos)
      << lapracetest::g_console;
  EXPECT_NE(lapracetest::g_console.find("Car #1 ends the race at spot 1."), std::string::npos)
      << lapracetest::g_console;
  EXPECT_TRUE(Car(0)->flags & VSceneCar::FLAG_FINISHED);
  EXPECT_TRUE(Car(1)->flags & VSceneCar::FLAG_FINISHED);
  EXPECT_EQ(race->GetFinishedCount(), 2);
  // Under the flag a lapped car ends its race at its next crossing, and
  // the race is over with it.
  EXPECT_EQ(race->GetState(), VRace::FINISH_FLAG);
  Cross(2, t0 + 900);
  Frame();
  EXPECT_TRUE(Car(2)->flags & VSceneCar::FLAG_FINISHED);
  EXPECT_EQ(race->GetFinishedCount(), 2) << "not by laps";
  Frame();
  EXPECT_NE(std::find(lapracetest::g_events.begin(), lapracetest::g_events.end(), "on_allfinished"),
            lapracetest::g_events.end());
}

TEST_F(VStandingsTest, NoLapLimitNeverEndsAndPointToPointWavesAtEveryFinish) {
  Make(1, 1, false, "laps=0\n");
  Running();
  EXPECT_EQ(race->GetLaps(), VRace::NO_LAP_LIMIT);
  Laps(0, 20, race->GetRaceStartTime() + 10, 1000);
  Frame();
  EXPECT_EQ(race->GetState(), VRace::RUNNING);
  EXPECT_EQ(race->GetFinishedCount(), 0);
  TearDown();

  track.timelines.clear();
  Make(1, 2, true, "laps=0\n");
  Running();
  Cross(0, race->GetRaceStartTime() + 10);  // the start line: no finish
  Frame();
  EXPECT_EQ(race->GetState(), VRace::RUNNING);
  Cross(0, race->GetRaceStartTime() + 5000);  // the last timeline ends the run
  Frame();
  EXPECT_NE(lapracetest::g_console.find("Finish flag waved"), std::string::npos) << lapracetest::g_console;
  EXPECT_TRUE(Car(0)->flags & VSceneCar::FLAG_FINISHED);
}

TEST_F(VStandingsTest, TheSplitDisplayShowsTheFocusedCarAgainstTheBestLap) {
  Make(2, 3);
  Running();
  race->SetRaceView(2);
  scene->SetFocusCar(Car(0));
  const int t0 = race->GetRaceStartTime();
  // Car 1 sets the best lap: splits 20 s and 40 s, lap 60 s.
  Car(1)->velocity.Set(0, 0, 50);
  Laps(1, 1, t0, 60000);
  Cross(1, t0 + 60000);
  Car(0)->velocity.Set(0, 0, 40);
  Cross(0, t0 + 100);
  Cross(0, t0 + 100 + 21000);
  Frame();
  const VStandings::Split& s = standings->GetSplit();
  EXPECT_EQ(s.car, 0);
  EXPECT_EQ(s.timeline, 1);
  EXPECT_EQ(s.time, 21000);
  EXPECT_EQ(s.bestTime, 20000);
  EXPECT_EQ(s.difference, 1000);
  EXPECT_FLOAT_EQ(s.speed, 40.0f);
  EXPECT_FLOAT_EQ(s.bestSpeed, 50.0f);
  EXPECT_EQ(s.showUntil, t0 + 21100 + 3000);
  // The show ends: the best lap's next split comes, with no difference;
  // within 10 s of it the preview starts.
  SetTime(t0 + 100 + 21000 + 3001);
  standings->UpdateSplit(t0 + 100 + 21000 + 3001);
  EXPECT_EQ(s.timeline, 2);
  EXPECT_EQ(s.bestTime, 40000);
  EXPECT_EQ(s.difference, VStandings::NO_DIFFERENCE);
  EXPECT_EQ(s.showUntil, 0);
  SetTime(t0 + 100 + 31000);
  standings->UpdateSplit(t0 + 100 + 31000);
  EXPECT_EQ(s.showUntil, -1);
  // Another focused car clears it.
  scene->SetFocusCar(Car(1));
  standings->UpdateSplit(t0 + 100 + 31000);
  EXPECT_EQ(s.car, 1);
  EXPECT_EQ(s.time, 0);
}
