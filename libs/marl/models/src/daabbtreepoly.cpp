/*
 * Holds a triangle as three pointers to coordinates it does not copy, averages them into a
 * centroid, and passes user to qfree when destroyed.
 */
#include <marl/daabbtreepoly.h>
#include <marl/dvector3.h>
#include <tessel/qalloc.h>

DAABBTreePoly::DAABBTreePoly(const float* v0, const float* v1, const float* v2)
    : next(nullptr), v{v0, v1, v2}, user(nullptr) {}

DAABBTreePoly::~DAABBTreePoly() {
  qfree(user);
}

void DAABBTreePoly::GetCentroid(DVector3* out) const {
  out->Set((v[0][0] + v[1][0] + v[2][0]) * 0.3333333f, (v[0][1] + v[1][1] + v[2][1]) * 0.3333333f,
           (v[0][2] + v[1][2] + v[2][2]) * 0.3333333f);
}
