// The data-log writer over a recording stand-in of the component (codes,
// blocks of 10, times, lap markers, failures) and over the real layer, which
// has no component here.
#include <dynel/pifile.h>

#include <platform/datalog_pi.h>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// What the stand-in component was asked, one line per call.
std::vector<std::string> g_calls;
// A negative status means failure, as with COM results, and 0 success. SetUp() puts these four
// back to 0.
int32_t g_failFile = 0;     // status of CreateFile
int32_t g_failOuting = 0;   // status of SetOutingInformation
int32_t g_failWrite = 0;    // status of the writes
int32_t g_failChannel = 0;  // status of CreateChannel

// The record is global because PIFile makes the component itself, through MakeRecording. One list
// also keeps the order of calls across creator and file objects, and it can still be read after
// both are gone.
void Log(const std::string& s) {
  g_calls.push_back(s);
}

class RecordingFile : public platform::PIDataLogFile {
 public:
  int32_t SetOutingInformation(double date, int32_t zero, const std::string& track, const std::string& driver,
                               const std::string& creator, const std::string& comment,
                               const std::string& details, const std::string& car, int32_t a, int32_t b,
                               int32_t c) override {
    // The date is logged only as whether it is above 40000, so the line stays the same whatever
    // the exact date. The three last numbers are joined without spaces.
    Log("outing " + std::to_string(date > 40000) + " " + std::to_string(zero) + " " + track + "|" + driver +
        "|" + creator + "|" + comment + "|" + details + "|" + car + " " + std::to_string(a) +
        std::to_string(b) + std::to_string(c));
    // The call is logged before its status is returned, so refused calls show up in the record
    // too.
    return g_failOuting;
  }
  int32_t WriteIntegers(const std::string& channel, int64_t start, int64_t period, int32_t count,
                        int32_t zero, const int32_t* samples) override {
    // The samples become text during the call, so the record doesn't depend on what the caller
    // does with its block afterwards.
    std::string s = "ints " + channel + " " + std::to_string(start) + " " + std::to_string(period) + " " +
                    std::to_string(count) + " " + std::to_string(zero) + ":";
    for (int i = 0; i < count; i++) s += " " + std::to_string(samples[i]);
    Log(s);
    return g_failWrite;
  }
  int32_t WriteFloats(const std::string& channel, int64_t start, int64_t period, int32_t count, int32_t zero,
                      const float* samples) override {
    std::string s = "floats " + channel + " " + std::to_string(start) + " " + std::to_string(period) + " " +
                    std::to_string(count) + " " + std::to_string(zero) + ":";
    // Fractions are cut off; the tests write whole numbers, which keeps the expected lines short
    // and exact.
    for (int i = 0; i < count; i++) s += " " + std::to_string(int(samples[i]));
    Log(s);
    return g_failWrite;
  }
  int32_t AddLapMarker(int64_t time, int32_t number) override {
    Log("lap " + std::to_string(time) + " " + std::to_string(number));
    // Markers have no failure switch: where a test sees AddLapMarker() fail, PIFile refused it
    // before reaching the component.
    return 0;
  }
  int32_t AddTimeMarker(int64_t time) override {
    Log("time " + std::to_string(time));
    return 0;
  }
};

class RecordingCreator : public platform::PIDataLogCreator {
 public:
  int32_t CreateChannel(const std::string& name, uint8_t dataType, int32_t quantity, int32_t flag,
                        const platform::PIChannelDisplay& d) override {
    // The display limits are floats and are logged as integers, for the same short lines as the
    // samples.
    Log("channel " + name + " " + std::to_string(dataType) + " " + std::to_string(quantity) + " " +
        std::to_string(flag) + " " + d.name + " " + std::to_string(int(d.displayMax)) + " " +
        std::to_string(int(d.displayMin)) + " " + std::to_string(int(d.warnMax)) + " " +
        std::to_string(int(d.warnMin)) + " " + std::to_string(d.decimals) + " " + std::to_string(d.colour) +
        " " + std::to_string(d.visible));
    return g_failChannel;
  }
  int32_t CreateFile(const std::string& path, std::unique_ptr<platform::PIDataLogFile>* file) override {
    Log("create " + path);
    // On failure the file pointer is left alone, so PIFile gets a status but no object to write
    // to.
    if (g_failFile < 0) return g_failFile;
    *file = std::make_unique<RecordingFile>();
    return 0;
  }
};

// Handed to PIFile's constructor in place of its default way of making the component. PIFile owns
// the creator from then on.
int32_t MakeRecording(std::unique_ptr<platform::PIDataLogCreator>* creator) {
  *creator = std::make_unique<RecordingCreator>();
  return 0;
}

class PIFile_StandIn : public ::testing::Test {
 protected:
  // The globals outlive each test, so calls and failure codes of the one before have to be cleared
  // first.
  void SetUp() override {
    g_calls.clear();
    g_failFile = g_failOuting = g_failWrite = g_failChannel = 0;
  }
  testkit::TempDir dir;
  // The same path for each call within a test, inside a temporary directory that belongs to that
  // test's fixture.
  std::string Path() const { return dir.file("run.pds"); }
};

}  // namespace

TEST_F(PIFile_StandIn, CreateFileSetsOutingAndAStartMarker) {
  // Something must be there beforehand, or the removal by the constructor would not be seen.
  testkit::WriteFile(Path(), std::string("old"));
  PIFile f(Path().c_str(), MakeRecording);
  EXPECT_TRUE(f.HasComponent());
  EXPECT_FALSE(testkit::ReadFile(Path()).size());  // the old file is removed for the component's new one
  f.SetTrack("ring");
  ASSERT_TRUE(f.CreateFile());
  // Track is the only text set by the test; the others are PIFile's defaults. "outing 1 0" is the
  // date check followed by the zero argument, and "110" the flags 1, 1 and 0. The start marker
  // comes last, as it needs an open file.
  const std::vector<std::string> want = {
      "create " + Path(),
      "outing 1 0 ring|The Driver|Created by Vorta|Created by Vorta Log feature|The details|YourCar 110",
      "lap 0 0"};
  EXPECT_EQ(g_calls, want);
  ReportCapture reports;
  // A second call must not reach the component, which would replace the log being written.
  EXPECT_FALSE(f.CreateFile());
  EXPECT_TRUE(reports.Warned("PIFile:CreateFile(); file already opened"));
}

TEST_F(PIFile_StandIn, ChannelsTheirCodesAndTheLimit) {
  ReportCapture reports;
  PIFile f(Path().c_str(), MakeRecording);
  PIFile::Channel* speed = f.CreateChannel("Speed", PIFile::FLOAT, "Vehicle speed", 3, 0);
  PIFile::Channel* gear = f.CreateChannel("Gear", PIFile::INT, "Current gear", 0, -1);
  // Type 2 is neither FLOAT nor INT, and there is no display name: the channel becomes a float one
  // shown under its own name.
  PIFile::Channel* odd = f.CreateChannel("Odd", 2, nullptr, 1, 0);
  ASSERT_TRUE(speed && gear && odd);
  EXPECT_TRUE(reports.Erred("PIFile:CreateChannel(); bad type (2); using floats"));
  EXPECT_TRUE(odd->isFloat);
  // After the name come the data type (6 for floats, 4 for integers), quantity, flag and display
  // name, then display max and min, warning max and min, decimals, colour and visibility. The
  // values from 2000 on are the same for the three channels.
  const std::vector<std::string> want = {"channel Speed 6 3 0 Vehicle speed 2000 -2000 1000 -1000 2 255 1",
                                         "channel Gear 4 0 -1 Current gear 2000 -2000 1000 -1000 2 255 1",
                                         "channel Odd 6 1 0 Odd 2000 -2000 1000 -1000 2 255 1"};
  EXPECT_EQ(g_calls, want);
  g_failChannel = -5;
  EXPECT_NE(f.CreateChannel("Kept", PIFile::FLOAT, nullptr, 0, 0), nullptr);  // kept though refused
  EXPECT_TRUE(reports.Erred("PIFile: can't create basic channel"));
  while (f.GetChannelCount() < PIFile::MAX_CHANNEL) f.CreateChannel("x", PIFile::FLOAT, nullptr, 0, 0);
  // The component still refuses channels here, so the loop above ends only because refused ones
  // are counted as well. At MAX_CHANNEL the result is null and the caller has to check it.
  EXPECT_EQ(f.CreateChannel("x", PIFile::FLOAT, nullptr, 0, 0), nullptr);
  EXPECT_TRUE(reports.Warned("PIFile:CreateChannel(); out of channels"));
}

TEST_F(PIFile_StandIn, BlocksOfTenStartAtTheirFirstSample) {
  // Declared before f and so destroyed after it: f still holds samples at the end of the test, and
  // writing them from its destructor can raise reports.
  ReportCapture reports;
  PIFile f(Path().c_str(), MakeRecording);
  PIFile::Channel* speed = f.CreateChannel("Speed", PIFile::FLOAT, "Vehicle speed", 3, 0);
  PIFile::Channel* gear = f.CreateChannel("Gear", PIFile::INT, "Current gear", 0, -1);
  ASSERT_TRUE(f.CreateFile());
  // The channel, create and marker lines are dropped, so that index 0 below is the first block
  // written.
  g_calls.clear();
  // Ten samples 100 ms apart ending at 12,345 ms: the block starts at
  // 11,445 ms; the eleventh sample starts the next block.
  for (int i = 0; i < 11; i++) EXPECT_TRUE(f.WriteBuffered(speed, float(i), 11445 + 100 * i));
  // The tenth sample sends the block; the eleventh waits in the channel and causes no call.
  ASSERT_EQ(g_calls.size(), 1u);
  // Times go out in units of 100 ns: 11,445 ms * 10,000 = 114,450,000, and the period of 1,000,000
  // is 100 ms, ten samples a second. The start is taken from the first sample of the block, not
  // from the one that filled it.
  EXPECT_EQ(g_calls[0], "floats Speed 114450000 1000000 10 0: 0 1 2 3 4 5 6 7 8 9");
  // The literal's type picks the overload. The value is not converted to suit the channel; the
  // sample is refused.
  EXPECT_FALSE(f.WriteBuffered(speed, 3, 0));  // an integer on a float channel
  EXPECT_TRUE(reports.Warned("PIFile:WriteBuffered(int) called on non-int channel"));
  EXPECT_FALSE(f.WriteBuffered(gear, 1.5f, 0));
  EXPECT_TRUE(reports.Warned("PIFile:WriteBuffered(float) called on non-float channel"));
  // Each channel has its own buffer: speed's waiting sample neither counts towards gear's ten nor
  // gets sent with them.
  for (int i = 0; i < 10; i++) f.WriteBuffered(gear, i % 3, 2000 + 100 * i);
  EXPECT_EQ(g_calls.back(), "ints Gear 20000000 1000000 10 0: 0 1 2 0 1 2 0 1 2 0");
  EXPECT_TRUE(f.AddLapMarker(90500, 1));
  EXPECT_EQ(g_calls.back(), "lap 905000000 1");
  EXPECT_TRUE(f.AddTimeMarker(91250));
  EXPECT_EQ(g_calls.back(), "time 912500000");

  // A refused write is reported and returns false.
  g_failWrite = -1;
  const float block[2] = {1, 2};
  // Write() hands the block over at once, past the ten-sample buffer, so the status comes back to
  // this very call.
  EXPECT_FALSE(f.Write(speed, block, 2, 0));
  // The status is printed as unsigned hexadecimal, where -1 reads 0xffffffff.
  EXPECT_TRUE(reports.Warned("PIFile:Write(); component failed to write channel Speed (error 0xffffffff)"));
  const int32_t gears[1] = {2};
  EXPECT_FALSE(f.Write(gear, gears, 1, 0));
  EXPECT_TRUE(reports.Warned("PIFile:Write(ints); component failed to write channel Gear"));
}

TEST_F(PIFile_StandIn, APartBlockIsWrittenAtTheEnd) {
  {
    // The inner scope ends f's life before the check, as its destructor is what writes the
    // unfinished block.
    PIFile f(Path().c_str(), MakeRecording);
    PIFile::Channel* speed = f.CreateChannel("Speed", PIFile::FLOAT, nullptr, 3, 0);
    f.CreateFile();
    // Samples 0 to 9 go out as a full block, which leaves 10, 11 and 12. Sample 10 was taken at
    // 1000 + 100 * 10 = 2000 ms, hence the start of 20,000,000.
    for (int i = 0; i < 13; i++) f.WriteBuffered(speed, float(i), 1000 + 100 * i);
  }
  EXPECT_EQ(g_calls.back(), "floats Speed 20000000 1000000 3 0: 10 11 12");
}

TEST_F(PIFile_StandIn, SampleRateSetsThePeriodAndRefusesBelowOne) {
  ReportCapture reports;
  PIFile f(Path().c_str(), MakeRecording);
  PIFile::Channel* speed = f.CreateChannel("Speed", PIFile::FLOAT, nullptr, 3, 0);
  f.CreateFile();
  // NAN needs care in the check: a plain "rate < 1" is false for it and would let it through to
  // the division.
  for (float bad : {0.5f, 0.0f, -3.0f, NAN}) EXPECT_FALSE(f.SetSampleRate(bad)) << bad;
  EXPECT_TRUE(reports.Warned("PIFile:SetSampleRate"));
  EXPECT_TRUE(f.SetSampleRate(4.9f));  // truncated to 4: 2,500,000
  const float one = 1;
  f.Write(speed, &one, 1, 0);
  // A second has 10,000,000 units of 100 ns; divided by 4 that gives the period. Without the
  // truncation 4.9 would give about 2,040,816.
  EXPECT_EQ(g_calls.back(), "floats Speed 0 2500000 1 0: 1");
}

TEST_F(PIFile_StandIn, FailuresOfTheComponent) {
  ReportCapture reports;
  g_failFile = -2147467259;  // 0x80004005
  PIFile f(Path().c_str(), MakeRecording);
  EXPECT_FALSE(f.CreateFile());
  EXPECT_TRUE(reports.Erred("PIFile::CreateFile(); failed to create file (error 0x80004005)"));
  // No file was opened, so there is nothing to mark, and the refusal is a return value and not a
  // crash.
  EXPECT_FALSE(f.AddLapMarker(0, 0));
  g_failFile = 0;
  g_failOuting = -1;
  PIFile g(Path().c_str(), MakeRecording);
  // The component did make the file this time; CreateFile() still returns false when the step
  // after it fails.
  EXPECT_FALSE(g.CreateFile());
  EXPECT_TRUE(reports.Warned("PIFile::CreateFile(); failed to set outing information"));
}

TEST(PIFile, WithoutTheComponentNothingHappensAndNothingIsLost) {
  ReportCapture reports;
  testkit::TempDir dir;
  const std::string path = dir.file("kept.pds");
  testkit::WriteFile(path, std::string("earlier log"));
  // Without a second argument PIFile uses the real platform layer, which reports 0x80040154, the
  // COM code for a class that is not registered.
  PIFile f(path.c_str());
  EXPECT_FALSE(f.HasComponent());
  EXPECT_TRUE(
      reports.Erred("PIFile ctor: can't create the PI Toolbox data-log component (error 0x80040154)"));
  EXPECT_EQ(f.CreateChannel("Speed", PIFile::FLOAT, nullptr, 3, 0), nullptr);
  EXPECT_FALSE(f.CreateFile());
  EXPECT_FALSE(f.AddLapMarker(0, 0));
  // CreateChannel() gives null here, so a channel made by hand is needed to reach the checks in
  // Write(). Its two arrays pick the float and the integer overload.
  PIFile::Channel loose;
  EXPECT_FALSE(f.Write(&loose, loose.floats, 1, 0));
  EXPECT_TRUE(reports.Warned("PIFile:Write(); file not yet opened"));
  EXPECT_FALSE(f.Write(&loose, loose.ints, 1, 0));
  EXPECT_TRUE(reports.Warned("PIFile:Write(ints); file not yet opened"));
  // The constructor removes an old file only when it has a component to write the new one;
  // otherwise the earlier log would be lost for nothing.
  EXPECT_EQ(testkit::ReadFile(path), "earlier log");
}
