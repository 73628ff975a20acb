/*
 * Sets up what the race host's tests share: an application over sample data in the current folder,
 * a hand-driven clock, race host programs in folders of their own, and the measuring of recorded
 * sound. Paths such as data, out.wav and race-out are relative, so a test must already stand in
 * its own temporary folder and stay there. In-process tests open with one of the Open functions
 * and finish with the Close function that matches it. Programs started through `SpawnIn` are noted
 * in one list, which a test listener goes through when the test ends.
 */
#include "racefixture.h"

#include <engine/session/vmanager.h>
#include <engine/vehicle/vcar.h>
#include <marl/dglobal.h>
#include <platform/os_process.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace racehosttest {

namespace {

// A global, because QTimer::SetClock takes a plain function that can carry no state of its own.
std::atomic<uint32_t> g_testNow{0};
uint32_t TestNow() {
  return g_testNow.load();
}

// The programs SpawnIn started during the running test.
std::vector<int>& StartedPrograms() {
  static std::vector<int> pids;
  return pids;
}

// Whatever a test's outcome (an assertion that returned early included),
// the programs it started and left running are ended when it ends.
class EndStartedPrograms : public testing::EmptyTestEventListener {
  // The wait of 0 ms just asks: a result other than 0 means there is nothing left to end. The list
  // is emptied afterwards, so a process id that the system hands out again is not ended on behalf
  // of a later test.
  void OnTestEnd(const testing::TestInfo& test) override {
    for (int pid : StartedPrograms()) {
      int code = 0;
      if (platform::WaitProcess(pid, 0, &code) != 0) continue;  // ended, or waited for already
      std::fprintf(stderr, "%s.%s left program %d running; ended\n", test.test_suite_name(), test.name(),
                   pid);
      platform::TerminateProcess(pid, 1000);
      platform::WaitProcess(pid, 5000, &code);
    }
    StartedPrograms().clear();
  }
};

// Registered while the program's globals are initialized, so a test's main needs no call for it.
// Google Test owns the appended listener and deletes it.
const bool g_endsStartedPrograms = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new EndStartedPrograms);
  return true;
}();

}  // namespace

// The ASSERT inside returns from this function alone; a caller that must stop on a failed opening
// has to wrap the call in ASSERT_NO_FATAL_FAILURE too.
void OpenRace(const char* title, int width, int height) {
  testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
  fs::create_directories("data/dump");
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", title, width, height));
  marlGetDGlobal();
}

// Links no data, unlike `OpenRace`. From here timers see 100 ms and stand still until
// `AdvanceTestClock` is called. Close with `CloseWithTestClock`, or the clock stays set for the
// next test.
void OpenWithTestClock(const char* title, int width, int height) {
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", title, width, height));
  marlGetDGlobal();
  g_testNow = 100;
  QTimer::SetClock(TestNow);
}

void AdvanceTestClock(uint32_t ms) {
  g_testNow += ms;
}

void CloseWithTestClock() {
  QTimer::SetClock(nullptr);
  CloseRace();
}

// Track and cars become copies, so a test may change them without writing through a link into the
// source tree. fs::remove deletes a link but throws on a folder with something in it, so data/cars
// has to be a link at this point.
void LinkSampleDataWithOwnTrackAndCars() {
  testkit::LinkSampleData(fs::path(VT_SOURCE_DIR) / "data");
  fs::remove_all("data/tracks/ringwood");
  testkit::CopyInstalledFolder(fs::path(VT_SOURCE_DIR) / "data/tracks/ringwood", "data/tracks/ringwood");
  fs::remove("data/cars");
  testkit::CopyInstalledFolder(fs::path(VT_SOURCE_DIR) / "data/cars", "data/cars");
}

void CloseRace() {
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
}

RaceHost::Options SampleCars(int cars) {
  RaceHost::Options o;
  o.car = "sample";
  o.cars = cars;
  return o;
}

RaceHostRaceOptions RaceOptions(int width, int height, int timeLimit) {
  RaceHostRaceOptions o;
  o.headless = true;
  o.out = "race-out";
  o.width = width;
  o.height = height;
  o.timeLimit = timeLimit;
  return o;
}

// The file is the one a race run with `RaceOptions` leaves in its output folder, so the replay
// must run in the same working folder, after that race.
RaceHostReplayOptions ReplayOptions(int width, int height) {
  RaceHostReplayOptions r;
  r.file = "race-out/race.rpl";
  r.headless = true;
  r.out = "replay-out";
  r.width = width;
  r.height = height;
  return r;
}

// In degrees from -180 to 180; 57.29578 is 180 / pi. With rotation[2] = 1 and rotation[8] = 0 the
// result is 90.
float Heading(const VCar* car) {
  return float(std::atan2(car->rotation[2], car->rotation[8]) * 57.29578);
}

// The turn by the shorter way, across the jump at 180: from 170 to -170 the difference is -340,
// and adding 360 gives 20.
float Turned(float from, float to) {
  float d = to - from;
  while (d > 180) d -= 360;
  while (d < -180) d += 360;
  return d;
}

// The data is linked into the current folder, so the test steps into the new one and back again.
// The parent must exist, as create_directory makes one level.
void HostFolder(const std::string& name, const std::string& ini) {
  const fs::path back = fs::current_path();
  fs::create_directory(name);
  fs::current_path(name);
  testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
  fs::create_directories("data/dump");
  testkit::WriteFile("vorta.ini", ini);
  fs::current_path(back);
}

// The child inherits the working folder, which is switched for the start alone. A failed start
// counts as a test failure and returns 0, which `Child` treats as no program.
int SpawnIn(const std::string& folder, const std::vector<std::string>& argv) {
  const fs::path back = fs::current_path();
  fs::current_path(folder);
  std::string error;
  const int pid = platform::SpawnProcess(argv, &error);
  fs::current_path(back);
  EXPECT_GT(pid, 0) << error;
  if (pid > 0) StartedPrograms().push_back(pid);
  return pid > 0 ? pid : 0;
}

void RecordSoundToOutWav(QInfo* info, int rate) {
  info->SetInt("audio.enable", 1);
  info->SetString("audio.type", "wav");
  info->SetString("audio.wavfile", (fs::current_path() / "out.wav").string().c_str());
  info->SetInt("audio.frequency", rate);
}

// Replaces the linked sounds with a real folder of links, one per sound except horn_lo.wav.
void SoundsWithoutStartHorns() {
  fs::remove("data/audio");
  fs::create_directories("data/audio");
  for (const auto& e : fs::directory_iterator(fs::path(VT_SOURCE_DIR) / "data" / "audio"))
    if (e.path().filename() != "horn_lo.wav")
      fs::create_symlink(e.path(), fs::path("data/audio") / e.path().filename());
}

WavSamples WavSamplesOf(const std::string& wav) {
  WavSamples s;
  // The chunks begin after the 12 bytes of RIFF header. Each has a 4-byte name and a little-endian
  // size, and is padded to an even length: a chunk of 5 bytes takes 8 + 5 + 1 = 14. The data's
  // size is cut to what the file holds; without a data chunk `from` stays 0.
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    const uint32_t size = uint32_t(uint8_t(wav[at + 4])) | uint32_t(uint8_t(wav[at + 5])) << 8 |
                          uint32_t(uint8_t(wav[at + 6])) << 16 | uint32_t(uint8_t(wav[at + 7])) << 24;
    if (wav.compare(at, 4, "data") == 0) {
      s.from = at + 8;
      s.bytes = std::min<size_t>(size, wav.size() - s.from);
      return s;
    }
    at += 8 + size_t(size) + (size & 1);
  }
  return s;
}

double WavLoudness(const std::string& wav, int rate, int channels, int fromMs, int toMs) {
  const WavSamples data = WavSamplesOf(wav);
  const size_t frame = size_t(channels) * 2;
  const size_t end = data.from + data.bytes;
  // The time is turned into whole frames before it is multiplied by the frame's size, so the
  // offset can't fall inside a sample: at 22050 Hz stereo, 500 ms are 11025 frames or 44100 bytes.
  const size_t from = data.from + size_t(std::max(fromMs, 0)) * size_t(rate) / 1000 * frame;
  const size_t to = std::min(end, data.from + size_t(std::max(toMs, 0)) * size_t(rate) / 1000 * frame);
  double sum = 0;
  long n = 0;
  // Root mean square of the 16-bit samples, the channels taken together. A span past the end of
  // the data has no samples and gives 0.
  for (size_t i = from; i + 1 < to; i += 2) {
    const double v = int16_t(uint8_t(wav[i]) | (uint8_t(wav[i + 1]) << 8));
    sum += v * v;
    n++;
  }
  return n ? std::sqrt(sum / double(n)) : 0;
}

int RecordedMs(int rate, int channels) {
  // While recording, the data chunk's size is not written yet: the file's
  // length tells how far the writer got.
  const std::string wav = testkit::ReadFile("out.wav");
  const WavSamples data = WavSamplesOf(wav);
  if (data.from == 0 || wav.size() <= data.from) return 0;
  // 88200 bytes of stereo at 22050 Hz are 22050 frames, so 1000 ms.
  return int((wav.size() - data.from) / (size_t(channels) * 2) * 1000 / size_t(rate));
}

void FrameAndPaint(RaceHost& host) {
  host.Frame();
  app->GetShell()->GetCanvas()->Select();
  host.GetManager()->PaintFrame();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The race is closed before the file is read, because the data chunk's size is still missing while
// recording.
std::string CloseRecordedRace() {
  CloseRace();
  return testkit::ReadFile("out.wav");
}

std::string ShippedIniWithConsole(int port, int portMT, const std::string& extra) {
  std::string ini = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/vorta.ini");
  // Must match the shipped file to the space. If it doesn't, the test fails and the text comes
  // back with its ports unchanged.
  const std::string ports = "  port=26000\n  port_mt=26002\n";
  const size_t at = ini.find(ports);
  EXPECT_NE(at, std::string::npos) << "the shipped console ports";
  if (at != std::string::npos)
    ini.replace(at, ports.size(),
                "  port=" + std::to_string(port) + "\n  port_mt=" + std::to_string(portMT) +
                    "\n  logfile=console.log\n");
  return ini + extra;
}

// True means that the program ended by itself within `ms`. Otherwise it is terminated and the
// result is false, even though it is gone by then.
bool WaitOrEnd(int pid, int ms, int* code) {
  if (platform::WaitProcess(pid, ms, code) == 1) return true;
  platform::TerminateProcess(pid, 1000);
  platform::WaitProcess(pid, 2000, code);
  return false;
}

// The program held so far is ended before the other is taken over, and `other` gives its up, so
// one object at a time answers for it. Without the self test, assigning an object to itself would
// end its own program.
Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    End();
    pid = other.pid;
    other.pid = 0;
  }
  return *this;
}

// `WaitOrEnd` has ended the program either way, so the id is dropped whatever the result; a second
// call returns false and leaves `code` alone.
bool Child::Wait(int ms, int* code) {
  if (pid <= 0) return false;
  const bool ended = WaitOrEnd(pid, ms, code);
  pid = 0;
  return ended;
}

void Child::End() {
  if (pid <= 0) return;
  int code = 0;
  if (platform::WaitProcess(pid, 0, &code) != 1) {
    platform::TerminateProcess(pid, 1000);
    platform::WaitProcess(pid, 5000, &code);
  }
  pid = 0;
}

}  // namespace racehosttest
