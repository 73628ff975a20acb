// DSkinVertex: a skinned vertex: its bind position and up to four bones with
// their weights. Slots fill from the first; an empty slot (no bone) ends the
// vertex's list.
#pragma once

class DBone;

class DSkinVertex {
 public:
  static constexpr int MAX_WEIGHTS = 4;

  DSkinVertex() { Reset(); }
  // Everything 0, every slot empty.
  void Reset();
  // All four slots hold a bone.
  bool IsFull() const;
  // Divides the weights of the used slots by their sum; weights that sum to
  // 0 become equal shares.
  void Normalize();
  // Takes the first free slot; on a full vertex replaces the smallest weight
  // when the new one is larger and then normalises. Always true.
  bool AddWeight(DBone* bone, float weight);

  float x, y, z;
  DBone* bone[MAX_WEIGHTS];
  float weight[MAX_WEIGHTS];
};
