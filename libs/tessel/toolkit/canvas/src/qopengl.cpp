/*
 * Finds out which OpenGL extensions the driver offers and loads their entry points into global
 * function pointers. Setup walks a table of extension names, sets a flag for those supported and
 * fetches the functions that belong to them, then fetches a further group that has no flag. Every
 * query goes through a replaceable Driver table, so SetDriver has to come before Setup to have an
 * effect on it. The flags belong to one QOpenGL object, while the pointers are shared by the whole
 * program.
 */
#include <tessel/qdebug.h>
#include <tessel/qopengl.h>

#include <platform/gl.h>

#include <cstring>

// These start out null, being globals, and hold nothing callable until a Setup has resolved them.
// A Setup on another QOpenGL object fetches into the same variables.
PFNGLACTIVETEXTUREARBPROC qglActiveTextureARB;
PFNGLCLIENTACTIVETEXTUREARBPROC qglClientActiveTextureARB;
PFNGLBLENDCOLORPROC qglBlendColor;
PFNGLBINDBUFFERARBPROC qglBindBufferARB;
PFNGLDELETEBUFFERSARBPROC qglDeleteBuffersARB;
PFNGLGENBUFFERSARBPROC qglGenBuffersARB;
PFNGLISBUFFERARBPROC qglIsBufferARB;
PFNGLBUFFERDATAARBPROC qglBufferDataARB;
PFNGLBUFFERSUBDATAARBPROC qglBufferSubDataARB;
PFNGLGETBUFFERSUBDATAARBPROC qglGetBufferSubDataARB;
PFNGLMAPBUFFERARBPROC qglMapBufferARB;
PFNGLUNMAPBUFFERARBPROC qglUnmapBufferARB;
PFNGLGETBUFFERPARAMETERIVARBPROC qglGetBufferParameterivARB;
PFNGLGETBUFFERPOINTERVARBPROC qglGetBufferPointervARB;
PFNGLGENFRAMEBUFFERSEXTPROC qglGenFramebuffersEXT;
PFNGLBINDFRAMEBUFFEREXTPROC qglBindFramebufferEXT;
PFNGLGENRENDERBUFFERSEXTPROC qglGenRenderbuffersEXT;
PFNGLBINDRENDERBUFFEREXTPROC qglBindRenderbufferEXT;
PFNGLRENDERBUFFERSTORAGEEXTPROC qglRenderbufferStorageEXT;
PFNGLFRAMEBUFFERTEXTURE2DEXTPROC qglFramebufferTexture2DEXT;
PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC qglFramebufferRenderbufferEXT;
PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC qglCheckFramebufferStatusEXT;
PFNGLDELETEFRAMEBUFFERSEXTPROC qglDeleteFramebuffersEXT;
PFNGLDELETERENDERBUFFERSEXTPROC qglDeleteRenderbuffersEXT;
PFNGLGENERATEMIPMAPEXTPROC qglGenerateMipmapEXT;
PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC qglRenderbufferStorageMultisampleEXT;
PFNGLBLITFRAMEBUFFEREXTPROC qglBlitFramebufferEXT;
PFNGLRENDERBUFFERSTORAGEMULTISAMPLECOVERAGENVPROC qglRenderbufferStorageMultisampleCoverageNV;
PFNGLPROGRAMPARAMETERIARBPROC qglProgramParameteriARB;
PFNGLLOCKARRAYSEXTPROC qglLockArraysEXT;
PFNGLUNLOCKARRAYSEXTPROC qglUnlockArraysEXT;
PFNGLPROGRAMVERTEXLIMITNVPROC qglProgramVertexLimitNV;
PFNGLFRAMEBUFFERTEXTUREEXTPROC qglFramebufferTextureEXT;
PFNGLFRAMEBUFFERTEXTURELAYEREXTPROC qglFramebufferTextureLayerEXT;
PFNGLFRAMEBUFFERTEXTUREFACEEXTPROC qglFramebufferTextureFaceEXT;
PFNGLTEXIMAGE3DPROC qglTexImage3D;
PFNGLCOMPRESSEDTEXIMAGE2DPROC qglCompressedTexImage2D;
QPFNGLMULTITEXCOORD3FPROC qglMultiTexCoord3f;
PFNGLMULTITEXCOORDPOINTEREXTPROC qglMultiTexCoordPointerEXT;
PFNGLENABLEVERTEXATTRIBARRAYARBPROC qglEnableVertexAttribArrayARB;
PFNGLDISABLEVERTEXATTRIBARRAYARBPROC qglDisableVertexAttribArrayARB;
PFNGLVERTEXATTRIBPOINTERARBPROC qglVertexAttribPointerARB;
PFNGLGETVERTEXATTRIBIVPROC qglGetVertexAttribiv;
PFNGLDRAWBUFFERSARBPROC qglDrawBuffersARB;

namespace {
// Filled by position, so the order must follow Driver's fields. Vendor, renderer and version are
// all passed to Str, so swapping two of them would still compile.
const QOpenGL::Driver kRealDriver = {
    platform::GLExtensionString, platform::GLVendor,         platform::GLRenderer,
    platform::GLVersion,         platform::GLGetProcAddress,
};
const QOpenGL::Driver* g_driver = &kRealDriver;

// Fetches one entry point into a typed pointer; true when it resolved.
template <class F>
bool Fetch(F& fn, const char* name) {
  // The pointer is assigned even when the lookup fails, so a name that no longer resolves replaces
  // an earlier address with null.
  fn = reinterpret_cast<F>(g_driver->getProc(name));
  return fn != nullptr;
}

// Pairs a bit for flags with the extension name that earns it. A row without a case in Setup just
// sets its bit, which suits extensions that bring no functions of their own, such as
// GL_ARB_texture_env_add.
struct FlagTest {
  uint32_t flag;
  const char* ext;
};
// In the order they are tested; entry points are fetched after each below.
const FlagTest kTests[] = {
    {QOpenGL::MULTITEXTURE, "GL_ARB_multitexture"},
    {QOpenGL::TEXTURE_ENV_ADD, "GL_ARB_texture_env_add"},
    {QOpenGL::TEXTURE_ENV_COMBINE, "GL_ARB_texture_env_combine"},
    {QOpenGL::BLEND_COLOR, "GL_EXT_blend_color"},
    {QOpenGL::SEPARATE_SPECULAR_COLOR, "GL_EXT_separate_specular_color"},
    {QOpenGL::TEXTURE_FILTER_ANISOTROPIC, "GL_EXT_texture_filter_anisotropic"},
    {QOpenGL::FOG_DISTANCE, "GL_NV_fog_distance"},
    {QOpenGL::TEXTURE_ENV_DOT3, "GL_ARB_texture_env_dot3"},
    {QOpenGL::VERTEX_BUFFER_OBJECT, "GL_ARB_vertex_buffer_object"},
    {QOpenGL::TEXTURE_COMPRESSION, "GL_ARB_texture_compression"},
    {QOpenGL::TEXTURE_LOD_BIAS, "GL_EXT_texture_lod_bias"},
    {QOpenGL::FRAMEBUFFER_OBJECT, "GL_EXT_framebuffer_object"},
    {QOpenGL::FRAMEBUFFER_MULTISAMPLE, "GL_EXT_framebuffer_multisample"},
    {QOpenGL::FRAMEBUFFER_BLIT, "GL_EXT_framebuffer_blit"},
    {QOpenGL::PACKED_DEPTH_STENCIL, "GL_EXT_packed_depth_stencil"},
    {QOpenGL::FRAMEBUFFER_MULTISAMPLE_COVERAGE, "GL_NV_framebuffer_multisample_coverage"},
    {QOpenGL::GEOMETRY_SHADER4, "GL_ARB_geometry_shader4"},
};

// Turns a missing callback or a null result into an empty string; glGetString, for one, returns
// null when no context is current.
const char* Str(const char* (*fn)()) {
  const char* s = fn ? fn() : nullptr;
  return s ? s : "";
}
}  // namespace

// Only the pointer is kept, so the table must outlive its use here; null restores the real driver.
// The string callbacks may be null, but getProc is called unchecked and must be set.
void QOpenGL::SetDriver(const Driver* driver) {
  g_driver = driver ? driver : &kRealDriver;
}

QOpenGL::QOpenGL() : flags(0), setupDone(false) {}

// Compares just the first character: "2.1" passes, "1.5" does not, and neither does null or an
// empty string.
bool QOpenGL::VersionHasGL2(const char* v) {
  return v && v[0] > '1';
}

// Also refreshes vendor, renderer and version, before the name is even checked. Setup relies on
// this for the version it tests at its end.
bool QOpenGL::IsExtensionSupported(const char* name) {
  vendor = Str(g_driver->vendor);
  renderer = Str(g_driver->renderer);
  version = Str(g_driver->version);
  // The extension list is separated by spaces, so a name containing one could span two entries.
  if (!name || !*name || std::strchr(name, ' ')) return false;
  const char* list = g_driver->extensions ? g_driver->extensions() : nullptr;
  if (!list) return false;
  return platform::GLExtensionInList(list, name);
}

// Needs a current GL context. The done mark is set before any work, so a call that finds no
// extension list leaves flags at 0 and later calls do not try again.
void QOpenGL::Setup() {
  if (setupDone) return;
  setupDone = true;
  flags = 0;
  for (const FlagTest& t : kTests) {
    if (!IsExtensionSupported(t.ext)) continue;
    switch (t.flag) {
      case MULTITEXTURE:
        Fetch(qglActiveTextureARB, "glActiveTextureARB");
        Fetch(qglClientActiveTextureARB, "glClientActiveTextureARB");
        break;
      case BLEND_COLOR:
        Fetch(qglBlendColor, "glBlendColor");
        break;
      case VERTEX_BUFFER_OBJECT: {
        // &= does not short-circuit, so all eleven fetches run even after one fails. Pointers that
        // did resolve stay set while the flag is clear, so callers should test the flag and not a
        // pointer.
        bool all = true;
        all &= Fetch(qglBindBufferARB, "glBindBufferARB");
        all &= Fetch(qglDeleteBuffersARB, "glDeleteBuffersARB");
        all &= Fetch(qglGenBuffersARB, "glGenBuffersARB");
        all &= Fetch(qglIsBufferARB, "glIsBufferARB");
        all &= Fetch(qglBufferDataARB, "glBufferDataARB");
        all &= Fetch(qglBufferSubDataARB, "glBufferSubDataARB");
        all &= Fetch(qglGetBufferSubDataARB, "glGetBufferSubDataARB");
        all &= Fetch(qglMapBufferARB, "glMapBufferARB");
        all &= Fetch(qglUnmapBufferARB, "glUnmapBufferARB");
        all &= Fetch(qglGetBufferParameterivARB, "glGetBufferParameterivARB");
        all &= Fetch(qglGetBufferPointervARB, "glGetBufferPointervARB");
        if (!all) {
          qwarn("QOpenGL: ARB_vertex_buffer_object extension found but not all functions resolved");
          continue;  // the flag stays clear
        }
        break;
      }
      case FRAMEBUFFER_OBJECT:
        Fetch(qglGenFramebuffersEXT, "glGenFramebuffersEXT");
        Fetch(qglBindFramebufferEXT, "glBindFramebufferEXT");
        Fetch(qglGenRenderbuffersEXT, "glGenRenderbuffersEXT");
        Fetch(qglBindRenderbufferEXT, "glBindRenderbufferEXT");
        Fetch(qglRenderbufferStorageEXT, "glRenderbufferStorageEXT");
        Fetch(qglFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
        Fetch(qglFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
        Fetch(qglCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
        Fetch(qglDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
        Fetch(qglDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
        Fetch(qglGenerateMipmapEXT, "glGenerateMipmapEXT");
        break;
      case FRAMEBUFFER_MULTISAMPLE:
        Fetch(qglRenderbufferStorageMultisampleEXT, "glRenderbufferStorageMultisampleEXT");
        break;
      case FRAMEBUFFER_BLIT:
        Fetch(qglBlitFramebufferEXT, "glBlitFramebufferEXT");
        break;
      case FRAMEBUFFER_MULTISAMPLE_COVERAGE:
        Fetch(qglRenderbufferStorageMultisampleCoverageNV, "glRenderbufferStorageMultisampleCoverageNV");
        break;
      case GEOMETRY_SHADER4:
        Fetch(qglProgramParameteriARB, "glProgramParameteriARB");
        break;
      default:
        break;
    }
    flags |= t.flag;
  }
  // No flag records this extension; the two pointers are the only sign of it.
  if (IsExtensionSupported("GL_EXT_compiled_vertex_array")) {
    Fetch(qglLockArraysEXT, "glLockArraysEXT");
    Fetch(qglUnlockArraysEXT, "glUnlockArraysEXT");
  }
  // Fetched without an extension test and with the result ignored, so each pointer is simply what
  // getProc returned, possibly null.
  Fetch(qglProgramVertexLimitNV, "glProgramVertexLimitNV");
  Fetch(qglFramebufferTextureEXT, "glFramebufferTextureEXT");
  Fetch(qglFramebufferTextureLayerEXT, "glFramebufferTextureLayerEXT");
  Fetch(qglFramebufferTextureFaceEXT, "glFramebufferTextureFaceEXT");
  Fetch(qglTexImage3D, "glTexImage3D");
  Fetch(qglCompressedTexImage2D, "glCompressedTexImage2D");
  Fetch(qglMultiTexCoord3f, "glMultiTexCoord3f");
  Fetch(qglMultiTexCoordPointerEXT, "glMultiTexCoordPointerEXT");
  // The version was stored by the IsExtensionSupported calls above. Below 2.0 these five pointers
  // are left untouched, which means null unless an earlier Setup filled them.
  if (VersionHasGL2(version.cstr())) {
    Fetch(qglEnableVertexAttribArrayARB, "glEnableVertexAttribArrayARB");
    Fetch(qglDisableVertexAttribArrayARB, "glDisableVertexAttribArrayARB");
    Fetch(qglVertexAttribPointerARB, "glVertexAttribPointerARB");
    Fetch(qglGetVertexAttribiv, "glGetVertexAttribiv");
    Fetch(qglDrawBuffersARB, "glDrawBuffersARB");
  }
}
