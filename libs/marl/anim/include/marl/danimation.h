// DAnimation: the animation sequences of a skinned model, read from the
// animation section of its .anim file ("ANIN" ... "ANIE"), which follows the
// skeleton and skin sections. It owns its sequences.
#pragma once

#include <cstdint>

class DAnimSequence;
class QFile;

class DAnimation {
 public:
  static constexpr int MAX_SEQUENCES = 19;

  DAnimation();
  ~DAnimation();
  DAnimation(const DAnimation&) = delete;
  DAnimation& operator=(const DAnimation&) = delete;

  // Appends (taking ownership); false (the sequence stays the caller's) when
  // MAX_SEQUENCES are held.
  bool AddSequence(DAnimSequence* sequence);
  bool RemoveSequence(int index);
  void Clear();
  int GetSequenceCount() const { return sequenceCount; }
  DAnimSequence* GetSequence(int n) const { return (n >= 0 && n < sequenceCount) ? sequences[n] : nullptr; }
  float GetFrameTime() const { return frameTime; }

  // The animation section, read from where the skin section ended. Answers
  // whether any sequence was read. Sequences, tracks and keys beyond the
  // capacities are dropped.
  bool Load(QFile* file);
  bool Save(QFile* file) const;

  // A new sequence with the keys first..end-1 of every track of sequence
  // index, their times made relative to the key at first. False when the
  // source has no tracks or the animation is full. The range is clipped to
  // the keys each track has.
  bool ExtractSequence(int index, const char* name, int first, int end);

 private:
  int32_t sequenceCount;
  DAnimSequence* sequences[MAX_SEQUENCES];
  float frameTime;  // seconds
};
