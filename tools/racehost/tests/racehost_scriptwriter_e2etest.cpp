// Scripts as their writers bring them, in a race of the race host with the
// sample car on the sample track under the test run's display: the worked
// scripts of data/scripts/examples run in the race; a paint script that
// makes its texture on every pass holds one texture, one GL name and one
// handle, and the race's textures stay as many, frame after frame, as the
// statistics page "Profile" shows them; a script
// that writes past its cap stops writing with one message; a script that
// writes past the end of an array stops alone, and a paint script's missing
// font is reported once where it stands; a car script
// that does not compile is reported once for all the cars that load it;
// the statistics page "Profile" shows the time the scripts take. The worked
// lap counter, put in the sample track's physics folder as a writer would,
// counts the laps of a whole race and times them as the race does.
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>

#include <engine/script/qscriptvirtualmachine.h>
#include <engine/script/vscriptmanager.h>
#include <engine/script/vscriptpainter.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vstatspages.h>
#include <engine/session/vtime.h>
#include <engine/vehicle/vcar.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/racefixture.h"

namespace fs = std::filesystem;

namespace {

const char* kWriterSettings =
    "physics\n{\n  async=0\n}\n"
    "graphics\n{\n  default_font=din14\n}\n"
    "audio\n{\n  enable=0\n}\n"
    "scripts\n{\n  load_vsx=1\n  max_file_bytes=2000\n}\n";

const char* kWriterTrackScripts = "data/tracks/ringwood/scripts";
const char* kWriterCarScripts = "data/cars/sample/scripts";

// What the scripts hold and the textures alive, as the last painted page
// "Profile" shows them.
struct ScriptMemory {
  bool read = false;
  int textures = -1, names = -1, handles = -1, alive = -1, aliveNames = -1;
  long long bytes = -1;
  bool operator==(const ScriptMemory&) const = default;
};

ScriptMemory ReadScriptMemory() {
  ScriptMemory m;
  const VStatsLines& lines = VStatsPages::LastLines();
  const char* textures = lines.Find("Script textures");
  const char* handles = lines.Find("Script handles");
  const char* alive = lines.Find("Textures alive");
  m.read = textures && handles && alive &&
           std::sscanf(textures, "Script textures: %d, %lld bytes, %d OpenGL names", &m.textures, &m.bytes,
                       &m.names) == 3 &&
           std::sscanf(handles, "Script handles: %d", &m.handles) == 1 &&
           std::sscanf(alive, "Textures alive: %d, %d OpenGL names", &m.alive, &m.aliveNames) == 2;
  return m;
}

std::string PaintedPage() {
  std::string all;
  for (const VStatsLines::Entry& e : VStatsPages::LastLines().Entries()) all += e.text + "\n";
  return all;
}

class RaceHostScriptWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The track's and the cars' folders are the test's own, with only the
    // scripts each test puts there.
    racehosttest::LinkSampleDataWithOwnTrackAndCars();
    fs::remove_all(kWriterTrackScripts);
    fs::remove_all(kWriterCarScripts);
    for (const char* d : {"paint", "physics"}) {
      fs::create_directories(fs::path(kWriterTrackScripts) / d);
      fs::create_directories(fs::path(kWriterCarScripts) / d);
    }
    // What the scripts write stays the test's own (data/scripts is otherwise the installation's).
    fs::remove("data/scripts");
    fs::create_directories("data/scripts");
    testkit::WriteFile("vorta.ini", kWriterSettings);
    ASSERT_NO_FATAL_FAILURE(racehosttest::OpenWithTestClock("Race host script writer", 160, 160));
  }
  void TearDown() override {
    VStatsPages::ResetState();
    racehosttest::CloseWithTestClock();
  }
  static RaceHost::Options Sample(int cars) { return racehosttest::SampleCars(cars); }
  // Frames of 20 ms, each with its paint pass.
  static void Run(RaceHost& host, int frames) {
    for (int i = 0; i < frames; i++) {
      racehosttest::AdvanceTestClock(20);
      host.Frame();
      host.PaintHud();
    }
  }
  static VScriptManager* Scripts(RaceHost& host) {
    return static_cast<VScriptManager*>(host.GetManager()->GetSlot(VManager::SLOT_SCRIPT_MANAGER).object);
  }
  static void Put(const std::string& folder, const std::string& name, const std::string& source) {
    testkit::WriteFile(folder + "/" + name, source);
  }
  static std::string Example(const std::string& name) {
    return testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/scripts/examples/" + name);
  }
  static int Errors(VScriptManager* scripts) {
    int n = 0;
    for (int kind : {VScriptManager::KIND_PAINT, VScriptManager::KIND_PHYSICS})
      for (int i = 0; i < scripts->GetScriptCount(kind); i++)
        if (QScriptVirtualMachine::IsErrorCode(scripts->GetEntry(kind, i)->state)) n++;
    return n;
  }

  testkit::TempDir dir{true};
};

}  // namespace

TEST_F(RaceHostScriptWriter, TheWorkedScriptsRunInARace) {
  Put(std::string(kWriterTrackScripts) + "/physics", "topspeed.vsx", Example("track_topspeed.vsx"));
  Put(std::string(kWriterTrackScripts) + "/paint", "topspeed.vsx", Example("paint_topspeed.vsx"));
  Put(std::string(kWriterCarScripts) + "/physics", "launch.vsx", Example("car_launch.vsx"));
  ReportCapture reports;
  RaceHost host(Sample(2));
  ASSERT_TRUE(host.IsOk()) << reports.All();
  VScriptManager* scripts = Scripts(host);
  ASSERT_NE(scripts, nullptr);
  EXPECT_EQ(scripts->GetScriptCount(VScriptManager::KIND_PAINT), 1);
  EXPECT_EQ(scripts->GetScriptCount(VScriptManager::KIND_PHYSICS), 3);
  host.Start();
  // Past the 5 s at which the track's script prints.
  Run(host, 300);
  EXPECT_GT(host.GetManager()->GetTime()->GetSimTime(), 5000);
  EXPECT_EQ(Errors(scripts), 0) << reports.All();
  for (const char* fault : {"Runtime error", "Failed to", "ERROR :"})
    EXPECT_EQ(reports.Count(fault), 0) << reports.All();
  bool printed = false;
  for (const std::string& d : reports.Debug()) printed = printed || d.find("top speed ") == 0;
  EXPECT_TRUE(printed);
  // The paint script's one texture; the car script's file, whole once the scripts go.
  EXPECT_EQ(scripts->GetPainter()->GetObjectCount(), 1);
  EXPECT_EQ(scripts->GetEntry(VScriptManager::KIND_PAINT, 0)->state, QSCRIPT_FINISHED);
  scripts->RemoveAllScripts();
  EXPECT_NE(testkit::ReadFile("data/scripts/files/gears.txt").find(" ms gear "), std::string::npos);
}

TEST_F(RaceHostScriptWriter, APaintScriptMakingItsTextureEachPassKeepsMemoryFlat) {
  Put(std::string(kWriterTrackScripts) + "/paint", "logo.vsx",
      "vtex $logo = create tex \"data/images/hud_bar.tga\"\n"
      "paint $logo at int[2]{10, 10} size int[2]{64, 16}\n");
  ReportCapture reports;
  RaceHost host(Sample(1));
  ASSERT_TRUE(host.IsOk()) << reports.All();
  VScriptManager* scripts = Scripts(host);
  ASSERT_EQ(scripts->GetScriptCount(VScriptManager::KIND_PAINT), 1);
  const VScriptEntry* logo = scripts->GetEntry(VScriptManager::KIND_PAINT, 0);
  host.Start();
  // The page "Profile" as the driver asks for it at the console: painted
  // over every frame's HUD from here on.
  ExecCommand("debug 6", VCMD_CONSOLE);
  Run(host, 50);
  const ScriptMemory first = ReadScriptMemory();
  ASSERT_TRUE(first.read) << PaintedPage();
  // The script's one texture (hud_bar.tga: 128 x 16 and its mipmap levels
  // down to 1 x 1, 4 bytes a texel), its GL name and its handle.
  EXPECT_EQ(first.textures, 1);
  EXPECT_EQ(first.bytes, 4 * (128 * 16 + 64 * 8 + 32 * 4 + 16 * 2 + 8 + 4 + 2 + 1));
  EXPECT_EQ(first.names, 1);
  EXPECT_EQ(first.handles, 1);
  // The script runs on every frame and makes its texture again: every
  // frame's page shows the same, the script's own and the process's
  // textures alike. A texture made on each pass shows at once.
  int passes = 0, changed = 0;
  std::string firstChange;
  for (int i = 0; i < 400; i++) {
    const int last = logo->last;
    Run(host, 1);
    passes += logo->last != last;
    if (ReadScriptMemory() == first) continue;
    if (changed++ == 0) firstChange = "frame " + std::to_string(i) + ":\n" + PaintedPage();
  }
  EXPECT_EQ(passes, 400);
  EXPECT_EQ(changed, 0) << "the first page that differs from\n"
                        << "textures " << first.textures << ", bytes " << first.bytes << ", names "
                        << first.names << ", handles " << first.handles << ", alive " << first.alive << " ("
                        << first.aliveNames << " names)\n"
                        << firstChange;
  EXPECT_EQ(logo->state, QSCRIPT_FINISHED);
  EXPECT_EQ(Errors(scripts), 0) << reports.All();
  // The script's texture and its GL name go with the script.
  scripts->RemoveAllScripts();
  Run(host, 1);
  const ScriptMemory gone = ReadScriptMemory();
  ASSERT_TRUE(gone.read) << PaintedPage();
  EXPECT_EQ(gone.textures, 0);
  EXPECT_EQ(gone.bytes, 0);
  EXPECT_EQ(gone.handles, 0);
  EXPECT_EQ(gone.alive, first.alive - 1) << PaintedPage();
  EXPECT_EQ(gone.aliveNames, first.aliveNames - 1) << PaintedPage();
}

TEST_F(RaceHostScriptWriter, AScriptWritingPastItsCapStopsWithOneMessage) {
  Put(std::string(kWriterTrackScripts) + "/physics", "log.vsx",
      "file $f\nopen $f at \"flood.txt\"\nwhile 1 {\n  write \"0123456789012345678901234567890123456789\" in "
      "$f\n  interrupt\n}\n");
  ReportCapture reports;
  RaceHost host(Sample(1));
  ASSERT_TRUE(host.IsOk()) << reports.All();
  host.Start();
  Run(host, 20);
  EXPECT_EQ(reports.Count("File 'flood.txt' holds 2000 bytes; 40 more would pass 2000, the most for one file "
                          "(scripts.max_file_bytes)"),
            1)
      << reports.All();
  EXPECT_EQ(reports.Count("write.$.in.$"), 1) << reports.All();
  EXPECT_EQ(Errors(Scripts(host)), 0);
  // The race goes on, the script too; the file holds its cap.
  EXPECT_GT(host.GetManager()->GetTime()->GetSimTime(), 200);
  Scripts(host)->RemoveAllScripts();
  EXPECT_EQ(testkit::ReadFile("data/scripts/files/flood.txt").size(), 2000u);
}

TEST_F(RaceHostScriptWriter, AScriptWritingPastAnArraysEndStopsAloneAndTheRaceGoesOn) {
  // The third pass writes $v[3]: $guard, declared right after the array,
  // would take the value if the index were not checked. Beside it, a paint
  // script asks on every frame for a font that is not there: one report,
  // naming the script's file and line, and the race goes on.
  Put(std::string(kWriterTrackScripts) + "/physics", "bounds.vsx",
      "int $v[3]\nint $guard = 7\nint $i = 0\nwhile 1 {\n  qdbg (\"guard \" + $guard) + \"\\n\"\n"
      "  $i = $i + 1\n  $v[$i] = 99\n  wait 20\n}\n");
  Put(std::string(kWriterTrackScripts) + "/physics", "count.vsx",
      "int $n = 0\nwhile 1 {\n  $n = $n + 1\n  if ($n % 100) == 0 { qdbg (\"count \" + $n) + \"\\n\" }\n"
      "  interrupt\n}\n");
  Put(std::string(kWriterTrackScripts) + "/paint", "label.vsx",
      "int $x = 10\nset font \"data/fonts/dinnn14\"\npaint \"label\" at int[2]{$x, 10}\n");
  ReportCapture reports;
  RaceHost host(Sample(1));
  ASSERT_TRUE(host.IsOk()) << reports.All();
  VScriptManager* scripts = Scripts(host);
  host.Start();
  Run(host, 20);
  EXPECT_EQ(reports.Count("set.font.$: Font 'data/fonts/dinnn14' can't be loaded"), 1) << reports.All();
  EXPECT_EQ(reports.Count("/data/tracks/ringwood/scripts/paint/label.vsx' line 2."), 1) << reports.All();
  EXPECT_EQ(reports.Count("dinnn14"), 1) << reports.All();
  EXPECT_EQ(reports.Count("(op 'check index'): index 3 is outside the array of 3 elements (0 to 2). In '"), 1)
      << reports.All();
  EXPECT_EQ(reports.Count("/data/tracks/ringwood/scripts/physics/bounds.vsx' line 7."), 1) << reports.All();
  EXPECT_EQ(reports.Count("Runtime error"), 1) << reports.All();
  EXPECT_EQ(Errors(scripts), 1);
  int guard7 = 0, counts = 0;
  for (const std::string& d : reports.Debug()) {
    EXPECT_EQ(d.find("guard 99"), std::string::npos) << d;
    guard7 += d.rfind("guard 7", 0) == 0;
    counts += d.rfind("count ", 0) == 0;
  }
  EXPECT_EQ(guard7, 3) << reports.All();
  // The race and the other script go on.
  EXPECT_GT(host.GetManager()->GetTime()->GetSimTime(), 200);
  EXPECT_GE(counts, 2) << reports.All();
}

// The writers' page: a car's script runs once for each car, each copy on
// its own, so an endless loop in it stops once for each car, each stop
// reported with the file and line, while the race and the track's scripts
// go on.
TEST_F(RaceHostScriptWriter, ACarScriptPastItsBoundStopsAndIsReportedOnceForEachCar) {
  std::string settings = kWriterSettings;
  settings.replace(settings.find("max_file_bytes=2000\n"), 20, "max_file_bytes=2000\n  step_limit=20000\n");
  testkit::WriteFile("vorta.ini", settings);
  Put(std::string(kWriterCarScripts) + "/physics", "spin.vsx", "int $n = 0\nwhile 1 {\n  $n++\n}\n");
  Put(std::string(kWriterTrackScripts) + "/physics", "count.vsx",
      "int $n = 0\nwhile 1 {\n  $n = $n + 1\n  if ($n % 100) == 0 { qdbg (\"count \" + $n) + \"\\n\" }\n"
      "  interrupt\n}\n");
  ReportCapture reports;
  RaceHost host(Sample(3));
  ASSERT_TRUE(host.IsOk()) << reports.All();
  VScriptManager* scripts = Scripts(host);
  EXPECT_EQ(scripts->GetScriptCount(VScriptManager::KIND_PHYSICS), 4);
  host.Start();
  Run(host, 20);
  EXPECT_EQ(reports.Count("step limit reached"), 3) << reports.All();
  EXPECT_EQ(reports.Count("/data/cars/sample/scripts/physics/spin.vsx' line "), 3) << reports.All();
  EXPECT_EQ(reports.Count("Runtime error"), 3) << reports.All();
  EXPECT_EQ(Errors(scripts), 3);
  EXPECT_GT(host.GetManager()->GetTime()->GetSimTime(), 200);
  int counts = 0;
  for (const std::string& d : reports.Debug()) counts += d.rfind("count ", 0) == 0;
  EXPECT_GE(counts, 2) << reports.All();
}

TEST_F(RaceHostScriptWriter, ACarScriptThatDoesNotCompileIsReportedOnceForAllCars) {
  Put(std::string(kWriterCarScripts) + "/physics", "broken.vsx", "int $a = 1\n$a = $speed\n");
  ReportCapture reports;
  RaceHost host(Sample(3));
  ASSERT_TRUE(host.IsOk()) << reports.All();
  EXPECT_EQ(reports.Count("ERROR : '$speed' is not a valid constant value. Undefined variable: no variable "
                          "of that name is declared where it is used. line 2 in "),
            1)
      << reports.All();
  EXPECT_EQ(reports.Count("/data/cars/sample/scripts/physics/broken.vsx"), 1) << reports.All();
  EXPECT_EQ(reports.Count("Failed to compile script 'broken.vsx'."), 1) << reports.All();
  EXPECT_EQ(reports.Count("temp_parser"), 0);
  host.Start();
  Run(host, 5);
  EXPECT_GT(host.GetManager()->GetTime()->GetSimTime(), 0);
}

TEST_F(RaceHostScriptWriter, TheProfilePageShowsTheTimeScriptsTake) {
  Put(std::string(kWriterTrackScripts) + "/physics", "busy.vsx",
      "int $i = 0\nwhile $i < 2000 { $i = $i + 1 }\n");
  ReportCapture reports;
  RaceHost host(Sample(1));
  ASSERT_TRUE(host.IsOk()) << reports.All();
  host.Start();
  // The page shows the last whole second of real time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  for (int i = 0; i < 2000 && std::chrono::steady_clock::now() < end; i++) Run(host, 1);
  Run(host, 1);
  VStatsLines lines;
  VStatsPages::GatherPage(host.GetManager()->GetScene()->GetFocusCar(), 6, 0, &lines);
  const char* physics = lines.Find("Script time physics");
  ASSERT_NE(physics, nullptr);
  EXPECT_NE(std::string(physics).find("(1 scripts)"), std::string::npos) << physics;
  EXPECT_GT(std::atof(physics + std::string("Script time physics").size() + 2), 0.0) << physics;
  EXPECT_NE(lines.Find("Script time paint"), nullptr);
  EXPECT_NE(lines.Find("Script time run-once"), nullptr);
  EXPECT_NE(lines.Find("CPU% physics"), nullptr);
}

namespace {

class RaceHostLapCounter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(racehosttest::OpenRace("Race host lap counter", 320, 240));
  }
  void TearDown() override { racehosttest::CloseRace(); }
  testkit::TempDir dir{true};
};

}  // namespace

// No engine function gives a car's laps: the lap counter of the writers'
// pages tells them from where the local car is. In a whole race of three
// computer-driven cars (car 0 is the local one) it counts the laps the race
// counts, each lap's time the race's to within the script's 50 ms look, the
// first lap (slow out of the start, where the car's closest point to the
// line's end lies off the line) to within a few tenths of a second, as
// functions.md says. The race's clock is its own, so the figures do not
// change with the machine's load.
TEST_F(RaceHostLapCounter, TheWorkedLapCounterCountsAndTimesTheLapsOfARace) {
  testkit::WriteFile(
      "data/tracks/ringwood/scripts/physics/lap_counter.vsx",
      testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/scripts/examples/lap_counter.vsx"));
  std::vector<int> raceLaps;
  RaceHostRaceOptions o = racehosttest::RaceOptions(320, 240, 15);
  o.cars = 3;
  o.onFrame = [&](RaceHost& host) {
    VScene* scene = host.GetManager()->GetScene();
    if (scene->GetCarCount() < 1) return;
    const VSceneCar* local = scene->GetCar(0);
    const int done = host.GetLapTiming()->GetCurrentLap(local);
    while (static_cast<int>(raceLaps.size()) < done)
      raceLaps.push_back(host.GetLapTiming()->GetLapTime(local, static_cast<int>(raceLaps.size())));
  };
  ReportCapture reports;
  ASSERT_EQ(RunRaceHostRace(o), 0);
  ASSERT_EQ(raceLaps.size(), 3u) << "the race's laps of car 0";
  for (const char* fault : {"Runtime error", "Failed to", "ERROR :"})
    EXPECT_EQ(reports.Count(fault), 0) << reports.All();
  // The script's lines: "lap <n> in <ms> ms".
  std::vector<int> scriptLaps;
  for (const std::string& d : reports.Debug()) {
    if (d.rfind("lap ", 0) != 0) continue;
    std::istringstream in(d.substr(4));
    int n = 0, ms = 0;
    std::string word, unit;
    in >> n >> word >> ms >> unit;
    EXPECT_EQ(n, static_cast<int>(scriptLaps.size()) + 1) << d;
    EXPECT_EQ(word + " " + unit, "in ms") << d;
    scriptLaps.push_back(ms);
  }
  ASSERT_EQ(scriptLaps.size(), raceLaps.size()) << reports.All();
  for (size_t i = 0; i < raceLaps.size(); i++) {
    std::printf("lap %zu: race %d ms, script %d ms\n", i + 1, raceLaps[i], scriptLaps[i]);
    SCOPED_TRACE("lap " + std::to_string(i + 1));
    EXPECT_GT(raceLaps[i], 20000);
    EXPECT_NEAR(scriptLaps[i], raceLaps[i], i == 0 ? 400 : 100);
  }
}
