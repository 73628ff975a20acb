// ASE import: a 100,000-face scene (ten grid objects of 10,000 faces with
// texture coordinates and normals, the layout 3ds Max writes, material ids
// in runs of 1,000 faces) read by the
// importer, and, where assimp is installed, the same file read by assimp
// without post-processing. Items per second count faces, the number to
// compare; both must find the same faces and vertices.
//
// Where assimp is installed, BM_DGeode_ImportASE_FixturesAgreeWithAssimp
// also reads the ASE test files (tests/data/ase) both ways and fails when
// the counts or bounds differ: the expected values in the ASE tests are the
// ones it prints.
#include <marl/dbox.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <tessel/qdebug.h>

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#if VT_PEER_ASSIMP
#include <assimp/scene.h>
#include <assimp/Importer.hpp>
#endif

namespace {

constexpr int kObjects = 10;
constexpr int kFacesPerObject = 10000;
// With 70 cells a side there would be only 9,800 triangles. With 71 there are 10,082, so the last
// 82 are left out, while all 72 * 72 = 5,184 vertices are still written and a few in the top row
// belong to no face.
constexpr int kGrid = 71;  // 2 * 71 * 71 >= 10,000 faces

// Writes the scene once per process into a file of its own in the temp
// folder (the benchmark programs may run at the same time), removed when
// the process ends.
struct SceneFileName {
  std::string path =
      (std::filesystem::temp_directory_path() / ("vt_bench_scene2-" + std::to_string(getpid()) + ".ase"))
          .string();
  ~SceneFileName() { std::remove(path.c_str()); }
};
// The file is written inside the initialiser of a static, so the first caller pays for it before
// its timed loop starts, and later calls just return the stored path.
const std::string& SceneFile() {
  // Must come before the static below, whose initialiser reads it. Being a static, it deletes the
  // file only at process exit, after the benchmarks have run.
  static const SceneFileName name;
  static const std::string path = [] {
    std::string p = name.path;
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return p;
    std::fprintf(f,
                 "*3DSMAX_ASCIIEXPORT\t200\r\n*COMMENT \"Benchmark scene\"\r\n*MATERIAL_LIST {\r\n"
                 "\t*MATERIAL_COUNT 1\r\n\t*MATERIAL 0 {\r\n\t\t*MATERIAL_NAME \"Terrain\"\r\n"
                 "\t\t*MATERIAL_DIFFUSE 0.5000\t0.5000\t0.5000\r\n\t}\r\n}\r\n");
    const int n = kGrid, nv = (n + 1) * (n + 1);
    for (int o = 0; o < kObjects; o++) {
      std::fprintf(f, "*GEOMOBJECT {\r\n\t*NODE_NAME \"Terrain%02d\"\r\n\t*MESH {\r\n\t\t*TIMEVALUE 0\r\n",
                   o);
      std::fprintf(f, "\t\t*MESH_NUMVERTEX %d\r\n\t\t*MESH_NUMFACES %d\r\n\t\t*MESH_VERTEX_LIST {\r\n", nv,
                   kFacesPerObject);
      // Vertices are numbered row by row, j * (n + 1) + i, and the faces below rely on this order.
      // The relief is in z: waves of at most 2 either way, each object 3 higher than the one
      // before.
      for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
          std::fprintf(f, "\t\t\t*MESH_VERTEX %4d\t%.4f\t%.4f\t%.4f\r\n", j * (n + 1) + i, 100.0 * i / n,
                       100.0 * j / n, o * 3.0 + 2.0 * std::sin(i * 0.7) * std::cos(j * 0.3));
      std::fprintf(f, "\t\t}\r\n\t\t*MESH_FACE_LIST {\r\n");
      // Gives corner c of triangle k. Two triangles share a cell: k / 2 picks the cell, k % 2 the
      // half, and a is the cell's first vertex. For k = 143 the cell is 71, so i = 0, j = 1 and a
      // = 72, and the odd half gives 145, 144, 72.
      auto face = [n](int k, int c) {
        int q = k / 2, i = q % n, j = q / n, a = j * (n + 1) + i;
        const int t[2][3] = {{a, a + 1, a + n + 2}, {a + n + 2, a + n + 1, a}};
        return t[k % 2][c];
      };
      // The id k / 1000 runs from 0 to 9 within each object, though the material list above holds
      // a single material.
      for (int k = 0; k < kFacesPerObject; k++)
        std::fprintf(f,
                     "\t\t\t*MESH_FACE %4d:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    0\t "
                     "*MESH_SMOOTHING 1 \t*MESH_MTLID %d\r\n",
                     k, face(k, 0), face(k, 1), face(k, 2), k / 1000);
      std::fprintf(f, "\t\t}\r\n\t\t*MESH_NUMTVERTEX %d\r\n\t\t*MESH_TVERTLIST {\r\n", nv);
      // One texture vertex per grid vertex, in the same numbering, so that face() can also supply
      // the corners of the texture faces.
      for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
          std::fprintf(f, "\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000\r\n", j * (n + 1) + i, double(i) / n,
                       double(j) / n);
      std::fprintf(f, "\t\t}\r\n\t\t*MESH_NUMTVFACES %d\r\n\t\t*MESH_TFACELIST {\r\n", kFacesPerObject);
      for (int k = 0; k < kFacesPerObject; k++)
        std::fprintf(f, "\t\t\t*MESH_TFACE %d\t%d\t%d\t%d\r\n", k, face(k, 0), face(k, 1), face(k, 2));
      std::fprintf(f, "\t\t}\r\n\t\t*MESH_NORMALS {\r\n");
      // Each face is followed by the normals of its own three corners, in corner order. All point
      // straight up whatever the relief, so a grid vertex has the same normal in every face that
      // uses it.
      for (int k = 0; k < kFacesPerObject; k++) {
        std::fprintf(f, "\t\t\t*MESH_FACENORMAL %d\t0.0000\t0.0000\t1.0000\r\n", k);
        for (int c = 0; c < 3; c++)
          std::fprintf(f, "\t\t\t\t*MESH_VERTEXNORMAL %d\t0.0000\t0.0000\t1.0000\r\n", face(k, c));
      }
      std::fprintf(f, "\t\t}\r\n\t}\r\n\t*MATERIAL_REF 0\r\n}\r\n");
    }
    // Closing writes out what stdio still buffers; the path must not be handed to a reader before
    // this.
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_DGeode_ImportASE(benchmark::State& state) {
  const std::string& path = SceneFile();
  // An empty hook takes the importer's debug messages during the loop, so that printing them does
  // not count as import time.
  qdbg_sethook([](const char*) {});
  long faces = 0, vertices = 0;
  for (auto _ : state) {
    // The model is built and destroyed inside the loop, so the time includes freeing the geometry.
    DGeode m("scene");
    if (!m.ImportASE(path.c_str())) state.SkipWithError("import failed");
    // Reset in each round, so that the totals describe one import and not the sum of all rounds.
    faces = vertices = 0;
    for (int i = 0; i < m.geobs; i++) {
      faces += m.geob[i]->indices / 3;
      vertices += m.geob[i]->vertices;
    }
  }
  qdbg_sethook(nullptr);
  // Checks the totals of the last round: 10 objects of 10,000 faces must give 100,000.
  if (faces != long(kObjects) * kFacesPerObject) state.SkipWithError("wrong face count");
  state.counters["vertices"] = double(vertices);
  state.SetItemsProcessed(state.iterations() * faces);
  state.SetBytesProcessed(state.iterations() * long(std::filesystem::file_size(path)));
}
BENCHMARK(BM_DGeode_ImportASE)->Unit(benchmark::kMillisecond);

#if VT_PEER_ASSIMP
void BM_DGeode_ImportASE_Assimp(benchmark::State& state) {
  const std::string& path = SceneFile();
  long faces = 0, vertices = 0;
  for (auto _ : state) {
    // The importer owns the scene it returns, so it has to outlive the counting below. Its
    // destruction at the end of each round is timed, as the model's is in our own row.
    Assimp::Importer imp;
    const aiScene* s = imp.ReadFile(path, 0);
    if (!s) {
      state.SkipWithError("assimp failed");
      break;
    }
    faces = vertices = 0;
    for (unsigned i = 0; i < s->mNumMeshes; i++) {
      faces += s->mMeshes[i]->mNumFaces;
      vertices += s->mMeshes[i]->mNumVertices;
    }
  }
  if (faces != long(kObjects) * kFacesPerObject) state.SkipWithError("wrong face count");
  state.counters["vertices"] = double(vertices);
  state.SetItemsProcessed(state.iterations() * faces);
  state.SetBytesProcessed(state.iterations() * long(std::filesystem::file_size(path)));
}
BENCHMARK(BM_DGeode_ImportASE_Assimp)->Unit(benchmark::kMillisecond);

// Vertices, faces and world bounds of a model as assimp sees it (its ASE
// reader turns z-up into y-up as ours does).
struct PeerTotals {
  long vertices = 0, faces = 0;
  // The bounds start inside out, so the first vertex replaces both ends on every axis. A model
  // without vertices keeps them that way.
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

// Adds up node n and everything below it. Assimp keeps mesh vertices in the space of their node,
// so the matrices are multiplied from the root down to reach world space. A mesh used by two nodes
// counts twice, once in each place.
void Walk(const aiScene* s, const aiNode* n, const aiMatrix4x4& parent, PeerTotals* t) {
  aiMatrix4x4 m = parent * n->mTransformation;
  for (unsigned i = 0; i < n->mNumMeshes; i++) {
    const aiMesh* mesh = s->mMeshes[n->mMeshes[i]];
    t->vertices += mesh->mNumVertices;
    t->faces += mesh->mNumFaces;
    for (unsigned v = 0; v < mesh->mNumVertices; v++) {
      aiVector3D p = m * mesh->mVertices[v];
      const float c[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; k++) {
        t->lo[k] = std::min(t->lo[k], c[k]);
        t->hi[k] = std::max(t->hi[k], c[k]);
      }
    }
  }
  // The children get m, which already includes this node's transformation, and not the parent
  // matrix.
  for (unsigned i = 0; i < n->mNumChildren; i++) Walk(s, n->mChildren[i], m, t);
}

void BM_DGeode_ImportASE_FixturesAgreeWithAssimp(benchmark::State& state) {
  const char* files[] = {"cylinder.ase", "scene.ase"};
  qdbg_sethook([](const char*) {});
  for (auto _ : state) {
    for (const char* name : files) {
      const std::string path = std::string(VT_SOURCE_DIR) + "/libs/marl/models/tests/data/ase/" + name;
      Assimp::Importer imp;
      const aiScene* s = imp.ReadFile(path, 0);
      DGeode m(name);
      if (!s || !m.ImportASE(path.c_str())) {
        state.SkipWithError("a fixture does not read");
        break;
      }
      PeerTotals peer;
      // The walk starts from an identity matrix, so the root's own transformation is still
      // applied.
      Walk(s, s->mRootNode, aiMatrix4x4(), &peer);
      long vertices = 0, faces = 0;
      for (int i = 0; i < m.geobs; i++) {
        vertices += m.geob[i]->vertices;
        faces += m.geob[i]->indices / 3;
      }
      DBox box;
      m.GetBoundingBox(&box);
      const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
      bool same = vertices == peer.vertices && faces == peer.faces;
      // Counts must match exactly, but the bounds come from two separate float calculations, so
      // each end may differ by less than 1e-4.
      for (int k = 0; k < 3; k++)
        same = same && std::fabs(lo[k] - peer.lo[k]) < 1e-4f && std::fabs(hi[k] - peer.hi[k]) < 1e-4f;
      // Printed before the verdict is acted on, so a fixture that differs still shows assimp's
      // figures.
      if (state.iterations() == 0)
        std::printf("%s: assimp vertices %ld faces %ld min %.4f %.4f %.4f max %.4f %.4f %.4f; ours %s\n",
                    name, peer.vertices, peer.faces, double(peer.lo[0]), double(peer.lo[1]),
                    double(peer.lo[2]), double(peer.hi[0]), double(peer.hi[1]), double(peer.hi[2]),
                    same ? "the same" : "DIFFERENT");
      if (!same) {
        state.SkipWithError("a fixture differs from assimp");
        break;
      }
    }
  }
  qdbg_sethook(nullptr);
}
// One pass is enough, as this is a check and its time means nothing.
BENCHMARK(BM_DGeode_ImportASE_FixturesAgreeWithAssimp)->Iterations(1);
#endif

}  // namespace
