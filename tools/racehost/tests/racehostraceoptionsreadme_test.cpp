// README's table of the race's options holds every option the race form
// takes, each as the parser takes it.
#include <racehost/racehostrace.h>
#include <testkit/files.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RaceHostRaceOptionsReadme, EveryOptionTheRaceTakesIsInTheReadmesTable) {
  const std::string readme = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/README.md");
  const struct {
    const char* option;
    const char* value;  // nullptr: the option takes none
  } cases[] = {{"--laps", "2"},        {"--cars", "3"},         {"--track", "ringwood"},
               {"--car", "sample"},    {"--headless", nullptr}, {"--window", nullptr},
               {"--out", "out"},       {"--size", "640x480"},   {"--time-limit", "5"},
               {"--splash", "s.tga"},  {"--first-frames", "2"}, {"--frames", "10"},
               {"--wall-limit", "60"}, {"--host", "25000"},     {"--join", "127.0.0.1:25000"}};
  for (const auto& c : cases) {
    std::vector<std::string> words{c.option};
    if (c.value) words.push_back(c.value);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    RaceHostRaceOptions o;
    o.track = "ringwood";
    o.car = "sample";
    std::string error;
    EXPECT_TRUE(ParseRaceHostRaceOptions(int(argv.size()), argv.data(), &o, &error))
        << c.option << ": " << error;
    const std::string shown = std::string("`") + c.option + (c.value ? " " : "`");
    EXPECT_NE(readme.find(shown), std::string::npos) << c.option;
  }
  // The window is the default; of the two the last one given counts.
  std::string a = "--headless", b = "--window";
  char* both[] = {a.data(), b.data()};
  RaceHostRaceOptions o;
  o.track = "ringwood";
  o.car = "sample";
  std::string error;
  ASSERT_TRUE(ParseRaceHostRaceOptions(2, both, &o, &error)) << error;
  EXPECT_FALSE(o.headless);
}

// README's table of the race's keys names the console's key (the keys
// end-to-end test presses it), and the page no longer sends a user to a
// console no program opens.
TEST(RaceHostRaceOptionsReadme, TheKeysTableNamesTheConsoleKey) {
  const std::string readme = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/README.md");
  EXPECT_NE(readme.find("\n| ` (backquote) | opens the engine console's input line"), std::string::npos);
  EXPECT_NE(readme.find("press `\n(backquote), type `doc scriptfuncs` and Enter"), std::string::npos);
  EXPECT_EQ(readme.find("has no\nconsole key"), std::string::npos);
  EXPECT_EQ(readme.find("No program opens the console"), std::string::npos);
}
