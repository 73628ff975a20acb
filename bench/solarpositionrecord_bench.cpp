// The sun's solar position per call: ours alone, and side by side with
// libnova on the same places and times (libnova's position precessed from
// J2000 to the date and turned into the horizon at the apparent sidereal
// time, as the sun's test table is made; refraction left out on both
// sides). The two must agree within 0.05 degrees.
#include <engine/track/solarpositionrecord.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sidebyside.h"

#ifdef VT_PEER_NOVA
#include <novasun.h>
#endif

namespace {

// A day at one place in steps of 7 minutes 13 seconds, over three places.
std::vector<SolarPositionRecord> Inputs() {
  std::vector<SolarPositionRecord> v;
  const double places[][3] = {{52, 5, 1}, {-33.87, 151.21, 10}, {40.71, -74.0, -5}};
  for (const auto& p : places)
    for (int t = 0; t < 86400; t += 433) {
      SolarPositionRecord r;
      r.year = 2008;
      r.month = 7;
      r.day = 20;
      r.hour = t / 3600;
      r.minute = (t / 60) % 60;
      r.second = t % 60;
      r.latitude = p[0];
      r.longitude = p[1];
      r.timezone = p[2];
      r.pressure = 0;  // no refraction
      v.push_back(r);
    }
  return v;
}

}  // namespace

static void BM_SolarPositionRecord_Calculate(benchmark::State& state) {
  std::vector<SolarPositionRecord> in = Inputs();
  size_t i = 0;
  for (auto _ : state) {
    SolarPositionRecord& r = in[i++ % in.size()];
    benchmark::DoNotOptimize(CalculateSolarPosition(r));
    benchmark::DoNotOptimize(r.zenith);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolarPositionRecord_Calculate);

#ifdef VT_PEER_NOVA
namespace {

void Libnova(const SolarPositionRecord& r, double* zenith, double* azimuth) {
  novasun::Position(r.year, r.month, r.day, r.hour, r.minute, r.second, r.timezone, r.latitude, r.longitude,
                    zenith, azimuth);
}

double Angle(double z0, double a0, double z1, double a1) {
  const double k = 3.14159265358979323846 / 180.0;
  const double u[3] = {std::sin(a0 * k) * std::sin(z0 * k), std::cos(z0 * k),
                       std::cos(a0 * k) * std::sin(z0 * k)};
  const double v[3] = {std::sin(a1 * k) * std::sin(z1 * k), std::cos(z1 * k),
                       std::cos(a1 * k) * std::sin(z1 * k)};
  const double d = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  return std::acos(d > 1 ? 1 : d < -1 ? -1 : d) / k;
}

}  // namespace

static void BM_SolarPositionRecord_VsLibnova(benchmark::State& state) {
  std::vector<SolarPositionRecord> in = Inputs();
  for (SolarPositionRecord& r : in) {
    double z, a;
    Libnova(r, &z, &a);
    // Our parallax (below 0.003 degrees) is the only difference left.
    if (CalculateSolarPosition(r) != 0 || Angle(r.zenith, r.azimuth, z, a) > 0.05) {
      state.SkipWithError("ours and libnova differ by more than 0.05 degrees");
      return;
    }
  }
  size_t i = 0, j = 0;
  double sink = 0;
  sidebyside::Compare(
      state,
      [&] {
        SolarPositionRecord& r = in[i++ % in.size()];
        CalculateSolarPosition(r);
        benchmark::DoNotOptimize(r.zenith);
      },
      [&] {
        const SolarPositionRecord& r = in[j++ % in.size()];
        double z, a;
        Libnova(r, &z, &a);
        sink += z;
        benchmark::DoNotOptimize(sink);
      });
}
BENCHMARK(BM_SolarPositionRecord_VsLibnova)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
