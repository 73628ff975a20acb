// The console words of the session, track, scripts and media and of the
// devices, network and tools: each word's reply under a test manager with a
// track and a focused car, the sources each word may be run from, the
// round trips of "ini " and "optimize_dof ", the analysis report, ghosts,
// the track swap that keeps the track on a failed load, and the samples
// the sound words keep.
#include <engine/session/execcommand.h>
#include <engine/session/vcommanddevice.h>
#include <engine/session/vcommandsession.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vghostset.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtriggerline.h>
#include <tessel/qeventqueue.h>
#include <tessel/qinfo.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

namespace {

std::string g_sdConsole;
// One entry for each call of the output, not joined, so a test can count the messages as well as
// compare them.
std::vector<std::string> g_sdNetwork;
std::vector<std::string> g_sdOpened;

bool g_sdViewer = true;  // false: no program opens documents
// One entry per message box, stored as caption, a bar and the text.
std::vector<std::string> g_sdBoxes;

// Writes the file down before it answers, so a refused open is still visible as an attempt. The
// return value tells the caller whether a viewer took the file.
bool SdOpen(const char* file) {
  g_sdOpened.push_back(file);
  return g_sdViewer;
}

// A car whose analysis sections are fixed texts.
struct SdReportCar : VSceneCar {
  // Sections other than these two give an empty text.
  std::string GetAnalysisText(int section) const override {
    return section == ANALYSE_DAMPERS ? "D-report\n" : section == ANALYSE_WHEELS ? "W-report\n" : "";
  }
};

class SessionDeviceWordsTest : public ::testing::Test {
 protected:
  // Hooks, folders and the settings file are in place before the manager is created, so whatever
  // it prints or asks for during creation already ends up here. The console text is emptied at the
  // end to drop the start-up output.
  void SetUp() override {
    g_sdConsole.clear();
    g_sdNetwork.clear();
    g_sdOpened.clear();
    g_sdViewer = true;
    g_sdBoxes.clear();
    VCommandWords::ResetDefaults();
    VManager::SetConsolePrintHook([](const char* t) { g_sdConsole += t; });
    SetCommandNetworkOutput([](const char* t) { g_sdNetwork.push_back(t); });
    hooks.openDocument = SdOpen;
    // Answers true at once, so no window opens and no test waits for a click.
    hooks.messageBox = [](const char* caption, const char* text, bool) {
      g_sdBoxes.push_back(std::string(caption) + "|" + text);
      return true;
    };
    // The address of a fixture member is handed over, so the hooks must be taken back before the
    // fixture goes away; TearDown does that.
    VSessionControl::SetHooks(&hooks);
    std::filesystem::create_directories("data/dump");
    std::filesystem::create_directories("data/tracks/sdtrack");
    testkit::WriteFile("vorta.ini", "");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    // The name matches the folder made above, so words that work in the track's folder use
    // data/tracks/sdtrack. The folder holds no track files, which is why "reload track" fails in
    // the reply table.
    track.SetName("sdtrack");
    manager->GetScene()->SetTrack(&track);
    g_sdConsole.clear();
  }
  void TearDown() override {
    // The track belongs to the fixture, so it is taken out of the scene before the manager goes.
    // The check is needed because TearDown also runs after a set-up that stopped early.
    if (manager) manager->GetScene()->SetTrack(nullptr);
    manager.reset();
    // From here on state that outlives the fixture is put back: samples, report name, ghost set,
    // hooks and word table. What is left behind would show up in the next test of the same
    // process.
    VCommandSession::ReleaseSamples();
    VCommandDevice::SetAnalyseFile(nullptr);
    VGhostSet::SetCurrent(nullptr);
    VSessionControl::SetHooks(nullptr);
    VManager::SetConsolePrintHook(nullptr);
    SetCommandNetworkOutput(nullptr);
    VCommandWords::ResetDefaults();
  }
  // The scene owns the car.
  void AddFocusCar() {
    car = new SdReportCar;
    // A fatal failure in a helper returns from the helper alone; the calling test carries on.
    ASSERT_TRUE(manager->GetScene()->AddCar(car));
    manager->GetScene()->SetFocusCar(car);
  }
  std::string Run(const char* line, VCommandSource source = VCMD_CONSOLE) {
    g_sdConsole.clear();
    ExecCommand(line, source);
    return g_sdConsole;
  }

  testkit::TempDir dir{true};
  VSessionHooks hooks;
  VTrack track;
  // Not owned: it is valid as long as the manager's scene is, and stays null in tests that do not
  // call AddFocusCar.
  SdReportCar* car = nullptr;
  std::unique_ptr<VManager> manager;
};

}  // namespace

// Each line and what the console shows for it (a manager, a track, no car
// unless the case says so).
TEST_F(SessionDeviceWordsTest, EveryWordRepliesAsDocumented) {
  // The lines run in this order on one manager, so their effects carry over: "realtime 2" is
  // followed by "realtime 1" to leave the scale at 1. Replies are compared in full, and some end
  // without a line break, as "Scripts removed." does.
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      // Simulation and race.
      {"pause on", ""},
      {"pause off", ""},
      {"realtime 2", "Real time scaling set to 2.00\n"},
      {"realtime 1", "Real time scaling set to 1.00\n"},
      {"control race", ""},
      {"racestats 2", ""},
      {"info hello there", ""},
      {"rewind", "Rewind impossible: No log enabled\n"},
      {"rewind time 3", "Can't rewind in time: No log enabled\n"},
      // Ghosts without a ghost set.
      {"ghost hide", "No ghost playback.\n"},
      {"ghost show", "No ghost playback.\n"},
      {"ghost save", "No ghost playback.\n"},
      {"ghost load", "** Need filename.\n"},
      {"ghost load best", ""},
      // Track.
      {"track load nosuch", "** 'track load' failed for track 'nosuch'\n"},
      {"track load ../sdtrack", "** 'track load' failed for track '../sdtrack'\n"},
      {"reload track", "** 'reload track' failed for track 'sdtrack'\n"},
      {"reload shaders", "All shaders/gpushaders reloaded.\n"},
      {"reload gpushaders", "All gpushaders reloaded.\n"},
      {"reload particles", ""},
      {"pacenotes edit", "Pacenotes edit mode ON. Use 'pacenotes exit' to end editing.\n"},
      {"anicmd reset", ""},
      {"spline move 0.5", "No focus car.\n"},
      {"spline squeeze 2", "Squeezing spline by 2.00\n"},
      // Scripts.
      {"compile x.vsx", "Failed to compile x.vsx :\nno script manager."},
      {"remove scripts", "Scripts removed."},
      {"edit script nothere.txt", "File nothere.txt does not exist."},
      {"doc scriptfuncs", "Can't generate scriptfuncs.txt: no script manager.\n"},
      {"doc scripttypes", "Can't generate scripttypes.txt: no script manager.\n"},
      // Sound, movies, particles.
      {"volume 100abc", ""},
      {"sound reverb 3", "Set sound reverb to 3\n"},
      {"sampleplay ", "Usage: sampleplay <sample>\n"},
      {"movieplay a b c", "Usage: movieplay <movie> <bgr> <scaleX> <scaleY>\n"},
      {"movieplay nothere.avi frame.tga 1 1", "movieplay: can't open movie or background.\n"},
      {"test audio", "test audio: needs the program's window.\n"},
      {"particles spawn nosystem 1 2 3", ""},
      // Devices.
      {"motion on", ""},
      {"motion off", ""},
      {"fcswheel on", ""},
      {"fcswheel off", ""},
      {"controls nothere", "Switching controls to 'nothere'\nControl switch FAILED\n"},
      // Network and console.
      {"scene 1", "No scenes available for the internet\n"},
      {"echo hello world", "hello world"},
      {"svmaster 10.0.0.1", ""},
      {"mv pause", ""},
      {"mp hello", "** 'mp hello' is not available\n"},
      {"wait 1", ""},
      {"debug 1", ""},
      {"graph clear", "No car for graph\n"},
      // Tools.
      {"analyse wheels", "No car to analyse.\n"},
      {"analyse tires", "No car to analyse.\n"},
      {"ini a.b 5", "ini: set a.b=5 in <vorta.ini>\n"},
      {"ini notes.txt k v", "ini: <inifile> arg must contain .ini"},
      {"optimize_dof missing.dof", "Could not open 'missing.dof'\n"},
      {"log export darab out.txt", "Export DARAB failed!\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.reply) << c.line;
  // The words acted on what they name.
  EXPECT_FLOAT_EQ(manager->GetTime()->GetRealTimeScale(), 1.0f);
  // Without a file name the "ini " word changes the manager's own settings, so the value can be
  // read back from them directly.
  EXPECT_EQ(manager->GetInfo()->GetStringDirect("a.b", ""), std::string("5"));
  // The info display may be absent; then the check of its text is left out.
  if (VInfoPaint* paint = manager->GetInfoPaint()) {
    EXPECT_STREQ(paint->GetText(), "hello there");
  }
}

// "racestats N" takes a whole number 0..999; other text or a number out of
// range (beyond an int too) is refused with a reply, and the view stays.
TEST_F(SessionDeviceWordsTest, RaceStatsTakesOnlyAViewInRange) {
  VRace* race = manager->GetRace();
  ASSERT_NE(race, nullptr);
  // The fixed end of the refusal. It is searched for inside the reply, so the start of the message
  // may vary with the text that was typed.
  const char* refused = "is no race view (0-999); the view stays\n";
  // 4294967301 is 2 to the power 32 plus 5: cut down to 32 bits it would pass as view 5, so the
  // expected 3 shows that the range is checked on the full number. The twenty nines do not fit
  // into 64 bits either. Blanks around the number are accepted, letters behind it are not.
  const struct {
    const char* line;
    int view;  // the view after the line, from view 3
    bool replied;
  } cases[] = {
      {"racestats 5", 5, false},
      {"racestats 0", 0, false},
      {"racestats 999", 999, false},
      {"racestats  7 ", 7, false},
      {"racestats 1000", 3, true},
      {"racestats -1", 3, true},
      {"racestats abc", 3, true},
      {"racestats 5x", 3, true},
      {"racestats ", 3, true},
      {"racestats 4294967301", 3, true},
      {"racestats 99999999999999999999", 3, true},
  };
  for (const auto& c : cases) {
    // Starts each case from view 3, which is not the target of an accepted line, so a view that
    // stayed and a view that was set can be told apart.
    race->SetRaceView(3);
    const std::string reply = Run(c.line);
    EXPECT_EQ(race->GetRaceView(), c.view) << c.line;
    // Works in both directions: a refused line must show the message and an accepted one must not.
    EXPECT_EQ(reply.find(refused) != std::string::npos, c.replied) << c.line << ": " << reply;
  }
}

TEST_F(SessionDeviceWordsTest, PauseWordsSetAndToggle) {
  // The toggle is tested against the state found here, so the test does not rely on how a new
  // manager starts.
  const bool before = manager->IsPaused();
  Run("pause");
  EXPECT_NE(manager->IsPaused(), before);
  Run("pause");
  EXPECT_EQ(manager->IsPaused(), before);
  Run("pause on");
  EXPECT_TRUE(manager->IsPaused());
  // A reload keeps a paused run paused.
  Run("reload shaders");
  EXPECT_TRUE(manager->IsPaused());
  Run("pause off");
  EXPECT_FALSE(manager->IsPaused());
  // The second reload runs unpaused, to show that a reload also does not leave a pause behind.
  Run("reload gpushaders");
  EXPECT_FALSE(manager->IsPaused());
}

TEST_F(SessionDeviceWordsTest, NetworkWordsGoToTheNetworkOutput) {
  Run("ping");
  Run("game_state");
  // Fatal, because the two entries are read by index right after it.
  ASSERT_EQ(g_sdNetwork.size(), 2u);
  // The two messages differ in form: "ping" is sent with a line break, while "game_state" gets a 0
  // appended and has none.
  EXPECT_EQ(g_sdNetwork[0], "ping\n");
  EXPECT_EQ(g_sdNetwork[1], "game_state 0");
}

TEST_F(SessionDeviceWordsTest, ExitPushesTheEscapeKey) {
  QEvent e;
  // Empties the queue first, as an event left from earlier would otherwise be taken for the one
  // the word pushes.
  while (QEventNext(&e)) {
  }
  Run("exitnow");
  ASSERT_TRUE(QEventNext(&e));
  EXPECT_EQ(e.type, QEvent::KEYPRESS);
  // 27 is the ASCII code of Escape. The word does not end the program itself but posts this key
  // press.
  EXPECT_EQ(e.n, 27);
}

// The sources each word of the two families may be run from: C console, F
// command file, T trigger line, S script, N network, E engine.
TEST_F(SessionDeviceWordsTest, EachWordHasItsSources) {
  // Lists the letters of the allowed sources without gaps, so "CFE" means that script and network
  // are refused. The names must follow the order of the source numbers.
  auto letters = [](uint32_t m) {
    std::string s;
    const char* names = "CFTSNE";
    for (int i = 0; i < VCMD_SOURCES; i++)
      if (m & VCommandSourceBit(VCommandSource(i))) s += names[i];
    return s;
  };
  // The pass belongs to the entry: "safety " is found in pass 2 and "safety bad" in pass 3, with
  // different sources, as the longer one may also come from the network.
  const struct {
    const char* word;
    int pass;
    const char* sources;  // without T (the trigger allow-list adds it)
  } cases[] = {
      {"pause on", 3, "CFNE"},
      {"pause off", 3, "CFNE"},
      {"pause", 3, "CFNE"},
      {"reset", 3, "CFNE"},
      {"realtime ", 3, "CFNE"},
      {"race end", 3, "CFNE"},
      {"racestats ", 3, "CFSNE"},
      {"trigger lights", 3, "CFSNE"},
      {"control race", 2, "CFNE"},
      {"info ", 3, "CFSNE"},
      {"rewind", 3, "CFNE"},
      {"rewind time ", 3, "CFNE"},
      {"rewind distance ", 3, "CFNE"},
      {"rewind absolute ", 3, "CFNE"},
      {"ghost hide", 3, "CFSNE"},
      {"ghost show", 3, "CFSNE"},
      {"ghost save", 3, "CFE"},
      {"ghost load", 3, "CFE"},
      {"track load ", 3, "CFNE"},
      {"reload track", 3, "CFNE"},
      {"reload shaders", 3, "CFE"},
      {"reload gpushaders", 3, "CFE"},
      {"reload particles", 3, "CFE"},
      {"pacenotes edit", 3, "CFE"},
      {"pacenotes save", 3, "CFE"},
      {"pacenotes exit", 3, "CFE"},
      {"anicmd", 3, "CFSNE"},
      {"spline move", 3, "CFE"},
      {"spline save", 3, "CFE"},
      {"spline squeeze ", 3, "CFE"},
      {"spline space ", 3, "CFE"},
      {"run ", 3, "CFE"},
      {"compile", 3, "CFE"},
      {"reload scripts", 3, "CFE"},
      {"remove scripts", 3, "CFE"},
      {"doc scriptfuncs", 1, "CFE"},
      {"doc scripttypes", 1, "CFE"},
      {"edit script ", 3, "CFE"},
      {"edit script track ", 3, "CFE"},
      {"volume ", 3, "CFSNE"},
      {"sound reverb ", 3, "CFSNE"},
      {"playwav ", 3, "CFE"},
      {"sampleplay ", 3, "CFE"},
      {"movieplay ", 3, "CFE"},
      {"test audio", 3, "CFE"},
      {"particles spawn ", 3, "CFSNE"},
      {"motion heave ", 1, "CFE"},
      {"motion seatingmode ", 1, "CFE"},
      {"motion doorsopen ", 1, "CFE"},
      {"motion park", 1, "CFE"},
      {"recover motion", 1, "CFE"},
      {"motion on", 3, "CFE"},
      {"motion off", 3, "CFE"},
      {"fcswheel on", 3, "CFE"},
      {"fcswheel off", 3, "CFE"},
      {"pmd on", 3, "CFE"},
      {"pmd off", 3, "CFE"},
      {"calibrate ", 3, "CFE"},
      {"controls ", 3, "CFE"},
      {"ff friction ", 3, "CFE"},
      {"ff stickfriction ", 3, "CFE"},
      {"ff damping ", 3, "CFE"},
      {"ff inertia ", 3, "CFE"},
      {"safety ", 2, "CFE"},
      {"safety bad", 3, "CFNE"},
      {"ping", 1, "CFSNE"},
      {"game_state", 1, "CFSNE"},
      {"scene ", 1, "CFE"},
      {"echo ", 1, "CFSNE"},
      {"exit", 1, "CFE"},
      {"start slaves", 2, "CFE"},
      {"stop slaves", 2, "CFE"},
      {"svmaster ", 2, "CFE"},
      {"mv ", 3, "CFE"},
      {"mp ", 3, "CFE"},
      {"console enable", 3, "CFE"},
      {"console disable", 3, "CFE"},
      {"wait ", 3, "CFE"},
      {"debug ", 3, "CFSNE"},
      {"graph ", 3, "CFSNE"},
      {"analyse ", 3, "CFE"},
      {"ini ", 1, "CFE"},
      {"optimize_dof ", 1, "CFE"},
      {"log export darab ", 3, "CFE"},
  };
  for (const auto& c : cases) {
    const VCommandWord* w = VCommandWords::Find(c.word, c.pass);
    // Fatal, since the entry is dereferenced in the next lines.
    ASSERT_NE(w, nullptr) << c.word;
    const uint32_t trigger = VCommandSourceBit(VCMD_TRIGGER);
    EXPECT_EQ(letters(w->sources & ~trigger), c.sources) << c.word;
    // The trigger bit is compared with the allow-list of the trigger lines instead of a letter in
    // the table. A word added to one of the two places and not to the other fails here.
    EXPECT_EQ((w->sources & trigger) != 0, VTriggerLine::IsCommandAllowed(c.word)) << c.word;
  }
}

TEST_F(SessionDeviceWordsTest, RefusalsNameTheSource) {
  EXPECT_EQ(Run("ini a.b 1", VCMD_NETWORK), "** 'ini a.b 1' may not be run from a network\n");
  EXPECT_EQ(Run("track load x", VCMD_SCRIPT), "** 'track load x' may not be run from a script\n");
  EXPECT_EQ(Run("sound reverb 2", VCMD_SCRIPT), "Set sound reverb to 2\n");
  EXPECT_EQ(Run("echo hi", VCMD_NETWORK), "hi");
  // "safety bad" from the network: the mask word is refused, the scene's
  // check runs.
  EXPECT_EQ(Run("safety bad", VCMD_NETWORK).find("** 'safety bad' may not be run from a network\n"), 0u);
}

TEST_F(SessionDeviceWordsTest, IniRoundTripsInsideTheWorkingFolder) {
  std::filesystem::create_directories("cfg");
  // A dollar sign in the value stands for a blank, as a blank would end the argument: "two$words"
  // is stored as "two words". A dollar sign alone stores an empty value, which could not be typed
  // otherwise.
  EXPECT_EQ(Run("ini cfg/test.ini car.name two$words"), "ini: set car.name=two words in cfg/test.ini\n");
  EXPECT_EQ(Run("ini cfg/test.ini car.empty $"), "ini: set car.empty= in cfg/test.ini\n");
  EXPECT_EQ(Run("ini cfg/test.ini car.n 42"), "ini: set car.n=42 in cfg/test.ini\n");
  {
    // A new object reads the file from disk, so this checks what was written and that the later
    // lines kept the entries of the earlier ones.
    QInfo back("cfg/test.ini");
    ASSERT_TRUE(back.FileExists());
    EXPECT_STREQ(back.GetStringDirect("car.name", "?"), "two words");
    // The default "?" separates the two cases: a missing key would return it, a key stored with an
    // empty value returns "".
    EXPECT_STREQ(back.GetStringDirect("car.empty", "?"), "");
    EXPECT_EQ(back.GetInt("car.n", 0), 42);
  }
  // Paths that leave the working folder, or names that only contain
  // ".ini", are refused and write nothing.
  for (const char* line : {"ini ../out.ini a b", "ini /tmp/sd_out.ini a b", "ini cfg/x.ini.txt a b",
                           "ini cfg/../../out.ini a b"}) {
    EXPECT_NE(Run(line).find("is not an .ini file inside the working folder"), std::string::npos) << line;
  }
  // Covers two of the lines: "cfg/../../out.ini" goes into cfg, back out and one level further up,
  // so it names the same file as "../out.ini".
  EXPECT_FALSE(std::filesystem::exists("../out.ini"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/sd_out.ini"));
  EXPECT_FALSE(std::filesystem::exists("cfg/x.ini.txt"));
}

TEST_F(SessionDeviceWordsTest, IniLeavesAnUnreadableFileAlone) {
  // A folder of that name cannot be read as a tree.
  std::filesystem::create_directories("dir.ini");
  EXPECT_EQ(Run("ini dir.ini a b"), "ini: can't read 'dir.ini'; not changed\n");
  EXPECT_TRUE(std::filesystem::is_directory("dir.ini"));
  // Permission bits do not stop root, so the locked file below could be read and the expected
  // refusal would not come. The folder case above has already run by then.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  testkit::WriteFile("locked.ini", "keep\n{\n  me=1\n}\n");
  ::chmod("locked.ini", 0);
  EXPECT_EQ(Run("ini locked.ini a b"), "ini: can't read 'locked.ini'; not changed\n");
  ::chmod("locked.ini", 0644);
  // Read after the permissions are restored, since the test itself could not open the file before
  // that.
  EXPECT_EQ(testkit::ReadFile("locked.ini"), "keep\n{\n  me=1\n}\n");
}

TEST_F(SessionDeviceWordsTest, OptimizeDofWithNothingToDoLeavesTheFileByteForByte) {
  // Works on a copy, so the model in the source tree stays as it is.
  std::filesystem::copy_file(std::string(VT_SOURCE_DIR) + "/data/tracks/ringwood/road.dof", "road.dof");
  // The first pass may find something; the second finds nothing.
  Run("optimize_dof road.dof");
  // No temporary file may be left beside the model after the word is done.
  EXPECT_FALSE(std::filesystem::exists("road.dof.tmp"));
  // The reference is taken after the first pass and not from the original, because that pass is
  // allowed to change the file.
  const std::vector<uint8_t> before = testkit::ReadFileBytes("road.dof");
  // Guards the comparison below: two empty reads would also count as equal.
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(Run("optimize_dof road.dof"),
            "0 indices equalized, 0 vertices, 0 bursts and 0 materials removed.\n");
  EXPECT_EQ(testkit::ReadFileBytes("road.dof"), before);
  // Outside the working folder, or not a model: refused, nothing written.
  EXPECT_EQ(Run("optimize_dof ../road.dof"), "Could not open '../road.dof'\n");
  testkit::WriteFile("bad.dof", "not a model");
  EXPECT_EQ(Run("optimize_dof bad.dof"), "Could not import 'bad.dof'\n");
  EXPECT_EQ(testkit::ReadFile("bad.dof"), "not a model");
}

TEST_F(SessionDeviceWordsTest, AnalyseWritesTheReportAndOpensIt) {
  AddFocusCar();
  // The version and the rate are part of the expected text, so a change to either in the program
  // needs this line changed too.
  const std::string head = "Vorta Analysis\n==============\n\nVorta (v0.8.27) running at 1000Hz\n\n";
  // "all" gives both sections, dampers before wheels. A name that is not known, such as "other",
  // still writes a report with just the head and opens it.
  const struct {
    const char* word;
    std::string text;
  } cases[] = {
      {"all", head + "Damper analysis\n\nD-report\n\nWheels analysis\n\nW-report\n\n"},
      {"dampers", head + "Damper analysis\n\nD-report\n\n"},
      {"wheels", head + "Wheels analysis\n\nW-report\n\n"},
      {"other", head},
  };
  for (const auto& c : cases) {
    g_sdOpened.clear();
    // The joined string lives until the end of this statement, so the pointer stays valid for the
    // whole run of the word.
    Run((std::string("analyse ") + c.word).c_str());
    // The whole file is compared, so this also shows that a report replaces the one before it: the
    // shorter "dampers" text follows "all" into the same file.
    EXPECT_EQ(testkit::ReadFile(VCommandDevice::ANALYSE_FILE), c.text) << c.word;
    ASSERT_EQ(g_sdOpened.size(), 1u) << c.word;
    EXPECT_EQ(g_sdOpened[0], VCommandDevice::ANALYSE_FILE);
  }
  // A report that cannot be written says so and opens nothing.
  VCommandDevice::SetAnalyseFile("nofolder/analyse.txt");
  g_sdOpened.clear();
  EXPECT_EQ(Run("analyse all"), "Can't open analysis file (nofolder/analyse.txt)");
  EXPECT_TRUE(g_sdOpened.empty());
}

TEST_F(SessionDeviceWordsTest, EditScriptOpensOnlyExistingFiles) {
  testkit::WriteFile("data/tracks/sdtrack/go.vex", "echo hi\n");
  Run("edit script data/tracks/sdtrack/go.vex");
  Run("edit script track go.vex");
  // The missing file is reported and not passed on to the viewer, which leaves two opened files
  // for three lines.
  EXPECT_EQ(Run("edit script track gone.vex").find("File "), 0u);
  ASSERT_EQ(g_sdOpened.size(), 2u);
  EXPECT_EQ(g_sdOpened[0], "data/tracks/sdtrack/go.vex");
  // The track form hands over a full path, while the plain form above passes the path as it was
  // typed.
  EXPECT_EQ(g_sdOpened[1], (std::filesystem::current_path() / "data/tracks/sdtrack/go.vex").string());
}

// Without a program to open documents (no xdg-open) the commands that open
// one say where the file is, on the console and in a message.
TEST_F(SessionDeviceWordsTest, AFileNoViewerOpensIsNamedWithItsFullPathOnTheConsoleAndInAMessage) {
  g_sdViewer = false;
  AddFocusCar();
  testkit::WriteFile("data/tracks/sdtrack/go.vex", "echo hi\n");
  const std::string cwd = std::filesystem::current_path().string();
  // The message names the full path even where the line gave a relative one, so the expected texts
  // start from the working folder.
  const struct {
    const char* line;
    std::string path;
  } cases[] = {
      {"analyse dampers", cwd + "/" + VCommandDevice::ANALYSE_FILE},
      {"edit script data/tracks/sdtrack/go.vex", cwd + "/data/tracks/sdtrack/go.vex"},
      {"edit script track go.vex", cwd + "/data/tracks/sdtrack/go.vex"},
  };
  for (const auto& c : cases) {
    g_sdBoxes.clear();
    EXPECT_EQ(Run(c.line), "No viewer could open " + c.path + "\n") << c.line;
    ASSERT_EQ(g_sdBoxes.size(), 1u) << c.line;
    // The box carries the same sentence as the console, but without the line break.
    EXPECT_EQ(g_sdBoxes[0], "Notice|No viewer could open " + c.path);
  }
  // With a viewer nothing is said.
  g_sdViewer = true;
  g_sdBoxes.clear();
  EXPECT_EQ(Run("analyse dampers"), "");
  EXPECT_TRUE(g_sdBoxes.empty());
}

TEST_F(SessionDeviceWordsTest, GhostWordsUseTheCurrentSet) {
  VGhostSet set;
  VGhostSet::SetCurrent(&set);
  Run("ghost hide");
  EXPECT_FALSE(set.GetPlayback()->IsVisible());
  Run("ghost show");
  EXPECT_TRUE(set.GetPlayback()->IsVisible());
  // No name: reported, the folder is still made.
  EXPECT_EQ(Run("ghost save"), "** Need filename.\n");
  EXPECT_TRUE(std::filesystem::is_directory("data/tracks/sdtrack/ghosts"));
  // A name with path parts is refused, so a ghost cannot be written outside the ghosts folder of
  // the track.
  EXPECT_EQ(Run("ghost save ../../x").find("** Bad ghost name"), 0u);
  EXPECT_EQ(Run("ghost save heat1"), "Ghost file saved in track's ghosts directory.\n");
  // The word adds the ending itself: "heat1" is saved as heat1.ghost, and loading takes the bare
  // name as well.
  EXPECT_TRUE(std::filesystem::exists("data/tracks/sdtrack/ghosts/heat1.ghost"));
  EXPECT_EQ(Run("ghost load heat1"), "");
}

TEST_F(SessionDeviceWordsTest, SplineMoveOffTheRoadMovesNothing) {
  AddFocusCar();
  // Builds a straight road 10 units wide, x from -5 to 5, with cross lines at z 0, 10, 20 and 30.
  VSplineLine line;
  line.left[0] = -5;
  line.right[0] = 5;
  for (int i = 0; i < 4; i++) {
    line.left[2] = line.right[2] = 10.0f * float(i);
    track.spline.AddLine(line);
  }
  track.spline.BuildAll();
  // Far outside the road in both x and z, so no piece of the spline lies under the car. The car is
  // still needed: without one the reply would be "No focus car."
  car->position = DVector3(500, 0, 500);
  EXPECT_EQ(Run("spline move 1.5"), "No current spline.\n");
  // The heights started at 0, so a move by 1.5 applied to one of the lines would show here.
  for (int i = 0; i < track.spline.GetLineCount(); i++)
    EXPECT_EQ(track.spline.GetLines()[i].left[1], 0.0f) << i;
}

TEST_F(SessionDeviceWordsTest, FailedTrackLoadKeepsTheCurrentTrack) {
  // The manager and the scene are both asked for the track, so a load that replaced it in one of
  // them before failing would be noticed.
  VTrack* before = manager->GetCurrentTrack();
  Run("track load nosuch");
  // An existing folder given by its full path is no track name and must not take the place of the
  // current one either.
  Run("track load /etc");
  EXPECT_EQ(manager->GetCurrentTrack(), before);
  EXPECT_EQ(manager->GetScene()->GetTrack(), &track);
}

TEST_F(SessionDeviceWordsTest, TypedSamplesAreKeptBoundedAndReleased) {
  // More runs than can be kept: 40 lines leave 16 samples. For this word a file that does not
  // exist counts as well.
  for (int i = 0; i < 40; i++) Run("playwav nothere.wav");
  EXPECT_EQ(VCommandSession::GetSampleCount(), 16);
  // "sampleplay " keeps only samples that loaded.
  Run("sampleplay nothere.wav");
  EXPECT_EQ(VCommandSession::GetSampleCount(), 16);
  VCommandSession::ReleaseSamples();
  EXPECT_EQ(VCommandSession::GetSampleCount(), 0);
}

TEST_F(SessionDeviceWordsTest, WaitBlocksForTheExpression) {
  // The steady clock is not moved by changes of the system time, so the measured span cannot
  // shrink during the wait.
  const auto t0 = std::chrono::steady_clock::now();
  Run("wait 20+30");
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  // The stopwatch counts whole milliseconds.
  EXPECT_GE(ms.count(), 45);
  // A negative time comes back as 0 and is not taken as a very long wait.
  EXPECT_EQ(VCommandDevice::Wait(-5), 0);
}
