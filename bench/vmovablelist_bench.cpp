// The track's movable objects: 500 one-body objects (1 m crates of 10 kg)
// dropped 2 cm onto a ground box and stepped for 200 ms, each 1 ms step
// the list's frame update (gravity on each body, each model onto its body)
// and the physics world's update; side by side with the same bodies in
// Bullet called bare, whose transforms are read back every step. Both must
// leave every crate at the same place first; the ratio is the overhead of
// the movable objects and the physics library.
//
//   build/bench/benchmarks --benchmark_filter=VMovableList
#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>
#include <engine/track/vanimatedphy.h>
#include <engine/track/vmovablebody.h>
#include <engine/track/vmovablelist.h>
#include <marl/dglobal.h>
#include <marl/dmatrix4.h>
#include <platform/physics.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sidebyside.h"
#include "support/movablefiles.h"

#ifdef VT_PEER_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr int kObjects = 500;
constexpr int kSteps = 200;
constexpr float kMass = 10;
constexpr float kInertia = 0.8f;
constexpr float kG = 9.80665f;  // the environment's standard gravity

// Crate k's centre: a 25 x 20 grid 3 m apart, its bottom 2 cm above the
// ground's top at y = 0.
DVector3 Start(int k) {
  return DVector3(float(k % 25) * 3 - 36, 0.52f, float(k / 25) * 3 - 30);
}

struct Ours {
  testkit::TempDir tmp{true};
  WorldScene scene;
  PNewtonWorld world;
  PNewtonGeom groundShape{&world};
  std::unique_ptr<PNewtonBody> ground;
  VMovableList list;
  Ours() {
    qdbg_sethook([](const char*) {});
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    tracktest::WriteBox("crate.dof", DVector3(-0.5f, -0.5f, -0.5f), DVector3(0.5f, 0.5f, 0.5f));
    platform::PhysMaterialSetFriction(world.GetKitWorld(), 0, 0, 1, 1);
    DMatrix4 down;
    down.m[13] = -0.5f;
    groundShape.CreateBox(200, 1, 200, &down);
    ground = std::make_unique<PNewtonBody>(&world, &groundShape);
    VAnimated::Context c;
    c.scene = &scene;
    list.SetContext(c);
    std::string text = "objects\n{\n";
    for (int k = 0; k < kObjects; k++) {
      const DVector3 p = Start(k);
      char block[512];
      std::snprintf(
          block, sizeof(block),
          "  c%d\n  {\n    file=crate.dof\n    type=1\n    shape=0\n    size_phys\n    {\n      x=1\n"
          "      y=1\n      z=1\n    }\n    mass=%g\n    freeze=0\n    offset_dyn\n    {\n"
          "      x=%g\n      y=%g\n      z=%g\n    }\n  }\n",
          k, double(kMass), double(p.x), double(p.y), double(p.z));
      text += block;
    }
    text += "}\n";
    QInfo info("");
    info.ReadText(text.c_str(), text.size());
    for (int k = 0; k < kObjects; k++) {
      const std::string key = "objects.c" + std::to_string(k);
      list.AddMovableBody(list.LoadMovableBody(key.c_str(), &info));
    }
  }
  std::vector<DVector3> Run() {
    list.Reset(-1);
    for (int s = 0; s < kSteps; s++) {
      list.Update();
      world.Update(0.001f);
    }
    std::vector<DVector3> out;
    for (int k = 0; k < list.GetCount(); k++) {
      DMatrix4 m;
      static_cast<VAnimatedPhy*>(list.Get(k))->GetBody()->GetKitMatrix(&m);
      out.emplace_back(m.m[12], m.m[13], m.m[14]);
    }
    return out;
  }
};

#ifdef VT_PEER_BULLET
struct Bare {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape groundShape{btVector3(100, 0.5f, 100)};
  btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
  btRigidBody ground{0, nullptr, &groundShape};
  std::vector<std::unique_ptr<btRigidBody>> crates;
  std::vector<btScalar> matrices = std::vector<btScalar>(size_t(kObjects) * 16);
  Bare() {
    world.setGravity(btVector3(0, -kG, 0));
    world.getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    ground.setRestitution(1);
    ground.setFriction(1);
    world.addRigidBody(&ground);
    for (int k = 0; k < kObjects; k++) {
      auto c = std::make_unique<btRigidBody>(kMass, nullptr, &box, btVector3(kInertia, kInertia, kInertia));
      c->setDamping(0.01f, 0.01f);
      c->setActivationState(DISABLE_DEACTIVATION);
      c->setRestitution(0.1f);
      c->setFriction(1);
      world.addRigidBody(c.get());
      crates.push_back(std::move(c));
    }
  }
  ~Bare() {
    for (auto& c : crates) world.removeRigidBody(c.get());
    world.removeRigidBody(&ground);
  }
  std::vector<DVector3> Run() {
    for (int k = 0; k < kObjects; k++) {
      const DVector3 p = Start(k);
      btRigidBody* c = crates[size_t(k)].get();
      c->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      c->setLinearVelocity(btVector3(0, 0, 0));
      c->setAngularVelocity(btVector3(0, 0, 0));
      c->clearForces();
    }
    for (int s = 0; s < kSteps; s++) {
      world.stepSimulation(0.001f, 0);
      // What the models take every frame: each body's matrix.
      for (int k = 0; k < kObjects; k++)
        crates[size_t(k)]->getWorldTransform().getOpenGLMatrix(&matrices[size_t(k) * 16]);
    }
    std::vector<DVector3> out;
    for (int k = 0; k < kObjects; k++) {
      const btScalar* m = &matrices[size_t(k) * 16];
      out.emplace_back(m[12], m[13], m[14]);
    }
    return out;
  }
};

// Every crate has landed on the ground, at the same place on both sides
// (within 1 cm).
bool SameResult(benchmark::State& state, Ours& ours, Bare& bare) {
  const bool ok = [&] {
    const std::vector<DVector3> a = ours.Run(), b = bare.Run();
    if (a.size() != size_t(kObjects)) return false;
    for (int k = 0; k < kObjects; k++) {
      const DVector3 d = a[size_t(k)] - b[size_t(k)];
      if (d.Length() > 0.01f || std::fabs(a[size_t(k)].y - 0.5f) > 0.05f) {
        std::fprintf(stderr, "crate %d: ours (%g %g %g), bare (%g %g %g)\n", k, double(a[size_t(k)].x),
                     double(a[size_t(k)].y), double(a[size_t(k)].z), double(b[size_t(k)].x),
                     double(b[size_t(k)].y), double(b[size_t(k)].z));
        return false;
      }
    }
    return true;
  }();
  if (!ok) state.SkipWithError("the movable objects and bare Bullet leave the crates at different places");
  return ok;
}
#endif

}  // namespace

// Each benchmark makes its own world and drops it at its end: the physics
// library holds one world at a time, and the benchmarks run one after another
// in one process.
static void BM_VMovableList_StepFiveHundredCrates(benchmark::State& state) {
  Ours ours;
  for (auto _ : state) benchmark::DoNotOptimize(ours.Run());
  state.counters["objects"] = kObjects;
  state.counters["steps"] = kSteps;
}
BENCHMARK(BM_VMovableList_StepFiveHundredCrates)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef VT_PEER_BULLET
static void BM_VMovableList_StepFiveHundredCratesVsBullet(benchmark::State& state) {
  Ours ours;
  Bare bare;
  if (!SameResult(state, ours, bare)) return;
  sidebyside::Compare(
      state, [&] { benchmark::DoNotOptimize(ours.Run()); }, [&] { benchmark::DoNotOptimize(bare.Run()); });
}
BENCHMARK(BM_VMovableList_StepFiveHundredCratesVsBullet)->Unit(benchmark::kSecond)->Iterations(1);
#endif
