// The event statistics log: a fixed sequence of events against a stopped
// clock, compared byte for byte.
#include <engine/session/vlogstats.h>

#include "support/lapracefixture.h"

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qtimer.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {
// Runs the statistics log on a clock that moves only when a test adds to this counter, so the time
// column of each line is known in advance. StatsClockScope installs this clock and a fixed
// calendar time, and the tests then compare the file's text. The last test drives the log through
// a whole race and looks for its lines.
uint32_t g_statsClockMs = 0;
uint32_t StatsClock() {
  return g_statsClockMs;
}
time_t StatsCalendar() {
  return 1700000000;  // 2023-11-14 22:13:20 UTC
}
// Declared before the log in each test that uses it, so the log is destroyed while the test clocks
// are still in place.
struct StatsClockScope {
  StatsClockScope() {
    // The start is not 0, yet the first line is expected at 0:00:000: the log's times count from
    // its own start.
    g_statsClockMs = 5000;
    QTimer::SetClock(StatsClock);
    VLogStats::SetCalendarClock(StatsCalendar);
    // The date and time columns are local time, so the zone is fixed; tzset makes the C library
    // take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~StatsClockScope() {
    QTimer::SetClock(nullptr);
    VLogStats::SetCalendarClock(nullptr);
  }
};
}  // namespace

TEST(VLogStats, TimeFormat) {
  // The format is minutes, seconds and milliseconds: 83456 = 1 * 60000 + 23 * 1000 + 456. Minutes
  // do not roll over into hours, and a negative time is written as zero.
  struct Case {
    int ms;
    const char* text;
  } cases[] = {
      {83456, "1:23:456"}, {0, "0:00:000"}, {59999, "0:59:999"}, {3600000, "60:00:000"}, {-5, "0:00:000"}};
  for (const Case& c : cases) EXPECT_EQ(VLogStats::FormatTime(c.ms), c.text) << c.ms;
}

TEST(VLogStats, AFixedEventIsWrittenByteForByte) {
  testkit::TempDir dir(true);
  StatsClockScope clock;
  testkit::WriteFile(VLogStats::FILE_NAME, "an earlier run\n");
  {
    VLogStats log;
    log.SessionEnd();  // nothing open: nothing written, nothing truncated yet
    log.EventEnd();
    EXPECT_EQ(testkit::ReadFile(VLogStats::FILE_NAME), "an earlier run\n");
    // The first event start replaces the earlier run's file; its text is missing from the result
    // below.
    log.EventStart("Vorta_server", "Ringwood", "Grand_Prix", 1);
    g_statsClockMs += 1500;
    log.SessionStart("RACE", 10000, 0);
    g_statsClockMs += 500;
    // The comma and the line break each become an underscore, as either would break the line's
    // columns.
    log.Join("Jan, the\nfast", "Team X", "GT Evo", "The Netherlands");
    g_statsClockMs += 83456;
    // The lap time (1:23:456) is a column of its own. The line's time is 1500 + 500 + 83456 =
    // 85456 ms, or 1:25:456.
    log.Lap("Jan", 83456, 0, 1);
    log.PitStop();
    log.SessionEnd();
    log.SessionEnd();  // already closed
    log.EventEnd();
    log.EventEnd();
  }
  // The end lines repeat the values given at the start, which the log keeps until then. Destroying
  // the log after EventEnd adds nothing.
  EXPECT_EQ(testkit::ReadFile(VLogStats::FILE_NAME),
            "0:00:000,EVENTSTART,Vorta_server,Ringwood,Grand_Prix,1,2023_11_14,22_13\n"
            "0:01:500,SESSIONSTART,RACE,10000,0\n"
            "0:02:000,JOIN,Jan_ the_fast,Team X,GT Evo,The Netherlands\n"
            "1:25:456,LAP,Jan,1:23:456,0:00:000,1\n"
            "1:25:456,PITSTOP\n"
            "1:25:456,SESSIONEND,RACE,10000,0\n"
            "1:25:456,EVENTEND,Vorta_server,Ringwood,Grand_Prix,1\n");
}

TEST(VLogStats, LinesOfOtherThreadsWaitForTheMainThread) {
  testkit::TempDir dir(true);
  StatsClockScope clock;
  VLogStats log;
  log.SessionStart("QUALIFY", 10000, 0);
  std::thread worker([&] { log.Lap("Ann", 61000, 0, 2); });
  worker.join();
  // The worker has finished, yet its lap is not in the file: the line is held until the main
  // thread flushes.
  EXPECT_EQ(testkit::ReadFile(VLogStats::FILE_NAME), "0:00:000,SESSIONSTART,QUALIFY,10000,0\n");
  log.Flush();
  EXPECT_EQ(testkit::ReadFile(VLogStats::FILE_NAME),
            "0:00:000,SESSIONSTART,QUALIFY,10000,0\n0:00:000,LAP,Ann,1:01:000,0:00:000,2\n");
}

TEST(VLogStats, AnUnwritableFileWarnsAndSkipsTheLine) {
  testkit::TempDir dir(true);
  StatsClockScope clock;
  // A plain file takes the folder's name, so the log cannot be created below it.
  testkit::WriteFile("data/dump", "a file where the folder should be");
  ReportCapture cap;
  VLogStats log;
  log.PitStop();
  EXPECT_TRUE(cap.Warned("VLogStats:Open(data/dump/vorta_dexro.txt); can't open file")) << cap.All();
}

namespace {
class LogStatsRace : public lapracetest::LapRace {};
}  // namespace

TEST_F(LogStatsRace, TheRaceWritesEventSessionAndLapLines) {
  track.name = "Ringwood";
  Make(1, 2);
  Running();
  Laps(0, 2, 1000, 60000);
  manager.reset();  // the race's end closes the session and the event
  const std::string text = testkit::ReadFile(VLogStats::FILE_NAME);
  // The search leaves out the time column in front and the date and time columns behind.
  EXPECT_NE(text.find(",EVENTSTART,Vorta_server,Ringwood,Grand_Prix,1,"), std::string::npos) << text;
  EXPECT_NE(text.find(",SESSIONSTART,RACE,10000,0\n"), std::string::npos) << text;
  EXPECT_NE(text.find(",LAP,Driver_0,1:00:000,0:00:000,1\n"), std::string::npos) << text;
  EXPECT_NE(text.find(",SESSIONEND,RACE,10000,0\n"), std::string::npos) << text;
  EXPECT_NE(text.find(",EVENTEND,Vorta_server,Ringwood,Grand_Prix,1\n"), std::string::npos) << text;
}
