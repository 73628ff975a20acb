// The track folder: track names are plain folder names under data/tracks,
// so that no name leads elsewhere; every path of the folder is its own copy
// first, then the installation's (VORTA), and a save writes into the folder.
#include <engine/track/vtrack.h>

#include <tessel/qinfo.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace fs = std::filesystem;

namespace {

const char kTrackIni[] = "track\n{\n  name=T\n  id=t\n  version=049f\n}\n";

// A scratch working folder (the current folder while the test runs) with an
// installation folder "install" beside data/; VORTA unset unless the test
// sets it.
class VTrack_Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    hadVorta = std::getenv("VORTA") != nullptr;
    if (hadVorta) savedVorta = std::getenv("VORTA");
    ::unsetenv("VORTA");
    install = fs::absolute("install").string();
  }
  void TearDown() override {
    if (hadVorta)
      ::setenv("VORTA", savedVorta.c_str(), 1);
    else
      ::unsetenv("VORTA");
  }
  void UseInstallation() { ::setenv("VORTA", install.c_str(), 1); }

  testkit::TempDir tmp{true};
  std::string install;
  bool hadVorta = false;
  std::string savedVorta;
};

}  // namespace

TEST_F(VTrack_Folder, NamesArePlainFolderNames) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"ringwood", true}, {"Ring_wood-2.v1", true}, {".hidden", true},  {"", false},     {".", false},
      {"..", false},      {"../x", false},          {"x/..", false},    {"a..b", false}, {"a/b", false},
      {"a\\b", false},    {"/abs/track", false},    {"c:track", false}, {"a b", false},  {"caf\xE9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(VTrack::IsValidName(c.name), c.valid) << c.name;
  EXPECT_FALSE(VTrack::IsValidName(nullptr));
}

TEST_F(VTrack_Folder, ANameThatLeadsElsewhereIsRefusedAndNothingIsReadOrWritten) {
  // Each of these holds a track.ini where the name would lead.
  testkit::WriteFile("data/x/track.ini", kTrackIni);
  testkit::WriteFile("data/tracks/a/b/track.ini", kTrackIni);
  testkit::WriteFile("elsewhere/t/track.ini", kTrackIni);
  const std::string absolute = fs::absolute("elsewhere/t").string();
  for (const std::string& name : {std::string("../x"), std::string("a/b"), absolute}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(VTrack::Exists(name.c_str()));
    VTrack t;
    ReportCapture rc;
    EXPECT_FALSE(t.SetName(name.c_str()));
    EXPECT_TRUE(rc.Warned("VTrack:SetName(" + name + "); not a track name")) << rc.All();
    EXPECT_TRUE(t.GetDir().IsEmpty());
    EXPECT_TRUE(t.TrackFile("track.ini").IsEmpty());
    EXPECT_FALSE(t.HasTrackFile("track.ini"));
    EXPECT_FALSE(t.Load());
    EXPECT_TRUE(t.name.IsEmpty());
    t.grid.resize(1);
    EXPECT_FALSE(t.SaveSpecial());
    EXPECT_TRUE(rc.Warned("the track has no folder")) << rc.All();
  }
  // Nothing was written anywhere.
  for (const char* folder : {"data/x", "data/tracks/a/b", "elsewhere/t"}) {
    EXPECT_FALSE(fs::exists(fs::path(folder) / "special.ini")) << folder;
    EXPECT_FALSE(fs::exists(fs::path(folder) / "spline.ini")) << folder;
  }
  // A plain name opens its own folder.
  testkit::WriteFile("data/tracks/plain/track.ini", kTrackIni);
  EXPECT_TRUE(VTrack::Exists("plain"));
  VTrack t;
  EXPECT_TRUE(t.SetName("plain"));
  EXPECT_STREQ(t.GetDir().cstr(), "data/tracks/plain");
  EXPECT_TRUE(t.Load());
  EXPECT_STREQ(t.name.cstr(), "T");
}

TEST_F(VTrack_Folder, EveryPathIsTheFolderThenTheInstallationAndSavesStayInTheFolder) {
  testkit::WriteFile("data/tracks/t/track.ini", kTrackIni);
  testkit::WriteFile(install + "/data/tracks/t/special.ini",
                     "grid\n{\n  count=2\n}\nextra\n{\n  kept=7\n}\n");
  testkit::WriteFile(install + "/data/tracks/only/track.ini", kTrackIni);
  VTrack t;
  ASSERT_TRUE(t.SetName("t"));

  // Without VORTA only the folder counts.
  EXPECT_TRUE(t.HasTrackFile("track.ini"));
  EXPECT_FALSE(t.HasTrackFile("special.ini"));
  EXPECT_STREQ(t.TrackFile("special.ini").cstr(), "data/tracks/t/special.ini");
  EXPECT_FALSE(VTrack::Exists("only"));

  UseInstallation();
  const struct {
    const char* file;
    VTrack::FileUse use;
    std::string path;
    bool exists;
  } cases[] = {
      {"track.ini", VTrack::FOUND, "data/tracks/t/track.ini", true},
      {"special.ini", VTrack::FOUND, install + "/data/tracks/t/special.ini", true},
      {"special.ini", VTrack::IN_FOLDER, "data/tracks/t/special.ini", false},
      {"missing.ini", VTrack::FOUND, "data/tracks/t/missing.ini", false},
      {"", VTrack::FOUND, "data/tracks/t", true},
  };
  for (const auto& c : cases) {
    qstring path;
    EXPECT_EQ(VTrack::FindFile(t.GetDir(), c.file, c.use, &path), c.exists) << c.file << " " << c.use;
    EXPECT_STREQ(path.cstr(), c.path.c_str()) << c.file << " " << c.use;
  }
  EXPECT_TRUE(VTrack::Exists("only"));
  EXPECT_FALSE(VTrack::Exists("none"));

  // The installation's special settings load; the save writes the folder's.
  ASSERT_TRUE(t.Load());
  EXPECT_EQ(t.grid.size(), 2u);
  t.grid.resize(1);
  ASSERT_TRUE(t.SaveSpecial());
  QInfo saved("data/tracks/t/special.ini");
  EXPECT_EQ(saved.GetInt("grid.count", -1), 1);
  EXPECT_EQ(saved.GetInt("extra.kept", -1), 7);  // the keys it was read with
  QInfo kept((install + "/data/tracks/t/special.ini").c_str());
  EXPECT_EQ(kept.GetInt("grid.count", -1), 2);
}
