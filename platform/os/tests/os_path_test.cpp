/*
 * Checks path resolution, file status, folder operations, renaming and temporary folders on a real
 * file system. The fixture builds a fresh mixed-case tree for each test, and most paths are formed
 * by appending to its root. The expected results need a file system that tells letter case apart,
 * since one test keeps three folders side by side that differ only in case.
 */
#include <platform/os_path.h>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A small tree made on "Windows": mixed-case folder and file names.
class OsPath : public ::testing::Test {
 protected:
  // The file contents are one byte long, and the StatPath test relies on that for the size of
  // readme.txt.
  void SetUp() override {
    fs::create_directories(dir.path() / "Data" / "Tracks" / "Carlswood");
    testkit::WriteFile(dir.path() / "Data" / "Tracks" / "Carlswood" / "Track.INI", "x");
    testkit::WriteFile(dir.path() / "readme.txt", "y");
  }
  std::string root() const { return dir.path().string(); }
  testkit::TempDir dir;
};

TEST_F(OsPath, ResolvePathMapsBackslashesAndLetterCase) {
  // Both columns are appended to the root. A doubled slash inside the path collapses to one, while
  // a trailing slash is kept.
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

TEST_F(OsPath, ResolvePathKeepsMissingComponentsAsGiven) {
  // A file about to be written: the existing folders are matched, the new
  // name stays exactly as the caller spelled it.
  EXPECT_EQ(platform::ResolvePath(root() + "\\data\\tracks\\carlswood\\New.Ini"),
            root() + "/Data/Tracks/Carlswood/New.Ini");
  // Data is matched to its spelling on disk; from Missing on there is nothing to match, so the
  // rest is carried over as given.
  EXPECT_EQ(platform::ResolvePath(root() + "/data/Missing/Sub/x.txt"), root() + "/Data/Missing/Sub/x.txt");
}

TEST_F(OsPath, ResolvePathRelativePathsStayRelative) {
  // Relative paths are looked up from the current directory, so this test uses a temporary folder
  // of its own instead of the fixture's tree.
  testkit::TempDir cwd(true);
  fs::create_directories("Cars/Default");
  testkit::WriteFile("Cars/Default/car.ini", "z");
  EXPECT_EQ(platform::ResolvePath("cars\\default\\CAR.ini"), "Cars/Default/car.ini");
  // Dot and dot-dot parts are kept, not folded away: cars and CARS are each matched to Cars, and
  // the .. between them stays.
  EXPECT_EQ(platform::ResolvePath("./cars/../CARS/default"), "./Cars/../Cars/Default");
  EXPECT_EQ(platform::ResolvePath("new.txt"), "new.txt");
  EXPECT_EQ(platform::ResolvePath(""), "");
}

TEST_F(OsPath, ResolvePathPrefersExactSpellingThenSmallestName) {
  fs::create_directories(dir.path() / "Skin");
  fs::create_directories(dir.path() / "SKIN");
  fs::create_directories(dir.path() / "skin");
  EXPECT_EQ(platform::ResolvePath(root() + "/skin"), root() + "/skin");  // exact wins
  EXPECT_EQ(platform::ResolvePath(root() + "/sKiN"), root() + "/SKIN");  // 'S' < 's', "SKIN" < "Skin"
}

TEST_F(OsPath, StatTellsFilesFoldersAndNothing) {
  fs::create_directories(dir.path() / "Locked");
  const std::string locked = root() + "/Locked/secret.txt";
  testkit::WriteFile(locked, "12345");
  // Without any permissions the file cannot be opened by an ordinary user, but its status can
  // still be read, because that needs only search permission on the folders above. It therefore
  // still exists with size 5.
  fs::permissions(locked, fs::perms::none);
  // Folders and missing paths are expected to report size 0. A path that runs through a file, such
  // as readme.txt/below, counts as missing.
  struct Case {
    std::string path;
    bool exists, isDirectory;
    int64_t size;
  } cases[] = {
      {root() + "/readme.txt", true, false, 1},
      {root() + "/Data/Tracks", true, true, 0},
      {root() + "/missing.txt", false, false, 0},
      {root() + "/readme.txt/below", false, false, 0},
      {"", false, false, 0},
      {locked, true, false, 5},
  };
  for (const Case& c : cases) {
    const platform::PathInfo info = platform::StatPath(c.path);
    EXPECT_EQ(info.exists, c.exists) << c.path;
    EXPECT_EQ(info.isDirectory, c.isDirectory) << c.path;
    EXPECT_EQ(info.size, c.size) << c.path;
  }
  EXPECT_TRUE(platform::StatPath(root() + "/readme.txt").readable);
  // Root reads every file whatever its permissions say.
  if (::geteuid() != 0) {
    EXPECT_FALSE(platform::StatPath(locked).readable);
  }
}

TEST_F(OsPath, FoldersAreMadeRemovedAndEntered) {
  // The order of the steps matters: x is never made, so x/y has no parent, and a can be removed
  // only after b inside it is gone.
  const std::string a = root() + "/a", ab = root() + "/a/b", deep = root() + "/x/y";
  EXPECT_EQ(platform::MakeDirectory(a), platform::MakeDirResult::Made);
  EXPECT_EQ(platform::MakeDirectory(a), platform::MakeDirResult::Exists);
  EXPECT_EQ(platform::MakeDirectory(deep), platform::MakeDirResult::NoParent);
  EXPECT_EQ(platform::MakeDirectory(""), platform::MakeDirResult::Failed);
  EXPECT_EQ(platform::MakeDirectory(ab), platform::MakeDirResult::Made);
  EXPECT_FALSE(platform::RemoveDirectory(a)) << "not empty";
  EXPECT_TRUE(platform::RemoveDirectory(ab));
  EXPECT_TRUE(platform::RemoveDirectory(a));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(platform::RemoveFile(root() + "/missing.txt"));
  EXPECT_TRUE(platform::RemoveFile(root() + "/readme.txt"));
  EXPECT_FALSE(fs::exists(root() + "/readme.txt"));

  // The current directory belongs to the whole process, so it is saved here and entered again at
  // the end for the tests that follow.
  const std::string before = platform::CurrentDirectory();
  EXPECT_EQ(before, fs::current_path().string());
  EXPECT_TRUE(platform::ChangeDirectory(root() + "/Data"));
  // The system reports the current directory with symbolic links resolved, so the expected path is
  // made canonical too.
  EXPECT_EQ(platform::CurrentDirectory(), fs::canonical(root() + "/Data").string());
  EXPECT_FALSE(platform::ChangeDirectory(root() + "/nowhere"));
  EXPECT_FALSE(platform::ChangeDirectory(""));
  EXPECT_TRUE(platform::ChangeDirectory(before));
}

}  // namespace

namespace {

TEST_F(OsPath, RenameNoReplaceNeverOverwrites) {
  std::string a = root() + "/a.txt", b = root() + "/b.txt";
  // The differing contents show which file is where: after the refused rename, a must still hold
  // second and b first.
  testkit::WriteFile(a, "first");
  EXPECT_TRUE(platform::RenameNoReplace(a, b));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(testkit::ReadFile(b), "first");
  testkit::WriteFile(a, "second");
  EXPECT_FALSE(platform::RenameNoReplace(a, b));  // b exists: both stay
  EXPECT_EQ(testkit::ReadFile(a), "second");
  EXPECT_EQ(testkit::ReadFile(b), "first");
  EXPECT_FALSE(platform::RenameNoReplace(root() + "/missing", root() + "/c"));
}

TEST_F(OsPath, MakeTempDirectoryGivesFreshEmptyFolders) {
  std::string one = platform::MakeTempDirectory(root(), "TEMP");
  std::string two = platform::MakeTempDirectory(root(), "TEMP");
  // These two assertions end the test early, so the file system checks below do not run on an
  // empty path.
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  EXPECT_NE(one, two);
  EXPECT_TRUE(fs::is_directory(one));
  EXPECT_TRUE(fs::is_empty(one));
  EXPECT_EQ(fs::path(one).parent_path(), fs::path(root()));
  // The given prefix must start the folder's name; what follows it has to differ between the two
  // calls.
  EXPECT_EQ(fs::path(one).filename().string().rfind("TEMP", 0), 0u);
  EXPECT_EQ(platform::MakeTempDirectory(root() + "/no/such", "x"), "");
}

}  // namespace
