// The data-file lookup: the name as given, the folders, then the same under
// the installation folder named by VORTA (only while it is set), else the
// first folder's path; one shared buffer.
#include <tessel/finddatafile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/tempdir.h>

namespace {

void Touch(const std::filesystem::path& p) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << "x\n";
}

// Works in a scratch working folder with an installation folder beside it;
// VORTA as the test sets it (unset at the start).
class FindDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = std::getenv("VORTA") ? std::getenv("VORTA") : "";
    hadVorta = std::getenv("VORTA") != nullptr;
    ::unsetenv("VORTA");
    previous = std::filesystem::current_path();
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
  }
  void TearDown() override {
    // Back to where the test started: the scratch folder goes with the fixture.
    std::filesystem::current_path(previous);
    if (hadVorta)
      ::setenv("VORTA", saved.c_str(), 1);
    else
      ::unsetenv("VORTA");
  }
  testkit::TempDir root;
  std::filesystem::path previous;
  const std::filesystem::path work = root.path() / "work";
  const std::filesystem::path install = root.path() / "install";
  std::string saved;
  bool hadVorta = false;
};

struct Case {
  const char* what;
  std::vector<std::string> inWork;     // files in the working folder
  std::vector<std::string> inInstall;  // files in the installation folder
  bool setVorta;
  const char* folder2;
  std::string expect;  // "$I/" stands for the installation folder
};

TEST_F(FindDataFileTest, CandidatesInOrder) {
  const Case cases[] = {
      {"bare name first", {"car.ini", "data/cars/a/car.ini"}, {}, false, nullptr, "car.ini"},
      {"then the folder", {"data/cars/a/car.ini"}, {}, false, nullptr, "data/cars/a/car.ini"},
      {"then the second folder", {"data/b/car.ini"}, {}, false, "data/b", "data/b/car.ini"},
      {"nothing found: the folder's path", {}, {}, false, "data/b", "data/cars/a/car.ini"},
      {"unset VORTA is never used", {}, {"data/cars/a/car.ini"}, false, nullptr, "data/cars/a/car.ini"},
      {"VORTA after the working folder",
       {},
       {"data/cars/a/car.ini"},
       true,
       nullptr,
       "$I/data/cars/a/car.ini"},
      {"VORTA with the second folder", {}, {"data/b/car.ini"}, true, "data/b", "$I/data/b/car.ini"},
      {"working folder wins over VORTA",
       {"data/cars/a/car.ini"},
       {"data/cars/a/car.ini"},
       true,
       nullptr,
       "data/cars/a/car.ini"},
      {"VORTA set, nothing anywhere", {}, {}, true, "data/b", "data/cars/a/car.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(work);
    std::filesystem::remove_all(install);
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(install);
    std::filesystem::current_path(work);
    for (const std::string& f : c.inWork) Touch(work / f);
    for (const std::string& f : c.inInstall) Touch(install / f);
    if (c.setVorta)
      ::setenv("VORTA", install.c_str(), 1);
    else
      ::unsetenv("VORTA");
    std::string expect = c.expect;
    if (expect.rfind("$I/", 0) == 0) expect = install.string() + expect.substr(2);
    EXPECT_EQ(std::string(FindDataFile("car.ini", "data/cars/a", c.folder2)), expect);
  }
}

TEST_F(FindDataFileTest, AFolderIsNotAFile) {
  std::filesystem::create_directories(work / "car.ini");
  EXPECT_STREQ(FindDataFile("car.ini", "data", nullptr), "data/car.ini");
}

TEST_F(FindDataFileTest, OneSharedBufferCutAt255) {
  const char* first = FindDataFile("a.ini", "one", nullptr);
  const char* second = FindDataFile("b.ini", "two", nullptr);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "two/b.ini");
  const std::string longFolder(400, 'f');
  const std::string r = FindDataFile("c.ini", longFolder.c_str(), nullptr);
  EXPECT_EQ(r.size(), size_t(FIND_DATA_FILE_MAX - 1));
  EXPECT_EQ(r, (longFolder + "/c.ini").substr(0, FIND_DATA_FILE_MAX - 1));
}

}  // namespace
