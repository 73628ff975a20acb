/*
 * Draws an object through an optional paint surface shared by all objects, placing it with its own
 * transform around PaintGeometry.
 */
#include <marl/dobject.h>

#include <GL/gl.h>

namespace {
const DPaintSurface* gSurface = nullptr;
}

void DObject::SetPaintSurface(const DPaintSurface* surface) {
  gSurface = surface;
}

void DObject::Paint() {
  if (objectFlags & FLAG_HIDDEN) return;
  bool own = !(objectFlags & FLAG_NO_CONTEXT);
  if (own && gSurface && gSurface->select) gSurface->select();
  if (objectFlags & FLAG_NO_TRANSFORM) {
    PaintGeometry();
    return;
  }
  if (own && gSurface && gSurface->set3D) gSurface->set3D();
  // OpenGL applies the last call to vertices first: scale, then rotation about z, y and x, then
  // translation. The push and pop keep this from leaking into later drawing.
  glPushMatrix();
  if (x != 0 || y != 0 || z != 0) glTranslatef(x, y, z);
  if (rx != 0) glRotatef(rx, 1, 0, 0);
  if (ry != 0) glRotatef(ry, 0, 1, 0);
  if (rz != 0) glRotatef(rz, 0, 0, 1);
  if (sx != 1 || sy != 1 || sz != 1) glScalef(sx, sy, sz);
  PaintGeometry();
  glPopMatrix();
}
