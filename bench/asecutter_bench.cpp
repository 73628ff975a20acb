// The multi/sub ASE cut of a large generated export (about 100 MB; 4 MB in
// the quick run) beside a bare line read of the same file with fgets, the
// floor any line-by-line cutter stands on. No peer library cuts ASE files.
#include <kerbwright_tools/asecutter.h>

#include <benchmark/benchmark.h>
#include <testkit/tempdir.h>

#include "quickrun.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Objects of 2,000 faces, ids alternating over the 3 sub-materials of
// material 0, until the file reaches the size.
const std::string& BigAse() {
  // Both statics last for the whole process: the file is generated once, shared by both
  // benchmarks, and its folder outlives every use of the returned path.
  static testkit::TempDir dir;
  static std::string path;
  if (!path.empty()) return path;
  path = dir.file("big.ase");
  const size_t target = quickrun::On() ? (size_t(4) << 20) : (size_t(100) << 20);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(
      "*3DSMAX_ASCIIEXPORT\t200\n*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n\t*MATERIAL 0 {\n"
      "\t\t*MATERIAL_NAME \"Multi\"\n\t\t*NUMSUBMTLS 3\n",
      f);
  for (int k = 0; k < 3; k++)
    std::fprintf(f, "\t\t*SUBMATERIAL %d {\n\t\t\t*MATERIAL_NAME \"sub%d\"\n\t\t}\n", k, k);
  std::fputs("\t}\n}\n", f);
  const int faces = 2000;
  // The size is checked only between objects, so the file ends with a complete object and runs
  // past the target by less than one object.
  for (int o = 0; std::ftell(f) < long(target); o++) {
    // Faces share no vertices: 2,000 faces use 6,000, and face i takes 3i, 3i + 1 and 3i + 2.
    std::fprintf(
        f,
        "*GEOMOBJECT {\n\t*NODE_NAME \"obj%d\"\n\t*MESH {\n\t\t*MESH_NUMVERTEX %d\n\t\t*MESH_NUMFACES %d\n",
        o, 3 * faces, faces);
    std::fputs("\t\t*MESH_VERTEX_LIST {\n", f);
    for (int v = 0; v < 3 * faces; v++)
      std::fprintf(f, "\t\t\t*MESH_VERTEX %5d\t%d.0\t0.0\t%d.5\n", v, v, v % 7);
    std::fputs("\t\t}\n\t\t*MESH_FACE_LIST {\n", f);
    // i % 3 switches the sub-material on every face, so a cutter can't copy long runs. Each object
    // gives 667 faces to id 0, 667 to id 1 and 666 to id 2.
    for (int i = 0; i < faces; i++)
      std::fprintf(
          f,
          "\t\t\t*MESH_FACE %4d:    A: %d B: %d C: %d AB: 1 BC: 1 CA: 1\t*MESH_SMOOTHING 1\t*MESH_MTLID %d\n",
          i, 3 * i, 3 * i + 1, 3 * i + 2, i % 3);
    std::fprintf(f, "\t\t}\n\t\t*MESH_NUMTVFACES %d\n\t\t*MESH_TFACELIST {\n", faces);
    for (int i = 0; i < faces; i++)
      std::fprintf(f, "\t\t\t*MESH_TFACE %d\t%d\t%d\t%d\n", i, 3 * i, 3 * i + 1, 3 * i + 2);
    std::fputs("\t\t}\n\t\t*MESH_NORMALS {\n", f);
    for (int i = 0; i < faces; i++) {
      std::fprintf(f, "\t\t\t*MESH_FACENORMAL %d\t0.0\t1.0\t0.0\n", i);
      for (int c = 0; c < 3; c++)
        std::fprintf(f, "\t\t\t\t*MESH_VERTEXNORMAL %d\t0.0\t1.0\t0.0\n", 3 * i + c);
    }
    // The reference ties each object to material 0, the one whose three sub-materials the face ids
    // select.
    std::fputs("\t\t}\n\t}\n\t*MATERIAL_REF 0\n}\n", f);
  }
  std::fclose(f);
  return path;
}

void BM_ASECutter_CutMultiSub(benchmark::State& state) {
  // Fetched before the loop, so generating the file is not timed.
  const std::string& in = BigAse();
  testkit::TempDir out;
  ASECutter cutter;
  for (auto _ : state) {
    // Each iteration starts without the previous output. This removal lies inside the timed loop
    // and counts towards the result.
    std::filesystem::remove_all(out.path() / "cut");
    // A cut that reports success but wrote nothing also ends the benchmark, so an empty run can't
    // pass as a fast one.
    if (!cutter.ASECutMultiSub(in.c_str(), (out.path() / "cut").string().c_str(), false) ||
        cutter.GetWritten().empty()) {
      state.SkipWithError("the cut failed");
      return;
    }
  }
  // Bytes are those of the input, as in the bare read, so the two throughputs compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(in)));
}
BENCHMARK(BM_ASECutter_CutMultiSub)->Unit(benchmark::kMillisecond)->MinTime(quickrun::MinTime(2.0));

void BM_ASECutter_BareLineRead(benchmark::State& state) {
  const std::string& in = BigAse();
  for (auto _ : state) {
    FILE* f = std::fopen(in.c_str(), "rb");
    // The generated lines are far shorter than this buffer, so each fgets call returns one whole
    // line.
    char line[1024];
    size_t n = 0;
    while (std::fgets(line, sizeof line, f)) n++;
    std::fclose(f);
    // Keeps the line count in use, so the compiler can't drop it as dead.
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(in)));
}
BENCHMARK(BM_ASECutter_BareLineRead)->Unit(benchmark::kMillisecond)->MinTime(quickrun::MinTime(2.0));

}  // namespace
