// VCarExhaust: the particle systems of one exhaust outlet of a car: the
// backfire flames and the exhaust smoke, held by the particle manager and
// animated by the scene graph. The car decides when the backfire runs and
// calls Update each simulation step while it does.
//
// The backfire alternates between emitting for `time` ms and resting for
// `timeout` ms of simulated time (car.ini "particles.backfire.time" and
// ".timeout"):
//
//   state      on Update (acc += t - last update)       next
//   emitting   acc > time:  acc = 0                      resting
//              else:        emit                         emitting
//   resting    acc > timeout: acc = 0, emit              emitting
//              else:        nothing                      resting
//
// Positions are car coordinates (m); the emitter works in world ones.
// Thread: the step's (the particle systems are plain memory).
#pragma once

#include <marl/dvector3.h>
#include <tessel/qstring.h>

class VParticleManager;
class VSceneCar;
class WorldParticleEmitter;

class VCarExhaust {
 public:
  enum State { EMITTING = 0, RESTING = 1 };

  // type: the car's backfire particle type ("backfire" when the manager
  // has no such type). particles: where the systems go (null: the
  // engine manager's).
  VCarExhaust(int index_, const DVector3& position_, const DVector3& direction_, const char* type,
              VSceneCar* car_, VParticleManager* particles = nullptr);
  ~VCarExhaust();
  VCarExhaust(const VCarExhaust&) = delete;
  VCarExhaust& operator=(const VCarExhaust&) = delete;

  // The backfire's emitting and resting times (ms).
  void SetTiming(int timeMs, int timeoutMs) {
    time = timeMs;
    timeout = timeoutMs;
  }
  // A new flame cycle: emitting from the next update on.
  void Restart() {
    started = false;
    accumulated = 0;
    state = EMITTING;
  }
  // One update at the manager's simulated time.
  void Update();
  // One update at simulated time t (ms); true when it emitted.
  bool Update(int t);
  // Removes both systems from the particle manager.
  void Destroy();

  WorldParticleEmitter* GetBackfire() const { return backfire; }
  WorldParticleEmitter* GetSmoke() const { return smoke; }
  State GetState() const { return state; }
  // Where the outlet is in the world for the car's body now.
  DVector3 WorldPosition() const;

 private:
  int index;
  DVector3 position, direction;
  WorldParticleEmitter* backfire = nullptr;
  WorldParticleEmitter* smoke = nullptr;
  VParticleManager* manager;
  VSceneCar* car;
  int time = 400, timeout = 400;
  int accumulated = 0;  // ms
  int lastUpdate = 0;   // ms
  bool started = false;
  State state = EMITTING;
};
