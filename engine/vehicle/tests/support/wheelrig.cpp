/*
 * Drives one VWheel and one VSuspension under a corner of a body. FlatGround answers the wheel's
 * questions about body motion and road, and QuarterCar feeds the suspension and tyre forces back
 * into FlatGround's body position and velocity. Load comes before Step, since it reads the parts,
 * resets them and sets the body height.
 */
#include "wheelrig.h"

#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtrack.h>
#include <tessel/qinfo.h>

#include <cmath>

#include "../tyresets.h"

namespace standin {

DVector3 FlatGround::GetBodyVelocityAt(const DVector3& p) const {
  const DVector3& w = bodyOmega;
  return bodyVelocity + DVector3(w.y * p.z - w.z * p.y, w.z * p.x - w.x * p.z, w.x * p.y - w.y * p.x);
}

float FlatGround::GetBodySpeedSquared() const {
  return bodyVelocity.x * bodyVelocity.x + bodyVelocity.y * bodyVelocity.y + bodyVelocity.z * bodyVelocity.z;
}

bool FlatGround::QuerySurface(const DVector3& origin, const DVector3& direction, VSurfaceInfo* info) const {
  queries++;
  if (track) {
    track->GetSurfaceInfo(origin, direction, info);
    return true;
  }
  if (!hasRoad) return false;
  // The plane n·(p - (0, groundY, 0)) = 0 along the segment.
  const DVector3& n = groundNormal;
  const float den = n.x * direction.x + n.y * direction.y + n.z * direction.z;
  // t is the fraction of direction at which the plane is met: from y=0.5 with direction (0, -1, 0)
  // and groundY 0, den is -1 and t is 0.5. A ray parallel to the plane gets -1 and counts as a
  // miss, which reports the end of the segment and still returns true.
  const float t =
      std::fabs(den) > 1e-12f ? -(n.x * origin.x + n.y * (origin.y - groundY) + n.z * origin.z) / den : -1.0f;
  if (t >= 0 && t <= 1) {
    info->x = origin.x + direction.x * t;
    info->y = origin.y + direction.y * t;
    info->z = origin.z + direction.z * t;
    info->normal[0] = n.x;
    info->normal[1] = n.y;
    info->normal[2] = n.z;
    info->surface = surfaceType;
    info->grip = 1;
  } else {
    info->x = origin.x + direction.x;
    info->y = origin.y + direction.y;
    info->z = origin.z + direction.z;
    info->distance = 1;
    info->surface = surfaceType;
  }
  return true;
}

std::string QuarterCar::DefaultIni(const std::string& extraSusp, const std::string& extraWheel) {
  // The extra keys come first: the first of two equal keys counts.
  return "susp0\n{\n" + extraSusp +
         "x=0.75\ny=0.3\nz=1.3\nrestlen=0.35\nminlen=0.2\nmaxlen=0.45\nk=40000\n"
         "bump_rate=3000\nrebound_rate=4000\n}\n"
         "wheel0\n{\n" +
         extraWheel + "radius=0.3\ntire_rate=200000\ntire_damping=2000\n}\n";
}

QuarterCar::QuarterCar() {
  car.settings.simpleSuspLiveRateSlope = false;
  car.settings.moveCG = false;
  car.wheelCount = 1;
  wheel.SetIndex(0);
  wheel.SetSuspension(&suspension);
  suspension.SetWheel(&wheel);
}

void QuarterCar::Load(const std::string& iniText, bool onGround) {
  QInfo info("car.ini", QInfo::QUIET);
  info.ReadText(iniText.data(), iniText.size());
  Load(&info, onGround);
}

void QuarterCar::Load(QInfo* info, bool onGround) {
  suspension.Load(info, "susp0");
  wheel.Load(info, "wheel0");
  // Set after wheel.Load, so that loading cannot overwrite it; a wheel0.pacejka block in the tree
  // keeps its own coefficients.
  if (classicTyre && !info->PathExists("wheel0.pacejka")) SetClassicSet(wheel.tire);
  suspension.Reset();
  wheel.Reset();
  if (onGround) PlaceAbove(0);
}

void QuarterCar::PlaceAbove(float gap) {
  // Lowest point of the wheel in car coordinates. With the centre at y=0 and a radius of 0.3 it is
  // -0.3, so on a road at 0 a gap of 0.1 puts the body at y=0.4. It reads wheel.centre, which is
  // why Load resets the wheel first.
  const float contactY = wheel.centre.y - wheel.radius;
  ground.bodyPosition.y = ground.groundY + gap - contactY;
}

void QuarterCar::Step() {
  suspension.ClearForces();
  wheel.PreStep();
  suspension.CalcForces();
  wheel.CalcForces();
  wheel.CalcWheelAccelerations();
  // The body's answer: the suspension holds it up, the tyre pushes it along.
  const float bodyForceY = suspension.GetBodyForce().y - cornerMass * ground.environment.gravity;
  const float bodyForceZ = wheel.forceCar.z;
  wheel.Integrate();
  // A body that is not free keeps the velocity a test gave it while its position stands still, so
  // the wheel can roll at a constant speed in place. When free, the velocity is updated first and
  // the position then uses the new value.
  if (bodyFree) {
    ground.bodyVelocity.y += bodyForceY / cornerMass * 0.001f;
    ground.bodyPosition.y += ground.bodyVelocity.y * 0.001f;
    if (moveAlong) {
      ground.bodyVelocity.z += bodyForceZ / cornerMass * 0.001f;
      ground.bodyPosition.z += ground.bodyVelocity.z * 0.001f;
    }
  }
  // car.steps is not advanced here, so car.GetStepFlags() returns 7 on every step as long as steps
  // stays 0.
  car.simTime++;
}

}  // namespace standin
