/*
 * Fills a 3x3 matrix from a quaternion or a 4x4 matrix, multiplies it and prints it, with elements
 * addressed as (row, column) and vectors taken as columns.
 */
#include <marl/dmatrix3.h>
#include <marl/dmatrix4.h>
#include <marl/dquaternion.h>
#include <tessel/qdebug.h>

void DMatrix3::FromQuaternion(const DQuaternion& q) {
  FromQuaternionNorm(q, 1.0f);
}

// n is the squared length of q and must not be zero; dividing by it removes q's scale. For q = (2,
// 0, 0, 2), n = 8 gives s = 0.25 and a first row of 0, -1, 0: 90 degrees about z.
void DMatrix3::FromQuaternionNorm(const DQuaternion& q, float n) {
  float s = 2.0f / n;
  float w = q.w, x = q.x, y = q.y, z = q.z;
  At(0, 0) = 1 - s * (y * y + z * z);
  At(0, 1) = s * (x * y - w * z);
  At(0, 2) = s * (x * z + w * y);
  At(1, 0) = s * (x * y + w * z);
  At(1, 1) = 1 - s * (x * x + z * z);
  At(1, 2) = s * (y * z - w * x);
  At(2, 0) = s * (x * z - w * y);
  At(2, 1) = s * (y * z + w * x);
  At(2, 2) = 1 - s * (x * x + y * y);
}

void DMatrix3::FromMatrix4(const DMatrix4& m4) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) At(r, c) = m4.At(r, c);
}

void DMatrix3::Multiply(const DMatrix3& mat) {
  // The loops still read this matrix, and mat may be the same object, so the product is finished
  // in t first.
  float t[9];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      t[3 * r + c] = At(r, 0) * mat.At(0, c) + At(r, 1) * mat.At(1, c) + At(r, 2) * mat.At(2, c);
  for (int i = 0; i < 9; i++) m[i] = t[i];
}

void DMatrix3::DbgPrint(const char* name) const {
  qdbg(" ___ [DMatrix3 %s] ___\n", name ? name : "");
  // The rows carry no line break: the three follow each other on one line.
  for (int r = 0; r < 3; r++) qdbg(" | %8.3f %8.3f %8.3f |", At(r, 0), At(r, 1), At(r, 2));
}
