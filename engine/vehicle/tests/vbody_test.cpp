// The car body: its keys, the box shape, drag with the draft factor, hover
// and the assembly of every force onto the rigid body's accumulators.
#include <dynel/pnewtonworld.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vbodycar.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vwheelcar.h>
#include <engine/vehicle/vwing.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>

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

  VWheelEnvironment env;
  const VDraftCone* sources[2] = {nullptr, nullptr};
  VWheel* wheel = nullptr;
  VWing* wing = nullptr;
  bool gravityBody = true;
  float steer = 0, brakes = 0, totalMass = 1000, deflection = 0;
  float records[2][6] = {};
  int recordCount = -1;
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

// Everything at its point: tyre and suspension forces at the wheel, drag at
// the aerodynamic centre, the wing at its centre, the engine's reaction.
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
  const DVector3 want = q.wheel.forceCar + q.wheel.normalForceRest + q.suspension.GetBodyForce() +
                        q.wheel.surfaceDrag + r.body.gravityForce + r.body.dragForce + wing.force;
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

}  // namespace
