// The inverse of the bilinear map of a quadrilateral patch in the x-z plane:
// the two patch parameters of a point (the track's surface lookup).
#pragma once

class DVector3;

// Finds u and v in [0, 1] with
//   p = q0 + u (q1 - q0) + v (q2 - q0) + u v (q0 - q1 - q2 + q3)
// on the x and z coordinates only (y is ignored); q3 is the corner opposite
// q0. False, with u and v untouched, for a quadrilateral without area and
// for a point outside the patch. Every convex patch works, parallelograms
// included.
bool DQuadInverseBilinear(const DVector3& p, const DVector3& q0, const DVector3& q1, const DVector3& q2,
                          const DVector3& q3, float* u, float* v);
