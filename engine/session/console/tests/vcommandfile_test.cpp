// Command files: where a name leads, the lines as ExecCommand gets them
// (carriage returns, comments, over-long lines), files inside files and
// the nesting limit, what each source may reach, the session events and the
// generic controls.
#include <engine/session/execcommand.h>
#include <engine/session/vcommandfile.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscriptloader.h>
#include <engine/track/vtrack.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

std::string g_cmdConsole;
// Holds one "line|source" entry per recorded call, in the order they ran, so tests can check order
// and source together.
std::vector<std::string> g_lines;

void CmdPrint(const char* text) {
  g_cmdConsole += text;
}

// "echo " and "volume " write down what they got and from where.
void CmdRecord(const VCommandCall& call) {
  g_lines.push_back(std::string(call.line) + "|" + VCommandWords::SourceName(call.source));
}

// Gives each test a manager with a track and recording handlers for two command words. The members
// are destroyed in reverse order, so the manager goes before the track its scene points to, and
// the temporary folder goes last.
class VCommandFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_cmdConsole.clear();
    g_lines.clear();
    // The word table is global, so it is put back to its defaults before the two recording
    // handlers replace the real ones.
    VCommandWords::ResetDefaults();
    VManager::SetConsolePrintHook(CmdPrint);
    testkit::WriteFile("vorta.ini", "");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    manager->GetScene()->SetTrack(&track);
    ASSERT_TRUE(VCommandWords::SetHandler("echo ", CmdRecord));
    ASSERT_TRUE(VCommandWords::SetHandler("volume ", CmdRecord));
    std::filesystem::create_directories("data/scripts");
    // Cleared a second time so that text printed while the manager was created does not count in a
    // test's console checks.
    g_cmdConsole.clear();
  }
  void TearDown() override {
    // The manager goes while the print hook is still in place; the hook and the word table are
    // global and must not leak into the next test.
    manager.reset();
    VManager::SetConsolePrintHook(nullptr);
    VCommandWords::ResetDefaults();
  }
  static void Script(const char* name, const std::string& text) {
    testkit::WriteFile(std::string("data/scripts/") + name + ".vex", text);
  }
  static std::vector<std::string> Lines(std::initializer_list<const char*> l) {
    std::vector<std::string> out;
    // The suffix makes each comparison also prove that the line reached its handler with the
    // command file source, not the source that started the file.
    for (const char* s : l) out.push_back(std::string(s) + "|command file");
    return out;
  }

  testkit::TempDir dir{true};
  VTrack track;
  std::unique_ptr<VManager> manager;
};

}  // namespace

// The same name exists in both places at first, so the first run proves that a file in the working
// folder wins; removing it shows the fallback to data/scripts with ".vex" added.
TEST_F(VCommandFileTest, NameIsAFileOrLooksUpTheScriptsFolder) {
  Script("lights", "echo from scripts\n");
  testkit::WriteFile("lights", "echo from the working folder\n");
  VScriptFile("lights", false);
  EXPECT_EQ(g_lines, Lines({"echo from the working folder"}));
  g_lines.clear();
  std::filesystem::remove("lights");
  VScriptFile("lights", false);
  EXPECT_EQ(g_lines, Lines({"echo from scripts"}));
  // Only the scripts folder with ".vex": no other search.
  g_lines.clear();
  testkit::WriteFile("data/scripts/plain", "echo no\n");
  ReportCapture reports;
  VScriptFile("plain", false);
  EXPECT_TRUE(g_lines.empty());
  EXPECT_TRUE(reports.Warned("VScriptFile(); can't find script 'plain'"));
  EXPECT_EQ(g_cmdConsole, "Can't find script 'plain'\n");
}

TEST_F(VCommandFileTest, MissingFileIsSilentForEventsAndReportedForRun) {
  ReportCapture reports;
  // The second argument asks for silence about a missing file. Events pass through the same quiet
  // path, as most sessions need not have a file for each event, while a typed run must tell the
  // user.
  VScriptFile("onlap", true);
  VCommandFile::Event("onlap");
  EXPECT_EQ(reports.Total(), 0);
  EXPECT_EQ(g_cmdConsole, "");
  ExecCommand("run nothere", VCMD_CONSOLE);
  EXPECT_TRUE(reports.Warned("VScriptFile(); can't find script 'nothere'"));
  EXPECT_EQ(g_cmdConsole, "Can't find script 'nothere'\n");
}

// Both files hold the same commands and differ in line ends, so equal results prove that the
// carriage return is stripped before a handler sees the line. The first file also ends without a
// newline, and its last command must still run.
TEST_F(VCommandFileTest, CarriageReturnsCommentsAndEmptyLines) {
  Script("lf", "echo a\n; a comment\n* another\n\nvolume 100abc\necho last");
  Script("crlf", "echo a\r\n; a comment\r\n* another\r\n\r\nvolume 100abc\r\necho last\r\n");
  ReportCapture reports;
  VScriptFile("lf", false);
  const auto lf = g_lines;
  g_lines.clear();
  VScriptFile("crlf", false);
  EXPECT_EQ(g_lines, lf);
  EXPECT_EQ(lf, Lines({"echo a", "volume 100abc", "echo last"}));
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  EXPECT_EQ(g_cmdConsole, "");
}

TEST_F(VCommandFileTest, CommentEmptyLineAndPauseTogglesOnce) {
  Script("p", "; stop the clock\n\npause\n");
  ReportCapture reports;
  // Compared with the state before, not with a fixed value: a pause line carried out twice would
  // end where it began and fail the check.
  const bool paused = manager->IsPaused();
  VScriptFile("p", false);
  EXPECT_NE(manager->IsPaused(), paused);
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  EXPECT_EQ(g_cmdConsole, "");
}

TEST_F(VCommandFileTest, UnknownLinesAreReportedOneByOneAndTheFileGoesOn) {
  Script("bad", "nonsense one\necho between\nnonsense two\n");
  ReportCapture reports;
  VScriptFile("bad", false);
  // Only the middle line has a handler that records, so its presence shows that an unknown line
  // does not end the file.
  EXPECT_EQ(g_lines, Lines({"echo between"}));
  EXPECT_EQ(reports.Count("** Did not understand 'nonsense"), 2);
}

TEST_F(VCommandFileTest, OverLongLineIsCutAndItsRestDropped) {
  // The runner reads at most 1023 bytes of a line; the rest must not come
  // back as a command of its own.
  std::string longLine = "echo " + std::string(1200, 'x') + "echo tail";
  Script("long", longLine + "\necho next\n");
  ReportCapture reports;
  VScriptFile("long", false);
  ASSERT_EQ(g_lines.size(), 2u);
  // ExecCommand keeps the first 256 characters.
  EXPECT_EQ(g_lines[0], longLine.substr(0, 256) + "|command file");
  EXPECT_EQ(g_lines[1], "echo next|command file");
  EXPECT_EQ(reports.Total(), 0) << reports.All();
}

// A nested file runs to its end before the caller's next line, so the numbers come out in order.
// The depth must be back at 0 afterwards, or later files would start nearer the limit.
TEST_F(VCommandFileTest, RunInsideAFileRunsTheOtherFileFirst) {
  Script("outer", "echo 1\nrun inner\necho 4\n");
  Script("inner", "echo 2\nrun innermost\n");
  Script("innermost", "echo 3\n");
  VScriptFile("outer", false);
  EXPECT_EQ(g_lines, Lines({"echo 1", "echo 2", "echo 3", "echo 4"}));
  EXPECT_EQ(VCommandFile::GetDepth(), 0);
}

TEST_F(VCommandFileTest, AFileThatRunsItselfIsRefusedAndChainsStopAtTheDepthLimit) {
  Script("loop", "echo round\nrun loop\nrun loop\necho after\n");
  Script("a", "echo a\nrun b\n");
  Script("b", "echo b\nrun a\n");
  ReportCapture reports;
  VScriptFile("loop", false);
  // Both inner runs are refused, yet the file goes on to its last line: a refusal skips one line
  // and does not end the caller.
  EXPECT_EQ(g_lines, Lines({"echo round", "echo after"}));
  EXPECT_EQ(reports.Count("VScriptFile(); 'loop' runs itself; not run again"), 2);
  g_lines.clear();
  VScriptFile("a", false);
  // The check covers every file still running, not just the innermost: b asks for a, which is two
  // levels up, and is refused.
  EXPECT_EQ(g_lines, Lines({"echo a", "echo b"}));
  EXPECT_EQ(reports.Count("'a' runs itself"), 1);
  EXPECT_EQ(VCommandFile::GetDepth(), 0);
  // A chain of different files ends at the depth limit.
  for (int i = 0; i < 20; i++)
    Script(("c" + std::to_string(i)).c_str(),
           "echo " + std::to_string(i) + "\nrun c" + std::to_string(i + 1) + "\n");
  g_lines.clear();
  VScriptFile("c0", false);
  // With a limit of 16, c0 to c15 each echo their number and c16 is refused, giving 16 lines. The
  // files go up to c19, so the chain ends at the limit and not at a missing file.
  EXPECT_EQ(int(g_lines.size()), VCommandFile::MAX_DEPTH);
  EXPECT_EQ(reports.Count("command files nested deeper than 16; 'c16' not run"), 1);
  EXPECT_EQ(VCommandFile::GetDepth(), 0);
  // The next file runs normally.
  g_lines.clear();
  Script("ok", "echo fine\n");
  VScriptFile("ok", false);
  EXPECT_EQ(g_lines, Lines({"echo fine"}));
}

TEST_F(VCommandFileTest, WhatEachSourceMayReach) {
  // The verdict rests on the name and the source alone; no file of these names is needed. Two dots
  // are refused as a path part but allowed inside a name, as in "x..y", and backslashes and drive
  // letters count as path syntax on each platform.
  const struct {
    const char* name;
    VCommandSource source;
    bool reachable;
  } cases[] = {
      {"laps", VCMD_FILE, true},
      {"events/laps", VCMD_FILE, true},
      {"../vorta", VCMD_FILE, false},
      {"a/../../b", VCMD_FILE, false},
      {"/etc/passwd", VCMD_FILE, false},
      {"\\share\\x", VCMD_FILE, false},
      {"c:\\sims\\x", VCMD_FILE, false},
      {"bad\x01name", VCMD_SCRIPT, false},
      {"..", VCMD_NETWORK, false},
      {"x..y", VCMD_TRIGGER, true},
      {"", VCMD_FILE, false},
      // The operator and the engine name any file.
      {"/tmp/x.vex", VCMD_CONSOLE, true},
      {"../x", VCMD_ENGINE, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VCommandFile::IsReachable(c.name, c.source), c.reachable) << c.name << " from " << c.source;

  // From a file, an existing path is not taken as it is: the name stays in
  // the scripts folder.
  testkit::WriteFile("other.vex", "echo outside\n");
  // The name exists in the working folder and in the scripts folder with different text, so the
  // echoed line tells which one was run.
  testkit::WriteFile("secret", "echo secret\n");
  Script("secret", "echo scripts folder\n");
  Script("caller", "run secret\nrun ../other\n");
  ReportCapture reports;
  VScriptFile("caller", false);
  EXPECT_EQ(g_lines, Lines({"echo scripts folder"}));
  EXPECT_TRUE(reports.Warned("script '../other' may not be run from a command file"));
  char path[64];
  // The same name resolves in two ways: the console gets the existing file as it is, a command
  // file gets the scripts folder.
  EXPECT_TRUE(VCommandFile::Resolve("secret", VCMD_CONSOLE, path, sizeof(path)));
  EXPECT_STREQ(path, "secret");
  EXPECT_TRUE(VCommandFile::Resolve("secret", VCMD_FILE, path, sizeof(path)));
  EXPECT_STREQ(path, "data/scripts/secret.vex");
  // The full path would take 13 + 80 + 4 = 97 characters and does not fit the 64-byte buffer.
  // Resolve must fail and leave an empty string, not a cut path that could name another file.
  EXPECT_FALSE(VCommandFile::Resolve(std::string(80, 'n').c_str(), VCMD_FILE, path, sizeof(path)));
  EXPECT_STREQ(path, "");
}

TEST_F(VCommandFileTest, RunIsClosedToTriggerLinesScriptsAndPeers) {
  Script("x", "echo ran\n");
  for (VCommandSource s : {VCMD_TRIGGER, VCMD_SCRIPT, VCMD_NETWORK}) {
    ReportCapture reports;
    ExecCommand("run x", s);
    EXPECT_TRUE(g_lines.empty()) << VCommandWords::SourceName(s);
  }
  // Run from the console, the same file works, so the empty results above come from the source and
  // not from a bad script. The recorded line still carries the command file source.
  ExecCommand("run x", VCMD_CONSOLE);
  EXPECT_EQ(g_lines, Lines({"echo ran"}));
}

namespace {

// Stands in for the script manager and keeps the names given to RunScript in order. They are
// copied into strings, so the checks do not depend on how long the caller's pointers live.
struct RecordingTarget : VScriptLoader::Target {
  std::vector<std::string> ran;
  void AddList(int) override {}
  bool AddScript(int, const char*, const void*) override { return true; }
  bool Compile(const char*, const char*) override { return true; }
  bool RunScript(const char* f) override {
    ran.push_back(f);
    return true;
  }
  void RemoveAllScripts() override {}
  void RemoveScripts(const void*) override {}
  const char* GetErrorText() const override { return ""; }
};

}  // namespace

TEST_F(VCommandFileTest, RunWithACompiledScriptGoesToTheScriptManager) {
  {
    ReportCapture reports;
    // No target is set yet, so the run must end in an error report instead of a call through null.
    ExecCommand("run hello.vcx", VCMD_CONSOLE);
    EXPECT_TRUE(reports.Erred("no script manager to run 'hello.vcx'"));
  }
  RecordingTarget target;
  VScriptLoader::SetTarget(&target);
  ExecCommand("run data/x.vcx", VCMD_CONSOLE);
  // The reach rule for command files covers compiled scripts too: y.vcx is passed on under the
  // name as written, without the scripts folder, and ../z.vcx never gets to the target.
  Script("c", "run y.vcx\nrun ../z.vcx\n");
  ReportCapture reports;
  VScriptFile("c", false);
  // The target is a local object and the loader keeps only its address, so it is cleared before
  // the test ends.
  VScriptLoader::SetTarget(nullptr);
  EXPECT_EQ(target.ran, (std::vector<std::string>{"data/x.vcx", "y.vcx"}));
  EXPECT_TRUE(reports.Warned("'../z.vcx' may not be run from a command file"));
}

TEST_F(VCommandFileTest, RaceEventsRunTheirFilesAtTheirMoments) {
  VRaceHooks hooks;
  VCommandFile::FillRaceHooks(&hooks);
  VRace::SetHooks(&hooks);
  Script("onreset", "echo onreset\n");
  Script("postreset", "echo postreset\n");
  Script("on_allfinished", "echo all finished\n");
  Script("onlap", "echo lap\n");
  ExecCommand("reset", VCMD_CONSOLE);
  // The order matters: onreset runs before the race and scene are reset, postreset after them.
  EXPECT_EQ(g_lines, Lines({"echo onreset", "echo postreset"}));
  g_lines.clear();
  manager->GetRace()->StartEvent();  // a session start resets through the manager
  EXPECT_EQ(g_lines, Lines({"echo onreset", "echo postreset"}));
  g_lines.clear();
  manager->GetRace()->AllCarsFinished();
  // Calls the filled hook directly, which checks the link from event name to file without having
  // to drive a lap.
  hooks.event("onlap");
  hooks.event("onrestart");  // no file: nothing
  EXPECT_EQ(g_lines, Lines({"echo all finished", "echo lap"}));
  // VRace was given the address of a local, so the hooks are taken back before it goes out of
  // scope.
  VRace::SetHooks(nullptr);
}

namespace {

// Values are indexed by control type, which must stay below 40. Waiting for a release returns at
// once and sets the value to 0, so a second pass sees the control as let go.
struct FakeControls : VCommandFile::Controls {
  float values[40] = {};
  std::vector<int> released;
  float GetValue(int type) override { return values[type]; }
  void WaitForRelease(int type) override {
    released.push_back(type);
    values[type] = 0;
  }
};

}  // namespace

TEST_F(VCommandFileTest, GenericControlsRunTheirFileOncePerPress) {
  for (int n = 1; n <= 6; n++)
    Script(("ongeneric" + std::to_string(n)).c_str(), "echo g" + std::to_string(n) + "\n");
  FakeControls controls;
  // Types 28 to 33 stand for generic controls 1 to 6, so type 33 runs ongeneric6. Types 27 and 34
  // are set as well to prove both ends of the range, and -0.5 shows that a negative value counts
  // as a press.
  controls.values[28] = 1;     // generic 1
  controls.values[33] = -0.5;  // generic 6
  controls.values[27] = 1;     // not a generic control
  controls.values[34] = 1;
  VCommandFile::RunGenericControls(&controls);
  EXPECT_EQ(g_lines, Lines({"echo g1", "echo g6"}));
  EXPECT_EQ(controls.released, (std::vector<int>{28, 33}));
  g_lines.clear();
  VCommandFile::RunGenericControls(&controls);  // still held: read as 0
  EXPECT_TRUE(g_lines.empty());
  // A null controls object must be accepted and do nothing.
  VCommandFile::RunGenericControls(nullptr);
}

TEST_F(VCommandFileTest, TextRunsLikeAFile) {
  const std::string text = "echo a\r\n;c\r\necho b";
  // The length is passed along, so the last line ends with the buffer and needs no newline.
  VCommandFile::RunText(text.data(), int(text.size()));
  EXPECT_EQ(g_lines, Lines({"echo a", "echo b"}));
}
