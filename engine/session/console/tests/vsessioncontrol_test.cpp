// The manager's session operations: the state file, loading the track for
// a race, breaking off and the problem exit, placing a car along the road,
// the ghost laps, the restart and the state load of a joining car.
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackcam.h>
#include <platform/os_process.h>
#include <tessel/qdebug.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// Console output since the last clear. Make empties it after creating the manager, so tests see
// what their own calls print.
std::string g_sessionConsole;
// One entry for each recorded hook call, in the order they happen. Tests compare the whole list,
// so an unexpected call fails as surely as a missing one.
std::vector<std::string> g_calls;
// What the message box hook answers: true for OK, false for Cancel.
bool g_boxAnswer = true;
std::vector<std::string> g_argv;

// A car that writes down where it was put.
struct PlacedCar : VSceneCar {
  DVector3 from, to;
  int placed = 0;
  // Writes the two points down without moving the car. Its position stays as it was, so a test
  // that needs a car to stand somewhere has to set position itself.
  void PlaceOnGrid(const DVector3& f, const DVector3& t) override {
    from = f;
    to = t;
    placed++;
  }
};

// The three ghost records of the scene: lap times, and what was done.
struct Ghosts {
  // Index 0 is the lap just recorded, 1 the one for playback and 2 the one kept for saving.
  bool exists[3] = {true, true, true};
  // A time of 0 means that no lap is held there yet.
  int lap[3] = {};
};
Ghosts g_ghosts;

VSessionHooks MakeHooks() {
  VSessionHooks h;
  h.messageBox = [](const char* caption, const char* text, bool okCancel) {
    g_calls.push_back(std::string("box ") + caption + "|" + text + (okCancel ? "|okcancel" : "|ok"));
    return g_boxAnswer;
  };
  h.openDocument = [](const char* file) {
    g_calls.push_back(std::string("open ") + file);
    return true;
  };
  // Returns to its caller instead of ending the process, so the code behind an exit goes on
  // running here and its effects can be checked.
  h.exitApplication = [](int code) { g_calls.push_back("exit " + std::to_string(code)); };
  h.spawn = [](const std::vector<std::string>& argv) {
    g_argv = argv;
    // Any process number would do; the restart test uses -1 for a start that failed.
    return 1234;
  };
  h.logLastRace = [] { g_calls.push_back("log summary"); };
  h.outRaceResults = [](VRace*) { g_calls.push_back("race results"); };
  h.setLights = [](VRace*, int stage) { g_calls.push_back("lights " + std::to_string(stage)); };
  // Small enough that the minimum of 20 m decides how far a car is put forward: 4 + 1 is less than
  // 20.
  h.carSplineValue = [](const VSceneCar*) { return 4.0f; };
  h.resetCarTrackState = [](VSceneCar* car) {
    g_calls.push_back("track state " + std::to_string(car->sceneIndex));
  };
  h.clearBestLine = [](VTrack*) { g_calls.push_back("best line cleared"); };
  h.ghostExists = [](int w) { return g_ghosts.exists[w]; };
  h.ghostLapTime = [](int w) { return g_ghosts.lap[w]; };
  h.ghostSetLapTime = [](int w, int t) { g_ghosts.lap[w] = t; };
  h.ghostCopy = [](int from, int to) {
    g_ghosts.lap[to] = g_ghosts.lap[from];
    g_calls.push_back("copy " + std::to_string(from) + ">" + std::to_string(to));
  };
  h.ghostRestart = [] { g_calls.push_back("restart recording"); };
  return h;
}

class VSessionControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sessionConsole.clear();
    g_calls.clear();
    g_argv.clear();
    g_boxAnswer = true;
    g_ghosts = Ghosts();
    hooks = MakeHooks();
    // Handed over by address. A test can therefore replace a single member of hooks later on and
    // the change works at once, without setting the hooks again.
    VSessionControl::SetHooks(&hooks);
    VManager::SetConsolePrintHook([](const char* t) { g_sessionConsole += t; });
  }
  void TearDown() override {
    // Destroyed while the hooks and the console hook are still installed, as its end may still use
    // them.
    manager.reset();
    VManager::SetConsolePrintHook(nullptr);
    VSessionControl::SetHooks(nullptr);
    // The log's state belongs to the process and not to the manager, so a last log opened by one
    // test would otherwise still be open in the next.
    qlog_resetstate();
  }
  // Both files are written before Create reads the settings, and empty text stands for the
  // defaults. It may be called again within a test once the old manager is gone; g_calls is left
  // for the caller to clear.
  void Make(const std::string& ini = "", const std::string& server = "") {
    testkit::WriteFile("vorta.ini", ini);
    testkit::WriteFile("server.ini", server);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    g_sessionConsole.clear();
  }

  testkit::TempDir dir{true};
  VSessionHooks hooks;
  VTrack track;
  std::unique_ptr<VManager> manager;
};

}  // namespace

TEST_F(VSessionControlTest, StateFileHoldsTheClockFirstInEightBytes) {
  Make();
  VTime* time = manager->GetTime();
  time->AddSimTime(123456);
  time->SetLastSimTime(123400);
  EXPECT_FALSE(manager->SaveState(nullptr)) << "the scene's part is not kept";
  const std::vector<uint8_t> bytes = testkit::ReadFileBytes("vorta.sav");
  ASSERT_EQ(bytes.size(), 8u);
  // Two 32-bit numbers, low byte first: 123456 is 0x0001E240 and gives 40 E2 01 00, and 123400 is
  // 0x0001E208 and gives 08 E2 01 00.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x40, 0xE2, 0x01, 0x00, 0x08, 0xE2, 0x01, 0x00}));
  // Moves both times away from the saved ones, so that loading has something to restore.
  time->AddSimTime(1000);
  time->SetLastSimTime(5);
  // Returns false although the clock has been restored, just as SaveState does after writing it.
  // The result alone does not tell whether the time was read.
  EXPECT_FALSE(manager->LoadState(nullptr));
  EXPECT_EQ(time->GetSimTime(), 123456);
  EXPECT_EQ(time->GetLastSimTime(), 123400);
  // A named file.
  EXPECT_FALSE(manager->SaveState("other.sav"));
  EXPECT_EQ(testkit::ReadFileBytes("other.sav").size(), 8u);
}

TEST_F(VSessionControlTest, DamagedOrMissingStateFileLeavesTheClock) {
  Make();
  VTime* time = manager->GetTime();
  time->AddSimTime(777);
  ReportCapture reports;
  EXPECT_FALSE(manager->LoadState("missing.sav"));
  testkit::WriteFile("short.sav", std::string("\x01\x02\x03\x04", 4));
  EXPECT_FALSE(manager->LoadState("short.sav"));
  EXPECT_TRUE(reports.Warned("'short.sav' is too short (4 bytes)"));
  // The length is passed along because the text holds zero bytes, which would otherwise end it
  // early. The first four bytes read as -1.
  testkit::WriteFile("negative.sav", std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x00", 8));
  EXPECT_FALSE(manager->LoadState("negative.sav"));
  EXPECT_TRUE(reports.Warned("'negative.sav' holds a negative time"));
  // None of the three failed loads has touched the clock, not even the one whose second number was
  // valid.
  EXPECT_EQ(time->GetSimTime(), 777);
  // Longer files: the clock is read, the rest is the scene's.
  testkit::WriteFile("long.sav", std::string("\x10\x00\x00\x00\x08\x00\x00\x00garbage", 15));
  EXPECT_FALSE(manager->LoadState("long.sav"));
  EXPECT_EQ(time->GetSimTime(), 16);
  EXPECT_EQ(time->GetLastSimTime(), 8);
}

TEST_F(VSessionControlTest, LoadingTheLoadedTrackKeepsItAndLetsCamerasGo) {
  Make();
  ASSERT_TRUE(track.SetName("ringwood"));
  auto cam = std::make_unique<VTrackCam>();
  // The track takes the camera over, so a plain pointer is kept for looking at it afterwards.
  VTrackCam* camera = cam.get();
  ASSERT_TRUE(track.AddTrackCam(std::move(cam)));
  VSceneCar car;
  camera->SetCar(&car);
  manager->GetScene()->SetTrack(&track);
  // The name matches the track in the scene, so the call succeeds without loading: the same object
  // stays in place. The cameras still drop their car.
  EXPECT_TRUE(manager->LoadTrack("ringwood"));
  EXPECT_EQ(manager->GetCurrentTrack(), &track);
  EXPECT_EQ(camera->GetCar(), nullptr);
  EXPECT_TRUE(g_calls.empty());
  manager->GetScene()->SetTrack(nullptr);
}

TEST_F(VSessionControlTest, TrackThatDoesNotLoadIsReportedAndLeavesNoTrack) {
  Make();
  ReportCapture reports;
  EXPECT_FALSE(manager->LoadTrack("nosuchtrack"));
  // The failure is told in three places: the error report, the console and a message box with just
  // an OK button.
  EXPECT_TRUE(reports.Erred("Can't load track 'nosuchtrack'"));
  EXPECT_NE(g_sessionConsole.find("Can't load track 'nosuchtrack'\n"), std::string::npos) << g_sessionConsole;
  EXPECT_EQ(g_calls, (std::vector<std::string>{"box Error|Can't load track 'nosuchtrack'|ok"}));
  EXPECT_EQ(manager->GetCurrentTrack(), nullptr);
  // A name that is no track name at all.
  EXPECT_FALSE(manager->LoadTrack("../../etc"));
  EXPECT_EQ(manager->GetCurrentTrack(), nullptr);
}

TEST_F(VSessionControlTest, ServerModeShowsNoBoxForATrackThatDoesNotLoad) {
  // This setting in server.ini turns server mode on. The load fails as before, but no hook is
  // called.
  Make("", "global\n{\n  enable=1\n}\n");
  ReportCapture reports;
  EXPECT_FALSE(manager->LoadTrack("nosuchtrack"));
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(VSessionControlTest, BreakGameWithoutLastLogNeverExits) {
  Make();
  manager->Pause(true);
  // Everything for the problem exit is prepared: a last log is open and a warning has been written
  // to it. Only dev.log_last is not set, so the game is broken off without a box or an exit.
  QLogLastOpen("QLOG_LAST.txt");
  qwarn("a problem");
  ASSERT_TRUE(QLogLastWritten());
  manager->BreakGame();
  EXPECT_TRUE(manager->IsGameBroken());
  EXPECT_TRUE(manager->IsGameOver());
  EXPECT_FALSE(manager->GetTime()->IsRunning());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"log summary", "race results"}));
}

TEST_F(VSessionControlTest, ProblemExitShowsTheLogAndEndsOnlyWhenAsked) {
  Make("dev\n{\n  log_last=1\n}\n");
  QLogLastOpen("QLOG_LAST.txt");
  qwarn("a problem");
  g_boxAnswer = false;  // Cancel: the program goes on
  manager->ExitOnErrors();
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"box Errors|Errors and/or warnings occurred, program will exit and "
                                      "display problems.\nSee also dev.log_last in vorta.ini.|okcancel"}));
  // After Cancel the log stays open, so later problems are still written to it and the next
  // BreakGame can ask again.
  EXPECT_TRUE(QLogLastIsOpen());
  g_calls.clear();
  g_boxAnswer = true;
  manager->BreakGame();
  // The summary and the race results come first, then the box, and after OK the log is opened and
  // the program ends.
  ASSERT_EQ(g_calls.size(), 5u);
  EXPECT_EQ(g_calls[3], "open QLOG_LAST.txt");
  EXPECT_EQ(g_calls[4], "exit 0");
  EXPECT_FALSE(QLogLastIsOpen());
}

// The problem exit's log that no viewer opens: the message says where it is
// before the program ends; a dedicated server only says it on its console.
TEST_F(VSessionControlTest, ALogNoViewerOpensIsNamedBeforeTheProgramEnds) {
  // Replaces the hook the session already uses, so that opening the log fails.
  hooks.openDocument = [](const char* file) {
    g_calls.push_back(std::string("open ") + file);
    return false;
  };
  // The message gives the full path, while the viewer was asked for the bare file name.
  const std::string text =
      "No viewer could open " + std::filesystem::current_path().string() + "/QLOG_LAST.txt";
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server);
    Make("dev\n{\n  log_last=1\n}\n", server ? "global\n{\n  enable=1\n}\n" : "");
    QLogLastOpen("QLOG_LAST.txt");
    qwarn("a problem");
    ReportCapture reports;
    g_calls.clear();
    manager->ExitOnErrors();
    std::vector<std::string> want{
        "box Errors|Errors and/or warnings occurred, program will exit and "
        "display problems.\nSee also dev.log_last in vorta.ini.|okcancel",
        "open QLOG_LAST.txt"};
    // Server mode drops the notice and nothing else: the question before it, the attempt to open
    // the log and the exit are the same in both rounds.
    if (!server) want.push_back("box Notice|" + text + "|ok");
    want.push_back("exit 0");
    EXPECT_EQ(g_calls, want);
    EXPECT_NE(g_sessionConsole.find(text + "\n"), std::string::npos) << g_sessionConsole;
    // Does TearDown's work between the rounds, so that the second Make starts with no manager and
    // a log that is not open.
    manager.reset();
    qlog_resetstate();
  }
}

TEST_F(VSessionControlTest, PlacingACarWrapsAroundTheCircuit) {
  Make();
  // A closed square road of 4 x 25 m, its centre line through the corners.
  const float corners[4][3] = {{0, 0, 0}, {0, 0, 25}, {25, 0, 25}, {25, 0, 0}};
  for (const auto& c : corners) {
    VSplineLine l;
    // Both edges start on the corner and are then moved 2 m apart in opposite directions, which
    // leaves the centre between them on the corner.
    for (int k = 0; k < 3; k++) l.left[k] = l.right[k] = c[k];
    l.left[0] += 2;
    l.right[0] -= 2;
    track.spline.AddLine(l);
  }
  track.spline.BuildAll();
  ASSERT_FLOAT_EQ(track.spline.GetLength(), 100);
  VScene* scene = manager->GetScene();
  scene->SetTrack(&track);
  auto* car = new PlacedCar;
  ASSERT_TRUE(scene->AddCar(car));
  // On the last side, 20 m past the corner at (25, 0), so at x = 5 and 5 m before the end of the
  // lap. Going forward from here has to wrap.
  car->trackDistance = 95;
  // Nothing without a focused car.
  scene->SetFocusCar(nullptr);
  // A null car stands for the focused one, and a distance of -1 for the car's own.
  manager->PlaceCarOnTrack(nullptr, -1, false);
  EXPECT_EQ(car->placed, 0);
  scene->SetFocusCar(car);
  manager->PlaceCarOnTrack(nullptr, -1, false);  // 95 + max(20, 4 + 1) - 100
  ASSERT_EQ(car->placed, 1);
  EXPECT_NEAR(car->from.x, 0, 1e-4);
  EXPECT_NEAR(car->from.z, 15, 1e-4);
  EXPECT_NEAR(car->to.z, 14, 1e-4) << "looking away from the point a metre behind";
  // With true the car is not moved forward: 95 is used as it is, which is x = 5 on the last side.
  manager->PlaceCarOnTrack(car, -1, true);  // its own distance
  EXPECT_NEAR(car->from.x, 5, 1e-4);
  EXPECT_NEAR(car->from.z, 0, 1e-4);
  // 30 is 5 m into the second side, so x = 5 and z = 25. A given distance gets no advance even
  // though the last argument is false.
  manager->PlaceCarOnTrack(car, 30, false);  // a given distance as it is
  EXPECT_NEAR(car->from.x, 5, 1e-4);
  EXPECT_NEAR(car->from.z, 25, 1e-4);
  hooks.carSplineValue = [](const VSceneCar*) { return 30.0f; };
  car->trackDistance = 10;
  // Now 30 + 1 is more than the minimum of 20, so the car goes to 41, which is 16 m into the
  // second side.
  manager->PlaceCarOnTrack(car, -1, false);  // 10 + 31
  EXPECT_NEAR(car->from.x, 16, 1e-4);
  EXPECT_NEAR(car->from.z, 25, 1e-4);
  // The cars' track state and the racing line.
  scene->AddCar(new VSceneCar);
  manager->ResetCarsTrackState();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"track state 0", "track state 1", "best line cleared"}));
  scene->SetTrack(nullptr);
}

// A car put back after leaving the road (off it, its distance reads 0) goes
// where it left the road, within its lap; a spot another car stands on is
// passed over for one a car's length further back.
TEST_F(VSessionControlTest, PuttingACarBackGoesWhereItLeftTheRoadOnAFreeSpot) {
  Make();
  const float corners[4][3] = {{0, 0, 0}, {0, 0, 25}, {25, 0, 25}, {25, 0, 0}};
  for (const auto& c : corners) {
    VSplineLine l;
    for (int k = 0; k < 3; k++) l.left[k] = l.right[k] = c[k];
    l.left[0] += 2;
    l.right[0] -= 2;
    track.spline.AddLine(l);
  }
  track.spline.BuildAll();
  VScene* scene = manager->GetScene();
  scene->SetTrack(&track);
  auto* car = new PlacedCar;
  auto* other = new PlacedCar;
  ASSERT_TRUE(scene->AddCar(car));
  ASSERT_TRUE(scene->AddCar(other));
  // Away from the road, so that it does not block the spot in the first part.
  other->position = DVector3(100, 0, 100);
  // Off the road on its third lap, 40 m into it.
  car->trackDistance = 0;
  // Two full laps of 100 m and 40 more. Taken within the lap this is 40, or x = 15 on the second
  // side; the track distance of 0 would have put the car at the start instead.
  car->roadDistance = 240;
  car->hasRoadDistance = true;
  manager->PlaceCarOnTrack(car, -1, true);
  ASSERT_EQ(car->placed, 1);
  EXPECT_NEAR(car->from.x, 15, 1e-3);
  EXPECT_NEAR(car->from.z, 25, 1e-3);
  // The other car stands there: 8 m back.
  other->position = DVector3(15, 0, 25);
  // The spot at 40 is taken, so the next try is 40 - 8 = 32, which is x = 7. The car itself does
  // not count as standing in the way.
  manager->PlaceCarOnTrack(car, -1, true);
  EXPECT_NEAR(car->from.x, 7, 1e-3);
  EXPECT_NEAR(car->from.z, 25, 1e-3);
  // Nothing known of the road: its own distance.
  car->hasRoadDistance = false;
  // Without a known road distance the 240 is ignored and 30 is used, which is x = 5.
  car->trackDistance = 30;
  other->position = DVector3(100, 0, 100);
  manager->PlaceCarOnTrack(car, -1, true);
  EXPECT_NEAR(car->from.x, 5, 1e-3);
  scene->SetTrack(nullptr);
}

TEST_F(VSessionControlTest, GhostLapsKeepTheBestForSavingAndPlayback) {
  Make();
  // Both empty: the lap goes to both.
  manager->SelectGhostLaps(90000);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"copy 0>2", "copy 0>1", "restart recording"}));
  EXPECT_EQ(g_ghosts.lap[1], 90000);
  EXPECT_EQ(g_ghosts.lap[2], 90000);
  // Slower: neither; faster than the playback only.
  g_calls.clear();
  manager->SelectGhostLaps(95000);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"restart recording"}));
  // Makes the two places differ: 95000 beats the 99000 of the playback but not the saved 90000, so
  // they are compared separately.
  g_ghosts.lap[1] = 99000;
  g_calls.clear();
  manager->SelectGhostLaps(95000);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"copy 0>1", "restart recording"}));
  EXPECT_EQ(g_ghosts.lap[1], 95000);
  EXPECT_EQ(g_ghosts.lap[2], 90000);
  // No recording: nothing at all.
  g_ghosts.exists[0] = false;
  g_calls.clear();
  manager->SelectGhostLaps(1000);
  EXPECT_TRUE(g_calls.empty());
  // A hook that is not set is treated like a recording that does not exist.
  hooks.ghostExists = nullptr;
  manager->SelectGhostLaps(1000);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(VSessionControlTest, RestartStartsThisProgramWithoutAShell) {
  // Make has not been called, so the restart works without a manager. The argument list holds the
  // path of the running program and nothing more.
  EXPECT_TRUE(RestartProgram());
  ASSERT_EQ(g_argv.size(), 1u);
  EXPECT_EQ(g_argv[0], platform::CurrentExecutable());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"exit 0"}));
  g_calls.clear();
  // The exit comes after a successful start. When the start fails, false is returned and the
  // running program stays alive.
  hooks.spawn = [](const std::vector<std::string>&) { return -1; };
  EXPECT_FALSE(RestartProgram());
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(VSessionControlTest, AJoiningCarLoadsTheStateOnlyOutsideARace) {
  // The first setting allows the load on joining. The second is there for the later part of the
  // test, where the race has to be in progress after a few updates.
  Make("state\n{\n  auto_load=1\n}\nrace\n{\n  quickstart=1\n}\n");
  manager->GetTime()->AddSimTime(50);
  // False is the normal result here; the file has been written and holds a time of 50.
  ASSERT_FALSE(manager->SaveState(nullptr));
  manager->GetTime()->AddSimTime(1000);
  VRace* race = manager->GetRace();
  ASSERT_FALSE(race->IsInProgress());
  EXPECT_TRUE(VSessionControl::LoadStateOnJoin());
  EXPECT_EQ(manager->GetTime()->GetSimTime(), 50);
  manager->GetTime()->AddSimTime(1000);
  manager->GetScene()->SetTrack(&track);
  manager->GetScene()->AddCar(new VSceneCar);
  race->StartEvent();
  // At most five updates, so a race that does not get going fails at the check below, with the
  // name of its state, instead of hanging the test.
  for (int i = 0; i < 5 && !race->IsInProgress(); i++) race->FrameUpdate();
  ASSERT_TRUE(race->IsInProgress()) << VRace::StateName(race->GetState());
  EXPECT_FALSE(VSessionControl::LoadStateOnJoin());
  // The file still holds 50, but during the race the clock keeps its 50 + 1000.
  EXPECT_EQ(manager->GetTime()->GetSimTime(), 1050);
  manager->GetScene()->SetTrack(nullptr);
}

TEST_F(VSessionControlTest, NoAutoLoadWithoutTheSetting) {
  Make();
  // Makes sure that a state file exists, so the refusal below comes from the missing setting and
  // not from a missing file.
  ASSERT_FALSE(manager->SaveState(nullptr));
  EXPECT_FALSE(VSessionControl::LoadStateOnJoin());
}

TEST_F(VSessionControlTest, ResetRaceEventStartsTheEventAnew) {
  Make();
  // Works without a track or a car in the scene, and leaves the race in the race session.
  manager->ResetRaceEvent();
  EXPECT_EQ(g_sessionConsole, "Reset race event\n");
  EXPECT_EQ(manager->GetRace()->GetSessionType(), VRace::SESSION_RACE);
}
