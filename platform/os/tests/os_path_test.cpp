#include <platform/os_path.h>

#include <gtest/gtest.h>
#include <testkit/tempdir.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A small tree made on "Windows": mixed-case folder and file names.
class ResolvePathTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "Data" / "Tracks" / "Carlswood");
    std::ofstream(dir.path() / "Data" / "Tracks" / "Carlswood" / "Track.INI") << "x";
    std::ofstream(dir.path() / "readme.txt") << "y";
  }
  std::string root() const { return dir.path().string(); }
  testkit::TempDir dir;
};

TEST_F(ResolvePathTree, ResolvePath_MapsBackslashesAndLetterCase) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/Data/Tracks/Carlswood/Track.INI", "/Data/Tracks/Carlswood/Track.INI"},  // exists as written
      {"\\data\\tracks\\carlswood\\track.ini", "/Data/Tracks/Carlswood/Track.INI"},
      {"/DATA/TRACKS/CARLSWOOD/TRACK.INI", "/Data/Tracks/Carlswood/Track.INI"},
      {"/data//tracks/carlswood", "/Data/Tracks/Carlswood"},
      {"/data/tracks/carlswood/", "/Data/Tracks/Carlswood/"},
      {"/README.TXT", "/readme.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ResolvePath(root() + c.in), root() + c.out) << c.in;
}

TEST_F(ResolvePathTree, ResolvePath_KeepsMissingComponentsAsGiven) {
  // A file about to be written: the existing folders are matched, the new
  // name stays exactly as the caller spelled it.
  EXPECT_EQ(platform::ResolvePath(root() + "\\data\\tracks\\carlswood\\New.Ini"),
            root() + "/Data/Tracks/Carlswood/New.Ini");
  EXPECT_EQ(platform::ResolvePath(root() + "/data/Missing/Sub/x.txt"), root() + "/Data/Missing/Sub/x.txt");
}

TEST_F(ResolvePathTree, ResolvePath_RelativePathsStayRelative) {
  testkit::TempDir cwd(true);
  fs::create_directories("Cars/Default");
  std::ofstream("Cars/Default/car.ini") << "z";
  EXPECT_EQ(platform::ResolvePath("cars\\default\\CAR.ini"), "Cars/Default/car.ini");
  EXPECT_EQ(platform::ResolvePath("./cars/../CARS/default"), "./Cars/../Cars/Default");
  EXPECT_EQ(platform::ResolvePath("new.txt"), "new.txt");
  EXPECT_EQ(platform::ResolvePath(""), "");
}

TEST_F(ResolvePathTree, ResolvePath_PrefersExactSpellingThenSmallestName) {
  fs::create_directories(dir.path() / "Skin");
  fs::create_directories(dir.path() / "SKIN");
  fs::create_directories(dir.path() / "skin");
  EXPECT_EQ(platform::ResolvePath(root() + "/skin"), root() + "/skin");  // exact wins
  EXPECT_EQ(platform::ResolvePath(root() + "/sKiN"), root() + "/SKIN");  // 'S' < 's', "SKIN" < "Skin"
}

}  // namespace
