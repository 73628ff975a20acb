// Particles: one emitter of 65,535 particles per frame: spawning the whole
// pool (with start-velocity, size and growth variation), moving it one
// frame under gravity and air friction, and batching it into the drawing
// arrays (positions, sizes, colours) as painting does. No peer library
// does this job in the same shape; the figure to watch is the time per
// particle.
//
// Runs without a display (the particle programs are then missing and the
// emitter reports them once; spawning, moving and batching do not need
// them).
#include <marl/dglobal.h>
#include <marl/marlrandom.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldparticleemitter.h>
#include <world/worldscene.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr int kParticles = 65535;

struct Particles {
  std::unique_ptr<WorldScene> scene;
  std::unique_ptr<WorldParticleEmitter> emitter;

  static Particles& Get() {
    static Particles p;
    return p;
  }
  WorldParticleEmitter* Ready() {
    if (emitter) return emitter.get();
    testkit::TempDir dir(true);
    testkit::WriteFile("p.ini",
                       "smoke\n{\n  max=65535\n  texture=smoke.tga\n  life=3\n  life_var=1\n"
                       "  startvelocity=0,2,0\n  startvelocity_var=1,1,1\n  size=0.5\n  size_var=0.2\n"
                       "  growth=0.3\n  growth_var=0.1\n  influences\n  {\n    airfriction=0.5\n"
                       "    gravity=0.1\n  }\n}\n");
    QInfo info("p.ini");
    scene = std::make_unique<WorldScene>();
    emitter = std::make_unique<WorldParticleEmitter>(scene.get(), &info, "smoke", "data/renderer/shaders");
    return emitter.get();
  }
};

void BM_WorldParticleEmitter_Frame(benchmark::State& state) {
  WorldParticleEmitter* e = Particles::Get().Ready();
  marlSeedRandom(3);
  float last[3];
  int64_t filled = 0;
  for (auto _ : state) {
    e->Spawn(DVector3(1, 2, 3), nullptr, nullptr, kParticles);
    e->Animate(0.016f);
    filled += e->FillArrays(last);
  }
  state.counters["live"] = double(e->GetLiveCount());
  state.counters["filled"] = double(filled) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_WorldParticleEmitter_Frame)->Unit(benchmark::kMillisecond);

void BM_WorldParticleEmitter_Spawn(benchmark::State& state) {
  WorldParticleEmitter* e = Particles::Get().Ready();
  marlSeedRandom(3);
  for (auto _ : state) e->Spawn(DVector3(1, 2, 3), nullptr, nullptr, kParticles);
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_WorldParticleEmitter_Spawn)->Unit(benchmark::kMillisecond);

void BM_WorldParticleEmitter_Move(benchmark::State& state) {
  WorldParticleEmitter* e = Particles::Get().Ready();
  e->Spawn(DVector3(1, 2, 3), nullptr, nullptr, kParticles);
  for (auto _ : state) {
    // Long lives, so the pool stays full while it moves.
    for (int i = 0; i < e->GetLiveCount(); i++) e->GetLiveParticle(i)->lifeLeft = 1000;
    e->Animate(0.001f);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_WorldParticleEmitter_Move)->Unit(benchmark::kMillisecond);

}  // namespace
