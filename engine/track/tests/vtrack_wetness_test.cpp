// The road under rain: the shaders of the road's materials go darker and
// glossier by the rain's amount, kerbs half as far, grass and buildings not
// at all; back at no rain every colour is the dry one again, bit for bit,
// however often the amount changed; a shader the grass shares stays dry and
// one set anew while wet takes its new colours as its dry ones.
#include <engine/track/vtrackvrml.h>
#include <marl/dshader.h>
#include <marl/dshaderlayer.h>

#include <gtest/gtest.h>

#include <support/memorytrack.h>
#include <tessel/qinfo.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr float kAmbient[4] = {0.5f, 0.45f, 0.4f, 1};
constexpr float kDiffuse[4] = {0.8f, 0.7f, 0.6f, 0.9f};
constexpr float kSpecular[4] = {0.1f, 0.1f, 0.1f, 1};
constexpr int kShininess = 8;

// A track of four materials, road, kerb, grass and wall, each with its own
// shader of the same dry colours, bound to the road, kerb, grass and stone
// surfaces.
class VTrackWetness : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"road", "kerb", "grass", "wall"}) {
      model.AddPiece(name, tracktest::Quad(0, 0, 1, 1, 0));
      SetDry(Layer(model.Material(model.geode->materials - 1)));
    }
    tracktest::AddNode(&track, model, VTrackNode::COLLIDE | VTrackNode::SURFACE);
    const std::string special =
        "surfaces\n{\n  asphalt\n  {\n    type=road\n    pattern=road\n  }\n"
        "  kerb\n  {\n    type=kerb\n    pattern=kerb\n  }\n"
        "  grass\n  {\n    type=grass\n    pattern=grass\n  }\n"
        "  concrete\n  {\n    type=stone\n    pattern=wall\n  }\n}\n";
    track.special = std::make_unique<QInfo>("", QInfo::QUIET);
    track.special->ReadText(special.data(), special.size());
    ASSERT_TRUE(track.LoadSurfaceTypes());
  }
  static DShaderLayer& Layer(const DMaterial* m) { return m->shader->layer[0]; }
  static void SetDry(DShaderLayer& l) {
    std::memcpy(l.ambient, kAmbient, sizeof l.ambient);
    std::memcpy(l.diffuse, kDiffuse, sizeof l.diffuse);
    std::memcpy(l.specular, kSpecular, sizeof l.specular);
    l.shininess = kShininess;
  }
  static bool IsDry(const DShaderLayer& l) {
    return std::memcmp(l.ambient, kAmbient, sizeof l.ambient) == 0 &&
           std::memcmp(l.diffuse, kDiffuse, sizeof l.diffuse) == 0 &&
           std::memcmp(l.specular, kSpecular, sizeof l.specular) == 0 && l.shininess == kShininess;
  }
  DShaderLayer& Layer(int material) const { return Layer(model.Material(material)); }

  tracktest::GraphicsGlobals globals;
  tracktest::Model model;
  VTrackVRML track;
};

}  // namespace

// Each surface's colours at half and at full rain: the road down to 0.55 of
// dry at full rain, the kerb half as far, grass and walls as dry; alpha is
// kept; the road's specular and shininess go up, towards a wet road's.
TEST_F(VTrackWetness, TheRoadDarkensByTheRainKerbsLessAndTheRestNot) {
  static const struct {
    float rain;
    int material;
    float dark;  // of the dry ambient and diffuse
  } kCases[] = {
      {0.5f, 0, 1 - 0.45f * 0.5f},
      {0.5f, 1, 1 - 0.45f * 0.25f},
      {0.5f, 2, 1},
      {0.5f, 3, 1},
      {1, 0, 0.55f},
      {1, 1, 1 - 0.45f * 0.5f},
      {1, 2, 1},
      {1, 3, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "rain " << c.rain << " material " << c.material);
    track.ShowWetness(c.rain);
    EXPECT_FLOAT_EQ(track.GetWetnessShown(), c.rain);
    const DShaderLayer& l = Layer(c.material);
    for (int k = 0; k < 3; k++) {
      EXPECT_FLOAT_EQ(l.ambient[k], kAmbient[k] * c.dark);
      EXPECT_FLOAT_EQ(l.diffuse[k], kDiffuse[k] * c.dark);
    }
    EXPECT_EQ(l.diffuse[3], kDiffuse[3]) << "alpha";
    if (c.dark == 1) {
      EXPECT_TRUE(IsDry(l));
    } else {
      EXPECT_GT(l.specular[0], kSpecular[0]);
      EXPECT_GT(l.shininess, kShininess);
    }
  }
  EXPECT_FLOAT_EQ(Layer(0).specular[0], VTrack::kWetSpecular);
  EXPECT_EQ(Layer(0).shininess, VTrack::kWetShininess);
}

// A thousand changes of the rain, then none: every colour is the dry one
// exactly (each wet look is made from the dry colours, never from the last
// one shown).
TEST_F(VTrackWetness, NoRainGivesBackTheDryColoursExactly) {
  for (int i = 0; i < 1000; i++) track.ShowWetness(float((i * 37) % 101) / 100);
  EXPECT_FALSE(IsDry(Layer(0)));
  track.ShowWetness(0);
  for (int m = 0; m < 4; m++) EXPECT_TRUE(IsDry(Layer(m))) << m;
  // Again from dry: the same wet look as the first time.
  track.ShowWetness(1);
  EXPECT_FLOAT_EQ(Layer(0).diffuse[0], kDiffuse[0] * VTrack::kWetDarkness);
  track.ShowWetness(0);
  EXPECT_TRUE(IsDry(Layer(0)));
}

// Without rain the shaders are not written at all: colours set by someone
// else stay, and so does an amount that rounds to no rain.
TEST_F(VTrackWetness, WithoutRainNothingIsWritten) {
  Layer(0).diffuse[0] = 0.123f;
  track.ShowWetness(0);
  track.ShowWetness(0.001f);
  EXPECT_EQ(track.GetWetnessShown(), 0);
  EXPECT_EQ(Layer(0).diffuse[0], 0.123f);
}

// The road's material drawn with the grass's shader: the shader stays dry.
TEST_F(VTrackWetness, AShaderTheGrassSharesStaysDry) {
  model.Material(0)->shader = model.Material(2)->shader;
  track.ShowWetness(1);
  EXPECT_TRUE(IsDry(Layer(0)));
  EXPECT_FLOAT_EQ(Layer(1).diffuse[0], kDiffuse[0] * (1 - 0.45f * 0.5f)) << "the kerb's own shader";
}

// A road shader given new colours while it rains (its file read again):
// those are its dry colours from then on.
TEST_F(VTrackWetness, AShaderSetAnewWhileWetTakesItsNewColoursAsDry) {
  track.ShowWetness(1);
  Layer(0).diffuse[0] = 0.4f;
  track.ShowWetness(0.5f);
  EXPECT_FLOAT_EQ(Layer(0).diffuse[0], 0.4f * (1 - 0.45f * 0.5f));
  track.ShowWetness(0);
  EXPECT_EQ(Layer(0).diffuse[0], 0.4f);
}

// Surfaces bound anew while it rains: a road material now bound to grass
// is dry again at once, though the rain has not changed.
TEST_F(VTrackWetness, SurfacesBoundAnewAreShownAtOnce) {
  track.ShowWetness(1);
  ASSERT_FALSE(IsDry(Layer(0)));
  const std::string special = "surfaces\n{\n  grass\n  {\n    type=grass\n    pattern=*\n  }\n}\n";
  track.special = std::make_unique<QInfo>("", QInfo::QUIET);
  track.special->ReadText(special.data(), special.size());
  ASSERT_TRUE(track.LoadSurfaceTypes());
  track.ShowWetness(1);
  EXPECT_TRUE(IsDry(Layer(0)));
}
