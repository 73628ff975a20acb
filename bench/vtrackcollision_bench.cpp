// The track's surface query on the sample track (data/tracks/ringwood): a
// wheel's segment (from 0.5 m above the road down by 1 m) at 1,600 places
// along the road, asked again with the info of the last query there (its
// search through the tree leaves that query kept around the wheel), from a
// fresh info (the walk from the tree's root), and for wheels moving along
// the road, each query a search that may use the tree leaves the wheel's
// last search kept (QueryMovingSearch); side by side with Bullet's
// ray test (btBvhTriangleMeshShape::performRaycast, nearest front face) over
// the same triangles, after checking that both find the same ground. The
// ratio is ours / Bullet; ours also gives the spline's smooth point, grip and
// surface type. Then the collision step of a load: the physics tree built
// against the same tree read from its cache file, for the sample track and a
// 200,000-triangle track (absolute).
//
//   build/bench/benchmarks --benchmark_filter=VTrackCollision
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtrackcollision.h>
#include <engine/track/vtrackengine.h>
#include <engine/track/vtracknode.h>
#include <engine/track/vtrackvrml.h>
#include "physicstrackengine.h"

#include <dynel/pnewtonworld.h>
#include <marl/daabbtree.h>
#include <marl/daabbtreepoly.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <world/worldscene.h>

#include <benchmark/benchmark.h>
#include <testkit/tempdir.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sidebyside.h"

#ifdef VT_PEER_BULLET
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#endif

namespace {

namespace fs = std::filesystem;

const char* const kSample = VT_SOURCE_DIR "/data/tracks/ringwood";
const DVector3 kDown(0, -1, 0);

bool KeepCleanup(void (*)()) {
  return true;
}

// Reports off while a benchmark loads.
struct Quiet {
  int mask;
  Quiet() : mask(qlog_setmask(0)) {
    qwarn_sethook([](const char*) {});
    qdbg_sethook([](const char*) {});
    qmsg_sethook([](const char*) {});
  }
  ~Quiet() {
    qwarn_sethook(nullptr);
    qdbg_sethook(nullptr);
    qmsg_sethook(nullptr);
    qlog_setmask(mask);
  }
};

// The sample track loaded into a scene without a display; with an engine
// only when given one (its physics tree goes into the folder's cache).
struct SampleTrack {
  std::unique_ptr<WorldScene> scene;
  std::unique_ptr<VTrackVRML> track;
  explicit SampleTrack(const char* folder, VTrackEngine* engine = nullptr) {
    marlSetCleanupRegistrar(KeepCleanup);
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    scene = std::make_unique<WorldScene>();
    track = std::make_unique<VTrackVRML>();
    track->SetDir(folder);
    track->SetScene(scene.get());
    track->SetCanvasCheck([] { return true; });
    track->SetEngine(engine);
    if (!track->Load()) track.reset();
  }
  ~SampleTrack() {
    track.reset();
    scene.reset();
    DGlobalCleanup();
  }
};

// Wheel places along the road: four per quad, at 0.3 and 0.7 across.
std::vector<DVector3> WheelOrigins(const VSplineRep& spline) {
  std::vector<DVector3> out;
  const int n = spline.GetLineCount();
  for (int i = 0; i < n; i++) {
    const VSplineLine& a = spline.GetLines()[i];
    const VSplineLine& b = spline.GetLines()[(i + 1) % n];
    for (float f : {0.25f, 0.75f})
      for (float across : {0.3f, 0.7f}) {
        float p[3];
        for (int c = 0; c < 3; c++) {
          const float l = a.left[c] + (b.left[c] - a.left[c]) * f,
                      r = a.right[c] + (b.right[c] - a.right[c]) * f;
          p[c] = l + (r - l) * across;
        }
        out.emplace_back(p[0], p[1] + 0.5f, p[2]);
      }
  }
  return out;
}

#ifdef VT_PEER_BULLET
// The triangle of the query's hit, as the segment's fraction.
float HitFraction(const DVector3& origin, const VSurfaceInfo& info) {
  if (info.flags & VSurfaceInfo::ON_SPLINE) return info.t;
  return origin.y - info.y;  // a model hit: the segment is 1 m straight down
}
#endif

// The kept info: each place's info holds what its last query there kept
// (the tree leaves around the wheel).
struct CacheQueries {
  const VTrackVRML* track;
  std::vector<DVector3> origins;
  std::vector<VSurfaceInfo> infos;
  size_t next = 0;
  explicit CacheQueries(const VTrackVRML* t)
      : track(t), origins(WheelOrigins(t->spline)), infos(origins.size()) {
    for (size_t i = 0; i < origins.size(); i++) track->GetSurfaceInfo(origins[i], kDown, &infos[i]);
  }
  void operator()() {
    track->GetSurfaceInfo(origins[next], kDown, &infos[next]);
    next = next + 1 == origins.size() ? 0 : next + 1;
  }
};

// The search: a fresh info every time.
struct SearchQueries {
  const VTrackVRML* track;
  std::vector<DVector3> origins;
  size_t next = 0;
  VSurfaceInfo info;
  explicit SearchQueries(const VTrackVRML* t) : track(t), origins(WheelOrigins(t->spline)) {}
  void operator()() {
    info.Reset();
    track->GetSurfaceInfo(origins[next], kDown, &info);
    next = next + 1 == origins.size() ? 0 : next + 1;
  }
};

// Wheels that move: 64 wheels, each 5 cm further along the road at every
// query (a wheel at 50 m/s in 1 ms steps): the info keeps the search's
// hint (the tree leaves around the wheel) from query to query.
struct MovingSearchQueries {
  static constexpr int kWheels = 64;
  const VTrackVRML* track;
  std::vector<DVector3> origins;
  VSurfaceInfo infos[kWheels];
  size_t wheel = 0, step = 0;
  explicit MovingSearchQueries(const VTrackVRML* t) : track(t), origins(WheelOrigins(t->spline)) {}
  void operator()() {
    // Wheel w runs from place w * 25 towards the next place, and starts
    // again every 40 steps (2 m).
    const size_t at = (wheel * 25) % origins.size();
    const DVector3& a = origins[at];
    const DVector3& b = origins[(at + 4) % origins.size()];
    const float f = float(step % 40) / 40.0f;
    const DVector3 o(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
    track->GetSurfaceInfo(o, kDown, &infos[wheel]);
    if (++wheel == kWheels) {
      wheel = 0;
      step++;
    }
  }
};

template <class Queries>
void RunQueries(benchmark::State& state) {
  Quiet quiet;
  SampleTrack sample(kSample);
  if (!sample.track) return state.SkipWithError("the sample track did not load");
  Queries q(sample.track.get());
  for (auto _ : state) q();
  state.counters["queries_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_VTrackCollision_QueryCacheHit(benchmark::State& state) {
  RunQueries<CacheQueries>(state);
}
BENCHMARK(BM_VTrackCollision_QueryCacheHit);

void BM_VTrackCollision_QuerySearch(benchmark::State& state) {
  RunQueries<SearchQueries>(state);
}
BENCHMARK(BM_VTrackCollision_QuerySearch);

void BM_VTrackCollision_QueryMovingSearch(benchmark::State& state) {
  RunQueries<MovingSearchQueries>(state);
}
BENCHMARK(BM_VTrackCollision_QueryMovingSearch);

#ifdef VT_PEER_BULLET
// Bullet over the polygon tree's triangles (the collidable models' and the
// spline's): one ray per place, the nearest front face.
class BulletRays {
 public:
  explicit BulletRays(const VTrackVRML* t) : origins(WheelOrigins(t->spline)) {
    std::vector<const DAABBTreeNode*> work{t->GetCollision()->GetPolygonTree()->GetRoot()};
    while (!work.empty()) {
      const DAABBTreeNode* n = work.back();
      work.pop_back();
      if (!n) continue;
      for (const DAABBTreePoly* p = n->GetPolys(); p; p = p->next) {
        for (const float* v : p->v) points.insert(points.end(), {v[0], v[1], v[2]});
        const int base = int(indices.size());
        indices.insert(indices.end(), {base, base + 1, base + 2});
      }
      work.push_back(n->GetLeft());
      work.push_back(n->GetRight());
    }
    mesh = std::make_unique<btTriangleIndexVertexArray>(int(indices.size() / 3), indices.data(),
                                                        3 * int(sizeof(int)), int(points.size() / 3),
                                                        points.data(), 3 * int(sizeof(float)));
    shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
  }
  // The nearest hit's fraction of the segment, or -1.
  float Cast(const DVector3& o) const {
    struct Nearest : btTriangleRaycastCallback {
      Nearest(const btVector3& from, const btVector3& to)
          : btTriangleRaycastCallback(from, to, kF_FilterBackfaces) {}
      btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
        best = fraction;
        return fraction;
      }
      btScalar best = -1;
    } cb(btVector3(o.x, o.y, o.z), btVector3(o.x, o.y - 1, o.z));
    shape->performRaycast(&cb, cb.m_from, cb.m_to);
    return float(cb.best);
  }
  void operator()() {
    benchmark::DoNotOptimize(Cast(origins[next]));
    next = next + 1 == origins.size() ? 0 : next + 1;
  }

  std::vector<DVector3> origins;

 private:
  std::vector<float> points;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  size_t next = 0;
};

template <class Queries>
void CompareWithBullet(benchmark::State& state) {
  Quiet quiet;
  SampleTrack sample(kSample);
  if (!sample.track) return state.SkipWithError("the sample track did not load");
  Queries ours(sample.track.get());
  BulletRays peer(sample.track.get());
  // Both find the same ground everywhere: Bullet the nearest triangle, ours
  // the spline road's triangle where the road model lies within the
  // tolerance above it (the two split their quads along other diagonals).
  for (const DVector3& o : peer.origins) {
    VSurfaceInfo info;
    sample.track->GetSurfaceInfo(o, kDown, &info);
    const float bullet = peer.Cast(o), mine = HitFraction(o, info);
    if (!info.material || bullet < 0 || bullet > mine + 1e-4f ||
        mine - bullet > VTrackCollision::SPLINE_SURFACE_TOLERANCE) {
      std::fprintf(stderr, "at %f %f %f: ours %f (flags %u), Bullet %f\n", o.x, o.y, o.z, mine, info.flags,
                   bullet);
      return state.SkipWithError("ours and Bullet find different ground");
    }
  }
  sidebyside::Compare(
      state, [&] { ours(); }, [&] { peer(); });
  state.counters["queries_per_s"] = 1e9 / state.counters["ours_ns"];
}

void BM_VTrackCollision_QueryCacheHitVsBullet(benchmark::State& state) {
  CompareWithBullet<CacheQueries>(state);
}
BENCHMARK(BM_VTrackCollision_QueryCacheHitVsBullet)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VTrackCollision_QuerySearchVsBullet(benchmark::State& state) {
  CompareWithBullet<SearchQueries>(state);
}
BENCHMARK(BM_VTrackCollision_QuerySearchVsBullet)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// A bumpy terrain of 316 x 316 quads (199,712 triangles) as one node, in
// pieces of at most 60,000 vertices.
struct BigTrack {
  DGeode model{"terrain"};
  BigTrack() {
    constexpr int kGrid = 316;
    constexpr float kCell = 2;
    model.material[0] = new DMaterial();
    model.material[0]->name = "terrain";
    model.materials = 1;
    std::vector<float> tris;
    auto h = [](float x, float z) { return 0.4f * std::sin(x * 0.05f) * std::cos(z * 0.04f); };
    for (int j = 0; j < kGrid; j++)
      for (int i = 0; i < kGrid; i++) {
        const float x = float(i - kGrid / 2) * kCell, z = float(j - kGrid / 2) * kCell;
        const float q[4][3] = {{x, h(x, z), z},
                               {x, h(x, z + kCell), z + kCell},
                               {x + kCell, h(x + kCell, z + kCell), z + kCell},
                               {x + kCell, h(x + kCell, z), z}};
        for (int k : {0, 1, 2, 0, 2, 3}) tris.insert(tris.end(), q[k], q[k] + 3);
        if (tris.size() >= 60000 * 3 || (i == kGrid - 1 && j == kGrid - 1)) Flush(&tris);
      }
  }
  void Flush(std::vector<float>* tris) {
    DGeob* g = model.AddGeob();
    const int n = int(tris->size() / 3);
    g->vertices = g->indices = n;
    g->vertex = static_cast<float*>(qcalloc(long(tris->size() * sizeof(float))));
    std::memcpy(g->vertex, tris->data(), tris->size() * sizeof(float));
    g->index = static_cast<uint16_t*>(qcalloc(long(n) * 2));
    for (int i = 0; i < n; i++) g->index[i] = uint16_t(i);
    g->bursts = 1;
    g->burstCount[0] = n * 3;
    g->burstVperP[0] = 3;
    tris->clear();
  }
};

// The collision step with the cache file present (cached) or removed before
// each run (built).
void CollisionStep(benchmark::State& state, bool cached) {
  // A folder of its own: the build and cache-load benchmarks may run at the
  // same time (as tests, in two programs).
  testkit::TempDir tmp;
  const fs::path dir = tmp.path();
  Quiet quiet;
  PNewtonWorld world;
  BenchPhysicsTrackEngine engine;
  engine.world = &world;
  std::unique_ptr<SampleTrack> sample;
  std::unique_ptr<BigTrack> big;
  VTrackVRML bigTrack;
  VTrackVRML* track;
  if (state.range(0) == 0) {
    fs::copy(kSample, dir / "ringwood", fs::copy_options::recursive);
    sample = std::make_unique<SampleTrack>((dir / "ringwood").string().c_str(), &engine);
    if (!sample->track) return state.SkipWithError("the sample track did not load");
    track = sample->track.get();
  } else {
    big = std::make_unique<BigTrack>();
    fs::create_directories(dir / "big");
    bigTrack.SetDir((dir / "big").string().c_str());
    bigTrack.SetEngine(&engine);
    auto node = std::make_unique<VTrackNode>();
    node->geode = &big->model;
    node->flags = VTrackNode::COLLIDE | VTrackNode::SURFACE;
    bigTrack.AddNodes(std::move(node));
    track = &bigTrack;
  }
  const fs::path cache = fs::path(track->GetDir().cstr()) / "cache" / "trackcollision.bin";
  track->CreateAABBTree();  // the cache file for the cached runs
  for (auto _ : state) {
    if (!cached) {
      state.PauseTiming();
      fs::remove(cache);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(track->CreateAABBTree());
    if (track->GetCollision()->WasLoadedFromCache() != cached)
      return state.SkipWithError("cache not as meant");
  }
  state.counters["faces"] = double(track->GetCollision()->GetFaceCount());
  sample.reset();
}

void BM_VTrackCollision_TreeBuild(benchmark::State& state) {
  CollisionStep(state, false);
}
BENCHMARK(BM_VTrackCollision_TreeBuild)->Arg(0)->Arg(1)->ArgName("big")->Unit(benchmark::kMillisecond);

void BM_VTrackCollision_TreeCacheLoad(benchmark::State& state) {
  CollisionStep(state, true);
}
BENCHMARK(BM_VTrackCollision_TreeCacheLoad)->Arg(0)->Arg(1)->ArgName("big")->Unit(benchmark::kMillisecond);

}  // namespace
