// DAnimKey: one key of an animation track: a bone's local position and
// rotation at a time (seconds). Twelve 4-byte words.
#pragma once

#include <marl/dquaternion.h>
#include <marl/dvector3.h>

#include <cstdint>

class DAnimKey {
 public:
  enum Flags { FLAG_HAS_POSITION = 1 };  // set by the ASE import; not stored in files

  DAnimKey() : reserved{0, 0, 0}, time(0), flags(0) {}

  DVector3 position;
  DQuaternion rotation;  // identity at construction
  float reserved[3];     // carried through files unchanged
  float time;
  int32_t flags;
};
static_assert(sizeof(DAnimKey) == 48, "an animation key is twelve 4-byte words");
