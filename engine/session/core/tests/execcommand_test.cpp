// The console command language: the line's cut and comments, byte-exact
// matching of whole-line and prefix words, the three passes with and
// without manager and track, the not-understood report, the sources each
// word may be run from, and the queue that hands trigger-line commands to
// the main thread.
#include <engine/session/execcommand.h>
#include <engine/session/vcommandqueue.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtriggerline.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// The hooks are plain functions without captures, so what they receive is gathered in globals,
// which SetUp empties before each test.
std::string g_execConsole;
std::vector<std::string> g_calls;
std::vector<std::string> g_network;

void Print(const char* text) {
  g_execConsole += text;
}

// A handler that writes down the word, the arguments and the source.
void Record(const VCommandCall& call) {
  // For example, "volume 100abc" typed at the console is noted as "volume |100abc|console"; the
  // blank belongs to the word.
  g_calls.push_back(std::string(call.word->text) + "|" + call.args + "|" +
                    VCommandWords::SourceName(call.source));
}

class ExecCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_execConsole.clear();
    g_calls.clear();
    g_network.clear();
    // The word table is shared by the process, and handlers or sources changed by one test would
    // otherwise reach the next.
    VCommandWords::ResetDefaults();
    VManager::SetConsolePrintHook(Print);
    SetCommandNetworkOutput([](const char* t) { g_network.push_back(t); });
  }
  void TearDown() override {
    manager.reset();
    VManager::SetConsolePrintHook(nullptr);
    SetCommandNetworkOutput(nullptr);
    VCommandWords::ResetDefaults();
  }
  // A created manager; with a track the third pass runs.
  void MakeManager(bool withTrack) {
    testkit::WriteFile("vorta.ini", "");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    if (withTrack) manager->GetScene()->SetTrack(&track);
    // Drops whatever creating the manager printed, so that tests compare only their own output.
    g_execConsole.clear();
  }
  // Pass 0 leaves the pass open, which is enough for a word like "pause"; a word whose text needs
  // a certain pass names it. A failed ASSERT leaves only this helper, not the calling test.
  void Hook(const char* word, int pass = 0) { ASSERT_TRUE(VCommandWords::SetHandler(word, Record, pass)); }

  testkit::TempDir dir{true};
  // Declared before the manager so that it outlives it, since the scene is given a pointer to this
  // member.
  VTrack track;
  std::unique_ptr<VManager> manager;
};

}  // namespace

TEST_F(ExecCommandTest, TableHoldsEveryWordOnceInPassLetterOrder) {
  // Adding or removing a word means changing this number.
  EXPECT_EQ(VCommandWords::Count(), 195);
  int lastPass = 0;
  char lastLetter = 0;
  for (int i = 0; i < VCommandWords::Count(); i++) {
    const VCommandWord& w = VCommandWords::Get(i);
    ASSERT_GE(w.pass, lastPass) << w.text;
    // Letters are compared within one pass only, because they start over with the next.
    if (w.pass == lastPass) {
      EXPECT_GE(w.Letter(), lastLetter) << w.text;
    }
    lastPass = w.pass;
    lastLetter = w.Letter();
    for (int j = 0; j < i; j++) {
      // The same text may stand in two different passes, but not twice in one.
      if (VCommandWords::Get(j).pass == w.pass) {
        EXPECT_STRNE(VCommandWords::Get(j).text, w.text);
      }
    }
  }
  // Words whose third-pass match lets the letter go on.
  for (const char* w : {"wingangle ", "wireframe on", "wireframe off", "suspstifffactor ", "suspdampfactor "})
    EXPECT_TRUE(VCommandWords::Find(w, 3)->continues) << w;
  EXPECT_FALSE(VCommandWords::Find("pause", 3)->continues);
  // The prefix word ends in a blank and takes the rest of the line as its argument; "safety bad"
  // has to be the whole line. The two share a start and live in different passes.
  EXPECT_EQ(VCommandWords::Find("safety ", 2)->kind, VCommandWord::PREFIX);
  EXPECT_EQ(VCommandWords::Find("safety bad", 3)->kind, VCommandWord::WHOLE);
  EXPECT_EQ(VCommandWords::Find("hide names")->kind, VCommandWord::SUB);
  EXPECT_EQ(VCommandWords::Find("nosuchword"), nullptr);
}

TEST_F(ExecCommandTest, LinesMatchByteExactly) {
  MakeManager(true);
  Hook("pause");
  Hook("volume ");
  Hook("exit");
  Hook("anicmd");
  // A whole word must equal the complete line, so a different case or a blank at either end fails.
  // A prefix word has to be there in full, its own blank included: "volume" alone does not match
  // "volume ", while "exit" has no blank and takes "now" from "exitnow".
  const struct {
    const char* line;
    const char* call;  // null: not understood
  } cases[] = {
      {"pause", "pause||console"},
      {"Pause", nullptr},
      {" pause", nullptr},
      {"pause ", nullptr},
      {"volume 100abc", "volume |100abc|console"},
      {"volume", nullptr},
      {"exitnow", "exit|now|console"},  // a prefix word without a blank
      {"anicmd3 open", "anicmd|3 open|console"},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    g_execConsole.clear();
    ExecCommand(c.line, VCMD_CONSOLE);
    if (c.call) {
      // An ASSERT, because the next line would index an empty vector.
      ASSERT_EQ(g_calls.size(), 1u) << c.line;
      EXPECT_EQ(g_calls[0], c.call);
      EXPECT_EQ(g_execConsole, "");
    } else {
      EXPECT_TRUE(g_calls.empty()) << c.line;
      EXPECT_EQ(g_execConsole, std::string("** Did not understand '") + c.line + "'");
    }
  }
}

TEST_F(ExecCommandTest, CommentsAndEmptyLinesDoNothingAndLongLinesAreCut) {
  MakeManager(true);
  Hook("echo ");
  ReportCapture rc;
  // A line that starts with ";" or "*" is a comment, even when a valid word follows. Empty and
  // null lines are just as silent, in the console and in the log.
  for (const char* line : {"", ";pause", "* anything", ";"}) ExecCommand(line, VCMD_FILE);
  ExecCommand(nullptr, VCMD_FILE);
  EXPECT_EQ(g_execConsole, "");
  EXPECT_EQ(rc.Total(), 0);

  // "echo " has 5 characters, so 5 + 251 = 256 fills the limit exactly.
  const std::string exact = "echo " + std::string(251, 'x');  // 256 characters: whole
  ExecCommand(exact.c_str(), VCMD_CONSOLE);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], "echo |" + std::string(251, 'x') + "|console");
  const std::string longer = "echo " + std::string(295, 'y');  // 300: the first 256 count
  ExecCommand(longer.c_str(), VCMD_CONSOLE);
  // Of the 295 argument characters 256 - 5 = 251 are left, and the cut line still runs.
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1], "echo |" + std::string(251, 'y') + "|console");
}

TEST_F(ExecCommandTest, NotUnderstoodShowsAtMostFortyCharacters) {
  MakeManager(true);
  ReportCapture rc;
  const std::string line = "zz" + std::string(58, 'q');  // 60 characters
  ExecCommand(line.c_str(), VCMD_CONSOLE);
  // The first 40 of the 60 characters are "zz" and 38 times "q"; the console and the log show the
  // same text.
  const std::string shown = "** Did not understand '" + line.substr(0, 40) + "'";
  EXPECT_EQ(g_execConsole, shown);
  EXPECT_TRUE(rc.Warned(shown));
}

TEST_F(ExecCommandTest, PassesDependOnManagerAndTrack) {
  // No manager: the first pass only, reported in the log.
  Hook("control race", 2);
  {
    ReportCapture rc;
    ExecCommand("ping", VCMD_CONSOLE);
    // "ping" is a first-pass word, so it works without a manager; it goes to the network output
    // with a line end added.
    EXPECT_EQ(g_network, std::vector<std::string>{"ping\n"});
    ExecCommand("control race", VCMD_CONSOLE);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(rc.Warned("** Did not understand 'control race'"));
  }
  // A manager without a track: passes 1 and 2; "pause" is not understood.
  MakeManager(false);
  ExecCommand("control race", VCMD_CONSOLE);
  EXPECT_EQ(g_calls, std::vector<std::string>{"control race||console"});
  // The state is remembered rather than assumed, so the test holds whichever way a new manager
  // starts.
  const bool paused = manager->IsPaused();
  ExecCommand("pause", VCMD_CONSOLE);
  EXPECT_EQ(g_execConsole, "** Did not understand 'pause'");
  EXPECT_EQ(manager->IsPaused(), paused);
  ExecCommand("ping", VCMD_CONSOLE);
  // One ping came from before the manager and one from after it.
  EXPECT_EQ(g_network.size(), 2u);
  // With a track: "pause" toggles the pause, twice back to where it was.
  manager->GetScene()->SetTrack(&track);
  g_execConsole.clear();
  ExecCommand("pause", VCMD_CONSOLE);
  EXPECT_NE(manager->IsPaused(), paused);
  ExecCommand("pause", VCMD_CONSOLE);
  EXPECT_EQ(manager->IsPaused(), paused);
  EXPECT_EQ(g_execConsole, "");
}

TEST_F(ExecCommandTest, SafetyBadActsInTheSecondAndThirdPass) {
  MakeManager(true);
  // Only the second-pass word gets the recording handler. "safety bad" in the third pass keeps its
  // default one, so a single call is recorded while the console text and the car's flag show that
  // the third pass ran as well.
  Hook("safety ", 2);
  auto* car = new VSceneCar();
  manager->GetScene()->AddCar(car);
  ExecCommand("safety bad", VCMD_CONSOLE);
  // The second pass reads "safety " with its argument, the third the whole
  // word, which flags every car.
  EXPECT_EQ(g_calls, std::vector<std::string>{"safety |bad|console"});
  EXPECT_EQ(g_execConsole, "VScene:Safety bad.\n");
  // Masked, so that other race flags on the car do not matter.
  EXPECT_EQ(car->raceFlags & VSceneCar::RACE_FLAG_CAR_PROBLEM, VSceneCar::RACE_FLAG_CAR_PROBLEM);
}

// "hide" and "show" are not words by themselves: each permitted combination is its own table
// entry, and a line with another second word is reported as not understood.
TEST_F(ExecCommandTest, HideAndShowTakeOnlyTheirSubWords) {
  MakeManager(true);
  Hook("hide names");
  Hook("show names");
  Hook("show motion_state");
  ExecCommand("hide names", VCMD_CONSOLE);
  ExecCommand("show names", VCMD_CONSOLE);
  ExecCommand("show motion_state", VCMD_CONSOLE);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"hide names||console", "show names||console",
                                               "show motion_state||console"}));
  EXPECT_EQ(g_execConsole, "");
  ExecCommand("hide everything", VCMD_CONSOLE);
  EXPECT_EQ(g_execConsole, "** Did not understand 'hide everything'");
}

TEST_F(ExecCommandTest, ThirdPassWordsThatContinueLetTheLetterGoOn) {
  MakeManager(true);
  Hook("wireframe on");
  Hook("wait ");
  // "wait " shares its first letter with "wireframe on". Neither line may reach the other's
  // handler, and a continuing word must still count as understood once the rest of its letter has
  // been searched.
  ExecCommand("wireframe on", VCMD_CONSOLE);
  ExecCommand("wait 5", VCMD_CONSOLE);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"wireframe on||console", "wait |5|console"}));
  EXPECT_EQ(g_execConsole, "");
  // A word whose family is not built yet is known but not available.
  VCommandWords::SetHandler("edit tod", nullptr);
  ExecCommand("edit tod", VCMD_CONSOLE);
  EXPECT_EQ(g_execConsole, "** 'edit tod' is not available\n");
}

// The rows are the default permissions: "rain " is open to the five sources tried, "grip " is
// closed to scripts and the network, and "ini " is closed to trigger lines but open to the engine.
// A refused line must not call its handler.
TEST_F(ExecCommandTest, EachSourceReachesOnlyTheWordsItMayRun) {
  MakeManager(true);
  for (const char* w : {"rain ", "grip ", "ini ", "trigger lights", "exit"}) Hook(w);
  const struct {
    const char* line;
    VCommandSource source;
    bool runs;
  } cases[] = {
      {"rain 0.5", VCMD_CONSOLE, true},  {"rain 0.5", VCMD_FILE, true},
      {"rain 0.5", VCMD_TRIGGER, true},  {"rain 0.5", VCMD_SCRIPT, true},
      {"rain 0.5", VCMD_NETWORK, true},  {"grip 0.5", VCMD_SCRIPT, false},
      {"grip 0.5", VCMD_NETWORK, false}, {"ini a.b=1", VCMD_TRIGGER, false},
      {"ini a.b=1", VCMD_ENGINE, true},  {"trigger lights", VCMD_TRIGGER, true},
      {"exit", VCMD_NETWORK, false},     {"exit", VCMD_SCRIPT, false},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    g_execConsole.clear();
    // Made anew for each row, so the count of 1 below belongs to this line alone.
    ReportCapture rc;
    ExecCommand(c.line, c.source);
    EXPECT_EQ(g_calls.size(), c.runs ? 1u : 0u) << c.line << " from " << VCommandWords::SourceName(c.source);
    if (!c.runs) {
      // The refusal quotes the line with its argument and names the source, and it ends the line,
      // unlike the not-understood report.
      EXPECT_EQ(g_execConsole, std::string("** '") + c.line + "' may not be run from a " +
                                   VCommandWords::SourceName(c.source) + "\n");
      EXPECT_EQ(rc.Count("may not be run"), 1);
    }
  }
  // "ping" is open to scripts and network peers.
  ExecCommand("ping", VCMD_NETWORK);
  ExecCommand("ping", VCMD_SCRIPT);
  EXPECT_EQ(g_network.size(), 2u);
  // A family may open or close a word on purpose.
  ASSERT_TRUE(VCommandWords::SetSources("rain ", VCommandSourceBit(VCMD_SCRIPT)));
  g_calls.clear();
  ExecCommand("rain 1", VCMD_SCRIPT);
  ExecCommand("rain 1", VCMD_CONSOLE);
  EXPECT_EQ(g_calls, std::vector<std::string>{"rain |1|script"});
}

TEST_F(ExecCommandTest, TriggerLineCommandsWaitForTheFrame) {
  MakeManager(true);
  Hook("rain ");
  VCommandQueue* queue = manager->GetCommandQueue();
  ASSERT_NE(queue, nullptr);
  // Creating the manager makes its queue the sink for all trigger lines.
  EXPECT_EQ(VTriggerLine::GetCommandSink(), queue);
  VTriggerLine line(DVector3(0, 0, -5), DVector3(0, 0, 5));
  line.SetCommand("rain 0.7");
  // The line runs along z at x = 0, from -5 to 5, and the move from x = -1 to x = 1 crosses it at
  // the origin.
  EXPECT_TRUE(line.Check(DVector3(-1, 0, 0), DVector3(1, 0, 0)));
  EXPECT_TRUE(g_calls.empty()) << "the step only queues";
  EXPECT_EQ(queue->GetCount(), 1);
  // The result is the number of lines run; only now does the handler see the command, with its
  // source kept.
  EXPECT_EQ(queue->Run(), 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"rain |0.7|trigger line"});
  // A full queue drops and says so when it runs.
  for (int i = 0; i < VCommandQueue::MAX_LINES + 3; i++) queue->Post("rain 1", VCMD_TRIGGER);
  // The capture starts after the posts, so the warning has to come from Run(). Of MAX_LINES + 3
  // lines the queue keeps MAX_LINES and counts 3 as dropped.
  ReportCapture rc;
  EXPECT_EQ(queue->Run(), VCommandQueue::MAX_LINES);
  EXPECT_TRUE(rc.Warned("3 command lines of the simulation step dropped"));
  manager.reset();
  // The sink must go with the manager, or a trigger line crossed later would post into a destroyed
  // queue.
  EXPECT_EQ(VTriggerLine::GetCommandSink(), nullptr);
}
