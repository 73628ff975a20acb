// VWipers: up to three windscreen wipers and their modes. Off, Interval,
// Normal and Fast follow each other on the "wipers" control; a press in
// Fast asks the wipers to stop at the end of the stroke under way.
//
// A blade's angle is min + (max - min) × |sin t|, t = the ms since the
// cycle began × 0.002 (doubled in Fast): a sweep takes π / 0.002 ≈ 1571 ms.
// In Interval a blade makes one up stroke, drops back to its minimum at the
// turn and rests 1000 ms before the next stroke. Angles in degrees in the
// car file, radians in the state; times are ms of simulated time.
//
// The blades' models ("<prefix>.wiper<n>") load for wipers given a
// VModelCar; their nodes follow the body and the blade angle per frame.
#pragma once

#include <marl/dmatrix4.h>

#include <memory>

class QInfo;
class VCarContext;
class VModel;
class VModelCar;

class VWipers {
 public:
  enum Mode { OFF = 0, INTERVAL = 1, NORMAL = 2, FAST = 3 };
  static constexpr int MAX_WIPERS = 3;

  struct Wiper {
    float minAngle = 0, maxAngle = 180;  // degrees
    float xa = 20;                       // tilt, degrees
    float x = 0, y = 0, z = 0;           // car coordinates
    float angle = 0;                     // radians
    int direction = -1;                  // +1 up stroke, -1 down (at rest)
    // The blade's node matrix of the last update given the car's matrix.
    DMatrix4 matrix;
  };

  explicit VWipers(VCarContext* car_ = nullptr, VModelCar* models_ = nullptr);
  ~VWipers();

  // "<prefix>.count" (0; below 0 or above 3 warns and loads 3), then per
  // wiper x, y, z, xa, min_angle, max_angle.
  void Load(const QInfo* info, const char* prefix = "wipers");
  // Off → Interval → Normal → Fast → stop at the end of the stroke.
  void NextMode();
  // Per frame, at simulated time now (ms; the car's clock without one).
  // With the car's matrix (the body's rotation and position) each blade's
  // node takes it, moved to the blade's position, tilted by -xa about its x
  // axis and turned by the blade's angle about its z axis.
  void Update();
  void Update(int now);
  void Update(const DMatrix4& carMatrix);
  void Update(int now, const DMatrix4* carMatrix);
  VModel* GetModel(int i) const { return i >= 0 && i < MAX_WIPERS ? models[i].get() : nullptr; }
  static const char* GetModeName(int mode);

  int GetMode() const { return mode; }
  bool IsStopRequested() const { return stopRequest != 0; }
  int GetCount() const { return count; }
  const Wiper& GetWiper(int i) const { return wipers[i < 0 ? 0 : i >= MAX_WIPERS ? MAX_WIPERS - 1 : i]; }

 private:
  int Now() const;

  VCarContext* car;
  VModelCar* modelCar;
  std::unique_ptr<VModel> models[MAX_WIPERS];
  int mode = OFF;
  int stopRequest = 0;
  int count = 0;
  Wiper wipers[MAX_WIPERS];
  int cycleStart = 0;
  // In t units; 0 when no pause is under way.
  float pauseEnd = 0;
};
