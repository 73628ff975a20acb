// The track commands' check of a chosen name: a plain name whose folder
// under data/tracks holds a track.ini opens; a name that would lead outside
// data/tracks is refused with the rule of track names, even where a
// track.ini waits; anything else is "Track not found".
#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <filesystem>
#include <string>

#include "editor.h"
#include "edittrack.h"

TEST(TrackCommands, AChosenNameOpensOnlyATrackFolderUnderDataTracks) {
  testkit::TempDir dir(true);
  const char ini[] = "track\n{\n  name=T\n}\n";
  testkit::WriteFile("data/tracks/ringwood/track.ini", ini);
  testkit::WriteFile("data/x/track.ini", ini);
  testkit::WriteFile("data/tracks/a/b/track.ini", ini);
  testkit::WriteFile("outside/track.ini", ini);
  const std::string absolute = std::filesystem::absolute("outside").string();
  const std::string rule = VTrack::NameRule();
  const struct {
    std::string name;
    std::string refused;  // empty: opens
  } cases[] = {
      {"ringwood", ""},
      {"../x", rule},
      {"a/b", rule},
      {absolute, rule},
      {"../../outside", rule},
      {"", "Track not found"},
      {"missing", "Track not found"},
  };
  for (const auto& c : cases) {
    const char* got = RefuseTrackName(c.name.c_str());
    EXPECT_EQ(std::string(got ? got : ""), c.refused) << c.name;
  }
}
