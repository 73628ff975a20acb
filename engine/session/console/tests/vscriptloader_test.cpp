// Loading the scripts of tracks and cars: the folders per kind and owner,
// compiling sources once with scripts.load_vsx, the reports of scripts that
// do not load or compile, and the reloads through the manager.
#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscriptloader.h>
#include <engine/track/vtrack.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// Filled by the print hook that SetUp installs, and compared by the test of "reload scripts".
std::string g_loaderConsole;

// A script manager that writes down every call; files whose name holds
// "broken" neither load nor compile.
struct RecordingManager : VScriptLoader::Target {
  std::vector<std::string> calls;
  std::string cwd;
  std::string error;
  // Takes the working folder with a slash at its end, so that cutting it off a full path leaves a
  // relative one. It has to be built after the test's temporary folder is in place, which Make
  // sees to.
  RecordingManager() {
    qstring d;
    QGetCurrentDir(d);
    cwd = std::string(d.cstr()) + "/";
  }
  // With "/tmp/t/" as the working folder, "/tmp/t/data/cars/kart" becomes "data/cars/kart". A path
  // that does not start with the folder is returned as it came, so a wrong location shows up in
  // the comparison.
  std::string Rel(const char* f) const {
    std::string s(f);
    return s.compare(0, cwd.size(), cwd) == 0 ? s.substr(cwd.size()) : s;
  }
  void AddList(int kind) override { calls.push_back("list " + std::to_string(kind)); }
  // A null owner stands for the track and is written as such; another owner is written as a car
  // and its address is kept. The call is recorded before the result is decided, so failed loads
  // are in the list too.
  bool AddScript(int kind, const char* f, const void* owner) override {
    calls.push_back("add " + std::to_string(kind) + " " + Rel(f) + (owner ? " car" : " track"));
    if (owner) owners.push_back(owner);
    return std::string(f).find("broken") == std::string::npos;
  }
  // Reports success without writing the output file. An add that follows a compile therefore comes
  // from the compile's result and not from a file found on disk.
  bool Compile(const char* src, const char* out) override {
    calls.push_back("compile " + Rel(src) + " > " + Rel(out));
    return std::string(src).find("broken") == std::string::npos;
  }
  bool RunScript(const char* f) override {
    calls.push_back(std::string("run ") + f);
    return true;
  }
  void RemoveAllScripts() override { calls.push_back("remove all"); }
  // The owner is not recorded, so the list tells that a car's scripts were removed but not which
  // car's.
  void RemoveScripts(const void*) override { calls.push_back("remove car"); }
  const char* GetErrorText() const override { return error.c_str(); }
  // Only the adds, sorted (the folder listing has the file system's order).
  std::vector<std::string> Adds() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.compare(0, 4, "add ") == 0 || c.compare(0, 8, "compile ") == 0) out.push_back(c);
    // Sorting also puts "add" lines before "compile" lines, so this list says nothing about which
    // of the two happened first. Tests about order read calls directly.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Owners of the car scripts in the order they were added, for comparing addresses.
  std::vector<const void*> owners;
};

// Each test calls Make first, since the ini differs between them, then lays out folders with File
// and reads the recorded calls from target.
class VScriptLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VManager::SetConsolePrintHook([](const char* t) { g_loaderConsole += t; });
    g_loaderConsole.clear();
  }
  void TearDown() override {
    // The loader is given a bare pointer to the recording manager, so it is withdrawn before that
    // object is destroyed with the fixture.
    VScriptLoader::SetTarget(nullptr);
    manager.reset();
    VManager::SetConsolePrintHook(nullptr);
  }
  void Make(bool loadVsx) {
    // Has to be on disk before Create. Without the setting the ini is empty, which stands for the
    // default of not compiling.
    testkit::WriteFile("vorta.ini", loadVsx ? "scripts\n{\n  load_vsx=1\n}\n" : "");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    // Set after Create, so the recorded calls begin with what the test itself starts.
    target = std::make_unique<RecordingManager>();
    VScriptLoader::SetTarget(target.get());
  }
  // The content does not matter because RecordingManager judges a file by its name and does not
  // open it.
  static void File(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testkit::WriteFile(path, "x");
  }

  testkit::TempDir dir{true};
  VTrack track;
  std::unique_ptr<VManager> manager;
  std::unique_ptr<RecordingManager> target;
};

}  // namespace

TEST_F(VScriptLoaderTest, SourcesCompileOnceWhenAsked) {
  Make(true);
  const std::string f = "data/tracks/ring/scripts/paint/";
  // The three situations of a folder: a.vcx has its source beside it, b exists as a source alone,
  // and readme.txt is neither. The first must not load twice, once as a compiled file and once as
  // the result of compiling its source.
  File(f + "a.vcx");
  File(f + "a.vsx");
  File(f + "b.vsx");
  File(f + "readme.txt");
  ASSERT_TRUE(track.SetName("ring"));
  manager->GetScene()->SetTrack(&track);
  manager->LoadTrackScripts();
  // Both sources are compiled and both results added. There is a single add for a.vcx, and b.vcx
  // is added although it was not in the folder when the scan began.
  EXPECT_EQ(target->Adds(), (std::vector<std::string>{
                                "add 1 " + f + "a.vcx track",
                                "add 1 " + f + "b.vcx track",
                                "compile " + f + "a.vsx > " + f + "a.vcx",
                                "compile " + f + "b.vsx > " + f + "b.vcx",
                            }));
  manager->GetScene()->SetTrack(nullptr);
}

TEST_F(VScriptLoaderTest, WithoutCompilingOnlyCompiledScriptsLoad) {
  Make(false);
  const std::string f = "data/tracks/ring/scripts/physics/";
  File(f + "a.vcx");
  File(f + "a.vsx");
  File(f + "notes.vcx.txt");  // holds ".vcx": taken as a compiled script
  // A folder whose name ends like a compiled script. It is missing from the expected adds, so a
  // matching name is not enough and the entry must be a file.
  std::filesystem::create_directories(f + "folder.vcx");
  ASSERT_TRUE(track.SetName("ring"));
  manager->GetScene()->SetTrack(&track);
  manager->LoadTrackScripts();
  EXPECT_EQ(target->Adds(),
            (std::vector<std::string>{"add 2 " + f + "a.vcx track", "add 2 " + f + "notes.vcx.txt track"}));
  // Lists for both kinds, paint first.
  EXPECT_EQ(target->calls[0], "list 1");
  // The physics list is made once, even though the track has no paint folder.
  EXPECT_EQ(std::count(target->calls.begin(), target->calls.end(), "list 2"), 1);
  manager->GetScene()->SetTrack(nullptr);
}

TEST_F(VScriptLoaderTest, ScriptsThatFailAreReportedAndTheScanGoesOn) {
  Make(true);
  const std::string f = "data/cars/kart/scripts/paint/";
  File(f + "broken.vcx");
  File(f + "brokensrc.vsx");
  File(f + "good.vcx");
  VSceneCar car;
  car.folderName = "kart";
  ReportCapture reports;
  manager->LoadCarScripts(&car);
  // The messages carry the bare file name, not the path.
  EXPECT_TRUE(reports.Warned("Failed to load script 'broken.vcx'."));
  EXPECT_TRUE(reports.Warned("Failed to compile script 'brokensrc.vsx'."));
  EXPECT_EQ(reports.Total(), 2) << reports.All();
  // The source that did not compile has a compile line and no add, so a failed compile is not
  // followed by an attempt to load its output. The good script is still loaded despite the two
  // failures.
  EXPECT_EQ(target->Adds(),
            (std::vector<std::string>{"add 1 " + f + "broken.vcx car", "add 1 " + f + "good.vcx car",
                                      "compile " + f + "brokensrc.vsx > " + f + "brokensrc.vcx"}));
  // The owner passed along is the car's own address, the same thing RemoveCarScripts is called
  // with.
  for (const void* o : target->owners) EXPECT_EQ(o, &car);
  manager->RemoveCarScripts(&car);
  EXPECT_EQ(target->calls.back(), "remove car");
}

TEST_F(VScriptLoaderTest, ReloadTakesTheTrackThenEveryCarInSceneOrder) {
  Make(false);
  File("data/tracks/ring/scripts/paint/t.vcx");
  File("data/cars/one/scripts/physics/c1.vcx");
  File("data/cars/two/scripts/paint/c2.vcx");
  // Without a track: nothing, not even the removal.
  manager->LoadScripts();
  EXPECT_TRUE(target->calls.empty());
  ASSERT_TRUE(track.SetName("ring"));
  VScene* scene = manager->GetScene();
  scene->SetTrack(&track);
  for (const char* name : {"one", "two"}) {
    auto* car = new VSceneCar;
    car->folderName = name;
    scene->AddCar(car);
  }
  // Text the manager is to find after the reload. It is printed straight behind "Scripts
  // reloaded." with no break between.
  target->error = "line 3: oops\n";
  ExecCommand("reload scripts", VCMD_CONSOLE);
  // Leaves out the list calls but keeps the order, unlike Adds, because the order is what this
  // test is about.
  std::vector<std::string> adds;
  for (const auto& c : target->calls)
    if (c != "list 1" && c != "list 2") adds.push_back(c);
  // Car "one" has a physics script (kind 2) and car "two" a paint script (kind 1). Kind 2 coming
  // first shows that a car is finished before the next begins, instead of all paint scripts being
  // taken before the physics ones.
  EXPECT_EQ(adds, (std::vector<std::string>{"remove all", "add 1 data/tracks/ring/scripts/paint/t.vcx track",
                                            "add 2 data/cars/one/scripts/physics/c1.vcx car",
                                            "add 1 data/cars/two/scripts/paint/c2.vcx car"}));
  EXPECT_EQ(g_loaderConsole, "Scripts reloaded.line 3: oops\n");
  scene->SetTrack(nullptr);
}

TEST_F(VScriptLoaderTest, OnlyTheOwnersOwnFoldersAreRead) {
  Make(false);
  File("data/cars/evil/scripts/paint/e.vcx");
  // Where "data/cars/../../outside" would lead. The script really exists there, so an empty call
  // list means that the folder was refused and not that it was not found.
  File("outside/scripts/paint/o.vcx");
  VSceneCar car;
  ReportCapture reports;
  car.folderName = "../../outside";
  manager->LoadCarScripts(&car);
  // An empty name would leave the folder of all cars itself. It and a null car are passed over
  // without a call.
  car.folderName = "";
  manager->LoadCarScripts(&car);
  manager->LoadCarScripts(nullptr);
  EXPECT_TRUE(target->calls.empty());
  EXPECT_TRUE(reports.Warned("is not a folder below the working folder"));
  // Two dots count when they are a whole part of the path: "data/tracks/.." is refused although it
  // stays inside data, while "data/..x/y" is an ordinary name. Absolute paths, drive letters and
  // the empty path are refused, and a blank inside a name is fine.
  const struct {
    const char* folder;
    bool ok;
  } cases[] = {{"data/tracks/a", true}, {"data/cars/a b", true},   {"/etc", false},      {"c:\\x", false},
               {"data/../..", false},   {"data/tracks/..", false}, {"data/..x/y", true}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(VScriptLoader::IsOwnerFolder(c.folder), c.ok) << c.folder;
}

TEST_F(VScriptLoaderTest, NoScriptManagerIsReported) {
  Make(false);
  VScriptLoader::SetTarget(nullptr);
  ReportCapture reports;
  manager->LoadScripts();
  manager->LoadTrackScripts();
  VSceneCar car;
  manager->LoadCarScripts(&car);
  manager->RemoveCarScripts(&car);
  // Four calls without a target add up to three of these messages. The count is a total and does
  // not tell which call gave which.
  EXPECT_EQ(reports.Count("VManager:LoadScripts() called without scriptMgr! (bug)"), 3);
}
