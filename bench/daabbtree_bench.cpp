// Box queries over 100,000 triangles of a track-like surface (a rolling
// terrain grid): our bounding-box tree, Bullet's dynamic AABB tree (btDbvt)
// on the same triangle boxes, and a brute-force scan. Every query set is
// first checked to hand out the same number of candidates in all three.
// Also the build times of both trees.
//
//   build/bench/benchmarks --benchmark_filter=AABBTree
#include <marl/daabbtree.h>
#include <marl/marlrandom.h>
#include <tessel/qdebug.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#ifdef VT_PEER_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#endif

namespace {

constexpr int kGrid = 224;  // 224 x 224 quads, two triangles each: 100,352
constexpr float kCell = 8;  // metres

struct Scene {
  std::vector<float> vertices;  // (kGrid + 1)^2 positions
  std::vector<int> triangles;   // three vertex numbers each
  std::vector<DBox> boxes;      // one per triangle
  std::vector<DBox> queries;    // wheel-sized boxes on the surface
};

float Height(float x, float z) {
  return 3 * std::sin(x * 0.01f) * std::cos(z * 0.013f) + 0.5f * std::sin(x * 0.2f);
}

// Built on the first call and kept for the whole run. The vertex array does not move afterwards,
// so the vertex addresses BuildOurs hands to its polygons outlive the trees.
const Scene& GetScene() {
  static const Scene scene = [] {
    qdbg_sethook([](const char*) {});  // the tree reports its destruction
    Scene s;
    for (int j = 0; j <= kGrid; j++)
      for (int i = 0; i <= kGrid; i++) {
        float x = float(i) * kCell, z = float(j) * kCell;
        s.vertices.insert(s.vertices.end(), {x, Height(x, z), z});
      }
    for (int j = 0; j < kGrid; j++)
      for (int i = 0; i < kGrid; i++) {
        // A row holds kGrid + 1 vertices, one more than its quads. For i = j = 0 the corners are a
        // = 0, b = 1, c = 225, d = 226, giving triangles (0, 1, 225) and (1, 226, 225).
        int a = j * (kGrid + 1) + i, b = a + 1, c = a + kGrid + 1, d = c + 1;
        s.triangles.insert(s.triangles.end(), {a, b, c, b, d, c});
      }
    for (size_t t = 0; t < s.triangles.size(); t += 3) {
      const float* v0 = &s.vertices[size_t(3 * s.triangles[t])];
      // Starts as a zero-size box on the first corner, so no empty box is needed; the other two
      // corners join as zero-size boxes.
      DBox b(DVector3(v0[0], v0[1], v0[2]), DVector3(v0[0], v0[1], v0[2]));
      for (int k = 1; k < 3; k++) {
        const float* v = &s.vertices[size_t(3 * s.triangles[t + size_t(k)])];
        b.Union(DBox(DVector3(v[0], v[1], v[2]), DVector3(v[0], v[1], v[2])));
      }
      s.boxes.push_back(b);
    }
    // A fixed seed ahead of the draws, so that each run asks the same 1000 queries and candidate
    // counts can be compared between runs.
    marlSeedRandom(4242);
    const float extent = float(kGrid) * kCell;
    for (int q = 0; q < 1000; q++) {
      float x = extent * float(marlRandom()) / 32767, z = extent * float(marlRandom()) / 32767;
      float y = Height(x, z);
      // 1 x 1.2 x 1.8 m, centred on the height formula rather than on the flat triangle, which can
      // lie slightly above or below it.
      s.queries.emplace_back(DVector3(x - 0.5f, y - 0.6f, z - 0.9f), DVector3(x + 0.5f, y + 0.6f, z + 0.9f));
    }
    return s;
  }();
  return scene;
}

std::unique_ptr<DAABBTree> BuildOurs() {
  const Scene& s = GetScene();
  auto tree = std::make_unique<DAABBTree>();
  for (size_t t = 0; t < s.triangles.size(); t += 3)
    tree->AddPoly(new DAABBTreePoly(&s.vertices[size_t(3 * s.triangles[t])],
                                    &s.vertices[size_t(3 * s.triangles[t + 1])],
                                    &s.vertices[size_t(3 * s.triangles[t + 2])]));
  tree->Build();
  return tree;
}

bool Count(DAABBTreePoly*, void* ctx) {
  ++*static_cast<long*>(ctx);
  return true;
}

// Sums over all queries, so a triangle reported for two boxes counts twice, as it does in the
// other counts.
long QueryOurs(const DAABBTree& tree) {
  long n = 0;
  for (const DBox& q : GetScene().queries) tree.Query(q, Count, &n);
  return n;
}

long QueryBrute() {
  const Scene& s = GetScene();
  long n = 0;
  // 100,352 boxes against 1000 queries: about 100 million tests a call. A true Overlaps adds 1.
  for (const DBox& q : s.queries)
    for (const DBox& b : s.boxes) n += b.Overlaps(q);
  return n;
}

#ifdef VT_PEER_BULLET
struct Counter : btDbvt::ICollide {
  long n = 0;
  void Process(const btDbvtNode*) override { n++; }
};

std::unique_ptr<btDbvt> BuildBullet() {
  const Scene& s = GetScene();
  auto tree = std::make_unique<btDbvt>();
  for (size_t i = 0; i < s.boxes.size(); i++) {
    const DBox& b = s.boxes[i];
    btDbvtVolume v =
        btDbvtVolume::FromMM(btVector3(b.min.x, b.min.y, b.min.z), btVector3(b.max.x, b.max.y, b.max.z));
    // The triangle's number travels in the data pointer; it is not an address and must not be
    // dereferenced. Counter ignores it.
    tree->insert(v, reinterpret_cast<void*>(i));
  }
  // The inserts grow the tree one leaf at a time; this rebuilds it from the whole set of leaves,
  // so the build time covers both.
  tree->optimizeTopDown();
  return tree;
}

long QueryBullet(const btDbvt& tree) {
  Counter c;
  for (const DBox& q : GetScene().queries) {
    btDbvtVolume v =
        btDbvtVolume::FromMM(btVector3(q.min.x, q.min.y, q.min.z), btVector3(q.max.x, q.max.y, q.max.z));
    tree.collideTV(tree.m_root, v, c);
  }
  return c.n;
}
#endif

// The three must agree before any of them is timed.
bool Agree(benchmark::State& state) {
  // Checked once per process, on trees of its own; later callers reuse the answer.
  static const bool ok = [] {
    auto tree = BuildOurs();
    long ours = QueryOurs(*tree), brute = QueryBrute();
    // Without ours > 0, searches that all found nothing would pass as agreement.
    bool same = ours == brute && ours > 0;
#ifdef VT_PEER_BULLET
    same = same && QueryBullet(*BuildBullet()) == ours;
#endif
    return same;
  }();
  // Outside the static, so each benchmark that asks is marked as skipped; the caller must then
  // return before its timing loop.
  if (!ok) state.SkipWithError("the trees and the scan disagree on the candidates");
  return ok;
}

}  // namespace

static void BM_AABBTree_QueryOurs(benchmark::State& state) {
  if (!Agree(state)) return;
  auto tree = BuildOurs();
  long n = 0;
  // One iteration runs the full query set, hence items = iterations x 1000. n keeps the last count
  // for the counter below.
  for (auto _ : state) benchmark::DoNotOptimize(n = QueryOurs(*tree));
  state.counters["candidates"] = double(n);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(GetScene().queries.size()));
}
BENCHMARK(BM_AABBTree_QueryOurs)->Unit(benchmark::kMicrosecond);

static void BM_AABBTree_QueryBruteForce(benchmark::State& state) {
  if (!Agree(state)) return;
  long n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = QueryBrute());
  state.counters["candidates"] = double(n);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(GetScene().queries.size()));
}
BENCHMARK(BM_AABBTree_QueryBruteForce)->Unit(benchmark::kMicrosecond);

static void BM_AABBTree_BuildOurs(benchmark::State& state) {
  // The tree is a temporary that dies inside the loop, so tearing it down is timed too.
  for (auto _ : state) benchmark::DoNotOptimize(BuildOurs());
}
BENCHMARK(BM_AABBTree_BuildOurs)->Unit(benchmark::kMillisecond);

#ifdef VT_PEER_BULLET
static void BM_AABBTree_QueryBulletDbvt(benchmark::State& state) {
  if (!Agree(state)) return;
  auto tree = BuildBullet();
  long n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = QueryBullet(*tree));
  state.counters["candidates"] = double(n);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(GetScene().queries.size()));
}
BENCHMARK(BM_AABBTree_QueryBulletDbvt)->Unit(benchmark::kMicrosecond);

static void BM_AABBTree_BuildBulletDbvt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BuildBullet());
}
BENCHMARK(BM_AABBTree_BuildBulletDbvt)->Unit(benchmark::kMillisecond);
#endif
