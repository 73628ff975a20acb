// VLagSceneCarBody: the lag correction's body over a scene car's own
// fields (position, rotation matrix, velocity): a car that is moved by hand
// (the racing host's stand-in cars, tests). It has no mass, so the
// correcting force and torque are nothing; the place is set directly.
//
// Same thread as the correction it serves.
#pragma once

#include <engine/net/vlagcorrection.h>

class VSceneCar;

class VLagSceneCarBody : public VLagBody {
 public:
  explicit VLagSceneCarBody(VSceneCar* car_) : car(car_) {}
  DVector3 GetPosition() const override;
  void SetPosition(const DVector3& p) override;
  DQuaternion GetRotation() const override;
  void SetRotation(const DQuaternion& q) override;
  void SetVelocity(const DVector3& v) override;

 private:
  VSceneCar* car;
};
