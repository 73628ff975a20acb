// The engine's own hook tables: the manager's start-up installs them, the
// slots it leaves empty are exactly the written list, a host's table set
// before the start-up stays; and a race through them writes its records at
// the laps and at the end (lap log, short_term.ini, results, the ghost,
// the command-file events).
#include <engine/session/vcommandwords.h>
#include <engine/session/vghost.h>
#include <engine/session/vghostset.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmanagerhooks.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vstandings.h>
#include <engine/session/vtime.h>
#include <engine/session/vviewset.h>
#include <engine/track/vtimeline.h>
#include <engine/track/vtrack.h>

#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace managerhookstest {

// One member of a hook table: its name and whether it is filled.
struct Member {
  // Selects the object in Installed() and is the part before the dot when compared with the
  // written list, so it must be the type's exact name.
  const char* table;
  const char* name;
  // Takes an untyped pointer so that one array can cover seven table types. It has to be given a
  // table of the row's own type, since the cast inside checks nothing.
  bool (*filled)(const void* table);
};

// VT_MEMBER(VRaceHooks, event) gives the two names as strings and a test of event against null.
// The lambda captures nothing, which lets it turn into the plain function pointer of the row.
#define VT_MEMBER(T, m)                                                          \
  {                                                                              \
#T, #m, [](const void* t) { return static_cast<const T*>(t)->m != nullptr; } \
  }

// Every member of every table. The sizes below fail to compile when a
// member is added without being listed here.
const Member kMembers[] = {
    VT_MEMBER(VRaceHooks, standings),
    VT_MEMBER(VRaceHooks, checkWarnings),
    VT_MEMBER(VRaceHooks, paintLights),
    VT_MEMBER(VRaceHooks, outCommand),
    VT_MEMBER(VRaceHooks, startCrossing),
    VT_MEMBER(VRaceHooks, placeCarOnTrack),
    VT_MEMBER(VRaceHooks, paintOverlay),
    VT_MEMBER(VRaceHooks, setFade),
    VT_MEMBER(VRaceHooks, getFade),
    VT_MEMBER(VRaceHooks, event),
    VT_MEMBER(VRaceHooks, resetRace),
    VT_MEMBER(VRaceHooks, fillResults),
    VT_MEMBER(VRaceHooks, statsLog),
    VT_MEMBER(VRaceHooks, isHost),
    VT_MEMBER(VRaceHooks, inMultiplayer),
    VT_MEMBER(VRaceHooks, clientsReady),
    VT_MEMBER(VRaceHooks, sendNextGrid),
    VT_MEMBER(VRaceHooks, controllersEngaged),
    VT_MEMBER(VRaceHooks, splashActive),
    VT_MEMBER(VRaceHooks, sessionReset),
    VT_MEMBER(VStandingsHooks, lapLog),
    VT_MEMBER(VStandingsHooks, statsLap),
    VT_MEMBER(VStandingsHooks, raceEvent),
    VT_MEMBER(VStandingsHooks, sendCrossings),
    VT_MEMBER(VStandingsHooks, split),
    VT_MEMBER(VStandingsHooks, multiviewClient),
    VT_MEMBER(VSessionHooks, ghostExists),
    VT_MEMBER(VSessionHooks, ghostLapTime),
    VT_MEMBER(VSessionHooks, ghostSetLapTime),
    VT_MEMBER(VSessionHooks, ghostCopy),
    VT_MEMBER(VSessionHooks, ghostRestart),
    VT_MEMBER(VSessionHooks, setLights),
    VT_MEMBER(VSessionHooks, outRaceResults),
    VT_MEMBER(VSessionHooks, logLastRace),
    VT_MEMBER(VSessionHooks, resetCarTrackState),
    VT_MEMBER(VSessionHooks, carSplineValue),
    VT_MEMBER(VSessionHooks, clearBestLine),
    VT_MEMBER(VSessionHooks, makeCurrent),
    VT_MEMBER(VSessionHooks, messageBox),
    VT_MEMBER(VSessionHooks, openDocument),
    VT_MEMBER(VSessionHooks, exitApplication),
    VT_MEMBER(VSessionHooks, spawn),
    VT_MEMBER(VStepHooks, sampleGraphs),
    VT_MEMBER(VStepHooks, controls),
    VT_MEMBER(VStepHooks, tireAnalysis),
    VT_MEMBER(VStepHooks, thunder),
    VT_MEMBER(VStepHooks, timeOfDay),
    VT_MEMBER(VStepHooks, robots),
    VT_MEMBER(VStepHooks, telemetryLog),
    VT_MEMBER(VStepHooks, scripts),
    VT_MEMBER(VStepHooks, contactSounds),
    VT_MEMBER(VStepHooks, music),
    VT_MEMBER(VStepHooks, network),
    VT_MEMBER(VStepHooks, pausedPoll),
    VT_MEMBER(VSceneHooks, outSharedVars),
    VT_MEMBER(VSceneHooks, lapTime),
    VT_MEMBER(VSceneHooks, ghostPlayback),
    VT_MEMBER(VSceneHooks, ghostApply),
    VT_MEMBER(VSceneHooks, ghostIsKeyTime),
    VT_MEMBER(VSceneHooks, ghostRecordKey),
    VT_MEMBER(VSceneHooks, paceNotes),
    VT_MEMBER(VSceneHooks, robotLearning),
    VT_MEMBER(VSceneHooks, robotLearn),
    VT_MEMBER(VSceneHooks, robotUpdate),
    VT_MEMBER(VSceneHooks, robotControl),
    VT_MEMBER(VSceneHooks, robotCarLeaves),
    VT_MEMBER(VSceneHooks, graphs),
    VT_MEMBER(VSceneHooks, sun),
    VT_MEMBER(VSceneHooks, environment),
    VT_MEMBER(VSceneHooks, ambientSounds),
    VT_MEMBER(VSceneHooks, audioSets),
    VT_MEMBER(VSceneHooks, consolePoll),
    VT_MEMBER(VSceneHooks, focusFrontCar),
    VT_MEMBER(VSceneHooks, audioUpdate),
    VT_MEMBER(VSceneHooks, paintBestLine),
    VT_MEMBER(VSceneHooks, resetNetwork),
    VT_MEMBER(VSceneHooks, gridPositionOfCar),
    VT_MEMBER(VSceneHooks, raceMode),
    VT_MEMBER(VSceneHooks, resetMovables),
    VT_MEMBER(VSceneHooks, clearLapTimes),
    VT_MEMBER(VSceneHooks, saveLapRecords),
    VT_MEMBER(VSceneHooks, saveProfile),
    VT_MEMBER(VLapTimingHooks, driverLap),
    VT_MEMBER(VLapTimingHooks, ghostLap),
    VT_MEMBER(VViewSceneHooks, lapTime),
    VT_MEMBER(VViewSceneHooks, bestTime),
    VT_MEMBER(VViewSceneHooks, lap),
    VT_MEMBER(VViewSceneHooks, racePosition),
    VT_MEMBER(VViewSceneHooks, lastSplit),
    VT_MEMBER(VViewSceneHooks, paceNote),
    VT_MEMBER(VViewSceneHooks, gapAhead),
    VT_MEMBER(VViewSceneHooks, gapBehind),
    VT_MEMBER(VViewSceneHooks, lapStartFuel),
    VT_MEMBER(VViewSceneHooks, control),
    VT_MEMBER(VViewSceneHooks, timeOfDay),
};
#undef VT_MEMBER

// Works because the members are pointers of one size with no padding: 20 of them make 160 bytes
// where a pointer has 8. The number is compared with the struct and not with kMembers, so it may
// be raised only together with a new row above.
static_assert(sizeof(VRaceHooks) == 20 * sizeof(void*));
static_assert(sizeof(VStandingsHooks) == 6 * sizeof(void*));
static_assert(sizeof(VSessionHooks) == 16 * sizeof(void*));
static_assert(sizeof(VStepHooks) == 12 * sizeof(void*));
static_assert(sizeof(VSceneHooks) == 28 * sizeof(void*));
static_assert(sizeof(VLapTimingHooks) == 2 * sizeof(void*));
static_assert(sizeof(VViewSceneHooks) == 11 * sizeof(void*));

// The table a member name belongs to, as the manager left it.
const void* Installed(const std::string& table) {
  // Read from the class that uses the table, so the test sees what the start-up put there and not
  // just what the engine has on offer.
  if (table == "VRaceHooks") return &VRace::GetHooks();
  if (table == "VStandingsHooks") return &VManagerHooks::Standings();
  if (table == "VSessionHooks") return &VSessionControl::GetHooks();
  if (table == "VStepHooks") return &VPhysicsThread::GetHooks();
  if (table == "VSceneHooks") return &VScene::GetHooks();
  if (table == "VViewSceneHooks") return &VViewSet::Hooks();
  // Stands for VLapTimingHooks and for whatever name matched nothing above, so a new table needs
  // its own line first.
  return &VManagerHooks::LapTiming();
}

// Filled by plain hook functions, which have no object to write to; SetUp() empties this list and
// g_results for each test.
std::vector<std::string> g_echo;
std::vector<int> g_results;

void Echo(const VCommandCall& call) {
  // Skips the five characters of the word with its space: "echo onlap" is stored as "onlap".
  g_echo.push_back(call.line + 5);
}

// A car model that writes down whose result was asked for.
const VCarRaceInfo kInfo = [] {
  VCarRaceInfo i;
  i.name = [](const VSceneCar*) { return "Sample"; };
  i.driver = [](const VSceneCar* c) {
    static const char* names[] = {"Ann", "Bo", "Cy"};
    // The remainder keeps the index inside the array: cars 0, 1 and 2 are Ann, Bo and Cy, and a
    // car 3 would be Ann again.
    return names[c->sceneIndex % 3];
  };
  return i;
}();
const VCarModelHooks kModel = [] {
  VCarModelHooks h;
  h.outRaceResult = [](VSceneCar* car) { g_results.push_back(car->sceneIndex); };
  h.raceInfo = &kInfo;
  return h;
}();

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Counts lines and not occurrences; a line that holds the part twice counts once.
int Count(const std::vector<std::string>& lines, const std::string& part) {
  return int(std::count_if(lines.begin(), lines.end(),
                           [&part](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// Owns the objects a race host would make beside the manager. The car model, the command words and
// the print hook are global, so SetUp() puts them in place before a manager starts and TearDown()
// restores or resets them after it is gone.
class VManagerHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_echo.clear();
    g_results.clear();
    previousModel = &VManagerHooks::CarModel();
    VManagerHooks::SetCarModel(&kModel);
    VCommandWords::ResetDefaults();
    VManager::SetConsolePrintHook([](const char*) {});
  }
  // The order follows who points at whom: the standings were given the timing, and both were given
  // the scene, so they go before the manager. The scene holds a bare pointer to the ghost car,
  // which is taken out before the manager goes, and the car is freed after that. Left to the
  // members' own order of destruction, the ghost car would be freed while the scene still pointed
  // at it.
  void TearDown() override {
    standings.reset();
    timing.reset();
    ghosts.reset();
    if (manager && manager->GetScene()) manager->GetScene()->SetGhostCar(nullptr);
    manager.reset();
    ghostCar.reset();
    VManagerHooks::SetCarModel(previousModel);
    VCommandWords::ResetDefaults();
    VManager::SetConsolePrintHook(nullptr);
  }
  // Not part of SetUp(), as a test may have to set its own hook table or print hook first; the ini
  // must exist before the constructor.
  void Start(const std::string& ini) {
    testkit::WriteFile("vorta.ini", ini);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
  }

  testkit::TempDir dir{true};
  const VCarModelHooks* previousModel = nullptr;
  std::unique_ptr<VManager> manager;
  std::unique_ptr<VLapTiming> timing;
  std::unique_ptr<VStandings> standings;
  std::unique_ptr<VGhostSet> ghosts;
  std::unique_ptr<VSceneCar> ghostCar;
  VTrack track;
};

}  // namespace managerhookstest

using managerhookstest::VManagerHooksTest;
using namespace managerhookstest;

TEST_F(VManagerHooksTest, TheStartUpLeavesEmptyOnlyTheWrittenSlots) {
  Start("");
  EXPECT_TRUE(VManagerHooks::IsInstalled());
  EXPECT_EQ(&VRace::GetHooks(), &VManagerHooks::Race());
  EXPECT_EQ(&VScene::GetHooks(), &VManagerHooks::Scene());
  EXPECT_EQ(&VSessionControl::GetHooks(), &VManagerHooks::Session());
  EXPECT_EQ(&VPhysicsThread::GetHooks(), &VManagerHooks::Step());
  std::vector<std::string> empty;
  for (const Member& m : kMembers)
    if (!m.filled(Installed(m.table))) empty.push_back(std::string(m.table) + "." + m.name);
  int n = 0;
  const VManagerHooks::HostSlot* slots = VManagerHooks::HostSlots(&n);
  std::vector<std::string> written;
  for (int i = 0; i < n; i++) {
    written.push_back(std::string(slots[i].table) + "." + slots[i].member);
    EXPECT_GT(std::string(slots[i].reason).size(), 10u) << written.back() << ": a reason";
  }
  // Both lists come in their own order. After sorting, equality fails in both directions: for an
  // empty slot that is not written down and for a written one that has meanwhile been filled.
  std::sort(empty.begin(), empty.end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(empty, written);
  // The timing and standings a host makes start with the engine's hooks;
  // the car model's answers reach the lap timing.
  EXPECT_TRUE(VLapTiming::HasCarInfo(&kInfo));

  manager.reset();
  EXPECT_FALSE(VManagerHooks::IsInstalled());
  EXPECT_FALSE(VRace::HasHooks());
  EXPECT_FALSE(VScene::HasHooks());
  EXPECT_FALSE(VSessionControl::HasHooks());
  EXPECT_FALSE(VPhysicsThread::HasHooks());
  EXPECT_FALSE(VLapTiming::HasCarInfo());
  for (const Member& m : kMembers) {
    // The view table is not covered by the HasHooks() questions above, so its members are checked
    // one by one for null.
    if (std::string(m.table) == "VViewSceneHooks") {
      EXPECT_FALSE(m.filled(&VViewSet::Hooks())) << m.name << ": taken out with the manager";
    }
  }
}

TEST_F(VManagerHooksTest, AHostsTableSetBeforeTheStartUpStays) {
  // A full copy of the engine's table with one function replaced; the address is what tells the
  // two apart below.
  VRaceHooks own = VManagerHooks::Race();
  own.isHost = [] { return false; };
  // Set before Start(): the start-up keeps a table it finds and still installs the others, as the
  // scene's shows.
  VRace::SetHooks(&own);
  Start("");
  EXPECT_EQ(&VRace::GetHooks(), &own);
  EXPECT_EQ(&VScene::GetHooks(), &VManagerHooks::Scene());
  manager.reset();
  EXPECT_EQ(&VRace::GetHooks(), &own) << "the host's table is the host's to take out";
  // own is local, so its address must not stay in VRace beyond this test.
  VRace::SetHooks(nullptr);
}

// Three cars, three laps, through the installed tables: the lap log's
// session line, a line per lap and the local car's race-end line;
// short_term.ini with the three drivers; three results; the heat's ghost;
// each command-file event at its moment.
TEST_F(VManagerHooksTest, ARaceWritesItsRecordsAtTheLapsAndTheEnd) {
  // heat=7 ends up in the ghost's file name, heat7.ghost, and laps=3 sets how many crossings after
  // the start a car needs to finish.
  Start(
      "race\n{\n  quickstart=1\n  laps=3\n  heat=7\n}\n"
      "ghost\n{\n  auto_save=1\n}\n");
  ASSERT_TRUE(VCommandWords::SetHandler("echo ", Echo));
  // Each script holds one line that echoes its own name, so g_echo becomes the list of events in
  // the order they ran. onrestart has a script too, and its absence from the list after the green
  // light shows that a first start is no restart.
  for (const char* e : {"onreset", "postreset", "onlap", "on_allfinished", "onrestart"})
    testkit::WriteFile(std::string("data/scripts/") + e + ".vex", std::string("echo ") + e + "\n");
  std::filesystem::create_directories("trk");
  track.SetDir("trk");
  track.timelines.emplace_back(DVector3(-10, 0, 0), DVector3(10, 0, 0));
  VScene* scene = manager->GetScene();
  scene->SetTrack(&track);
  for (int i = 0; i < 3; i++) ASSERT_TRUE(scene->AddCar(new VSceneCar()));
  timing = std::make_unique<VLapTiming>(scene);
  standings = std::make_unique<VStandings>(scene, timing.get());
  ghosts = std::make_unique<VGhostSet>();
  // The hooks are plain functions without a pointer to these objects and reach them through the
  // current ones, so these are set before the first step of the race.
  VLapTiming::SetCurrent(timing.get());
  VStandings::SetCurrent(standings.get());
  VGhostSet::SetCurrent(ghosts.get());
  ghostCar = std::make_unique<VSceneCar>();
  ghostCar->flags |= VSceneCar::FLAG_HIDDEN;
  scene->SetGhostCar(ghostCar.get());
  ghosts->GetRecording()->Record(0, VGhostKey());

  VRace* race = manager->GetRace();
  race->StartEvent();
  race->FrameUpdate();
  race->TriggerLights();
  race->GoGreen();
  ASSERT_EQ(race->GetState(), VRace::RUNNING);
  EXPECT_EQ(g_echo, (std::vector<std::string>{"onreset", "postreset"}));

  // Four crossings of the line each: the start and three laps.
  const int t0 = race->GetRaceStartTime();
  // Lap 0 is the crossing at the start, so three laps need four passes.
  for (int lap = 0; lap <= 3; lap++) {
    for (int c = 0; c < 3; c++) {
      // Car 0 stays ahead: on lap 2 the distances are 2030, 2020 and 2010.
      scene->GetCar(c)->trackDistance = float(lap * 1000 + 30 - c * 10);
      // Car 1 on lap 2 crosses at t0 + 100 + 120000 + 500 = t0 + 120600; each lap takes 60000 and
      // the cars are 500 apart.
      timing->CrossTimeline(scene->GetCar(c), t0 + 100 + lap * 60000 + c * 500);
    }
    race->FrameUpdate();
  }
  race->FrameUpdate();
  // At least, not equal: a state that comes after ALL_FINISHED passes too.
  ASSERT_GE(race->GetState(), VRace::ALL_FINISHED);

  const std::vector<std::string> laplog = Lines(testkit::ReadFile("data/dump/laplog.txt"));
  EXPECT_EQ(Count(laplog, "--- Session started (Race) ---"), 1);
  // 3 cars times 3 laps; the crossing at the start gives no such line.
  EXPECT_EQ(Count(laplog, ": laps "), 9);
  EXPECT_EQ(Count(laplog, "[RACE_END] laps 3"), 1) << "the local car's";
  const std::string lastRace = testkit::ReadFile("short_term.ini");
  for (const char* d : {"Ann", "Bo", "Cy"}) EXPECT_NE(lastRace.find(d), std::string::npos) << lastRace;
  EXPECT_EQ(g_results, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(std::filesystem::exists("trk/ghosts/heat7.ghost"));
  // 3 cars times 4 crossings: unlike the lap log, the event also comes for the start.
  EXPECT_EQ(std::count(g_echo.begin(), g_echo.end(), "onlap"), 12) << "every crossing of the line";
  EXPECT_EQ(std::count(g_echo.begin(), g_echo.end(), "on_allfinished"), 1);
  EXPECT_EQ(g_echo.back(), "on_allfinished");
}

TEST_F(VManagerHooksTest, ABrokenOffGameWritesNoResults) {
  Start("");
  VScene* scene = manager->GetScene();
  scene->SetTrack(&track);
  ASSERT_TRUE(scene->AddCar(new VSceneCar()));
  manager->BreakGame();
  EXPECT_TRUE(g_results.empty());
  // Set in the open tree while the manager runs. With it, OutRaceResults() asks for the one car's
  // result, so the empty list above comes from breaking off and not from a missing hook.
  manager->GetInfo()->SetInt("dev.force_out_race_results", 1);
  manager->GetRace()->OutRaceResults();
  EXPECT_EQ(g_results, (std::vector<int>{0}));
}

// camera.focus_front_car: the frame's update gives the focus to the
// leading car that is not hidden.
TEST_F(VManagerHooksTest, TheFrameFocusesTheFrontCar) {
  Start("camera\n{\n  focus_front_car=1\n}\n");
  VScene* scene = manager->GetScene();
  scene->SetTrack(&track);
  for (int i = 0; i < 3; i++) ASSERT_TRUE(scene->AddCar(new VSceneCar()));
  timing = std::make_unique<VLapTiming>(scene);
  standings = std::make_unique<VStandings>(scene, timing.get());
  VLapTiming::SetCurrent(timing.get());
  VStandings::SetCurrent(standings.get());
  // Starts on car 0, which no case expects, so a focus that never moves fails at the first case.
  scene->SetFocusCar(scene->GetCar(0));
  const struct {
    const char* what;
    float progress[3];
    uint32_t hidden;
    int focus;
  } cases[] = {
      {"car 2 leads", {10, 20, 30}, 0, 2},
      {"car 1 leads", {10, 40, 30}, 0, 1},
      {"the leader is hidden: the next", {10, 40, 30}, 1u << 1, 2},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 3; i++) {
      VSceneCar* car = scene->GetCar(i);
      car->trackDistance = c.progress[i];
      // Sets or clears the flag each time, so a car hidden in one case does not stay hidden in the
      // next.
      car->flags =
          (c.hidden & (1u << i)) ? car->flags | VSceneCar::FLAG_HIDDEN : car->flags & ~VSceneCar::FLAG_HIDDEN;
    }
    // Places come from trackDistance and have to be worked out before Update(), which picks the
    // front car by them. In the last case the order is 1, 2, 0, and with car 1 hidden the focus
    // goes to car 2.
    standings->UpdateStandings();
    scene->Update();
    EXPECT_EQ(scene->GetFocusCar(), scene->GetCar(c.focus)) << c.what;
  }
  // The distances are still 10, 40 and 30, so car 0 is last.
  scene->FocusLastCar();
  EXPECT_EQ(scene->GetFocusCar(), scene->GetCar(0));
}

// A race flag on the local car fades the picture (fx.problem_fade) and
// says why; while cars are missing the race's paint shows how many are
// there, in the sample locale's words.
TEST_F(VManagerHooksTest, TheProblemFadeAndTheCarsLoadedScreen) {
  testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
  // Static so that the hook's lambda can write to it without a capture; cleared because it keeps
  // its text if the test runs again.
  static std::string console;
  console.clear();
  VManager::SetConsolePrintHook([](const char* t) { console += t; });
  Start("fx\n{\n  problem_fade=0.3\n}\nrace\n{\n  expected_cars=3\n}\n");
  manager->SetInfoPaint(new VInfoPaint());  // no window: one without its font
  VRace* race = manager->GetRace();
  race->ProblemFade();
  EXPECT_NE(console.find("Prevent sickness; fade\n"), std::string::npos);
  EXPECT_FLOAT_EQ(VRace::GetHooks().getFade(), 0.3f) << "no foreground: the fade is done at once";

  VScene* scene = manager->GetScene();
  scene->SetTrack(&track);
  ASSERT_TRUE(scene->AddCar(new VSceneCar()));
  // One car of the three expected is there, so this update goes to WAIT_FOR_CARS instead of
  // starting.
  race->FrameUpdate();
  ASSERT_EQ(race->GetState(), VRace::WAIT_FOR_CARS);
  // The text is looked for after this paint: 1 is the number of cars in the scene and 3 comes from
  // race.expected_cars.
  race->PaintStart();
  EXPECT_STREQ(manager->GetInfoPaint()->GetText(), "Cars loaded: 1 of 3");
  EXPECT_TRUE(race->GetFlags() & VRace::FLAG_CARS_LOADED_SHOWN);
}
