/*
 * Paints an object by selecting a drawing surface, setting up its position, rotation and scale,
 * and calling PaintGeometry. A surface given to SetPaintSurface replaces the application's canvas
 * completely, even where its callbacks are null.
 */
#include <marl/dobject.h>
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qshell.h>

#include <GL/gl.h>

namespace {
const DPaintSurface* g_surface = nullptr;

// The application's current drawing surface: the back-buffer canvas
// window's canvas when it has one, else the shell window's.
QCanvas* AppCanvas() {
  if (!app) return nullptr;
  if (app->GetBC() && app->GetBC()->GetCanvas()) return app->GetBC()->GetCanvas();
  if (app->GetShell()) return app->GetShell()->GetCanvas();
  return nullptr;
}

void SelectSurface() {
  if (g_surface) {
    if (g_surface->select) g_surface->select();
  } else if (QCanvas* cv = AppCanvas()) {
    cv->Select();
  }
}

void Set3DSurface() {
  if (g_surface) {
    if (g_surface->set3D) g_surface->set3D();
  } else if (QCanvas* cv = AppCanvas()) {
    cv->Set3D();
  }
}
}  // namespace

// Only the pointer is kept, so the surface must outlive its use. Null returns to the application's
// canvas.
void DObject::SetPaintSurface(const DPaintSurface* surface) {
  g_surface = surface;
}

void DObject::Paint() {
  if (objectFlags & FLAG_HIDDEN) return;
  bool own = !(objectFlags & FLAG_NO_CONTEXT);
  if (own) SelectSurface();
  if (objectFlags & FLAG_NO_TRANSFORM) {
    PaintGeometry();
    return;
  }
  if (own) Set3DSurface();
  // OpenGL applies these to a vertex in reverse: scale, rotation about z, y, x, then translation.
  // The push and pop keep them from the next object.
  glPushMatrix();
  if (x != 0 || y != 0 || z != 0) glTranslatef(x, y, z);
  if (rx != 0) glRotatef(rx, 1, 0, 0);
  if (ry != 0) glRotatef(ry, 0, 1, 0);
  if (rz != 0) glRotatef(rz, 0, 0, 1);
  if (sx != 1 || sy != 1 || sz != 1) glScalef(sx, sy, sz);
  PaintGeometry();
  glPopMatrix();
}
