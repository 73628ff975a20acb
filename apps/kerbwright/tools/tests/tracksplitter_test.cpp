// The track splitter on tracks built in memory: cells by triangle centre,
// the geometry.ini fragment, each written model read back holding exactly
// its triangles, 16-bit pieces, the stub texture in a copy of the material,
// names that cannot be file names, unwritable models and the shader file.
#include <kerbwright_tools/toolprogress.h>
#include <kerbwright_tools/tracksplitter.h>

#include <engine/track/vtracknode.h>
#include <engine/track/vtrackvrml.h>
#include <marl/dbitmaptexture.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <tessel/qalloc.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Tri = std::array<float, 9>;

// A triangle around its centre (cx, y, cz) on the ground plane.
Tri TriAt(float cx, float cz, float y = 0) {
  // The corners average to the centre: x is ((cx - 1) + (cx + 1) + cx) / 3 = cx and z is ((cz - 1)
  // + (cz - 1) + (cz + 2)) / 3 = cz. The box reaches further than the centre: TriAt(1, 1) spans 0
  // to 2 in x and 0 to 3 in z.
  return {cx - 1, y, cz - 1, cx + 1, y, cz - 1, cx, y, cz + 2};
}

// A model with one material and one piece holding the triangles (vertices
// not shared, texture coordinates set, no normals).
std::unique_ptr<DGeode> Model(const char* material, const std::vector<Tri>& tris, bool textured = true) {
  auto g = std::make_unique<DGeode>("m.dof");
  DMaterial* m = new DMaterial();
  m->name = material;
  if (textured) {
    DBitMapTexture* t = new DBitMapTexture();
    t->SetName("grass.tga");
    t->Attach();
    m->SetTexture(0, t);
    m->SetTextureCount(1);
  }
  g->material[0] = m;
  g->materials = 1;
  DGeob* b = g->AddGeob();
  int n = int(tris.size()) * 3;
  b->vertices = n;
  // Sizes are in bytes: 12 for three position floats, 8 for two texture coordinates, 2 for a
  // 16-bit index.
  b->vertex = static_cast<float*>(qcalloc(long(n) * 12));
  b->tvertex = static_cast<float*>(qcalloc(long(n) * 8));
  b->index = static_cast<uint16_t*>(qcalloc(long(n) * 2 + 2));
  for (size_t t = 0; t < tris.size(); t++) std::memcpy(b->vertex + 9 * t, tris[t].data(), 36);
  for (int i = 0; i < n; i++) {
    // Indices are 16 bits wide and would wrap past 65,535, so a caller may pass at most 21,845
    // triangles (65,535 vertices) per model.
    b->index[i] = uint16_t(i);
    b->tvertex[2 * i] = float(i % 3);
  }
  b->indices = n;
  b->bursts = 1;
  // burstCount counts floats, not vertices: one triangle has n = 3 and a count of 9.
  b->burstCount[0] = 3 * n;
  b->burstVperP[0] = 3;
  return g;
}

// The triangles of a .dof file, sorted, as written positions.
std::vector<Tri> ReadTriangles(const std::string& path, int* pieces = nullptr,
                               std::string* texture = nullptr) {
  std::vector<Tri> out;
  QFile f(path.c_str());
  DGeode g;
  EXPECT_TRUE(f.IsOpen()) << path;
  // EXPECT only records a failure and carries on, so this guard is what ends the read; *pieces and
  // *texture then keep the caller's values.
  if (!f.IsOpen() || !g.ImportDOF(&f)) return out;
  if (pieces) *pieces = g.GetGeobCount();
  if (texture) {
    DMaterial* m = g.GetMaterial(0);
    *texture = m && m->GetTexture(0) ? m->GetTexture(0)->GetName() : "";
  }
  for (int i = 0; i < g.GetGeobCount(); i++) {
    const DGeob* b = g.GetGeob(i);
    for (int t = 0; t + 2 < b->indices; t += 3) {
      Tri tri;
      // The index picks a vertex and a vertex is three floats, hence the factor 3; 12 bytes copy
      // one position.
      for (int k = 0; k < 3; k++) std::memcpy(&tri[3 * k], b->vertex + 3 * b->index[t + k], 12);
      out.push_back(tri);
    }
  }
  // Sorting makes comparisons independent of the order in which triangles were written. Corner
  // order inside a triangle is kept, so a flipped triangle still compares unequal.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Tri> Sorted(std::vector<Tri> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Logs the calls as text in order, so a test can compare the whole sequence; Poll leaves no entry
// and only counts.
class RecordingProgress : public ToolProgress {
 public:
  void Open(const char* title, const char* text) override {
    calls.push_back(std::string("open ") + title + "/" + text);
  }
  void SetText(const char* text) override { calls.push_back(std::string("text ") + text); }
  void SetProgress(int done, int total) override {
    calls.push_back("bar " + std::to_string(done) + "/" + std::to_string(total));
  }
  // polls is raised before the comparison, so cancelAt = 1 cancels at the first call. The default
  // -1 is never matched and lets the run finish.
  bool Poll() override { return ++polls == cancelAt; }
  void Close() override { calls.push_back("close"); }
  std::vector<std::string> calls;
  int polls = 0, cancelAt = -1;
};

// Builds a track from in-memory models, runs a splitter on it and keeps the results for the test
// to check. The nodes hold plain pointers, so the models vector has to keep each model alive for
// as long as the track is used.
class TrackSplitterTest : public ::testing::Test {
 protected:
  TrackSplitterTest() {
    stub->SetName("stub.tga");
    // This is the fixture's own reference; it keeps the count at 1 between runs and is given back
    // in the destructor.
    stub->Attach();
  }
  ~TrackSplitterTest() override {
    // The track goes first, while the models its nodes point to and the stub still exist.
    track.reset();
    if (stub->Detach()) delete stub;
  }
  void Add(std::unique_ptr<DGeode> g, uint32_t flags = 0, const char* name = "obj") {
    auto n = std::make_unique<VTrackNode>();
    n->geode = g.get();
    n->flags = flags;
    n->name = name;
    ASSERT_TRUE(track->AddNodes(std::move(n)));
    // Moving the unique_ptr leaves the model at the same address, so the node's pointer stays
    // valid.
    models.push_back(std::move(g));
  }
  std::string Out(const std::string& name) const { return (dir.path() / "output" / name).string(); }
  bool Run(float size, ToolProgress* progress = nullptr) {
    TrackSplitter s(track.get(), stub, progress);
    s.SetOutputFolder((dir.path() / "output").string().c_str());
    s.SetCellSize(size);
    bool ok = s.Split();
    // The splitter is gone after this call, so its counters and the cell size it really used are
    // copied out, also when Split fails.
    written = s.GetWritten();
    failures = s.GetFailures();
    finalSize = s.GetCellSize();
    return ok;
  }
  testkit::TempDir dir;
  DBitMapTexture* stub = new DBitMapTexture();
  std::vector<std::unique_ptr<DGeode>> models;
  std::unique_ptr<VTrackVRML> track = std::make_unique<VTrackVRML>();
  int written = 0, failures = 0;
  float finalSize = 0;
};

TEST_F(TrackSplitterTest, GeometryWithinOneCellSizeGivesOneCellAndItsKeys) {
  // 250 m in x, 100 m in z.
  std::vector<Tri> tris = {TriAt(1, 1), TriAt(249, 99), TriAt(120, 50)};
  Add(Model("asphalt", tris), 0x6);
  RecordingProgress progress;
  ASSERT_TRUE(Run(300, &progress));
  EXPECT_EQ(written, 1);
  ASSERT_TRUE(fs::exists(Out("asphalt_cell_0_0.dof")));
  EXPECT_EQ(ReadTriangles(Out("asphalt_cell_0_0.dof")), Sorted(tris));
  QInfo ini(Out("geometry.ini").c_str());
  // The object key joins the material name and "cell" directly, while the file name has an
  // underscore between them.
  EXPECT_STREQ(ini.GetStringDirect("objects.asphaltcell_0_0.file"), "asphalt_cell_0_0.dof");
  EXPECT_EQ(ini.GetInt("objects.asphaltcell_0_0.flags"), 6);
  EXPECT_EQ(progress.calls,
            (std::vector<std::string>{"open Splitting.../Splitting DOF files by material and location.",
                                      "text asphalt", "bar 1/1", "close"}));
}

TEST_F(TrackSplitterTest, CentresOnAnUpperEdgeGoToTheNextCell) {
  // Box from x = 0 (the first triangle's corner): the grid starts at -1, so
  // cell 0 is [-1, 9) and a centre at exactly 9 lies in cell 1.
  Tri a = TriAt(1, 1), b = TriAt(9, 1), c = TriAt(1, 9), d = TriAt(8.99f, 8.99f);
  Add(Model("m", {a, b, c, d}));
  ASSERT_TRUE(Run(10));
  // With the start at -1, d lands at (8.99 + 1) / 10 = 0.999, still cell 0, while b lands at (9 +
  // 1) / 10 = 1.
  EXPECT_EQ(ReadTriangles(Out("m_cell_0_0.dof")), Sorted({a, d}));
  EXPECT_EQ(ReadTriangles(Out("m_cell_1_0.dof")), Sorted({b}));
  EXPECT_EQ(ReadTriangles(Out("m_cell_0_1.dof")), Sorted({c}));
  EXPECT_FALSE(fs::exists(Out("m_cell_1_1.dof")));  // empty cells are not written
  EXPECT_EQ(written, 3);
}

TEST_F(TrackSplitterTest, NoTriangleInTheBoxesLastMetreIsLost) {
  // Box x from 0 to 20 with size 20: one cell by the box alone, yet the cell
  // ends at 19 because of the shifted start; the centre at 19.5 must still
  // be written (in a second cell).
  Tri a = TriAt(1, 1), b = TriAt(19, 1), far = {19, 0, 0, 20, 0, 0, 19.5f, 0, 3};
  Add(Model("m", {a, b, far}));
  ASSERT_TRUE(Run(20));
  std::vector<Tri> all = ReadTriangles(Out("m_cell_0_0.dof"));
  std::vector<Tri> second = ReadTriangles(Out("m_cell_1_0.dof"));
  // Only the union is compared: it shows that nothing is lost or written twice, without fixing
  // which triangle goes where. By the grid, b at exactly 19 belongs to the second cell too.
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(Sorted(all), Sorted({a, b, far}));
}

TEST_F(TrackSplitterTest, CellSizeBelowTwoIsRaisedToTwo) {
  Add(Model("m", {TriAt(1, 1), TriAt(2.5f, 1)}));
  ASSERT_TRUE(Run(1));
  EXPECT_FLOAT_EQ(finalSize, 2);
  // Grid starts at -1 in x and z: [-1, 1) and [1, 3): centres x 1 and 2.5,
  // z 1 all in cell 1.
  EXPECT_EQ(ReadTriangles(Out("m_cell_1_1.dof")).size(), 2u);
  // With a size of 1 from the same start, the centres at x 1 and 2.5 would fall in cells 2 and 3
  // and give two files.
  EXPECT_EQ(written, 1);
}

TEST_F(TrackSplitterTest, ModelsSharingAMaterialNameShareItsCellModels) {
  Tri a = TriAt(1, 1), b = TriAt(3, 3);
  Add(Model("shared", {a}), 0x2);
  Add(Model("shared", {b}), 0x100);
  Add(Model("other", {TriAt(2, 2)}));
  // A separate splitter counts the materials, so the one inside Run starts fresh. Three models
  // give two materials because the count goes by name.
  TrackSplitter probe(track.get(), stub);
  EXPECT_EQ(probe.CollectMaterials(), 2);
  ASSERT_TRUE(Run(300));
  EXPECT_EQ(ReadTriangles(Out("shared_cell_0_0.dof")), Sorted({a, b}));
  QInfo ini(Out("geometry.ini").c_str());
  // Flags of every node of the material are ORed.
  EXPECT_EQ(ini.GetInt("objects.sharedcell_0_0.flags"), 0x102);
  EXPECT_TRUE(ini.PathExists("objects.othercell_0_0.file"));
}

TEST_F(TrackSplitterTest, StubTextureGoesIntoACopyNotIntoTheLoadedTrack) {
  Add(Model("bare", {TriAt(1, 1)}, false));
  ASSERT_TRUE(Run(300));
  std::string texture;
  ReadTriangles(Out("bare_cell_0_0.dof"), nullptr, &texture);
  EXPECT_EQ(texture, "stub.tga");
  // The loaded material must still have no texture after the run, although the written file names
  // the stub.
  EXPECT_EQ(models[0]->GetMaterial(0)->GetTexture(0), nullptr);
  EXPECT_EQ(stub->GetRefCount(), 1);  // every copy gave its reference back
}

TEST_F(TrackSplitterTest, CellsAbove65535VerticesAreWrittenInPieces) {
  std::vector<Tri> tris;
  // Rows of 200 centres, half a metre apart: x runs from 1 to 100.5 and z from 1 to 55.5, so all
  // of them fit one 300 m cell and no two triangles are equal.
  for (int i = 0; i < 22000; i++) tris.push_back(TriAt(float(i % 200) * 0.5f + 1, float(i / 200) * 0.5f + 1));
  // Two models: a geob holds at most 65,536 vertices itself.
  std::vector<Tri> first(tris.begin(), tris.begin() + 11000), second(tris.begin() + 11000, tris.end());
  Add(Model("big", first));
  Add(Model("big", second));
  ASSERT_TRUE(Run(300));
  int pieces = 0;
  std::vector<Tri> back = ReadTriangles(Out("big_cell_0_0.dof"), &pieces);
  // 65,535 is a multiple of 3, so the first piece ends on a whole triangle (21,845) and the second
  // holds the other 155.
  EXPECT_EQ(pieces, 2);  // 66,000 vertices: 65,535 + 465
  EXPECT_EQ(back, Sorted(tris));
}

TEST_F(TrackSplitterTest, AFullCellDropsWholeTrianglesWithAWarning) {
  TrackSplitter s(track.get(), stub);
  s.SetCellSize(1000);
  auto g = Model("m", std::vector<Tri>(21000, TriAt(5, 5)));
  {
    // Swallows the warnings of the filling calls; the scope ends before the second capture starts,
    // so only the last call is counted below.
    ReportCapture quiet;
    for (int k = 0; k < 4; k++) s.SplitGeob(g->GetGeob(0), 0, 0);  // 252,000 vertices offered
  }
  ReportCapture reports;
  s.SplitGeob(g->GetGeob(0), 0, 0);
  // 250,000 is not a multiple of 3: 83,333 triangles fill 249,999 vertices, and the one place left
  // can't hold another triangle.
  EXPECT_EQ(s.GetVertexCount(), 249999);
  // The cell is already full, so all 21,000 triangles of the last call are dropped, with one
  // report per vertex.
  EXPECT_EQ(reports.Count("TrackSplitter:SplitGeob(); out of vertices (max=250000)"), 63000);
}

TEST_F(TrackSplitterTest, MaterialNamesThatLeaveTheFolderAreRefused) {
  for (const char* bad : {"../escape", "a/b", "..", "c:\\x"}) Add(Model(bad, {TriAt(1, 1)}));
  Add(Model("fine", {TriAt(1, 1)}));
  ReportCapture reports;
  EXPECT_FALSE(Run(300));
  EXPECT_EQ(failures, 4);
  EXPECT_EQ(written, 1);
  EXPECT_TRUE(reports.Warned("material name '../escape' can't be a file name"));
  // Joined to the output folder, "../escape" would have ended up here, one level above it.
  EXPECT_FALSE(fs::exists(dir.path() / "escape_cell_0_0.dof"));
  EXPECT_FALSE(fs::exists(dir.path() / "output" / "a"));
  std::vector<std::string> files;
  for (auto& e : fs::directory_iterator(dir.path() / "output")) files.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before the exact list is
  // compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"fine_cell_0_0.dof", "geometry.ini"}));
}

TEST_F(TrackSplitterTest, AModelThatCannotBeWrittenGetsNoKeysAndFailsTheRun) {
  Add(Model("blocked", {TriAt(1, 1)}));
  Add(Model("fine", {TriAt(1, 1)}));
  fs::create_directories(dir.path() / "output" / "blocked_cell_0_0.dof");  // a folder in the way
  ReportCapture reports;
  EXPECT_FALSE(Run(300));
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(reports.Warned("can't write"));
  QInfo ini(Out("geometry.ini").c_str());
  // The whole object must be absent, not just its file key, or geometry.ini would refer to a model
  // that doesn't exist. The next material is still written.
  EXPECT_FALSE(ini.PathExists("objects.blockedcell_0_0"));
  EXPECT_TRUE(ini.PathExists("objects.finecell_0_0.file"));
}

TEST_F(TrackSplitterTest, CancelStopsAfterTheCurrentMaterial) {
  Add(Model("a", {TriAt(1, 1)}));
  Add(Model("b", {TriAt(1, 1)}));
  RecordingProgress progress;
  // The first poll comes after material "a" is written, so its file stays and "b" is never
  // started.
  progress.cancelAt = 1;
  EXPECT_FALSE(Run(300, &progress));
  EXPECT_TRUE(fs::exists(Out("a_cell_0_0.dof")));
  EXPECT_FALSE(fs::exists(Out("b_cell_0_0.dof")));
  EXPECT_EQ(progress.calls.back(), "close");
}

TEST_F(TrackSplitterTest, ShaderFileListsEveryMaterialWithItsMap) {
  Add(Model("road", {TriAt(1, 1)}));
  Add(Model("bare", {TriAt(1, 1)}, false));
  // Split isn't run here, and WriteShaderFile doesn't create the folder itself, as the last check
  // with a missing one shows.
  fs::create_directories(dir.path() / "output");
  TrackSplitter s(track.get(), stub);
  s.SetOutputFolder((dir.path() / "output").string().c_str());
  ASSERT_EQ(s.CollectMaterials(), 2);
  ASSERT_TRUE(s.WriteShaderFile());
  // Materials appear in the order they were added, and one without a texture gets the placeholder
  // ?shader? instead of the stub's name.
  EXPECT_EQ(testkit::ReadFile(Out("track.shd")),
            ";\n; Default shader file generated by Kerbwright Splitter - 2 materials\n;\n"
            "shader_road\n{\n  layer0\n  {\n    map=grass.tga\n  }\n}\n"
            "shader_bare\n{\n  layer0\n  {\n    map=?shader?\n  }\n}\n");
  QInfo shd(Out("track.shd").c_str());
  EXPECT_STREQ(shd.GetStringDirect("shader_road.layer0.map"), "grass.tga");
  s.SetOutputFolder((dir.path() / "missing").string().c_str());
  ReportCapture reports;
  EXPECT_FALSE(s.WriteShaderFile());
}

}  // namespace
