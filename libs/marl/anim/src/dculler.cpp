/*
 * Keeps six frustum planes and tests boxes against them. Update reads the matrices from OpenGL,
 * while SetFromMatrix takes a ready-made product; one of them must run before a test, and again
 * after the view changes.
 */
#include <marl/dculler.h>
#include <marl/dfrustum.h>

#include <GL/gl.h>

DCuller::DCuller() {
  for (int& s : cornerSel) s = 0;
}

void DCuller::Update() {
  glGetFloatv(GL_MODELVIEW_MATRIX, matModelView.m);
  glGetFloatv(GL_PROJECTION_MATRIX, matProjection.m);
  // Projection times modelview gives planes in the space before modelview, so boxes are tested
  // without being transformed.
  matCombined.Product(matProjection, matModelView);
  marlExtractFrustumPlanes(matCombined, plane, cornerSel);
}

void DCuller::SetFromMatrix(const DMatrix4& m) {
  if (&m != &matCombined) matCombined = m;
  marlExtractFrustumPlanes(matCombined, plane, cornerSel);
}

int DCuller::ClassifyBox(const DBox& box) const {
  return marlClassifyBox(plane, cornerSel, box);
}

bool DCuller::IsBoxVisible(const DBox& box) const {
  return marlIsBoxVisible(plane, cornerSel, box);
}

void DCuller::DbgPrint(const char* name) const {
  marlPrintFrustumPlanes("DCuller: [%s]\n", name, plane);
}
