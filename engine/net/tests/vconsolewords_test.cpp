// The console's own words: "console disable" clears the output bit so that
// later prints are dropped, "console enable" sets it and says so.
#include <engine/net/vconsole.h>
#include <engine/session/vcommandwords.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

namespace {

// Looks the word up in the command table and calls its handler directly with VCMD_CONSOLE. A
// failed ASSERT returns from this helper alone, so the calling test goes on.
void ConsoleWordRun(const char* word) {
  const VCommandWord* w = VCommandWords::Find(word, 3);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->handler, nullptr) << word;
  VCommandCall call{word, "", VCMD_CONSOLE, w};
  w->handler(call);
}

}  // namespace

TEST(VConsoleWords, DisableDropsOutputAndEnableSaysSo) {
  testkit::TempDir dir{true};
  std::filesystem::create_directories("data/dump");
  VCommandWords::ResetDefaults();
  InstallConsoleWords();
  VConsoleNetSettings net;
  net.open = false;
  auto con = std::make_unique<VConsole>(0, 200, 480, 200, 10, 0, "", 26000, 26002, "",
                                        VConsole::ENABLED | VConsole::PAINT, net);
  // The call built by ConsoleWordRun names no console, so the test first makes sure that this one
  // is current.
  ASSERT_EQ(VConsole::Current(), con.get());
  con->Printf("before\n");
  ConsoleWordRun("console disable");
  EXPECT_FALSE(con->IsEnabled());
  con->Printf("dropped\n");
  ConsoleWordRun("console enable");
  EXPECT_TRUE(con->IsEnabled());
  bool said = false;
  for (int i = 0; i < con->GetLineCount(); i++) {
    // 16 is the length of "Console enabled.", so whatever follows it on the line is ignored.
    said = said || std::strncmp(con->GetLine(i), "Console enabled.", 16) == 0;
    EXPECT_EQ(std::strstr(con->GetLine(i), "dropped"), nullptr);
  }
  EXPECT_TRUE(said);
  con.reset();
  VCommandWords::ResetDefaults();
}

TEST(VConsoleWords, ReadmeListsEveryNetworkWord) {
  VCommandWords::ResetDefaults();
  InstallConsoleWords();
  const std::string expected = NetworkWordsText();
  // Without this check an empty table would match an empty list in the README.
  ASSERT_NE(expected.find("\"ping\""), std::string::npos);
  const std::string readme = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/README.md");
  const std::string begin = "<!-- network words: build/tools/list_network_words -->\n";
  const std::string end = "<!-- end of network words -->";
  const size_t a = readme.find(begin);
  ASSERT_NE(a, std::string::npos) << "README has no list of the network words";
  const size_t b = readme.find(end, a);
  ASSERT_NE(b, std::string::npos);
  // The begin marker includes its line break: with a = 100, a marker of 55 characters and b = 400,
  // the 245 characters from 155 on must match exactly.
  EXPECT_EQ(readme.substr(a + begin.size(), b - a - begin.size()), expected)
      << "README's network words differ from the table; its list is:\n"
      << expected;
}
