// The graphics library's pseudo-random sequence: the system's generator, a
// linear congruential sequence giving 0..32767, shared process-wide like the
// C library's (never libc rand), so a run started from the same seed makes
// the same choices. Directors draw their cameras from it.
//
// Main thread (the simulation step); no lock.
#pragma once

#include <cstdint>

constexpr int MARL_RANDOM_MAX = 32767;

// The next number, 0..MARL_RANDOM_MAX.
int marlRandom();
// Restarts the sequence (seed 1 at program start).
void marlSeedRandom(uint32_t seed);
