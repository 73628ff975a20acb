// Render world: sorting and culling 10,000 entries (one per model piece),
// spread over 100 shaders and a 1 km square, seen from its middle.
#include <marl/dculler.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dmatrix4.h>
#include <marl/drenderentry.h>
#include <marl/dshader.h>
#include <marl/dworld.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Scene {
  DWorld world;
  std::vector<std::unique_ptr<DGeode>> models;
  std::vector<DShader*> shaders;

  Scene() {
    qwarn_sethook([](const char*) {});
    for (int s = 0; s < 100; s++) {
      DShader* sh = new DShader();
      // 37 shares no factor with 100, so the shaders get 100 different offsets, out of order: 0,
      // 37, 74, 11 and so on.
      sh->SetSortOffset((s * 37) % 100);
      world.AddShader(sh);
      shaders.push_back(sh);
    }
    // 100 models of 100 pieces, each piece a small triangle somewhere.
    uint32_t seed = 1;
    // A small generator with its own seed, so the scene is the same in every run. It gives 0 to 1:
    // the first call makes the seed 2,745,024, whose upper bits are 41, so it returns 41 / 32767,
    // about 0.00125.
    auto rnd = [&]() {
      seed = seed * 214013u + 2531011u;
      return float((seed >> 16) & 0x7FFF) / 32767.0f;
    };
    for (int mi = 0; mi < 100; mi++) {
      auto m = std::make_unique<DGeode>("bench");
      m->lodStart = 0;
      m->lodEnd = 400 + 10 * float(mi);
      m->lodCenter.Set(rnd() * 1000 - 500, 0, rnd() * 1000 - 500);
      for (int p = 0; p < 100; p++) {
        DGeob* g = m->AddGeob();
        g->vertices = 3;
        g->vertex = static_cast<float*>(qcalloc(36));
        float x = rnd() * 1000 - 500, z = rnd() * 1000 - 500;
        const float v[9] = {x, 0, z, x + 2, 0, z, x, 2, z};
        std::memcpy(g->vertex, v, 36);
        g->indices = 3;
        g->index = static_cast<uint16_t*>(qcalloc(6));
        g->index[1] = 1;
        g->index[2] = 2;
        g->bursts = 1;
        // The burst counts floats, not vertices: 3 vertices of 3 floats.
        g->burstCount[0] = 9;
        g->burstVperP[0] = 3;
        g->materialRef = p;
        g->ComputeBounds();
        DMaterial* mat = new DMaterial();
        // The model number drops out modulo 100, leaving p * 7 % 100. Each model thus uses every
        // shader once, and each shader ends up on 100 pieces.
        mat->shader = shaders[(mi * 100 + p) * 7 % 100];
        m->material[p] = mat;
        m->materials = p + 1;
      }
      // The world gets a plain pointer once the pieces and materials are complete. Moving the
      // unique_ptr afterwards leaves the model at the same address.
      world.Add(m.get());
      models.push_back(std::move(m));
    }
    DMatrix4 proj, view;
    proj.SetPerspective(60, 1.333f, 1, 2000);
    DMatrix4 combined;
    combined.Product(proj, view);
    world.GetCuller()->SetFromMatrix(combined);
  }
  ~Scene() {
    for (auto& m : models)
      for (int i = 0; i < m->materials; i++) m->material[i]->shader = nullptr;
  }
};

Scene& TheScene() {
  // Shared by both benchmarks and never deleted, so no teardown happens at exit.
  static Scene* s = new Scene();
  return *s;
}

void BM_DWorldSortEntries(benchmark::State& state) {
  Scene& s = TheScene();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // New sort keys every round, so that the list the last round sorted is
    // out of order again.
    round++;
    // Adding round * 53 shifts all offsets alike modulo 100, so they stay distinct but wrap at
    // another shader: shader 0 gets 53 in round 1 and 6 in round 2.
    for (size_t i = 0; i < s.shaders.size(); i++)
      s.shaders[i]->SetSortOffset(int((i * 37 + round * 53) % 100));
    state.ResumeTiming();
    s.world.SortEntries();
    benchmark::DoNotOptimize(s.world.GetEntry(0));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * s.world.GetEntryCount());
}
BENCHMARK(BM_DWorldSortEntries)->Unit(benchmark::kMicrosecond);

void BM_DWorldCullEntries(benchmark::State& state) {
  Scene& s = TheScene();
  int visible = 0;
  for (auto _ : state) {
    s.world.CullEntries(DVector3(0, 1, 0), 1);
    visible = 0;
    // This count is inside the timed loop, so its pass over the entries is part of the figure.
    for (int i = 0; i < s.world.GetEntryCount(); i++) visible += !s.world.GetEntry(i)->IsCulled();
    benchmark::DoNotOptimize(visible);
  }
  state.counters["visible"] = visible;
  state.SetItemsProcessed(int64_t(state.iterations()) * s.world.GetEntryCount());
}
BENCHMARK(BM_DWorldCullEntries)->Unit(benchmark::kMicrosecond);

}  // namespace
