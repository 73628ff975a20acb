// The move gizmo and its editor utilities group: the group and gizmo in the
// scene graph, the Alt+digit keys, the shader and render item (the lines
// on a real window: vgizmo_gltest.cpp).
#include <engine/session/vgizmo.h>

#include <marl/dshader.h>
#include <tessel/qevent.h>
#include <world/worldgroupnode.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

namespace {

// The code carries the key and its modifier in one value, such as '7' | QK_ALT.
QEvent GizmoKey(int type, int code) {
  QEvent e;
  e.type = type;
  e.n = code;
  return e;
}

}  // namespace

TEST(VGizmoGroup, TheGroupIsARootWithTheGizmoBelowAndGoesAgain) {
  WorldScene scene;
  // Counted before the utilities exist, so the test compares differences: group and gizmo add two
  // nodes, and leaving the block must take both away.
  const int before = scene.CountNodes();
  {
    VEditorUtilities u(&scene);
    WorldNode* group = scene.FindNode("editorUtilitiesGroup");
    ASSERT_EQ(group, u.GetGroup());
    EXPECT_EQ(group->GetParent(), nullptr);
    EXPECT_EQ(group->GetFirstChild(), u.GetGizmo());
    EXPECT_EQ(scene.FindNode("gizmo"), u.GetGizmo());
    EXPECT_TRUE(group->HasGraphicsBelow());
    EXPECT_STREQ(u.GetGizmo()->TypeName(), "gizmo");
    EXPECT_STREQ(u.GetGizmo()->ClassName(), "VGizmo");
    EXPECT_EQ(scene.CountNodes(), before + 2);
  }
  EXPECT_EQ(scene.FindNode("editorUtilitiesGroup"), nullptr);
  EXPECT_EQ(scene.FindNode("gizmo"), nullptr);
  EXPECT_EQ(scene.CountNodes(), before);
}

TEST(VGizmoGroup, AltDigitsNudgeTheGizmoAlongItsAxes) {
  WorldScene scene;
  VEditorUtilities u(&scene);
  const struct {
    int key;
    int axis;
    float step;
  } cases[] = {{'7', 0, 0.1f},  {'1', 0, -0.1f}, {'8', 1, 0.1f},
               {'2', 1, -0.1f}, {'9', 2, 0.1f},  {'3', 2, -0.1f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(char(c.key));
    // Set afresh for each key so that the steps don't add up. The start value on axis a is a + 1,
    // so Alt+8 must give (1, 2.1, 3) with x and z untouched.
    u.GetGizmo()->SetPosition(1, 2, 3);
    EXPECT_TRUE(u.HandleKey(GizmoKey(QEvent::KEYPRESS, c.key | QK_ALT)));
    for (int a = 0; a < 3; a++)
      EXPECT_FLOAT_EQ(u.GetGizmo()->GetPosition()[a], float(a + 1) + (a == c.axis ? c.step : 0.0f));
  }
  // Keys that change nothing: without Alt, a release, other digits.
  u.GetGizmo()->SetPosition(0, 0, 0);
  EXPECT_FALSE(u.HandleKey(GizmoKey(QEvent::KEYPRESS, '7')));
  EXPECT_FALSE(u.HandleKey(GizmoKey(QEvent::KEYRELEASE, '7' | QK_ALT)));
  EXPECT_FALSE(u.HandleKey(GizmoKey(QEvent::KEYPRESS, '5' | QK_ALT)));
  EXPECT_FALSE(u.HandleKey(GizmoKey(QEvent::KEYPRESS, '7' | QK_CTRL)));
  for (int a = 0; a < 3; a++) EXPECT_EQ(u.GetGizmo()->GetPosition()[a], 0.0f);
  // Three steps up and one down: 0.2 further along x, as a sum of floats.
  for (int i = 0; i < 3; i++) u.HandleKey(GizmoKey(QEvent::KEYPRESS, '7' | QK_ALT));
  u.HandleKey(GizmoKey(QEvent::KEYPRESS, '1' | QK_ALT));
  // The expected value repeats the same float additions in the same order, so it can be compared
  // exactly. 0.1f is itself rounded, so against 0.2f the next check allows a tolerance.
  EXPECT_EQ(u.GetGizmo()->GetPosition()[0], 0.1f + 0.1f + 0.1f - 0.1f);
  EXPECT_NEAR(u.GetGizmo()->GetPosition()[0], 0.2f, 1e-6f);
}

TEST(VGizmoGroup, TheShaderWritesNoDepthAndSortsLate) {
  WorldScene scene;
  // Declared after the scene, so the gizmo is destroyed while its scene still exists.
  VGizmo g(&scene, "gizmo");
  DShader* first = g.GetShader();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), std::string("gizmo"));
  // Without depth writes the lines can't hide what is drawn after them.
  EXPECT_EQ(first->layer[0].flags & DShaderLayer::DEPTH_WRITE, 0u);
  EXPECT_EQ(first->sortOffset, VGizmo::SORT_OFFSET);
  // From here on the test doesn't touch first, since making the shader again may replace it.
  g.CreateShader();
  EXPECT_NE(g.GetShader(), nullptr);
  EXPECT_TRUE(g.GetFlags() & WorldNode::FLAG_SELF_PAINT);
  EXPECT_EQ(g.GetItem().mode, VGizmo::ITEM_KIND);
  // Drawn at position + offset.
  g.SetPosition(1, 2, 3);
  // These values are exact in binary, so the sum (1.5, 1, 3) can be compared without a tolerance.
  g.SetOffset(0.5f, -1, 0);
  float o[3];
  g.GetOrigin(o);
  EXPECT_EQ(o[0], 1.5f);
  EXPECT_EQ(o[1], 1.0f);
  EXPECT_EQ(o[2], 3.0f);
  EXPECT_EQ(g.GetAxisLength(), 1.0f);
}

TEST(VGizmoGroup, NoCarIsInTheScene) {
  // A null argument is accepted and counts as no car.
  EXPECT_FALSE(IsCarInScene(nullptr));
}
