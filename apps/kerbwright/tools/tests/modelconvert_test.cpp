// Model import and conversion over small folders made by the project's own
// tools (the ASE and VRML fixtures, box models): the scans and their
// filter, importing into the track with a cancel, ASE and VRML conversion to
// lower-case DOF names, lighting and optimisation rewriting models safely,
// and the VRML export in groups of 30 nodes.
#include <kerbwright_tools/batchcommands.h>
#include <kerbwright_tools/modelconvert.h>
#include <kerbwright_tools/toolprogress.h>

#include <engine/track/vtracknode.h>
#include <engine/track/vtrackvrml.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <tessel/qfile.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <support/movablefiles.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace mcfs = std::filesystem;

// Records the dialog and cancels at the chosen poll (0: never).
class ConvertProgress : public ToolProgress {
 public:
  void Open(const char* title, const char* text) override {
    opened.push_back(std::string(title) + "|" + text);
  }
  void SetText(const char* text) override { texts.push_back(text); }
  void SetProgress(int done, int total) override { bars.push_back({done, total}); }
  // The count runs on over all dialogs and is never reset, so a cancel hits exactly one poll. With
  // cancelAt 3 the third poll returns true and the fourth false again, which lets a later import
  // in the same test run through. As the first poll gives 1, cancelAt 0 never matches.
  bool Poll() override { return ++polls == cancelAt; }
  void Close() override { closed++; }
  std::vector<std::string> opened, texts;
  std::vector<std::pair<int, int>> bars;
  int polls = 0, cancelAt = 0, closed = 0;
};

// The two queues have opposite defaults: with no answer left, Confirm says yes and AskString acts
// as cancelled. A test thus queues a false only for the question it wants declined, and must queue
// a filter for each prompt it wants answered.
class ConvertHost : public ModelConvertHost {
 public:
  bool Confirm(const char* title, const char* text) override {
    asked.push_back(std::string(title) + "|" + text);
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void Message(const char* title, const char* text) override { messages.emplace_back(title, text); }
  bool AskString(const char* title, const char* question, const char* initial, int maxLength,
                 qstring& result) override {
    prompts.push_back(std::string(title) + "|" + question + "|" + initial + "|" + std::to_string(maxLength));
    if (filterAnswers.empty()) return false;
    // The answer is handed over before pop_front destroys the string behind the pointer.
    result = filterAnswers.front().c_str();
    filterAnswers.pop_front();
    return true;
  }
  bool OpenViewer(const char* path) override {
    viewed.push_back(path);
    return true;
  }
  VTrackVRML* GetTrack() override { return track; }
  WorldScene* GetScene() override { return scene; }
  ToolProgress* GetProgress() override { return &progress; }

  VTrackVRML* track = nullptr;
  WorldScene* scene = nullptr;
  ConvertProgress progress;
  std::deque<bool> answers;
  std::deque<std::string> filterAnswers;
  std::vector<std::string> asked, prompts, viewed;
  std::vector<std::pair<std::string, std::string>> messages;
};

// Owns the scene and the track, while host holds plain pointers to them that SetUp fills in. A
// test that resets the track or wants to run without one must clear host.track itself. host is
// declared before convert because convert is built on it.
class ModelConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mcfs::create_directories(kConvDir);
    scene = std::make_unique<WorldScene>();
    track = std::make_unique<VTrackVRML>();
    track->SetName("conv");
    track->SetScene(scene.get());
    track->SetCanvasCheck([] { return true; });
    host.track = track.get();
    host.scene = scene.get();
  }
  // The track was given the scene's raw pointer in SetUp, so it goes first, while the scene still
  // exists.
  void TearDown() override {
    track.reset();
    scene.reset();
  }
  static std::string Fixture(const char* rel) {
    return std::string(VT_SOURCE_DIR) + "/libs/marl/models/tests/data/" + rel;
  }
  // Expects an existing folder: directory_iterator throws on a missing one, and the test then
  // fails. Sorting takes away the unspecified order of the listing.
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    for (auto& e : mcfs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Null means that the file could not be opened or is not a valid model. Callers check the
  // pointer for null before they look inside.
  static std::unique_ptr<DGeode> ReadModel(const std::string& path) {
    auto g = std::make_unique<DGeode>(path.c_str());
    QFile f(path.c_str());
    if (!f.IsOpen() || !g->ImportDOF(&f)) return nullptr;
    return g;
  }
  // The assertion needs a function returning void, and it leaves only Box: the calling test is
  // marked as failed but runs on.
  void Box(const char* name) {
    ASSERT_TRUE(
        tracktest::WriteBox(std::string(kConvDir) + "/" + name, DVector3(0, 0, 0), DVector3(1, 2, 3)));
  }

  static constexpr const char* kConvDir = "data/tracks/conv";
  testkit::TempDir tmp{true};
  tracktest::GraphicsGlobals graphics;
  std::unique_ptr<WorldScene> scene;
  std::unique_ptr<VTrackVRML> track;
  ConvertHost host;
  ModelConvert convert{host};
};

}  // namespace

TEST_F(ModelConvertTest, ScansTakeTheExtensionAnywhereInTheNameAndTheFilter) {
  for (const char* n : {"road.dof", "road.dof.bak", "TREE.DOF", "tree1.dof", "notes.txt", "Tree.Dof"})
    testkit::WriteFile(std::string(kConvDir) + "/" + n, "x");
  auto all = ModelConvert::ScanFolder(kConvDir, ".dof", nullptr);
  std::sort(all.begin(), all.end());
  // The extension is accepted in lower or in upper case, but not mixed, so "Tree.Dof" is missing.
  // "road.dof.bak" is included because ".dof" need not stand at the end.
  EXPECT_EQ(all, (std::vector<std::string>{"TREE.DOF", "road.dof", "road.dof.bak", "tree1.dof"}));
  // The filter matches regardless of case.
  auto trees = ModelConvert::ScanFolder(kConvDir, ".dof", "tree*");
  std::sort(trees.begin(), trees.end());
  // "Tree.Dof" would match the filter, as case does not matter there, but it has already failed on
  // the extension.
  EXPECT_EQ(trees, (std::vector<std::string>{"TREE.DOF", "tree1.dof"}));
  // Only the file name is put in lower case; the folder keeps its spelling, which matters on file
  // systems that distinguish case.
  EXPECT_EQ(ModelConvert::OutputPath("Some/Folder", "Tree.ASE", ".dof"), "Some/Folder/tree.dof");
  // A folder in front of the name is dropped, and a null extension keeps the one the name has.
  EXPECT_EQ(ModelConvert::OutputPath("f", "x/Road.DOF", nullptr), "f/road.dof");
}

TEST_F(ModelConvertTest, ImportAsksForAFilterAndACancelKeepsWhatWasImported) {
  for (const char* n : {"tree1.dof", "tree2.dof", "tree3.dof", "tree4.dof", "house.dof"}) Box(n);
  // Cancelled at the prompt: nothing.
  EXPECT_FALSE(convert.ImportDOFs("", false, ""));
  ASSERT_EQ(host.prompts.size(), 1u);
  EXPECT_EQ(host.prompts[0], "Import DOF files|Enter filter expression:|*|255");
  EXPECT_EQ(track->GetNodeCount(), 0);
  // tree* with a cancel after the third file.
  host.filterAnswers = {"tree*"};
  // Four files match tree*, so a cancel at the third poll leaves one of them out. The call still
  // returns true, since what was imported stays; WasCancelled() tells the difference.
  host.progress.cancelAt = 3;
  EXPECT_TRUE(convert.ImportDOFs("", false, ""));
  EXPECT_STREQ(convert.GetFilter(), "tree*");
  EXPECT_TRUE(convert.WasCancelled());
  ASSERT_EQ(track->GetNodeCount(), 3);
  for (int i = 0; i < 3; i++) {
    const VTrackNode* n = track->GetNode(i);
    EXPECT_EQ(std::string(n->file.cstr()).substr(0, 4), "tree");
    // With names like "tree2.dof", position 4 is the digit and ".dof" starts at 5. The digit is
    // not checked, because the scan order, and with it the file left out, is not fixed.
    EXPECT_EQ(std::string(n->file.cstr()).substr(5), ".dof");
    EXPECT_EQ(std::string(n->name.cstr()).find('.'), std::string::npos);
    EXPECT_NE(n->geode, nullptr);
  }
  EXPECT_EQ(host.progress.opened[0], "Importing...|Importing matching DOF files.");
  // The filter given: the prompt is not shown, the stored filter changes.
  EXPECT_TRUE(convert.ImportDOFs("", true, "house*"));
  EXPECT_EQ(host.prompts.size(), 2u);
  // Three trees from the cancelled run plus the house: an import adds to the track and does not
  // replace its nodes.
  EXPECT_EQ(track->GetNodeCount(), 4);
  // A model that does not load is reported and the run goes on.
  testkit::WriteFile(std::string(kConvDir) + "/zbroken.dof", "not a model");
  Box("zafter.dof");
  ReportCapture rc;
  EXPECT_TRUE(convert.ImportDOFs("", true, "z*"));
  EXPECT_TRUE(rc.Warned("ImportDOFs: can't load"));
  // Only zafter.dof was added, to four nodes. The broken file creates no node.
  EXPECT_EQ(track->GetNodeCount(), 5);
  // Without a track nothing is imported.
  host.track = nullptr;
  EXPECT_FALSE(convert.ImportDOFs("", true, "*"));
}

TEST_F(ModelConvertTest, AseFilesBecomeLowerCaseModelsAndAFailureDoesNotStopTheBatch) {
  const std::string ase = std::string(kConvDir) + "/ase";
  mcfs::create_directories(ase);
  mcfs::copy_file(Fixture("ase/scene.ase"), ase + "/Tree.ASE");
  mcfs::copy_file(Fixture("ase/cylinder.ase"), ase + "/cylinder.ase");
  // Announces a huge vertex count and then ends in the middle of the mesh, so the importer has to
  // reject it without stopping the batch.
  testkit::WriteFile(ase + "/broken.ase",
                     "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 9999999\n");
  // Declined: nothing.
  host.answers = {false};
  EXPECT_FALSE(convert.ConvertAseBatch("", true, true, ""));
  EXPECT_FALSE(mcfs::exists(std::string(kConvDir) + "/tree.dof"));
  // Drops the declined question, so that the indices 0 and 1 below refer to the second run. That
  // run finds no queued answer and gets a yes to both questions.
  host.asked.clear();
  EXPECT_TRUE(convert.ConvertAseBatch("", true, true, ""));
  ASSERT_EQ(host.asked.size(), 2u);
  EXPECT_EQ(host.asked[0],
            "Convert all ASE files in data/tracks/conv/ase|This may take a while, are you sure?");
  EXPECT_EQ(host.asked[1],
            "Optimize resulting DOF files?|Conversion is faster without optimizations but draws slower.");
  EXPECT_EQ(convert.GetDone(), 2);
  EXPECT_EQ(convert.GetFailed(), 1);
  auto tree = ReadModel(std::string(kConvDir) + "/tree.dof");
  ASSERT_NE(tree, nullptr);
  EXPECT_GT(tree->GetGeobCount(), 0);
  EXPECT_NE(ReadModel(std::string(kConvDir) + "/cylinder.dof"), nullptr);
  EXPECT_FALSE(mcfs::exists(std::string(kConvDir) + "/broken.dof"));
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages.back(),
            std::make_pair(std::string("Conversion finished"),
                           std::string("Done with conversion, check:\ndata/tracks/conv/*.dof")));
  // The warnings were collected and shown.
  EXPECT_EQ(host.viewed, (std::vector<std::string>{ModelConvert::ASE_LOG}));
  // Without asking, into a given folder; without a track: false.
  mcfs::create_directories("out");
  {
    ReportCapture rc;
    // This run asks nothing and writes into "out". The per-file failure reaches the report capture
    // here, where the asking run above had collected its warnings in the log.
    EXPECT_TRUE(convert.ConvertAseBatch("out", false, false, ase.c_str()));
    EXPECT_TRUE(rc.Warned("ConvertModel(broken.ase) failed"));
  }
  EXPECT_TRUE(mcfs::exists("out/tree.dof"));
  host.track = nullptr;
  EXPECT_FALSE(convert.ConvertAseBatch("out", false, false, ase.c_str()));
}

TEST_F(ModelConvertTest, ScgtVrmlFilesConvertIntoTheTrackFolder) {
  const std::string wrl = std::string(kConvDir) + "/SCGT/wrl";
  mcfs::create_directories(wrl);
  mcfs::copy_file(Fixture("vrml/max_box.wrl"), wrl + "/Max_Box.WRL");
  mcfs::copy_file(Fixture("vrml/track_pieces.wrl"), wrl + "/track_pieces.wrl");
  host.answers = {false};
  convert.ConvertScgtWrl();
  EXPECT_FALSE(mcfs::exists(std::string(kConvDir) + "/max_box.dof"));
  // The queued refusal is used up, so this second call is confirmed by default and converts both
  // files.
  convert.ConvertScgtWrl();
  EXPECT_EQ(convert.GetDone(), 2);
  EXPECT_NE(ReadModel(std::string(kConvDir) + "/max_box.dof"), nullptr);
  EXPECT_NE(ReadModel(std::string(kConvDir) + "/track_pieces.dof"), nullptr);
  EXPECT_EQ(host.progress.opened.back(), "Converting...|Converting all WRL files to DOF format.");
}

TEST_F(ModelConvertTest, LightingSetsNormalsAndMaterialsAndOptimisationKeepsTheLook) {
  Box("Road.DOF");
  Box("wall.dof");
  testkit::WriteFile(std::string(kConvDir) + "/broken.dof", "not a model");
  convert.AddLightingToAll();
  EXPECT_EQ(convert.GetDone(), 2);
  // The failed count belongs to the single run and the batch goes past the broken file, as both
  // good models were done.
  EXPECT_EQ(convert.GetFailed(), 1);
  // The lower-case model replaces the differently-cased original.
  EXPECT_EQ(Names(kConvDir), (std::vector<std::string>{"broken.dof", "road.dof", "wall.dof"}));
  EXPECT_EQ(testkit::ReadFile(std::string(kConvDir) + "/broken.dof"), "not a model");  // left as it was
  auto road = ReadModel(std::string(kConvDir) + "/road.dof");
  ASSERT_NE(road, nullptr);
  ASSERT_GT(road->GetMaterialCount(), 0);
  EXPECT_FLOAT_EQ(road->GetMaterial(0)->diffuse[0], 1);
  EXPECT_FLOAT_EQ(road->GetMaterial(0)->diffuse[3], 1);
  EXPECT_FLOAT_EQ(road->GetMaterial(0)->emission[0], 0.8f);
  EXPECT_NE(road->GetGeob(0)->normal, nullptr);
  // Optimising leaves the materials as they are.
  Box("plain.dof");
  {
    auto before = ReadModel(std::string(kConvDir) + "/plain.dof");
    ASSERT_NE(before, nullptr);
    // Lighting sets diffuse to 1, so 0.25 is a value that would not survive if optimising applied
    // lighting as well. The emission of 0 checked at the end shows the same from the other side,
    // as lighting would leave 0.8.
    before->GetMaterial(0)->diffuse[1] = 0.25f;
    ASSERT_TRUE(ModelConvert::WriteModelSafely(before.get(), std::string(kConvDir) + "/plain.dof"));
  }
  host.answers = {false};
  convert.OptimizeAllDofs();
  EXPECT_EQ(host.asked.back(), "Optimize all DOFs (trackdir/*.dof)|This may take a while, are you sure?");
  convert.OptimizeAllDofs();
  // Road, wall and plain. The broken file is still in the folder and again is not counted as done.
  EXPECT_EQ(convert.GetDone(), 3);
  auto plain = ReadModel(std::string(kConvDir) + "/plain.dof");
  ASSERT_NE(plain, nullptr);
  EXPECT_FLOAT_EQ(plain->GetMaterial(0)->diffuse[1], 0.25f);
  EXPECT_FLOAT_EQ(plain->GetMaterial(0)->emission[0], 0);
}

TEST_F(ModelConvertTest, AModelThatCannotBeWrittenLeavesTheOldFileWhole) {
  Box("keep.dof");
  const std::string before = testkit::ReadFile(std::string(kConvDir) + "/keep.dof");
  auto model = ReadModel(std::string(kConvDir) + "/keep.dof");
  ASSERT_NE(model, nullptr);
  // A folder in the way of the target: the rename fails.
  mcfs::create_directories(std::string(kConvDir) + "/blocked.dof/inside");
  ReportCapture rc;
  // The target is a folder that is not empty, which a rename cannot replace. The next call fails
  // differently: its folder does not exist.
  EXPECT_FALSE(ModelConvert::WriteModelSafely(model.get(), std::string(kConvDir) + "/blocked.dof"));
  EXPECT_FALSE(ModelConvert::WriteModelSafely(model.get(), "no/such/folder/x.dof"));
  EXPECT_TRUE(rc.Warned("Can't write model"));
  EXPECT_EQ(testkit::ReadFile(std::string(kConvDir) + "/keep.dof"), before);
  // The exact list also shows that the failed writes left no temporary file beside the models.
  EXPECT_EQ(Names(kConvDir), (std::vector<std::string>{"blocked.dof", "keep.dof"}));
}

TEST_F(ModelConvertTest, TheExportWritesThirtyNodesPerFile) {
  tracktest::Model m("piece");
  m.AddPiece("mat", tracktest::Quad(0, 0, 1, 1, 0));
  std::vector<std::string> names;
  // 61 is two full groups and one node more: 0 to 29, 30 to 59 and 60 alone. The list is complete
  // before the first c_str() is taken, so later growth can't move the strings.
  for (int i = 0; i < 61; i++) names.push_back("n" + std::to_string(i));
  for (int i = 0; i < 61; i++) tracktest::AddNode(track.get(), m, 0, names[size_t(i)].c_str());
  host.answers = {false};
  convert.ExportTrackWrl();
  EXPECT_FALSE(mcfs::exists(std::string(kConvDir) + "/wrl"));
  convert.ExportTrackWrl();
  EXPECT_EQ(Names(std::string(kConvDir) + "/wrl"),
            (std::vector<std::string>{"objects_group_0.wrl", "objects_group_1.wrl", "objects_group_2.wrl"}));
  const std::string g0 = testkit::ReadFile(std::string(kConvDir) + "/wrl/objects_group_0.wrl");
  const std::string g1 = testkit::ReadFile(std::string(kConvDir) + "/wrl/objects_group_1.wrl");
  const std::string g2 = testkit::ReadFile(std::string(kConvDir) + "/wrl/objects_group_2.wrl");
  // The search text begins with "n" and ends with the underscore, so one node number can't be
  // found inside another: "n30_" does not match "n3_".
  EXPECT_NE(g0.find("n0_"), std::string::npos);
  EXPECT_NE(g0.find("n29_"), std::string::npos);
  EXPECT_EQ(g0.find("n30_"), std::string::npos);
  EXPECT_NE(g1.find("n30_"), std::string::npos);
  EXPECT_NE(g1.find("n59_"), std::string::npos);
  EXPECT_NE(g2.find("n60_"), std::string::npos);
  // One header per file: the others were appended.
  EXPECT_EQ(g0.find("#VRML"), g0.rfind("#VRML"));
  EXPECT_EQ(convert.GetDone(), 61);
  // A packed track is not exported.
  mcfs::remove_all(std::string(kConvDir) + "/wrl");
  testkit::WriteFile(std::string(kConvDir) + "/track.ar", "x");
  const size_t asked = host.asked.size();
  convert.ExportTrackWrl();
  // An unchanged count means that the export gave up before asking. As the default answer is yes,
  // a question here would have led to an export.
  EXPECT_EQ(host.asked.size(), asked);
  EXPECT_FALSE(mcfs::exists(std::string(kConvDir) + "/wrl"));
  // The nodes hold the model, which goes first.
  track.reset();
  // host.track still points to the track just destroyed, so it has to be cleared as well.
  host.track = nullptr;
}

namespace {

// A multi/sub export: one object whose two faces use sub-materials 0 and 1.
const char* const kConvMultiSubAse =
    "*3DSMAX_ASCIIEXPORT\t200\n*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n\t*MATERIAL 0 {\n"
    "\t\t*MATERIAL_NAME \"Multi\"\n\t\t*MATERIAL_CLASS \"Multi/Sub-Object\"\n\t\t*NUMSUBMTLS 2\n"
    "\t\t*SUBMATERIAL 0 {\n\t\t\t*MATERIAL_NAME \"Road\"\n\t\t\t*MATERIAL_CLASS \"Standard\"\n"
    "\t\t\t*MATERIAL_DIFFUSE\t0.5\t0.5\t0.5\n\t\t}\n"
    "\t\t*SUBMATERIAL 1 {\n\t\t\t*MATERIAL_NAME \"Kerb\"\n\t\t\t*MATERIAL_CLASS \"Standard\"\n"
    "\t\t\t*MATERIAL_DIFFUSE\t0.9\t0.1\t0.1\n\t\t}\n\t}\n}\n"
    "*GEOMOBJECT {\n\t*NODE_NAME \"Track\"\n\t*MESH {\n\t\t*MESH_NUMVERTEX 4\n\t\t*MESH_NUMFACES 2\n"
    "\t\t*MESH_VERTEX_LIST {\n\t\t\t*MESH_VERTEX 0\t0.0\t0.0\t0.0\n\t\t\t*MESH_VERTEX 1\t10.0\t0.0\t0.0\n"
    "\t\t\t*MESH_VERTEX 2\t10.0\t10.0\t0.0\n\t\t\t*MESH_VERTEX 3\t0.0\t10.0\t0.0\n\t\t}\n"
    "\t\t*MESH_FACE_LIST {\n"
    "\t\t\t*MESH_FACE 0:    A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\t*MESH_SMOOTHING 1\t*MESH_MTLID 0\n"
    "\t\t\t*MESH_FACE 1:    A: 0 B: 2 C: 3 AB: 1 BC: 1 CA: 1\t*MESH_SMOOTHING 1\t*MESH_MTLID 1\n"
    "\t\t}\n\t\t*MESH_NUMTVERTEX 3\n\t\t*MESH_TVERTLIST {\n\t\t\t*MESH_TVERT 0\t0.0\t0.0\t0.0\n"
    "\t\t\t*MESH_TVERT 1\t1.0\t0.0\t0.0\n\t\t\t*MESH_TVERT 2\t1.0\t1.0\t0.0\n\t\t}\n"
    "\t\t*MESH_NUMTVFACES 2\n\t\t*MESH_TFACELIST {\n\t\t\t*MESH_TFACE 0\t0\t1\t2\n"
    "\t\t\t*MESH_TFACE 1\t0\t1\t2\n\t\t}\n\t}\n\t*MATERIAL_REF 0\n}\n";

// The batch commands over the real conversion, as the editor joins them.
class AutoBatchHost : public BatchHost {
 public:
  explicit AutoBatchHost(ModelConvert& c) : convert(c) {}
  bool ChooseFile(const char*, const char*, qstring& path) override {
    // The path stays set after use, unlike a queue, so a second run in the same test gets the same
    // file again.
    if (file.empty()) return false;
    path = file.c_str();
    return true;
  }
  void Message(const char* title, const char* text) override { messages.emplace_back(title, text); }
  void ErrorBox(const char* text) override { messages.emplace_back("Error", text); }
  bool Confirm(const char*, const char*) override { return true; }
  bool OpenViewer(const char*) override { return true; }
  VTrackVRML* GetTrack() override { return track; }
  const char* GetTrackName() override { return "conv"; }
  ToolProgress* GetProgress() override { return nullptr; }
  bool ConvertAseBatch(const char* sourceFolder, bool optimize) override {
    // The folder comes from the batch command, here the temporary one it cuts into. The empty
    // target stands for the track folder, and false suppresses the questions, which would
    // otherwise go to the other host.
    return convert.ConvertAseBatch("", false, optimize, sourceFolder);
  }
  ModelConvert& convert;
  VTrackVRML* track = nullptr;
  std::string file;
  std::vector<std::pair<std::string, std::string>> messages;
};

}  // namespace

TEST_F(ModelConvertTest, AutoAseToDofCutsConvertsIntoTheTrackAndRemovesItsTemporaryFolder) {
  mcfs::create_directories("mine");
  testkit::WriteFile("mine/Scene.ase", kConvMultiSubAse);
  testkit::WriteFile("mine/other.ase", "keep");
  AutoBatchHost batch(convert);
  // Two hosts are involved: the command asks batch for the track and the conversion asks host,
  // which has it from SetUp. Both must agree, which is why both are cleared for the failing run at
  // the end.
  batch.track = track.get();
  batch.file = "mine/Scene.ase";
  BatchCommands commands(batch);
  commands.AutoAseToDof();
  ASSERT_FALSE(batch.messages.empty());
  EXPECT_EQ(batch.messages.back(),
            std::make_pair(std::string("Done"), std::string("Automatic Ase to Dof finished.")));
  // One model per sub-material, in lower case, in the track folder.
  std::vector<std::string> models;
  // The track folder may hold other entries, so only names ending in ".dof" are kept. The length
  // check comes first so that the subtraction can't wrap around on a short name.
  for (const std::string& n : Names(kConvDir))
    if (n.size() > 4 && n.substr(n.size() - 4) == ".dof") models.push_back(n);
  ASSERT_EQ(models.size(), 2u) << ::testing::PrintToString(Names(kConvDir));
  for (const std::string& m : models) {
    // With an empty folder, OutputPath gives "/" and the lower-case name, and substr(1) takes off
    // the slash. A name equal to that result was in lower case already.
    EXPECT_EQ(m, ModelConvert::OutputPath("", m.c_str(), nullptr).substr(1));  // lower case
    auto g = ReadModel(std::string(kConvDir) + "/" + m);
    ASSERT_NE(g, nullptr) << m;
    EXPECT_GT(g->GetGeobCount(), 0);
  }
  // The temporary folder is gone; the user's files stay.
  EXPECT_EQ(Names("mine"), (std::vector<std::string>{"Scene.ase", "other.ase"}));
  // Without a track nothing is converted and the run fails.
  batch.track = nullptr;
  host.track = nullptr;
  commands.AutoAseToDof();
  EXPECT_EQ(batch.messages.back(),
            std::make_pair(std::string("Error"), std::string("Automatic Ase to Dof failed.")));
  // The failing run must clean up as the successful one did, and again leave the input and its
  // neighbour in place.
  EXPECT_EQ(Names("mine"), (std::vector<std::string>{"Scene.ase", "other.ase"}));
}
