// Every example of the writers' page data/scripts/language.md runs as it is
// written. A "```vsx" block is a whole script: it compiles and runs in the
// engine's script manager, and what it prints with qdbg is what its
// "# prints: ..." comments say, in order. A block with a "# refused" line
// must not compile (each "# message: ..." is a whole line of the compiler's
// message); one with "# stops" compiles and stops with a runtime error. A
// "```vsx file=<name>" block is a worked script shown whole: it must equal
// data/scripts/examples/<name> (the race tests run those).
#include <engine/script/qscriptvirtualmachine.h>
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
  EXPECT_EQ(worked, 3);
}

TEST(VScriptDocs_LanguagePage, LinksTheReferenceAndTheReadmeLinksThePage) {
  const std::string page = Page("language.md");
  EXPECT_NE(page.find("(functions.md)"), std::string::npos);
  EXPECT_NE(page.find("doc scriptfuncs"), std::string::npos);
  const std::string readme = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/README.md");
  EXPECT_NE(readme.find("data/scripts/language.md"), std::string::npos);
  EXPECT_NE(readme.find("data/scripts/functions.md"), std::string::npos);
}
