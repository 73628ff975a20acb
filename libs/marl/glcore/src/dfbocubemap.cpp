/*
 * Renders into the six faces of a cube map through one frame buffer and one depth buffer. Create
 * allocates the faces, attaches the first and clears them in turn; SelectFace then swaps which
 * face receives the colour. The GL texture name is shared between the base class, which deletes
 * it, and a DTexture that wraps it.
 */
#include <marl/dfbocubemap.h>
#include <marl/dgl.h>
#include <marl/dtexture.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>

DFBOCubeMap::DFBOCubeMap(int w, int h) : DFBOTexture(w, h, 0, 16), texture(new DTexture) {
  flags |= DEPTH;
  colorInternalFormat = GL_RGB8;
  colorFormat = GL_RGB;
  filter = GL_LINEAR;
}

DFBOCubeMap::~DFBOCubeMap() {
  // The GL texture is deleted by the frame-buffer part.
  texture->SetTextureID(0);
  // Without Create the texture never took its reference.
  if (texture->GetRefCount() == 0 || texture->Detach()) delete texture;
}

bool DFBOCubeMap::Create() {
  QGLContext* c = QGLContext::GetCurrent();
  if (!c || !c->HasFeature(QOpenGL::FRAMEBUFFER_OBJECT)) {
    qerr("DFBOTexture:Create(); OpenGL driver does not support GL_EXT_framebuffer_object");
    return false;
  }
  const DGL& gl = DGL::Get();
  gl.GenTextures(1, &colorTex[0]);
  gl.BindTexture(GL_TEXTURE_CUBE_MAP, colorTex[0]);
  texture->SetTextureID(colorTex[0]);
  texture->SetTarget(GL_TEXTURE_CUBE_MAP);
  texture->Attach();
  gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A cube map is complete only when its six faces have the same size and format. The null pointer
  // reserves storage with undefined contents, which the clears below fill.
  for (int face = 0; face < 6; face++)
    gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GLint(colorInternalFormat), width, height, 0,
                  colorFormat, GL_UNSIGNED_BYTE, nullptr);

  fbo = 0;
  gl.GenFramebuffersEXT(1, &fbo);
  gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
  gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
                             colorTex[0], 0);
  // One depth buffer serves the six faces, so depth left from one face must be cleared before the
  // next is drawn.
  if (flags & DEPTH) {
    gl.GenRenderbuffersEXT(1, &depthRb);
    gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRb);
    gl.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
    gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depthRb);
  }
  const GLenum status = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
    // Rendering the faces into an incomplete frame buffer draws nothing.
    qerr("DFBOCubeMap; frameBuffer status not complete (%s)", QGLFramebufferStatusText(status));
    BindNone();
    return false;
  }
  for (int face = 0; face < 6; face++) {
    SelectFace(face);
    // Face 3 is -Y and gets a dark blue-grey; the other faces get a light blue.
    if (face == 3)
      gl.ClearColor(0.2f, 0.2f, 0.3f, 1);
    else
      gl.ClearColor(0.68f, 0.757f, 0.875f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  BindNone();
  QGLCheckErrors("DFBOCubeMap ctor");
  return true;
}

// Changes the attachment of whichever frame buffer is bound, without binding this one, so the
// caller must have bound this target first.
void DFBOCubeMap::SelectFace(int face) {
  if (face < 0 || face > 5) {
    qwarn("DFBOCubeMap:SelectFace(%d) out of range 0..5", face);
    return;
  }
  DGL::Get().FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                     GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, colorTex[0], 0);
}
