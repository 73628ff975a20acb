// QGLContext: the OpenGL context of an OS window. Every wrapped operation
// first makes its context current (a cheap pointer compare when it already
// is). It keeps copies of the projection and model-view matrices and the
// viewport for Project, binds frame buffers, and owns the QOpenGL extension
// table through which the graphics library reaches every extension.
//
// Front buffer: this platform never draws into a visible front buffer. A
// draw (or read) buffer of GL_FRONT is turned into GL_BACK and the context
// remembers that drawing goes "to the front" (until the draw buffer is set
// to GL_BACK again) and that front drawing happened since the last swap;
// the frame presents it with PresentFront() at the end of each frame step,
// and screenshots read the back buffer before that (see SetSwapHook).
#pragma once

#include <tessel/qobject.h>

#include <cstdint>

class QDrawable;
class QXWindow;
class QOpenGL;
class DFBOTexture;
class qstring;
namespace platform {
struct GLContext;
}

class QGLContext : public QObject {
 public:
  enum SelectFlags { SELECT_FORCE = 1, SELECT_NO_EXTENSIONS = 2 };

  // Creates a rendering context for the window, sharing display lists and
  // textures with share when given. Does not make itself current.
  QGLContext(QXWindow* window, QGLContext* share);
  ~QGLContext() override;
  const char* ClassName() const override { return "QGLContext"; }

  static QGLContext* GetCurrent();
  static void SetCurrent(QGLContext* c);

  // Makes this context current on draw (null keeps the stored drawable),
  // reading from read (null included). Without SELECT_FORCE a context that
  // is already current does nothing; a forced selection does not update the
  // current-context pointer.
  void Select(QDrawable* draw = nullptr, QDrawable* read = nullptr, int flags = 0);

  // Wrappers: implicit selection, then one OpenGL call.
  void SetDrawBuffer(unsigned int buffer);
  void SetReadBuffer(unsigned int buffer);
  void Clear(unsigned int mask);
  void MatrixMode(unsigned int mode);
  void LoadIdentity();
  void Ortho(double left, double right, double bottom, double top, double zNear, double zFar);
  void Disable(unsigned int cap);
  void Enable(unsigned int cap);
  void BlendFunc(unsigned int sfactor, unsigned int dfactor);
  void Swap();
  // Presents (swaps) when the context draws "into the front buffer" or did
  // since the last swap; true when it swapped. A program that keeps drawing
  // to the front is presented on every call, not only after it last chose
  // the front buffer.
  bool PresentFront();
  bool IsFrontDrawn() const { return frontDrawn; }
  // Whether the draw buffer is the (emulated) front buffer now.
  bool DrawsToFront() const { return drawFront; }
  // Buffer swaps of this context so far (its own and PresentFront's).
  uint32_t GetSwapCount() const { return swapCount; }
  // Called with the context just before every swap, while the back buffer
  // still holds the complete frame (the frame takes its screenshots
  // there); null removes it.
  static void SetSwapHook(void (*hook)(QGLContext* c));

  void SetViewport(int x, int y, int width, int height);
  void GetViewport(int* x, int* y, int* width, int* height) const;
  // One unit is one pixel, origin at the lower-left corner.
  void Set2D();
  // Perspective in which one unit is one pixel at depth 0, the eye d units
  // in front (the canvas uses d = 1000).
  void SetPerspective(float d);
  // Field of view in degrees. Stores the matrix as the projection copy and
  // multiplies it onto the current OpenGL matrix.
  void Perspective(float fov, float aspect, float zNear, float zFar);
  // Stores the viewing matrix as the model-view copy and multiplies it onto
  // the current OpenGL matrix.
  void LookAt(float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy, float uz);
  void StoreModelView();
  void StoreProjection();

  // The copies, 16 floats in OpenGL order (the layout of DMatrix4).
  const float* GetProjectionCopy() const { return projection; }
  const float* GetModelViewCopy() const { return modelView; }
  // projection x model view, read from OpenGL. M is DMatrix4 (or any type
  // with a float m[16] in OpenGL order).
  template <class M>
  void GetModelViewProjection(M* out) {
    GetModelViewProjectionF(out->m);
  }
  void GetModelViewProjectionF(float out[16]);

  // Object point to window point through the copies and the viewport. V is
  // DVector3 (or any type with float x, y, z).
  template <class V>
  void Project(const V& p, V* out) const {
    float o[3];
    ProjectF(p.x, p.y, p.z, o);
    out->x = o[0];
    out->y = o[1];
    out->z = o[2];
  }
  void ProjectF(float x, float y, float z, float out[3]) const;
  // Window point to object point through the current OpenGL matrices and
  // viewport; a zero point (and a warning) when that fails.
  template <class V>
  void UnProject(const V& p, V* out) {
    float o[3];
    UnProjectF(p.x, p.y, p.z, o);
    out->x = o[0];
    out->y = o[1];
    out->z = o[2];
  }
  void UnProjectF(float x, float y, float z, float out[3]);

  void SetSeparateSpecular(bool on);
  bool HasFeature(uint32_t flag) const;
  void SetMaxAnisotropy() {}
  QOpenGL* GetOpenGL() const { return ogl; }

  // Frame buffers. The id of a texture comes from the hook that the
  // frame-buffer texture module registers (its multisample frame buffer
  // when asked and present, else its plain one); null binds 0.
  DFBOTexture* BindFramebuffer(DFBOTexture* t, bool multisample = false);
  DFBOTexture* BindReadFramebuffer(DFBOTexture* t, bool multisample = false);
  DFBOTexture* BindDrawFramebuffer(DFBOTexture* t, bool multisample = false);
  static void SetFramebufferIdHook(unsigned int (*idOf)(DFBOTexture* t, bool multisample));

  QXWindow* GetDrawable() const { return drawable; }
  QXWindow* GetReadDrawable() const { return readDrawable; }
  platform::GLContext* GetHandle() const { return handle; }

 private:
  void Implicit();
  bool MakeCurrentOnDrawable();

  QXWindow *drawable, *readDrawable;
  float projection[16], modelView[16];
  int32_t vpX, vpY, vpWidth, vpHeight;
  QOpenGL* ogl;
  DFBOTexture *fboRead, *fboDraw;
  platform::GLContext* handle;
  bool frontDrawn;
  bool drawFront;
  uint32_t swapCount;
};

// Text of a frame-buffer status code.
const char* QGLFramebufferStatusText(unsigned int status);
// Plain OpenGL calls on whatever context is current.
void QGLClear(unsigned int mask);
void QGLDepthMask(bool on);
// Reports every pending OpenGL error; true when there was any.
bool QGLCheckErrors(const char* label);
// Prints the main raster, pixel-store and enable state (debug output).
void QGLDumpState(const char* label);
// GPU program errors: the program layer registers how to read its last
// error text and compiler listing; without it nothing is reported.
struct QCgErrorSource {
  // The last error's text, or null when there is none (clears it).
  const char* (*takeError)(void* context, bool* isCompileError);
  // The last compiler listing of a context, or null.
  const char* (*lastListing)(void* context);
};
void QCgSetErrorSource(const QCgErrorSource* src);
void QCgCheckErrors(const char* label, void* context, qstring* out);
