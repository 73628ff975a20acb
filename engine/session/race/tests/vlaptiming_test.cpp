// The lap timing table: circuit and point-to-point laps, splits and speeds,
// the best lap (an equal lap does not replace it), gaps, lap-start gaps,
// the lap records, and what lies beyond the table's 1000 laps and 50
// timelines.
#include <engine/session/vlaprecords.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vviewset.h>

#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>

#include <filesystem>

#include "support/lapracefixture.h"

using lapracetest::LapRace;

namespace {

// Records what the timing hands the race side, in order.
struct Recorder : VLapTimingListener {
  // Both callbacks write to one list, so a single comparison checks the order between line and
  // timeline events as well as their values.
  std::vector<std::string> log;
  void CarCrossedLine(VSceneCar* car, int laps, int time) override {
    log.push_back("line " + std::to_string(car->sceneIndex) + " " + std::to_string(laps) + " @" +
                  std::to_string(time));
  }
  void OnTimeLine(VSceneCar* car, int k, int time) override {
    log.push_back("tl " + std::to_string(car->sceneIndex) + " " + std::to_string(k) + " @" +
                  std::to_string(time));
  }
};

class VLapTimingTest : public LapRace {};

}  // namespace

TEST_F(VLapTimingTest, ACircuitLapStartsAtTheFirstCrossingAndCompletesAtTheNext) {
  Make(1, 3);
  VSceneCar* car = Car(0);
  // The vector (3, 0, 4) has length 5, the speed the split below must show.
  car->velocity.Set(3, 0, 4);
  EXPECT_EQ(timing->GetCurrentLap(car), -1);
  // Crossing returns 1 when the car passes the last timeline and the next one expected is 0 again;
  // otherwise it returns 0.
  EXPECT_EQ(Cross(0, 1000), 0);
  EXPECT_EQ(timing->GetCurrentLap(car), 0);
  EXPECT_EQ(timing->GetLapStartTime(car, 0), 1000);
  EXPECT_EQ(timing->GetBestLap(car), 0) << "the first crossing completes nothing";
  EXPECT_EQ(Cross(0, 21000), 0);
  EXPECT_EQ(Cross(0, 41000), 1) << "the next timeline wrapped";
  // Splits count from the start of the lap, not from the previous timeline: 21000 - 1000 = 20000,
  // then 41000 - 1000 = 40000.
  EXPECT_EQ(timing->GetSplitTime(car, 0, 1), 20000);
  EXPECT_EQ(timing->GetSplitTime(car, 0, 2), 40000);
  EXPECT_FLOAT_EQ(timing->GetSplitSpeed(car, 0, 2), 5.0f);
  SetTime(50000);
  EXPECT_EQ(timing->GetCurrentLapTime(car), 49000);
  EXPECT_EQ(timing->GetLastSplit(car), 40000);

  // One crossing ends lap 0 and starts lap 1 at the same moment, so no time is lost between them:
  // 61000 - 1000 = 60000.
  Cross(0, 61000);
  EXPECT_EQ(timing->GetCurrentLap(car), 1);
  EXPECT_EQ(timing->GetLapTime(car, 0), 60000);
  EXPECT_EQ(timing->GetLapStartTime(car, 1), 61000);
  EXPECT_EQ(timing->GetBestLap(car), 60000);
  EXPECT_EQ(timing->GetBestLapIndex(car), 0);
  EXPECT_EQ(timing->GetLastSplit(car), 60000) << "just past the line: the lap just completed";
  // The completed lap is already in the track records, without a separate call to store it.
  EXPECT_EQ(timing->GetTrackRecords()->GetLapTime(0), 60000);
  EXPECT_STREQ(timing->GetTrackRecords()->GetCar(0), "Car 0");
  EXPECT_STREQ(timing->GetTrackRecords()->GetCarId(0), "id0");

  // An equal lap does not replace the best; a faster one does.
  Laps(0, 1, 81000, 60000);  // timelines 1, 2 and 0
  EXPECT_EQ(timing->GetLapTime(car, 1), 60000);
  EXPECT_EQ(timing->GetBestLapIndex(car), 0);
  // The first crossing comes a third of a lap after 121000, as there are three timelines: 59400 /
  // 3 = 19800. The lap ends at 180400, and 180400 - 121000 = 59400.
  Laps(0, 1, 121000 + 19800, 59400);
  EXPECT_EQ(timing->GetBestLap(car), 59400);
  EXPECT_EQ(timing->GetBestLapIndex(car), 2);

  timing->ClearTiming();
  EXPECT_EQ(timing->GetCurrentLap(car), -1);
  EXPECT_EQ(timing->GetBestLap(car), 0);
  // After clearing, the car has to start again at timeline 0; its next crossing would begin a lap
  // rather than continue the old one.
  EXPECT_EQ(timing->GetNextTimeLine(car), 0);
  EXPECT_EQ(timing->GetLapTime(car, 1), 0);
  EXPECT_EQ(timing->GetSplitTime(car, 0, 1), 0);
  EXPECT_EQ(timing->GetCurrentLapTime(car), 0);
}

TEST_F(VLapTimingTest, APointToPointRunStartsAtTheFirstLineAndEndsAtTheLast) {
  Make(1, 3, true);
  VSceneCar* car = Car(0);
  Cross(0, 5000);
  EXPECT_EQ(timing->GetCurrentLap(car), 0);
  Cross(0, 35000);
  // The middle line gives a split but ends no lap, so there is still no best time.
  EXPECT_EQ(timing->GetBestLap(car), 0);
  EXPECT_EQ(Cross(0, 65000), 1);
  EXPECT_EQ(timing->GetBestLap(car), 60000);
  EXPECT_EQ(timing->GetCurrentLap(car), 1);
  SetTime(90000);
  // On a circuit a new lap would now have run for 90000 - 65000 = 25000 ms. Here the lap index
  // moves on to 1 but no clock starts with it.
  EXPECT_EQ(timing->GetCurrentLapTime(car), 60000) << "the run is over: its time stays";
  EXPECT_EQ(timing->GetLastSplit(car), 60000);
}

TEST_F(VLapTimingTest, GapsAtTheLastTimelineAndAtTheLapStart) {
  Make(2, 2);
  VSceneCar* a = Car(0);
  VSceneCar* b = Car(1);
  // NO_LAP_GAP differs from a gap of 0. It is returned until both cars have started a lap, so it
  // still holds after a alone has crossed.
  EXPECT_EQ(timing->GetLapStartGap(a, b), VLapTiming::NO_LAP_GAP);
  EXPECT_EQ(timing->GetGapAhead(a, b), 0) << "no lap yet";
  Cross(0, 1000);
  EXPECT_EQ(timing->GetLapStartGap(a, b), VLapTiming::NO_LAP_GAP);
  Cross(1, 1700);
  // Both are on lap 0, started at 1000 and 1700, which makes 700.
  EXPECT_EQ(timing->GetLapStartGap(a, b), 700);
  Cross(0, 11000);
  Cross(1, 12500);
  // b, behind, looks at a's crossing of timeline 1: 1500 ms.
  EXPECT_EQ(timing->GetGapAhead(b, a), 1500);
  // The same pair seen from the car in front: the arguments swap and the gap stays 12500 - 11000.
  EXPECT_EQ(timing->GetGapBehind(a, b), 1500);
  Cross(0, 21000);  // a on lap 1, b still on lap 0
  EXPECT_EQ(timing->GetLapStartGap(a, b), 0) << "different laps";
}

TEST_F(VLapTimingTest, CrossingsReachTheRaceSideInOrderOnDelivery) {
  Make(1, 2);
  Recorder rec;
  timing->SetListener(&rec);
  // With two timelines the crossings are 10000 ms apart: 1000, 11000, 21000 and 31000. The call
  // after it adds 41000.
  Laps(0, 2, 1000, 20000);
  Cross(0, 41000);
  EXPECT_TRUE(rec.log.empty()) << "nothing before the frame delivers";
  // Five crossings are waiting. The three at timeline 0 queue a line and a timeline event, the
  // other two a timeline event alone: 3 * 2 + 2 = 8.
  EXPECT_EQ(timing->GetPendingCount(), 8);
  timing->Deliver();
  // At timeline 0 the line event comes before the timeline event of the same time, and it carries
  // the laps completed so far, 0 at the start.
  EXPECT_EQ(rec.log,
            (std::vector<std::string>{"line 0 0 @1000", "tl 0 0 @1000", "tl 0 1 @11000", "line 0 1 @21000",
                                      "tl 0 0 @21000", "tl 0 1 @31000", "line 0 2 @41000", "tl 0 0 @41000"}));
  EXPECT_EQ(timing->GetPendingCount(), 0);
  // `rec` is local to this test, so the timing must let go of it before it goes out of scope.
  timing->SetListener(nullptr);
}

TEST_F(VLapTimingTest, ATimelineBeyondTheTableKeepsNoSplitButStillCounts) {
  // 52 timelines against a table of 50 leaves numbers 50 and 51 without room.
  Make(1, VLapTiming::MAX_TIMELINES + 2);
  VSceneCar* car = Car(0);
  ReportCapture capture;
  int t = 1000;
  // t grows before each call, so timeline k is crossed at 1100 + 100 * k. The lap starts at 1100,
  // and timeline 49 is 4900 later.
  for (int k = 0; k < VLapTiming::MAX_TIMELINES + 2; k++) Cross(0, t += 100);
  EXPECT_TRUE(capture.Warned("timeline 50 has no room")) << capture.All();
  EXPECT_EQ(timing->GetSplitTime(car, 0, 49), 4900);
  EXPECT_EQ(timing->GetSplitTime(car, 0, 50), 0);
  EXPECT_EQ(timing->GetSplitSpeed(car, 0, 51), 0);
  EXPECT_EQ(timing->GetNextTimeLine(car), 0);
  EXPECT_EQ(timing->GetLastSplit(car), 0) << "the last crossed timeline is outside the table";
  // This crossing comes at 6300, and 6300 - 1100 = 5200. The lap time does not depend on the
  // splits that were not kept.
  Cross(0, t + 100);
  EXPECT_EQ(timing->GetLapTime(car, 0), 5200) << "the lap still completes";
}

TEST_F(VLapTimingTest, LapsBeyondTheTableAreTimedAndCountedButNotKept) {
  Make(1, 1);
  VSceneCar* car = Car(0);
  ReportCapture capture;
  int t = 0;
  // With one timeline every crossing is the line. 1002 crossings start lap 0 and complete 1001
  // laps, which leaves the car on lap index 1001.
  for (int l = 0; l <= VLapTiming::MAX_LAPS + 1; l++) Cross(0, t += 1000);
  EXPECT_EQ(timing->GetCurrentLap(car), VLapTiming::MAX_LAPS + 1);
  EXPECT_EQ(timing->GetLapTime(car, VLapTiming::MAX_LAPS - 1), 1000);
  EXPECT_EQ(timing->GetLapTime(car, VLapTiming::MAX_LAPS), 0);
  EXPECT_EQ(timing->GetLapStartTime(car, VLapTiming::MAX_LAPS), 0);
  EXPECT_TRUE(capture.Warned("laps from 1000 on are counted but not kept")) << capture.All();
  Cross(0, t + 900);
  EXPECT_EQ(timing->GetBestLap(car), 900) << "a lap beyond the table still times";
  SetTime(t + 1400);
  // The current lap's start is still known to the clock, though GetLapStartTime gives 0 for a lap
  // outside the table.
  EXPECT_EQ(timing->GetCurrentLapTime(car), 500);
}

TEST_F(VLapTimingTest, CarsOutsideTheTableAndTracksWithoutTimelinesChangeNothing) {
  Make(1, 0);
  EXPECT_EQ(Cross(0, 1000), 0);
  EXPECT_EQ(timing->GetCurrentLap(Car(0)), -1);
  // This car was not added to the scene and has index -1, as the warning below shows. Crossing
  // with it must not touch another car's row.
  VSceneCar stranger;
  EXPECT_EQ(timing->CrossTimeline(&stranger, 10), 0);
  EXPECT_EQ(timing->GetCurrentLap(&stranger), -1);
  EXPECT_EQ(timing->GetCurrentLapTime(nullptr), 0);
  ReportCapture capture;
  EXPECT_EQ(timing->GetLapStartFuel(&stranger), 0.0f);
  EXPECT_TRUE(capture.Warned("VScene:GetLapStartFuel() car -1 out of car range 0..0")) << capture.All();
}

TEST_F(VLapTimingTest, TheHooksReadTheCurrentTableAndTheRecordsSaveWhenChanged) {
  Make(2, 1);
  track.bestLaps = std::make_unique<QInfo>("bestlaps.ini", QInfo::QUIET);
  timing->LoadTrackRecords(&track);
  // Fuel is set before the first crossing because the lap start records it; the view hook reads it
  // back below.
  Car(0)->fuel = 31.5f;
  // With one timeline, car 0 crosses at 1000 and 66000 and car 1 at 1000 and 65000. Each has one
  // full lap and is on lap index 1.
  Laps(0, 2, 1000, 65000);
  Laps(1, 2, 1000, 64000);
  // These hooks carry no timing object and work on whichever table is current, so one set must see
  // what the other changes.
  VSceneHooks sh;
  VLapTiming::FillSceneHooks(&sh);
  VViewSceneHooks vh;
  VLapTiming::FillViewHooks(&vh);
  SetTime(140000);
  EXPECT_EQ(sh.lapTime(Car(0)), 140000 - 66000);
  EXPECT_EQ(vh.bestTime(Car(1)), 64000);
  EXPECT_EQ(vh.lap(Car(1)), 1);
  EXPECT_FLOAT_EQ(vh.lapStartFuel(Car(0)), 31.5f);
  EXPECT_EQ(timing->GetFastestCar(), 1);

  EXPECT_FALSE(std::filesystem::exists("bestlaps.ini"));
  sh.saveLapRecords(&track);
  ASSERT_TRUE(std::filesystem::exists("bestlaps.ini"));
  // With the file gone, a second write would bring it back, so its absence shows that nothing was
  // saved.
  std::filesystem::remove("bestlaps.ini");
  sh.saveLapRecords(&track);
  EXPECT_FALSE(std::filesystem::exists("bestlaps.ini")) << "unchanged records are not written again";

  sh.clearLapTimes();
  EXPECT_EQ(vh.lap(Car(1)), -1);
  VLapTiming::SetCurrent(nullptr);
  // With no current table the hooks answer as for a car without a lap, 0 and -1, instead of
  // failing.
  EXPECT_EQ(sh.lapTime(Car(0)), 0);
  EXPECT_EQ(vh.lap(Car(0)), -1);
}
