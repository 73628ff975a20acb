/*
 * Handles the texture and 2-D set-up shared by the display aids. A caller keeps a texture pointer
 * that starts as null, fills or refreshes it through ToTexture and gives it up through Release.
 */
#include "displaypaint.h"

#include <marl/dbitmaptexture.h>
#include <marl/dgl.h>
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qglcontext.h>
#include <tessel/qshell.h>

namespace displaypaint {

void ToTexture(DBitMapTexture** texture, const QBitMap* bitmap, const Upload& how) {
  if (!bitmap || !QGLContext::GetCurrent()) return;
  // Size, mipmaps and compression are settled on the first upload; later calls reload the pixels
  // and set wrap and filters again.
  const bool made = !*texture;
  if (made) {
    DBitMapTexture* t = new DBitMapTexture();
    t->EnableMipmap(false);
    if (how.noCompression) t->DisableCompression();
    t->SetSize(bitmap->GetWidth(), bitmap->GetHeight());
    *texture = t;
  }
  // Making the GL texture takes the holder's reference; the texture is
  // attached here only when the upload did not make it, so that Release
  // deletes it either way.
  (*texture)->FromBitMap(bitmap);
  if (made && (*texture)->GetRefCount() == 0) (*texture)->Attach();
  (*texture)->SetWrap(how.wrapS, how.wrapT, how.wrapR, GL_REPEAT);
  if (how.linear) {
    (*texture)->SetMinFilter(GL_LINEAR);
    (*texture)->SetMagFilter(GL_LINEAR);
  }
}

void Release(DBitMapTexture** texture) {
  // Detach answers true when the last reference is gone, and then the texture is deleted. The
  // pointer is cleared either way, so a second Release does nothing.
  if (*texture && (*texture)->Detach()) delete *texture;
  *texture = nullptr;
}

void ShellSize(int* width, int* height) {
  *width = *height = 0;
  if (app && app->GetShell()) {
    *width = app->GetShell()->GetWidth();
    *height = app->GetShell()->GetHeight();
  }
}

// Lighting, fog and depth test stay off afterwards; code drawing in 3-D next must set what it
// needs.
QCanvas* Begin2D() {
  const DGL& gl = DGL::Get();
  QCanvas* cv = (app && app->GetShell()) ? app->GetShell()->GetCanvas() : nullptr;
  if (cv) {
    cv->Set2D();
  } else {
    GLint vp[4] = {0, 0, 0, 0};
    gl.GetIntegerv(GL_VIEWPORT, vp);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // One unit per viewport pixel, with the origin at the bottom left.
    gl.Ortho(0, vp[2], 0, vp[3], -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
  }
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_FOG);
  gl.Disable(GL_DEPTH_TEST);
  return cv;
}

}  // namespace displaypaint
