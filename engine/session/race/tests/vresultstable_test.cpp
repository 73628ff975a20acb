// The results table: the three ranking modes from the lap timing, the
// penalty on time or distance, and dev.fake_laptime from the system's own
// generator.
#include <engine/session/vresultstable.h>

#include <marl/marlrandom.h>

#include "support/lapracefixture.h"

using lapracetest::LapRace;

namespace {

class VResultsTableTest : public LapRace {
 protected:
  // Car indices in table order, best first, so one vector comparison checks the whole ranking.
  std::vector<int> Ranking(const VResultsTable& r) const {
    std::vector<int> out;
    for (int i = 0; i < r.GetCount(); i++) out.push_back(r.GetEntry(i)->carIndex);
    return out;
  }
};

}  // namespace

TEST_F(VResultsTableTest, RanksByLapsAndTimeByDistanceOrByBestLap) {
  Make(4, 1);
  // Car 0: 2 laps ending at 121000; car 1: 2 laps ending at 119000;
  // car 2: 1 lap (best 55000); car 3: no lap at all.
  Laps(0, 3, 1000, 60000);
  // Crossings at 1000, 60000 and 119000: the first one only starts lap 0, so three crossings make
  // two laps.
  Laps(1, 3, 1000, 59000);
  Laps(2, 2, 1000, 55000);
  const float distance[] = {2500, 2400, 2600, 0};
  for (int i = 0; i < 4; i++) Car(i)->trackDistance = distance[i];
  // Milliseconds in this mode: 119000 + 5000 = 124000, behind car 0's 121000 on equal laps.
  Car(1)->penalty = 5000;

  VResultsTable r;
  r.Fill(scene, timing.get(), 150000);
  EXPECT_EQ(Ranking(r), (std::vector<int>{0, 1, 2, 3})) << "car 1's penalty puts it after car 0";
  const VResultsTable::Entry* e = r.GetEntry(1);
  EXPECT_EQ(e->totalTime, 119000 + 5000);
  EXPECT_EQ(e->lapsDone, 2);
  EXPECT_EQ(e->distance, 2400);
  EXPECT_EQ(e->gridPosition, -1);
  EXPECT_EQ(r.GetEntry(3)->distance, 0) << "no lap started: no distance";
  EXPECT_EQ(r.GetEntry(3)->totalTime, 0);
  // The penalty is read from the car at each fill, so the table has to be filled again before the
  // order changes.
  Car(1)->penalty = 0;
  r.Fill(scene, timing.get(), 150000);
  EXPECT_EQ(Ranking(r), (std::vector<int>{1, 0, 2, 3})) << "equal laps: the smaller total time";

  r.SetMode(VResultsTable::RANK_DISTANCE);
  // Here the penalty is taken off the distance: 2600 - 200 = 2400, which drops car 2 from first to
  // a tie with car 1, and the tie leaves car 1 ahead.
  Car(2)->penalty = 200;
  r.Fill(scene, timing.get(), 150000);
  EXPECT_EQ(Ranking(r), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(r.GetEntry(2)->distance, 2400);
  EXPECT_EQ(r.GetEntry(2)->totalTime, 150000) << "the race time";

  r.SetMode(VResultsTable::RANK_BEST_LAP);
  // Best laps are 55000, 59000 and 60000 for cars 2, 1 and 0; car 2's penalty has no effect on
  // this order.
  r.Fill(scene, timing.get(), 150000);
  EXPECT_EQ(Ranking(r), (std::vector<int>{2, 1, 0, 3})) << "no best lap ranks last";
  EXPECT_EQ(r.FindCar(3), 3);
  EXPECT_EQ(r.FindCar(7), -1);
  EXPECT_EQ(r.GetEntry(4), nullptr);
  r.Clear();
  EXPECT_EQ(r.GetCount(), 0);
  // Clearing resets the mode as well, which was RANK_BEST_LAP until here.
  EXPECT_EQ(r.GetMode(), 0);
}

TEST_F(VResultsTableTest, EqualEntriesNeverSwap) {
  Make(3, 1);
  for (int i = 0; i < 3; i++) Car(i)->trackDistance = 100;
  VResultsTable r;
  r.SetMode(VResultsTable::RANK_DISTANCE);
  r.Fill(scene, timing.get(), 0);
  EXPECT_EQ(Ranking(r), (std::vector<int>{0, 1, 2}));
}

TEST_F(VResultsTableTest, FakeLapTimesComeFromTheSystemsGenerator) {
  // No car crosses the line in this test, so the lap times below can come only from the faking.
  Make(6, 1, false, "laps=3\n", "dev\n{\n  fake_laptime=1\n}\n");
  marlSeedRandom(7);
  VResultsTable r;
  r.SetMode(VResultsTable::RANK_BEST_LAP);
  r.Fill(scene, timing.get(), 0);
  ASSERT_EQ(r.GetCount(), 6);
  for (int i = 0; i < 6; i++) {
    const VResultsTable::Entry* e = r.GetEntry(i);
    EXPECT_GE(e->distance, 1000);
    EXPECT_LE(e->distance, 5999);
    EXPECT_GE(e->bestLap, 60000);
    EXPECT_LE(e->bestLap, 79999);
    // The faked times are ranked like real ones, smallest first.
    if (i > 0) {
      EXPECT_LE(r.GetEntry(i - 1)->bestLap, e->bestLap);
    }
  }
  EXPECT_NE(lapracetest::g_console.find("dev.fake_laptime=1, faking time/dist\n"), std::string::npos);
  // The same seed gives the same table.
  std::vector<int> first;
  for (int i = 0; i < 6; i++) first.push_back(r.GetEntry(i)->bestLap);
  // The first fill drew from the generator, so it must be seeded again to repeat the sequence.
  marlSeedRandom(7);
  r.Fill(scene, timing.get(), 0);
  for (int i = 0; i < 6; i++) EXPECT_EQ(r.GetEntry(i)->bestLap, first[size_t(i)]);
}
