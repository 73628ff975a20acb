// Culling cost: box and sphere tests against a perspective frustum, and the
// matrix product that precedes every plane extraction.
#include <marl/dfrustum.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {
std::vector<DBox> Boxes() {
  // A 16 x 16 x 16 grid of unit boxes around the view, some in, some out,
  // some crossing planes.
  std::vector<DBox> v;
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++)
      for (int k = 0; k < 16; k++) {
        // Low corners run from -16 to 14 in x and y and from 0 down to -60 in z. For i = 8, j = 8,
        // k = 2 the box spans (0, 0, -8) to (1, 1, -7).
        DVector3 lo(float(i - 8) * 2, float(j - 8) * 2, -float(k) * 4);
        v.emplace_back(lo, DVector3(lo.x + 1, lo.y + 1, lo.z + 1));
      }
  return v;
}

DFrustum View() {
  DMatrix4 p;
  p.SetPerspective(60, 1.333f, 1, 50);
  DFrustum f;
  // Only the projection goes in, with no view matrix, so the planes are in eye space and the boxes
  // count as eye-space boxes.
  f.SetFromMatrix(p);
  return f;
}
}  // namespace

static void BM_DFrustum_ClassifyBox(benchmark::State& state) {
  DFrustum f = View();
  std::vector<DBox> boxes = Boxes();
  for (auto _ : state) {
    int sum = 0;
    // Summing gives the optimiser a value it must compute; one iteration is 4096 boxes, as the
    // item count reflects.
    for (const DBox& b : boxes) sum += f.ClassifyBox(b);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_DFrustum_ClassifyBox);

static void BM_DFrustum_IsBoxVisible(benchmark::State& state) {
  DFrustum f = View();
  std::vector<DBox> boxes = Boxes();
  for (auto _ : state) {
    int sum = 0;
    for (const DBox& b : boxes) sum += f.IsBoxVisible(b);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_DFrustum_IsBoxVisible);

static void BM_DFrustum_ClassifySphere(benchmark::State& state) {
  DFrustum f = View();
  std::vector<DBox> boxes = Boxes();
  for (auto _ : state) {
    int sum = 0;
    // 0.87 is half the diagonal of a unit box (sqrt(3) / 2 = 0.866) rounded up; the sphere sits on
    // the box's low corner.
    for (const DBox& b : boxes) sum += f.ClassifySphere(b.min, 0.87f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_DFrustum_ClassifySphere);

static void BM_DFrustum_SetFromMatrix(benchmark::State& state) {
  DMatrix4 p, mv, c;
  p.SetPerspective(60, 1.333f, 1, 50);
  mv.FromEuler(0.1f, 0.2f, 0.3f);
  DFrustum f;
  for (auto _ : state) {
    // The product is inside the loop, so the figure is for product and extraction together.
    c.Product(p, mv);
    f.SetFromMatrix(c);
    benchmark::DoNotOptimize(f.plane[0].distance);
  }
}
BENCHMARK(BM_DFrustum_SetFromMatrix);
