// The ASE cutters on generated ASE files: one file per object with its
// material, one per object and sub-material with renumbered faces, texture
// faces and normals, the occurrence suffix, the out-of-range indices, names
// that cannot be file names, CR LF kept, and every output read back by the
// model importer.
#include <kerbwright_tools/asecutter.h>

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Sub {
  std::string name;
};
// A material's place in the vector becomes its number in the file, and the same goes for its subs.
// With kMats below, "Kerb" is therefore sub-material 1 of material 1, and tests address it by
// those two numbers.
struct Mat {
  std::string name;
  std::vector<std::string> subs;  // empty: a plain material
};
// materialRef is written out as it stands, without a check against the material list. The length
// of faceIds alone sets the mesh size: {0, 2, 0} gives three triangles, nine vertices and nine
// texture vertices.
struct Obj {
  std::string name;
  int materialRef;
  std::vector<int> faceIds;  // one face per entry, its MTLID
};

// A small ASE export: a header, the materials, then the objects. Each face
// f is a triangle of its own three vertices; texture faces, colour faces and
// face normals are numbered like the faces.
std::string MakeAse(const std::vector<Mat>& mats, const std::vector<Obj>& objs, const char* eol = "\n") {
  std::string s;
  // Each line goes through this lambda, so one eol argument switches the whole text between LF and
  // CR LF.
  auto L = [&](const std::string& t) { s += t + eol; };
  L("*3DSMAX_ASCIIEXPORT\t200");
  L("*COMMENT \"generated\"");
  L("*SCENE {");
  L("\t*SCENE_FILENAME \"t.max\"");
  L("}");
  L("*MATERIAL_LIST {");
  L("\t*MATERIAL_COUNT " + std::to_string(mats.size()));
  for (size_t m = 0; m < mats.size(); m++) {
    L("\t*MATERIAL " + std::to_string(m) + " {");
    L("\t\t*MATERIAL_NAME \"" + mats[m].name + "\"");
    L("\t\t*MATERIAL_CLASS \"" + std::string(mats[m].subs.empty() ? "Standard" : "Multi/Sub-Object") + "\"");
    L("\t\t*MATERIAL_DIFFUSE\t0.5\t0.5\t0.5");
    // A material counts as multi/sub purely because it has subs. A plain one gets neither a
    // *NUMSUBMTLS line nor *SUBMATERIAL blocks, which is the form the plain-material tests rely
    // on.
    if (!mats[m].subs.empty()) {
      L("\t\t*NUMSUBMTLS " + std::to_string(mats[m].subs.size()));
      for (size_t k = 0; k < mats[m].subs.size(); k++) {
        L("\t\t*SUBMATERIAL " + std::to_string(k) + " {");
        L("\t\t\t*MATERIAL_NAME \"" + mats[m].subs[k] + "\"");
        L("\t\t\t*MATERIAL_CLASS \"Standard\"");
        L("\t\t\t*MATERIAL_DIFFUSE\t0." + std::to_string(k + 1) + "\t0.2\t0.3");
        L("\t\t}");
      }
    }
    L("\t}");
  }
  L("}");
  for (const Obj& o : objs) {
    // Face f owns vertices 3f, 3f+1 and 3f+2, so face 2 uses 6, 7 and 8. No vertex is shared,
    // which lets a test tell from the corner numbers alone which original face a copied line came
    // from.
    int nf = int(o.faceIds.size()), nv = 3 * nf;
    L("*GEOMOBJECT {");
    L("\t*NODE_NAME \"" + o.name + "\"");
    L("\t*NODE_TM {");
    L("\t\t*NODE_NAME \"" + o.name + "\"");
    L("\t}");
    L("\t*MESH {");
    L("\t\t*TIMEVALUE 0");
    L("\t\t*MESH_NUMVERTEX " + std::to_string(nv));
    L("\t\t*MESH_NUMFACES " + std::to_string(nf));
    L("\t\t*MESH_VERTEX_LIST {");
    // Vertex v lies at x = v / 3 * 10 + v % 3 and y = v % 2. Vertices 3, 4 and 5 land at (10,1),
    // (11,0) and (12,1): each triangle has a real area and stands 10 units from the next, so none
    // is degenerate on import.
    for (int v = 0; v < nv; v++)
      L("\t\t\t*MESH_VERTEX " + std::to_string(v) + "\t" + std::to_string(v / 3 * 10 + v % 3) + ".0\t" +
        std::to_string(v % 2) + ".0\t0.0");
    L("\t\t}");
    L("\t\t*MESH_FACE_LIST {");
    for (int f = 0; f < nf; f++)
      L("\t\t\t*MESH_FACE " + std::to_string(f) + ":    A: " + std::to_string(3 * f) +
        " B: " + std::to_string(3 * f + 1) + " C: " + std::to_string(3 * f + 2) +
        " AB:    1 BC:    1 CA:    1\t *MESH_SMOOTHING 1 \t*MESH_MTLID " + std::to_string(o.faceIds[f]));
    L("\t\t}");
    L("\t\t*MESH_NUMTVERTEX " + std::to_string(nv));
    L("\t\t*MESH_TVERTLIST {");
    for (int v = 0; v < nv; v++) L("\t\t\t*MESH_TVERT " + std::to_string(v) + "\t0.5\t0.25\t0.0");
    L("\t\t}");
    L("\t\t*MESH_NUMTVFACES " + std::to_string(nf));
    L("\t\t*MESH_TFACELIST {");
    // The texture corners use the same 3f numbering as the mesh corners, so a texture face that
    // got out of step with its face after a cut would show in its numbers.
    for (int f = 0; f < nf; f++)
      L("\t\t\t*MESH_TFACE " + std::to_string(f) + "\t" + std::to_string(3 * f) + "\t" +
        std::to_string(3 * f + 1) + "\t" + std::to_string(3 * f + 2));
    L("\t\t}");
    L("\t\t*MESH_NUMCVERTEX 0");
    L("\t\t*MESH_NORMALS {");
    // Each face normal is followed by the three vertex normals that belong to it. Only the order
    // ties them together, so a cutter that drops a face normal has to drop the next three lines as
    // well.
    for (int f = 0; f < nf; f++) {
      L("\t\t\t*MESH_FACENORMAL " + std::to_string(f) + "\t0.0000\t0.0000\t1.0000");
      for (int c = 0; c < 3; c++)
        L("\t\t\t\t*MESH_VERTEXNORMAL " + std::to_string(3 * f + c) + "\t0.0\t0.0\t1.0");
    }
    L("\t\t}");
    L("\t}");
    L("\t*PROP_MOTIONBLUR 0");
    // The material reference comes after the mesh. Read from top to bottom, the file gives the
    // faces and their ids before it says which material those ids belong to.
    L("\t*MATERIAL_REF " + std::to_string(o.materialRef));
    L("}");
  }
  return s;
}

// Lines of a text (ends kept off).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  // A closing line end adds no empty last line, because at then equals the size and the loop
  // stops. "a\n\nb" gives "a", "" and "b"; the unended "b" is still taken, with nl set to the end
  // of the text.
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string l = text.substr(at, nl - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
    at = nl + 1;
  }
  return out;
}

// Counts lines, not occurrences: a line holding the part twice adds one. The part may stand
// anywhere in the line, so the leading tabs need not be given, but a longer number or keyword with
// the same start matches too.
int CountContaining(const std::string& text, const std::string& part) {
  int n = 0;
  for (const std::string& l : Lines(text))
    if (l.find(part) != std::string::npos) n++;
  return n;
}

// The triangle count of a cut file as the model importer reads it.
int ImportedTriangles(const std::string& path) {
  DGeode g;
  EXPECT_TRUE(g.ImportASE(path.c_str())) << path;
  int tris = 0;
  // Each geob stores a flat index list with three entries per triangle, hence the division.
  // Summing over the geobs makes the result independent of how the importer splits the mesh.
  for (int i = 0; i < g.GetGeobCount(); i++) tris += g.GetGeob(i)->indices / 3;
  return tris;
}

// Gives bare names, with subfolders among them, sorted because directory iteration has no fixed
// order. A folder that does not exist gives the same empty list as an empty one.
std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The two cuts get separate targets: ASECut writes into "output", set once in the constructor,
// while ASECutMultiSub takes Out() on each call. No test creates either folder beforehand, so the
// cutter has to. dir is declared before cutter and thus outlives it.
class ASECutterTest : public ::testing::Test {
 protected:
  ASECutterTest() {
    cutter.SetCutFolder((dir.path() / "output").string().c_str());
    cutter.SetMessageHandler([this](const char* t, const char* x) { messages.emplace_back(t, x); });
  }
  // Every call writes the same in.ase, so a second call in one test replaces the first text. The
  // tests that list the whole temporary folder count on that one name.
  std::string Input(const std::string& text) {
    std::string p = dir.file("in.ase");
    testkit::WriteFile(p, text);
    return p;
  }
  std::string Out() const { return (dir.path() / "out").string(); }
  testkit::TempDir dir;
  ASECutter cutter;
  std::vector<std::pair<std::string, std::string>> messages;
};

// Only material 1 has sub-materials. Objects with reference 0, 2 or 3 exercise the plain path, and
// those with reference 1 the multi/sub path.
const std::vector<Mat> kMats = {
    {"Grass", {}}, {"Multi", {"Road", "Kerb", "Paint"}}, {"Stone", {}}, {"Water", {}}};

TEST_F(ASECutterTest, CutGivesEachObjectItsOwnMaterialAsTheOnlyOne) {
  std::string in = Input(MakeAse(kMats, {{"Lake", 3, {0, 0}}, {"Field", 0, {0}}}));
  ASSERT_TRUE(cutter.ASECut(in.c_str()));
  EXPECT_EQ(Files(dir.path() / "output"), (std::vector<std::string>{"field.ase", "lake.ase"}));
  std::string lake = testkit::ReadFile((dir.path() / "output" / "lake.ase").string());
  std::vector<std::string> l = Lines(lake);
  // Header up to the material count, then the one material, then the object.
  EXPECT_EQ(l[0], "*3DSMAX_ASCIIEXPORT\t200");
  // Six lines come before the count: the export line, the comment, the three lines of the scene
  // block and the opening of the material list. The input says 4 here, so a 1 proves the line was
  // rewritten and not copied.
  EXPECT_EQ(l[6], "\t*MATERIAL_COUNT 1");
  EXPECT_EQ(l[7], "\t*MATERIAL 0 {");
  EXPECT_EQ(l[8], "\t\t*MATERIAL_NAME \"Water\"");
  EXPECT_EQ(CountContaining(lake, "*MATERIAL_NAME"), 1);
  // Lake referred to material 3 in the input. As its file now holds a single material numbered 0,
  // a reference left at 3 would point at nothing.
  EXPECT_EQ(l[l.size() - 2], "\t*MATERIAL_REF 0");
  EXPECT_EQ(l.back(), "}");
  // The object's own name line is where the copy starts after; the
  // transform block's name stays.
  EXPECT_EQ(CountContaining(lake, "*NODE_NAME \"Lake\""), 1);
  EXPECT_EQ(CountContaining(lake, "Field"), 0);
  EXPECT_EQ(ImportedTriangles((dir.path() / "output" / "lake.ase").string()), 2);
  EXPECT_EQ(ImportedTriangles((dir.path() / "output" / "field.ase").string()), 1);
}

// "*MATERIAL 1" is also the beginning of "*MATERIAL 10", so a search that compares only the start
// of the line would stop at whichever comes first. Listing 10 ahead of 1 makes such a search pick
// the wrong block.
TEST_F(ASECutterTest, MaterialOneIsNotTakenFromTheLineOfMaterialTen) {
  std::vector<Mat> mats;
  for (int i = 0; i < 12; i++) mats.push_back({"m" + std::to_string(i), {}});
  // Material 10 listed before material 1.
  std::swap(mats[1], mats[10]);
  std::string text = MakeAse(mats, {{"A", 1, {0}}});
  // Renumber so that the file lists "*MATERIAL 10" first, then "*MATERIAL 1".
  size_t p1 = text.find("\t*MATERIAL 1 {"), p10 = text.find("\t*MATERIAL 10 {");
  text.replace(p10, 14, "\t*MATERIAL 1 {");
  text.replace(p1, 13, "\t*MATERIAL 10 {");
  ASSERT_TRUE(cutter.ASECut(Input(text).c_str()));
  std::string a = testkit::ReadFile((dir.path() / "output" / "a.ase").string());
  // The file position 1 holds m10 under number 10 now; number 1 names "m1".
  EXPECT_EQ(CountContaining(a, "*MATERIAL_NAME \"m1\""), 1);
  // The closing quote belongs to the searched text. Without it, "m1" would also be found inside
  // "m10" and the two counts could not tell the materials apart.
  EXPECT_EQ(CountContaining(a, "*MATERIAL_NAME \"m10\""), 0);
}

TEST_F(ASECutterTest, CutKeepsSameNamedObjectsApartAndRefusesNamesOutsideTheFolder) {
  std::string in = Input(
      MakeAse(kMats, {{"Tree", 0, {0}}, {"Tree", 2, {0, 0}}, {"../evil", 0, {0}}, {"sub/dir", 0, {0}}}));
  ReportCapture reports;
  // The cut succeeds as a whole although two of the four objects are refused: a bad name costs
  // only its own file.
  ASSERT_TRUE(cutter.ASECut(in.c_str()));
  EXPECT_EQ(Files(dir.path() / "output"), (std::vector<std::string>{"tree.ase", "tree_occ2.ase"}));
  EXPECT_EQ(ImportedTriangles((dir.path() / "output" / "tree_occ2.ase").string()), 2);
  EXPECT_TRUE(reports.Warned("object name '../evil' can't be a file name"));
  EXPECT_FALSE(fs::exists(dir.path() / "evil.ase"));
  // Listing the parent folder catches any stray output, not just the expected "evil.ase": from
  // inside "output", "../evil" would end up exactly here.
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"in.ase", "output"}));
}

TEST_F(ASECutterTest, CutFailsOnMissingInputAndOnAFileWithoutObjects) {
  ReportCapture reports;
  EXPECT_FALSE(cutter.ASECut(dir.file("missing.ase").c_str()));
  EXPECT_TRUE(reports.Warned("ASECut: can't open"));
  // An input that opens but holds materials only is a failure too, with a warning of its own.
  EXPECT_FALSE(cutter.ASECut(Input(MakeAse(kMats, {})).c_str()));
  EXPECT_TRUE(reports.Warned("no GEOMOBJECT found"));
}

TEST_F(ASECutterTest, MultiSubWritesOneFilePerUsedSubMaterial) {
  // Faces use sub-materials 0 and 2 of three.
  std::string in = Input(MakeAse(kMats, {{"Track", 1, {0, 2, 0, 2, 2}}}));
  ASSERT_TRUE(cutter.ASECutMultiSub(in.c_str(), Out().c_str(), true));
  // File names are built as sub-material name, sub-material number and object name, joined by
  // underscores and in lower case. No face has id 1, so there is no kerb_1_track.ase.
  EXPECT_EQ(Files(Out()), (std::vector<std::string>{"paint_2_track.ase", "road_0_track.ase"}));
  // The arguments are the material number and the sub-material number. The ids {0, 2, 0, 2, 2}
  // hold two zeros and three twos, and the triangle counts of the two files below have to agree
  // with these.
  EXPECT_EQ(cutter.GetFaceCount(1, 0), 2);
  EXPECT_EQ(cutter.GetFaceCount(1, 2), 3);
  EXPECT_EQ(ImportedTriangles(Out() + "/road_0_track.ase"), 2);
  EXPECT_EQ(ImportedTriangles(Out() + "/paint_2_track.ase"), 3);
  std::string road = testkit::ReadFile(Out() + "/road_0_track.ase");
  EXPECT_EQ(CountContaining(road, "*MATERIAL_NAME \"Road\""), 1);
  EXPECT_EQ(CountContaining(road, "*MATERIAL_NAME"), 1);
  EXPECT_EQ(CountContaining(road, "*SUBMATERIAL"), 0);
  // In the cut file the sub-material has become material 0 itself, so both faces must carry id 0.
  EXPECT_EQ(CountContaining(road, "*MESH_MTLID 0"), 2);
  // Sub-material 2 is the last of the last material: the braces closing its
  // material and the material list are not copied with it.
  for (const char* name : {"/road_0_track.ase", "/paint_2_track.ase"}) {
    std::string text = testkit::ReadFile(Out() + name);
    EXPECT_EQ(std::count(text.begin(), text.end(), '{'), std::count(text.begin(), text.end(), '}')) << name;
  }
  // One message covers the whole run, however many files it wrote.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "Cut Multi/sub ASE");
  EXPECT_EQ(messages[0].second, "Converted into " + Out() + " now try 'Convert ASE batch'");
}

TEST_F(ASECutterTest, MultiSubRenumbersFacesAndTheirTextureFacesAndNormals) {
  // Faces 0, 1, 2 with ids 1, 0, 1, cut for sub-material 1.
  std::string in = Input(MakeAse(kMats, {{"Kerbs", 1, {1, 0, 1}}}));
  ASSERT_TRUE(cutter.ASECutMultiSub(in.c_str(), Out().c_str(), false));
  std::string kerb = testkit::ReadFile(Out() + "/kerb_1_kerbs.ase");
  std::vector<std::string> l = Lines(kerb);
  // Compares complete lines, tabs and padding included, so a change in the number format of the
  // cutter fails here even if the importer would still read the file.
  auto has = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
  EXPECT_TRUE(has("\t\t*MESH_NUMFACES 2"));
  EXPECT_TRUE(has("\t\t*MESH_NUMTVFACES 2"));
  EXPECT_TRUE(
      has("\t\t\t*MESH_FACE    0:     A: 0 B: 1 C: 2 AB:    1 BC:    1 CA:    1\t *MESH_SMOOTHING 1 "
          "\t*MESH_MTLID 0"));
  // Old face 2 becomes face 1, while its corners stay 6, 7 and 8. Only faces are renumbered; the
  // corner numbers go on referring to the original vertex numbering.
  EXPECT_TRUE(
      has("\t\t\t*MESH_FACE    1:     A: 6 B: 7 C: 8 AB:    1 BC:    1 CA:    1\t *MESH_SMOOTHING 1 "
          "\t*MESH_MTLID 0"));
  EXPECT_TRUE(has("\t\t\t*MESH_TFACE    0  \t0\t1\t2"));
  EXPECT_TRUE(has("\t\t\t*MESH_TFACE    1  \t6\t7\t8"));
  EXPECT_EQ(CountContaining(kerb, "*MESH_TFACE "), 2);  // the texture face of old face 1 is dropped
  EXPECT_TRUE(has("\t\t\t*MESH_FACENORMAL    1  \t0.0000\t0.0000\t1.0000"));
  EXPECT_EQ(CountContaining(kerb, "*MESH_FACENORMAL"), 2);
  EXPECT_EQ(CountContaining(kerb, "*MESH_VERTEXNORMAL"), 6);  // those of face 1 are gone
  // Vertices 3, 4 and 5 belong to the dropped face 1. With vertex numbers up to 8 in this input,
  // the text can match only vertex 3 and no longer number such as 30.
  EXPECT_EQ(CountContaining(kerb, "*MESH_VERTEXNORMAL 3"), 0);
  EXPECT_EQ(ImportedTriangles(Out() + "/kerb_1_kerbs.ase"), 2);
  EXPECT_EQ(ImportedTriangles(Out() + "/road_0_kerbs.ase"), 1);
}

TEST_F(ASECutterTest, MultiSubGivesSameNamedObjectsAnOccurrenceSuffix) {
  std::string in = Input(MakeAse(kMats, {{"Wall", 2, {0}}, {"Wall", 2, {0, 0}}}));
  ReportCapture reports;
  ASSERT_TRUE(cutter.ASECutMultiSub(in.c_str(), Out().c_str(), false));
  // A plain material has no sub-material name, so the name part is empty and the number is 0: "" +
  // "_0_" + "wall". Both objects would get this name, and the second one moves to _occ2.
  EXPECT_EQ(Files(Out()), (std::vector<std::string>{"_0_wall.ase", "_0_wall_occ2.ase"}));
  EXPECT_TRUE(reports.Warned("Occ file already existsd, renaming second occurence to\n " + Out() +
                             "/_0_wall_occ2.ase"));
  EXPECT_EQ(ImportedTriangles(Out() + "/_0_wall_occ2.ase"), 2);
  // A plain material is copied itself, not another material's sub-material.
  std::string wall = testkit::ReadFile(Out() + "/_0_wall.ase");
  EXPECT_EQ(CountContaining(wall, "*MATERIAL_NAME \"Stone\""), 1);
  EXPECT_EQ(CountContaining(wall, "*MATERIAL_NAME"), 1);
}

TEST_F(ASECutterTest, MultiSubRefusesIndicesBeyondItsTables) {
  // Each case changes one number in an otherwise valid file. Sub-material numbers end at 609 while
  // the count may be 610, so 610 is the first refused number and 611 the first refused count.
  // Material 1000 is likewise the first beyond 0..999.
  struct Case {
    const char* from;
    const char* to;
    const char* text;
  } cases[] = {
      {"*SUBMATERIAL 2 {", "*SUBMATERIAL 610 {", "ASE submaterial 610 out of range 0..609"},
      {"*MATERIAL 3 {", "*MATERIAL 1000 {", "Too many materials; max=1000, material index read: 1000\n"},
      {"*MATERIAL_REF 3", "*MATERIAL_REF 4000", "Material reference 4000 out of range 0..999"},
      {"*NUMSUBMTLS 3", "*NUMSUBMTLS 611", "ASE submaterial count 611 out of range 0..610"},
  };
  for (const Case& c : cases) {
    std::string text = MakeAse(kMats, {{"Lake", 3, {0}}});
    size_t at = text.find(c.from);
    // If MakeAse changes its wording, the case stops here, before replace is called with npos,
    // which would throw.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::strlen(c.from), c.to);
    // The fixture lives through all four cases, so messages left from the previous one would spoil
    // the count of one below.
    messages.clear();
    ReportCapture reports;
    EXPECT_FALSE(cutter.ASECutMultiSub(Input(text).c_str(), Out().c_str(), true)) << c.to;
    ASSERT_EQ(messages.size(), 1u) << c.to;
    EXPECT_EQ(messages[0].first, "Error - aborting operation");
    EXPECT_EQ(messages[0].second, c.text);
  }
}

TEST_F(ASECutterTest, MultiSubRefusesNamesOutsideTheFolder) {
  std::vector<Mat> mats = {{"M", {"../../up", "ok"}}};
  // Obj uses both sub-materials, and only the pass for "../../up" is refused. The second object
  // has a usable sub-material but is itself called "..", so both parts of the file name are put to
  // the test.
  std::string in = Input(MakeAse(mats, {{"Obj", 0, {0, 1}}, {"..", 0, {1}}}));
  ReportCapture reports;
  ASSERT_TRUE(cutter.ASECutMultiSub(in.c_str(), Out().c_str(), false));
  EXPECT_EQ(Files(Out()), (std::vector<std::string>{"ok_1_obj.ase"}));
  EXPECT_TRUE(reports.Warned("can't be a file name"));
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"in.ase", "out"}));
}

TEST_F(ASECutterTest, CRLFLineEndsStayInCopiedLines) {
  std::string in = Input(MakeAse(kMats, {{"Lake", 1, {0, 1}}}, "\r\n"));
  ASSERT_TRUE(cutter.ASECutMultiSub(in.c_str(), Out().c_str(), false));
  std::string road = testkit::ReadFile(Out() + "/road_0_lake.ase");
  EXPECT_NE(road.find("*3DSMAX_ASCIIEXPORT\t200\r\n"), std::string::npos);
  EXPECT_NE(road.find("\t\t\t*MESH_VERTEX 0\t0.0\t0.0\t0.0\r\n"), std::string::npos);
  EXPECT_NE(road.find("\t*MATERIAL_COUNT 1\n"), std::string::npos);  // fixed texts end in LF
  EXPECT_EQ(ImportedTriangles(Out() + "/road_0_lake.ase"), 1);
  ASSERT_TRUE(cutter.ASECut(in.c_str()));
  std::string lake = testkit::ReadFile((dir.path() / "output" / "lake.ase").string());
  // The single-material cut copies the mesh unchanged, so its face count is still 2 and the line
  // keeps its CR LF, whereas the multi/sub cut of the same input above left one face in the road
  // file.
  EXPECT_NE(lake.find("\t\t*MESH_NUMFACES 2\r\n"), std::string::npos);
}

TEST_F(ASECutterTest, MultiSubMissingInputFailsAndEmptyPassesLeaveNoTempFiles) {
  ReportCapture reports;
  EXPECT_FALSE(cutter.ASECutMultiSub(dir.file("none.ase").c_str(), Out().c_str(), false));
  EXPECT_TRUE(reports.Warned("ASECutMS: can't open"));
  // Each object uses one sub-material of the three, so combinations such as road with A or paint
  // with A select no face. They must leave neither an empty model nor a temporary file, and
  // GetWritten must not count them.
  std::string in = Input(MakeAse(kMats, {{"A", 1, {1}}, {"B", 1, {2}}}));
  ASSERT_TRUE(cutter.ASECutMultiSub(in.c_str(), Out().c_str(), false));
  EXPECT_EQ(Files(Out()), (std::vector<std::string>{"kerb_1_a.ase", "paint_2_b.ase"}));
  EXPECT_EQ(cutter.GetWritten().size(), 2u);
}

}  // namespace
