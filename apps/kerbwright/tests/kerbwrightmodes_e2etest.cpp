// The editing modes in the real editor under the test display, driven with
// xdotool on a copy of the sample track: in the positions mode a pick line
// is dragged with Shift and the left button and declared as a new grid
// position (operation button, empty index answer); in the track cameras
// mode (F2) the view and the pick become a new camera whose radius is then
// typed in; Shift+S saves, Shift+Q ends. Then the saved special.ini holds
// the new grid position on the picked track surface and the new camera at
// the view with the typed radius, and everything the sample had before.
// A pit position declared alone and saved changes special.ini by its count
// and its own lines.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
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

using editorrun::kData;
using editorrun::kSample;
using editorrun::kTitle;

// Centres of operation buttons 1 and 2 (first column, rows 1 and 2) in the
// layout of the shipped kerbwright.ini (view 15, 32, 512 x 512).
const int kOp1[] = {619, 250};
const int kOp2[] = {619, 286};

void ClickAt(const int* xy) {
  xdo::ClickIn(kTitle, xy[0], xy[1]);
}

DVector3 Point(const QInfo& ini, const std::string& path) {
  return DVector3(ini.GetFloat((path + ".x").c_str()), ini.GetFloat((path + ".y").c_str()),
                  ini.GetFloat((path + ".z").c_str()));
}

// A point that lies on a surface of the track's models.
void ExpectOnSurface(const EditTrack& track, const DVector3& p, const char* what) {
  DVector3 q = p + DVector3(0, 0.5f, 0);
  ASSERT_TRUE(DropToSurface(track.GetPickNodes(), &q)) << what;
  EXPECT_NEAR(q.y, p.y, 0.05f) << what << " is not on a track surface";
}

TEST(KerbwrightModesE2E, GridPositionAndCameraPlacedWithMouseAndKeysAreSaved) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(editorrun::MakeWorkingFolder());
  QInfo before("kerbwright.ini", 0);
  float view[7] = {};
  ASSERT_TRUE(before.GetFloats("settings.transform", 7, view));

  xdo::Reaper program;
  ASSERT_NO_FATAL_FAILURE(editorrun::StartEditor(program));
  const int pid = program.pid;
  // The track loaded at start (settings.auto_load); the positions mode is
  // the one the settings name.

  // The pick line: Shift + left button down in the view, dragged, released.
  editorrun::DragPickLine({{230, 300}, {260, 330}, {290, 360}});
  // "Declare grid pos"; the empty index answer appends.
  ClickAt(kOp1);
  xdo::Keys({"Return"});

  // The track cameras mode: "Declare as camera" (appended), then "Edit
  // radius" with a typed value (the prompt's text is selected whole).
  xdo::Keys({"F2"});
  ClickAt(kOp1);
  xdo::Keys({"Return"});
  ClickAt(kOp2);
  xdo::Keys({"3", "3", "Return"});

  // Save (its notice closed with Return) and end.
  xdo::Keys({"shift+s"});
  xdo::Keys({"Return"});
  xdo::Keys({"shift+q"});
  int code = -1;
  const int ended = platform::WaitProcess(pid, 20000, &code);
  if (ended != 1) platform::TerminateProcess(pid, 500);
  ASSERT_EQ(ended, 1) << "the editor did not end on Shift+Q";
  program.pid = -1;
  EXPECT_EQ(code, 0);

  // Nothing of the sample is lost: only the two counts differ.
  const std::string saved = "data/tracks/ringwood/special.ini";
  QInfo original((kSample + "/special.ini").c_str(), 0), ini(saved.c_str(), 0);
  const int grids = original.GetInt("grid.count"), cams = original.GetInt("tcam.count");
  const std::vector<std::string> counts{
      "grid.count: " + std::to_string(grids) + " -> " + std::to_string(grids + 1),
      "tcam.count: " + std::to_string(cams) + " -> " + std::to_string(cams + 1)};
  EXPECT_EQ(inidiff::Losses(kSample + "/special.ini", saved), counts);
  ASSERT_EQ(ini.GetInt("grid.count"), grids + 1) << "no grid position was added";
  ASSERT_EQ(ini.GetInt("tcam.count"), cams + 1) << "no camera was added";

  TrackScene scene;
  EditTrack track;
  scene.Hold(track);
  track.SetDir(kSample.c_str());
  ASSERT_TRUE(track.Load());

  // The grid position runs along the dragged pick line, over the track.
  const std::string grid = "grid.pos" + std::to_string(grids);
  const DVector3 from = Point(ini, grid + ".from"), to = Point(ini, grid + ".to");
  EXPECT_GT((to - from).Length(), 1.0f) << "the pick line was not dragged";
  ExpectOnSurface(track, from, "the grid position's start");
  ExpectOnSurface(track, to, "the grid position's end");

  // The camera stands at the view (which never moved) and looks at the
  // first pick point, with the typed radius and the default zooms.
  const std::string cam = "tcam.cam" + std::to_string(cams);
  const DVector3 pos = Point(ini, cam + ".pos"), pos2 = Point(ini, cam + ".pos2");
  EXPECT_NEAR(pos.x, view[0], 0.01f);
  EXPECT_NEAR(pos.y, view[1], 0.01f);
  EXPECT_NEAR(pos.z, view[2], 0.01f);
  EXPECT_NEAR((pos2 - from).Length(), 0, 0.01f) << "the camera does not look at the pick";
  EXPECT_FLOAT_EQ(ini.GetFloat((cam + ".radius").c_str()), 33.0f);
  EXPECT_FLOAT_EQ(ini.GetFloat((cam + ".zoom_edge").c_str()), 20.0f);

  // The editor remembers the mode it ended in.
  QInfo settings("kerbwright.ini", 0);
  EXPECT_EQ(settings.GetInt("settings.mode"), 1);
}

// One pit position declared in the positions mode and saved: special.ini
// changes by the pit count and the new position's own block, nothing else;
// the other files the save writes stay as they were.
TEST(KerbwrightModesE2E, AnAddedPitPositionChangesOnlyItsOwnLines) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(editorrun::MakeWorkingFolder());

  xdo::Reaper program;
  ASSERT_NO_FATAL_FAILURE(editorrun::StartEditor(program));
  // The pick line, dragged with Shift and the left button in the view.
  editorrun::DragPickLine({{230, 300}, {260, 330}, {290, 360}});
  // "Declare pits pos"; the empty index answer appends.
  ClickAt(kOp2);
  xdo::Keys({"Return"});
  xdo::Keys({"shift+s"});
  xdo::Keys({"Return"});
  int code = -1;
  ASSERT_NO_FATAL_FAILURE(editorrun::QuitEditor(program, &code));
  EXPECT_EQ(code, 0);

  const std::string original = xdo::Read(kSample + "/special.ini");
  const std::string saved = xdo::Read("data/tracks/ringwood/special.ini");
  QInfo ini("data/tracks/ringwood/special.ini", 0);
  ASSERT_EQ(ini.GetInt("pit.count"), 5) << "no pit position was added";
  const inidiff::LineChanges changes = inidiff::Lines(original, saved);
  EXPECT_EQ(changes.removed, std::vector<std::string>{"  count=4"}) << inidiff::Describe(changes);
  // The new count, then the position: its name, from and to with three
  // coordinates each, in their braces.
  ASSERT_EQ(changes.added.size(), 16u) << inidiff::Describe(changes);
  EXPECT_EQ(changes.added[0], "  count=5");
  EXPECT_EQ(changes.added[1], "  pos4");
  for (const char* f : {"spline.ini", "geometry.ini"})
    EXPECT_EQ(xdo::Read(std::string("data/tracks/ringwood/") + f), xdo::Read(kSample + "/" + f)) << f;
}

}  // namespace
