// Welding and optimising a 100,008-vertex model as the importers leave it
// (every triangle corner its own vertex: positions, normals and texture
// coordinates of a height-field grid), in two geobs of 50,004 vertices.
// Ours: DGeodeWeldVertices with DGeodePackIndices, and the whole
// DGeodeOptimize; the peer, where meshoptimizer is installed: its vertex
// remap of the same two meshes (meshopt_generateVertexRemap, which finds
// the same unique vertices). Items per second count input vertices; both
// must find the same number of unique vertices.
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodeoptimize.h>
#include <marl/dmaterial.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#if VT_PEER_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

namespace {

constexpr int kGeobs = 2;
constexpr int kTriangles = 16668;  // per geob
constexpr int kCorners = kTriangles * 3;
constexpr int kGrid = 92;  // 91 x 91 quads hold 16,562 triangles; the rest wraps

struct Vertex {
  float pos[3], normal[3], uv[2];
};

// The corners of one geob, grid g.
std::vector<Vertex> Corners(int g) {
  std::vector<Vertex> out;
  out.reserve(kCorners);
  auto point = [g](int i, int j) {
    i %= kGrid;
    j %= kGrid;
    Vertex v{};
    v.pos[0] = float(i);
    v.pos[1] = 0.1f * float((i * 7 + j * 13 + g) % 17);
    v.pos[2] = float(j);
    v.normal[1] = 1;
    v.uv[0] = float(i) / kGrid;
    v.uv[1] = float(j) / kGrid;
    return v;
  };
  for (int t = 0; t < kTriangles; t++) {
    int q = t / 2, i = q % (kGrid - 1), j = q / (kGrid - 1);
    if (t % 2 == 0) {
      out.push_back(point(i, j));
      out.push_back(point(i, j + 1));
      out.push_back(point(i + 1, j));
    } else {
      out.push_back(point(i + 1, j));
      out.push_back(point(i, j + 1));
      out.push_back(point(i + 1, j + 1));
    }
  }
  return out;
}

const std::vector<Vertex>& Mesh(int g) {
  static const std::vector<Vertex> meshes[kGeobs] = {Corners(0), Corners(1)};
  return meshes[g];
}

void Fill(DGeob* g, const std::vector<Vertex>& corners) {
  g->FreeArrays();
  const int n = int(corners.size());
  g->vertices = g->indices = n;
  g->vertex = static_cast<float*>(qcalloc(long(n) * 12));
  g->normal = static_cast<float*>(qcalloc(long(n) * 12));
  g->tvertex = static_cast<float*>(qcalloc(long(n) * 8));
  g->index = static_cast<uint16_t*>(qcalloc(long(n) * 2));
  for (int k = 0; k < n; k++) {
    std::memcpy(&g->vertex[k * 3], corners[size_t(k)].pos, 12);
    std::memcpy(&g->normal[k * 3], corners[size_t(k)].normal, 12);
    std::memcpy(&g->tvertex[k * 2], corners[size_t(k)].uv, 8);
    g->index[k] = uint16_t(k);
  }
  g->bursts = 1;
  g->burstCount[0] = n * 3;
  g->burstVperP[0] = 3;
}

void Model(DGeode* m) {
  if (m->materials == 0) m->material[m->materials++] = new DMaterial();
  while (m->geobs < kGeobs) m->AddGeob();
  for (int g = 0; g < kGeobs; g++) Fill(m->geob[g], Mesh(g));
}

long Unique(const DGeode& m) {
  long n = 0;
  for (int g = 0; g < m.geobs; g++) n += m.geob[g]->vertices;
  return n;
}

void BM_DGeodeOptimize_WeldAndPack(benchmark::State& state) {
  DGeode m("bench");
  long unique = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Model(&m);
    state.ResumeTiming();
    DGeodeWeldVertices(&m);
    DGeodePackIndices(&m);
    unique = Unique(m);
  }
  state.counters["unique"] = double(unique);
  state.SetItemsProcessed(state.iterations() * kGeobs * kCorners);
}
BENCHMARK(BM_DGeodeOptimize_WeldAndPack)->Unit(benchmark::kMillisecond);

void BM_DGeodeOptimize_Optimize(benchmark::State& state) {
  DGeode m("bench");
  qdbg_sethook([](const char*) {});
  long unique = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Model(&m);
    state.ResumeTiming();
    DGeodeOptimize(&m);
    unique = Unique(m);
  }
  qdbg_sethook(nullptr);
  state.counters["unique"] = double(unique);
  state.SetItemsProcessed(state.iterations() * kGeobs * kCorners);
}
BENCHMARK(BM_DGeodeOptimize_Optimize)->Unit(benchmark::kMillisecond);

// One geob at the 16-bit limit: 65,536 corners (the pairwise scan the
// welder was first written as would compare two billion pairs here).
void BM_DGeodeOptimize_WeldFullGeob(benchmark::State& state) {
  std::vector<Vertex> corners = Mesh(0);
  const std::vector<Vertex>& more = Mesh(1);
  corners.insert(corners.end(), more.begin(), more.begin() + (DGeob::MAX_VERTICES - kCorners));
  DGeode m("bench");
  DGeob* g = m.AddGeob();
  int pairs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(g, corners);
    state.ResumeTiming();
    pairs = DGeobWeldVertices(g);
  }
  state.counters["pairs"] = double(pairs);
  state.SetItemsProcessed(state.iterations() * DGeob::MAX_VERTICES);
}
BENCHMARK(BM_DGeodeOptimize_WeldFullGeob)->Unit(benchmark::kMillisecond);

#if VT_PEER_MESHOPTIMIZER
void BM_DGeodeOptimize_MeshoptRemap(benchmark::State& state) {
  std::vector<unsigned int> remap(kCorners);
  long unique = 0;
  for (auto _ : state) {
    unique = 0;
    for (int g = 0; g < kGeobs; g++)
      unique += long(meshopt_generateVertexRemap(remap.data(), nullptr, kCorners, Mesh(g).data(), kCorners,
                                                 sizeof(Vertex)));
    benchmark::DoNotOptimize(remap.data());
  }
  // The same unique vertices as the welder finds.
  DGeode m("check");
  Model(&m);
  DGeodeWeldVertices(&m);
  DGeodePackIndices(&m);
  if (Unique(m) != unique) state.SkipWithError("unique vertex counts differ");
  state.counters["unique"] = double(unique);
  state.SetItemsProcessed(state.iterations() * kGeobs * kCorners);
}
BENCHMARK(BM_DGeodeOptimize_MeshoptRemap)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
