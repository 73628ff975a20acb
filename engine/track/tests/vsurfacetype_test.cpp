// Surface types: the kinds and their names, every key of a surface block,
// the noise octaves with their warnings, the 50-entry limit, the binding to
// materials by wildcard patterns (a later pattern overriding), the single
// default road surface and the main settings' road-noise switch.
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtrackvrml.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <support/memorytrack.h>
#include <tessel/qinfo.h>

#include <memory>
#include <string>

namespace {

// Parses settings text held in memory, so no test here needs a file on disk. The caller owns the
// tree and must keep it alive for as long as anything holds a raw pointer to it.
std::unique_ptr<QInfo> Tree(const std::string& text) {
  auto info = std::make_unique<QInfo>("", QInfo::QUIET);
  info->ReadText(text.data(), text.size());
  return info;
}

// A track whose one node holds materials named road, kerb_red, kerb_white
// and grass.
class VSurfaceType_Track : public ::testing::Test {
 protected:
  // The order of the names fixes the indices that Of() takes: 0 is road, 1 kerb_red, 2 kerb_white
  // and 3 grass. Reordering them changes the meaning of the Of() checks in the tests below.
  void SetUp() override {
    for (const char* name : {"road", "kerb_red", "kerb_white", "grass"})
      model.AddPiece(name, tracktest::Quad(0, 0, 1, 1, 0));
    tracktest::AddNode(&track, model, VTrackNode::COLLIDE | VTrackNode::SURFACE);
  }
  // Hands the parsed tree to the track and runs the loader on it. Calling it again replaces the
  // earlier surfaces rather than adding to them, so fetch surface pointers anew after each call.
  // The result is false when a block's type is missing or unknown, even though its surface is
  // kept.
  bool Load(const std::string& special) {
    track.special = Tree(special);
    return track.LoadSurfaceTypes();
  }
  // Gives the surface bound to a material, or null when no pattern matched it. Comparing the
  // pointer with GetSurfaceType(i) shows which block won.
  const VSurfaceType* Of(int material) const { return track.GetMaterialSurface(model.Material(material)); }

  // Members are destroyed in reverse order: the track goes before the model whose materials it is
  // bound to, and the globals go last. Keep this order when adding members.
  tracktest::GraphicsGlobals globals;
  tracktest::Model model;
  VTrackVRML track;
};

}  // namespace

TEST(VSurfaceType, KindNamesAndTheirOutOfRangeWarning) {
  // Listed in the order of the kind values, since the loop uses the kind as the index. A new kind
  // needs its name added here, or the loop reads past the end of the array.
  const char* names[] = {"road", "grass", "gravel", "stone", "water", "kerb", "ice", "snow", "mud", "sand"};
  for (int k = 0; k < VSurfaceType::KIND_COUNT; k++) EXPECT_STREQ(VSurfaceType::SurfaceTypeName(k), names[k]);
  ReportCapture rc;
  // With ten kinds the valid values are 0 to 9, so 10 and -1 are the nearest wrong values on
  // either side.
  EXPECT_STREQ(VSurfaceType::SurfaceTypeName(10), "unknownsurf");
  EXPECT_STREQ(VSurfaceType::SurfaceTypeName(-1), "unknownsurf");
  EXPECT_TRUE(rc.Warned("VSurfaceType:SurfaceTypeName(10) out of range"));
  EXPECT_TRUE(rc.Warned("VSurfaceType:SurfaceTypeName(-1) out of range"));
}

TEST(VSurfaceType, EveryKeyIsReadAndMissingOnesKeepTheirDefaults) {
  // The block wet gives each key a value that differs from the default, so a key that was not read
  // shows up. The block plain gives only the type and so exposes the defaults.
  auto info = Tree(
      "surfaces\n{\n  wet\n  {\n    type=Gravel\n    subtype=3\n    grip_factor=0.8\n"
      "    grip_decline_driveline=0.1\n    rolling_resistance_factor=2.5\n    viscosity=0.3\n"
      "    road_noise=0.02\n    steer_noise=0.4\n    dust_color=0.5 0.4 0.3\n    skid_sound=0\n"
      "    skidmark=0\n  }\n  plain\n  {\n    type=road\n  }\n}\n");
  VSurfaceType wet, plain;
  // The last two arguments are the index to store in the surface and the road-noise switch.
  EXPECT_TRUE(wet.Load(*info, "surfaces.wet", 4, true));
  EXPECT_EQ(wet.type, VSurfaceType::GRAVEL);
  EXPECT_EQ(wet.subtype, 3);
  EXPECT_EQ(wet.index, 4);
  EXPECT_FLOAT_EQ(wet.gripFactor, 0.8f);
  EXPECT_FLOAT_EQ(wet.gripDeclineDriveline, 0.1f);
  EXPECT_FLOAT_EQ(wet.rollingResistanceFactor, 2.5f);
  EXPECT_FLOAT_EQ(wet.viscosity, 0.3f);
  EXPECT_FLOAT_EQ(wet.roadNoise, 0.02f);
  EXPECT_FLOAT_EQ(wet.steerNoise, 0.4f);
  EXPECT_FLOAT_EQ(wet.dustColour[0], 0.5f);
  EXPECT_FLOAT_EQ(wet.dustColour[2], 0.3f);
  EXPECT_FALSE(wet.MakesSkidSound());
  EXPECT_FALSE(wet.MakesSkidmarks());
  // Comparing the whole flag word also proves that no other bit was set.
  EXPECT_EQ(wet.flags, VSurfaceType::NO_SKID_SOUND | VSurfaceType::NO_SKIDMARK);

  EXPECT_TRUE(plain.Load(*info, "surfaces.plain", 0, true));
  EXPECT_EQ(plain.type, VSurfaceType::ROAD);
  EXPECT_FLOAT_EQ(plain.gripFactor, 1);
  EXPECT_FLOAT_EQ(plain.rollingResistanceFactor, 1);
  EXPECT_FLOAT_EQ(plain.dustColour[1], 1);
  EXPECT_TRUE(plain.MakesSkidSound());
  EXPECT_TRUE(plain.MakesSkidmarks());
  // The noise keeps the generator's own: simplex, four octaves.
  EXPECT_EQ(plain.noise.GetMode(), VPerlin2D::SIMPLEX);
  EXPECT_EQ(plain.noise.GetOctaves(), 4);
  // The default frequencies double from 1, so octave 3 has 1 x 2 x 2 x 2 = 8.
  EXPECT_FLOAT_EQ(plain.noise.GetFrequency(3), 8);

  // The road-noise switch off: no road noise, whatever the file says.
  VSurfaceType quiet;
  // This is the block that gave 0.02 above; only the switch differs.
  quiet.Load(*info, "surfaces.wet", 0, false);
  EXPECT_EQ(quiet.roadNoise, 0);
}

TEST(VSurfaceType, NoiseOctavesComeFromTheFrequenciesUpToTheFirstZero) {
  // Four values are listed even when fewer octaves are in use, because the unused octaves must
  // keep their defaults: frequencies 1 2 4 8, amplitude 1, threshold 0. In the first case "2 4 0
  // 8" stops at the 0, which leaves two octaves and octave 2 at its default of 4.
  struct Case {
    const char* keys;
    int octaves;
    float freq[4];
    float amp[4];
    // Thresholds are not limited by the octave count as amplitudes are: the second case has three
    // octaves, yet its fourth threshold, 0.4, is stored without a warning.
    float thr[4];
    const char* warnings[2];  // in order; null: none
  } cases[] = {
      // Two octaves; the third amplitude is out of range and the counts differ.
      {"road_noise_frequency=2 4 0 8\n road_noise_amplitude=0.1 0.2 0.3\n road_noise_threshold=0.01",
       2,
       {2, 4, 4, 8},
       {0.1f, 0.2f, 1, 1},
       {0.01f, 0, 0, 0},
       {"VPerlin2D:SetAmplitude(); octave 2 out of range (0..1)",
        "Surfacetype 7 road_noise_frequency and road_noise_amplitude don't have the same parameter count."}},
      {"road_noise_frequency=3 5 7\n road_noise_amplitude=0.5 0.25 0.125\n"
       " road_noise_threshold=0.1 0.2 0.3 0.4",
       3,
       {3, 5, 7, 8},
       {0.5f, 0.25f, 0.125f, 1},
       {0.1f, 0.2f, 0.3f, 0.4f},
       {nullptr, nullptr}},
      // Frequencies without amplitudes: the amplitudes stay 1, with the warning.
      {"road_noise_frequency=1.5",
       1,
       {1.5f, 2, 4, 8},
       {1, 1, 1, 1},
       {0, 0, 0, 0},
       {"Surfacetype 7 road_noise_frequency and road_noise_amplitude don't have the same parameter count.",
        nullptr}},
      // No frequency: the generator keeps everything, thresholds included.
      {"road_noise_amplitude=0.5\n road_noise_threshold=0.3",
       4,
       {1, 2, 4, 8},
       {1, 1, 1, 1},
       {0, 0, 0, 0},
       {nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto info = Tree(std::string("s\n{\n type=snow\n ") + c.keys + "\n}\n");
    VSurfaceType t;
    ReportCapture rc;
    // The index 7 is what the expected warnings name as "Surfacetype 7".
    EXPECT_TRUE(t.Load(*info, "s", 7, true));
    EXPECT_EQ(t.noise.GetOctaves(), c.octaves);
    for (int i = 0; i < 4; i++) {
      EXPECT_FLOAT_EQ(t.noise.GetFrequency(i), c.freq[i]) << i;
      EXPECT_FLOAT_EQ(t.noise.GetAmplitude(i), c.amp[i]) << i;
      EXPECT_FLOAT_EQ(t.noise.GetThreshold(i), c.thr[i]) << i;
    }
    // Counting the expected warnings and comparing with the total makes an unexpected extra
    // warning fail the case too.
    int expected = 0;
    for (const char* w : c.warnings) {
      if (!w) continue;
      expected++;
      EXPECT_TRUE(rc.Warned(w)) << rc.All();
    }
    EXPECT_EQ(rc.Total(), expected) << rc.All();
    if (expected == 2) {
      // Warned() says nothing about order, so the first report is checked to begin with the
      // amplitude warning.
      EXPECT_EQ(rc.Warnings()[0].find(c.warnings[0]), 0u);
    }
  }
}

TEST_F(VSurfaceType_Track, CapitalisedKindsAreKnownAndUnknownOnesFailTheLoad) {
  ReportCapture rc;
  EXPECT_TRUE(Load("surfaces\n{\n  a\n  {\n    type=Grass\n    pattern=*\n  }\n}\n"));
  ASSERT_EQ(track.GetSurfaceTypeCount(), 1);
  EXPECT_EQ(track.GetSurfaceType(0)->type, VSurfaceType::GRASS);
  EXPECT_EQ(rc.Total(), 0) << rc.All();

  // A missing or unknown type: warned (with the type as read, in lower
  // case), the surface kept as a road, and every other surface still read.
  EXPECT_FALSE(Load(
      "surfaces\n{\n  a\n  {\n    pattern=grass\n  }\n  b\n  {\n    type=ASPHALT\n    pattern=road\n  }\n"
      "  c\n  {\n    type=kerb\n    pattern=kerb*\n  }\n}\n"));
  EXPECT_TRUE(rc.Warned("VTrack:LoadSurfaceTypes(); type '' not recognized")) << rc.All();
  EXPECT_TRUE(rc.Warned("VTrack:LoadSurfaceTypes(); type 'asphalt' not recognized")) << rc.All();
  ASSERT_EQ(track.GetSurfaceTypeCount(), 3);
  EXPECT_EQ(track.GetSurfaceType(0)->type, VSurfaceType::ROAD);
  EXPECT_EQ(track.GetSurfaceType(2)->type, VSurfaceType::KERB);
  // The kerb block comes after both bad ones and still binds kerb_red, so a bad type does not end
  // the reading.
  EXPECT_EQ(Of(1), track.GetSurfaceType(2));
}

TEST_F(VSurfaceType_Track, PatternsBindInOrderAndALaterOneOverrides) {
  ReportCapture rc;
  ASSERT_TRUE(
      Load("surfaces\n{\n  ; every material first\n  all\n  {\n    type=road\n    pattern=*\n  }\n"
           "  kerbs\n  {\n    type=kerb\n    pattern=KERB_*\n    grip_factor=0.9\n  }\n"
           "  notroad\n  {\n    type=grass\n    pattern=!*r*\n  }\n"
           "  nothing\n  {\n    type=ice\n    pattern=snow?\n  }\n}\n"));
  ASSERT_EQ(track.GetSurfaceTypeCount(), 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(track.GetSurfaceType(i)->index, i);
  EXPECT_EQ(Of(0), track.GetSurfaceType(0));  // road
  // The pattern * bound this material first; KERB_* comes later in the file and replaces it.
  EXPECT_EQ(Of(1), track.GetSurfaceType(1));  // kerb_red: case is ignored
  EXPECT_EQ(Of(2), track.GetSurfaceType(1));  // kerb_white
  EXPECT_EQ(Of(3), track.GetSurfaceType(0));  // grass has an r
  // A pattern without a match only warns; its type stays reachable.
  EXPECT_EQ(rc.Count("No surfaces found that match pattern"), 2) << rc.All();
  // All four material names contain an r, so the negated pattern matches none of them.
  EXPECT_TRUE(rc.Warned("No surfaces found that match pattern '!*r*'"));
  EXPECT_TRUE(rc.Warned("No surfaces found that match pattern 'snow?'"));
  EXPECT_EQ(track.GetSurfaceType(3)->type, VSurfaceType::ICE);
  EXPECT_EQ(track.GetSurfaceType(4), nullptr);
  EXPECT_EQ(track.GetSurfaceType(-1), nullptr);
}

TEST_F(VSurfaceType_Track, WithoutASurfacesBlockOneRoadSurfaceCoversEveryMaterial) {
  // No surfaces block, an empty one and no settings at all must give the same result.
  for (const char* special : {"gfx\n{\n  sky=1 1 1 1\n}\n", "surfaces\n{\n}\n", ""}) {
    SCOPED_TRACE(special);
    ReportCapture rc;
    ASSERT_TRUE(Load(special));
    ASSERT_EQ(track.GetSurfaceTypeCount(), 1);
    const VSurfaceType* road = track.GetSurfaceType(0);
    EXPECT_EQ(road->type, VSurfaceType::ROAD);
    EXPECT_FLOAT_EQ(road->gripFactor, 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(Of(i), road);
    EXPECT_EQ(rc.Total(), 0) << rc.All();
  }
  // A track without nodes has nothing to bind to.
  VTrackVRML empty;
  ReportCapture rc;
  EXPECT_TRUE(empty.LoadSurfaceTypes());
  EXPECT_EQ(empty.GetSurfaceTypeCount(), 1);
  // The warning shows that the default surface is bound through the pattern *; finding nothing
  // does not fail the load.
  EXPECT_TRUE(rc.Warned("No surfaces found that match pattern '*'"));
}

TEST_F(VSurfaceType_Track, AtMostFiftyAreReadAndTheRestIgnored) {
  // The plain key must not use up one of the 50 places. If it did, the last surface read would be
  // s48 and not s49.
  std::string text = "surfaces\n{\n  note=a key is no surface\n";
  for (int i = 0; i < 53; i++)
    text += "  s" + std::to_string(i) +
            "\n  {\n    type=mud\n    pattern=grass\n    subtype=" + std::to_string(i) + "\n  }\n";
  text += "}\n";
  ReportCapture rc;
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(track.GetSurfaceTypeCount(), VTrack::MAX_SURFACE_TYPES);
  // Three blocks are left over, s50 to s52, but the warning comes once.
  EXPECT_EQ(rc.Count("VTrack:LoadSurfaceTypes(); max (50) reached"), 1) << rc.All();
  EXPECT_EQ(Of(3)->subtype, 49);  // the last one read wins
}

TEST_F(VSurfaceType_Track, TheRoadNoiseSwitchOfTheMainSettingsSilencesEverySurface) {
  const std::string special =
      "surfaces\n{\n  a\n  {\n    type=road\n    road_noise=0.05\n    pattern=road\n  }\n"
      "  b\n  {\n    type=grass\n    road_noise=0.2\n    pattern=grass\n  }\n}\n";
  // Without main settings the road noise is on, which gives the value to compare with.
  ASSERT_TRUE(Load(special));
  EXPECT_FLOAT_EQ(track.GetSurfaceType(1)->roadNoise, 0.2f);
  auto settings = Tree("physics\n{\n  tracks\n  {\n    use_road_noise=0\n  }\n}\n");
  track.SetMainSettings(settings.get());
  ASSERT_TRUE(Load(special));
  EXPECT_EQ(track.GetSurfaceType(0)->roadNoise, 0);
  EXPECT_EQ(track.GetSurfaceType(1)->roadNoise, 0);
  // The track outlives this test's local settings, so the pointer is cleared before they are
  // destroyed.
  track.SetMainSettings(nullptr);
}

TEST_F(VSurfaceType_Track, SubMaterialsAreBoundAsWell) {
  DMaterial* top = model.Material(0);
  auto* sub = new DMaterial();
  sub->name = "kerb_sub";
  // The sub-material has to be in place before Load(), because the patterns are matched during
  // loading.
  top->AddSubMaterial(sub);
  ASSERT_TRUE(Load("surfaces\n{\n  k\n  {\n    type=kerb\n    pattern=kerb_sub\n  }\n}\n"));
  EXPECT_EQ(track.GetMaterialSurface(sub), track.GetSurfaceType(0));
  // The parent is named road, which the pattern does not match, and a binding does not pass from a
  // sub-material up to its parent.
  EXPECT_EQ(track.GetMaterialSurface(top), nullptr);
}
