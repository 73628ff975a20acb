// QOpenGL: the extension table of one OpenGL context: the driver's vendor,
// renderer and version, feature flags set from the extension string, and the
// entry points the renderer reaches through it. Only drawing code includes
// this header (it pulls in the GL headers).
//
// The entry points are process-wide (shared by all contexts) and named with
// a "qgl" prefix so they never collide with the system library's symbols. An
// entry point that does not resolve stays null: test the flag (or the
// pointer) before calling.
#pragma once

#include <tessel/qstring.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

// Core 1.3 function without a pointer type in the system headers.
typedef void(APIENTRYP QPFNGLMULTITEXCOORD3FPROC)(GLenum target, GLfloat s, GLfloat t, GLfloat r);

class QOpenGL {
 public:
  enum Feature : uint32_t {
    MULTITEXTURE = 0x1,
    TEXTURE_ENV_ADD = 0x2,
    TEXTURE_ENV_COMBINE = 0x4,
    BLEND_COLOR = 0x8,
    SEPARATE_SPECULAR_COLOR = 0x10,
    TEXTURE_FILTER_ANISOTROPIC = 0x20,
    FOG_DISTANCE = 0x40,
    TEXTURE_ENV_DOT3 = 0x80,
    VERTEX_BUFFER_OBJECT = 0x100,
    TEXTURE_COMPRESSION = 0x200,
    TEXTURE_LOD_BIAS = 0x400,
    FRAMEBUFFER_OBJECT = 0x800,
    FRAMEBUFFER_MULTISAMPLE = 0x1000,
    FRAMEBUFFER_BLIT = 0x2000,
    PACKED_DEPTH_STENCIL = 0x4000,
    FRAMEBUFFER_MULTISAMPLE_COVERAGE = 0x8000,
    GEOMETRY_SHADER4 = 0x10000,
  };

  uint32_t flags;
  bool setupDone;
  qstring vendor, renderer, version;

  QOpenGL();

  // Once per table: clears the flags, tests every extension and fetches the
  // entry points. Needs the table's context to be current.
  void Setup();
  // Re-reads vendor, renderer and version, then looks name up as a whole
  // word of the extension string. Empty names and names with a space are
  // refused without reading the extension string.
  bool IsExtensionSupported(const char* name);
  bool HasFeature(uint32_t flag) const { return (flags & flag) != 0; }

  // Whether a version string asks for the OpenGL 2 entry points (its first
  // character is above '1').
  static bool VersionHasGL2(const char* version);

  // Where the table reads the driver's strings and entry points: the
  // current context through the gl layer, unless a test puts a stand-in
  // driver in its place (null restores the real one).
  struct Driver {
    const char* (*extensions)();  // null when there is no context
    const char* (*vendor)();
    const char* (*renderer)();
    const char* (*version)();
    void* (*getProc)(const char* name);
  };
  static void SetDriver(const Driver* driver);
};

// Entry points (see the table in qopengl.cpp for what fetches each).
extern PFNGLACTIVETEXTUREARBPROC qglActiveTextureARB;
extern PFNGLCLIENTACTIVETEXTUREARBPROC qglClientActiveTextureARB;
extern PFNGLBLENDCOLORPROC qglBlendColor;
extern PFNGLBINDBUFFERARBPROC qglBindBufferARB;
extern PFNGLDELETEBUFFERSARBPROC qglDeleteBuffersARB;
extern PFNGLGENBUFFERSARBPROC qglGenBuffersARB;
extern PFNGLISBUFFERARBPROC qglIsBufferARB;
extern PFNGLBUFFERDATAARBPROC qglBufferDataARB;
extern PFNGLBUFFERSUBDATAARBPROC qglBufferSubDataARB;
extern PFNGLGETBUFFERSUBDATAARBPROC qglGetBufferSubDataARB;
extern PFNGLMAPBUFFERARBPROC qglMapBufferARB;
extern PFNGLUNMAPBUFFERARBPROC qglUnmapBufferARB;
extern PFNGLGETBUFFERPARAMETERIVARBPROC qglGetBufferParameterivARB;
extern PFNGLGETBUFFERPOINTERVARBPROC qglGetBufferPointervARB;
extern PFNGLGENFRAMEBUFFERSEXTPROC qglGenFramebuffersEXT;
extern PFNGLBINDFRAMEBUFFEREXTPROC qglBindFramebufferEXT;
extern PFNGLGENRENDERBUFFERSEXTPROC qglGenRenderbuffersEXT;
extern PFNGLBINDRENDERBUFFEREXTPROC qglBindRenderbufferEXT;
extern PFNGLRENDERBUFFERSTORAGEEXTPROC qglRenderbufferStorageEXT;
extern PFNGLFRAMEBUFFERTEXTURE2DEXTPROC qglFramebufferTexture2DEXT;
extern PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC qglFramebufferRenderbufferEXT;
extern PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC qglCheckFramebufferStatusEXT;
extern PFNGLDELETEFRAMEBUFFERSEXTPROC qglDeleteFramebuffersEXT;
extern PFNGLDELETERENDERBUFFERSEXTPROC qglDeleteRenderbuffersEXT;
extern PFNGLGENERATEMIPMAPEXTPROC qglGenerateMipmapEXT;
extern PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC qglRenderbufferStorageMultisampleEXT;
extern PFNGLBLITFRAMEBUFFEREXTPROC qglBlitFramebufferEXT;
extern PFNGLRENDERBUFFERSTORAGEMULTISAMPLECOVERAGENVPROC qglRenderbufferStorageMultisampleCoverageNV;
extern PFNGLPROGRAMPARAMETERIARBPROC qglProgramParameteriARB;
extern PFNGLLOCKARRAYSEXTPROC qglLockArraysEXT;
extern PFNGLUNLOCKARRAYSEXTPROC qglUnlockArraysEXT;
extern PFNGLPROGRAMVERTEXLIMITNVPROC qglProgramVertexLimitNV;
extern PFNGLFRAMEBUFFERTEXTUREEXTPROC qglFramebufferTextureEXT;
extern PFNGLFRAMEBUFFERTEXTURELAYEREXTPROC qglFramebufferTextureLayerEXT;
extern PFNGLFRAMEBUFFERTEXTUREFACEEXTPROC qglFramebufferTextureFaceEXT;
extern PFNGLTEXIMAGE3DPROC qglTexImage3D;
extern PFNGLCOMPRESSEDTEXIMAGE2DPROC qglCompressedTexImage2D;
extern QPFNGLMULTITEXCOORD3FPROC qglMultiTexCoord3f;
extern PFNGLMULTITEXCOORDPOINTEREXTPROC qglMultiTexCoordPointerEXT;
extern PFNGLENABLEVERTEXATTRIBARRAYARBPROC qglEnableVertexAttribArrayARB;
extern PFNGLDISABLEVERTEXATTRIBARRAYARBPROC qglDisableVertexAttribArrayARB;
extern PFNGLVERTEXATTRIBPOINTERARBPROC qglVertexAttribPointerARB;
extern PFNGLGETVERTEXATTRIBIVPROC qglGetVertexAttribiv;
extern PFNGLDRAWBUFFERSARBPROC qglDrawBuffersARB;
