// VRML import and export: triangulation, the exporter's layout, both
// dialects, appending, reading an export back, and VRML 97 files written by
// hand in the styles of common exporters (tests/data/vrml).
#include "support/geobfixture.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodevrml.h>
#include <marl/dmaterial.h>
#include <marl/dtexture.h>
#include <tessel/qfile.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using testgeo::Fill;
using testgeo::Floats;
using testgeo::Vec;

namespace {

// Takes ints so that -1 can be written as in a VRML file. The cast turns it into 65535, the mark
// that ends a polygon in the 16-bit list.
std::vector<int> Tri(std::initializer_list<int> list) {
  std::vector<uint16_t> in;
  for (int v : list) in.push_back(uint16_t(v));
  std::vector<uint16_t> out = VRMLTriangulate(in.data(), int(in.size()));
  return std::vector<int>(out.begin(), out.end());
}

// A model of two geobs: a quad of two triangles with normals and texture
// coordinates, and a single triangle with neither.
void TwoPieces(DGeode* m) {
  DMaterial* a = new DMaterial();
  // The exporter prints three decimals. Quarters and eighths such as 0.75 and 0.125 are exact both
  // in that form and as floats, so they survive the trip through text unchanged.
  a->SetDiffuse(0.25f, 0.5f, 0.75f, 1);
  a->SetEmission(0.125f, 0, 0, 1);
  a->SetSpecular(0.5f, 0.5f, 0.5f, 1);
  a->shininess = 64;
  a->transparency = 0.25f;
  // Only one material is added; both geobs name it through materialRef 0.
  m->material[m->materials++] = a;
  DGeob* g = m->AddGeob();
  Fill(g, {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1}, {0, 1, 2, 3, 4, 5});
  g->normal = Floats({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
  g->tvertex = Floats({0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1});
  DGeob* h = m->AddGeob();
  Fill(h, {-1, 2, -3, 4, -5, 6, 7, 8, -9.5f}, {0, 1, 2});
}

// The corner positions of every geob in order.
std::vector<float> Corners(const DGeode& m) {
  // Going through the index list makes the comparison independent of how vertices are shared or
  // numbered: a geob with four shared vertices and one with six separate ones give the same
  // corners.
  std::vector<float> out;
  for (int i = 0; i < m.geobs; i++) {
    const DGeob* g = m.geob[i];
    for (int k = 0; k < g->indices; k++)
      for (int c = 0; c < 3; c++) out.push_back(g->vertex[g->index[k] * 3 + c]);
  }
  return out;
}

}  // namespace

TEST(DGeodeVRML, PolygonsBecomeTriangleFans) {
  // Every triangle of a fan starts at the polygon's first corner: 0, 1, 2, 3 gives (0,1,2) and
  // (0,2,3). The result holds triangles only, without end marks.
  EXPECT_EQ(Tri({0, 1, 2, 3, -1, 4, 5, 6, -1}), std::vector<int>({0, 1, 2, 0, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Tri({0, 1, 2, 3, 4}), std::vector<int>({0, 1, 2, 0, 2, 3, 0, 3, 4}));  // no closing -1
  EXPECT_EQ(Tri({}), std::vector<int>());
  ReportCapture rc;
  // The polygons 7, 8 and 5 have too few corners; each is reported and left out without disturbing
  // the triangle between them. The 5 is closed by the end of the list.
  EXPECT_EQ(Tri({7, 8, -1, 0, 1, 2, -1, -1, 5}), std::vector<int>({0, 1, 2}));
  EXPECT_EQ(rc.Count("DGeobImportVRML; non-3/4/6/8/16-sided polygon found (2 sides)"), 1);
  EXPECT_EQ(rc.Count("DGeobImportVRML; non-3/4/6/8/16-sided polygon found (1 sides)"), 1);
}

// The test framework builds a new fixture for each test, so each one works in a directory of its
// own and file names can be used again.
class DGeodeVRMLFiles : public ::testing::Test {
 protected:
  // Returns the path so that the call can stand inside ImportVRML. The check is an EXPECT because
  // an ASSERT can only be used in a function returning void.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir.file(name);
    EXPECT_TRUE(testkit::WriteFile(path, text));
    return path;
  }
  testkit::TempDir dir;
};

TEST_F(DGeodeVRMLFiles, ExportWritesTheLayoutOfTheClassicExporter) {
  DGeode m("tracks/x/wall.dof");
  DMaterial* mat = new DMaterial();
  m.material[m.materials++] = mat;
  DGeob* g = m.AddGeob();
  Fill(g, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
  g->tvertex = Floats({0, 0, 1, 0, 1, 1, 0, 1});
  DGeob* h = m.AddGeob();
  Fill(h, {0, 0, 0, 1, 0, 0, 1, 1, 0}, {0, 1, 2});
  std::string path = dir.file("out.wrl");
  // The exporter takes the piece names from this argument, without folders and extension, and must
  // accept backslashes: tracks\x\wall.dof gives wall, then _01 and _02 for the geobs.
  ASSERT_TRUE(DGeodeExportVRML(&m, "tracks\\x\\wall.dof", path.c_str(), 0));
  std::string text = testkit::ReadFile(path);
  // The layout is compared character by character up to the heading of the second piece. It also
  // fixes the details: three points to a line, three decimals, and a stub image name for a
  // material without a texture.
  const std::string first =
      "#VRML V2.0 utf8\n\n# Produced by Tessel's VRML export, version 2\n\n"
      "DEF wall_01 Transform {\n  children [\n    Shape {\n"
      "      appearance Appearance {\n        material Material {\n"
      "        diffuseColor 0.800 0.800 0.800\n        ambientIntensity 0.000\n"
      "        specularColor 0.000 0.000 0.000\n        shininess 0.000\n        transparency 0.000\n"
      "        }\n        texture ImageTexture {\n          url \"texture_not_found.jpg\"\n        }\n      "
      "}\n"
      "      geometry DEF wall_01 IndexedFaceSet {\n         ccw TRUE\n         solid TRUE\n"
      "        coord DEF wall_01-COORD Coordinate { point [\n"
      "         0.000 0.000 0.000, 1.000 0.000 0.000, 1.000 1.000 0.000,\n"
      "         0.000 1.000 0.000         ] }\n"
      "        texCoord DEF wall_01-TEXCOORD TextureCoordinate { point [\n"
      "         0.000 0.000, 1.000 0.000, 1.000 1.000,\n"
      "         0.000 1.000         ] }\n"
      "        coordIndex [\n         0, 1, 2, -1, 0, 2, 3, -1        ]\n"
      "        texCoordIndex [\n         0, 1, 2, -1, 0, 2, 3, -1        ]\n"
      "       }\n     }\n   ]\n}\nDEF wall_02 Transform {\n";
  EXPECT_EQ(text.substr(0, first.size()), first);
  // The second geob has no texture coordinates, but its node is written all the same.
  EXPECT_NE(text.find("DEF wall_02-TEXCOORD"), std::string::npos);
  EXPECT_EQ(text.find("normalIndex"), std::string::npos);  // no normals, no list
}

TEST_F(DGeodeVRMLFiles, TwelveIndicesALineAndQuadBurstsClosedEveryFourth) {
  DGeode m("q");
  m.material[m.materials++] = new DMaterial();
  DGeob* g = m.AddGeob();
  Fill(g, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3, 3, 2, 1, 0});
  g->bursts = 2;
  // Twelve indices times 3 for the triangles; the quad burst below has four indices times 4. The
  // exporter must divide by each burst's own primitive size to find its indices.
  g->burstCount[0] = 36;
  g->burstStart[1] = 48;  // index position 12
  g->burstCount[1] = 16;
  g->burstVperP[1] = 4;
  std::string path = dir.file("q.wrl");
  ASSERT_TRUE(DGeodeExportVRML(&m, "q", path.c_str(), 0));
  std::string text = testkit::ReadFile(path);
  // The line breaks after twelve indices, not counting the -1 marks. Each triangle is closed after
  // three indices and the quad after four.
  EXPECT_NE(text.find("        coordIndex [\n"
                      "         0, 1, 2, -1, 0, 2, 3, -1, 0, 1, 2, -1, 0, 2, 3, -1, \n"
                      "         3, 2, 1, 0, -1        ]\n"),
            std::string::npos)
      << text;
  DGeode back("b");
  ASSERT_TRUE(back.ImportVRML(path.c_str()));
  EXPECT_EQ(back.geob[0]->indices, 18);  // the quad as two triangles
}

TEST_F(DGeodeVRMLFiles, AnExportReadsBackToTheSameGeometryInBothDialects) {
  DGeode m("tracks/x/pieces.dof");
  TwoPieces(&m);
  for (int flags : {0, int(VRML_EXPORT_VRL2VRML)}) {
    std::string path = dir.file("rt" + std::to_string(flags) + ".wrl");
    ASSERT_TRUE(DGeodeExportVRML(&m, m.GetName(), path.c_str(), flags));
    std::string text = testkit::ReadFile(path);
    // The compatibility dialect has its own heading, CR LF line ends and a master transform, and
    // it names pieces without the _01 numbering. The checks after this block are shared, so the
    // reader must give the same model for both.
    if (flags) {
      EXPECT_NE(text.find("# In VRL2VRML compatibility mode (hopefully).\r\n"), std::string::npos);
      EXPECT_NE(text.find("DEF MASTER Transform {\r\n children [\r\n DEF VRL_pieces_vrl Transform {\r\n"),
                std::string::npos);
      EXPECT_EQ(text.find("pieces_01"), std::string::npos);
      EXPECT_EQ(text.find("\n\n"), std::string::npos);  // every line end is CR LF
    }
    DGeode back("back");
    ASSERT_TRUE(back.ImportVRML(path.c_str()));
    ASSERT_EQ(back.geobs, 2) << flags;
    // Exact float comparison; it holds because every coordinate in TwoPieces can be written in
    // three decimals.
    EXPECT_EQ(Corners(back), Corners(m)) << flags;
    const DGeob* g = back.geob[0];
    // The arrays can be compared directly, without the indices, because this geob already has a
    // separate vertex for each of its six corners.
    EXPECT_EQ(Vec(g->normal, 18), Vec(m.geob[0]->normal, 18));
    EXPECT_EQ(Vec(g->tvertex, 12), Vec(m.geob[0]->tvertex, 12));
    // Colours, ambient intensity (the emission) and transparency survive.
    ASSERT_EQ(back.materials, 2);
    const DMaterial* a = back.material[0];
    EXPECT_FLOAT_EQ(a->diffuse[1], 0.5f);
    // Alpha comes back as one minus the transparency, 1 - 0.25, although the original diffuse
    // alpha was 1.
    EXPECT_FLOAT_EQ(a->diffuse[3], 0.75f);
    EXPECT_FLOAT_EQ(a->transparency, 0.25f);
    EXPECT_FLOAT_EQ(a->emission[0], 0.125f);
    // VRML has a single ambient intensity, so the emission loses its colour: green was 0 and comes
    // back as the red value, 0.125.
    EXPECT_FLOAT_EQ(a->emission[1], 0.125f);
    EXPECT_FLOAT_EQ(a->specular[2], 0.5f);
    EXPECT_FLOAT_EQ(a->shininess, 64);
    EXPECT_EQ(back.geob[0]->materialRef, 0);
    EXPECT_EQ(back.geob[1]->materialRef, 1);
  }
}

TEST_F(DGeodeVRMLFiles, AppendModeAddsModelsToOneFile) {
  DGeode a("a.dof"), b("b.dof");
  TwoPieces(&a);
  TwoPieces(&b);
  std::string path = dir.file("track.wrl");
  ASSERT_TRUE(DGeodeExportVRML(&a, "a.dof", path.c_str(), 0));
  // Appending must add shapes only. A second heading in the middle of the file would break it,
  // which is why #VRML is looked for again from position 1.
  ASSERT_TRUE(DGeodeExportVRML(&b, "b.dof", path.c_str(), VRML_EXPORT_APPEND));
  std::string text = testkit::ReadFile(path);
  EXPECT_EQ(text.find("#VRML"), 0u);
  EXPECT_EQ(text.find("#VRML", 1), std::string::npos);
  // Numbering starts again for each model, with the model's own name in front, so the pieces of a
  // and b do not clash.
  EXPECT_NE(text.find("DEF b_02 Transform"), std::string::npos);
  DGeode back("back");
  ASSERT_TRUE(back.ImportVRML(path.c_str()));
  EXPECT_EQ(back.geobs, 4);
}

TEST_F(DGeodeVRMLFiles, BadNormalsAreReplacedAndMissingMaterialsFail) {
  ReportCapture rc;
  DGeode m("n");
  TwoPieces(&m);
  // Element 1 is the y of the first normal and element 4 the y of the second: one is no number at
  // all, the other has length 3. Both must come out as 0 1 0.
  m.geob[0]->normal[1] = std::nanf("");
  m.geob[0]->normal[4] = 3;
  std::string path = dir.file("n.wrl");
  ASSERT_TRUE(DGeodeExportVRML(&m, "n", path.c_str(), 0));
  EXPECT_TRUE(rc.Warned("NaN's found in normals"));
  EXPECT_TRUE(rc.Warned("Weird normal (0.000 3.000 0.000) detected."));
  EXPECT_NE(testkit::ReadFile(path).find(
                "normal Normal { vector [\n         0.000 1.000 0.000, 0.000 1.000 0.000,"),
            std::string::npos);
  // The model has one material, so 5 names none. The export has to fail instead of reading past
  // the list.
  m.geob[1]->materialRef = 5;
  EXPECT_FALSE(DGeodeExportVRML(&m, "n", path.c_str(), 0));
  EXPECT_TRUE(rc.Warned("No material to export."));
  // The reference to material 5 is still in place, yet the warning is about the file: opening it
  // is tried before the materials are looked at.
  EXPECT_FALSE(DGeodeExportVRML(&m, "n", dir.file("no/such/x.wrl").c_str(), 0));
  EXPECT_TRUE(rc.Warned("DGeodeExportVRML(); can't open file"));
}

TEST_F(DGeodeVRMLFiles, ShapeErrorsFailTheImport) {
  ReportCapture rc;
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {
      {"short texture index list",
       "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] }\n"
       " texCoord TextureCoordinate { point [0 0, 1 1] }\n"
       " coordIndex [0,1,2,-1,1,3,2,-1] texCoordIndex [0,1,1,-1] } }"},
      {"a list without its bracket", "Shape { geometry IndexedFaceSet { coord Coordinate { point"},
  };
  // The first text has two triangles, so six indices, but too few texture indices. The second ends
  // right after the word point, so the reader meets the end of the file where it needs a bracket
  // and has to give up.
  for (const Case& c : cases) {
    DGeode m("e");
    EXPECT_FALSE(m.ImportVRML(Write("e.wrl", c.text).c_str())) << c.what;
  }
  EXPECT_TRUE(rc.Erred("DGeob:ImportVRML; #texcoords (4)!= #indices (6)"));
  DGeode none("none");
  EXPECT_FALSE(none.ImportVRML(dir.file("missing.wrl").c_str()));
}

TEST_F(DGeodeVRMLFiles, LongAndQuotedTextureNamesAreWrittenWhole) {
  // A texture name longer than a line buffer, with a quote: written whole
  // and escaped, it reads back as the same name, and the geometry after it
  // is still found.
  const std::string name = std::string(300, 'a') + "\"b.tga";
  DGeode m("t");
  DMaterial* mat = new DMaterial();
  ASSERT_TRUE(mat->AddTexture(name.c_str()));
  // Makes sure the name was stored whole to begin with; otherwise a cut name below could not be
  // put down to the export or the import.
  ASSERT_EQ(std::string(mat->GetTexture(0)->GetName()), name);
  m.material[m.materials++] = mat;
  Fill(m.AddGeob(), {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  const std::string path = dir.file("t.wrl");
  ASSERT_TRUE(DGeodeExportVRML(&m, "t", path.c_str(), 0));
  EXPECT_NE(testkit::ReadFile(path).find("url \"" + std::string(300, 'a') + "\\\"b.tga\"\n"),
            std::string::npos);
  DGeode back("back");
  ASSERT_TRUE(back.ImportVRML(path.c_str()));
  ASSERT_EQ(back.geobs, 1);
  EXPECT_EQ(back.geob[0]->indices, 3);
  ASSERT_EQ(back.materials, 1);
  ASSERT_GE(back.material[0]->GetTextureCount(), 1);
  // Searched for within the result, so anything the import puts before or after the name does not
  // matter.
  EXPECT_NE(std::string(back.material[0]->GetTexture(0)->GetName()).find(std::string(300, 'a') + "\"b.tga"),
            std::string::npos);
}

TEST_F(DGeodeVRMLFiles, AnEmptyPieceIsExportedAndReadBack) {
  // The exporter writes empty lists for a piece without triangles; they read
  // back as an empty piece, not as a failed import.
  DGeode m("e");
  m.material[m.materials++] = new DMaterial();
  // One burst with no indices and no vertices behind it.
  m.AddGeob()->bursts = 1;
  const std::string path = dir.file("empty.wrl");
  ASSERT_TRUE(DGeodeExportVRML(&m, "e", path.c_str(), 0));
  EXPECT_NE(testkit::ReadFile(path).find("TextureCoordinate { point [\n        ] }"), std::string::npos);
  DGeode back("back");
  ASSERT_TRUE(back.ImportVRML(path.c_str()));
  ASSERT_EQ(back.geobs, 1);
  EXPECT_EQ(back.geob[0]->indices, 0);
  // An empty texture coordinate list must leave the pointer null, the state that means a geob has
  // no texture coordinates.
  EXPECT_EQ(back.geob[0]->tvertex, nullptr);
}

TEST_F(DGeodeVRMLFiles, OutOfRangeIndicesDropTheirTriangles) {
  ReportCapture rc;
  DGeode m("r");
  ASSERT_TRUE(
      m.ImportVRML(Write("r.wrl",
                         "Shape { appearance Appearance { material Material { } }\n"
                         " geometry IndexedFaceSet { coordIndex [0 1 2 -1 0 1 9 -1 2 1 0]\n"
                         " coord Coordinate { point [0 0 0 1 0 0 0 1 0] }\n"
                         " normal Normal { vector [0 1 0] } normalIndex [0 0 0 -1 0 0 0 -1 5 5 5] } }")
                       .c_str()));
  ASSERT_EQ(m.geobs, 1);
  const DGeob* g = m.geob[0];
  // Three triangles are listed and the second names point 9, so two remain with three vertices
  // each. The indices come before the points in this file, so they can only be checked once both
  // are read. The last triangle counts without a closing -1.
  EXPECT_EQ(g->vertices, 6);
  // From corner 3 on: the triangle 2 1 0 moves up into the place of the dropped one.
  EXPECT_EQ(Vec(g->vertex + 9, 9), std::vector<float>({0, 1, 0, 1, 0, 0, 0, 0, 0}));
  // A dropped triangle must take its normal indices along. Otherwise corner 3 would get the second
  // triangle's 0, which gives 0 1 0, in place of its own 5.
  EXPECT_EQ(Vec(g->normal + 9, 3), std::vector<float>({0, 0, 0}));  // normal 5 does not exist
  EXPECT_EQ(g->normal[1], 1);
  EXPECT_TRUE(rc.Warned("DGeob:ImportVRML; coordIndex out of range (0..2); triangles dropped"));
}

TEST_F(DGeodeVRMLFiles, IndicesPast16BitsNameTheirOwnPoints) {
  // 65,540 points; the triangle names the last three. Cut to 16 bits its
  // indices would name points 1, 2 and 3 instead; 65535 itself is a point,
  // not the end of a polygon, and -2 ends a polygon as -1 does.
  std::string text =
      "Shape { appearance Appearance { material Material { } }\n geometry IndexedFaceSet {\n"
      " coord Coordinate { point [\n";
  // Each point has its own number as x, so the x of a vertex tells which point was taken. Floats
  // hold whole numbers of this size exactly.
  for (int i = 0; i < 65540; i++) text += std::to_string(i) + " 0 0,\n";
  text += "] }\n coordIndex [65537, 65538, 65539, -2, 65535, 1, 2, -1, 99999, 0, 1] } }\n";
  ReportCapture rc;
  DGeode m("big");
  ASSERT_TRUE(m.ImportVRML(Write("big.wrl", text).c_str()));
  ASSERT_EQ(m.geobs, 1);
  const DGeob* g = m.geob[0];
  // The triangle with 99999 is dropped, past the last point 65539; the two others give six
  // vertices.
  ASSERT_EQ(g->vertices, 6);
  std::vector<float> x;
  for (int k = 0; k < 6; k++) x.push_back(g->vertex[k * 3]);
  EXPECT_EQ(x, std::vector<float>({65537, 65538, 65539, 65535, 1, 2}));
  EXPECT_TRUE(rc.Warned("DGeob:ImportVRML; coordIndex out of range (0..65539); triangles dropped"));
}

// --- Files written by hand from the VRML 97 standard ---

namespace {

struct Expected {
  const char* file;
  // Also the expected number of indices, as the import gives every triangle corner its own vertex:
  // 36 stands for twelve triangles.
  std::vector<int> vertices;  // per geob
  float min[3], max[3];       // of the whole model
  std::vector<float> alpha;   // diffuse alpha per material
};

}  // namespace

TEST(DGeodeVRML, HandWrittenFilesImportWithTheirCountsAndBounds) {
  const Expected cases[] = {
      {"max_box.wrl", {36}, {-5, 0, -5}, {5, 10, 5}, {1}},
      {"blender_quads.wrl", {12}, {-2, -1, 0}, {2, 1, 3.5f}, {0.5f}},
      {"track_pieces.wrl", {9, 3}, {-2, 0, 0}, {12, 0.1f, 9}, {1, 1}},
  };
  for (const Expected& e : cases) {
    ReportCapture rc;
    DGeode m(e.file);
    ASSERT_TRUE(m.ImportVRML((std::string(VT_TEST_DATA) + "/vrml/" + e.file).c_str())) << e.file;
    ASSERT_EQ(m.geobs, int(e.vertices.size())) << e.file;
    for (int i = 0; i < m.geobs; i++) {
      EXPECT_EQ(m.geob[i]->vertices, e.vertices[size_t(i)]) << e.file;
      EXPECT_EQ(m.geob[i]->indices, e.vertices[size_t(i)]) << e.file;
      // The import adds one material per shape, in order, so geob and material numbers agree.
      EXPECT_EQ(m.geob[i]->materialRef, i) << e.file;
    }
    DBox box;
    m.GetBoundingBox(&box);
    EXPECT_FLOAT_EQ(box.min.x, e.min[0]) << e.file;
    EXPECT_FLOAT_EQ(box.min.y, e.min[1]) << e.file;
    EXPECT_FLOAT_EQ(box.min.z, e.min[2]) << e.file;
    EXPECT_FLOAT_EQ(box.max.x, e.max[0]) << e.file;
    EXPECT_FLOAT_EQ(box.max.y, e.max[1]) << e.file;
    EXPECT_FLOAT_EQ(box.max.z, e.max[2]) << e.file;
    ASSERT_EQ(m.materials, int(e.alpha.size())) << e.file;
    for (int i = 0; i < m.materials; i++) {
      EXPECT_FLOAT_EQ(m.material[i]->diffuse[3], e.alpha[size_t(i)]) << e.file;
      EXPECT_GE(m.material[i]->GetTextureCount(), 1) << e.file;  // the image or the stub
    }
  }
}

TEST(DGeodeVRML, HandWrittenFilesKeepTheirTextureCoordinatesAndNormals) {
  DGeode m("track");
  ASSERT_TRUE(m.ImportVRML(VT_TEST_DATA "/vrml/track_pieces.wrl"));
  const DGeob* road = m.geob[0];
  // Fan (0, 1, 2), (0, 2, 3), (0, 3, 4): the third triangle's corners.
  EXPECT_EQ(Vec(road->vertex + 18, 9), std::vector<float>({0, 0, 0, 5, 0, 9, -2, 0, 5}));
  EXPECT_EQ(Vec(road->tvertex + 12, 6), std::vector<float>({0, 0, 0.5f, 1.5f, 0, 1}));
  EXPECT_EQ(Vec(road->normal, 3), std::vector<float>({0, 1, 0}));
  EXPECT_FLOAT_EQ(m.material[0]->diffuse[0], 0.3f);
  EXPECT_FLOAT_EQ(m.material[0]->shininess, 64);
  // Without its own index list the kerb's texture coordinates follow the
  // coordinate indices: corner 0 is point 2.
  const DGeob* kerb = m.geob[1];
  EXPECT_EQ(Vec(kerb->tvertex, 2), std::vector<float>({0.25f, 0.25f}));
  EXPECT_FLOAT_EQ(m.material[1]->diffuse[0], 1);

  DGeode box("box");
  ASSERT_TRUE(box.ImportVRML(VT_TEST_DATA "/vrml/max_box.wrl"));
  // Blanks after commas read as separators, not as zeros.
  EXPECT_EQ(Vec(box.geob[0]->vertex + 3, 6), std::vector<float>({-5, 0, -5, 5, 0, -5}));
  EXPECT_EQ(Vec(box.geob[0]->tvertex + 2, 4), std::vector<float>({0, 1, 1, 1}));
  EXPECT_FLOAT_EQ(box.material[0]->emission[0], 1);
}
