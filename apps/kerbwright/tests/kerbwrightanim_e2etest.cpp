// The animated objects mode in the real editor under the test display,
// driven with xdotool on a copy of the sample track: a pick line is
// dragged with Shift and the left button, F7 enters the mode, the
// "Creation" page's "Load DOF" takes the model the file dialog offers, Space
// creates the movable at the first pick point, Shift+S saves, Shift+Q ends.
// The saved geometry.ini then holds the new movable object standing on the
// picked track surface, and every object the sample had before, line for
// line; the files of what was not edited are the sample's, byte for byte.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <marl/dbox.h>
#include <marl/dgeode.h>
#include <platform/os_process.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>

#include "edittrack.h"
#include "picking.h"
#include "support/editorrun.h"
#include "support/inidiff.h"
#include "support/trackscene.h"
#include "support/xdo.h"

namespace {

namespace fs = std::filesystem;

using editorrun::kSample;
using editorrun::kTitle;

// The panel's places in the layout of the shipped kerbwright.ini (view 15,
// 32, 512 x 512): the panel at (537, 199); tabs 66 wide and 30 high; the
// pages' first row 30 below the panel's top.
const int kCreationTab[] = {537 + 66 + 33, 199 + 15};
const int kLoadDof[] = {537 + 8 + 50, 199 + 30 + 12};

}  // namespace

TEST(KerbwrightAnimE2E, AMovableCreatedWithMouseAndKeysIsSaved) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(editorrun::MakeWorkingFolder());
  // The model of the new movable: a copy of the kerbs under a name of its own.
  fs::copy_file("data/tracks/ringwood/kerbs.dof", "data/tracks/ringwood/animcrate.dof");
  {
    std::ofstream ini("kerbwright.ini", std::ios::app);
    ini << "qfiledlg\n{\n  modseldof\n  {\n    dir=data/tracks/ringwood\n    file=animcrate.dof\n  }\n}\n";
  }

  xdo::Reaper program;
  ASSERT_NO_FATAL_FAILURE(editorrun::StartEditor(program));
  xdo::PlainF11 f11(dir);
  ASSERT_TRUE(f11.ok) << "the display's keymap could not be set up with xkbcomp";

  // The pick line: Shift + left button down in the view, dragged, released.
  editorrun::DragPickLine({{230, 300}, {260, 330}});
  xdo::Keys({"F7"});
  xdo::ClickIn(kTitle, kCreationTab[0], kCreationTab[1]);
  xdo::ClickIn(kTitle, kLoadDof[0], kLoadDof[1]);
  xdo::Keys({"Return"});  // the dialog offers the remembered model
  xdo::Keys({"space"});   // "Create"
  // The editor's own screenshot shows the panel with the new movable.
  xdo::Keys({"ctrl+alt+F11"});
  ASSERT_TRUE(xdo::WaitForFile(dir.file("ui00001.tga"), 10000)) << "no screenshot";
  xdo::Keys({"Return"});
  if (const char* keep = std::getenv("VT_KEEP_SCREENSHOT")) fs::copy_file(dir.file("ui00001.tga"), keep);
  xdo::Keys({"shift+s"});
  xdo::Keys({"Return"});
  int code = -1;
  ASSERT_NO_FATAL_FAILURE(editorrun::QuitEditor(program, &code));
  EXPECT_EQ(code, 0);

  QInfo original((kSample + "/geometry.ini").c_str(), 0), saved("data/tracks/ringwood/geometry.ini", 0);
  // Every object of the sample is still there.
  const int before = original.GetChildCount("objects"), after = saved.GetChildCount("objects");
  EXPECT_EQ(after, before + 1);
  ASSERT_TRUE(saved.IsTree("objects.animcrate")) << "no movable was saved";
  EXPECT_STREQ(saved.GetStringDirect("objects.animcrate.file"), "animcrate.dof");
  EXPECT_EQ(saved.GetInt("objects.animcrate.flags"), 1024);
  EXPECT_EQ(saved.GetInt("objects.animcrate.type", -1), 0);
  // The save only added the object: no line of the sample's objects
  // changed, and the files of what was not edited are the sample's.
  const inidiff::LineChanges changes =
      inidiff::Lines(xdo::Read(kSample + "/geometry.ini"), xdo::Read("data/tracks/ringwood/geometry.ini"));
  EXPECT_EQ(changes.removed, std::vector<std::string>{}) << inidiff::Describe(changes);
  ASSERT_FALSE(changes.added.empty());
  EXPECT_EQ(changes.added[0], "  animcrate") << inidiff::Describe(changes);
  for (const char* f : {"special.ini", "spline.ini"})
    EXPECT_TRUE(xdo::Read(std::string("data/tracks/ringwood/") + f) == xdo::Read(kSample + "/" + f)) << f;

  // Its lowest point stands on the track where the pick was.
  TrackScene scene;
  EditTrack track;
  scene.Hold(track);
  track.SetDir(kSample.c_str());
  ASSERT_TRUE(track.Load());
  const DVector3 pos(saved.GetFloat("objects.animcrate.offset_dyn.x"),
                     saved.GetFloat("objects.animcrate.offset_dyn.y"),
                     saved.GetFloat("objects.animcrate.offset_dyn.z"));
  DVector3 ground = pos + DVector3(0, 50, 0);
  ASSERT_TRUE(DropToSurface(track.GetPickNodes(), &ground)) << "the movable is not over the track";
  int kerbsNode = -1;
  for (int i = 0; i < track.GetNodeCount(); i++)
    if (std::string(track.GetNode(i)->file.cstr()) == "kerbs.dof") kerbsNode = i;
  ASSERT_GE(kerbsNode, 0);
  DBox box;
  track.GetNode(kerbsNode)->geode->GetBoundingBox(&box);
  EXPECT_NEAR(pos.y + box.min.y, ground.y, 0.5f) << "the model does not stand on the picked point";
}
