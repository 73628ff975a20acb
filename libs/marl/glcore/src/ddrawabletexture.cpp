#include <marl/ddrawabletexture.h>
#include <marl/dgl.h>
#include <tessel/qdrawable.h>
#include <tessel/qglcontext.h>
#include <tessel/qos.h>

DDrawableTexture::DDrawableTexture(QDrawable* d) : drawable(d) {
  const int w = d ? d->GetWidth() : 1, h = d ? d->GetHeight() : 1;
  SetSize(QNearestPowerOf2(w), QNearestPowerOf2(h));
  CreateTexture();
}

void DDrawableTexture::Grab(bool front) {
  if (!drawable) return;
  Select();
  const DGL& gl = DGL::Get();
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // A pack row length left at 1024 would skew every later read of pixels
  // (screenshots); the copy below does not use it.
  gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_PACK_SKIP_ROWS, 0);
  gl.PixelStorei(GL_PACK_SKIP_PIXELS, 0);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.Disable(GL_BLEND);
  // The context maps the front buffer to the back buffer on this platform.
  QGLContext* c = QGLContext::GetCurrent();
  if (c)
    c->SetReadBuffer(front ? GL_FRONT : GL_BACK);
  else
    gl.ReadBuffer(front ? GL_FRONT : GL_BACK);
  // The copy goes into the lower-left corner, clipped to the texture.
  int w = drawable->GetWidth(), h = drawable->GetHeight();
  if (w > width) w = width;
  if (h > height) h = height;
  gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
  if (c)
    c->SetReadBuffer(GL_BACK);
  else
    gl.ReadBuffer(GL_BACK);
}
