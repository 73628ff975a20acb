// The car body: its keys, the box shape, drag with the draft factor, hover
// and the assembly of every force onto the rigid body's accumulators; its
// models, hull and material, and its per-frame update.
#include <dynel/pnewtonbody.h>
#include <dynel/pnewtonworld.h>
#include <engine/session/vphysmatmgr.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vbodycar.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgenericmodel.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vwheelcar.h>
#include <engine/vehicle/vwing.h>
#include <platform/physics.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <marl/dglrecorder.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <support/memorytrack.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>
#include <world/worldtransformationnode.h>

#include "support/modelcar.h"
#include "support/wheelrig.h"

namespace {

// The car around a body: one quarter car's wheel, up to two cars ahead,
// one wing, hover springs that answer with their displacement.
struct BodyCar : VBodyCar {
  const VWheelEnvironment& GetEnvironment() const override { return env; }
  const VDraftCone* GetDraftSource(int i) const override { return sources[i]; }
  VWheel* GetBodyWheel(int i) const override { return i == 0 && wheel ? wheel : nullptr; }
  int GetWingCount() const override { return wing ? 1 : 0; }
  VWing* GetWing(int) const override { return wing; }
  bool GetGravityBody() const override { return gravityBody; }
  float GetSteer() const override { return steer; }
  float GetBrakes() const override { return brakes; }
  float GetTotalMass() const override { return totalMass; }
  float GetFrontDistance() const override { return 1.3f; }
  float GetRearDistance() const override { return -1.2f; }
  float StepHoverSpring(int, float displacement) override { return displacement; }
  float GetWheelDeflection(int) const override { return deflection; }
  int GetAeroPluginForces(const float (**r)[6]) const override {
    *r = records;
    return recordCount;
  }
  VPhysMatMgr* GetPhysMatMgr() const override { return materials; }
  void ClearCollidedThisStep() override { collided = false; }
  bool GetViewCamera(uint32_t* flags) const override {
    *flags = cameraFlags;
    return viewCamera;
  }
  void SetCarFlags(uint32_t bits, bool on) override {
    if (on)
      carFlags |= bits;
    else
      carFlags &= ~bits;
  }
  void ShowInteriorModels() override { views += "interior "; }
  void ShowExteriorModels() override { views += "exterior "; }
  void HideAllModels() override { views += "none "; }

  VWheelEnvironment env;
  const VDraftCone* sources[2] = {nullptr, nullptr};
  VWheel* wheel = nullptr;
  VWing* wing = nullptr;
  bool gravityBody = true;
  float steer = 0, brakes = 0, totalMass = 1000, deflection = 0;
  float records[2][6] = {};
  int recordCount = -1;
  VPhysMatMgr* materials = nullptr;
  bool collided = true;
  bool viewCamera = false;
  uint32_t cameraFlags = 0, carFlags = 0;
  std::string views;
};

struct Rig {
  explicit Rig(const std::string& text = "") : info("car.ini", QInfo::QUIET) {
    info.ReadText(text.data(), text.size());
    car.settings.moveCG = false;
    car.wheelCount = 0;
    body.Load(&info);
  }
  // The body moving at v (world = body frame: the body is not turned).
  void Move(const DVector3& v) {
    body.SetVelocity(v);
    world.Update(0.001f);
    body.Sync(0.001f);
  }
  QInfo info;
  PNewtonWorld world;
  standin::Car car;
  BodyCar host;
  VBody body{&world, &car, &host};
};

TEST(VBody, KeysAndDefaults) {
  {
    ReportCapture rc;
    Rig r;
    EXPECT_FLOAT_EQ(r.body.mass, 750);
    EXPECT_FLOAT_EQ(r.body.GetMass(), 750);
    EXPECT_FLOAT_EQ(r.body.width, 1);
    EXPECT_FLOAT_EQ(r.body.height, 0.4f);
    EXPECT_FLOAT_EQ(r.body.length, 3);
    EXPECT_FLOAT_EQ(r.body.restitution, 0.1f);
    EXPECT_EQ(r.body.GetShapeCode(), PRigidBody::SHAPE_NONE);
    EXPECT_TRUE(rc.Warnings().empty());
  }
  ReportCapture rc;
  Rig r(
      "body\n{\nmass=0.05\ninertia\n{\nx=300\ny=400\nz=100\n}\nrestitution_coeff=0.3\n}\n"
      "aero\n{\nbody\n{\ncenter=0 0.5 0.2\ncx=0.35\ncy=0.1\ncz=-0.2\narea=2.1\n}\n"
      "draft\n{\nscale_lon_rear=0.6\n}\n}\n");
  EXPECT_FLOAT_EQ(r.body.mass, 0.1f);
  EXPECT_FLOAT_EQ(r.body.GetInertiaTensor().At(0, 0), 300);
  EXPECT_FLOAT_EQ(r.body.cx, 0.35f);
  EXPECT_FLOAT_EQ(r.body.cz, -0.2f);
  EXPECT_FLOAT_EQ(r.body.area, 2.1f);
  EXPECT_FLOAT_EQ(r.body.aeroCenter.y, 0.5f);
  EXPECT_FLOAT_EQ(r.body.draft.scaleLonRear, 0.6f);
  EXPECT_TRUE(
      rc.Warned("car.ini of 'Stand-in' has body.restitution_coeff defined, which is obsolete. Use "
                "vorta.ini's collision.restitution instead"));
}

TEST(VBody, BoxFromTheModelOrTheFile) {
  struct Case {
    std::string keys;
    DVector3 size, centre;
  };
  // Model box from (-0.9, 0, -2) to (0.9, 1.2, 2.2).
  const Case cases[] = {
      {"", DVector3(1.8f, 1.2f, 4.2f), DVector3(0, 0.6f, 0.1f)},
      {"width=3\n", DVector3(1.8f, 1.2f, 4.2f), DVector3(0, 0.6f, 0.1f)},  // overwritten by the model
      {"manual_box=1\nwidth=1.5\nheight=1\nlength=4\n", DVector3(1.5f, 1, 4), DVector3(0, 0.6f, 0.1f)},
      {"box_offset=0 0.1 -0.5\n", DVector3(1.8f, 1.2f, 4.2f), DVector3(0, 0.7f, -0.4f)},
  };
  for (const Case& c : cases) {
    Rig r("body\n{\n" + c.keys + "}\n");
    r.body.SetBoxFromModel(DVector3(-0.9f, 0, -2), DVector3(0.9f, 1.2f, 2.2f));
    EXPECT_NEAR(r.body.width, c.size.x, 1e-5f) << c.keys;
    EXPECT_NEAR(r.body.height, c.size.y, 1e-5f);
    EXPECT_NEAR(r.body.length, c.size.z, 1e-5f);
    EXPECT_NEAR((r.body.boxMin.z + r.body.boxMax.z) * 0.5f, c.centre.z, 1e-5f);
    EXPECT_NEAR((r.body.boxMin.y + r.body.boxMax.y) * 0.5f, c.centre.y, 1e-5f);
    EXPECT_EQ(r.body.GetShapeCode(), PRigidBody::SHAPE_BOX);
    EXPECT_NEAR(r.body.GetShapeOffset().z, c.centre.z, 1e-5f);
  }
}

// Drag at speed v is ½ρC·A·v², against the motion, less in a slipstream.
TEST(VBody, DragWithTheDraftFactor) {
  struct Case {
    float vz;
    float d1, d2;  // the two cars ahead (negative: none)
    float wantD;
  };
  const Case cases[] = {{30, -1, -1, 0}, {-20, -1, -1, 0}, {30, 0.3f, 0.4f, 0.7f}, {30, 0.8f, 0.9f, 1}};
  for (const Case& c : cases) {
    Rig r("aero\n{\nbody\n{\ncx=0.35\ncy=0.1\ncz=-0.2\narea=2\n}\n}\n");
    r.host.env.airDensity = 1.2f;
    // Cones that give the wanted factor at the origin: a car ahead at
    // distance a along the axis gives 1 - a / length.
    VDraftCone cones[2];
    for (int i = 0; i < 2; i++) {
      const float d = i == 0 ? c.d1 : c.d2;
      if (d < 0) continue;
      cones[i].Set(DVector3(0, 0, 10 * (1 - d)), DVector3(0, 0, 1 / cones[i].scaleLonRear * 10));
      r.host.sources[i] = &cones[i];
    }
    r.Move(DVector3(0, 0, c.vz));
    r.body.CalcForces();
    // The body has moved a step: the factors are taken where it is now.
    float sum = 0;
    for (int i = 0; i < 2; i++)
      if (r.host.sources[i]) sum += cones[i].GetFactor(r.body.GetPosition());
    const float D = sum > 1 ? 1 : sum;
    EXPECT_NEAR(D, c.wantD, 0.01f);
    EXPECT_FLOAT_EQ(r.body.GetDraftFactor(), D);
    const float vz = r.body.GetBodyLinearVelocity().z;
    const float q = 0.5f * 1.2f * 2 * vz * vz * (1 - D);
    const float sign = c.vz > 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(r.body.dragForce.z, sign * 0.35f * q, 1e-2f) << c.vz;
    EXPECT_NEAR(r.body.dragForce.x, sign * 0.1f * q, 1e-2f);
    EXPECT_NEAR(r.body.dragForce.y, sign * -0.2f * q, 1e-2f);
    // Never a thrust.
    EXPECT_LE(r.body.dragForce.z * c.vz, 0);
  }
}

TEST(VBody, GravityOfBodyAndEngine) {
  Rig r("body\n{\nmass=800\n}\n");
  r.body.CalcForces();
  EXPECT_NEAR(r.body.gravityForce.y, -800 * 9.80665f, 1e-2f);
  r.body.ApplyForces();
  EXPECT_NEAR(r.body.GetForce().y, -800 * 9.80665f, 1e-2f);
  r.host.gravityBody = false;
  r.body.PreStep();
  r.body.ApplyForces();
  EXPECT_EQ(r.body.GetForce().y, 0);
}

// Everything at its point: tyre and suspension forces and the jacking
// forces' reaction at the wheel, drag at the aerodynamic centre, the wing at
// its centre, the engine's reaction.
TEST(VBody, ForceAssembly) {
  standin::QuarterCar q;
  q.Load(standin::QuarterCar::DefaultIni());
  q.PlaceAbove(-0.015f);
  q.ground.bodyVelocity = DVector3(1, 0, 10);
  q.wheel.spinVelocity = 10 / 0.3f * 1.05f;
  q.Steps(50);
  Rig r("aero\n{\nbody\n{\ncx=0.35\narea=2\ncenter=0 0.4 0\n}\n}\n");
  r.car.wheelCount = 1;
  r.host.wheel = &q.wheel;
  VWing wing(&r.car);
  wing.force = DVector3(0, -300, -40);
  wing.center = DVector3(0, 0.8f, -2);
  r.host.wing = &wing;
  r.Move(DVector3(0, 0, 20));
  r.body.PreStep();
  r.body.CalcForces();
  r.body.ApplyForces();
  ASSERT_NE(q.wheel.jackRoll, 0) << "the quarter car corners";
  const DVector3 jack(0, q.wheel.jackPitch + q.wheel.jackRoll, 0);
  const DVector3 want = q.wheel.forceCar + q.wheel.normalForceRest + q.suspension.GetBodyForce() +
                        q.wheel.surfaceDrag + jack + r.body.gravityForce + r.body.dragForce + wing.force;
  EXPECT_NEAR(r.body.GetForce().x, want.x, 1e-2f);
  EXPECT_NEAR(r.body.GetForce().y, want.y, 1e-1f);
  EXPECT_NEAR(r.body.GetForce().z, want.z, 1e-2f);
  // A partial-physics aerodynamics plug-in replaces the drag and the wings.
  r.host.recordCount = 1;
  r.host.records[0][3] = 100;  // force z at point (0, 0, 1)
  r.host.records[0][0] = 1;
  r.body.PreStep();
  r.body.CalcForces();
  r.body.ApplyForces();
  const DVector3 plug = want - r.body.dragForce - wing.force + DVector3(0, 0, 100);
  EXPECT_NEAR(r.body.GetForce().z, plug.z, 1e-2f);
  EXPECT_NEAR(r.body.GetForce().y, plug.y, 1e-1f);
}

TEST(VBody, HoverPushesAndLifts) {
  Rig r("body\n{\nmass=900\n}\n");
  standin::QuarterCar q;
  q.Load(standin::QuarterCar::DefaultIni());
  r.car.wheelCount = 1;
  r.host.wheel = &q.wheel;
  r.car.flags |= VBodyCar::CAR_HOVER;
  r.car.throttle = 0.5f;
  r.host.deflection = 0.25f;
  r.Move(DVector3(0, 0, 0));
  r.body.PreStep();
  r.body.CalcForces();
  const float M = 1000, K = 0.001f * M;
  EXPECT_NEAR(r.body.hoverForces[0].z, 5 * 500 * K, 1e-2f);
  // Spring answer 2 × (0.5 - 0.25) = 0.5; front wheel share 1.2 / 2.5.
  EXPECT_NEAR(r.body.hoverForces[0].y, 0.5f * 3 * M * 9.80665f * 1.2f / 2.5f, 1e-1f);
  EXPECT_EQ(r.body.hoverExtra.y, 0);
}

// A body with its models: a body model of two pieces (box x -0.1..1.1,
// y -0.1..0.1), a closed collision model, an interior, a braking light and
// a generic model between wheel 1 and suspension 1.
class VBody_Models : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = std::make_unique<WorldScene>();
    models.Place(scene.get(), dir.path().string());
    ASSERT_TRUE(standin::WriteModel(dir.file("body.dof"), 2));
    ASSERT_TRUE(standin::WriteModel(dir.file("hull.dof"), 0, true));
    ASSERT_TRUE(standin::WriteModel(dir.file("flat.dof"), 1));
    car.settings.moveCG = false;
    car.wheelCount = 0;
  }
  void TearDown() override {
    body.reset();
    scene.reset();
  }
  static std::string Keys(const std::string& body, const std::string& extra = "") {
    return "body\n{\n" + body + "}\n" + extra;
  }
  static std::string Model(const char* key, const char* file, const std::string& more = "") {
    return std::string(key) + "\n{\nfile=" + file + "\n" + more + "}\n";
  }
  void Load(const std::string& text) {
    info = std::make_unique<QInfo>("car.ini", QInfo::QUIET);
    info->ReadText(text.data(), text.size());
    body = std::make_unique<VBody>(&world, &car, &host, &models);
    body->Load(info.get());
  }
  std::string AllModels() const {
    return Keys(Model("model", "body.dof") + Model("model_collide", "hull.dof") +
                    Model("model_incar", "flat.dof") + Model("model_braking_l", "flat.dof"),
                "graphics\n{\ngeneric\n{\n" +
                    Model("model3", "flat.dof", "from=wheelpos1\nto=susppos1\nfit=1\n") + "}\n}\n");
  }

  tracktest::GraphicsGlobals globals;
  testkit::TempDir dir;
  std::unique_ptr<WorldScene> scene;
  standin::ModelCar models;
  PNewtonWorld world;
  standin::Car car;
  BodyCar host;
  std::unique_ptr<QInfo> info;
  std::unique_ptr<VBody> body;
};

TEST_F(VBody_Models, LoadsEveryModel) {
  Load(AllModels());
  ASSERT_NE(body->GetBodyModel(), nullptr);
  EXPECT_TRUE(body->GetBodyModel()->IsLoaded());
  // The body's size is the body model's; its shape the collision model's
  // hull, a physics-only model.
  EXPECT_NEAR(body->width, 1.2f, 1e-5f);
  EXPECT_NEAR(body->height, 0.2f, 1e-5f);
  DBox box;
  ASSERT_TRUE(body->GetBoundingBox(&box));
  EXPECT_NEAR(box.max.x, 1.1f, 1e-5f);
  EXPECT_EQ(body->GetShapeCode(), PRigidBody::SHAPE_HULL);
  ASSERT_NE(body->GetCollisionModel(), nullptr);
  EXPECT_TRUE(body->GetCollisionModel()->GetFlags() & VModel::NO_NODES);
  EXPECT_EQ(body->GetCollisionModel()->GetTransformNode(), nullptr);
  EXPECT_TRUE(body->GetInteriorModel()->IsLoaded());
  EXPECT_TRUE(body->GetLightModel(VBody::BRAKE_L)->IsLoaded());
  for (int i = VBody::BRAKE_R; i < VBody::LIGHT_MODELS; i++) {
    ASSERT_NE(body->GetLightModel(i), nullptr);
    EXPECT_FALSE(body->GetLightModel(i)->IsLoaded());
  }
  for (int i = 0; i < VBody::MAX_GENERIC_MODELS; i++) {
    ASSERT_NE(body->GetGenericModel(i), nullptr);
    EXPECT_EQ(body->GetGenericModel(i)->IsLoaded(), i == 3) << i;
  }
  EXPECT_EQ(body->GetGenericModel(VBody::MAX_GENERIC_MODELS), nullptr);
  // A second load starts from no models (the old ones are deleted).
  body->Load(info.get());
  EXPECT_TRUE(body->GetGenericModel(3)->IsLoaded());
  body->UnloadModels();
  EXPECT_EQ(body->GetBodyModel(), nullptr);
  EXPECT_EQ(body->GetGenericModel(3), nullptr);
  EXPECT_FALSE(body->GetBoundingBox(nullptr));
}

TEST_F(VBody_Models, ShapeFromHullBoxOrNothing) {
  struct Case {
    std::string keys;
    uint32_t carFlags;
    int shape;
    bool collisionModel;
    float width;
  };
  const Case cases[] = {
      {Model("model", "body.dof") + Model("model_collide", "hull.dof"), 0, PRigidBody::SHAPE_HULL, true,
       1.2f},
      // The car asks for its box.
      {Model("model", "body.dof") + Model("model_collide", "hull.dof"), VBodyCar::CAR_NO_COLLISION_MODEL,
       PRigidBody::SHAPE_BOX, false, 1.2f},
      {Model("model", "body.dof"), 0, PRigidBody::SHAPE_BOX, false, 1.2f},
      // A flat collision model holds no volume: the box.
      {Model("model", "body.dof") + Model("model_collide", "flat.dof"), 0, PRigidBody::SHAPE_BOX, false,
       1.2f},
      // No body model: no shape, and the file's box keys stay (manual_box
      // has nothing to act on).
      {"width=2\nmanual_box=1\n" + Model("model_collide", "hull.dof"), 0, PRigidBody::SHAPE_NONE, false, 2},
      {Model("model", "missing.dof"), 0, PRigidBody::SHAPE_NONE, false, 1},
  };
  for (const Case& c : cases) {
    car.flags = c.carFlags;
    Load(Keys(c.keys));
    EXPECT_EQ(body->GetShapeCode(), c.shape) << c.keys;
    EXPECT_EQ(body->GetCollisionModel() != nullptr, c.collisionModel) << c.keys;
    EXPECT_NEAR(body->width, c.width, 1e-5f) << c.keys;
    // Hull or box, a car's body never falls asleep: the car's own forces
    // (a sleeping body takes none) must move it at any time.
    if (c.shape != PRigidBody::SHAPE_NONE) {
      EXPECT_FALSE(platform::PhysBodyGetAutoSleep(body->GetBody()->GetKitBody())) << c.keys;
    }
  }
}

TEST_F(VBody_Models, PhysicsMaterial) {
  VPhysMatMgr materials(&world);
  const int metal = materials.AddMaterial("metal");
  ASSERT_GT(metal, 0);
  host.materials = &materials;
  const int defaultGroup = [&] {
    Load(Keys(""));
    return body->GetBody()->GetMaterialGroup();
  }();
  // Named in the car file.
  Load(Keys(Model("model", "body.dof", "") + "model_collide\n{\nmaterial=metal\n}\n"));
  EXPECT_EQ(body->GetBody()->GetMaterialGroup(), metal);
  // From the body model's material: its shader's physics material.
  DShader shader;
  shader.materialNumber = metal;
  {
    VModel holder(&models);
    QInfo t("car.ini", QInfo::QUIET);
    const std::string text = Keys(Model("model", "body.dof"));
    t.ReadText(text.data(), text.size());
    ASSERT_TRUE(holder.Load(&t, "body"));
    holder.GetGeode()->GetMaterial(0)->shader = &shader;
    Load(text);
    EXPECT_EQ(body->GetBody()->GetMaterialGroup(), metal);
    holder.GetGeode()->GetMaterial(0)->shader = nullptr;
    body.reset();
  }
  // Without a body model the kit's default group stays.
  Load(Keys(Model("model", "missing.dof")));
  EXPECT_EQ(body->GetBody()->GetMaterialGroup(), defaultGroup);
}

TEST_F(VBody_Models, ModelsOnlyWithAModelCar) {
  const std::string text = AllModels();
  QInfo t("car.ini", QInfo::QUIET);
  t.ReadText(text.data(), text.size());
  VBody plain(&world, &car, &host);
  plain.Load(&t);
  EXPECT_EQ(plain.GetBodyModel(), nullptr);
  EXPECT_EQ(plain.GetGenericModel(3), nullptr);
  EXPECT_EQ(plain.GetShapeCode(), PRigidBody::SHAPE_NONE);
  plain.UpdateGenericModels();
  plain.ScaleModels(2);
}

TEST_F(VBody_Models, PerFrameViewsAndPlacement) {
  Load(AllModels());
  struct Case {
    bool viewCamera;
    uint32_t cameraFlags;
    const char* views;
    bool wheelModels;
  };
  const Case cases[] = {
      {false, 0, "exterior ", true},
      {true, 0, "", true},
      {true, VBodyCar::CAMERA_INTERIOR | VBodyCar::CAMERA_NO_WHEEL_MODELS, "interior ", false},
      {true, VBodyCar::CAMERA_NO_CAR, "none ", true},
  };
  for (const Case& c : cases) {
    host.views.clear();
    host.carFlags = c.wheelModels ? 0u : uint32_t(VBodyCar::CAR_SHOW_WHEEL_MODELS);
    host.viewCamera = c.viewCamera;
    host.cameraFlags = c.cameraFlags;
    body->Update();
    EXPECT_EQ(host.views, c.views) << c.cameraFlags;
    EXPECT_EQ((host.carFlags & VBodyCar::CAR_SHOW_WHEEL_MODELS) != 0, c.wheelModels) << c.cameraFlags;
  }
  // The generic model follows its wheel.
  VGenericModel* g = body->GetGenericModel(3);
  EXPECT_NEAR(g->GetMatrix().At(1, 3), 0.3f, 1e-6f);
  models.wheels[1].y = 0.1f;
  body->UpdateGenericModels();
  EXPECT_NEAR(g->GetMatrix().At(1, 3), 0.1f, 1e-6f);
  EXPECT_NEAR(g->GetMatrix().At(1, 1), -0.5f, 1e-6f);
  // The per-step stage clears the car's collision mark.
  host.collided = true;
  body->StepStage();
  EXPECT_FALSE(host.collided);
}

TEST_F(VBody_Models, GenericModelsInTheFirstAndLastSlotsFollowTheirWheels) {
  // The step walks the slots up to the last one loaded; the first and the
  // last slot both move with their wheel.
  const std::string last = "model" + std::to_string(VBody::MAX_GENERIC_MODELS - 1);
  Load(Keys(Model("model", "body.dof"),
            "graphics\n{\ngeneric\n{\n" +
                Model("model0", "flat.dof", "from=wheelpos1\nto=susppos1\nfit=1\n") +
                Model(last.c_str(), "flat.dof", "from=wheelpos1\nto=susppos1\nfit=1\n") + "}\n}\n"));
  VGenericModel* first = body->GetGenericModel(0);
  VGenericModel* end = body->GetGenericModel(VBody::MAX_GENERIC_MODELS - 1);
  ASSERT_TRUE(first && first->IsLoaded());
  ASSERT_TRUE(end && end->IsLoaded());
  models.wheels[1].y = 0.1f;
  body->UpdateGenericModels();
  EXPECT_NEAR(first->GetMatrix().At(1, 3), 0.1f, 1e-6f);
  EXPECT_NEAR(end->GetMatrix().At(1, 3), 0.1f, 1e-6f);
  models.wheels[1].y = 0.2f;
  body->UpdateGenericModels();
  EXPECT_NEAR(end->GetMatrix().At(1, 3), 0.2f, 1e-6f);
}

TEST_F(VBody_Models, PaintSetupAndScale) {
  Load(AllModels());
  DMatrix4 m;
  m.Translate(0, 1, 0);
  body->GetBodyModel()->SetNodeMatrix(m);
  {
    DGLRecorder rec(&DGL::Stubs());
    body->PaintSetup();
    EXPECT_EQ(rec.Count("glMultMatrixf"), 1);
  }
  body->ScaleModels(2);
  DBox b;
  body->GetBodyModel()->GetGeode()->GetBoundingBox(&b);
  EXPECT_NEAR(b.max.x, 2.2f, 1e-5f);
  // No body model: reported, the matrix left alone.
  Load(Keys(""));
  ReportCapture rc;
  DGLRecorder rec(&DGL::Stubs());
  body->PaintSetup();
  EXPECT_EQ(rec.Count("glMultMatrixf"), 0);
  EXPECT_TRUE(rc.Reported("VBody:PaintSetup(); no model matrix - body has a 3D model attached?"));
}

}  // namespace
