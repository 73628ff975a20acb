// A split of the focused car marks the PI Toolbox data log's outing (the
// component stood in for by a recording one); the other log types and a
// log that is off keep no mark.
#include <engine/session/vlog.h>
#include <tessel/qdebug.h>
#include <tessel/qdebuglevel.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <platform/datalog_pi.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> g_splitMarks;

class SplitRecordingFile : public platform::PIDataLogFile {
 public:
  int32_t SetOutingInformation(double, int32_t, const std::string&, const std::string&, const std::string&,
                               const std::string&, const std::string&, const std::string&, int32_t, int32_t,
                               int32_t) override {
    return 0;
  }
  int32_t WriteIntegers(const std::string&, int64_t, int64_t, int32_t, int32_t, const int32_t*) override {
    return 0;
  }
  int32_t WriteFloats(const std::string&, int64_t, int64_t, int32_t, int32_t, const float*) override {
    return 0;
  }
  int32_t AddLapMarker(int64_t time, int32_t number) override {
    g_splitMarks.push_back("lap " + std::to_string(time) + " " + std::to_string(number));
    return 0;
  }
  int32_t AddTimeMarker(int64_t time) override {
    g_splitMarks.push_back("time " + std::to_string(time));
    return 0;
  }
};

class SplitRecordingCreator : public platform::PIDataLogCreator {
 public:
  int32_t CreateChannel(const std::string&, uint8_t, int32_t, int32_t,
                        const platform::PIChannelDisplay&) override {
    return 0;
  }
  int32_t CreateFile(const std::string&, std::unique_ptr<platform::PIDataLogFile>* file) override {
    *file = std::make_unique<SplitRecordingFile>();
    return 0;
  }
};

int32_t MakeSplitRecording(std::unique_ptr<platform::PIDataLogCreator>* creator) {
  *creator = std::make_unique<SplitRecordingCreator>();
  return 0;
}

}  // namespace

TEST(VLog, ASplitMarksTheDataLogOnly) {
  testkit::TempDir dir{true};
  std::filesystem::create_directories("data/dump");
  VLog::SetPIFileFactory(MakeSplitRecording);
  const struct {
    const char* log;
    std::vector<std::string> marks;  // after the file's own start marker
  } cases[] = {
      {"log\n{\n  enable=1\n  type=1\n  period=10\n}\n", {"time 0"}},
      {"log\n{\n  enable=0\n  type=1\n  period=10\n}\n", {}},
      {"log\n{\n  enable=1\n  type=0\n  period=10\n}\n", {}},
  };
  for (const auto& c : cases) {
    QInfo info("", QInfo::QUIET);
    info.ReadText(c.log, std::strlen(c.log));
    VLog log(&info);
    log.Open("data/dump/split.pds");
    g_splitMarks.clear();
    log.OnSplit();
    EXPECT_EQ(g_splitMarks, c.marks) << c.log;
    log.Close();
  }
  VLog::SetPIFileFactory(nullptr);
}

// The sampling period is added to the clock at every sample: beyond the
// signal file's length it is refused with its key, as is one below 1 ms;
// with the log off the refusal waits for a debug level.
TEST(VLog, APeriodOutOfRangeIsRefused) {
  const struct {
    const char* period;
    int expected;
    bool warned;
  } cases[] = {{"10", 10, false},     {"1800000", 1800000, false}, {"0", 10, true},
               {"1800001", 10, true}, {"2147483647", 10, true},    {"-5", 10, true}};
  for (const auto& c : cases) {
    for (const char* enable : {"1", "0"}) {
      const std::string text = std::string("log\n{\n  enable=") + enable + "\n  period=" + c.period + "\n}\n";
      QInfo info("", QInfo::QUIET);
      info.ReadText(text.c_str(), text.size());
      const bool on = enable[0] == '1';
      ReportCapture rc;
      VLog log(&info);
      EXPECT_EQ(log.GetPeriod(), c.expected) << c.period;
      EXPECT_EQ(rc.Warned("log.period"), c.warned && on) << c.period << rc.All();
      if (on) continue;
      EXPECT_EQ(rc.Total(), 0) << c.period << rc.All();
      qdbg_setlevel(1);
      VLog traced(&info);
      qdbg_setlevel(0);
      bool said = false;
      for (const std::string& s : rc.Debug())
        if (s.find("log.period") != std::string::npos) said = true;
      EXPECT_EQ(said, c.warned) << c.period << rc.All();
    }
  }
}
