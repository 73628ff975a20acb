// ASE import: materials, geometry, errors, folder merging and skins, over
// small text fixtures written into a scratch folder.
#include <marl/danimation.h>
#include <marl/danimkey.h>
#include <marl/danimsequence.h>
#include <marl/danimtrack.h>
#include <marl/dbone.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodease.h>
#include <marl/dgeodeoptimize.h>
#include <marl/dmaterial.h>
#include <marl/dmodeldialogs.h>
#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <tessel/qalloc.h>
#include <tessel/qfile.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The eight corners of a box from (0, 0, 0) to (1, 2, 3) (file axes, z up)
// and its twelve faces, two per side.
const float kBox[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0},
                          {0, 0, 3}, {1, 0, 3}, {0, 2, 3}, {1, 2, 3}};
// The two faces of a side stand next to each other, so material ids given out in pairs follow the
// sides of the box.
const int kFaces[12][3] = {{0, 2, 3}, {3, 1, 0}, {4, 5, 7}, {7, 6, 4}, {0, 1, 5}, {5, 4, 0},
                           {1, 3, 7}, {7, 5, 1}, {3, 2, 6}, {6, 7, 3}, {2, 0, 4}, {4, 6, 2}};

// The defaults describe a plain box without materials; a test changes just the fields it is about
// and passes the result to Box().
struct BoxOptions {
  std::string materials;  // the whole material list, or empty
  std::string extra;      // more lines inside the object
  int materialRef = 0;
  bool mtlPairs = true;  // material ids 0, 0, 1, 1, 0, 0, ...
  bool tverts = true;
};

// The count is written as given and not checked against body, which lets a test announce 1200
// materials and define none of them.
std::string MaterialList(int count, const std::string& body) {
  return "*MATERIAL_LIST {\n\t*MATERIAL_COUNT " + std::to_string(count) + "\n" + body + "}\n";
}

// Builds a complete ASE text with one object: header, material list, identity node matrix, eight
// shared vertices, twelve faces and, on request, texture vertices. Tests look for exact pieces of
// this text and replace them, so a change in spacing or number format breaks them.
std::string Box(const BoxOptions& o = {}) {
  std::string s = "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"AsciiExport Version  2,00\"\n";
  s += o.materials;
  s += "*GEOMOBJECT {\n\t*NODE_NAME \"Box01\"\n\t*NODE_TM {\n\t\t*NODE_NAME \"Box01\"\n";
  s += "\t\t*TM_ROW0 1.0000\t0.0000\t0.0000\n\t\t*TM_ROW1 0.0000\t1.0000\t0.0000\n";
  s += "\t\t*TM_ROW2 0.0000\t0.0000\t1.0000\n\t\t*TM_ROW3 0.0000\t0.0000\t0.0000\n\t}\n";
  s += "\t*MESH {\n\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX 8\n\t\t*MESH_NUMFACES 12\n\t\t*MESH_VERTEX_LIST {\n";
  char line[256];
  for (int v = 0; v < 8; v++) {
    std::snprintf(line, sizeof line, "\t\t\t*MESH_VERTEX    %d\t%.4f\t%.4f\t%.4f\n", v, kBox[v][0],
                  kBox[v][1], kBox[v][2]);
    s += line;
  }
  s += "\t\t}\n\t\t*MESH_FACE_LIST {\n";
  for (int f = 0; f < 12; f++) {
    // Faces 0 and 1 get id 0, faces 2 and 3 get id 1, faces 4 and 5 get id 0 again: six runs of
    // two faces over the box.
    int id = o.mtlPairs ? (f / 2) % 2 : 0;
    // The four-character columns matter: the face error test searches for "B:    2 C:    3" and
    // replaces exactly those 15 characters.
    std::snprintf(
        line, sizeof line,
        "\t\t\t*MESH_FACE %4d:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING "
        "%d \t*MESH_MTLID %d\n",
        f, kFaces[f][0], kFaces[f][1], kFaces[f][2], f % 3 == 0 ? 1 : 2, id);
    s += line;
  }
  s += "\t\t}\n";
  if (o.tverts) {
    // Texture vertex v is (v / 8, v / 16); texture faces use the corners'
    // own numbers.
    s += "\t\t*MESH_NUMTVERTEX 8\n\t\t*MESH_TVERTLIST {\n";
    // u and v differ for each vertex (3 gives 0.375 and 0.1875), so a mixed-up corner or swapped
    // coordinate shows in the result.
    for (int v = 0; v < 8; v++) {
      std::snprintf(line, sizeof line, "\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000\n", v, v / 8.0, v / 16.0);
      s += line;
    }
    s += "\t\t}\n\t\t*MESH_NUMTVFACES 12\n\t\t*MESH_TFACELIST {\n";
    for (int f = 0; f < 12; f++) {
      std::snprintf(line, sizeof line, "\t\t\t*MESH_TFACE %d\t%d\t%d\t%d\n", f, kFaces[f][0], kFaces[f][1],
                    kFaces[f][2]);
      s += line;
    }
    s += "\t\t}\n";
  }
  // The extra lines go in before the brace that closes *MESH, so they are read as mesh keywords.
  // The material reference follows outside the mesh, as a property of the object.
  s += o.extra;
  s += "\t}\n\t*PROP_MOTIONBLUR 0\n\t*MATERIAL_REF " + std::to_string(o.materialRef) + "\n}\n";
  return s;
}

// Collects the converters' messages instead of showing them.
struct DialogLog {
  // The dialog table holds plain function pointers without an object argument, so the log has to
  // be static. It is shared by all DialogLog objects and keeps its contents until the next one is
  // constructed.
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> m;
    return m;
  }
  static void Message(const char* title, const char* text) {
    Messages().push_back(std::string(title) + "|" + text);
  }
  // The progress title gets its own prefix, so one list shows both messages and progress windows
  // in the order they came.
  static void Open(const char* title, const char*) { Messages().push_back(std::string("progress|") + title); }
  static void Set(const char*, int, int) {}
  static bool Poll() { return true; }
  static void Close() {}
  // Clearing here keeps messages of an earlier test out of this one. The table member is declared
  // last but is already filled in, since member initializers run before the constructor body.
  DialogLog() {
    Messages().clear();
    DModelDialogs::Install(&table);
  }
  // The installed pointer refers to a member of this object, so it must be withdrawn before the
  // object goes away.
  ~DialogLog() { DModelDialogs::Install(nullptr); }
  DModelDialogs table = {Message, Open, Set, Poll, Close};
};

class DGeodeASE : public ::testing::Test {
 protected:
  // Returns the full path for handing straight to an importer. A failed write is recorded with
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir.file(name);
    EXPECT_TRUE(testkit::WriteFile(path, text));
    return path;
  }
  testkit::TempDir dir;
};

}  // namespace

TEST_F(DGeodeASE, BoxTurnsZUpIntoYUpWithThreeVerticesPerFace) {
  std::vector<int32_t> corners;
  DGeode m("box");
  // corners receives, for each mesh vertex made, the number of the file vertex it came from. The
  // skin import needs this map later to spread weights over the split vertices.
  ASSERT_TRUE(m.ImportASE(Write("box.ase", Box()).c_str(), &corners));
  ASSERT_EQ(m.geobs, 1);
  DGeob* g = m.geob[0];
  EXPECT_EQ(g->vertices, 36);
  EXPECT_EQ(g->indices, 36);
  // Vertex k is corner k % 3 of face k / 3, and file (x, y, z) becomes (x, z, -y). For k = 1 that
  // is face 0, corner 1, file vertex 2: (0, 2, 0) becomes (0, 0, -2).
  for (int k = 0; k < 36; k++) {
    EXPECT_EQ(g->index[k], k);
    const float* src = kBox[kFaces[k / 3][k % 3]];
    EXPECT_EQ(g->vertex[k * 3], src[0]);
    EXPECT_EQ(g->vertex[k * 3 + 1], src[2]);
    EXPECT_EQ(g->vertex[k * 3 + 2], -src[1]);
    EXPECT_EQ(corners[size_t(k)], kFaces[k / 3][k % 3]);
  }
  DBox box;
  // The file's depth of 0 to 2 along y ends up as z from -2 to 0, and its height of 3 becomes the
  // y extent.
  g->GetBoundingBox(&box);
  EXPECT_EQ(box.min.x, 0);
  EXPECT_EQ(box.min.y, 0);
  EXPECT_EQ(box.min.z, -2);
  EXPECT_EQ(box.max.x, 1);
  EXPECT_EQ(box.max.y, 3);
  EXPECT_EQ(box.max.z, 0);
  // One burst per run of equal material ids: pairs of faces.
  ASSERT_EQ(g->bursts, 6);
  // Burst start and count are in floats, not vertices: two faces have 6 corners of 3 floats, which
  // makes 18.
  for (int b = 0; b < 6; b++) {
    EXPECT_EQ(g->burstStart[b], 18 * b);
    EXPECT_EQ(g->burstCount[b], 18);
    EXPECT_EQ(g->burstMtlID[b], b % 2);
    EXPECT_EQ(g->burstVperP[b], 3);
  }
  // Texture coordinates through the texture faces (no material: no tiling).
  ASSERT_NE(g->tvertex, nullptr);
  // Two floats a vertex, so this is mesh vertex 2: corner 2 of face 0, which uses texture vertex 3
  // at (3 / 8, 3 / 16).
  EXPECT_FLOAT_EQ(g->tvertex[2 * 2], 3 / 8.0f);
  EXPECT_FLOAT_EQ(g->tvertex[2 * 2 + 1], 3 / 16.0f);
}

TEST_F(DGeodeASE, MaterialsTakeColoursNamesAndTilingAndSkipSubMaterialsPastTheFirst) {
  BoxOptions o;
  o.materials = MaterialList(
      2,
      "\t*MATERIAL 0 {\n\t\t*MATERIAL_NAME \"Road Surface\"\n\t\t*MATERIAL_CLASS \"Standard\"\n"
      "\t\t*MATERIAL_AMBIENT 0.1000\t0.2000\t0.3000\n\t\t*MATERIAL_DIFFUSE 0.5000\t0.6000\t0.7000\n"
      "\t\t*MATERIAL_SPECULAR 0.9000\t0.9000\t0.9000\n\t\t*MATERIAL_SHINE 0.2500\n"
      "\t\t*MATERIAL_TRANSPARENCY 0.2500\n\t\t*MAP_DIFFUSE {\n\t\t\t*MAP_NAME \"Map #1\"\n"
      "\t\t\t*UVW_U_OFFSET 0.2500\n\t\t\t*UVW_V_OFFSET 0.0000\n\t\t\t*UVW_U_TILING 2.0000\n"
      "\t\t\t*UVW_V_TILING 1.0000\n\t\t\t*UVW_ANGLE 0.5000\n\t\t}\n\t}\n"
      "\t*MATERIAL 1 {\n\t\t*MATERIAL_NAME \"Multi\"\n\t\t*MATERIAL_CLASS \"Multi/Sub-Object\"\n"
      "\t\t*NUMSUBMTLS 2\n\t\t*SUBMATERIAL 0 {\n\t\t\t*MATERIAL_NAME \"Grass\"\n"
      "\t\t\t*MATERIAL_DIFFUSE 0.0000\t1.0000\t0.0000\n\t\t}\n\t\t*SUBMATERIAL 1 {\n"
      "\t\t\t*MATERIAL_NAME \"Stone\"\n\t\t\t*MATERIAL_DIFFUSE 1.0000\t0.0000\t0.0000\n\t\t}\n"
      "\t\t*MATERIAL_SPECULAR 0.1000\t0.1000\t0.1000\n\t}\n");
  // The standard texture list is switched off, so the three texture vertices and one texture face
  // below are the sole source of coordinates. They cover face 0, whose corners are vertices 0 to
  // 2.
  o.tverts = false;
  o.extra =
      "\t\t*MESH_NUMTVERTEX 3\n\t\t*MESH_TVERTLIST {\n\t\t\t*MESH_TVERT 0\t0.5000\t0.5000\t0.0000\n"
      "\t\t\t*MESH_TVERT 1\t1.0000\t0.0000\t0.0000\n\t\t\t*MESH_TVERT 2\t0.0000\t1.0000\t0.0000\n\t\t}\n"
      "\t\t*MESH_TFACELIST {\n\t\t\t*MESH_TFACE 0\t0\t1\t2\n\t\t}\n";
  ReportCapture rc;
  DGeode m("box");
  ASSERT_TRUE(m.ImportASE(Write("mat.ase", Box(o)).c_str()));
  ASSERT_EQ(m.materials, 2);
  DMaterial* a = m.material[0];
  EXPECT_STREQ(a->GetName(), "Road Surface");
  EXPECT_STREQ(a->className.cstr(), "Standard");
  EXPECT_FLOAT_EQ(a->ambient[1], 0.2f);
  // The file gives three colour components; the fourth of ambient is filled in as 1, while that of
  // diffuse carries the opacity.
  EXPECT_FLOAT_EQ(a->ambient[3], 1);
  EXPECT_FLOAT_EQ(a->diffuse[2], 0.7f);
  EXPECT_FLOAT_EQ(a->diffuse[3], 0.75f);  // 1 - transparency
  EXPECT_FLOAT_EQ(a->transparency, 0.25f);
  EXPECT_FLOAT_EQ(a->specular[0], 0.9f);
  // The file's 0.25 is stored as 32, which is 0.25 * 128.
  EXPECT_FLOAT_EQ(a->shininess, 32);
  EXPECT_FLOAT_EQ(a->uv[DMaterial::UV_U_TILING], 2);
  EXPECT_FLOAT_EQ(a->uv[DMaterial::UV_ANGLE], 0.5f);
  // Sub-material 0 colours the material but leaves its name; 1 and the rest
  // of the material are skipped.
  DMaterial* b = m.material[1];
  EXPECT_STREQ(b->GetName(), "Multi");
  EXPECT_EQ(b->diffuse[0], 0);
  EXPECT_EQ(b->diffuse[1], 1);
  // The specular line stands after sub-material 1, within the part of the material that is
  // skipped, so specular keeps its 0 instead of 0.1.
  EXPECT_EQ(b->specular[0], 0);
  EXPECT_EQ(b->GetSubMaterialCount(), 0);
  EXPECT_TRUE(
      rc.Warned("ASE multi/sub materials: submaterial #0 read in material itself, not as a submaterial"));
  EXPECT_TRUE(rc.Warned("ASE multi/sub materials: submaterial #1 skipped"));
  // u tiling 2 and offset 0.25 map u = 0.5 to 0 (and 1 to 1); v is as read.
  DGeob* g = m.geob[0];
  // The numbers fit (u - offset - 0.5) * tiling + 0.5: u = 0.5 gives (0.5 - 0.25 - 0.5) * 2 + 0.5
  // = 0, and u = 0 on the third corner gives -1. The object's reference 0 selects the tiled
  // material.
  EXPECT_FLOAT_EQ(g->tvertex[0], 0);
  EXPECT_FLOAT_EQ(g->tvertex[1], 0.5f);
  EXPECT_FLOAT_EQ(g->tvertex[2], 1);
  EXPECT_FLOAT_EQ(g->tvertex[4], -1);
}

TEST_F(DGeodeASE, MaterialNumbersAndCountsOutOfRangeAreClamped) {
  ReportCapture rc;
  // The count of 1200 is cut to 1000, so the highest usable number is 999 and material 1500 is
  // stored there. The text has no object at all, and the import still succeeds.
  std::string text = MaterialList(1200, "") + "*MATERIAL 1500 {\n*MATERIAL_NAME \"last\"\n}\n" +
                     "*MATERIAL -3 {\n*MATERIAL_DIFFUSE 1 0 0\n}\n";
  DGeode m("x");
  ASSERT_TRUE(m.ImportASE(Write("many.ase", text).c_str()));
  EXPECT_EQ(m.materials, 1000);
  EXPECT_STREQ(m.material[999]->GetName(), "last");
  EXPECT_EQ(m.material[999]->diffuse[1], 0);
  EXPECT_TRUE(rc.Warned("ASE import; max #materials exceeded (1200, max 1000)"));
  EXPECT_TRUE(rc.Warned("ASE import; material 1500 out of range (0..999)"));
  EXPECT_TRUE(rc.Warned("ASE import; material -3 out of range (0..999)"));
  // Keywords without a material are read and ignored.
  DGeode n("y");
  // With no *MATERIAL open there is nothing to store the colour in. The sub-material is reported
  // as an error, yet the import returns true.
  ASSERT_TRUE(n.ImportASE(Write("none.ase", "*MATERIAL_DIFFUSE 1 1 1\n*SUBMATERIAL 0 {\n}\n").c_str()));
  EXPECT_TRUE(rc.Erred("ASE import: no current material, but SUBMATERIAL seen."));
  // A second material list replaces the first (numbers restart at 0).
  DGeode z("z");
  ASSERT_TRUE(z.ImportASE(Write("two.ase", MaterialList(3, "") + MaterialList(2, "")).c_str()));
  // Two materials, not five: the lists are not added up.
  EXPECT_EQ(z.materials, 2);
}

TEST_F(DGeodeASE, VertexNormalsAreTurnedByTheNodeRotationAndMadeUnitLength) {
  BoxOptions o;
  std::string normals = "\t\t*MESH_NORMALS {\n";
  // The vertex number is 0 on all 36 vertex normal lines, so the order of the lines, three after
  // each face normal, is what ties them to the corners. The face normal points along z and would
  // give (0, 1, 0) after the axis change, so it cannot be mistaken for the expected result.
  for (int f = 0; f < 12; f++) {
    normals += "\t\t\t*MESH_FACENORMAL " + std::to_string(f) + "\t0.0\t0.0\t1.0\n";
    for (int c = 0; c < 3; c++) normals += "\t\t\t*MESH_VERTEXNORMAL 0\t2.0\t0.0\t0.0\n";
  }
  o.extra = normals + "\t\t}\n";
  std::string text = Box(o);
  // A quarter turn about z: the file's x axis becomes its y axis.
  size_t at = text.find("*TM_ROW0 1.0000\t0.0000");
  // Each row of the node matrix is the image of one axis. Row 0 becomes (0, 1, 0) and row 1
  // becomes (-1, 0, 0), while the rest of the text stays as Box() wrote it.
  text.replace(at, std::string("*TM_ROW0 1.0000\t0.0000").size(), "*TM_ROW0 0.0000\t1.0000");
  at = text.find("*TM_ROW1 0.0000\t1.0000");
  text.replace(at, std::string("*TM_ROW1 0.0000\t1.0000").size(), "*TM_ROW1 -1.0000\t0.0000");
  DGeode m("n");
  ASSERT_TRUE(m.ImportASE(Write("n.ase", text).c_str()));
  DGeob* g = m.geob[0];
  for (int v = 0; v < 36; v++) {
    // (2, 0, 0) turned is (0, 2, 0), unit (0, 1, 0), y-up (0, 0, -1).
    EXPECT_FLOAT_EQ(g->normal[v * 3], 0);
    EXPECT_FLOAT_EQ(g->normal[v * 3 + 1], 0);
    EXPECT_FLOAT_EQ(g->normal[v * 3 + 2], -1);
  }
}

TEST_F(DGeodeASE, VertexColoursFaceMapsAndMappingChannels) {
  BoxOptions o;
  // Without the standard texture list, the coordinates checked at the end can come from the face
  // map alone.
  o.tverts = false;
  // Colour face 1 is valid; colour face 99 lies beyond the twelve faces and must be dropped
  // without touching memory outside the array.
  o.extra =
      "\t\t*MESH_NUMCVERTEX 2\n\t\t*MESH_CVERTLIST {\n\t\t\t*MESH_VERTCOL 0\t1.0000\t0.0000\t0.0000\n"
      "\t\t\t*MESH_VERTCOL 1\t0.0000\t0.5000\t1.0000\n\t\t}\n\t\t*MESH_NUMCVFACES 12\n\t\t*MESH_CFACELIST {\n"
      "\t\t\t*MESH_CFACE 1\t0\t1\t0\n\t\t\t*MESH_CFACE 99\t0\t1\t0\n\t\t}\n"
      "\t\t*MESH_MAPPINGCHANNEL 2 {\n\t\t\t*MESH_NUMTVERTEX 1\n\t\t\t*MESH_TVERTLIST {\n"
      "\t\t\t\t*MESH_TVERT 0\t9.0\t9.0\t9.0\n\t\t\t}\n\t\t}\n"
      "\t\t*MESH_FACEMAPLIST {\n\t\t\t*MESH_FACEMAP 0 {\n\t\t\t\t*MESH_FACEMAPVERT 0.25 0.75 0.0\n"
      "\t\t\t\t*MESH_FACEMAPVERT 1.0 0.0 0.0\n\t\t\t}\n\t\t}\n";
  DGeode m("c");
  ASSERT_TRUE(m.ImportASE(Write("c.ase", Box(o)).c_str()));
  DGeob* g = m.geob[0];
  ASSERT_NE(g->vcolor, nullptr);
  // Colours take three floats a vertex and face 1 starts at vertex 3, so its nine floats begin at
  // 9. Colour numbers 0, 1, 0 give red, blue-green, red.
  EXPECT_EQ(std::vector<float>(g->vcolor + 9, g->vcolor + 18),
            std::vector<float>({1, 0, 0, 0, 0.5f, 1, 1, 0, 0}));
  // Face 0 has no colour face, so its corners keep the zero the array starts with.
  EXPECT_EQ(g->vcolor[0], 0);
  // The mapping channel's texture vertices were skipped; the face map gives
  // the first two corners (u and v from the numbers in reverse order).
  ASSERT_NE(g->tvertex, nullptr);
  // The first line, 0.25 0.75, gives u = 0.75 and v = 0.25; the second, 1.0 0.0, gives u = 0 and v
  // = 1.
  EXPECT_EQ(std::vector<float>(g->tvertex, g->tvertex + 4), std::vector<float>({0.75f, 0.25f, 0, 1}));
}

TEST_F(DGeodeASE, FaceErrorsAreRepairedOrReportedAndBadFilesFail) {
  ReportCapture rc;
  std::string text = Box();
  size_t at = text.find("B:    2 C:    3");  // face 0: 0, 2, 3
  ASSERT_NE(at, std::string::npos);
  // Vertex number 8 is one past the last of eight and -1 is below the first, so both ends of the
  // range check are covered.
  text.replace(at, 15, "B:    8 C:   -1");
  DGeode m("e");
  ASSERT_TRUE(m.ImportASE(Write("e.ase", text).c_str()));
  // The upper number in the message is the vertex count and does not belong to the range itself: 8
  // is refused with "0..8".
  EXPECT_TRUE(rc.Erred("MESH_FACE v2 (8) out of range (0..8)"));
  EXPECT_TRUE(rc.Erred("MESH_FACE v3 (-1) out of range (0..8)"));
  // Float 5 is the z of mesh vertex 1, the corner whose number was 8. A bad number is replaced by
  // 0 and the face is kept, so the mesh still has its full vertex count.
  EXPECT_EQ(m.geob[0]->vertex[5], 0);  // vertex 0 instead of 2 (z = -2)

  struct Bad {
    const char* what;
    std::string text;
  };
  // An object with zero faces is a failure, unlike a file with no object. The other two texts run
  // out inside an object and right after its keyword.
  const Bad bad[] = {
      {"no faces", "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 1\n*MESH_NUMFACES 0\n}\n}\n"},
      {"ends inside the object", "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 1\n"},
      {"ends after the keyword", "*GEOMOBJECT"},
  };
  for (const Bad& b : bad) {
    DGeode x("x");
    EXPECT_FALSE(x.ImportASE(Write("bad.ase", b.text).c_str())) << b.what;
  }
  EXPECT_TRUE(rc.Warned("DGeodImportASE: unexpected EOF"));
  DGeode y("y");
  EXPECT_FALSE(y.ImportASE(dir.file("missing.ase").c_str()));
  EXPECT_TRUE(rc.Warned("Can't open ASE file"));
}

TEST_F(DGeodeASE, FaceNumbersNearTheTopOfTheIntRangeNameNoOtherFace) {
  // Two faces (six corners). Face 1,431,655,766 times three wraps a 32-bit
  // int to 2: it must not land on the corners 2 to 4 of faces 0 and 1.
  struct Case {
    const char* what;
    std::string lists;
  };
  // 1431655766 * 3 = 4294967298, which is 2 more than 2^32. The range check therefore has to look
  // at the face number before multiplying, and it must refuse -1 as well.
  const Case cases[] = {
      {"texture face", "*MESH_NUMTVERTEX 1\n*MESH_TVERT 0 0.5 0.5 0\n*MESH_TFACE 1431655766 0 0 0\n"},
      {"colour face", "*MESH_NUMCVERTEX 1\n*MESH_VERTCOL 0 1 1 1\n*MESH_CFACE 1431655766 0 0 0\n"},
      {"negative face", "*MESH_NUMTVERTEX 1\n*MESH_TVERT 0 0.5 0.5 0\n*MESH_TFACE -1 0 0 0\n"},
  };
  for (const Case& c : cases) {
    // The keywords stand directly in the object without a *MESH block, and the importer takes them
    // there too. No vertex list is given; the two faces alone lead to six vertices.
    std::string text = "*GEOMOBJECT {\n*MESH_NUMFACES 2\n" + c.lists + "}\n";
    DGeode m("wrap");
    ASSERT_TRUE(m.ImportASE(Write("wrap.ase", text).c_str())) << c.what;
    ASSERT_EQ(m.geobs, 1);
    const DGeob* g = m.geob[0];
    ASSERT_EQ(g->vertices, 6);
    // Each case fills one of the two arrays, so whichever exists is the one to check: 6 vertices
    // by 2 floats for texture, by 3 for colour.
    const float* a = g->tvertex ? g->tvertex : g->vcolor;
    ASSERT_NE(a, nullptr) << c.what;
    const int n = g->tvertex ? 12 : 18;
    // The list values are 0.5 and 1, so one misplaced write would leave something other than zero
    // in the array.
    EXPECT_EQ(std::vector<float>(a, a + n), std::vector<float>(size_t(n), 0.0f)) << c.what;
  }
}

TEST_F(DGeodeASE, FacesPastTheIndexLimitAreDroppedWithOneMessage) {
  DialogLog dialogs;
  ReportCapture rc;
  // 21845 * 3 = 65535 corners fit, and the next face would need indices up to 65537. Three faces
  // more than fit are written, to tell a report per dropped face from a dialog shown once.
  const int faces = 21848;  // 21845 faces fit 16-bit indices
  std::string s = "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_VERTEX_LIST {\n";
  s += "*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n}\n";
  s += "*MESH_NUMFACES " + std::to_string(faces) + "\n*MESH_FACE_LIST {\n";
  for (int f = 0; f < faces; f++)
    s += "*MESH_FACE " + std::to_string(f) +
         ": A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0\n";
  s += "}\n}\n*MATERIAL_REF 0\n}\n";
  DGeode m("big");
  ASSERT_TRUE(m.ImportASE(Write("big.ase", s).c_str()));
  DGeob* g = m.geob[0];
  EXPECT_EQ(g->vertices, 65535);
  EXPECT_EQ(g->indices, 65535);
  ASSERT_EQ(g->bursts, 1);
  // Burst counts are in floats, so the one burst has three times as many as there are vertices,
  // and the dropped faces are not part of it.
  EXPECT_EQ(g->burstCount[0], 65535 * 3);
  // ASSERT stops at the first wrong index instead of printing up to 65535 failures.
  for (int i = 0; i < g->indices; i++) ASSERT_EQ(g->index[i], i);
  EXPECT_EQ(rc.Count("DGeodeASEImport: indices overflow"), 3);
  // n is the face being refused: its last corner would be 21845 * 3 + 2 = 65537.
  EXPECT_TRUE(rc.Erred("DGeodeASEImport: indices overflow (n=21845 giving index 65537; limit is 65536)"));
  ASSERT_EQ(DialogLog::Messages().size(), 1u);
  EXPECT_EQ(DialogLog::Messages()[0],
            "Index limit exceeded|Index limit per material exceeded.\nThis will clip a number of triangles.");
}

TEST_F(DGeodeASE, BitmapsAreLookedForNextToTheFileThenOneUpThenByName) {
  std::filesystem::create_directories(dir.path() / "tracks/x/ase");
  std::string ase = Write("tracks/x/ase/scene.ase",
                          MaterialList(1, "*MATERIAL 0 {\n*BITMAP \"C:\\max\\maps\\wall.tga\"\n}\n"));
  struct Case {
    const char* present;
    std::string expected;
  };
  // One case for each step of the search. The folder part of the path stored in the file plays no
  // role; just the name wall.tga is looked for, and the last case, with no file present, falls
  // back to that name.
  const Case cases[] = {
      {"tracks/x/ase/wall.tga", dir.file("tracks/x/ase/wall.tga")},
      {"tracks/x/wall.tga", dir.file("tracks/x/ase/../wall.tga")},
      {nullptr, "wall.tga"},
  };
  for (const Case& c : cases) {
    // Both places are emptied first; otherwise the file from the case before would still be found
    // and hide the next step.
    std::filesystem::remove(dir.path() / "tracks/x/ase/wall.tga");
    std::filesystem::remove(dir.path() / "tracks/x/wall.tga");
    if (c.present) testkit::WriteFile(dir.file(c.present), "not an image");
    ReportCapture rc;
    DGeode m("scene");
    ASSERT_TRUE(m.ImportASE(ase.c_str()));
    bool found = false;
    // The chosen path is visible in the debug output, so the test searches there for it together
    // with the path as the file gave it.
    for (const std::string& d : rc.Debug())
      if (d.find("  material image " + c.expected + " (base C:\\max\\maps\\wall.tga)") != std::string::npos)
        found = true;
    EXPECT_TRUE(found) << c.expected;
    // The texture is added to the material in all three cases, even when no image file exists.
    EXPECT_EQ(m.material[0]->GetTextureCount(), 1);
  }
}

TEST_F(DGeodeASE, TooManyObjectsStopReadingButKeepWhatWasRead) {
  std::string one =
      "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n"
      "*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n}\n*MESH_NUMFACES 1\n*MESH_FACE_LIST {\n"
      "*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING *MESH_MTLID 3\n}\n}\n}\n";
  std::string text;
  // 201 objects are one more than DGeode::MAX_GEOBS. The import reports the limit and still
  // returns true with the first 200.
  for (int i = 0; i < 201; i++) text += one;
  ReportCapture rc;
  DGeode m("many");
  ASSERT_TRUE(m.ImportASE(Write("many.ase", text).c_str()));
  EXPECT_EQ(m.geobs, 200);
  EXPECT_TRUE(rc.Erred("Too many geomobjects in ASE, max=200"));
  // The smoothing keyword has no number here, so the reader must not swallow *MESH_MTLID as its
  // value; id 3 would be lost.
  EXPECT_EQ(m.geob[0]->burstMtlID[0], 3);  // an empty smoothing group
}

// The smoothing part of a face line is optional. If the reader took one token too many while
// looking for it, an id would be lost or end up on a neighbouring face. Three different ids make
// three bursts, so a shift would show.
TEST_F(DGeodeASE, AFaceWithoutSmoothingGroupKeepsItsOwnMaterialId) {
  std::string text =
      "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n"
      "*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n}\n*MESH_NUMFACES 3\n*MESH_FACE_LIST {\n"
      "*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_MTLID 4\n"
      "*MESH_FACE 1: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_MTLID 5\n"
      "*MESH_FACE 2: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 6\n}\n}\n}\n";
  DGeode m("nosmooth");
  ASSERT_TRUE(m.ImportASE(Write("nosmooth.ase", text).c_str()));
  ASSERT_EQ(m.geobs, 1);
  ASSERT_EQ(m.geob[0]->bursts, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(m.geob[0]->burstMtlID[i], 4 + i) << i;
}

// The search gives up at the first *GEOMOBJECT: the second text has a *SUBMATERIAL, but after the
// object starts, so the answer is no. A file that cannot be opened also answers no.
TEST_F(DGeodeASE, SubMaterialsAreFoundBeforeTheFirstObject) {
  EXPECT_TRUE(
      ASEHasSubMaterials(Write("a.ase", "*MATERIAL 0 {\n*SUBMATERIAL 0 {\n}\n}\n*GEOMOBJECT {\n").c_str()));
  EXPECT_FALSE(ASEHasSubMaterials(Write("b.ase", "*GEOMOBJECT {\n*SUBMATERIAL 0 {\n").c_str()));
  EXPECT_FALSE(ASEHasSubMaterials(Write("c.ase", "*MATERIAL 0 {\n").c_str()));
  EXPECT_FALSE(ASEHasSubMaterials(dir.file("none.ase").c_str()));
}

TEST_F(DGeodeASE, SkipBlockStopsAfterTheClosingBraceAtDepthZero) {
  std::string path = Write("skip.ase", "{ a { b } } } next");
  QFile f(path.c_str(), QFile::READ);
  // Depth 0 means the caller is already inside a block. The nested braces go 1, 2, 1, 0, and the
  // third closing brace, met at depth 0, ends the skip, so "next" follows.
  ASESkipBlock(&f, 0);
  char token[64];
  f.GetString(token, 64);
  EXPECT_STREQ(token, "next");
  QFile g(path.c_str(), QFile::READ);
  // Depth -1 means the opening brace is still to come. It raises the depth to 0, so the second
  // closing brace already ends the skip and the third is left to read.
  ASESkipBlock(&g, -1);  // the first block whole
  g.GetString(token, 64);
  EXPECT_STREQ(token, "}");
}

// --- Merging ---

TEST_F(DGeodeASE, MergeRenumbersMaterialsAndDeletesInputsOnlyAfterWriting) {
  DialogLog dialogs;
  std::filesystem::create_directories(dir.path() / "in");
  BoxOptions a;
  a.materials = MaterialList(
      2,
      "\t*MATERIAL 0 {\n\t\t*MATERIAL_NAME \"A0\"\n\t}\n\t*MATERIAL 1 {\n\t\t*MATERIAL_NAME \"A1\"\n\t}\n");
  // Reference 1 stays 1, because the first file's materials keep their numbers. The second file's
  // 0 has to move up by the two materials before it and becomes 2.
  a.materialRef = 1;
  BoxOptions b;
  b.materials =
      MaterialList(1, "\t*MATERIAL 0 {\n\t\t*MATERIAL_NAME \"B0\"\n\t\t*MAP_DIFFUSE {\n\t\t}\n\t}\n");
  b.materialRef = 0;
  Write("in/a.ase", Box(a));
  // The upper-case extension checks that it is matched without regard to case.
  Write("in/b.ASE", Box(b));
  // The output lies in the input folder on purpose: the merge has to tell it from its inputs, both
  // when collecting files and when deleting them.
  const std::string out = dir.file("in/merged.ase");
  ASSERT_TRUE(ASEMergeFiles(dir.file("in").c_str(), out.c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "in/a.ase"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "in/b.ASE"));
  // The progress window is opened once for the merge, and no error dialog appears.
  EXPECT_EQ(DialogLog::Messages(), std::vector<std::string>({"progress|Merging ASE"}));

  DGeode m("merged");
  ASSERT_TRUE(m.ImportASE(out.c_str()));
  ASSERT_EQ(m.materials, 3);
  EXPECT_STREQ(m.material[0]->GetName(), "A0");
  EXPECT_STREQ(m.material[2]->GetName(), "B0");
  ASSERT_EQ(m.geobs, 2);
  EXPECT_EQ(m.geob[0]->materialRef, 1);
  EXPECT_EQ(m.geob[1]->materialRef, 2);
  EXPECT_EQ(m.geob[1]->vertices, 36);
  std::string text = testkit::ReadFile(out);
  // rfind with position 0 can match at the start alone, so this checks that the merged text begins
  // with the header.
  EXPECT_EQ(text.rfind("*3DSMAX_ASCIIEXPORT\t200\n", 0), 0u);
  EXPECT_NE(text.find("*MATERIAL_LIST {\n\t*MATERIAL_COUNT 3\n\t*MATERIAL 0 {\n"), std::string::npos);

  // A second run never takes the output for an input.
  ReportCapture rc;
  // The inputs are gone by now, so the output is the one .ase file left in the folder. Having
  // nothing to merge is a failure, and it must leave that output in place.
  EXPECT_FALSE(ASEMergeFiles(dir.file("in").c_str(), out.c_str()));
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_TRUE(rc.Warned("ASEMergeFiles: no .ase files in"));
}

TEST_F(DGeodeASE, MergeKeepsItsInputsWhenTheOutputCannotBeWritten) {
  ReportCapture rc;
  Write("in/a.ase", Box());
  // The output's folder does not exist, so writing fails after the inputs were found. Deleting
  // them then would lose the geometry, since no merged copy exists.
  EXPECT_FALSE(ASEMergeFiles(dir.file("in").c_str(), dir.file("no/such/folder/out.ase").c_str()));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "in/a.ase"));
  EXPECT_TRUE(rc.Warned("the merged files are kept"));
}

TEST_F(DGeodeASE, MergeLeavesAnEarlierOutputWholeWhenTheWriteRunsOutOfRoom) {
  Write("in/a.ase", Box());
  Write("in/b.ase", Box());
  // A known earlier output lets the child check byte for byte that a failed write has not
  // truncated or replaced it.
  const std::string out = Write("merged.ase", "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"the last merge\"\n");
  // In a child process: files may grow to 512 bytes only, far less than the
  // merge of two boxes.
  auto underLimit = [&] {
    // The system answers a write past the size limit with SIGXFSZ, which ends the process by
    // default. Ignored, it turns into an ordinary write error that the merge can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{512, 512};
    ::setrlimit(RLIMIT_FSIZE, &r);
    DialogLog dialogs;
    ReportCapture rc;
    const bool ok = ASEMergeFiles(dir.file("in").c_str(), out.c_str());
    const bool kept = testkit::ReadFile(out) == "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"the last merge\"\n";
    const bool inputs =
        std::filesystem::exists(dir.file("in/a.ase")) && std::filesystem::exists(dir.file("in/b.ase"));
    // A failed merge must not leave a half-written file under the .part~ name either.
    const bool clean = !std::filesystem::exists(out + ".part~");
    // The child's failures would not reach the parent's results, so the findings travel as one
    // line on stderr, which EXPECT_EXIT compares with its pattern.
    std::fprintf(stderr, "merged=%d kept=%d inputs=%d clean=%d reported=%d\n", ok, kept, inputs, clean,
                 rc.Warned("ASEMergeFiles: can't write") ? 1 : 0);
    // _Exit leaves without running destructors, so the child does not clean up the scratch folder
    // that belongs to the parent.
    std::_Exit(0);
  };
  // The statement runs in a child process, so the file size limit and the ignored signal never
  // apply to the other tests.
  EXPECT_EXIT(underLimit(), testing::ExitedWithCode(0), "merged=0 kept=1 inputs=1 clean=1 reported=1");
}

// --- Skins ---

namespace {

// Rotation, scale and length are fixed; weights and keys go into more, before the closing brace.
// Names may contain spaces, as in "Bip01 Pelvis", and the blanks around the name are deliberate:
// the reader must take the whole rest of the line and trim it.
std::string Bone(const std::string& name, const std::string& parent, const std::string& pos,
                 const std::string& more) {
  return "*BONE {\n\t*BONENAME  " + name + "  \n\t*PARENTNAME " + parent + "\n\t*POSXYZ " + pos +
         "\n\t*ROXYZW 0 0 0 1\n\t*SCAXYZ 1 1 1\n\t*LENGTH 1.5\n" + more + "}\n";
}

}  // namespace

// Starts each skin test from an imported box of 36 vertices and its corner map, with skeleton,
// skin and animation still empty. geob points into model, which owns it.
class DGeodeASE_Skin : public DGeodeASE {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can use geob without
    // checking it.
    ASSERT_TRUE(model.ImportASE(Write("box.ase", Box()).c_str(), &corners));
    geob = model.geob[0];
  }
  // The index count has to equal the 36 vertices of the imported box; passing another number
  // provokes the mismatch error. The vertex count of 8 is that of the source file.
  std::string Skin(const std::string& bones, int indexCount = 36) {
    return Write("skin.ase",
                 "*FRAMERATE 10\n*INDEXCOUNT " + std::to_string(indexCount) + "\n*VERTCOUNT 8\n" + bones);
  }
  DGeode model{"box"};
  DGeob* geob = nullptr;
  std::vector<int32_t> corners;
  DSkeleton skeleton;
  DSkin skin;
  DAnimation animation;
};

TEST_F(DGeodeASE_Skin, BonesWeightsAndKeysBecomeSkeletonSkinAndSequence) {
  // The parent name NULL marks the root. Weights name file vertices 0 to 7, not the 36 mesh
  // vertices.
  std::string bones = Bone("Bip01 Pelvis", "NULL", "0 0 1",
                           "\t*WEIGHT 0 0.7\n\t*WEIGHT 1 1.0\n\t*ANITIME -5\n\t*ANIPOSXYZ 0 0 1\n"
                           "\t*ANIROXYZW 0 0 0 1\n\t*ANITIME 5\n\t*ANIROXYZW 0 0 0.7071068 0.7071068\n") +
                      Bone("Bip01 Spine", "Bip01 Pelvis", "0 0 2",
                           "\t*WEIGHT 0 0.3\n\t*WEIGHT 7 -1\n\t*ANITIME -10\n\t*ANIROXYZW 0 0 0 1\n");
  ASSERT_TRUE(ASEImportSkin(Skin(bones).c_str(), geob, corners, &skeleton, &skin, &animation, "walk"));
  DBone* root = skeleton.GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetName(), "Bip01 Pelvis");
  ASSERT_EQ(root->GetChildCount(), 1);
  DBone* spine = root->GetChild(0);
  EXPECT_STREQ(spine->GetName(), "Bip01 Spine");
  EXPECT_EQ(skeleton.GetBoneCount(), 2);
  // Bind positions turned to y-up; the child's relative bind is the step up.
  EXPECT_FLOAT_EQ(root->absBind.GetM()[13], 1);
  // Both positions are absolute in the file: y is 1 for the pelvis and 2 for the spine after the
  // axis change, so the step relative to the parent is 1.
  EXPECT_FLOAT_EQ(spine->relBind.GetM()[13], 1);
  EXPECT_FLOAT_EQ(spine->GetLength(), 1.5f);

  ASSERT_EQ(skin.GetVertexCount(), 36);
  // Corners of source vertex 0 (face 0 corner 0, face 1 corner 2, ...) get
  // both bones; source vertex 1 only the root; 7 nothing (weight <= 0).
  DSkinVertex* v = skin.GetVertex(0);
  // The slots are filled in the order the bones stand in the file, the pelvis with 0.7 before the
  // spine with 0.3.
  EXPECT_EQ(v->bone[0], root);
  EXPECT_FLOAT_EQ(v->weight[0], 0.7f);
  EXPECT_EQ(v->bone[1], spine);
  EXPECT_FLOAT_EQ(v->weight[1], 0.3f);
  EXPECT_EQ(skin.GetVertex(5)->bone[0], root);          // face 1, corner 2: vertex 0
  EXPECT_FLOAT_EQ(skin.GetVertex(4)->weight[0], 1.0f);  // face 1, corner 1: vertex 1
  EXPECT_EQ(skin.GetVertex(8)->bone[0], nullptr);       // face 2, corner 2: vertex 7

  ASSERT_EQ(animation.GetSequenceCount(), 1);
  DAnimSequence* seq = animation.GetSequence(0);
  EXPECT_STREQ(seq->GetName(), "walk");
  ASSERT_EQ(seq->GetTrackCount(), 2);
  EXPECT_EQ(root->GetTrackIndex(), 0);
  EXPECT_EQ(spine->GetTrackIndex(), 1);
  DAnimTrack* track = seq->GetTrack(0);
  ASSERT_EQ(track->GetKeyCount(), 2);
  // Every key is shifted by the earliest time of the whole file (frame -10
  // of the spine, read after the pelvis keys), 0.1 s a frame, so that the
  // bones stay in step.
  EXPECT_FLOAT_EQ(track->GetKey(0)->time, 0.5f);
  EXPECT_FLOAT_EQ(track->GetKey(1)->time, 1.5f);
  EXPECT_FLOAT_EQ(seq->GetTrack(1)->GetKey(0)->time, 0);
  // The flag is set for the key that has an *ANIPOSXYZ line. The second key gives a rotation
  // alone, so its flags stay 0.
  EXPECT_EQ(track->GetKey(0)->flags, int(DAnimKey::FLAG_HAS_POSITION));
  EXPECT_EQ(track->GetKey(1)->flags, 0);
  EXPECT_FLOAT_EQ(track->GetKey(0)->position.y, 1);
  // A turn about the file's z axis is a turn about y.
  EXPECT_FLOAT_EQ(track->GetKey(1)->rotation.y, 0.7071068f);
  EXPECT_FLOAT_EQ(track->GetKey(1)->rotation.z, 0);
  // The duration is the time of the last key after the shift, not the span of one track, which
  // would be 1 s here.
  EXPECT_FLOAT_EQ(seq->GetDuration(), 1.5f);
}

// First the index count is wrong, 30 against 36 mesh vertices; then the one bone names a parent
// that does not exist, so no root can be made. All three targets must come out as empty as they
// went in.
TEST_F(DGeodeASE_Skin, ErrorsAreShownReportedAndLeaveNothingBehind) {
  DialogLog dialogs;
  ReportCapture rc;
  EXPECT_FALSE(ASEImportSkin(Skin(Bone("a", "NULL", "0 0 0", ""), 30).c_str(), geob, corners, &skeleton,
                             &skin, &animation, "s"));
  EXPECT_FALSE(ASEImportSkin(Skin(Bone("a", "b", "0 0 0", "")).c_str(), geob, corners, &skeleton, &skin,
                             &animation, "s"));
  EXPECT_EQ(DialogLog::Messages(),
            std::vector<std::string>({"Error|Skinning vertex count does not match Mesh vertex count.",
                                      "Error|Failed to Load Bones."}));
  EXPECT_TRUE(rc.Erred("Failed to Load Bones."));
  EXPECT_EQ(skeleton.GetRoot(), nullptr);
  EXPECT_EQ(skin.GetVertexCount(), 0);
  EXPECT_EQ(animation.GetSequenceCount(), 0);
}

TEST_F(DGeodeASE_Skin, AnExistingSkeletonMustMatchByCountNamesAndRoot) {
  std::string two = Bone("root", "NULL", "0 0 0", "") + Bone("arm", "root", "1 0 0", "");
  // This import creates the skeleton that the cases are compared with. The dialog log starts after
  // it, so it holds messages of the refused imports alone.
  ASSERT_TRUE(ASEImportSkin(Skin(two).c_str(), geob, corners, &skeleton, &skin, &animation, "a"));
  DialogLog dialogs;
  struct Case {
    std::string bones;
    std::string message;
  };
  // Each case passes the checks before it: one bone instead of two, then two bones with an unknown
  // name, then the right two names with the parent and child roles swapped.
  const Case cases[] = {
      {Bone("root", "NULL", "0 0 0", ""), "Error|Bonecount does not match"},
      {Bone("root", "NULL", "0 0 0", "") + Bone("leg", "root", "0 0 0", ""),
       "Error|Bone of skeleton file does not match: leg"},
      {Bone("arm", "NULL", "0 0 0", "") + Bone("root", "arm", "0 0 0", ""),
       "Error|RootBone root does not match the imported rootbone (arm), aborting import."},
  };
  for (const Case& c : cases) {
    DialogLog::Messages().clear();
    EXPECT_FALSE(ASEImportSkin(Skin(c.bones).c_str(), geob, corners, &skeleton, &skin, &animation, "b"));
    EXPECT_EQ(DialogLog::Messages(), std::vector<std::string>({c.message}));
  }
  EXPECT_STREQ(skeleton.GetRoot()->GetName(), "root");  // the existing one stays
  // The matching bones are accepted again, which shows that the three refusals left the skeleton
  // usable.
  ASSERT_TRUE(ASEImportSkin(Skin(two).c_str(), geob, corners, &skeleton, &skin, &animation, "c"));
}

TEST_F(DGeodeASE_Skin, LimitsOnBonesChildrenAndWeightsPerVertex) {
  ReportCapture rc;
  std::string bones = Bone("root", "NULL", "0 0 0", "");
  for (int i = 0; i < 10; i++)  // a tenth child is one too many
    bones += Bone("c" + std::to_string(i), "root", "0 0 0", "\t*WEIGHT 2 0." + std::to_string(i + 1) + "\n");
  bones += Bone("orphan", "nobody", "0 0 0", "");
  for (int i = 0; i < 45; i++) bones += Bone("x" + std::to_string(i), "c0", "0 0 0", "");
  ASSERT_TRUE(ASEImportSkin(Skin(bones).c_str(), geob, corners, &skeleton, &skin, &animation, "l"));
  // Bones that cannot be attached count toward the limit too: 1 root, 10 children, 1 orphan and 45
  // more make 57, which is 7 past 50.
  EXPECT_EQ(rc.Count("Only 50 bones per skeleton allowed, skipping bone."), 7);
  EXPECT_TRUE(rc.Warned("Can't create bone c9, skipping this bone and it's childs."));
  EXPECT_TRUE(rc.Warned("Can't create bone orphan, skipping this bone and it's childs."));
  EXPECT_EQ(skeleton.GetRoot()->GetChildCount(), 9);
  // Source vertex 2 has nine weights (c9 was not made); the five smallest go.
  EXPECT_TRUE(
      rc.Warned("Vertex 1 is skinned to too many bones (max 4), removing bone with lowest weight entry."));
  DSkinVertex* v = skin.GetVertex(1);  // face 0, corner 1: vertex 2
  // Sorting a copy keeps the test independent of the slot in which each surviving weight ends up.
  std::vector<float> w(v->weight, v->weight + 4);
  std::sort(w.begin(), w.end());
  EXPECT_NEAR(w[0], 0.6f, 1e-6f);
  EXPECT_NEAR(w[3], 0.9f, 1e-6f);
}

// --- Files written from the public layout (tools/ase/make_ase_files.py) ---

TEST(DGeodeASE_Files, IndependentFilesGiveThePeerImportersCountsAndBounds) {
  // Expected values made once by reading the same files with assimp
  // (BM_DGeode_ImportASE_FixturesAgreeWithAssimp in bench/dgeodease_bench.cpp):
  // total vertices and faces, world bounds.
  struct Expected {
    const char* file;
    int geobs, vertices, faces;
    float min[3], max[3];
  };
  const Expected cases[] = {
      {"cylinder.ase", 1, 180, 60, {0.5f, 0, -0.5f}, {3.5f, 6, 2.5f}},
      {"scene.ase", 3, 330, 110, {0, -0.8486f, -30}, {30, 7.25f, 0}},
  };
  for (const Expected& e : cases) {
    ReportCapture rc;
    DGeode m(e.file);
    ASSERT_TRUE(m.ImportASE((std::string(VT_TEST_DATA) + "/ase/" + e.file).c_str())) << e.file;
    EXPECT_EQ(m.geobs, e.geobs) << e.file;
    int vertices = 0, faces = 0;
    for (int i = 0; i < m.geobs; i++) {
      vertices += m.geob[i]->vertices;
      // Vertices are not shared after import, so 60 faces come with 180 vertices and 110 faces
      // with 330.
      faces += m.geob[i]->indices / 3;
      EXPECT_TRUE(m.geob[i]->CheckIndices());
    }
    EXPECT_EQ(vertices, e.vertices) << e.file;
    EXPECT_EQ(faces, e.faces) << e.file;
    DBox box;
    m.GetBoundingBox(&box);
    const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int c = 0; c < 3; c++) {
      // The expected bounds are written with at most four decimals, hence the tolerance.
      EXPECT_NEAR(lo[c], e.min[c], 1e-4f) << e.file << " " << c;
      EXPECT_NEAR(hi[c], e.max[c], 1e-4f) << e.file << " " << c;
    }
    // A well-formed file must not trigger the range checks; a report here would mean that its
    // numbers are misread.
    EXPECT_EQ(rc.Count("out of range"), 0) << rc.All();
  }
}

TEST(DGeodeASE_Files, IndependentFilesKeepMaterialsBurstsAndColours) {
  DGeode m("scene");
  ASSERT_TRUE(m.ImportASE(VT_TEST_DATA "/ase/scene.ase"));
  ASSERT_EQ(m.materials, 2);
  EXPECT_STREQ(m.material[0]->GetName(), "Ground");
  EXPECT_STREQ(m.material[1]->GetName(), "Posts");
  // The ground's faces run through ids 0, 1, 2 two at a time: 36 runs.
  EXPECT_EQ(m.geob[0]->bursts, 36);
  EXPECT_EQ(m.geob[1]->materialRef, 1);
  ASSERT_NE(m.geob[1]->vcolor, nullptr);
  // The colour array exists just for objects that have colours in the file; elsewhere the pointer
  // stays null.
  EXPECT_EQ(m.geob[0]->vcolor, nullptr);
  // Welding the corners of the ground grid gives its 49 grid points back.
  EXPECT_EQ(m.geob[0]->vertices, 216);
  DGeob* g = m.geob[0];
  qfree(g->normal);  // per-face normals would keep the corners apart
  // The pointer must be cleared along with the qfree, or the weld below and the destructor of m
  // would use freed memory.
  g->normal = nullptr;
  // Texture coordinates go for the same reason as the normals: corners are to be compared by
  // position alone.
  qfree(g->tvertex);
  g->tvertex = nullptr;
  // Welding comes first, so that corners at the same place share an index; packing then reduces
  // the vertices to those in use. The 72 faces form a 6 by 6 grid of squares with 7 * 7 = 49
  // points.
  DGeobWeldVertices(g);
  DGeobPackIndices(g);
  EXPECT_EQ(g->vertices, 49);
}
