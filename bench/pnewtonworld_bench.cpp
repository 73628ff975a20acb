// The physics world: one second of simulated time (1000 steps of 1 ms) of
// 50 car-sized bodies landing and resting on a 200,000-triangle track tree,
// with a contact callback on every touching pair, through the physics
// library (PNewtonWorld, PRigidBody read back every step as the cars do)
// side by side with the same scene in Bullet called bare; the ratio is the
// library's overhead. Both must leave every body at the same place first.
// Also the tree built from its triangles against the same tree loaded from
// its cache file (absolute times).
//
//   build/bench/benchmarks --benchmark_filter=PNewton
#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>
#include <dynel/prigidbody.h>

#include <marl/dvector3.h>
#include <platform/physics.h>
#include <tessel/qdebug.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>
#include <vector>

#include "sidebyside.h"

#ifdef VT_PEER_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr int kGrid = 316;  // 316 x 316 quads, two triangles each: 199,712
constexpr float kCell = 2;  // m
constexpr int kCars = 50;
constexpr float kCarMass = 1200;  // kg
const DVector3 kCarSize(1.8f, 1.4f, 4.5f);
constexpr int kSteps = 1000;
constexpr float kG = 9.81f;

float Height(float x, float z) {
  return 0.4f * std::sin(x * 0.05f) * std::cos(z * 0.04f);
}

struct Mesh {
  std::vector<float> points;  // (kGrid + 1)^2
  std::vector<int> triangles;
};

const Mesh& GetMesh() {
  static const Mesh mesh = [] {
    Mesh m;
    const float half = kGrid * kCell / 2;
    for (int j = 0; j <= kGrid; j++)
      for (int i = 0; i <= kGrid; i++) {
        const float x = float(i) * kCell - half, z = float(j) * kCell - half;
        m.points.insert(m.points.end(), {x, Height(x, z), z});
      }
    for (int j = 0; j < kGrid; j++)
      for (int i = 0; i < kGrid; i++) {
        const int a = j * (kGrid + 1) + i, b = a + 1, c = a + kGrid + 1, d = c + 1;
        m.triangles.insert(m.triangles.end(), {a, c, b, b, c, d});
      }
    return m;
  }();
  return mesh;
}

// Where car k starts: a 10 x 5 grid, 1 m above the ground.
DVector3 Start(int k) {
  const float x = float(k % 10) * 8 - 36, z = float(k / 10) * 12 - 24;
  return DVector3(x, Height(x, z) + kCarSize.y / 2 + 1, z);
}

void BuildTree(PNewtonGeom* g) {
  const Mesh& m = GetMesh();
  g->CreateTree();
  g->BeginTree();
  float tri[9];
  for (size_t t = 0; t < m.triangles.size(); t += 3) {
    for (int k = 0; k < 3; k++)
      for (int c = 0; c < 3; c++)
        tri[k * 3 + c] = m.points[size_t(m.triangles[t + size_t(k)]) * 3 + size_t(c)];
    g->AddTreeFace(3, tri, 12, 1);
  }
  g->EndTree(1);
}

// A file per process: the benchmark programs may run at the same time.
std::string CachePath() {
  return (std::filesystem::temp_directory_path() /
          ("vt-bench-trackcollision-" + std::to_string(getpid()) + ".bin"))
      .string();
}

// --- Through the physics library ---------------------------------------------------

struct Ours {
  PNewtonWorld world;
  PNewtonGeom tree{&world};
  Ours() {
    qdbg_sethook([](const char*) {});
    BuildTree(&tree);
    // One friction coefficient, as Bullet bare has (the default pair's
    // static 1.0 and kinetic 0.5 would let landing cars slide differently).
    platform::PhysMaterialSetFriction(world.GetKitWorld(), 0, 0, 1, 1);
  }
  // Final car positions after steps of 1 ms.
  std::vector<DVector3> Run(int steps = kSteps) {
    PNewtonBody ground(&world, &tree);
    std::vector<std::unique_ptr<PRigidBody>> cars;
    for (int k = 0; k < kCars; k++) {
      auto c = std::make_unique<PRigidBody>(&world);
      c->CreateBox(kCarSize);
      c->SetMass(kCarMass, 500, 2000, 1800);
      c->AddWorldForce(DVector3(0, -kG * kCarMass, 0));
      c->SetPosition(Start(k));
      cars.push_back(std::move(c));
    }
    int touching = 0;
    for (int s = 0; s < steps; s++) {
      world.Update(0.001f);
      touching += world.GetContactCount();
      for (auto& c : cars) c->Sync(0.001f);
    }
    benchmark::DoNotOptimize(touching);
    std::vector<DVector3> out;
    for (auto& c : cars) out.push_back(c->GetPosition());
    return out;
  }
};

#ifdef VT_PEER_BULLET
// --- Bullet called bare: the same scene and settings --------------------------------

struct Bare {
  btTriangleIndexVertexArray mesh;
  std::unique_ptr<btBvhTriangleMeshShape> treeShape;
  btBoxShape box{btVector3(kCarSize.x / 2, kCarSize.y / 2, kCarSize.z / 2)};
  Bare() {
    const Mesh& m = GetMesh();
    btIndexedMesh part;
    part.m_numTriangles = int(m.triangles.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m.triangles.data());
    part.m_triangleIndexStride = 12;
    part.m_numVertices = int(m.points.size() / 3);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(m.points.data());
    part.m_vertexStride = 12;
    mesh.addIndexedMesh(part, PHY_INTEGER);
    treeShape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    treeShape->setMargin(0);
  }
  std::vector<DVector3> Run(int steps = kSteps) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -kG, 0));
    world.getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
    btRigidBody ground(0, nullptr, treeShape.get());
    ground.setRestitution(1);
    ground.setFriction(1);
    world.addRigidBody(&ground);
    std::vector<std::unique_ptr<btRigidBody>> cars;
    for (int k = 0; k < kCars; k++) {
      auto c = std::make_unique<btRigidBody>(kCarMass, nullptr, &box, btVector3(500, 2000, 1800));
      const DVector3 p = Start(k);
      c->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      c->setDamping(0.01f, 0.01f);
      c->setActivationState(DISABLE_DEACTIVATION);
      c->setRestitution(0.1f);  // products with the ground's: the library's default pair
      c->setFriction(1.0f);
      world.addRigidBody(c.get());
      cars.push_back(std::move(c));
    }
    int touching = 0;
    std::vector<DVector3> out(kCars);
    for (int s = 0; s < steps; s++) {
      world.stepSimulation(0.001f, 0);
      // The contact pass a game does after a step: every touching pair.
      for (int i = 0; i < dispatcher.getNumManifolds(); i++)
        if (dispatcher.getManifoldByIndexInternal(i)->getNumContacts() > 0) touching++;
      for (int k = 0; k < kCars; k++) {
        const btVector3& o = cars[size_t(k)]->getWorldTransform().getOrigin();
        out[size_t(k)].Set(o.x(), o.y(), o.z());
      }
    }
    benchmark::DoNotOptimize(touching);
    for (auto& c : cars) world.removeRigidBody(c.get());
    world.removeRigidBody(&ground);
    return out;
  }
};

// Every car comes to rest on the ground at the same place (after 3 s, when
// all have settled): within 1 cm.
bool SameResult(benchmark::State& state, Ours& ours, Bare& bare) {
  const bool ok = [&] {
    const std::vector<DVector3> a = ours.Run(3000), b = bare.Run(3000);
    for (int k = 0; k < kCars; k++) {
      const float ground = Height(a[size_t(k)].x, a[size_t(k)].z) + kCarSize.y / 2;
      const DVector3 d = a[size_t(k)] - b[size_t(k)];
      if (d.Length() > 0.01f || std::fabs(a[size_t(k)].y - ground) > 0.2f) {
        std::fprintf(stderr, "car %d: ours (%g %g %g), bare (%g %g %g), ground %g\n", k,
                     double(a[size_t(k)].x), double(a[size_t(k)].y), double(a[size_t(k)].z),
                     double(b[size_t(k)].x), double(b[size_t(k)].y), double(b[size_t(k)].z), double(ground));
        return false;
      }
    }
    return true;
  }();
  if (!ok) state.SkipWithError("the library and bare Bullet leave the cars at different places");
  return ok;
}
#endif

}  // namespace

// Each benchmark makes its own world and drops it at its end: the library
// holds one world at a time, and the benchmarks run one after another in one
// process.
static void BM_PNewtonWorld_CarsOnTrackOneSecond(benchmark::State& state) {
  Ours ours;
  for (auto _ : state) benchmark::DoNotOptimize(ours.Run());
  state.counters["steps"] = kSteps;
}
BENCHMARK(BM_PNewtonWorld_CarsOnTrackOneSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef VT_PEER_BULLET
static void BM_PNewtonWorld_CarsOnTrackOneSecondVsBullet(benchmark::State& state) {
  Ours ours;
  Bare bare;
  if (!SameResult(state, ours, bare)) return;
  sidebyside::Compare(
      state, [&] { benchmark::DoNotOptimize(ours.Run()); }, [&] { benchmark::DoNotOptimize(bare.Run()); });
}
BENCHMARK(BM_PNewtonWorld_CarsOnTrackOneSecondVsBullet)->Unit(benchmark::kSecond)->Iterations(1);
#endif

static void BM_PNewtonGeom_TreeBuild(benchmark::State& state) {
  qdbg_sethook([](const char*) {});
  PNewtonWorld world;
  for (auto _ : state) {
    PNewtonGeom g(&world);
    BuildTree(&g);
    benchmark::DoNotOptimize(g.GetCollision());
  }
  state.counters["triangles"] = double(GetMesh().triangles.size() / 3);
}
BENCHMARK(BM_PNewtonGeom_TreeBuild)->Unit(benchmark::kMillisecond);

static void BM_PNewtonGeom_TreeCacheLoad(benchmark::State& state) {
  Ours ours;
  const std::string path = CachePath();
  if (!ours.tree.SaveTree(path.c_str())) {
    state.SkipWithError("cannot write the cache file");
    return;
  }
  for (auto _ : state) {
    PNewtonGeom g(&ours.world);
    if (!g.LoadTree(path.c_str())) state.SkipWithError("the cache did not load");
    benchmark::DoNotOptimize(g.GetCollision());
  }
  state.counters["bytes"] = double(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_PNewtonGeom_TreeCacheLoad)->Unit(benchmark::kMillisecond);
