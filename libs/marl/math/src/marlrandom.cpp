/*
 * Linear congruential generator with one shared state, returning 0 to 32767.
 */
#include <marl/marlrandom.h>

namespace {
uint32_t g_state = 1;
}

int marlRandom() {
  g_state = g_state * 214013u + 2531011u;
  return int((g_state >> 16) & 0x7FFF);
}

void marlSeedRandom(uint32_t seed) {
  g_state = seed;
}
