// Model properties mode: selection by keys and list, flag toggles (with
// the geob flags that follow), the wildcard group copy, the blink and the
// report written to report.txt.
#include <kerbwright_modes/modelpropertiesmode.h>

#include "support/fakeeditor.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <tessel/qalloc.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldnode.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using M = ModelPropertiesMode;

// A scene node of no kind of its own: the blink only enables and disables.
class PlainNode : public WorldNode {
 public:
  explicit PlainNode(const char* name) : WorldNode(nullptr, name, "plain") {}
  const char* TypeName() const override { return "plain"; }
};

// The five file names serve the wildcard tests: three start with "road" in mixed case and two do
// not. Each model's flags start as its own index, so model 3 starts with 3 and a stray write to a
// neighbour shows up.
class ModelPropertiesModeTest : public ::testing::Test {
 protected:
  ModelPropertiesModeTest() : mode(ed) {
    const char* files[] = {"road_a.dof", "road_b.dof", "tree1.dof", "ROAD_C.dof", "sky.dof"};
    for (int i = 0; i < 5; i++) {
      FakeModel m;
      m.file = files[i];
      m.object = std::string("obj") + char('0' + i);
      m.flags = uint32_t(i);
      ed.models.push_back(m);
    }
  }
  uint32_t Flags(int i) const { return ed.models[i].flags; }

  FakeEditor ed;
  // Declared after ed because members are built in declaration order and mode is constructed from
  // ed.
  ModelPropertiesMode mode;
};

// A model of one geob (four triangles over four corners of a 2 x 1 x 4 box,
// texture coordinates at every corner) and one material with a
// sub-material.
std::unique_ptr<DGeode> MakeModel() {
  // The caller owns the geode. Tests put only its raw pointer into ed.models, so the returned
  // pointer has to outlive every use of the mode in that test.
  auto g = std::make_unique<DGeode>("block");
  DGeob* geob = g->AddGeob();
  const float pos[12] = {0, 0, 0, 2, 0, 0, 2, 1, 4, 0, 1, 4};
  const float tc[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  const uint16_t idx[12] = {0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0};
  geob->vertices = 4;
  // The corner, texture and index data are copied from the local arrays into heap blocks, since
  // the geob keeps pointers to them after this function returns.
  geob->vertex = static_cast<float*>(qcalloc(sizeof(pos)));
  std::memcpy(geob->vertex, pos, sizeof(pos));
  geob->tvertex = static_cast<float*>(qcalloc(sizeof(tc)));
  std::memcpy(geob->tvertex, tc, sizeof(tc));
  geob->indices = 12;
  geob->index = static_cast<uint16_t*>(qcalloc(sizeof(idx)));
  std::memcpy(geob->index, idx, sizeof(idx));
  geob->bursts = 1;
  // 36 is the 12 indices times 3; the report turns it back into 4 triangles. Change it together
  // with idx, or the burst line in the report test no longer matches.
  geob->burstCount[0] = 36;
  geob->burstMtlID[0] = 0;
  geob->burstVperP[0] = 3;
  auto* mat = new DMaterial();
  mat->name = "asphalt";
  mat->SetDiffuse(0.5f, 0.25f, 1, 1);
  mat->uv[DMaterial::UV_U_TILING] = 4;
  auto* sub = new DMaterial();
  sub->name = "kerb";
  mat->AddSubMaterial(sub);
  g->material[0] = mat;
  // The count is set by hand next to the array slot; a second material needs both.
  g->materials = 1;
  return g;
}

}  // namespace

TEST_F(ModelPropertiesModeTest, KeysStepThroughTheModelsWithinTheEnds) {
  mode.Enter();
  ASSERT_EQ(ed.labels.size(), 10u);
  EXPECT_EQ(ed.labels[9], "3D/material information");
  mode.KeyPress(M::KEY_PAGE_DOWN);  // from none to model 0
  EXPECT_EQ(mode.GetSelectedIndex(), 0);
  mode.KeyPress(M::KEY_PAGE_UP);
  EXPECT_EQ(mode.GetSelectedIndex(), 0);
  mode.KeyPress(M::KEY_END);
  EXPECT_EQ(mode.GetSelectedIndex(), 4);
  mode.KeyPress(M::KEY_PAGE_DOWN);
  EXPECT_EQ(mode.GetSelectedIndex(), 4);
  mode.KeyPress(M::KEY_HOME);
  mode.KeyPress(M::KEY_PAGE_DOWN);
  EXPECT_EQ(mode.GetSelectedIndex(), 1);
  // Indices outside 0..4 are ignored on either side, so the selection stays at 1 instead of being
  // clamped or cleared.
  mode.SelectModelByIndex(5);
  mode.SelectModelByIndex(-1);
  EXPECT_EQ(mode.GetSelectedIndex(), 1);
  mode.OverlayText();
  // The overlay counts from one: index 1 reads "2 out of 5". Its flags value is 1, which is Sky
  // alone, and each name carries a trailing space.
  EXPECT_EQ(ed.overlay[0], "Object: road_b.dof (2 out of 5)");
  EXPECT_EQ(ed.overlay[1], "Flags: Sky ");
  mode.ResetSelection();
  mode.OverlayText();
  // The fake editor appends overlay lines and does not clear them between calls, so the second
  // call's lines are entries 2 and 3.
  EXPECT_EQ(ed.overlay[2], "Object: --- (0 out of 5)");
  EXPECT_EQ(ed.overlay[3], "Flags: ---");
}

TEST_F(ModelPropertiesModeTest, FlagNamesInBitOrder) {
  char buf[256];
  M::FlagNames(0, buf, sizeof(buf));
  EXPECT_STREQ(buf, "<no flags set>");
  // The flags are combined out of order on purpose: the names must follow the bits, not the order
  // of the arguments.
  M::FlagNames(M::SKY | M::MOVABLE | M::DECAL | M::COLLIDE, buf, sizeof(buf));
  EXPECT_STREQ(buf, "Sky Collide Decal Movable ");
  // 0x7FF sets the eleven lowest bits, and each one has a name.
  M::FlagNames(0x7FF, buf, sizeof(buf));
  EXPECT_STREQ(
      buf,
      "Sky Collide Surface Relative Invisible NoCulling NoZBuffer Decal ReceiveShadow ReceiveLight Movable ");
}

// Keys and buttons toggle one bit each; shadow and light reception also set
// the model's geob flags to match.
TEST_F(ModelPropertiesModeTest, TogglesAndGeobFlags) {
  std::unique_ptr<DGeode> model = MakeModel();
  // A second geob proves that the toggles reach each geob of the model and not just the first.
  model->AddGeob();
  ed.models[2].model = model.get();
  ed.models[2].flags = 0;
  mode.KeyPress('C');  // nothing selected: nothing happens
  mode.SelectModelByIndex(2);
  struct Case {
    int key;  // 0: the button instead
    int button;
    uint32_t bit;
  };
  // Sky, collide, surface, relative and movable appear twice, once by key and once by button, so
  // they end up cleared. Shadow and light reception appear once and stay set, which the checks
  // after the loop rely on.
  const Case cases[] = {{'Y', 0, M::SKY},
                        {'C', 0, M::COLLIDE},
                        {'S', 0, M::SURFACE},
                        {'R', 0, M::RELATIVE},
                        {M::MOD_CTRL | 'M', 0, M::MOVABLE},
                        {0, M::OP_SKY, M::SKY},
                        {0, M::OP_COLLIDE, M::COLLIDE},
                        {0, M::OP_SURFACE, M::SURFACE},
                        {0, M::OP_RELATIVE, M::RELATIVE},
                        {0, M::OP_MOVABLE, M::MOVABLE},
                        {0, M::OP_RECEIVE_SHADOW, M::RECEIVE_SHADOW},
                        {0, M::OP_RECEIVE_LIGHT, M::RECEIVE_LIGHT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    const uint32_t before = Flags(2);
    // KeyPress returns false even for a key that toggled a flag, so the return value does not tell
    // whether anything changed.
    if (c.key)
      EXPECT_FALSE(mode.KeyPress(c.key));
    else
      mode.OperationClick(c.button);
    EXPECT_EQ(Flags(2), before ^ c.bit);
  }
  EXPECT_EQ(Flags(2), M::RECEIVE_SHADOW | M::RECEIVE_LIGHT);
  // In the geob flags, 4 follows shadow reception and 8 follows light reception. With both on, the
  // masked value is 12; switching shadow off leaves 8.
  for (int i = 0; i < 2; i++) EXPECT_EQ(model->GetGeob(i)->flags & 12, 12);
  mode.ToggleFlag(M::RECEIVE_SHADOW);
  for (int i = 0; i < 2; i++) EXPECT_EQ(model->GetGeob(i)->flags & 12, 8);
  EXPECT_FALSE(mode.KeyPress('M'));  // M without Ctrl is the editor's
  EXPECT_EQ(Flags(2), M::RECEIVE_LIGHT);
  // The other models are untouched.
  EXPECT_EQ(Flags(0), 0u);
  EXPECT_EQ(Flags(3), 3u);
}

// Only the models whose file name matches get the flags (ignoring case);
// "*" gives them to every model, the selected one included.
TEST_F(ModelPropertiesModeTest, GroupCopyTouchesOnlyMatchingModels) {
  mode.SelectModelByIndex(1);
  ed.models[1].flags = M::COLLIDE | M::SURFACE;
  ed.Answer("road_*");
  mode.OperationClick(M::OP_COPY_TO_GROUP);
  EXPECT_EQ(ed.prompts.back().title, "Copy flags to group");
  EXPECT_EQ(ed.prompts.back().question, "Enter pattern of objs to copy flags to:");
  EXPECT_EQ(ed.prompts.back().initial, "road_b.dof");
  EXPECT_EQ(ed.prompts.back().maxLength, 256);
  EXPECT_EQ(ed.messages.back(), std::make_pair(std::string("Notice"), std::string("3 objects matched.")));
  // "road_*" matches models 0, 1 and 3, the last despite its capitals, and they take 6 (collide 2
  // plus surface 4). Models 2 and 4 keep their starting values. The count of 3 includes the
  // selected model itself.
  const uint32_t want[5] = {6, 6, 2, 6, 4};
  for (int i = 0; i < 5; i++) EXPECT_EQ(Flags(i), want[i]) << i;

  ed.Cancel();
  mode.CopyFlagsToGroup();
  // Still one message: a cancelled prompt copies nothing and reports nothing.
  EXPECT_EQ(ed.messages.size(), 1u);
  EXPECT_EQ(mode.CopyFlagsToGroup("nothing*"), 0);
  // A leading "!" inverts the pattern, leaving tree1.dof and sky.dof.
  EXPECT_EQ(mode.CopyFlagsToGroup("!road*"), 2);
  EXPECT_EQ(Flags(2), 6u);
  EXPECT_EQ(Flags(4), 6u);
  ed.models[1].flags = 1;
  // The copy overwrites the flags and does not merge them: models holding 6 drop to exactly 1.
  EXPECT_EQ(mode.CopyFlagsToGroup("*"), 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(Flags(i), 1u);
  mode.ResetSelection();
  // Without a selection there are no flags to copy, and -1 keeps that apart from 0, a pattern that
  // matched nothing.
  EXPECT_EQ(mode.CopyFlagsToGroup("*"), -1);
}

TEST_F(ModelPropertiesModeTest, ListDialogSelectsAndCentresTheOrbit) {
  ed.Answer("3");
  mode.KeyPress('H');
  EXPECT_EQ(ed.prompts.back().title, "Select prop");
  EXPECT_EQ(ed.prompts.back().question, "5 entries");
  EXPECT_EQ(mode.GetSelectedIndex(), 3);
  // Choosing from the list also sends the editor one 'E' key. The cancelled dialog below must send
  // none and keep the selection.
  EXPECT_EQ(ed.keys, std::vector<int>{'E'});
  ed.Cancel();
  mode.ChooseModel();
  EXPECT_EQ(mode.GetSelectedIndex(), 3);
  EXPECT_EQ(ed.keys.size(), 1u);
}

// The selected model is hidden the first 100 ms of every second of its
// blink timer; leaving the mode or choosing another model shows it again.
TEST_F(ModelPropertiesModeTest, SelectionBlinks) {
  std::unique_ptr<DGeode> model = MakeModel();
  PlainNode a("a"), b("b");
  a.Enable();
  b.Enable();
  ed.models[0].model = model.get();
  ed.models[0].sceneNode = &a;
  ed.models[1].model = model.get();
  ed.models[1].sceneNode = &b;
  ed.tick = 0;
  ed.now = 5000;
  // Selecting starts the blink timer at 5000, so the paints below fall 50, 150 and 2020 ms into
  // it. 2020 is 20 ms into its third second, hence hidden again.
  mode.SelectModelByIndex(0);
  ed.now = 5050;
  mode.Paint3D(0);
  EXPECT_FALSE(a.IsEnabled());
  ed.now = 5150;
  mode.Paint3D(0);
  EXPECT_TRUE(a.IsEnabled());
  ed.now = 7020;
  mode.Paint3D(0);
  EXPECT_FALSE(a.IsEnabled());
  mode.Leave();
  EXPECT_TRUE(a.IsEnabled());
  // Leave showed the node but kept the selection, and the clock still reads 7020, so another paint
  // hides it again.
  mode.Paint3D(0);
  EXPECT_FALSE(a.IsEnabled());
  ed.now = 9000;
  mode.SelectModelByIndex(1);
  EXPECT_TRUE(a.IsEnabled());
  // The time since selection is 0, which already counts as hidden, so b disappears on its first
  // paint.
  mode.Paint3D(0);
  EXPECT_FALSE(b.IsEnabled());
}

TEST_F(ModelPropertiesModeTest, ReportDescribesGeometryAndMaterials) {
  // The temporary directory becomes the working directory, which is why the plain name report.txt
  // is found inside it.
  testkit::TempDir dir(true);
  std::unique_ptr<DGeode> model = MakeModel();
  ed.models[2].model = model.get();
  QInfo settings("kerbwright.ini", QInfo::QUIET);
  settings.SetInt("report.report_tc", 1);
  // ed keeps only the address, so settings must live until the last report of this test is
  // written.
  ed.settings = &settings;
  mode.WriteModelReport();  // nothing selected
  EXPECT_TRUE(ed.opened.empty());
  mode.SelectModelByIndex(2);
  mode.OperationClick(M::OP_REPORT);
  ASSERT_EQ(ed.opened, std::vector<std::string>{"report.txt"});
  const std::string r = testkit::ReadFile("report.txt");
  // Each fragment is searched for on its own, so their order in the report is not checked.
  // Texcoord 2 is corner 2, whose pair in tc is 1, 1.
  const char* expected[] = {
      "Number of triangles/polygons: 4\n",
      "Size              : X     2.000, Y     1.000, Z     4.000\n",
      "Minimum           : X     0.000, Y     0.000, Z     0.000\n",
      "Maximum           : X     2.000, Y     1.000, Z     4.000\n\n",
      "========== 1 geobs =============\n",
      "\nGeob 0 (4 triangles):\n\n",
      "  Vertices             :    4, indices: 12\n",
      "  Normals present      : NO\n",
      "  Vertex colors present: NO\n",
      "  Bursts: 1, materialref 0\n",
      "    burst 0: count 36, mtlid 0 (4 triangles)\n",
      "  - Texcoord 2: 1.00 1.00\n",
      "... <not all texcoords printed>\n",
      "\n========== 1 materials =============\n\n",
      "Material 0 ('asphalt')\n",
      "  texture       <none>\n",
      "  diffuse       0.50,0.25,1.00 , 1.00\n",
      "  uvw U tiling  4.00\n",
      "  submaterials: 1, layers ",
      "   Submaterial 0 ('kerb')\n",
      "     ambient       ",
  };
  for (const char* e : expected) EXPECT_NE(r.find(e), std::string::npos) << e << "\n--- in ---\n" << r;
  // Nine of the twelve indices name their texture coordinates.
  size_t lines = 0;
  for (size_t p = r.find("  - Texcoord"); p != std::string::npos; p = r.find("  - Texcoord", p + 1)) lines++;
  EXPECT_EQ(lines, 9u);

  // No model: a one-line report.
  ed.models[2].model = nullptr;
  mode.WriteModelReport();
  // The whole file is compared, so the second report must replace the first one and not be
  // appended to it.
  EXPECT_EQ(testkit::ReadFile("report.txt"), "No model loaded.\n");
  EXPECT_TRUE(ed.messages.empty());
}

TEST_F(ModelPropertiesModeTest, WithoutAViewerTheReportsPlaceIsShown) {
  testkit::TempDir dir(true);
  ed.viewerOpens = false;
  mode.SelectModelByIndex(0);
  mode.WriteModelReport();
  // The fake records the attempt to open the report even when it fails.
  ASSERT_EQ(ed.opened, std::vector<std::string>{"report.txt"});
  ASSERT_EQ(ed.messages.size(), 1u);
  EXPECT_EQ(ed.messages[0].first, "Notice");
  const std::string where = (dir.path() / "report.txt").string();
  EXPECT_EQ(ed.LastMessage(), "No viewer could open the report.\nIt was written to " + where);
  // The file remains in place after the failed opening, at the full path that the message gives.
  EXPECT_EQ(testkit::ReadFile(where), "No model loaded.\n");
}
