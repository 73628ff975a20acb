// VSMD: a point mass pulled towards a moving target by a spring and slowed
// by a damper, on a leash of at most maxdist metres. Cameras use it to make
// their points lag smoothly behind what they follow. Settings come from an
// ini tree under the owner's prefix. Used on the thread that steps its
// owner.
#pragma once

#include <marl/dvector3.h>

class QInfo;

class VSMD {
 public:
  // Target position and velocity (m, m/s) and three spare values.
  struct Target {
    DVector3 position;
    DVector3 velocity;
    float spare[3] = {};
  };

  VSMD(float mass, float k, float damping);
  ~VSMD();
  VSMD(const VSMD&) = delete;
  VSMD& operator=(const VSMD&) = delete;

  void Destroy();
  void Load(QInfo* info, const char* prefix);
  void Save(QInfo* info, const char* prefix) const;
  void SetTarget(const DVector3& pos, const DVector3* vel);
  void Reset(const DVector3& pos, const DVector3* vel);
  // dt in seconds.
  void Step(float dt);
  float GetLag() const;
  const Target* GetTarget() const { return target; }

  float mass;          // kg
  float k;             // N/m; 0 switches smoothing off
  float damping;       // N s/m
  float maxdist = 10;  // m; 0 switches smoothing off
  DVector3 position;
  DVector3 velocity;
  DVector3 spare;
  DVector3 force;  // last spring force

 private:
  Target* target;
};
