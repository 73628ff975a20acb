// Helpers of the plug-in exchanges (VInternalPhysics, VPartialPhysics, the
// car's state records): vectors and quaternions into record floats, and the
// console lines of the debug dumps.
#pragma once

#include <marl/dquaternion.h>
#include <marl/dvector3.h>

class VCar;
class qstring;

// x, y, z into dst[0..2].
inline void StoreVector(float* dst, const DVector3& v) {
  dst[0] = v.x;
  dst[1] = v.y;
  dst[2] = v.z;
}

// w, x, y, z into dst[0..3].
inline void StoreQuaternion(float* dst, const DQuaternion& q) {
  dst[0] = q.w;
  dst[1] = q.x;
  dst[2] = q.y;
  dst[3] = q.z;
}

// One formatted line on the car's console, or appended to `text` when given
// (a line longer than 1,100 characters is cut).
void PluginPrint(const VCar* car, qstring* text, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
