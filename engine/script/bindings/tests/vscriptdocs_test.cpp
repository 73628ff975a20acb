// The script language's reference files: written from the function
// descriptions and the manager's type registry, byte for byte, and the
// console words that write them.
#include <engine/script/vscriptdocs.h>
#include <engine/script/vscriptloadertarget.h>
#include <engine/script/vscriptmanager.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscriptloader.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Searches again one character past the last hit, so matches that share characters count too: "aa"
// is found twice in "aaa". An empty search text would match at each position, so callers pass a
// real one.
size_t DocsCount(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Filled by the print hook, a lambda without captures. It appends, so the test clears this before
// each command to see that command's output alone.
std::string g_docsConsole;

}  // namespace

TEST(VScriptDocs, FunctionEntriesAsTheDescriptionsGiveThem) {
  testkit::TempDir dir(true);
  VScriptManager mgr;
  // An existing longer file is replaced whole.
  testkit::WriteFile("scriptfuncs.txt", std::string(200000, 'x'));
  ASSERT_TRUE(VScriptWriteFunctionDocs("scriptfuncs.txt", mgr.GetTypes()));
  const std::string text = testkit::ReadFile("scriptfuncs.txt");
  // Eleven x in a row can only be left over from the old 200000-byte content, as they would be if
  // the writer overwrote the start without cutting off the rest.
  EXPECT_EQ(text.find('x' + std::string(10, 'x')), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // Seven built-ins and 79 engine functions; the built-ins first.
  EXPECT_EQ(DocsCount(text, "Comment:\n"), 86u);
  EXPECT_EQ(text.compare(0, 24, "open (file) at (string)\n"), 0) << text.substr(0, 80);
  // An entry without a "Returns:" part has its call form directly followed by "Comment:", so a
  // result printed for "set color" would break the match. The leading blank line ties the match to
  // the start of an entry.
  const char* entries[] = {
      "\n\nget (vcar) pos\nReturns:\nfloat[3]\nComment:\nReturns position for given car.\n\n",
      "\n\nget generic model (int) of (vcar)\nReturns:\nvcarmodel\nComment:\nGet generic model of car.\n\n",
      "\n\npaint (string) at (int[2])\nComment:\nPaints text at given xy coordinates. Be sure that you use "
      "this "
      "function ONLY in the paint-tick.\n\n",
      "\n\nset color (float[4])\nComment:\nSet paint-color (for painting text for example).\n\n",
      "\n\nsimtime\nReturns:\n",
      "\n\nscale motion (float)\nComment:\nScale motion.\n\n",
  };
  for (const char* e : entries) EXPECT_NE(text.find(e), std::string::npos) << e;
  // Engine functions in ascending id order: the bodies (1..3) before the
  // cars (1001..) before the motion platform (5001), which ends the file.
  EXPECT_LT(text.find("get pbody id (int)"), text.find("get car (int)"));
  const std::string last = "scale motion (float)\nComment:\nScale motion.\n\n";
  EXPECT_EQ(text.compare(text.size() - last.size(), last.size(), last), 0);
}

// Dots in a pattern become spaces and each "$" takes the next parameter's type name in brackets. A
// size of 0 or 1 prints the bare name, a larger one is added: {10002, 4} gives "(float[4])",
// {10004, 1} gives "(string)".
TEST(VScriptDocs, CallFormsAndTypeEntries) {
  VScriptManager mgr;
  const QScriptTypeRegistry* t = mgr.GetTypes();
  EXPECT_STREQ(VScriptCallForm("simtime", {}, t).cstr(), "simtime");
  EXPECT_STREQ(VScriptCallForm("set.color.$", {{10002, 4}}, t).cstr(), "set color (float[4])");
  EXPECT_STREQ(VScriptCallForm("a.$.b.$", {{10003, 0}, {10004, 1}}, t).cstr(), "a (int) b (string)");
  // An id the registry does not hold has no name; a "$" without its
  // parameter stays.
  EXPECT_STREQ(VScriptCallForm("x.$.$", {{777, 2}}, t).cstr(), "x ([2]) $");

  testkit::TempDir dir(true);
  ASSERT_TRUE(VScriptWriteTypeDocs("scripttypes.txt", t));
  const std::string text = testkit::ReadFile("scripttypes.txt");
  EXPECT_EQ(text.compare(0, 51, "pbody\nSharing allowed:\nNo\nComment:\nPhysics body.\n\n\n"), 0)
      << text.substr(0, 60);
  const std::string last = "file\nSharing allowed:\nNo\nComment:\nRead and Write from/to a file.\n\n\n";
  // The subtraction below is unsigned: for a shorter text it would wrap to a huge position and
  // compare would throw instead of failing the check.
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.compare(text.size() - last.size(), last.size(), last), 0);
  EXPECT_EQ(DocsCount(text, "\nSharing allowed:\n"), 10u);
  // Of the ten types just these three, the basic ones looked up below, may be shared.
  EXPECT_EQ(DocsCount(text, "\nSharing allowed:\nYes\n"), 3u);
  for (const char* basic : {"\n\n\nfloat\nSharing allowed:\nYes\n", "\n\n\nint\nSharing allowed:\nYes\n",
                            "\n\n\nstring\nSharing allowed:\nYes\n"})
    EXPECT_NE(text.find(basic), std::string::npos) << basic;
}

TEST(VScriptDocs, TheWordsReportGeneratedOnlyForAWrittenFile) {
  testkit::TempDir dir(true);
  VScriptManager mgr;
  VScriptLoaderTarget target(&mgr);
  VScriptLoader::SetTarget(&target);
  VCommandWords::ResetDefaults();
  VManager::SetConsolePrintHook([](const char* t) { g_docsConsole += t; });
  testkit::WriteFile("vorta.ini", "");
  VManager manager(0);
  ASSERT_TRUE(manager.Create());
  struct {
    const char* line;
    const char* file;
  } words[] = {{"doc scriptfuncs", "scriptfuncs.txt"}, {"doc scripttypes", "scripttypes.txt"}};
  // Each word runs twice: first with nothing in the way, then with a folder where its file should
  // go. The success message ends without a line break, the failure message with one.
  for (const auto& w : words) {
    SCOPED_TRACE(w.line);
    g_docsConsole.clear();
    ExecCommand(w.line, VCMD_CONSOLE);
    EXPECT_EQ(g_docsConsole, std::string("Generated ") + w.file + ".");
    EXPECT_GT(std::filesystem::file_size(w.file), 100u);
    // A file that cannot be created: a folder of that name.
    std::filesystem::remove(w.file);
    // A folder cannot be opened as a file for writing, whatever rights the user running the test
    // has.
    std::filesystem::create_directory(w.file);
    g_docsConsole.clear();
    ExecCommand(w.line, VCMD_CONSOLE);
    EXPECT_EQ(g_docsConsole, std::string("Can't write ") + w.file + ".\n");
  }
  // The writers do not create a missing folder: they return false and leave nothing behind.
  EXPECT_FALSE(VScriptWriteFunctionDocs("nodir/scriptfuncs.txt", mgr.GetTypes()));
  EXPECT_FALSE(VScriptWriteTypeDocs("nodir/scripttypes.txt", mgr.GetTypes()));
  EXPECT_FALSE(std::filesystem::exists("nodir"));
  VManager::SetConsolePrintHook(nullptr);
  // The target is a local of this test and the loader's pointer to it is static, so it is taken
  // back before the target goes out of scope.
  VScriptLoader::SetTarget(nullptr);
  VCommandWords::ResetDefaults();
}
