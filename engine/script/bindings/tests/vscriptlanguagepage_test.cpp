// Every example of the writers' page data/scripts/language.md runs as it is
// written. A "```vsx" block is a whole script: it compiles and runs in the
// engine's script manager, and what it prints with qdbg is what its
// "# prints: ..." comments say, in order. A block with a "# refused" line
// must not compile (each "# message: ..." is a whole line of the compiler's
// message); one with "# stops" compiles and stops with a runtime error. A
// "```vsx file=<name>" block is a worked script shown whole: it must equal
// data/scripts/examples/<name> (the race tests run those).
#include <engine/script/qscriptbuiltins.h>
#include <engine/script/qscriptvirtualmachine.h>
#include <engine/script/vscriptfunctions.h>
#include <engine/script/vscriptmanager.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/scriptbindrig.h"

namespace {

struct Example {
  int line = 0;  // of the opening fence
  std::string file;
  std::string source;
};

std::vector<Example> Examples(const std::string& page) {
  std::vector<Example> out;
  std::istringstream in(page);
  std::string text;
  Example* open = nullptr;
  for (int line = 1; std::getline(in, text); line++) {
    if (open) {
      if (text == "```")
        open = nullptr;
      else
        open->source += text + "\n";
    } else if (text.rfind("```vsx", 0) == 0) {
      out.push_back(Example{line, "", ""});
      open = &out.back();
      const size_t at = text.find("file=");
      if (at != std::string::npos) open->file = text.substr(at + 5);
    }
  }
  return out;
}

// The texts after each marker ("# prints: "), in order.
std::vector<std::string> Marked(const std::string& source, const std::string& marker) {
  std::vector<std::string> out;
  std::istringstream in(source);
  std::string text;
  while (std::getline(in, text)) {
    const size_t at = text.find(marker);
    if (at != std::string::npos) out.push_back(text.substr(at + marker.size()));
  }
  return out;
}

std::string Page(const std::string& name) {
  return testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/scripts/" + name);
}

}  // namespace

TEST(VScriptDocs_LanguagePage, EveryExampleRunsAsWritten) {
  const std::vector<Example> examples = Examples(Page("language.md"));
  // The examples' files go below data/scripts/files of a folder of the test's own.
  testkit::TempDir work(true);
  std::filesystem::create_directories("data/scripts");
  ASSERT_GE(examples.size(), 20u);
  int worked = 0;
  for (const Example& ex : examples) {
    SCOPED_TRACE("language.md line " + std::to_string(ex.line) + ":\n" + ex.source);
    if (!ex.file.empty()) {
      EXPECT_EQ(ex.source, Page("examples/" + ex.file));
      worked++;
      continue;
    }
    const bool refused = ex.source.find("# refused") != std::string::npos;
    const bool stops = ex.source.find("# stops") != std::string::npos;
    ScriptBindRig rig;
    rig.mgr.AddList(VScriptManager::KIND_PHYSICS);
    ReportCapture reports;
    VScriptEntry* e = rig.Add(VScriptManager::KIND_PHYSICS, ex.source, nullptr, "example");
    if (refused) {
      EXPECT_EQ(e, nullptr);
      // The page quotes whole lines, with the example's file named as its
      // writer would see it ("example.vsx").
      std::string got = rig.mgr.GetCompileMessage().cstr();
      const std::string folder = rig.dir.path().string() + "/";
      for (size_t at = got.find(folder); at != std::string::npos; at = got.find(folder, at))
        got.erase(at, folder.size());
      const std::vector<std::string> wanted = Marked(ex.source, "# message: ");
      EXPECT_FALSE(wanted.empty());
      for (const std::string& m : wanted)
        EXPECT_NE(("\n" + got).find("\n" + m + "\n"), std::string::npos)
            << "wanted: " << m << "\ngot: " << got;
      continue;
    }
    ASSERT_NE(e, nullptr) << rig.mgr.GetCompileMessage().cstr();
    // Passes until the script ends (a script that waits is ticked on).
    for (int t = 1; t <= 5000 && e->state == QSCRIPT_INTERRUPTED; t++)
      rig.Tick(VScriptManager::KIND_PHYSICS, t);
    if (stops) {
      EXPECT_EQ(e->state, QSCRIPT_RUNTIME_ERROR);
      EXPECT_TRUE(reports.Warned("Runtime error")) << reports.All();
    } else {
      EXPECT_EQ(e->state, QSCRIPT_FINISHED) << reports.All();
      EXPECT_EQ(reports.Total(), 0) << reports.All();
    }
    std::vector<std::string> printed;
    for (std::string d : reports.Debug()) {
      while (!d.empty() && d.back() == '\n') d.pop_back();
      printed.push_back(d);
    }
    EXPECT_EQ(printed, Marked(ex.source, "# prints: "));
  }
  EXPECT_EQ(worked, 4);
}

TEST(VScriptDocs_LanguagePage, LinksTheReferenceAndTheReadmeLinksThePage) {
  const std::string page = Page("language.md");
  EXPECT_NE(page.find("(functions.md)"), std::string::npos);
  EXPECT_NE(page.find("doc scriptfuncs"), std::string::npos);
  const std::string readme = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/README.md");
  EXPECT_NE(readme.find("data/scripts/language.md"), std::string::npos);
  EXPECT_NE(readme.find("data/scripts/functions.md"), std::string::npos);
}

// The page's sentences on where output goes, how files are written, how
// stops are reported and what a missing font does, each held to what the
// engine does. (The run-once list, the timing lines and the lap counter
// need a loaded track: VScriptCallbacks; a picture that is no picture needs
// the display: VScriptPainterGL.)
TEST(VScriptDocs_LanguagePage, ItsSentencesHoldToTheBehaviour) {
  const std::string flat = FlatScriptPage("language.md");
  auto says = [&](const std::string& sentence) {
    EXPECT_NE(flat.find(sentence), std::string::npos) << "the page no longer says: " << sentence;
  };
  testkit::TempDir work(true);
  std::filesystem::create_directories("data/scripts");

  // qdbg: standard error, never QLOG.txt (which takes the warnings).
  says("`qdbg` prints a text to standard error, the terminal the program was started from");
  says("it does not go into the program's log `QLOG.txt`");
  {
    ScriptBindRig rig;
    rig.mgr.AddList(VScriptManager::KIND_PHYSICS);
    ::testing::internal::CaptureStderr();
    VScriptEntry* e = rig.Add(VScriptManager::KIND_PHYSICS, "qdbg \"debug line 7271\\n\"\n");
    rig.Tick(VScriptManager::KIND_PHYSICS, 1);
    EXPECT_EQ(rig.Build("int $a = $missing7272\n", "broken"), "");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(e, nullptr);
    EXPECT_NE(err.find("debug line 7271"), std::string::npos) << err;
    const std::string log = testkit::ReadFile("QLOG.txt");
    EXPECT_EQ(log.find("debug line 7271"), std::string::npos) << log;
    EXPECT_NE(log.find("$missing7272"), std::string::npos) << log;
  }

  // Joining text: an int on either side of a text, a float only on its
  // right; comparing takes the text on the left.
  says("A float is joined to text only with the text on its left.");
  says("An int may stand on either side: on the left of a text it gives its digits followed by the text");
  says(
      "`\"12\" == 12` compares (a string equals an int written in digits alone), but `12 == \"12\"`, an int "
      "on the left, is refused.");
  {
    ScriptBindRig rig;
    rig.mgr.AddList(VScriptManager::KIND_PHYSICS);
    ReportCapture reports;
    ASSERT_NE(rig.Add(VScriptManager::KIND_PHYSICS,
                      "int $n = 2\nkeep $n + \" laps\"\nkeep \"lap \" + $n + \" of 3\"\nfloat $f = 2.5\n"
                      "keep \"at \" + $f\nkeep \"12\" == $n + 10\n"),
              nullptr)
        << rig.mgr.GetCompileMessage().cstr();
    rig.Tick(VScriptManager::KIND_PHYSICS, 1);
    EXPECT_EQ(rig.Kept(), "'2 laps', 'lap 2 of 3', 'at 2.500000', 1");
    for (const char* refused : {"float $f = 2.5\nstring $s = $f + \" km/h\"\n", "int $b = 12 == \"12\"\n"}) {
      EXPECT_EQ(rig.Build(refused, "refused"), "") << refused;
      EXPECT_EQ(std::string(rig.mgr.GetCompileMessage().cstr()).find("ERROR : Can't convert types."), 0u)
          << rig.mgr.GetCompileMessage().cstr();
    }
  }

  // A string continued over a line end keeps the line break, and the lines
  // after it keep their numbers in messages and runtime stops.
  says(
      "a backslash at the end of a line inside a string continues the string (and the statement) on the next "
      "line, with the line break kept in the text.");
  says(
      "Messages name lines as the file counts them: the line after a string continued over two lines is line "
      "3.");
  {
    ScriptBindRig rig;
    rig.mgr.AddList(VScriptManager::KIND_PHYSICS);
    ReportCapture reports;
    ASSERT_NE(rig.Add(VScriptManager::KIND_PHYSICS,
                      "string $two = \"one\\\ntwo\" + \"!\"\nkeep $two\nint $v[2]\nint $i = 2\n$v[$i] = 1\n",
                      nullptr, "cont"),
              nullptr)
        << rig.mgr.GetCompileMessage().cstr();
    rig.Tick(VScriptManager::KIND_PHYSICS, 1);
    EXPECT_EQ(rig.Kept(), "'one\ntwo!'");
    EXPECT_EQ(reports.Count("cont.vsx' line 6."), 1) << reports.All();
    EXPECT_EQ(rig.Build("string $two = \"one\\\ntwo\"\nint $a = $missing\n", "contbroken"), "");
    EXPECT_NE(std::string(rig.mgr.GetCompileMessage().cstr()).find(" line 3 in "), std::string::npos)
        << rig.mgr.GetCompileMessage().cstr();
  }

  // A write that would pass the cap goes whole; the file ends with a whole line.
  says("A write goes in whole or not at all: one that would take a file past its cap is dropped");
  says("the file ends with the last write that fitted, never inside a line, and the log says so once");
  {
    ScriptBindRig rig;
    rig.mgr.SetWriteLimits(20, 0);
    rig.mgr.AddList(VScriptManager::KIND_PHYSICS);
    ReportCapture reports;
    ASSERT_NE(rig.Add(VScriptManager::KIND_PHYSICS,
                      "file $f\nopen $f at \"laps.txt\"\nint $i = 0\nwhile $i < 5 do $i++ {\n"
                      "  write (\"lap \" + $i) + \"\\n\" in $f\n}\nwrite \"x\" in $f\n"),
              nullptr);
    rig.Tick(VScriptManager::KIND_PHYSICS, 1);
    EXPECT_EQ(testkit::ReadFile("data/scripts/files/laps.txt"), "lap 0\nlap 1\nlap 2\n");
    EXPECT_EQ(reports.Count("the most for one file"), 1) << reports.All();
  }

  // "open" on an open file closes it first.
  says("and `open` on a variable that holds an open file closes that file first");
  {
    ScriptBindRig rig;
    rig.mgr.AddList(VScriptManager::KIND_PHYSICS);
    ReportCapture reports;
    VScriptEntry* e = rig.Add(VScriptManager::KIND_PHYSICS,
                              "file $f\nwhile 1 {\n  open $f at \"pass.txt\"\n  write \"pass\" in $f\n"
                              "  interrupt\n}\n");
    ASSERT_NE(e, nullptr);
    for (int t = 1; t <= 100; t++) rig.Tick(VScriptManager::KIND_PHYSICS, t);
    EXPECT_EQ(e->state, QSCRIPT_INTERRUPTED);
    EXPECT_EQ(e->vm->GetFiles()->OpenCount(), 1);
    EXPECT_EQ(reports.Total(), 0) << reports.All();
  }

  // A stopped script is reported once for each copy that stops: a car's
  // script once for each car.
  says("the engine reports the stop once for each script that stops");
  says("three cars that stop in the same loop give three reports of the same file and line");
  {
    ScriptBindRig rig;
    rig.mgr.SetStepLimit(1000);
    rig.mgr.AddList(VScriptManager::KIND_PHYSICS);
    const std::string compiled = rig.Build("int $n = 0\nwhile 1 {\n  $n++\n}\n", "spin");
    ASSERT_FALSE(compiled.empty());
    int cars[3] = {};
    for (int& car : cars)
      ASSERT_NE(rig.mgr.AddScript(VScriptManager::KIND_PHYSICS, compiled.c_str(), &car), nullptr);
    ReportCapture reports;
    for (int t = 1; t <= 10; t++) rig.Tick(VScriptManager::KIND_PHYSICS, t);
    EXPECT_EQ(reports.Count("step limit reached"), 3) << reports.All();
    EXPECT_EQ(reports.Count("spin.vsx' line 3."), 3) << reports.All();
  }

  // A font that cannot be loaded: reported once, with the script's file and line.
  says(
      "A font that cannot be loaded (no texture font `din14.dtf` of that name) leaves the current font as it "
      "was");
  says("the log says so once, with the script's file and line, however often the script asks for it");
  {
    ScriptBindRig rig;
    rig.mgr.AddList(VScriptManager::KIND_PAINT);
    ReportCapture reports;
    ASSERT_NE(
        rig.Add(VScriptManager::KIND_PAINT, "int $a = 1\nset font \"data/fonts/nosuch\"\n", nullptr, "hud"),
        nullptr);
    for (int t = 1; t <= 20; t++) rig.Tick(VScriptManager::KIND_PAINT, t);
    EXPECT_EQ(reports.Count("set.font.$: Font 'data/fonts/nosuch' can't be loaded"), 1) << reports.All();
    EXPECT_EQ(reports.Count("hud.vsx' line 2."), 1) << reports.All();
    EXPECT_EQ(reports.Total(), 1) << reports.All();
  }
}

// The reference's own section: no function gives laps, lap times or places
// (the table has no such word), and the lap detector it shows is the worked
// one, which compiles against the engine's table (the race tests run it in
// a race: RaceHostLapCounter, and along the sample road: VScriptCallbacks).
TEST(VScriptDocs_FunctionsPage, SaysNoFunctionGivesLapsAndShowsTheLapDetector) {
  EXPECT_EQ(
      ScriptPageLacks(
          "functions.md",
          {"No function gives a car's laps, its lap times or its place in the race: the last section "
           "says how a script tells them.",
           "No engine function gives a car's laps, its lap times or its place in the race: a script tells "
           "them from where the car is, with `get $car pos`, `timeline $i pos` and `simtime`.",
           "`timeline $i pos` gives one end of the race's timing line $i (its \"from\" point), not its "
           "middle.",
           "counts the local car's laps and prints each lap's time as the race times it: the first "
           "crossing of the finish line, just after the start, begins lap 1, and each lap ends at a "
           "crossing that comes after the first split line."}),
      std::vector<std::string>{});
  qstring pattern, comment;
  QScriptTypeSize result;
  std::vector<QScriptTypeSize> params;
  std::vector<std::string> patterns;
  for (int id : VScriptFunctionIds())
    if (VScriptDescribeFunction(id, &pattern, &result, &params, &comment)) patterns.push_back(pattern.cstr());
  for (int id = QSCRIPT_BUILTIN_FIRST - 1; id <= QSCRIPT_BUILTIN_LAST; id++)
    if (QScriptDescribeBuiltInFunction(id, &pattern, &result, &params, &comment))
      patterns.push_back(pattern.cstr());
  EXPECT_EQ(patterns.size(), size_t(VSCRIPT_FUNCTION_COUNT) + 7);
  for (const std::string& p : patterns)
    for (const char* word : {"lap", "place", "rank", "standing"})
      EXPECT_EQ(p.find(word), std::string::npos) << p;

  const std::vector<Example> examples = Examples(Page("functions.md"));
  ASSERT_EQ(examples.size(), 1u);
  EXPECT_EQ(examples[0].file, "lap_counter.vsx");
  EXPECT_EQ(examples[0].source, Page("examples/lap_counter.vsx"));
  testkit::TempDir work(true);
  ScriptBindRig rig;
  EXPECT_NE(rig.Build(examples[0].source, "lap_counter"), "") << rig.mgr.GetCompileMessage().cstr();
}
