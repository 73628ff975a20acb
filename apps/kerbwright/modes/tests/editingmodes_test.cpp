// The modes on the sample track: the track folder is loaded as the editor
// loads it, edited through each mode with answered prompts, saved (special
// settings and geometry.ini), loaded again and compared.
#include <kerbwright_modes/editingmodes.h>
#include <kerbwright_modes/trackaccess.h>

#include "support/fakeeditor.h"

#include <engine/track/vtrackvrml.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

bool TakeCleanup(void (*)()) {
  return true;
}

class EditingModes_SampleTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    DGlobalCleanup();
    marlSetCleanupRegistrar(TakeCleanup);
    // No display here: shader files attach no GPU programs.
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    fs::create_directories("data/tracks");
    fs::copy(VT_SOURCE_DIR "/data/tracks/ringwood", "data/tracks/ringwood", fs::copy_options::recursive);
    scene = std::make_unique<WorldScene>();
  }
  void TearDown() override {
    ed.track.reset();
    scene.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
  }
  std::unique_ptr<VTrackVRML> Load() {
    auto t = std::make_unique<VTrackVRML>();
    t->SetName("ringwood");
    t->SetScene(scene.get());
    t->SetCanvasCheck([] { return true; });
    EXPECT_TRUE(t->Load());
    return t;
  }
  VTrackVRML& Track() { return static_cast<VTrackVRML&>(*ed.track); }

  testkit::TempDir tmp{true};
  std::unique_ptr<WorldScene> scene;
  FakeEditor ed;
  EditingModes modes{ed};
};

void ExpectPoint(const float* p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p[0], x);
  EXPECT_FLOAT_EQ(p[1], y);
  EXPECT_FLOAT_EQ(p[2], z);
}

}  // namespace

TEST_F(EditingModes_SampleTrack, EditsSurviveSaveAndLoad) {
  ReportCapture reports;
  ed.track = Load();
  ASSERT_EQ(ed.GetModelCount(), 4);
  ASSERT_EQ(Track().grid.size(), 20u);
  ASSERT_EQ(Track().timelines.size(), 3u);
  const int cams = TrackAccess::CamCount(Track());
  ASSERT_GT(cams, 0);
  const std::string shaders = testkit::ReadFile("data/tracks/ringwood/track.shd");

  // Positions: grid position 2 replaced, a pit position appended, a new
  // timeline, pit line 1 and a trigger line.
  ed.SetPick(1, 2, 3, 4, 5, 6);
  ed.Answer("2");
  modes.positions.OperationClick(PositionsMode::OP_GRID_POS);
  ed.Answer("");
  modes.positions.OperationClick(PositionsMode::OP_PIT_POS);
  ed.Answer("");
  modes.positions.OperationClick(PositionsMode::OP_TIMELINE);
  modes.positions.OperationClick(PositionsMode::OP_PIT_IN_SPEED_LIMIT);
  ed.Answer("pit_limiter on");
  modes.positions.OperationClick(PositionsMode::OP_TRIGGER_LINE);

  // Track cameras: a new camera with its radius and angles; camera 0's
  // group.
  ed.SetView(-10, 20, -30, 0, 0, 0, 50);
  ed.Answer("");
  modes.cameras.OperationClick(TrackCamerasMode::OP_DECLARE);
  ed.Answer("35");
  modes.cameras.OperationClick(TrackCamerasMode::OP_RADIUS);
  ed.Answer("15");
  ed.Answer("25");
  ed.Answer("35");
  modes.cameras.OperationClick(TrackCamerasMode::OP_ANGLES);
  ed.Answer("0");
  modes.cameras.OperationClick(TrackCamerasMode::OP_SELECT);
  ed.Answer("9");
  modes.cameras.OperationClick(TrackCamerasMode::OP_GROUP);

  // Model properties: the road collides no more and receives light, then
  // its flags go to every model whose file starts with "k".
  ed.Answer("1");
  modes.models.ChooseModel();
  ASSERT_STREQ(ed.GetModel(1).file, "road.dof");
  modes.models.KeyPress('C');
  modes.models.ToggleFlag(ModelPropertiesMode::RECEIVE_LIGHT);
  ed.Answer("k*");
  modes.models.OperationClick(ModelPropertiesMode::OP_COPY_TO_GROUP);
  EXPECT_EQ(ed.LastMessage(), "1 objects matched.");

  ASSERT_TRUE(Track().Save());
  EXPECT_EQ(ed.unanswered, 0);
  ed.track.reset();

  std::unique_ptr<VTrackVRML> again = Load();
  EXPECT_TRUE(reports.Errors().empty()) << reports.All();
  ASSERT_EQ(again->grid.size(), 20u);
  ExpectPoint(again->grid[2].from, 1, 2, 3);
  ExpectPoint(again->grid[2].to, 4, 5, 6);
  ASSERT_EQ(again->pit.size(), 5u);
  ExpectPoint(again->pit[4].to, 4, 5, 6);
  ASSERT_EQ(again->timelines.size(), 4u);
  ExpectPoint(again->timelines[3].from, 1, 2, 3);
  ExpectPoint(again->pitLines[1].to, 4, 5, 6);
  ASSERT_FALSE(again->triggerLines.empty());
  EXPECT_STREQ(TrackAccess::GetCommand(again->triggerLines.back()), "pit_limiter on");
  ASSERT_EQ(TrackAccess::CamCount(*again), cams + 1);
  const TrackAccess::Cam& c = *TrackAccess::GetCam(*again, cams);
  ExpectPoint(c.pos, -10, 20, -30);
  ExpectPoint(c.pos2, 1, 2, 3);
  EXPECT_FLOAT_EQ(c.radius, 35);
  EXPECT_FLOAT_EQ(c.zoomEdge, 15);
  EXPECT_FLOAT_EQ(c.zoomClose, 25);
  EXPECT_FLOAT_EQ(c.zoomFar, 35);
  EXPECT_EQ(TrackAccess::GetCam(*again, 0)->group, 9);
  EXPECT_EQ(TrackAccess::GetCam(*again, 0)->flags & 4, 0);  // the selection is not kept
  // geometry.ini: the road's and the kerbs' new flags, the others as before.
  ASSERT_EQ(again->GetNodeCount(), 4);
  EXPECT_STREQ(again->GetNode(1)->file.cstr(), "road.dof");
  EXPECT_EQ(again->GetNode(1)->flags, 4u | 512u);
  EXPECT_EQ(again->GetNode(2)->flags, 4u | 512u);
  EXPECT_EQ(again->GetNode(0)->flags, 6u);
  EXPECT_EQ(again->GetNode(3)->flags, 6u);
  QInfo g("data/tracks/ringwood/geometry.ini");
  EXPECT_EQ(g.GetInt("objects.kerbs.flags"), 516);
  EXPECT_EQ(g.GetInt("objects.buildings.flags"), 6);
  EXPECT_EQ(testkit::ReadFile("data/tracks/ringwood/track.shd"), shaders);
}
