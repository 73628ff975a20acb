/*
 * Holds a position and a fixed set of bone slots with weights; a null bone marks a free slot.
 */
#include <marl/dskinvertex.h>

void DSkinVertex::Reset() {
  x = y = z = 0;
  for (int i = 0; i < MAX_WEIGHTS; i++) {
    bone[i] = nullptr;
    weight[i] = 0;
  }
}

bool DSkinVertex::IsFull() const {
  for (const DBone* b : bone)
    if (!b) return false;
  return true;
}

void DSkinVertex::Normalize() {
  float sum = 0;
  int used = 0;
  for (int i = 0; i < MAX_WEIGHTS; i++)
    if (bone[i]) {
      sum += weight[i];
      used++;
    }
  if (used == 0) return;
  for (int i = 0; i < MAX_WEIGHTS; i++) {
    if (!bone[i]) continue;
    // Weights 3 and 1 become 0.75 and 0.25; a zero sum is shared out equally, 0.5 each for two
    // bones.
    weight[i] = sum != 0 ? weight[i] / sum : 1.0f / float(used);
  }
}

bool DSkinVertex::AddWeight(DBone* b, float w) {
  for (int i = 0; i < MAX_WEIGHTS; i++)
    if (!bone[i]) {
      bone[i] = b;
      weight[i] = w;
      return true;
    }
  int smallest = 0;
  for (int i = 1; i < MAX_WEIGHTS; i++)
    if (weight[i] < weight[smallest]) smallest = i;
  // In a full vertex the smallest weight gives way only to a larger one; otherwise the new bone is
  // dropped, and the result is true in both cases. Adding 0.3 to 0.4, 0.3, 0.2, 0.1 replaces the
  // 0.1 and normalizes to about 0.33, 0.25, 0.17, 0.25.
  if (w > weight[smallest]) {
    bone[smallest] = b;
    weight[smallest] = w;
  }
  Normalize();
  return true;
}
