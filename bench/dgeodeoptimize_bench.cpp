// Welding and optimising a 100,008-vertex model as the importers leave it
// (every triangle corner its own vertex: positions, normals and texture
// coordinates of a height-field grid), in two geobs of 50,004 vertices.
// Ours: DGeodeWeldVertices with DGeodePackIndices, and the whole
// DGeodeOptimize; the peer, where meshoptimizer is installed, doing the
// same work as the weld and pack: its vertex remap of the same two meshes
// (the same unique vertices) and both buffers rebuilt from it. Items per
// second count input vertices; both must give the same unique vertices and
// every triangle the same corners. Compare the _WeldAndPack rows (their
// ratio is ours/peer; take the minimum of --benchmark_repetitions).
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodeoptimize.h>
#include <marl/dmaterial.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

#include <benchmark/benchmark.h>

#include "sidebyside.h"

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
  // A warm heap on both sides (see sidebyside.h).
  sidebyside::WarmHeap();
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
// The peer doing the same work as DGeodeWeldVertices with DGeodePackIndices:
// the same two meshes as three streams (positions, normals, texture
// coordinates) and an index list, made into one copy of each distinct
// vertex and an index list over them (meshopt_generateVertexRemapMulti,
// then meshopt_remapIndexBuffer and meshopt_remapVertexBuffer per stream,
// into buffers it keeps).
struct PeerMesh {
  std::vector<float> pos, normal, uv;
  std::vector<unsigned int> index, remap, outIndex;
  std::vector<float> outPos, outNormal, outUv;
  explicit PeerMesh(const std::vector<Vertex>& corners) {
    const size_t n = corners.size();
    for (size_t k = 0; k < n; k++) {
      pos.insert(pos.end(), corners[k].pos, corners[k].pos + 3);
      normal.insert(normal.end(), corners[k].normal, corners[k].normal + 3);
      uv.insert(uv.end(), corners[k].uv, corners[k].uv + 2);
      index.push_back(unsigned(k));
    }
    remap.resize(n);
    outIndex.resize(n);
    outPos.resize(n * 3);
    outNormal.resize(n * 3);
    outUv.resize(n * 2);
  }
  size_t Weld() {
    const size_t n = index.size();
    const meshopt_Stream streams[3] = {{pos.data(), 12, 12}, {normal.data(), 12, 12}, {uv.data(), 8, 8}};
    const size_t unique = meshopt_generateVertexRemapMulti(remap.data(), index.data(), n, n, streams, 3);
    meshopt_remapIndexBuffer(outIndex.data(), index.data(), n, remap.data());
    meshopt_remapVertexBuffer(outPos.data(), pos.data(), n, 12, remap.data());
    meshopt_remapVertexBuffer(outNormal.data(), normal.data(), n, 12, remap.data());
    meshopt_remapVertexBuffer(outUv.data(), uv.data(), n, 8, remap.data());
    return unique;
  }
};

// Both give the same distinct vertices, and every triangle the same corners.
bool SameResult(const DGeode& m, const PeerMesh* peer) {
  for (int g = 0; g < kGeobs; g++) {
    const DGeob* geob = m.geob[g];
    for (int k = 0; k < geob->indices; k++) {
      const int a = geob->index[k];
      const unsigned b = peer[g].outIndex[size_t(k)];
      if (std::memcmp(&geob->vertex[a * 3], &peer[g].outPos[b * 3], 12) != 0 ||
          std::memcmp(&geob->normal[a * 3], &peer[g].outNormal[b * 3], 12) != 0 ||
          std::memcmp(&geob->tvertex[a * 2], &peer[g].outUv[b * 2], 8) != 0)
        return false;
    }
  }
  return true;
}

void BM_DGeodeOptimize_WeldAndPackPeerMeshopt(benchmark::State& state) {
  sidebyside::WarmHeap();
  std::vector<PeerMesh> peer;
  for (int g = 0; g < kGeobs; g++) peer.emplace_back(Mesh(g));
  long unique = 0;
  for (auto _ : state) {
    unique = 0;
    for (PeerMesh& p : peer) unique += long(p.Weld());
    benchmark::DoNotOptimize(peer[0].outPos.data());
  }
  DGeode m("check");
  Model(&m);
  DGeodeWeldVertices(&m);
  DGeodePackIndices(&m);
  if (Unique(m) != unique || !SameResult(m, peer.data())) state.SkipWithError("the two welds differ");
  state.counters["unique"] = double(unique);
  state.SetItemsProcessed(state.iterations() * kGeobs * kCorners);
}
BENCHMARK(BM_DGeodeOptimize_WeldAndPackPeerMeshopt)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
