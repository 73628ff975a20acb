#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qdraw.h>
#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <GL/gl.h>

QDraw::QDraw(QWindow* parent_, int x, int y, int width, int height, PaintProc paint, void* user)
    : QWindow(parent_, x, y, width, height), paintProc(paint), userData(user) {
  MakeRealX();
  eventMask = 7;
}

void QDraw::Paint(QRect*) {
  if (paintProc) paintProc(this, userData);
}

void QDraw::Swap() {
  if (QXWindow* x = GetQXWindow()) x->Swap();
}

void QDraw::SetPaintProc(PaintProc paint, void* user) {
  paintProc = paint;
  userData = user;
}

bool QDraw::Screenshot(const char* fileName) {
  if (!cv || rect.wid <= 0 || rect.hgt <= 0) return false;
  QBitMap bm(32, rect.wid, rect.hgt);
  if (!bm.GetBuffer()) return false;
  QGLContext* gl = cv->GetGLContext();
  int vx = 0, vy = 0, vw = 0, vh = 0;
  if (gl) gl->GetViewport(&vx, &vy, &vw, &vh);
  cv->Select();
  // The program's OpenGL state stays as it was: a screenshot can be taken
  // in the middle of its frame.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (gl) gl->SetReadBuffer(GL_FRONT);
  // The whole window: its place in the OS window is the canvas's offset,
  // which the read adds to the bitmap position as well.
  cv->ReadPixels(&bm, 0, 0, rect.wid, rect.hgt, -cv->GetOffsetX(), -cv->GetOffsetY());
  if (gl) gl->SetReadBuffer(GL_BACK);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  if (gl && vw > 0) gl->SetViewport(vx, vy, vw, vh);
  uint8_t* p = bm.GetBuffer();
  for (int n = rect.wid * rect.hgt; n > 0; n--, p += 4) p[3] = 255;
  return bm.Write(fileName, QBitMap::FORMAT_TGA32, 80);
}
