/*
 * Gives the lag correction access to a scene car's own position, velocity and rotation, converting
 * between the car's nine matrix elements and a quaternion each time the rotation is read or
 * written.
 */
#include <engine/net/vlagscenecarbody.h>

#include <engine/session/vscenecar.h>
#include <marl/dmatrix3.h>

DVector3 VLagSceneCarBody::GetPosition() const {
  return car->position;
}

void VLagSceneCarBody::SetPosition(const DVector3& p) {
  car->position = p;
}

DQuaternion VLagSceneCarBody::GetRotation() const {
  DMatrix3 m;
  for (int i = 0; i < 9; i++) m.m[i] = car->rotation[i];
  DQuaternion q;
  q.FromMatrix3(m);
  return q;
}

void VLagSceneCarBody::SetRotation(const DQuaternion& q) {
  DMatrix3 m;
  m.FromQuaternion(q);
  for (int i = 0; i < 9; i++) car->rotation[i] = m.m[i];
}

void VLagSceneCarBody::SetVelocity(const DVector3& v) {
  car->velocity = v;
}
