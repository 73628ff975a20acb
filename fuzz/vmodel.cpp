// Fuzz target: a car's models from an arbitrary car tree and a skinned
// figure's arbitrary .anim file: the body loads every model (body,
// collision hull, interior, lights, generic models with their end points),
// the driver figure reads its skeleton, skin and sequences, and its
// animation controller runs through steering and gear changes. Crashes,
// sanitizer reports and a bone matrix that is not finite are findings.
//
// Input: byte 0 chooses the run (bits 0-1 the pieces of the figure's model:
// 1 to 4 triangles; bit 2 a second figure sharing the model; bit 3 the car
// asks for its box); bytes 1-2 the length n of the car tree (little-endian),
// then the tree and the rest is the .anim file. The figure's model file is
// "driver.dof" ("pilot.body.model.file=driver.dof" loads it), the others
// "body.dof" (one triangle) and "hull.dof" (a closed tetrahedron).
#include <dynel/pnewtonworld.h>
#include <engine/vehicle/carpilotcontroller.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vbodycar.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vwheelcar.h>
#include <engine/vehicle/vwipers.h>
#include <marl/dglobal.h>
#include <marl/dskeleton.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "support/modelcar.h"
#include "support/standincar.h"

namespace {

struct BodyHost : VBodyCar {
  const VWheelEnvironment& GetEnvironment() const override { return env; }
  const VDraftCone* GetDraftSource(int) const override { return nullptr; }
  VWheel* GetBodyWheel(int) const override { return nullptr; }
  int GetWingCount() const override { return 0; }
  VWing* GetWing(int) const override { return nullptr; }
  bool GetGravityBody() const override { return true; }
  float GetSteer() const override { return 0; }
  float GetBrakes() const override { return 0; }
  float GetTotalMass() const override { return 1000; }
  float GetFrontDistance() const override { return 1; }
  float GetRearDistance() const override { return -1; }
  float StepHoverSpring(int, float d) override { return d; }
  float GetWheelDeflection(int) const override { return 0; }
  int GetAeroPluginForces(const float (**r)[6]) const override {
    *r = nullptr;
    return -1;
  }
  VWheelEnvironment env;
};

void CheckBones(const VModel& m) {
  const DSkeleton* s = m.GetSkeleton();
  if (!s || !s->GetBoneMatrixArray()) return;
  const float* b = s->GetBoneMatrixArray();
  for (int i = 0; i < s->GetBoneCount() * 12; i++)
    if (std::isnan(b[i])) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 3 || size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;
  static PNewtonWorld world;
  static bool once = [] {
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    standin::WriteModel(dir.file("body.dof"), 1);
    standin::WriteModel(dir.file("hull.dof"), 0, true);
    return true;
  }();
  (void)once;
  const uint8_t mode = data[0];
  const size_t n = size_t(data[1]) | size_t(data[2]) << 8;
  const size_t treeLen = n < size - 3 ? n : size - 3;
  const std::string tree(reinterpret_cast<const char*>(data + 3), treeLen);
  const std::string anim(reinterpret_cast<const char*>(data + 3 + treeLen), size - 3 - treeLen);
  standin::WriteModel(dir.file("driver.dof"), 1 + (mode & 3));
  testkit::WriteFile(dir.file("driver.anim"), anim);

  QInfo info(dir.file("car.ini").c_str(), QInfo::QUIET);
  info.ReadText(tree.data(), tree.size());
  auto scene = std::make_unique<WorldScene>();
  standin::ModelCar models;
  models.Place(scene.get(), dir.path().string());
  standin::Car car;
  car.settings.moveCG = false;
  car.wheelCount = 0;
  if (mode & 8) car.flags |= VBodyCar::CAR_NO_COLLISION_MODEL;
  BodyHost host;
  {
    VBody body(&world, &car, &host, &models);
    body.Load(&info);
    for (int i = 0; i < 3; i++) {
      models.wheels[i].y += 0.1f;
      body.UpdateGenericModels();
      body.Update();
    }
    body.ScaleModels(1);

    VSteer steer(&car, &models);
    steer.Load(&info);
    VWipers wipers(&car, &models);
    wipers.Load(&info);
    DMatrix4 carMatrix;
    VModel figure(&models), second(&models);
    figure.Load(&info, "pilot.body");
    if (mode & 4) second.Load(&info, "pilot.body");
    CarPilotController pilot;
    if (pilot.Init(&car, &steer, &figure, &info)) {
      for (int frame = 0; frame < 40; frame++) {
        steer.SetInput(float(frame * 37 % 400) - 200);
        if (frame % 7 == 0) car.gearbox->SetGear((frame / 7) % 3);
        car.simTime += 16;
        pilot.Update();
        steer.UpdateNodes(carMatrix);
        wipers.Update(carMatrix);
        CheckBones(figure);
      }
    }
    CheckBones(second);
  }
  scene.reset();
  return 0;
}
