// What the race host's end-to-end tests set up and take down around a race:
// the sample installation in the test's folder, the test's window and the
// engine's globals.
#pragma once

#include <racehost/racehost.h>
#include <racehost/racehostrace.h>
#include <racehost/racehostreplay.h>

#include <cstdint>
#include <string>
#include <vector>

class QInfo;
class VCar;

namespace racehosttest {

// The sample installation with its own track folder (the race writes its lap
// records and ghosts there) and its dump folder; the test's window of this
// size; the engine's globals. Call under ASSERT_NO_FATAL_FAILURE.
void OpenRace(const char* title, int width, int height);

// The test's window of this size and the engine's globals, the timers of
// the race (QTimer) on the test's own clock from 100 ms. Call under
// ASSERT_NO_FATAL_FAILURE.
void OpenWithTestClock(const char* title, int width, int height);

// The test's clock, this much later.
void AdvanceTestClock(uint32_t ms);

// The timers back on the system's clock; the engine's globals and the test's
// window gone.
void CloseWithTestClock();

// The sample installation with the test's own copies of the sample track's
// and the cars' folders (what the race writes beside them stays the test's).
void LinkSampleDataWithOwnTrackAndCars();

// The engine's globals and the test's window, gone.
void CloseRace();

// A race of the sample car, `cars` of them.
RaceHost::Options SampleCars(int cars);

// The race as `./run.sh race` runs it, headless unless the test says
// otherwise: its pictures and results in race-out, at this size, broken off
// after timeLimit seconds.
RaceHostRaceOptions RaceOptions(int width, int height, int timeLimit);

// The replay of such a race (race-out/race.rpl) played headless at this
// size, its pictures in replay-out.
RaceHostReplayOptions ReplayOptions(int width, int height);

// A car's heading about +y in degrees (0: facing +z), from the third column
// of its rotation, which points forward.
float Heading(const VCar* car);
// The difference of two headings in degrees, -180..180.
float Turned(float from, float to);

// A folder of its own for a race host program the test starts: the sample
// installation with its own track folder, a dump folder and these settings.
void HostFolder(const std::string& name, const std::string& ini);

// Settings that record the race's sound through OpenAL's wave writer into
// out.wav in the test's folder, at `rate` Hz.
void RecordSoundToOutWav(QInfo* info, int rate);

// The sample installation's sounds in the test's data folder without the
// start lights' low horn (without it no horn sounds), so that a recording
// holds only what a test listens for.
void SoundsWithoutStartHorns();

// Where a recording's samples start and how many bytes they take: the
// "data" chunk of its RIFF file (OpenAL Soft's writer puts an extensible
// format chunk before it, so the samples do not start at byte 44).
struct WavSamples {
  size_t from = 0, bytes = 0;
};
WavSamples WavSamplesOf(const std::string& wav);

// A recording's loudness (root mean square of its 16-bit samples, mono or
// the channels together) between two times in ms from its first sample.
double WavLoudness(const std::string& wav, int rate, int channels, int fromMs, int toMs);

// How much sound out.wav holds so far, in ms, while it is being recorded:
// a moment of the race marked in the recording, whenever the writer
// started and however slowly the race runs.
int RecordedMs(int rate, int channels);

// One frame of the race, painted in the test's window (the cameras, and
// with them the listener, follow the car as the frame is painted), then
// 10 ms for the mixer.
void FrameAndPaint(RaceHost& host);

// The engine's globals and the test's window gone (the recording closed);
// the recording's bytes.
std::string CloseRecordedRace();

// The shipped settings (data/vorta.ini) with the console on these ports,
// its log in console.log, and the extra sections after them.
std::string ShippedIniWithConsole(int port, int portMT, const std::string& extra);

// A program started in `folder` (argv[0] the program); its process id, or 0
// with a test failure when it could not start.
int SpawnIn(const std::string& folder, const std::vector<std::string>& argv);

// Waits up to `ms` for the program's end and its exit code; false, and the
// program ended, when it did not end in time.
bool WaitOrEnd(int pid, int ms, int* code);

// A program the test started, ended when the test leaves the scope that
// holds it (an assertion that failed included), so that no program outlives
// its test or the folder it runs in.
class Child {
 public:
  explicit Child(int pid = 0) : pid(pid) {}
  ~Child() { End(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& other) noexcept : pid(other.pid) { other.pid = 0; }
  Child& operator=(Child&& other) noexcept;

  // The process id (0: none, or already ended and waited for).
  int Pid() const { return pid; }
  // WaitOrEnd: the program's end and exit code within `ms`; false, and
  // the program ended, when it did not end in time.
  bool Wait(int ms, int* code);
  // Ends the program (SIGTERM, then SIGKILL) and waits for it.
  void End();

 private:
  int pid = 0;
};

}  // namespace racehosttest
