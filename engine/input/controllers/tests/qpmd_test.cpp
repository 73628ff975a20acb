// The analog input board over a stand-in of the vendor's library: the
// settings, the calibrated readings, calibration, the active-low digital
// inputs, the input thread's channel cycling, and the board without its
// library (the platform has none).
#include <engine/input/qpmd.h>
#include <gtest/gtest.h>
#include <platform/daqboard.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the stand-in board answers and what it was asked.
struct Board {
  std::mutex lock;
  uint16_t analog[4] = {};
  uint16_t portA = 0xFF, portB = 0xFF;
  int configResult = 0;
  std::vector<int> reads;  // channels read by AIn
  int aout = -1, aoutChannel = -1, flashes = 0, stops = 0;
  // Atomic because the cycling test polls it while the board's own thread counts in AIn.
  std::atomic<int> calls{0};
};
// QPMD gets its library from a loader, so the fake finds the current test's board through this
// pointer; it must be set while a QPMD can call the library.
Board* g_board = nullptr;

class FakeLibrary : public platform::DaqBoardLibrary {
 public:
  // 0 means success; a nonzero result leaves the QPMD disabled.
  int DConfigPort(int, int, int) override { return g_board->configResult; }
  int DeclareRevision(float*) override { return 0; }
  int ErrHandling(int, int) override { return 0; }
  int AIn(int, int channel, int, uint16_t* value) override {
    std::lock_guard<std::mutex> hold(g_board->lock);
    g_board->calls++;
    g_board->reads.push_back(channel);
    *value = g_board->analog[channel];
    return 0;
  }
  int AInScan(int, int, int, int32_t, int32_t* rate, int, void*, int) override {
    *rate = 280;
    return 0;
  }
  int DIn(int, int port, uint16_t* value) override {
    *value = port == platform::DAQ_PORT_A ? g_board->portA : g_board->portB;
    return 0;
  }
  int StopIOBackground(int, int) override {
    g_board->stops++;
    return 0;
  }
  int GetErrMsg(int, char* message) override {
    std::snprintf(message, platform::DAQ_ERROR_MESSAGE_BYTES, "stand-in error");
    return 0;
  }
  int FlashLED(int) override {
    g_board->flashes++;
    return 0;
  }
  int AOut(int, int channel, int, uint16_t value) override {
    g_board->aoutChannel = channel;
    g_board->aout = value;
    return 0;
  }
};

std::unique_ptr<platform::DaqBoardLibrary> Load(const char*) {
  return std::make_unique<FakeLibrary>();
}

// Gives each test a fresh Board and installs the fake loader before the body builds a QPMD. Boards
// built in the body are destroyed before TearDown, so g_board is still valid for their closing
// calls.
class QPMDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_board = &board;
    QPMD::SetLoader(Load);
  }
  void TearDown() override {
    QPMD::SetLoader(nullptr);
    g_board = nullptr;
  }
  // Wraps the given key lines as controllers.pmd and parses them. The tree lives in info, so a
  // second call destroys the tree returned by the first.
  QInfo* Tree(const std::string& keys) {
    const std::string text = "controllers\n{\n pmd\n {\n" + keys + " }\n}\n";
    info = std::make_unique<QInfo>(dir.file("controls.ini").c_str(), QInfo::QUIET);
    info->ReadText(text.c_str(), text.size());
    return info.get();
  }
  testkit::TempDir dir;
  Board board;
  std::unique_ptr<QInfo> info;
};

TEST_F(QPMDTest, RangesAndChannelSettings) {
  struct Case {
    int range, code;
    bool warned;
  };
  // Ranges 5, 10 and 20 have codes 0, 1 and 15; the unsupported 12 warns and gets the code of 10.
  for (const Case& c : {Case{5, 0, false}, Case{10, 1, false}, Case{20, 15, false}, Case{12, 1, true}}) {
    ReportCapture reports;
    QPMD pmd(Tree("  enable=1\n  thread=0\n  range=" + std::to_string(c.range) + "\n"), "controllers.pmd");
    EXPECT_EQ(pmd.GetRangeCode(), c.code) << c.range;
    EXPECT_EQ(reports.Warned("controllers.pmd.range value (12) is not supported; defaulting to +/-10V"),
              c.warned);
  }
  ReportCapture reports;
  QPMD pmd(Tree("  enable=1\n  thread=0\n  analog_channels=0\n"), "controllers.pmd");
  EXPECT_TRUE(reports.Warned("QPMD: need at least 1 analog channel"));
  EXPECT_EQ(pmd.GetAnalogChannels(), 1);
  EXPECT_FALSE(pmd.HasThread());
}

TEST_F(QPMDTest, CalibratedReadingsAndCalibration) {
  QPMD pmd(Tree("  enable=1\n  thread=0\n"), "controllers.pmd");
  ASSERT_TRUE(pmd.IsEnabled());
  board.analog[0] = 4095;
  board.analog[1] = 1000;
  // -1 names no single channel: this one call refreshes both 0 and 1.
  pmd.UpdateAnalog(-1);
  EXPECT_EQ(pmd.GetRawAnalogState(1), 1000);
  EXPECT_EQ(pmd.GetAnalogState(0), 1000);  // default calibration 0 .. 4095
  // 1000 * 1000 / 4095 = 244.2, cut to 244.
  EXPECT_EQ(pmd.GetAnalogState(1), 244);
  // Right after a start (minimum 4096, maximum 0) a raw 2048 reads 500.
  board.analog[2] = 2048;
  pmd.UpdateAnalog(2);
  pmd.StartCalibration(2);
  // The reversed start limits still give a linear reading: (2048 - 4096) * 1000 / (0 - 4096) =
  // 500.
  EXPECT_EQ(pmd.GetAnalogState(2), 500);
  // The lever from end to end.
  for (uint16_t v : {1500, 300, 3700, 2000}) {
    board.analog[2] = v;
    pmd.UpdateAnalog(2);
  }
  pmd.StopCalibration();
  // The updates widened the limits from their reversed start: 300 is the lowest sample and 3700
  // the highest, while 2000 lies between them and changes neither.
  EXPECT_EQ(pmd.GetCalibrationMin(2), 300);
  EXPECT_EQ(pmd.GetCalibrationMax(2), 3700);
  // With limits 300 and 3700, raw 2000 gives (2000 - 300) * 1000 / 3400 = 500.
  for (auto [raw, reads] : {std::pair<uint16_t, int>{300, 0}, {3700, 1000}, {2000, 500}}) {
    board.analog[2] = raw;
    pmd.UpdateAnalog(2);
    EXPECT_EQ(pmd.GetAnalogState(2), reads) << raw;
  }
  // Equal calibration values read 0.
  pmd.StartCalibration(3);
  board.analog[3] = 100;
  pmd.UpdateAnalog(3);
  // The single sample of 100 makes minimum and maximum equal, so the span is 0 and can't be
  // divided by.
  EXPECT_EQ(pmd.GetAnalogState(3), 0);
  // Saved into the controls tree and read back by a new board.
  pmd.SaveCalibration(info.get());
  EXPECT_EQ(info->GetInt("controllers.pmd.analog2.min", -1), 300);
  EXPECT_EQ(info->GetInt("controllers.pmd.analog2.max", -1), 3700);
  // Built from the tree that SaveCalibration wrote to, so the limits reach this board through the
  // keys and not through pmd.
  QPMD again(info.get(), "controllers.pmd");
  EXPECT_EQ(again.GetCalibrationMax(2), 3700);
  // Out of range.
  ReportCapture reports;
  // Analog channels run 0..3 and digital inputs 0..15, so 4 and 16 are the first past the end.
  EXPECT_EQ(pmd.GetAnalogState(4), 0);
  EXPECT_EQ(pmd.GetDigitalState(16), 0);
  EXPECT_TRUE(reports.Warned("QPMD:GetAnalogState(4) out of range"));
  EXPECT_TRUE(reports.Warned("QPMD:GetDigitalState(16) out of range"));
  pmd.SetAnalogOut(5, 77);
  EXPECT_TRUE(reports.Warned("QPMD:SetAnalogOut(); chn=5 out of range 0..1. Using channel0"));
  // The bad channel number is replaced, and the value is still written.
  EXPECT_EQ(board.aoutChannel, 0);
  EXPECT_EQ(board.aout, 77);
}

TEST_F(QPMDTest, DigitalInputsAreActiveLow) {
  QPMD pmd(Tree("  enable=1\n  thread=0\n"), "controllers.pmd");
  board.portA = 0xFE;  // bit 0 low: pressed
  board.portB = 0x7F;  // bit 7 low
  pmd.UpdateDigital();
  // Inputs 0..7 are port A's bits and 8..15 port B's, so input 15 is port B's bit 7. A low bit
  // reads 1.
  EXPECT_EQ(pmd.GetDigitalState(0), 1);
  EXPECT_EQ(pmd.GetDigitalState(1), 0);
  EXPECT_EQ(pmd.GetDigitalState(15), 1);
  EXPECT_EQ(pmd.GetDigitalState(8), 0);
  QPMD one(Tree("  enable=1\n  thread=0\n  digital_ports=1\n"), "controllers.pmd");
  one.UpdateDigital();
  // The fake still holds port B's bit 7 low, which would read 1 had the port been polled.
  EXPECT_EQ(one.GetDigitalState(15), 0) << "port B is not read";
}

TEST_F(QPMDTest, TheThreadCyclesItsChannelsAndIsJoined) {
  {
    // With four reads a pass over three channels the place must carry over: pass one reads 0 1 2 0
    // and pass two 1 2 0 1. Starting each pass at 0 again would break the sequence expected below.
    QPMD pmd(Tree("  enable=1\n  analog_channels=3\n  analog_channels_per_update=4\n"), "controllers.pmd");
    ASSERT_TRUE(pmd.HasThread());
    // Only the atomic counter may be polled here, since the thread is still growing the vector of
    // reads.
    while (board.calls.load() < 12) {
    }
  }  // joined here
  const int calls = board.calls.load();
  // The thread has been joined, so the vector needs no lock.
  ASSERT_GE(board.reads.size(), 12u);
  const std::vector<int> first(board.reads.begin(), board.reads.begin() + 12);
  EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(board.calls.load(), calls) << "nothing reads after the board went";
  EXPECT_EQ(board.stops, 1);
}

// Reads per pass beyond a thousand (or beyond an int) are refused with a
// warning naming the key, and four stay: the thread must come round to its
// stop request.
TEST_F(QPMDTest, ReadsPerPassBeyondAThousandAreRefused) {
  // The lower end is checked too: -1 is refused like the values that are too large.
  const struct {
    const char* value;
    int perPass;
    bool warned;
  } cases[] = {{"1000", 1000, false}, {"1001", 4, true}, {"2147483647", 4, true}, {"-1", 4, true}};
  for (const auto& c : cases) {
    ReportCapture reports;
    QPMD pmd(Tree(std::string("  enable=1\n  thread=0\n  analog_channels_per_update=") + c.value + "\n"),
             "controllers.pmd");
    EXPECT_EQ(pmd.GetAnalogChannelsPerUpdate(), c.perPass) << c.value;
    EXPECT_EQ(reports.Warned("controllers.pmd.analog_channels_per_update"), c.warned) << c.value;
  }
}

TEST_F(QPMDTest, WithoutItsLibraryTheBoardIsDisabled) {
  QPMD::SetLoader(nullptr);  // the platform's: not installed
  ReportCapture reports;
  QPMD pmd(Tree("  enable=1\n"), "controllers.pmd");
  EXPECT_FALSE(pmd.IsEnabled());
  EXPECT_FALSE(pmd.HasThread());
  EXPECT_TRUE(reports.Warned("Can't load 'cbw32.dll'"));
  EXPECT_EQ(pmd.GetAnalogState(0), 0);
  EXPECT_EQ(pmd.GetDigitalState(0), 0);
  // A board not configured: the hints, and disabled.
  QPMD::SetLoader(Load);
  // DConfigPort returns this code, and the warning below shows it as 0x7 with the text that the
  // fake's GetErrMsg supplies.
  board.configResult = 7;
  QPMD unconfigured(Tree("  enable=1\n"), "controllers.pmd");
  EXPECT_FALSE(unconfigured.IsEnabled());
  EXPECT_TRUE(reports.Warned("Run INSCAL32.exe, detect the board and set to 8 single ended."));
  EXPECT_TRUE(reports.Warned("QPMD ctor; set PORTA to input: error code 0x7 (stand-in error)"));
  // A disabled board never touches the library.
  QPMD off(Tree("  enable=0\n"), "controllers.pmd");
  off.UpdateAnalog(-1);
  off.FlashLED();
  EXPECT_EQ(board.calls.load(), 0);
  EXPECT_EQ(board.flashes, 0);
  EXPECT_STREQ(QPMD::ScanStatusName(3), "AI_DATA_OVERRANGE");
  // A code without a name gets a placeholder, not a null pointer.
  EXPECT_STREQ(QPMD::ScanStatusName(9), "AI_SCAN_?");
}

}  // namespace
