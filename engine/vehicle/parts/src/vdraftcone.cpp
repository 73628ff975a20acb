/*
 * Describes the slipstream of a moving car as two flat triangles with their tips at the car, one
 * behind and one ahead, whose length and width grow in proportion to speed. Set fixes origin, axes
 * and speed; GetFactor and GetCone then work from these, so it must run again whenever the car
 * moves.
 */
#include <engine/vehicle/vdraftcone.h>

#include <marl/dgl.h>

#include <cmath>

#include "vpartkeys.h"

void VDraftCone::Load(const QInfo* info, const char* prefix) {
  VPartKeys keys(info, prefix);
  scaleLonRear = keys.Float("scale_lon_rear", 0.3f);
  scaleLatRear = keys.Float("scale_lat_rear", 0.1f);
  scaleLonFront = keys.Float("scale_lon_front", 0.06f);
  scaleLatFront = keys.Float("scale_lat_front", 0.02f);
}

void VDraftCone::Set(const DVector3& position, const DVector3& velocity) {
  origin = position;
  const float len2 = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
  speed = std::sqrt(len2);
  if (len2 > 0.00001f && std::isfinite(len2)) {
    // Points against the motion, so positive distances along it lie behind the car. Nearly at rest
    // the division would blow up, and a fixed axis is used.
    direction = DVector3(-velocity.x / speed, -velocity.y / speed, -velocity.z / speed);
  } else {
    direction = DVector3(0, 0, 1);
    if (!std::isfinite(speed)) speed = 0;
  }
  // side = direction × up
  side = DVector3(direction.y * up.z - direction.z * up.y, direction.z * up.x - direction.x * up.z,
                  direction.x * up.y - direction.y * up.x);
}

float VDraftCone::GetFactor(const DVector3& point) const {
  const DVector3 d(point.x - origin.x, point.y - origin.y, point.z - origin.z);
  const float along = direction.x * d.x + direction.y * d.y + direction.z * d.z;
  if (std::fabs(along) < 0.01f) return 1;
  const float a = along > 0 ? along : -along;
  const float length = speed * (along > 0 ? scaleLonRear : scaleLonFront);
  if (!(a <= length) || !(length > 0)) return 0;
  // The width grows from the tip. At speed 50 with the default rear scales the length is 15; 7.5
  // behind, the half width is 2.5, and a point 1 to the side gets (1 - 0.4) × (1 - 0.5) = 0.3.
  const float halfWidth = (a / length) * speed * (along > 0 ? scaleLatRear : scaleLatFront);
  const float lat = std::fabs(side.x * d.x + side.y * d.y + side.z * d.z);
  if (!(lat <= halfWidth) || !(halfWidth > 0)) return 0;
  return (1 - lat / halfWidth) * (1 - a / length);
}

float VDraftCone::Combine(float a, float b) {
  // Overlapping drafts add up but never exceed 1: 0.7 and 0.6 give 1.
  const float s = a + b;
  if (!(s > 0)) return 0;
  return s > 1 ? 1 : s;
}

void VDraftCone::GetCone(bool rear, DVector3 corners[3]) const {
  const float dir = rear ? 1.0f : -1.0f;
  const float length = speed * (rear ? scaleLonRear : scaleLonFront);
  const float half = speed * (rear ? scaleLatRear : scaleLatFront);
  const DVector3 end(origin.x + direction.x * length * dir, origin.y + direction.y * length * dir,
                     origin.z + direction.z * length * dir);
  corners[0] = origin;
  corners[1] = DVector3(end.x + side.x * half, end.y + side.y * half, end.z + side.z * half);
  corners[2] = DVector3(end.x - side.x * half, end.y - side.y * half, end.z - side.z * half);
}

void VDraftCone::Paint() const {
  const DGL& gl = DGL::Get();
  DVector3 cones[2][3];
  GetCone(true, cones[0]);
  GetCone(false, cones[1]);
  auto corners = [&](GLenum mode, float alpha) {
    gl.Color4f(1, 0, 1, alpha);
    for (const auto& c : cones) {
      gl.Begin(mode);
      for (const DVector3& p : c) gl.Vertex3f(p.x, p.y, p.z);
      gl.End();
    }
  };
  gl.PointSize(5);
  corners(GL_POINTS, 1);
  corners(GL_LINE_LOOP, 0.5f);
  corners(GL_TRIANGLES, 0.8f);
}
