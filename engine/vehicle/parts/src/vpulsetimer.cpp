#include <engine/vehicle/vpulsetimer.h>

#include <cmath>

void VPulseTimer::Tick() {
  if (!(flags & ENABLED)) return;
  counter++;
  // The sum is formed in 64 bits: periods from a car file may be anything.
  if (static_cast<long long>(counter) > static_cast<long long>(firstPeriod) + secondPeriod) counter = 0;
}

void VPulseTimer::Advance(float t) {
  if (!(flags & ENABLED) || firstPeriod == 0) return;
  if (!(t > 0)) return;
  const double ms = std::floor(double(t) * 1000.0);
  const double ticks = std::floor(ms / 1000.0);
  // A long interval only needs one whole cycle and the rest.
  const long long cycle = static_cast<long long>(firstPeriod) + secondPeriod + 1;
  long long n = ticks > 1e15 ? 0 : static_cast<long long>(ticks);
  if (cycle > 0 && n > cycle) n = n % cycle + cycle;
  for (long long i = 0; i < n; i++) Tick();
}
