/*
 * Draws the outline of an axis-aligned box in yellow with immediate-mode OpenGL, without lighting
 * or blending.
 */
#include <marl/dboundingbox.h>

#include <GL/gl.h>

void DBoundingBox::PaintGeometry() {
  const float x0 = box.min.x, y0 = box.min.y, z0 = box.min.z;
  const float x1 = box.max.x, y1 = box.max.y, z1 = box.max.z;
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glColor3f(1, 1, 0);
  glBegin(GL_LINE_STRIP);
  glVertex3f(x0, y0, z0);
  glVertex3f(x1, y0, z0);
  glVertex3f(x1, y1, z0);
  glVertex3f(x0, y1, z0);
  glVertex3f(x0, y0, z0);
  glVertex3f(x0, y0, z1);
  glVertex3f(x0, y1, z1);
  glVertex3f(x1, y1, z1);
  glVertex3f(x1, y0, z1);
  glVertex3f(x1, y0, z0);
  glEnd();
  // The strip covers nine of the twelve edges; these pairs add two along z at y1 and one along x
  // at y0, z1.
  glBegin(GL_LINES);
  glVertex3f(x0, y1, z0);
  glVertex3f(x0, y1, z1);
  glVertex3f(x1, y1, z0);
  glVertex3f(x1, y1, z1);
  glVertex3f(x0, y0, z1);
  glVertex3f(x1, y0, z1);
  glEnd();
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
}
