// What a wheel shows: its models chosen by spin speed, the brake heat, the
// skid intensities per friction-circle method, the strip it lays in the
// 0.02-0.1 band (and the replay recording it), and which particles fly off
// which surface in the dry and the rain. The emitters record their spawns;
// the strips are read back from a real skid-mark node.
#include <engine/session/vreplay.h>
#include <engine/track/vsurfacetype.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vwheel.h>
#include <marl/dmatrix4.h>
#include <tessel/qinfo.h>
#include <world/worldgroupnode.h>
#include <world/worldparticleemitter.h>
#include <world/worldscene.h>
#include <world/worldskidmarknode.h>
#include <world/worldtransformationnode.h>
#include <world/worldvarnode.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/modelcar.h"
#include "support/wheelrig.h"

namespace fs = std::filesystem;

namespace {

using standin::QuarterCar;

struct Spawn {
  const WorldParticleEmitter* emitter;
  DVector3 position, velocity;
  float color[3];
};
std::vector<Spawn> g_spawns;

void RecordSpawn(WorldParticleEmitter* e, const DVector3* p, const float* c, const DVector3* v, int) {
  Spawn s{e, p ? *p : DVector3(), v ? *v : DVector3(), {1, 1, 1}};
  if (c)
    for (int i = 0; i < 3; i++) s.color[i] = c[i];
  g_spawns.push_back(s);
}

// A wheel rig with a scene, a skid-mark node, the seven emitters and a live
// recording.
class VWheel_Presentation : public ::testing::Test {
 protected:
  void SetUp() override {
    g_spawns.clear();
    graph = std::make_unique<WorldScene>();
    testkit::WriteFile("m.ini", "fx\n{\n  skid_mark_enable=1\n  skid_mark_buffer=64\n}\n");
    QInfo fx("m.ini");
    skids = std::make_unique<WorldSkidmarkNode>(graph.get(), "skidmark");
    skids->Create(&fx, "fx", "data/renderer/shaders");
    std::string p;
    for (const char* k : kKinds) p += std::string(k) + "\n{\n  max=50\n}\n";
    testkit::WriteFile("p.ini", p);
    particles = std::make_unique<QInfo>("p.ini");
    for (int k = 0; k < VWheelCar::EMITTERS; k++) {
      emitters[k] = std::make_unique<WorldParticleEmitter>(graph.get(), particles.get(), kKinds[k],
                                                           "data/renderer/shaders");
      emitters[k]->SetSpawnHook(RecordSpawn);
      q.ground.emitters[k] = emitters[k].get();
    }
    q.ground.skidMarks = skids.get();
    replay.SetSize(VReplay::MIN_SIZE);
    replay.Create();
    replay.Enable();
    q.ground.replay = &replay;
  }
  void TearDown() override {
    // The rig's wheel outlives the fixture's nodes: it lets go of them first.
    q.ground.skidMarks = nullptr;
    for (auto& p : q.ground.emitters) p = nullptr;
    for (auto& e : emitters) e.reset();
    skids.reset();
    graph.reset();
  }
  // A wheel sliding on the road at speed (locked, moving along z).
  void Slide(int method, float speed = 20) {
    q.ground.settings.frictionCircleMethod = method;
    q.Load(QuarterCar::DefaultIni());
    q.PlaceAbove(-0.02f);
    q.ground.bodyVelocity = DVector3(0, 0, speed);
    q.wheel.PreStep();
  }
  const WorldParticleEmitter* Emitter(int k) const { return emitters[k].get(); }
  int SpawnsOf(int k) const {
    int n = 0;
    for (const Spawn& s : g_spawns) n += s.emitter == Emitter(k);
    return n;
  }

  static constexpr const char* kKinds[VWheelCar::EMITTERS] = {
      "gravel", "gravel_smoke", "smoke", "smoke_heavy", "spray", "grass", "grass_smoke"};
  testkit::TempDir dir{true};
  tracktest::GraphicsGlobals globals;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<WorldSkidmarkNode> skids;
  std::unique_ptr<QInfo> particles;
  std::unique_ptr<WorldParticleEmitter> emitters[VWheelCar::EMITTERS];
  VReplay replay;
  QuarterCar q;
};

// Replays a recording's skid commands into a list.
struct RecordedSkids : VReplaySkids {
  void Claim(int strip) override { log.push_back("claim " + std::to_string(strip)); }
  void AddPoint(int strip, const DVector3&, float, float) override {
    log.push_back("point " + std::to_string(strip));
  }
  void End(int strip) override { log.push_back("end " + std::to_string(strip)); }
  std::vector<std::string> log;
};

}  // namespace

TEST_F(VWheel_Presentation, SkidIntensityOnlyWithTheSlipLengthFrictionCircles) {
  struct Case {
    int method;
    bool marks;
  };
  const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}};
  for (const Case& c : cases) {
    Slide(c.method);
    q.wheel.UpdateSkidIntensity();
    if (c.marks) {
      // Locked at 20 m/s: a tenth of the slip ratio over the optimal 0.1.
      EXPECT_LT(q.wheel.skidLongitudinal, -0.1f) << c.method;
      EXPECT_FLOAT_EQ(q.wheel.skidLongitudinal, 0.1f * q.wheel.longShare) << c.method;
      EXPECT_NEAR(q.wheel.skidLateral, 0.0f, 1e-3f) << c.method;
    } else {
      EXPECT_EQ(q.wheel.skidLongitudinal, 0) << c.method;
      EXPECT_EQ(q.wheel.skidLateral, 0) << c.method;
    }
  }
  // Slow: scaled by (v² + |spin|) x 0.033 below 10 m²/s² and 10 rad/s.
  Slide(3, 2);
  q.wheel.UpdateSkidIntensity();
  EXPECT_LT(q.wheel.skidLongitudinal, 0);
  EXPECT_FLOAT_EQ(q.wheel.skidLongitudinal, 0.1f * q.wheel.longShare * 4 * 0.5f * 0.066f);
  // A surface without skid sound, and a wheel off the ground: none.
  VSurfaceType quiet;
  quiet.flags = VSurfaceType::NO_SKID_SOUND;
  q.ground.surfaceType = &quiet;
  Slide(3);
  q.wheel.UpdateSkidIntensity();
  EXPECT_EQ(q.wheel.skidLongitudinal, 0);
  q.ground.surfaceType = nullptr;
  Slide(3);
  q.PlaceAbove(0.5f);
  q.wheel.PreStep();
  q.wheel.UpdateSkidIntensity();
  EXPECT_EQ(q.wheel.skidLongitudinal, 0);
  // A physics plug-in's intensities stay.
  q.ground.plugin = true;
  q.wheel.skidLateral = 0.7f;
  q.wheel.UpdateSkidIntensity();
  EXPECT_EQ(q.wheel.skidLateral, 0.7f);
}

TEST_F(VWheel_Presentation, StripStartsAbovePointOneEndsBelowPointZeroTwoAndIsRecorded) {
  Slide(3);
  replay.BeginFrame(100);
  // Intensity per step, and whether the wheel holds a strip afterwards.
  struct Step {
    float b;
    float x;  // the contact moves along x
    bool holds;
  };
  const Step steps[] = {
      {0.05f, 0, false},   // in the band: nothing starts
      {0.15f, 0, true},    // starts, first point
      {0.15f, 1, true},    // second point
      {0.08f, 2, true},    // in the band: the strip stays, nothing added
      {0.019f, 3, false},  // ends
      {0.08f, 4, false},   // in the band: nothing starts
  };
  int strip = -1;
  for (const Step& s : steps) {
    q.wheel.skidLateral = s.b;
    q.wheel.skidLongitudinal = 0;
    q.wheel.surface.x = s.x;
    q.wheel.UpdateSkidMarks(1);
    EXPECT_EQ(q.wheel.skidStrip >= 0, s.holds) << s.b;
    if (q.wheel.skidStrip >= 0) strip = q.wheel.skidStrip;
  }
  ASSERT_GE(strip, 0);
  EXPECT_EQ(skids->GetCount(strip), 2);
  EXPECT_FALSE(skids->IsActive(strip));
  replay.EndFrame();
  replay.BeginFrame(200);  // a later frame to play towards (not its events)
  replay.RecordSkidClaim(7);
  replay.EndFrame();
  RecordedSkids played;
  replay.SetSkids(&played);
  ASSERT_TRUE(replay.Play(150));
  // Points play onto the car the frame selected (none in this rig): the
  // claim and the end come back under the strip's index.
  const std::string s = std::to_string(strip);
  EXPECT_EQ(played.log, (std::vector<std::string>{"claim " + s, "end " + s}));
}

TEST_F(VWheel_Presentation, TheFrameMovesTheHeadOnly) {
  Slide(3);
  q.wheel.skidLateral = 0.5f;
  q.wheel.surface.x = 0;
  q.wheel.UpdateSkidMarks(1);
  q.wheel.surface.x = 1;
  q.wheel.UpdateSkidMarks(1);
  const int strip = q.wheel.skidStrip;
  ASSERT_GE(strip, 0);
  q.wheel.surface.x = 1.3f;
  q.wheel.UpdateSkidMarks(0);
  EXPECT_EQ(skids->GetCount(strip), 2) << "the frame adds no point";
  EXPECT_EQ(q.wheel.surface.x, 1.3f) << "nor moves the wheel's own point";
  // A surface without marks starts none.
  VSurfaceType noMarks;
  noMarks.flags = VSurfaceType::NO_SKIDMARK;
  QuarterCar other;
  other.ground.skidMarks = skids.get();
  other.ground.surfaceType = &noMarks;
  other.Load(QuarterCar::DefaultIni());
  other.wheel.PreStep();
  other.wheel.skidLateral = 0.5f;
  other.wheel.UpdateSkidMarks(1);
  EXPECT_EQ(other.wheel.skidStrip, -1);
}

TEST_F(VWheel_Presentation, EveryParticleKindFromItsSurface) {
  VSurfaceType types[VSurfaceType::KIND_COUNT];
  for (int k = 0; k < VSurfaceType::KIND_COUNT; k++) {
    types[k].type = uint8_t(k);
    types[k].dustColour[0] = 0.25f;
  }
  struct Case {
    int surface;
    float rain;
    float skid;             // skid intensities (lateral = longitudinal)
    float spin;             // rad/s; the body moves at 20 m/s
    std::vector<int> want;  // emitters that spawn
  };
  using W = VWheelCar;
  const Case cases[] = {
      {VSurfaceType::ROAD, 0, 0.5f, 10, {W::EMIT_SMOKE}},
      {VSurfaceType::ROAD, 0.5f, 0.5f, 10, {W::EMIT_SPRAY}},  // wet: spray, no smoke
      {VSurfaceType::ROAD, 0, 0.1f, 10, {}},                  // k under 0.2
      {VSurfaceType::GRASS, 0, 0, 100, {W::EMIT_GRASS_SMOKE, W::EMIT_GRASS}},
      {VSurfaceType::GRAVEL, 0, 0, 100, {W::EMIT_GRAVEL_SMOKE, W::EMIT_GRAVEL}},
      {VSurfaceType::SAND, 0, 0, 100, {W::EMIT_GRAVEL_SMOKE}},
      {VSurfaceType::GRAVEL, 0.5f, 0, 100, {W::EMIT_GRAVEL, W::EMIT_SPRAY}},  // wet: no dust
      {VSurfaceType::MUD, 0, 0, 100, {}},
  };
  for (const Case& c : cases) {
    g_spawns.clear();
    q.ground.surfaceType = &types[c.surface];
    q.ground.environment.rainAmount = c.rain;
    q.ground.settings.frictionCircleMethod = 3;
    q.Load(QuarterCar::DefaultIni());
    q.PlaceAbove(-0.02f);
    q.ground.bodyVelocity = DVector3(0, 0, 20);
    q.wheel.PreStep();
    q.wheel.spinVelocity = c.spin;
    q.wheel.skidLateral = q.wheel.skidLongitudinal = c.skid;
    // The rig's wheel sits at z 1.3: a front wheel. Spray is for the rear.
    ASSERT_TRUE(q.wheel.IsFront());
    q.wheel.UpdateEffects();
    int spray = SpawnsOf(W::EMIT_SPRAY);
    EXPECT_EQ(spray, 0) << "front wheels do not spray";
    std::vector<int> got;
    for (int k = 0; k < W::EMITTERS; k++)
      if (SpawnsOf(k)) got.push_back(k);
    std::vector<int> want;
    for (int k : c.want)
      if (k != W::EMIT_SPRAY) want.push_back(k);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "surface " << c.surface << " rain " << c.rain;
    for (const Spawn& s : g_spawns) {
      if (s.emitter != Emitter(W::EMIT_SPRAY)) {
        EXPECT_EQ(s.color[0], 0.25f) << "the surface's dust colour";
      }
    }
  }
}

// Tyre smoke grows with the slide: the smoke emitter takes the combined skid
// intensity (at most 1) as its particle size.
TEST_F(VWheel_Presentation, SmokeSizeFollowsTheSkid) {
  VSurfaceType road;
  road.type = VSurfaceType::ROAD;
  const struct {
    float lateral, longitudinal, size;
  } cases[] = {{0.3f, 0.4f, 0.5f}, {0.5f, 0.5f, 0.70710677f}, {2, 2, 1}};
  for (const auto& c : cases) {
    q.ground.surfaceType = &road;
    q.ground.environment.rainAmount = 0;
    q.Load(QuarterCar::DefaultIni());
    q.PlaceAbove(-0.02f);
    q.ground.bodyVelocity = DVector3(0, 0, 20);
    q.wheel.PreStep();
    q.wheel.spinVelocity = 10;
    q.wheel.skidLateral = c.lateral;
    q.wheel.skidLongitudinal = c.longitudinal;
    q.wheel.UpdateEffects();
    EXPECT_FLOAT_EQ(Emitter(VWheelCar::EMIT_SMOKE)->GetSize(), c.size) << c.lateral << " " << c.longitudinal;
  }
}

TEST_F(VWheel_Presentation, RearSprayAndThrownMaterialKeepTheirSizesEitherWay) {
  // A rear wheel (suspension behind the centre of gravity).
  const std::string ini = QuarterCar::DefaultIni();
  std::string rear = ini;
  const size_t at = rear.find("z=1.3");
  ASSERT_NE(at, std::string::npos);
  rear.replace(at, 5, "z=-1.3");
  VSurfaceType gravel;
  gravel.type = VSurfaceType::GRAVEL;
  struct Case {
    float speed;  // m/s along z (negative: reversing)
    float spin;
  };
  const Case cases[] = {{20, 0}, {-20, 0}, {2, 0}, {-2, 0}, {0, 200}, {0, -200}};
  for (const Case& c : cases) {
    g_spawns.clear();
    q.ground.surfaceType = &gravel;
    q.ground.environment.rainAmount = 1;
    q.Load(rear);
    ASSERT_TRUE(q.wheel.IsRear());
    q.PlaceAbove(-0.02f);
    q.ground.bodyVelocity = DVector3(0, 0, c.speed);
    q.wheel.PreStep();
    q.wheel.spinVelocity = c.spin;
    q.wheel.UpdateEffects();
    for (const Spawn& s : g_spawns) {
      if (s.emitter == Emitter(VWheelCar::EMIT_SPRAY)) {
        EXPECT_GT(s.velocity.y, 0) << c.speed << ": spray rises, reversing too";
        EXPECT_LE(s.velocity.y, 3.0f);
        EXPECT_NEAR(s.position.y, q.wheel.surface.y + 0.5f, 1e-4f);
      } else if (s.emitter == Emitter(VWheelCar::EMIT_GRAVEL)) {
        EXPECT_GT(s.velocity.y, 0) << c.spin;
        EXPECT_LE(s.velocity.y, 3.0f) << c.spin;
        EXPECT_LE(std::fabs(s.velocity.z), 3.0f) << c.spin << ": thrown material is limited both ways";
      }
    }
    EXPECT_EQ(SpawnsOf(VWheelCar::EMIT_SPRAY) > 0, std::fabs(c.speed) * 0.05f > 0.05f) << c.speed;
  }
}

TEST_F(VWheel_Presentation, ModelsBySpinSpeedBrakeHeatAndPlacement) {
  fs::create_directories("cars/w");
  ASSERT_TRUE(standin::WriteModel("cars/w/a.dof", 1));
  ASSERT_TRUE(standin::WriteModel("cars/w/b.dof", 1));
  ASSERT_TRUE(standin::WriteModel("cars/w/c.dof", 1));
  ASSERT_TRUE(standin::WriteModel("cars/w/brake.dof", 1));
  standin::ModelCar mc;
  mc.Place(graph.get(), "cars/w");
  WorldGroupNode group(graph.get(), "carGroup");
  graph->AddNode(&group);
  mc.node = &group;
  q.ground.modelCar = &mc;
  q.car.flags |= VWheel::CAR_SHOW_WHEELS;
  q.ground.environment.temperature = 20;
  ReportCapture quiet;
  q.Load(QuarterCar::DefaultIni("",
                                "model\n{\nfile=a.dof\n}\nmodel2\n{\nfile=b.dof\nvelocity=10\n}\n"
                                "model3\n{\nfile=c.dof\nvelocity=30\n}\nmodel5\n{\nfile=a.dof\n}\n"
                                "model_brake\n{\nfile=brake.dof\n}\nbrake_max_temp=520\n"));
  ASSERT_NE(q.wheel.GetModel(2), nullptr);
  EXPECT_EQ(q.wheel.GetModel(3), nullptr) << "no model4: the list ends there";
  EXPECT_EQ(q.wheel.GetModel(4), nullptr);
  ASSERT_NE(q.wheel.GetBrakeModel(), nullptr);
  ASSERT_NE(q.wheel.GetHeatNode(), nullptr);
  EXPECT_EQ(q.wheel.GetHeatNode()->GetParent(), &group);
  EXPECT_FALSE(q.wheel.GetModel(1)->GetTransformNode()->IsEnabled()) << "later models start hidden";
  auto shown = [&](int i) { return q.wheel.GetModel(i)->GetTransformNode()->IsEnabled(); };
  struct Case {
    float spin;
    int model;
  };
  const Case cases[] = {{0, 0}, {9.9f, 0}, {10, 1}, {-15, 1}, {29, 1}, {30, 2}, {500, 2}, {3, 0}};
  for (const Case& c : cases) {
    q.wheel.spinVelocity = c.spin;
    q.wheel.UpdateGraphics();
    EXPECT_EQ(q.wheel.GetCurrentModel(), c.model) << c.spin;
    for (int i = 0; i < 3; i++) EXPECT_EQ(shown(i), i == c.model) << c.spin << " model " << i;
  }
  // Heat: (520 - 20) across; a bad maximum gives none.
  q.wheel.brakeTemperature = 270;
  q.wheel.UpdateGraphics();
  EXPECT_FLOAT_EQ(q.wheel.GetHeatNode()->GetValue(), 0.5f);
  q.wheel.brakeMaxTemp = 20;
  q.wheel.UpdateGraphics();
  EXPECT_EQ(q.wheel.GetHeatNode()->GetValue(), 0);
  // Placement: the brake model's axes are the wheel's frame at its centre.
  const DMatrix4& m = q.wheel.GetModelMatrix();
  EXPECT_NEAR(m.At(0, 0), 1, 1e-4f);  // x: the axle
  EXPECT_NEAR(m.At(2, 2), 1, 1e-4f);  // z: forward
  EXPECT_NEAR(m.At(1, 3), q.ground.bodyPosition.y + q.wheel.centre.y, 1e-3f);
  // Hidden with the car's wheels off.
  q.car.flags &= ~VWheel::CAR_SHOW_WHEELS;
  q.wheel.UpdateGraphics();
  for (int i = 0; i < 3; i++) EXPECT_FALSE(shown(i));
  EXPECT_FALSE(q.wheel.GetBrakeModel()->GetTransformNode()->IsEnabled());
  q.wheel.FreeModels();
}

TEST_F(VWheel_Presentation, NoModelsAndNoEffectsWhileHidden) {
  // "model" and "model3" without "model2": one model; no model car: none.
  Slide(3);
  EXPECT_EQ(q.wheel.GetModel(0), nullptr);
  q.car.flags |= VWheel::CAR_HIDDEN;
  q.wheel.skidLateral = 0.9f;
  q.wheel.spinVelocity = 50;
  q.wheel.UpdateEffects();
  EXPECT_TRUE(g_spawns.empty());
  EXPECT_EQ(q.wheel.skidStrip, -1);
}

TEST_F(VWheel_Presentation, AWheelThatGoesEndsItsStrip) {
  int strip = -1;
  {
    QuarterCar other;
    other.ground.skidMarks = skids.get();
    other.ground.settings.frictionCircleMethod = 3;
    other.Load(QuarterCar::DefaultIni());
    other.wheel.PreStep();
    other.wheel.skidLateral = 0.5f;
    other.wheel.UpdateSkidMarks(1);
    strip = other.wheel.skidStrip;
    ASSERT_GE(strip, 0);
    EXPECT_TRUE(skids->IsActive(strip));
  }
  EXPECT_FALSE(skids->IsActive(strip)) << "free for the next wheel";
}
