// VDirectorCamera: one shot kind of the scene's television director (camera
// mode 3). Eight of them, kinds 0..7, stand on the director's rail; the
// good-shot director keeps the current one while it reports a good shot and
// otherwise activates others at random. Activation starts a shot with a
// fresh duration and fresh random choices; every 1 ms step the shot places
// its eye and look-at targets, which the camera's smoothers follow.
//
//   kind  shot                   duration
//   0     trackside, ahead       4 s (snaps onto its targets)
//   1     at road level          2.5 s
//   2     flying along           3 s
//   3     crossing               4 s
//   4     across the road        5 s (snaps)
//   5     fast orbit             2.5 s, eased progress
//   6     slow orbit             30 s (the only good shot of a standing car)
//   7     close orbit            30 s (the only good shot before the start)
//
// The car followed is the scene's focused car, else its local car. Random
// choices come from the graphics library's generator (marlRandom). World
// metres and seconds; the thread that steps the scene graph.
#pragma once

#include <dynel/presponsecurve.h>
#include <engine/session/vcamera.h>

class VDirectorCamera : public VCamera {
 public:
  // Bit of the camera flags: the smoothers sit on their targets each step.
  enum : uint32_t { SNAP = 0x400 };
  static constexpr int KINDS = 8;

  explicit VDirectorCamera(int variation);
  ~VDirectorCamera() override;

  void Integrate() override;
  void Switch() override;
  bool IsGoodShot() override;
  void Update() override;

  // Another shot kind (no caller in the programs): kind 5 gets a spring of
  // 150..229 and damping 20.
  void SetVariation(int v);
  // Takes the scene's focused (else local) car and its position.
  void UpdateCar();
  bool IsCloseShot() const { return variation >= 0 && variation <= 4; }
  bool IsStartShot() const { return variation == 7; }

  int GetVariation() const { return variation; }
  int GetBits() const { return bits; }
  // The shot's length (s) and its progress curve's value now (s).
  float GetDuration() const { return value; }
  float GetProgress() const { return curve.GetValue(time); }
  const PResponseCurve& GetCurve() const { return curve; }
  float GetStartDistance() const { return startDistance; }
  const DVector3& GetEyeTarget() const { return eyeTarget; }
  const DVector3& GetLookTarget() const { return lookTarget; }

 private:
  // Eye and look targets, field of view, up and shake of the shot now.
  bool ComputeShot();
  bool Road(float d, float f, DVector3* pos, DVector3* back) const;
  float SpeedFactor() const;

  int variation;
  int bits = 0;
  bool firstStep = true;
  PResponseCurve curve;
  float startDistance = 0;
  DVector3 carPosition;
  DVector3 lookTarget, eyeTarget;
};
