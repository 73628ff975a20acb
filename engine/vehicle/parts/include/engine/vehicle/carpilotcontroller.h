// CarPilotController: the driver figure's animation. The figure (the
// skinned model "pilot.body" with its ".anim" sequences) turns the steering
// wheel with the car and reaches for the gear lever when the gear changes:
//
//   steering  one sequence held at the time steering angle × time per
//             radian (time per radian = the sequence's length / the range
//             of steering it shows, "steer_range" in degrees)
//   shifting  the up or down sequence, per gear change: fade in, play
//             forward, play backward, fade out; a change during a shift
//             waits for it to end
//
// Keys under "pilot.body.model.animation": steer_seq, steer_range,
// shiftmode (0 sequences, 1 manual: not built), seq_up_seq, seq_down_seq,
// shiftspeed_factor, blendspeed_factor.
//
// Owned by the car; Update once per painted frame on the thread that
// updates the car (times are ms of simulated time).
#pragma once

#include <marl/danimmixer.h>

#include <cstdint>

class DAnimLayerTimeConstraint;
class DMatrix4;
class QInfo;
class VCarContext;
class VModel;
class VSteer;

class CarPilotController {
 public:
  enum : uint32_t {
    STEERING = 0x1,  // a steering sequence plays
    SHIFTING = 0x2,  // shift sequences play on gear changes
  };
  // The shift sequences' list: up, a spare (0), down.
  enum { SHIFT_UP = 0, SHIFT_DOWN = 2, SHIFT_SEQUENCES = 3 };

  CarPilotController() = default;
  CarPilotController(const CarPilotController&) = delete;
  CarPilotController& operator=(const CarPilotController&) = delete;

  // car: the clock and the gearbox; steer: the steering model (its angle
  // and lock); model: the driver figure; info: the car file. A model
  // without a skeleton or sequences gives up its animation (the car then
  // deletes the controller): false.
  bool Init(VCarContext* car_, VSteer* steer_, VModel* model_, const QInfo* info);
  // Per frame: shifts, the mixer advanced by the simulated time since the
  // last update (only with shift sequences), the steering time, the pose
  // on the skeleton and its bone matrices.
  void Update();
  // The figure's bones (debug view), m: where the figure is (null: the
  // current matrix). Needs the GL context current.
  void PaintSkeleton(const DMatrix4* m) const;

  uint32_t GetFlags() const { return flags; }
  int GetShiftMode() const { return shiftMode; }
  float GetTimePerRadian() const { return timePerRadian; }
  int GetSteeringLayer() const { return steeringLayer; }
  float GetSteeringTime() const;
  float GetShiftSpeed() const { return shiftSpeed; }
  float GetBlendSpeed() const { return blendSpeed; }
  int GetLastGear() const { return lastGear; }
  int GetShiftSequence(int i) const { return i >= 0 && i < SHIFT_SEQUENCES ? shiftSequences[i] : -1; }
  bool IsShifting() const;
  const DAnimMixer& GetMixer() const { return mixer; }

 private:
  uint32_t flags = 0;
  int shiftMode = -1;
  VCarContext* car = nullptr;
  VSteer* steer = nullptr;
  VModel* model = nullptr;
  DAnimMixer mixer;
  float timePerRadian = 0;
  int steeringLayer = -1;
  // The steering state's layer (owned by the mixer; it never finishes).
  DAnimLayerTimeConstraint* steeringConstraint = nullptr;
  float shiftSpeed = 1, blendSpeed = 1;
  int lastUpdate = 0;
  int lastGear = 0;
  int shiftSequences[SHIFT_SEQUENCES] = {-1, 0, -1};
};
