// The race mode's options: the defaults, each option, and the refusals of
// a bad number, a missing value, an unknown word and a name that is no
// installed folder's.
#include <racehost/racehostrace.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The parser wants writable char pointers, so `args` comes in by value and `argv` points into that
// copy, which lives until the call returns. No program name goes in front and no null pointer
// behind: `{"--laps", "2"}` is parsed with a count of 2, and `{}` with a count of 0.
bool Parse(std::vector<std::string> args, RaceHostRaceOptions* o, std::string* error) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ParseRaceHostRaceOptions(int(argv.size()), argv.data(), o, error);
}

}  // namespace

TEST(RaceHostRace, OptionsDefaultToTheSampleRace) {
  RaceHostRaceOptions o;
  std::string error;
  ASSERT_TRUE(Parse({}, &o, &error)) << error;
  EXPECT_EQ(o.track, "ringwood");
  EXPECT_EQ(o.car, "sample");
  EXPECT_EQ(o.cars, 3);
  // 0 lies outside the 1-99 that --laps accepts, so it can stand for "not given" without clashing
  // with a number the user typed. The same holds for the two frame counts below, whose ranges
  // start at 1 too.
  EXPECT_EQ(o.laps, 0) << "the settings' race.laps";
  EXPECT_FALSE(o.headless);
  EXPECT_TRUE(o.out.empty());
  EXPECT_EQ(o.timeLimit, 20);
  EXPECT_TRUE(o.splash.empty());
  EXPECT_EQ(o.firstFrames, 0);
  EXPECT_EQ(o.stopAfterFrames, 0);
}

TEST(RaceHostRace, OptionsAreRead) {
  RaceHostRaceOptions o;
  std::string error;
  ASSERT_TRUE(
      Parse({"--headless", "--laps",         "2",   "--cars",   "5",       "--track",      "hill", "--car",
             "kart",       "--out",          "o/x", "--size",   "800x600", "--time-limit", "9",    "--splash",
             "s.tga",      "--first-frames", "40",  "--frames", "300"},
            &o, &error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.laps, 2);
  EXPECT_EQ(o.cars, 5);
  EXPECT_EQ(o.track, "hill");
  EXPECT_EQ(o.car, "kart");
  EXPECT_EQ(o.out, "o/x");
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
  EXPECT_EQ(o.timeLimit, 9);
  EXPECT_EQ(o.splash, "s.tga");
  EXPECT_EQ(o.firstFrames, 40);
  EXPECT_EQ(o.stopAfterFrames, 300);
  // `o` is used again on purpose: it still has `headless` set from the parse above, so the check
  // shows that --window clears it. With fresh options the default would be false already and the
  // check would prove nothing.
  ASSERT_TRUE(Parse({"--window"}, &o, &error));
  EXPECT_FALSE(o.headless);
}

TEST(RaceHostRace, BadOptionsAreRefusedWithTheReason) {
  // The numeric cases sit on both sides of a range (0 under 1, 21 over 20) or are no whole number:
  // "3x" is refused although it starts with a digit, and an empty value is quoted as ''. An option
  // that stands last without its value gets a "needs" message instead of a range.
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--laps", "0"}, "--laps: '0' is out of range (1-99)"},
      {{"--laps", "3x"}, "--laps: '3x' is out of range (1-99)"},
      {{"--cars", "21"}, "--cars: '21' is out of range (1-20)"},
      {{"--cars", ""}, "--cars: '' is out of range (1-20)"},
      {{"--time-limit", "-1"}, "--time-limit: '-1' is out of range (1-600)"},
      {{"--laps"}, "--laps needs a number"},
      {{"--first-frames", "0"}, "--first-frames: '0' is out of range (1-1000)"},
      {{"--frames", "x"}, "--frames: 'x' is out of range (1-1000000)"},
      {{"--splash"}, "--splash needs an image file"},
      {{"--track"}, "--track needs a track folder's name"},
      {{"--size", "80x60"}, "--size: '80x60' is not WIDTHxHEIGHT"},
      {{"--size", "big"}, "--size: 'big' is not WIDTHxHEIGHT"},
      {{"--fast"}, "unknown option '--fast'"},
      {{"--track", "../etc"}, "'../etc' is no folder name"},
      {{"--car", "a/b"}, "'a/b' is no folder name"},
      {{"--car", ""}, "'' is no folder name"},
  };
  for (const auto& c : cases) {
    // Options and error are new for each case, so a message left by the case before can't pass for
    // this one's.
    RaceHostRaceOptions o;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &o, &error)) << c.reason;
    // The text is compared whole, so a change to the parser's wording or to a range has to be made
    // in this table as well.
    EXPECT_EQ(error, c.reason);
  }
}

// A network race: hosting on a port or joining a machine's port, not both.
TEST(RaceHostRace, NetworkRaceOptions) {
  // The expected fields of an accepted case include the side that was not asked for: hosting
  // leaves the join host empty and the join port 0, joining leaves the host port 0. For a refused
  // case they are not compared.
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int hostPort;
    const char* joinHost;
    int joinPort;
  } cases[] = {
      {{"--host", "25000"}, true, 25000, "", 0},
      {{"--join", "127.0.0.1:25001"}, true, 0, "127.0.0.1", 25001},
      {{"--join", "race-pc.local:7"}, true, 0, "race-pc.local", 7},
      {{"--host", "0"}, false, 0, "", 0},
      {{"--host", "65536"}, false, 0, "", 0},
      {{"--join", "127.0.0.1"}, false, 0, "", 0},
      {{"--join", ":25000"}, false, 0, "", 0},
      {{"--join", "a b:25000"}, false, 0, "", 0},
      {{"--host", "25000", "--join", "127.0.0.1:25000"}, false, 0, "", 0},
  };
  for (const Case& c : cases) {
    // The last word names the case in a failure's output, which needs a case to have at least one
    // word.
    SCOPED_TRACE(c.args.back());
    RaceHostRaceOptions o;
    std::string error;
    ASSERT_EQ(Parse(c.args, &o, &error), c.ok) << error;
    if (!c.ok) {
      // A reason must be given, but its wording is left open here, unlike in the table of bad
      // options above.
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(o.hostPort, c.hostPort);
    EXPECT_EQ(o.joinHost, c.joinHost);
    EXPECT_EQ(o.joinPort, c.joinPort);
  }
}

// The settings line a host hands on is read back whole; anything else in
// it is refused with the reason.
TEST(RaceHostRace, NetworkRaceSettingsLine) {
  RaceHostNetSettings s;
  std::string error;
  ASSERT_TRUE(ParseRaceHostNetSettings("racehost race track=ringwood laps=2 time_per_light=200", &s, &error))
      << error;
  EXPECT_EQ(s.track, "ringwood");
  // The line's short keys come back with "race." in front, as the settings name them: laps=2
  // becomes race.laps with 2. The vectors are compared element by element, so the values must also
  // keep the line's order. The track is no number and has a field of its own.
  const std::vector<std::pair<std::string, int>> values{{"race.laps", 2}, {"race.time_per_light", 200}};
  EXPECT_EQ(s.values, values);
  // In turn: no track, a track that is a path, 100 laps where 99 is the most, an unknown key, a
  // key without a value, another command, and an empty line.
  for (const char* bad :
       {"racehost race laps=2", "racehost race track=../x", "racehost race track=a laps=100",
        "racehost race track=a key=1", "racehost race track=a laps", "echo hi", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseRaceHostNetSettings(bad, &s, &error));
    EXPECT_FALSE(error.empty());
  }
  // A null line is refused by the return value like a bad one, so a caller need not test for it
  // first.
  EXPECT_FALSE(ParseRaceHostNetSettings(nullptr, &s, &error));
  // What a host writes is what a joining machine reads.
  EXPECT_TRUE(ParseRaceHostNetSettings(RaceHostNetSettingsLine(nullptr, "ringwood").c_str(), &s, &error))
      << error;
}
