// The replay form's options and the race's wall-clock limit: what is read,
// and the refusals of a missing file, a bad list of moments, a bad size,
// an unknown word and a limit out of range.
#include <racehost/racehostrace.h>
#include <racehost/racehostreplay.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The pointers go into the caller's own strings, hence the reference: `args` must outlive the
// result, and adding or changing a string in between can leave them dangling.
std::vector<char*> Args(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return argv;
}

}  // namespace

TEST(RaceHostReplayOptions, TheFileAndTheOptionsAreRead) {
  // The replay file is the one word that belongs to no option. The moments are given out of order
  // here so that the check at the end can tell sorting from mere reading.
  std::vector<std::string> args = {"out/race/race.rpl", "--headless", "--out",           "o", "--size",
                                   "320x240",           "--at",       "30000,5000,10000"};
  std::vector<char*> argv = Args(args);
  RaceHostReplayOptions o;
  std::string error;
  ASSERT_TRUE(ParseRaceHostReplayOptions(int(argv.size()), argv.data(), &o, &error)) << error;
  EXPECT_EQ(o.file, "out/race/race.rpl");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.out, "o");
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 240);
  // 30000,5000,10000 is read as 5000, 10000, 30000: the parser sorts the moments, so the list's
  // order on the command line doesn't matter.
  EXPECT_EQ(o.moments, (std::vector<int>{5000, 10000, 30000})) << "in the race's order";
}

TEST(RaceHostReplayOptions, BadOptionsAreRefusedWithTheReason) {
  // The missing file is reported both for no words at all and for an option alone. The other cases
  // name a file first, so that their own fault is the one reported.
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{}, "replay needs a replay file"},
      {{"--headless"}, "replay needs a replay file"},
      {{"r.rpl", "--at"}, "--at needs a list of ms"},
      {{"r.rpl", "--at", "1,,2"}, "--at: '1,,2' is not a list of ms"},
      {{"r.rpl", "--at", "-5"}, "--at: '-5' is not a list of ms"},
      {{"r.rpl", "--size", "320x240x2"}, "--size: '320x240x2' is not WIDTHxHEIGHT"},
      {{"r.rpl", "--fast"}, "unknown option '--fast'"},
  };
  for (const auto& c : cases) {
    // The table is const and the parser takes writable pointers, so the words are copied before
    // `Args` points into them.
    std::vector<std::string> args = c.args;
    std::vector<char*> argv = Args(args);
    RaceHostReplayOptions o;
    std::string error;
    EXPECT_FALSE(ParseRaceHostReplayOptions(int(argv.size()), argv.data(), &o, &error)) << c.reason;
    EXPECT_EQ(error, c.reason);
  }
}

TEST(RaceHostReplayOptions, TheRacesWallClockLimitIsRead) {
  // Both ends of the range are tried from inside and outside: 86400 is taken, 86401 and 0 are not.
  // "9s" is refused whole and not read as 9.
  const struct {
    const char* value;
    bool ok;
    int limit;
  } cases[] = {
      {"90", true, 90}, {"86400", true, 86400}, {"0", false, 0}, {"86401", false, 0}, {"9s", false, 0}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--wall-limit", c.value};
    std::vector<char*> argv = Args(args);
    RaceHostRaceOptions o;
    std::string error;
    EXPECT_EQ(ParseRaceHostRaceOptions(int(argv.size()), argv.data(), &o, &error), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(o.wallLimit, c.limit);
    } else {
      EXPECT_EQ(error, std::string("--wall-limit: '") + c.value + "' is out of range (1-86400)");
    }
  }
}
