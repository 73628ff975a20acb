/*
 * Derives six planes from a combined projection and view matrix and tests boxes and spheres
 * against them. The planes point inwards, so a negative distance means outside.
 * marlExtractFrustumPlanes fills a corner selector beside each plane, and the box tests need both
 * arrays from the same extraction. The free functions work on arrays passed in, which lets DCuller
 * share them, while DFrustum adds its own matrices, an offset and drawing.
 */
#include <marl/dfrustum.h>
#include <tessel/qdebug.h>

#include <GL/gl.h>

#include <cmath>

void marlExtractFrustumPlanes(const DMatrix4& m, DPlane3* planes, int* sel) {
  // Mathematical rows of the combined matrix.
  float r[4][4];
  for (int i = 0; i < 4; i++)
    for (int c = 0; c < 4; c++) r[i][c] = m.At(i, c);
  // right, left, bottom, top, far, near
  static const int row[6] = {0, 0, 1, 1, 2, 2};
  static const float sign[6] = {-1, 1, 1, -1, -1, 1};
  for (int p = 0; p < 6; p++) {
    float v[4];
    // A clip-space point is inside when x, y and z lie between -w and w, so each plane is row 3
    // plus or minus another row; w - x >= 0, for example, is the right plane.
    for (int c = 0; c < 4; c++) v[c] = r[3][c] + sign[p] * r[row[p]][c];
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Unit normals make the distances true lengths, which ClassifySphere needs for its comparison
    // with a radius.
    if (len > 0)
      for (float& f : v) f /= len;
    planes[p].normal.Set(v[0], v[1], v[2]);
    planes[p].distance = v[3];
    // Bits 0, 1 and 2 mark a positive x, y and z of the normal: (0.6, -0.8, 0) gives 1, and the
    // opposite corner is 7 - 1 = 6.
    sel[p] = (v[0] > 0 ? 1 : 0) + (v[1] > 0 ? 2 : 0) + (v[2] > 0 ? 4 : 0);
  }
}

int marlClassifyBox(const DPlane3* planes, const int* sel, const DBox& box) {
  bool crossed = false;
  DVector3 c;
  for (int p = 0; p < 6; p++) {
    box.GetCorner(sel[p], &c);
    // The selected corner reaches furthest along the normal, so if it is outside, the whole box
    // is. The opposite corner then tells a box cut by the plane (0) from one on the inner side of
    // all six (1).
    if (planes[p].Distance(c) < 0) return -1;
    box.GetCorner(7 - sel[p], &c);
    if (planes[p].Distance(c) < 0) crossed = true;
  }
  return crossed ? 0 : 1;
}

bool marlIsBoxVisible(const DPlane3* planes, const int* sel, const DBox& box) {
  DVector3 c;
  for (int p = 0; p < 6; p++) {
    box.GetCorner(sel[p], &c);
    if (planes[p].normal.Dot(c) < -planes[p].distance) return false;
    box.GetCorner(7 - sel[p], &c);
    if (planes[p].normal.Dot(c) < -planes[p].distance) return true;
  }
  return true;
}

DFrustum::DFrustum() {
  for (int& s : cornerSel) s = 0;
}

void DFrustum::SetFromMatrix(const DMatrix4& m) {
  if (&m != &matCombined) matCombined = m;
  marlExtractFrustumPlanes(matCombined, plane, cornerSel);
}

void DFrustum::SetFromGL() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The planes are taken as if offset were subtracted from every point, so the tests expect
  // coordinates that still include it. Push and pop preserve the caller's modelview matrix, but
  // the matrix mode stays GL_MODELVIEW.
  glTranslatef(-offset.x, -offset.y, -offset.z);
  glGetFloatv(GL_MODELVIEW_MATRIX, matModelView.m);
  glPopMatrix();
  glGetFloatv(GL_PROJECTION_MATRIX, matProjection.m);
  matCombined.Product(matProjection, matModelView);
  marlExtractFrustumPlanes(matCombined, plane, cornerSel);
}

int DFrustum::ClassifySphere(const DVector3& centre, float radius) const {
  // Touching from outside counts as outside: radius 2 at distance -2 returns -1. A sphere wholly
  // inside gives 0, the same as one that is cut.
  for (const DPlane3& p : plane)
    if (p.Distance(centre) <= -radius) return -1;
  return 0;
}

int DFrustum::ClassifyBox(const DBox& box) const {
  return marlClassifyBox(plane, cornerSel, box);
}

bool DFrustum::IsBoxVisible(const DBox& box) const {
  return marlIsBoxVisible(plane, cornerSel, box);
}

void DFrustum::Paint() const {
  // A fixed volume: half-angles 40 degrees across and 8 degrees up, from
  // z = 0.1 to z = 10, taken through the combined matrix.
  const float ax = std::tan(0.6981316804885864f), ay = std::tan(0.13962633907794952f);
  DVector3 n[4], f[4];
  const float sx[4] = {-1, 1, -1, 1}, sy[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; i++) {
    matCombined.TransformProjected(DVector3(sx[i] * 0.1f * ax, sy[i] * 0.1f * ay, 0.1f), &n[i]);
    matCombined.TransformProjected(DVector3(sx[i] * 10 * ax, sy[i] * 10 * ay, 10), &f[i]);
  }
  // Corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
  static const int edge[4][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}};
  // GL_LINES takes vertices in pairs: four near edges, four joining edges and four far edges make
  // 12 lines. Before the transform the far corners lie at about x = +-8.39 and y = +-1.41.
  glBegin(GL_LINES);
  for (const auto& e : edge) {
    glVertex3f(n[e[0]].x, n[e[0]].y, n[e[0]].z);
    glVertex3f(n[e[1]].x, n[e[1]].y, n[e[1]].z);
  }
  for (int i = 0; i < 4; i++) {
    glVertex3f(n[i].x, n[i].y, n[i].z);
    glVertex3f(f[i].x, f[i].y, f[i].z);
  }
  for (const auto& e : edge) {
    glVertex3f(f[e[0]].x, f[e[0]].y, f[e[0]].z);
    glVertex3f(f[e[1]].x, f[e[1]].y, f[e[1]].z);
  }
  glEnd();
}

int DFrustum::ClassifyPoint(const DVector3&) const {
  qwarn("DFrustum:ClassifyPoint() nyi");
  return 1;
}

void marlPrintFrustumPlanes(const char* header, const char* name, const DPlane3* planes) {
  // header serves as the format string, so it must hold exactly one %s.
  qdbg(header, name ? name : "");
  // Printed in the order right, left, top, bottom, far, near.
  static const int order[6] = {0, 1, 3, 2, 4, 5};
  static const char* const names[6] = {"right", "left", "top", "bottom", "far", "near"};
  for (int i = 0; i < 6; i++) {
    qdbg("  ");
    planes[order[i]].DbgPrint(names[i]);
  }
}

void DFrustum::DbgPrint(const char* name) const {
  marlPrintFrustumPlanes("DFrustum: [%s]\n", name, plane);
}
