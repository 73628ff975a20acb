// The lap records: insertion keeps the ten slots sorted (an equal time goes
// after the one there), a full table of faster laps refuses, the file is
// written only when something changed, and a damaged file reads sorted.
#include <engine/session/vlaprecords.h>

#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A constant clock makes the date that Insert stamps on a lap predictable, so tests can compare
// GetDate with this exact value.
long long FixedClock() {
  return 1700000000;
}

// Reads all the slots, used or not, so one comparison checks the order and also that the rest of
// the table is empty, since an unused slot reads as 0.
std::vector<int> Times(const VLapRecords& r) {
  std::vector<int> out;
  for (int n = 0; n < VLapRecords::MAX_RECORDS; n++) out.push_back(r.GetLapTime(n));
  return out;
}

// The clock is set on the class, not on one table, so it would outlive the test that set it;
// TearDown hands back nullptr to undo that.
class VLapRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { VLapRecords::SetClock(FixedClock); }
  void TearDown() override { VLapRecords::SetClock(nullptr); }
  testkit::TempDir dir{true};
};

}  // namespace

TEST_F(VLapRecordsTest, InsertKeepsTheTenFastestInOrder) {
  VLapRecords r;
  // The laps arrive as slowest, fastest, middle, so the second insert has to go in front of the
  // first and the third between the two.
  EXPECT_TRUE(r.Insert(80000, "Sample", "s1"));
  EXPECT_TRUE(r.Insert(70000, "Other", "o1"));
  EXPECT_TRUE(r.Insert(75000, "Third", "t1"));
  EXPECT_EQ(Times(r), (std::vector<int>{70000, 75000, 80000, 0, 0, 0, 0, 0, 0, 0}));
  // The car, its id and the date have to move together with the time: Third was inserted last but
  // belongs in slot 1.
  EXPECT_STREQ(r.GetCar(1), "Third");
  EXPECT_STREQ(r.GetCarId(1), "t1");
  EXPECT_EQ(r.GetDate(1), 1700000000);
  EXPECT_EQ(r.GetFlags(1), 0);
  EXPECT_TRUE(r.IsModified());

  // An equal time goes after the lap already there.
  EXPECT_TRUE(r.Insert(75000, "Fourth", "f1"));
  // The table is now 70000, 75000 (Third), 75000 (Fourth), 80000; the earlier of two equal laps
  // keeps the better place.
  EXPECT_STREQ(r.GetCar(1), "Third");
  EXPECT_STREQ(r.GetCar(2), "Fourth");
  // Out of range reads as empty.
  EXPECT_EQ(r.GetLapTime(-1), 0);
  // Slots run from 0 to 9, so 10 is the first index past the end.
  EXPECT_EQ(r.GetLapTime(10), 0);
  EXPECT_STREQ(r.GetCar(10), "");
}

TEST_F(VLapRecordsTest, AFullTableOfFasterLapsRefusesAndStaysUnmodified) {
  QInfo tree("bestlaps.ini", QInfo::QUIET);
  for (int n = 0; n < 10; n++) {
    // The table is filled through the tree with 60000 to 69000 in steps of 1000, because loading
    // leaves it unmodified while ten calls of Insert would set the flag.
    tree.SetInt(("results.best" + std::to_string(n) + ".laptime").c_str(), 60000 + n * 1000);
  }
  VLapRecords r;
  ASSERT_TRUE(r.Load(&tree, "results"));
  EXPECT_FALSE(r.IsModified());
  EXPECT_FALSE(r.Insert(90000, "Slow", "x"));
  EXPECT_FALSE(r.Insert(69000, "Equal to the last", "x"));  // goes after 69000: no room
  EXPECT_FALSE(r.IsModified());
  // A faster one pushes the last out.
  EXPECT_TRUE(r.Insert(59000, "Fast", "x"));
  // 59000 takes slot 0, each other lap moves down one, and 69000 drops off the end.
  EXPECT_EQ(Times(r),
            (std::vector<int>{59000, 60000, 61000, 62000, 63000, 64000, 65000, 66000, 67000, 68000}));
  // No time is no lap.
  EXPECT_FALSE(VLapRecords().Insert(0, "Zero", "z"));
  // A new table has ten free slots, so the refusal can only come from the time itself and not from
  // a lack of room.
  EXPECT_FALSE(VLapRecords().Insert(-5, "Negative", "z"));
}

TEST_F(VLapRecordsTest, SavesOnlyWhenChangedAndReadsBack) {
  QInfo tree("bestlaps.ini", QInfo::QUIET);
  VLapRecords r;
  r.Load(&tree, "results");
  // Saving an unchanged table counts as success although no file is made, so callers can't read
  // true as proof that the file exists.
  EXPECT_TRUE(r.Save(&tree, "results"));
  EXPECT_FALSE(std::filesystem::exists("bestlaps.ini")) << "nothing changed, nothing written";

  r.Insert(71234, "Sample car", "sample");
  EXPECT_TRUE(r.SaveIfModified(&tree, "results"));
  EXPECT_FALSE(r.IsModified());
  ASSERT_TRUE(std::filesystem::exists("bestlaps.ini"));
  const std::string text = testkit::ReadFile("bestlaps.ini");
  EXPECT_NE(text.find("71234"), std::string::npos) << text;

  // A second tree is read from the disk, so the values checked below went through the file and not
  // just through the first tree's memory.
  QInfo again("bestlaps.ini", QInfo::QUIET);
  VLapRecords back;
  back.Load(&again, "results");
  EXPECT_EQ(back.GetLapTime(0), 71234);
  EXPECT_EQ(back.GetDate(0), 1700000000);
  EXPECT_STREQ(back.GetCar(0), "Sample car");
  EXPECT_STREQ(back.GetCarId(0), "sample");
  EXPECT_EQ(back.GetLapTime(1), 0);
}

TEST_F(VLapRecordsTest, ADamagedFileReadsSorted) {
  // The slots are out of order, have a gap at best2, hold a negative time, and include a best12
  // beyond the ten. The time of 1 in best12 would sort first if it were read.
  testkit::WriteFile("bestlaps.ini",
                     "results\n{\n"
                     "  best0\n  {\n    laptime=90000\n    car=slow\n    flags=3\n  }\n"
                     "  best1\n  {\n    laptime=-4\n    car=negative\n  }\n"
                     "  best3\n  {\n    laptime=60000\n    car=fast\n    date=12\n  }\n"
                     "  best12\n  {\n    laptime=1\n  }\n"
                     "}\n");
  QInfo tree("bestlaps.ini", QInfo::QUIET);
  VLapRecords r;
  ASSERT_TRUE(r.Load(&tree, "results"));
  // best3 moves up to slot 0 and best0 down to slot 1; the -4 is dropped and leaves no hole.
  EXPECT_EQ(Times(r), (std::vector<int>{60000, 90000, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_STREQ(r.GetCar(0), "fast");
  EXPECT_EQ(r.GetDate(0), 12);
  EXPECT_STREQ(r.GetCar(1), "slow");
  EXPECT_EQ(r.GetFlags(1), 3);
  // Putting the slots in order while loading doesn't count as a change, so reading a damaged file
  // doesn't by itself cause it to be rewritten.
  EXPECT_FALSE(r.IsModified());
  r.Destroy();
  EXPECT_EQ(r.GetLapTime(0), 0);
  EXPECT_STREQ(r.GetCar(0), "");
}

TEST_F(VLapRecordsTest, ASlotWhoseTimeIsNoNumberIsReportedWithItsCar) {
  // Three kinds of slot side by side: a good time, a time that is text, and a time of 0. Just the
  // text is to be reported, with the car's name so the user can tell which record was lost.
  testkit::WriteFile("bestlaps.ini",
                     "results\n{\n"
                     "  best0\n  {\n    laptime=61000\n    car=kept\n  }\n"
                     "  best2\n  {\n    laptime=abc\n    car=Zephyr GT\n  }\n"
                     "  best3\n  {\n    laptime=0\n    car=empty\n  }\n"
                     "}\n");
  QInfo tree("bestlaps.ini", QInfo::QUIET);
  ReportCapture rc;
  VLapRecords r;
  ASSERT_TRUE(r.Load(&tree, "results"));
  EXPECT_EQ(Times(r), (std::vector<int>{61000, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(
      rc.Warned("VLapRecords: the lap time 'abc' of results.best2.laptime is not a number; the record "
                "of car 'Zephyr GT' is left out"))
      << rc.All();
  EXPECT_EQ(rc.Total(), 1) << "an empty slot (a time of 0) is no fault: " << rc.All();
}

TEST_F(VLapRecordsTest, ATreeThatCannotTakeTheSlotsFailsTheSaveAndKeepsTheChange) {
  // best0 is a plain value here, where a slot needs a block to hold its laptime and car, so the
  // tree can't take the record.
  testkit::WriteFile("bestlaps.ini", "results\n{\n  best0=not a block\n}\n");
  QInfo tree("bestlaps.ini", QInfo::QUIET);
  VLapRecords r;
  r.Load(&tree, "results");
  r.Insert(65000, "Sample", "s");
  // The capture starts after the load and the insert, so the warning found below comes from the
  // save.
  ReportCapture capture;
  EXPECT_FALSE(r.Save(&tree, "results"));
  EXPECT_TRUE(capture.Warned("the lap records can't be stored under 'results'")) << capture.All();
  EXPECT_TRUE(r.IsModified()) << "nothing is lost: a later save may still write it";
  // The failed save must leave the file on disk exactly as it was, byte for byte.
  EXPECT_EQ(testkit::ReadFile("bestlaps.ini"), "results\n{\n  best0=not a block\n}\n");
}
