/*
 * Sets the GL state for one extra material layer, drawn as a pass over what is already on screen.
 */
#include <marl/dgl.h>
#include <marl/dmateriallayer.h>
#include <marl/dtexture.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>

bool DMaterialLayer::Prepare() {
  const DGL& gl = DGL::Get();
  if (texture) texture->Select();
  if (texGenMode == TEXGEN_SPHERE_MAP) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    gl.Enable(GL_TEXTURE_GEN_S);
    gl.Enable(GL_TEXTURE_GEN_T);
  }
  QGLContext* c = QGLContext::GetCurrent();
  if (c && c->HasFeature(QOpenGL::BLEND_COLOR) && qglBlendColor) {
    // The result is layer * f + screen * (1 - f): a blendFactor of 0.25 mixes a quarter of the
    // layer with three quarters of the picture.
    gl.BlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR);
    qglBlendColor(blendFactor, blendFactor, blendFactor, blendFactor);
    gl.Enable(GL_BLEND);
    if (c->HasFeature(QOpenGL::TEXTURE_ENV_ADD)) gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
  }
  return true;
}
