// The catalogue of installed cars and tracks in a temporary data/ folder:
// what is skipped, what is read with which defaults, the cap, the
// special.ini flag, the sorts, and that user folders are never renamed.
#include <engine/session/vglobalinfo.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {
// Builds small car and track folders on disk and checks what VGlobalInfo makes of them. The paths
// are relative to data/, so each test sets up its TempDir before it writes a folder. The listing
// calls fill the catalogue and the sort calls order it for access by index, while the find calls
// make a list themselves when needed. Warnings are read from a ReportCapture, which has to exist
// before the listing runs.
void GlobalInfoWrite(const std::string& name, const std::string& text) {
  std::filesystem::path p(name);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(name, std::ios::binary) << text;
}
// An empty name gives an empty car.ini: the folder still counts as a car but has no name key to
// read.
void Car(const std::string& folder, const std::string& name) {
  GlobalInfoWrite("data/cars/" + folder + "/car.ini", name.empty() ? "" : "car\n{\n  name=" + name + "\n}\n");
}
}  // namespace

TEST(VGlobalInfo, ListsCarsSkippingWhatTheEngineCannotUse) {
  testkit::TempDir dir(true);
  Car("zeta", "Zeta GT");
  GlobalInfoWrite("data/cars/alpha/car.ini",
                  "car\n{\n  name=Alpha\n  year=1967\n  credits=me\n  comments=fast\n}\n");
  // This and the next folder are a pair: "old_" in front gets a folder skipped, "_old" at the end
  // does not.
  Car("ghost_old", "");
  Car("old_ghost", "Old");
  Car("default", "Default");
  Car(".hidden", "Hidden");
  Car("My Car", "Spaced");
  Car("Upper", "Upper");
  std::filesystem::create_directories("data/cars/empty");
  ReportCapture rc;
  VGlobalInfo gi;
  gi.FindAllCars();
  // Nine folders exist, and zeta, alpha and ghost_old are left. The check is an ASSERT because the
  // lines below index cars 0 to 2.
  ASSERT_EQ(gi.GetCarCount(), 3);
  gi.SortCars();
  // The order is by name, not by folder: '<' comes before the letters in ASCII, so the untitled
  // car leads although its folder would sort after alpha.
  EXPECT_EQ(std::string(gi.GetCar(0).name.cstr()), "<untitled>");  // ghost_old, no name
  EXPECT_EQ(std::string(gi.GetCar(0).id.cstr()), "ghost_old");
  EXPECT_EQ(std::string(gi.GetCar(1).name.cstr()), "Alpha");
  EXPECT_EQ(std::string(gi.GetCar(1).year.cstr()), "1967");
  EXPECT_EQ(std::string(gi.GetCar(1).credits.cstr()), "me");
  EXPECT_EQ(std::string(gi.GetCar(1).comments.cstr()), "fast");
  EXPECT_EQ(std::string(gi.GetCar(2).name.cstr()), "Zeta GT");
  // A car without a year reads as an empty string, whereas a track gets a placeholder text.
  EXPECT_EQ(std::string(gi.GetCar(2).year.cstr()), "");
  EXPECT_TRUE(rc.Warned("car 'Upper' has uppercase characters"));
  // This folder has a space as well as capitals, and the uppercase warning is the one expected.
  // The space warning is tested with an all-lowercase name in the next test.
  EXPECT_TRUE(rc.Warned("car 'My Car' has uppercase characters"));
  // Left as the user named them.
  EXPECT_TRUE(std::filesystem::exists("data/cars/Upper/car.ini"));
  EXPECT_TRUE(std::filesystem::exists("data/cars/My Car/car.ini"));
  EXPECT_FALSE(std::filesystem::exists("data/cars/upper"));
}

TEST(VGlobalInfo, CarsAreListedOnceAndFoundByFolder) {
  testkit::TempDir dir(true);
  Car("one", "One");
  Car("with space", "Spaced");
  ReportCapture rc;
  VGlobalInfo gi;
  // No FindAllCars comes first: FindCar makes the list itself and sets CARS_LISTED.
  ASSERT_NE(gi.FindCar("one"), nullptr);
  EXPECT_TRUE(rc.Warned("car 'with space' has space in directory name"));
  EXPECT_TRUE(gi.GetFlags() & VGlobalInfo::CARS_LISTED);
  Car("two", "Two");
  EXPECT_EQ(gi.FindCar("two"), nullptr);  // the folder is not listed again
  // "with space" was skipped and "two" came after the listing, which leaves only "one".
  EXPECT_EQ(gi.GetCarCount(), 1);
  EXPECT_EQ(gi.FindCar(nullptr), nullptr);
}

TEST(VGlobalInfo, ListsAtMostFiveHundredCars) {
  testkit::TempDir dir(true);
  // Three folders more than the cap, so a listing that ran on would count MAX_CARS + 3.
  for (int i = 0; i < VGlobalInfo::MAX_CARS + 3; i++) Car("c" + std::to_string(i), "C");
  VGlobalInfo gi;
  gi.FindAllCars();
  EXPECT_EQ(gi.GetCarCount(), VGlobalInfo::MAX_CARS);
}

TEST(VGlobalInfo, ListsTracksWithTheirDefaultsAndGridSize) {
  testkit::TempDir dir(true);
  GlobalInfoWrite("data/tracks/b_track/track.ini", "track\n{\n  name=Beta\n  length=4.2 km\n}\n");
  GlobalInfoWrite("data/tracks/b_track/special.ini", "grid\n{\n  count=12\n}\n");
  GlobalInfoWrite("data/tracks/a_track/track.ini", "track\n{\n  name=Alpha\n}\n");
  // An empty special.ini is enough for the track to be listed; the missing grid count then reads
  // as 9999999.
  GlobalInfoWrite("data/tracks/a_track/special.ini", "");
  GlobalInfoWrite("data/tracks/nospecial/track.ini", "track\n{\n  name=Gamma\n}\n");
  GlobalInfoWrite("data/tracks/noini/readme.txt", "");
  GlobalInfoWrite("data/tracks/default/track.ini", "");
  GlobalInfoWrite("data/tracks/has space/track.ini", "");
  ReportCapture rc;
  VGlobalInfo gi;
  gi.FindAllTracks();
  // Without flags a track needs both track.ini and special.ini, which leaves a_track and b_track
  // of the six folders.
  ASSERT_EQ(gi.GetTrackCount(), 2);
  gi.SortTracks();
  const VGlobalInfo::Track& a = gi.GetTrack(0);
  EXPECT_EQ(std::string(a.name.cstr()), "Alpha");
  EXPECT_EQ(std::string(a.year.cstr()), "<unknown year>");
  EXPECT_EQ(std::string(a.length.cstr()), "<unknown length>");
  EXPECT_EQ(std::string(a.creator.cstr()), "<unknown creator>");
  EXPECT_EQ(std::string(a.trackId.cstr()), "unknown_trk");
  EXPECT_EQ(std::string(a.version.cstr()), "010f");
  EXPECT_EQ(a.gridSize, 9999999);
  EXPECT_EQ(std::string(gi.GetTrack(1).length.cstr()), "4.2 km");
  EXPECT_EQ(gi.GetTrack(1).gridSize, 12);
  EXPECT_TRUE(rc.Warned("Track directory 'noini' does not contain a track.ini file"));
  EXPECT_TRUE(rc.Warned("Track directory 'nospecial' does not contain a special.ini file"));
  EXPECT_TRUE(rc.Warned("track 'has space' has space in directory name"));
  EXPECT_TRUE(std::filesystem::exists("data/tracks/has space"));

  gi.FindAllTracks(VGlobalInfo::NO_SPECIAL_INI);
  // With special.ini no longer required, nospecial joins the other two. The count is 3 and not 5,
  // so a new listing replaces the old one.
  ASSERT_EQ(gi.GetTrackCount(), 3);
  const VGlobalInfo::Track* g = gi.FindTrack("nospecial");
  EXPECT_EQ(g, nullptr);  // FindTrack lists anew with flags 0
  // The FindTrack above has replaced the list, so it is made again before the loop looks at it.
  gi.FindAllTracks(VGlobalInfo::NO_SPECIAL_INI);
  // The flag also keeps special.ini from being read, so even b_track does not show its 12.
  for (int i = 0; i < gi.GetTrackCount(); i++) EXPECT_EQ(gi.GetTrack(i).gridSize, VGlobalInfo::GRID_NOT_READ);
  gi.FindAllTracks(VGlobalInfo::SKIP);
  // A listing with flags 0 would give 2, so 3 is the count left from the listing before.
  EXPECT_EQ(gi.GetTrackCount(), 3);  // flag 2 does nothing
  ASSERT_NE(gi.FindTrack("b_track"), nullptr);
  // FindTrack has listed with flags 0 again, which brings back the grid size from special.ini.
  EXPECT_EQ(gi.FindTrack("b_track")->gridSize, 12);
}
