// VAnimatedAniBone: a skinned movable object that plays the sequences of its
// skeletal animation (kind 4) on the commands "stop", "play <n>" and
// "playloop <n>" (the number from the sixth or tenth character on).
#pragma once

#include <engine/track/vanimated.h>

class DAnimMixer;

class VAnimatedAniBone : public VAnimated {
 public:
  explicit VAnimatedAniBone(const char* name_) : VAnimated(name_) {}
  ~VAnimatedAniBone() override;
  int GetType() const override { return 4; }
  void Update(const int* deltaMs) override;
  void PaintDebug(const QColor* colour) override;
  void Command(const qstring& text) override;
  void Reset() override;
  bool AttachModel(VTrackModel* model_, const DVector3* position_) override;
  // Also needs a model of fewer than two pieces, with a skeleton, a skin and
  // sequences.
  bool LoadOffsets(QInfo& info, const char* prefix, const char* name_) override;

  DAnimMixer* GetMixer() const { return mixer; }
  bool IsPlaying() const { return playing; }

 private:
  void NewMixer();
  void Stop();
  // Plays sequence index (when it exists) repeats times (-1: for ever).
  void PlaySequence(int index, int repeats);

  DAnimMixer* mixer = nullptr;
  bool playing = false;
};
