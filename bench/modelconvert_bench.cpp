// The editor's ASE batch: a folder of 50 generated ASE exports (each three
// objects of 600 faces over a multi material, every corner its own vertex
// as exporters write them; 10 files in the quick run) converted into DOF
// models of a track folder, with and without the optimisation (welding,
// index packing, burst merging). Absolute figures: no peer converts ASE to
// DOF.
#include <kerbwright_tools/modelconvert.h>

#include <engine/track/vtrackvrml.h>

#include <benchmark/benchmark.h>
#include <testkit/tempdir.h>

#include "quickrun.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Answers the converter's questions so a batch runs unattended: yes to every confirmation,
// messages dropped, no text entered, no viewer, scene or progress display. The track pointer is
// borrowed and has to be set before a conversion asks for it.
class ConvertBenchHost : public ModelConvertHost {
 public:
  bool Confirm(const char*, const char*) override { return true; }
  void Message(const char*, const char*) override {}
  bool AskString(const char*, const char*, const char*, int, qstring&) override { return false; }
  bool OpenViewer(const char*) override { return false; }
  VTrackVRML* GetTrack() override { return track; }
  WorldScene* GetScene() override { return nullptr; }
  ToolProgress* GetProgress() override { return nullptr; }
  VTrackVRML* track = nullptr;
};

// The seed goes into the object names and, modulo 7, into the height of the vertices, so seeds 0
// and 7 give the same geometry under different names.
void WriteAse(const std::string& path, int seed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fputs(
      "*3DSMAX_ASCIIEXPORT\t200\n*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n\t*MATERIAL 0 {\n"
      "\t\t*MATERIAL_NAME \"Multi\"\n\t\t*NUMSUBMTLS 3\n",
      f);
  for (int k = 0; k < 3; k++)
    std::fprintf(f, "\t\t*SUBMATERIAL %d {\n\t\t\t*MATERIAL_NAME \"sub%d\"\n\t\t}\n", k, k);
  std::fputs("\t}\n}\n", f);
  const int faces = 600;
  for (int o = 0; o < 3; o++) {
    std::fprintf(f,
                 "*GEOMOBJECT {\n\t*NODE_NAME \"obj%d_%d\"\n\t*MESH {\n\t\t*MESH_NUMVERTEX "
                 "%d\n\t\t*MESH_NUMFACES %d\n",
                 seed, o, 3 * faces, faces);
    std::fputs("\t\t*MESH_VERTEX_LIST {\n", f);
    // A grid of 20 x 15 quads: corners shared by neighbouring faces repeat.
    for (int i = 0; i < faces; i++) {
      // Two faces make one quad, split along its diagonal. Faces 42 and 43 both have q = 21, so gx
      // = 1 and gz = 1: the even one gets corners (1,1) (2,1) (2,2), the odd one (1,1) (2,2)
      // (1,2). The shared corners are written again under new vertex numbers, which leaves the
      // welding its work.
      const int q = i / 2, gx = q % 20, gz = q / 20;
      const int c[3][2] = {{gx, gz}, {gx + 1, i % 2 ? gz + 1 : gz}, {i % 2 ? gx : gx + 1, gz + 1}};
      // Each object is 20 units wide and shifted by 30, so the three cover x = 0 to 20, 30 to 50
      // and 60 to 80 and never touch.
      for (int k = 0; k < 3; k++)
        std::fprintf(f, "\t\t\t*MESH_VERTEX %5d\t%d.0\t%d.0\t%d.5\n", 3 * i + k, c[k][0] + 30 * o, seed % 7,
                     c[k][1]);
    }
    std::fputs("\t\t}\n\t\t*MESH_FACE_LIST {\n", f);
    // 40 faces are one row of quads, so the material changes with each row: faces 0 to 39 use 0,
    // 40 to 79 use 1, 80 to 119 use 2, and face 120 is back at 0. Each material is thus spread
    // over five separate rows.
    for (int i = 0; i < faces; i++)
      std::fprintf(
          f,
          "\t\t\t*MESH_FACE %4d:    A: %d B: %d C: %d AB: 1 BC: 1 CA: 1\t*MESH_SMOOTHING 1\t*MESH_MTLID %d\n",
          i, 3 * i, 3 * i + 1, 3 * i + 2, (i / 40) % 3);
    std::fprintf(f, "\t\t}\n\t\t*MESH_NUMTVERTEX 4\n\t\t*MESH_TVERTLIST {\n");
    std::fputs(
        "\t\t\t*MESH_TVERT 0\t0.0\t0.0\t0.0\n\t\t\t*MESH_TVERT 1\t1.0\t0.0\t0.0\n"
        "\t\t\t*MESH_TVERT 2\t1.0\t1.0\t0.0\n\t\t\t*MESH_TVERT 3\t0.0\t1.0\t0.0\n\t\t}\n",
        f);
    std::fprintf(f, "\t\t*MESH_NUMTVFACES %d\n\t\t*MESH_TFACELIST {\n", faces);
    // Every face takes texture vertices 0, 1 and 2, so a shared position can carry different
    // coordinates: (2,2) has 2 in face 42 but 1 in face 43.
    for (int i = 0; i < faces; i++) std::fprintf(f, "\t\t\t*MESH_TFACE %d\t0\t1\t2\n", i);
    std::fputs("\t\t}\n\t}\n\t*MATERIAL_REF 0\n}\n", f);
  }
  std::fclose(f);
}

void BM_ModelConvert_AseBatch(benchmark::State& state) {
  const bool optimise = state.range(0) != 0;
  const int files = quickrun::On() ? 10 : 50;
  testkit::TempDir dir;
  const std::string track = (dir.path() / "track").string(), source = (dir.path() / "ase").string();
  std::filesystem::create_directories(track);
  std::filesystem::create_directories(source);
  for (int i = 0; i < files; i++) WriteAse(source + "/Piece" + std::to_string(i) + ".ASE", i);
  VTrackVRML t;
  t.SetDir(track.c_str());
  // The converter is built on the host and the host points at the track, so they are declared in
  // that order and destroyed in reverse.
  ConvertBenchHost host;
  host.track = &t;
  ModelConvert convert(host);
  for (auto _ : state) {
    // The count is compared on every pass, so GetDone has to give the files of the latest batch,
    // not a running total.
    if (!convert.ConvertAseBatch("", false, optimise, source.c_str()) || convert.GetDone() != files) {
      state.SkipWithError("the batch did not convert every file");
      return;
    }
  }
  // The source was written as Piece0.ASE; where file names are case sensitive this also proves
  // that the model's name was lowered.
  if (!std::filesystem::exists(track + "/piece0.dof")) state.SkipWithError("no lower-case model written");
  state.counters["files"] = files;
  state.SetItemsProcessed(int64_t(state.iterations()) * files);
}
BENCHMARK(BM_ModelConvert_AseBatch)
    ->ArgName("optimise")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(quickrun::MinTime(2.0));

}  // namespace
