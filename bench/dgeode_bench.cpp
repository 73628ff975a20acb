// Model loading: a 100,352-triangle mesh (positions, normals, texture
// coordinates) read from a .dof file, and, where assimp is installed, the
// same mesh read by assimp from binary PLY. Both include computing tangents
// (our loader always makes them). Bytes per second count each reader's own
// file; items per second count triangles, the number to compare.
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <tessel/qalloc.h>
#include <tessel/qfile.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#if VT_PEER_ASSIMP
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>
#endif

namespace {

// At most 256: the indices are 16-bit, and 256 x 256 vertices already use number 65,535.
constexpr int kGrid = 225;  // vertices per side: 50,625 vertices
constexpr int kTriangles = 2 * (kGrid - 1) * (kGrid - 1);

struct Mesh {
  std::string dof, ply;
  long dofBytes = 0, plyBytes = 0;
};

// Steps of 0.1 from 0 to 1.6, so the surface is uneven; i = 1, j = 1 gives 20 % 17 = 3, so 0.3.
float Height(int i, int j) {
  return 0.1f * float((i * 7 + j * 13) % 17);
}

void FillGeob(DGeob* g) {
  int nv = kGrid * kGrid;
  g->vertices = nv;
  g->vertex = static_cast<float*>(qcalloc(long(nv) * 12));
  g->normal = static_cast<float*>(qcalloc(long(nv) * 12));
  g->tvertex = static_cast<float*>(qcalloc(long(nv) * 8));
  for (int j = 0; j < kGrid; j++)
    for (int i = 0; i < kGrid; i++) {
      int v = j * kGrid + i;
      g->vertex[v * 3] = float(i);
      g->vertex[v * 3 + 1] = Height(i, j);
      g->vertex[v * 3 + 2] = float(j);
      // Only y is written: x and z count on qcalloc handing out zeroed memory, which makes the
      // normal (0, 1, 0).
      g->normal[v * 3 + 1] = 1;
      g->tvertex[v * 2] = float(i) / kGrid;
      g->tvertex[v * 2 + 1] = float(j) / kGrid;
    }
  g->indices = kTriangles * 3;
  g->index = static_cast<uint16_t*>(qcalloc(long(g->indices) * 2));
  int k = 0;
  for (int j = 0; j + 1 < kGrid; j++)
    for (int i = 0; i + 1 < kGrid; i++) {
      // For i = j = 0: a = 0, b = 1, c = 225, d = 226, giving (0, 225, 1) and (1, 225, 226). Both
      // wind counter-clockwise seen from +y, the side the normals point to.
      uint16_t a = uint16_t(j * kGrid + i), b = uint16_t(a + 1), c = uint16_t(a + kGrid), d = uint16_t(c + 1);
      uint16_t t[6] = {a, c, b, b, c, d};
      for (uint16_t x : t) g->index[k++] = x;
    }
  g->bursts = 1;
  g->burstCount[0] = g->indices * 3;
  g->burstVperP[0] = 3;
}

void WritePly(const DGeob& g, const std::string& path) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  std::fprintf(fp,
               "ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
               "property float z\nproperty float nx\nproperty float ny\nproperty float nz\nproperty float s\n"
               "property float t\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n",
               g.vertices, g.indices / 3);
  // Raw floats in the header's order, 32 bytes a vertex. The header promises little-endian data,
  // so this relies on a little-endian machine.
  for (int v = 0; v < g.vertices; v++) {
    std::fwrite(&g.vertex[v * 3], 4, 3, fp);
    std::fwrite(&g.normal[v * 3], 4, 3, fp);
    std::fwrite(&g.tvertex[v * 2], 4, 2, fp);
  }
  for (int t = 0; t < g.indices / 3; t++) {
    unsigned char n = 3;
    std::fwrite(&n, 1, 1, fp);
    for (int c = 0; c < 3; c++) {
      // Widened to 32 bits because the header declares the list as int; writing the 16-bit index
      // itself would shift everything after it.
      int32_t i = g.index[t * 3 + c];
      std::fwrite(&i, 4, 1, fp);
    }
  }
  std::fclose(fp);
}

// Made on first use, ahead of the caller's timing loop, and shared, so both readers load the same
// geometry.
const Mesh& TheMesh() {
  static Mesh m = [] {
    Mesh r;
    // A folder per process: the benchmark programs may run at the same time.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("vt-bench-dgeode-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    r.dof = dir + "/grid.dof";
    r.ply = dir + "/grid.ply";
    DGeode model("grid.dof");
    FillGeob(model.AddGeob());
    {
      // The inner scope ends f's life before file_size reads the length below.
      QFile f(r.dof.c_str(), QFile::WRITE);
      model.ExportDOF(&f);
    }
    WritePly(*model.geob[0], r.ply);
    r.dofBytes = long(std::filesystem::file_size(r.dof));
    r.plyBytes = long(std::filesystem::file_size(r.ply));
    return r;
  }();
  return m;
}

void BM_DGeodeImportDOF(benchmark::State& state) {
  const Mesh& m = TheMesh();
  for (auto _ : state) {
    // A fresh model each time, so its construction and destruction, and opening the file, are in
    // the figure.
    DGeode model(m.dof.c_str());
    QFile f(m.dof.c_str(), QFile::READ);
    if (!model.ImportDOF(&f) || model.geob[0]->indices / 3 != kTriangles) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(model.geob[0]->tangent);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * m.dofBytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
}
BENCHMARK(BM_DGeodeImportDOF)->Unit(benchmark::kMillisecond);

#if VT_PEER_ASSIMP
void BM_AssimpReadPLY(benchmark::State& state) {
  const Mesh& m = TheMesh();
  for (auto _ : state) {
    Assimp::Importer imp;
    // Assimp computes tangents only when asked; without the flag it would do less work than our
    // loader. The scene belongs to imp and is freed with it inside the loop.
    const aiScene* s = imp.ReadFile(m.ply, aiProcess_CalcTangentSpace);
    // The null test comes first, and mMeshes[0] is looked at only when there is exactly one mesh.
    if (!s || s->mNumMeshes != 1 || int(s->mMeshes[0]->mNumFaces) != kTriangles)
      state.SkipWithError("assimp load failed");
    else
      benchmark::DoNotOptimize(s->mMeshes[0]->mTangents);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * m.plyBytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
}
BENCHMARK(BM_AssimpReadPLY)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
