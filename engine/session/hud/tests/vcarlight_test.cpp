// A car's projected headlight: the car-file keys and their defaults, the
// texture name kept inside the car's folder, showing and hiding, and the
// light's placement for a pitch.
#include <engine/session/vcarlight.h>
#include <engine/session/vscenecar.h>

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <tessel/qinfo.h>
#include <world/worldlightnode.h>
#include <world/worldscene.h>

namespace {
class VCarLightTest : public ::testing::Test {
 protected:
  WorldScene scene;
  VSceneCar car;
  QInfo info{""};
  void Read(const std::string& text) { info.ReadText(text.c_str(), text.size()); }
};
}  // namespace

TEST_F(VCarLightTest, DefaultsWithoutKeys) {
  VCarLight light(&car, &scene);
  ASSERT_NE(light.GetNode(), nullptr);
  // In an empty scene graph the first node becomes the root.
  EXPECT_EQ(scene.GetRoot(), light.GetNode());
  EXPECT_FALSE(light.GetNode()->IsEnabled());  // hidden until shown
  EXPECT_EQ(light.fov, 30);
  Read("");
  light.Load(&info, "lights.headlight", "data/cars/gt");
  EXPECT_EQ(light.fov, 20);
  EXPECT_EQ(light.z, 2);
  EXPECT_EQ(light.pitch, 7);
  EXPECT_EQ(light.aspect, 5);
  const WorldLightNode* n = light.GetNode();
  EXPECT_EQ(n->fov, 20);
  EXPECT_EQ(n->aspect, 5);
  EXPECT_EQ(n->farDistance, 80);  // fx.visibility 0 (none without a manager): 80 m
  for (float c : n->color) EXPECT_EQ(c, 4);
  EXPECT_EQ(light.GetTexture(), 0);
  EXPECT_EQ(n->GetTexture(), nullptr);
  light.Show();
  EXPECT_TRUE(n->IsEnabled());
  light.Hide();
  EXPECT_FALSE(n->IsEnabled());
}

TEST_F(VCarLightTest, ReadsItsKeysUnderThePrefix) {
  Read("hl\n{\n  fov=35\n  z=1.5\n  pitch=4\n  aspect=2.5\n  far=150\n  color=1 0.5 0.25\n}\n");
  VCarLight light(&car, &scene);
  light.Load(&info, "hl", "data/cars/gt");
  const WorldLightNode* n = light.GetNode();
  EXPECT_EQ(n->fov, 35);
  EXPECT_EQ(light.z, 1.5f);
  EXPECT_EQ(light.pitch, 4);
  EXPECT_EQ(n->aspect, 2.5f);
  EXPECT_EQ(n->farDistance, 150);
  EXPECT_EQ(n->color[0], 1);
  EXPECT_EQ(n->color[1], 0.5f);
  EXPECT_EQ(n->color[2], 0.25f);
  light.Destroy();
  EXPECT_EQ(light.GetNode(), nullptr);
}

TEST_F(VCarLightTest, ATextureNameMustStayInTheCarsFolder) {
  Read("hl\n{\n  texture=../../secret.tga\n}\n");
  ReportCapture rc;
  VCarLight light(&car, &scene);
  light.Load(&info, "hl", "data/cars/gt");
  EXPECT_TRUE(rc.Warned("VCarLight: texture '../../secret.tga' is not a plain file name"));
  EXPECT_EQ(light.GetTexture(), 0);
}

TEST(VCarLight, MatrixPerPitch) {
  // A body facing +x at (10, 1, 5): columns side, up, forward.
  DMatrix4 body;
  body.At(0, 0) = 0, body.At(2, 0) = -1;  // side (0, 0, -1)
  body.At(0, 2) = 1, body.At(2, 2) = 0;   // forward (1, 0, 0)
  body.m[12] = 10, body.m[13] = 1, body.m[14] = 5;
  for (float pitch : {0.0f, 7.0f, 30.0f}) {
    SCOPED_TRACE(pitch);
    const DMatrix4 m = VCarLight::LightMatrix(body, 2, pitch);
    // Two metres ahead of the body.
    EXPECT_NEAR(m.m[12], 12, 1e-5f);
    EXPECT_NEAR(m.m[13], 1, 1e-5f);
    EXPECT_NEAR(m.m[14], 5, 1e-5f);
    const float p = pitch * 0.017453292f;
    // The projector looks down its -z: ahead of the car (+x) and pitch
    // degrees down, never behind it.
    const float look[3] = {-m.At(0, 2), -m.At(1, 2), -m.At(2, 2)};
    EXPECT_NEAR(look[0], std::cos(p), 1e-5f);
    EXPECT_NEAR(look[1], -std::sin(p), 1e-5f);
    EXPECT_NEAR(look[2], 0, 1e-5f);
    // Upright (its y axis leans back from up by the pitch), and a rotation:
    // x = y cross z.
    EXPECT_NEAR(m.At(1, 1), std::cos(p), 1e-5f);
    const float* x = &m.m[0];
    const float* y = &m.m[4];
    const float* z = &m.m[8];
    EXPECT_NEAR(x[0], y[1] * z[2] - y[2] * z[1], 1e-5f);
    EXPECT_NEAR(x[1], y[2] * z[0] - y[0] * z[2], 1e-5f);
    EXPECT_NEAR(x[2], y[0] * z[1] - y[1] * z[0], 1e-5f);
  }
}
