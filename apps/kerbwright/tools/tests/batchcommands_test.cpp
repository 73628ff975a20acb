// The ASE and shader-file commands with a host that answers itself: cut
// results and messages, the multi/sub log, the output folder without a
// track, the template shader file, the automatic chain's temporary folder
// and the collision cache.
#include <kerbwright_tools/batchcommands.h>

#include <engine/track/vtrackvrml.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One object with two faces, of ids 0 and 1, so a multi/sub cut gives road_0_track.ase and
// kerb_1_track.ase. There is no vertex list: the cutters work on the lines of the text, and the
// fake conversion below never loads the results as models.
const char* const kAse =
    "*3DSMAX_ASCIIEXPORT\t200\n*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n\t*MATERIAL 0 {\n"
    "\t\t*MATERIAL_NAME \"Multi\"\n\t\t*NUMSUBMTLS 2\n\t\t*SUBMATERIAL 0 {\n\t\t\t*MATERIAL_NAME "
    "\"Road\"\n\t\t}\n"
    "\t\t*SUBMATERIAL 1 {\n\t\t\t*MATERIAL_NAME \"Kerb\"\n\t\t}\n\t}\n}\n"
    "*GEOMOBJECT {\n\t*NODE_NAME \"Track\"\n\t*MESH {\n\t\t*MESH_NUMFACES 2\n\t\t*MESH_FACE_LIST {\n"
    "\t\t\t*MESH_FACE 0:    A: 0 B: 1 C: 2\t*MESH_MTLID 0\n\t\t\t*MESH_FACE 1:    A: 0 B: 1 C: "
    "2\t*MESH_MTLID 1\n"
    "\t\t}\n\t}\n\t*MATERIAL_REF 0\n}\n";

// Stands in for the user. Files are answered from a queue, and an empty queue acts as a cancelled
// file dialog. Error boxes go into the same list as messages, under the title "Error", so a test
// can check the last thing shown in one place.
class FakeHost : public BatchHost {
 public:
  bool ChooseFile(const char* title, const char* key, qstring& path) override {
    asked.push_back(std::string(title) + "|" + key);
    if (files.empty()) return false;
    // The path takes its text before pop_front, which destroys the string that c_str() points
    // into.
    path = files.front().c_str();
    files.pop_front();
    return true;
  }
  void Message(const char* title, const char* text) override { messages.emplace_back(title, text); }
  void ErrorBox(const char* text) override { messages.emplace_back("Error", text); }
  bool Confirm(const char*, const char*) override { return true; }
  bool OpenViewer(const char* path) override {
    viewed.push_back(path);
    return viewer;
  }
  bool viewer = true;  // false: no program can open documents
  VTrackVRML* GetTrack() override { return track; }
  const char* GetTrackName() override { return "ring"; }
  ToolProgress* GetProgress() override { return nullptr; }
  // Lists the source folder during the call, because the automatic chain deletes it afterwards and
  // a test could no longer look inside. The names add up over several calls. The result depends
  // only on whether there is a track, which gives tests an easy way to make the conversion fail.
  bool ConvertAseBatch(const char* sourceFolder, bool) override {
    converted = sourceFolder;
    for (auto& e : fs::directory_iterator(sourceFolder))
      convertedFiles.push_back(e.path().filename().string());
    std::sort(convertedFiles.begin(), convertedFiles.end());
    return track != nullptr;
  }
  std::deque<std::string> files;
  std::vector<std::string> asked, viewed, convertedFiles;
  std::vector<std::pair<std::string, std::string>> messages;
  std::string converted;
  VTrackVRML* track = nullptr;
};

// host is declared before commands, since commands is built with it and uses it until destroyed.
// The tests use relative paths such as "output/track.ase", which are looked up in the folder that
// Cwd() reports.
class BatchCommandsTest : public ::testing::Test {
 protected:
  BatchCommandsTest() { testkit::WriteFile(dir.file("scene.ase"), kAse); }
  std::string Cwd() const { return fs::current_path().string(); }
  testkit::TempDir dir{true};
  FakeHost host;
  BatchCommands commands{host};
};

TEST_F(BatchCommandsTest, CutAseApartWritesIntoOutputAndSaysWhere) {
  commands.CutAseApartCommand();  // cancelled: nothing
  EXPECT_TRUE(host.messages.empty());
  host.files = {dir.file("scene.ase")};
  commands.CutAseApartCommand();
  EXPECT_EQ(host.asked.back(), "Cut ASE apart|cutase");
  EXPECT_TRUE(fs::exists("output/track.ase"));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0],
            std::make_pair(std::string("Done"), "Split ASE files are in " + Cwd() + "/output"));
  // The queue must be filled for each command: the previous one took its only entry. A chosen file
  // that does not exist ends in an error box, unlike a cancel, which shows nothing.
  host.files = {dir.file("none.ase")};
  commands.CutAseApartCommand();
  EXPECT_EQ(host.messages.back(),
            std::make_pair(std::string("Error"), std::string("Failed to cut ASE apart")));
}

TEST_F(BatchCommandsTest, MultisubWithoutATrackWritesIntoTheWorkingFolder) {
  host.files = {dir.file("scene.ase")};
  // An empty path makes the command ask for the file, and without a track the output goes straight
  // into the working folder.
  ASSERT_TRUE(commands.CutMultisubAse("", "", true));
  EXPECT_EQ(host.asked.back(), "Cut ASE-MultiSub apart|cutase_ms");
  EXPECT_TRUE(fs::exists("output/road_0_track.ase"));
  EXPECT_TRUE(fs::exists("output/kerb_1_track.ase"));
  EXPECT_EQ(host.messages.back().first, "Cut Multi/sub ASE");
  // No warnings: no log left, nothing opened.
  EXPECT_FALSE(fs::exists(BatchCommands::MULTISUB_LOG));
  EXPECT_TRUE(host.viewed.empty());
}

TEST_F(BatchCommandsTest, MultisubWithATrackWritesIntoItsAseFolderAndShowsItsWarnings) {
  VTrackVRML track;
  fs::create_directories("data/tracks/ring");
  track.SetDir("data/tracks/ring");
  host.track = &track;
  ASSERT_TRUE(commands.CutMultisubAse(dir.file("scene.ase").c_str(), "", false));
  EXPECT_TRUE(fs::exists("data/tracks/ring/ase/road_0_track.ase"));
  // A second cut finds its files there: occurrence warnings go to the log.
  ASSERT_TRUE(commands.CutMultisubAse(dir.file("scene.ase").c_str(), "", false));
  EXPECT_TRUE(fs::exists("data/tracks/ring/ase/road_0_track_occ2.ase"));
  // Two cuts but one viewing: the first found an empty folder and had nothing to warn about, so
  // only the second opened the log.
  ASSERT_EQ(host.viewed.size(), 1u);
  EXPECT_EQ(host.viewed[0], BatchCommands::MULTISUB_LOG);
  EXPECT_NE(testkit::ReadFile(BatchCommands::MULTISUB_LOG).find("Occ file already existsd"),
            std::string::npos);
}

TEST_F(BatchCommandsTest, FilesNoViewerCanOpenAreNamedWithTheirPathInTheProgram) {
  host.viewer = false;
  VTrackVRML track;
  fs::create_directories("data/tracks/ring");
  track.SetDir("data/tracks/ring");
  host.track = &track;
  commands.MakeTrackTemplateShd();
  // The stored path is relative, but the notice gives it in full from the working folder, so that
  // the user can find the file without a viewer.
  EXPECT_EQ(
      host.messages.back(),
      std::make_pair(std::string("Notice"), "No viewer could open the shader templates.\nIt was written to " +
                                                Cwd() + "/data/tracks/ring/track_template.shd"));
  // The first cut only puts files in the way. The second one meets them, produces occurrence
  // warnings and so has a log to show, which the viewer then refuses. Without the first cut there
  // would be no notice to check.
  ASSERT_TRUE(commands.CutMultisubAse(dir.file("scene.ase").c_str(), "", false));
  ASSERT_TRUE(commands.CutMultisubAse(dir.file("scene.ase").c_str(), "", false));
  EXPECT_EQ(host.messages.back(),
            std::make_pair(std::string("Notice"),
                           "No viewer could open the warnings of the cut.\nIt was written to " + Cwd() + "/" +
                               BatchCommands::MULTISUB_LOG));
  EXPECT_TRUE(fs::exists(BatchCommands::MULTISUB_LOG));
}

TEST_F(BatchCommandsTest, TemplateShaderFileNeedsATrack) {
  commands.MakeTrackTemplateShd();
  EXPECT_EQ(host.messages.back(),
            std::make_pair(std::string("Error"), std::string("There is no track yet.")));
  VTrackVRML track;
  host.track = &track;
  fs::create_directories("data/tracks/ring");
  commands.MakeTrackTemplateShd();
  EXPECT_EQ(host.messages.back(),
            std::make_pair(std::string("Info"),
                           std::string("Shader templates written in data/tracks/ring/track_template.shd")));
  ASSERT_EQ(host.viewed.size(), 1u);
  EXPECT_EQ(host.viewed[0], "data/tracks/ring/track_template.shd");
  // rfind with position 0 can match only at the very start, so a result of 0 means that the file
  // begins with this text.
  EXPECT_EQ(testkit::ReadFile("data/tracks/ring/track_template.shd").rfind(";\n; Template shader file", 0),
            0u);
}

TEST_F(BatchCommandsTest, AutoAseToDofRemovesOnlyItsOwnTemporaryFiles) {
  // The user's own files beside the input, even in a folder of the old
  // temporary name, stay.
  fs::create_directories("TEMPDELETEASES");
  testkit::WriteFile("TEMPDELETEASES/mine.ase", "keep");
  testkit::WriteFile(dir.file("other.ase"), "keep");
  host.files = {dir.file("scene.ase")};
  commands.AutoAseToDof();  // no track: converts nothing
  EXPECT_EQ(host.messages.back(),
            std::make_pair(std::string("Error"), std::string("Automatic Ase to Dof failed.")));
  // Both files were in the folder at the moment of conversion. The cut itself therefore worked,
  // and the failure comes from the conversion step alone.
  EXPECT_EQ(host.convertedFiles, (std::vector<std::string>{"kerb_1_track.ase", "road_0_track.ase"}));
  // The temporary folder has to go after a failed run too; the second run below checks the same
  // after a successful one.
  EXPECT_FALSE(fs::exists(host.converted));
  EXPECT_TRUE(fs::exists("TEMPDELETEASES/mine.ase"));
  EXPECT_TRUE(fs::exists(dir.file("other.ase")));

  VTrackVRML track;
  host.track = &track;
  host.files = {dir.file("scene.ase")};
  commands.AutoAseToDof();
  EXPECT_EQ(host.messages.back(),
            std::make_pair(std::string("Done"), std::string("Automatic Ase to Dof finished.")));
  EXPECT_FALSE(fs::exists(host.converted));
}

TEST_F(BatchCommandsTest, CollisionCacheIsDeletedOnlyWithATrack) {
  EXPECT_FALSE(commands.DeleteCollisionCache());
  VTrackVRML track;
  fs::create_directories("data/tracks/ring/cache");
  testkit::WriteFile("data/tracks/ring/cache/trackcollision.bin", "NTRE");
  track.SetDir("data/tracks/ring");
  host.track = &track;
  // True means that a cache file was really removed. The repeated call below finds none and
  // returns false, the same answer as without a track.
  EXPECT_TRUE(commands.DeleteCollisionCache());
  EXPECT_FALSE(fs::exists("data/tracks/ring/cache/trackcollision.bin"));
  EXPECT_FALSE(commands.DeleteCollisionCache());
}

}  // namespace
