// The real editor under the test display, driven with xdotool: "Cut ASE
// apart" on an ASE file of the working folder (its file dialog remembered
// in kerbwright.ini) and "Splitter" on the sample track with the offered
// cell size. Then: the cut files and the split models are in "output", each
// model reads back, the geometry fragment lists exactly them, the
// screenshot shows the editor, and the editor ended normally.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <platform/os_process.h>
#include <tessel/qfile.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "support/editorrun.h"
#include "support/xdo.h"

namespace {

namespace fs = std::filesystem;

using editorrun::kTitle;
using xdo::Keys;

const char* const kAse =
    "*3DSMAX_ASCIIEXPORT\t200\n*MATERIAL_LIST {\n\t*MATERIAL_COUNT 2\n\t*MATERIAL 0 {\n"
    "\t\t*MATERIAL_NAME \"Grass\"\n\t}\n\t*MATERIAL 1 {\n\t\t*MATERIAL_NAME \"Stone\"\n\t}\n}\n"
    "*GEOMOBJECT {\n\t*NODE_NAME \"Field\"\n\t*MESH {\n\t\t*MESH_NUMFACES 0\n\t}\n\t*MATERIAL_REF 0\n}\n"
    "*GEOMOBJECT {\n\t*NODE_NAME \"Wall\"\n\t*MESH {\n\t\t*MESH_NUMFACES 0\n\t}\n\t*MATERIAL_REF 1\n}\n";

TEST(KerbwrightToolsE2E, CutAseApartAndSplitTheSampleTrack) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(editorrun::MakeWorkingFolder());
  testkit::WriteFile("scene.ase", kAse);
  {
    std::ofstream ini("kerbwright.ini", std::ios::app);
    ini << "qfiledlg\n{\n  cutase\n  {\n    dir=.\n    file=scene.ase\n  }\n}\n";
  }

  xdo::Reaper program;
  ASSERT_NO_FATAL_FAILURE(editorrun::StartEditor(program));
  xdo::PlainF11 f11(dir);
  ASSERT_TRUE(f11.ok) << "the display's keymap could not be set up with xkbcomp";

  // "Cut ASE apart": the dialog offers the remembered file; the notice says
  // where the files are.
  xdo::ClickIn(kTitle, 211, 610);
  Keys({"Return"});
  EXPECT_TRUE(xdo::WaitForFile("output/wall.ase", 60000)) << "no cut files";
  EXPECT_TRUE(fs::exists("output/field.ase"));
  Keys({"Return"});

  // "Splitter" with the offered cell size of 300 m.
  xdo::ClickIn(kTitle, 75, 610);
  Keys({"Return"});
  // The fragment is written when the split ends (its notice is up then).
  EXPECT_TRUE(xdo::WaitForFile("output/geometry.ini", 60000)) << "the split did not end";
  Keys({"ctrl+alt+F11"});
  ASSERT_TRUE(xdo::WaitForFile(dir.file("ui00001.tga"), 10000)) << "no screenshot";
  Keys({"Return"});
  int code = -1;
  ASSERT_NO_FATAL_FAILURE(editorrun::QuitEditor(program, &code));
  EXPECT_EQ(code, 0);

  // Every model written is listed, reads back and holds triangles.
  std::set<std::string> models, listed;
  for (auto& e : fs::directory_iterator("output"))
    if (e.path().extension() == ".dof") models.insert(e.path().filename().string());
  ASSERT_FALSE(models.empty()) << "the splitter wrote no models";
  QInfo geometry("output/geometry.ini", QInfo::QUIET);
  for (const std::string& m : models) {
    QFile f(("output/" + m).c_str());
    DGeode g;
    ASSERT_TRUE(f.IsOpen() && g.ImportDOF(&f)) << m;
    int indices = 0;
    for (int i = 0; i < g.GetGeobCount(); i++) indices += g.GetGeob(i)->indices;
    EXPECT_GT(indices, 0) << m;
    EXPECT_EQ(indices % 3, 0) << m;
    // objects.<material><cell>.file = <material>_<cell>.dof
    std::string stem = m.substr(0, m.size() - 4);
    size_t cut = stem.rfind("_cell_");
    std::string key = "objects." + stem.substr(0, cut) + stem.substr(cut + 1) + ".file";
    EXPECT_STREQ(geometry.GetStringDirect(key.c_str()), m.c_str()) << key;
  }
  QImage img(dir.file("ui00001.tga").c_str());
  ASSERT_TRUE(img.IsRead());
  EXPECT_EQ(img.GetWidth(), 970);
  EXPECT_EQ(img.GetHeight(), 670);
}

}  // namespace
