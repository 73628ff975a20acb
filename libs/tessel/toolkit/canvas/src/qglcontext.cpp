/*
 * Wraps an OpenGL context bound to a window, and adds free helpers for error checks and state
 * dumps. g_current records which wrapper was selected last; drawing and state methods go through
 * Implicit, which switches OpenGL over only when another wrapper is recorded, and then issue the
 * GL call. Matrices and the viewport are also kept in the object, so ProjectF works without asking
 * OpenGL, while UnProjectF reads the live state. Front-buffer drawing is redirected to the back
 * buffer and shown later by PresentFront or Swap. Framebuffer ids, swap work and Cg errors come
 * through hooks that may be unset.
 */
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>
#include <tessel/qstring.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#ifndef GL_FRAMEBUFFER_INCOMPLETE_DUPLICATE_ATTACHMENT_EXT
// Covers GL headers that do not define this enum, so the switch in QGLFramebufferStatusText still
// compiles.
#define GL_FRAMEBUFFER_INCOMPLETE_DUPLICATE_ATTACHMENT_EXT 0x8CD8
#endif

namespace {
// Must match the context OpenGL really has current: Implicit trusts it and skips the switch when
// it equals this.
QGLContext* g_current = nullptr;
unsigned int (*g_fboId)(DFBOTexture*, bool) = nullptr;
const QCgErrorSource* g_cgSource = nullptr;
void (*g_swapHook)(QGLContext*) = nullptr;

void Identity(float m[16]) {
  // In a 4x4 matrix stored as 16 floats the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// out = a * b, OpenGL order; out may alias neither.
void Mul(const float a[16], const float b[16], float out[16]) {
  // Storage is column-major: element (row r, column c) is at 4 * c + r, so b is applied to a
  // vector first and a second.
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++)
      out[4 * c + r] =
          a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] + a[12 + r] * b[4 * c + 3];
}

// (x, y, z, 1) through m, divided by w.
void Transform(const float m[16], const float in[3], float out[3]) {
  float v[4];
  // The input's w is taken as 1, so the last column, m[12] to m[15], is added unscaled.
  for (int r = 0; r < 4; r++) v[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r];
  for (int i = 0; i < 3; i++) out[i] = v[i] / v[3];
}
}  // namespace

QGLContext::QGLContext(QXWindow* window, QGLContext* share)
    : drawable(window),
      readDrawable(nullptr),
      vpX(0),
      vpY(0),
      vpWidth(0),
      vpHeight(0),
      ogl(new QOpenGL),
      fboRead(nullptr),
      fboDraw(nullptr),
      handle(nullptr),
      frontDrawn(false),
      drawFront(false),
      swapCount(0) {
  // ProjectF reads both matrices, so they hold identity until a Store call, Perspective or LookAt
  // fills them.
  Identity(projection);
  Identity(modelView);
  platform::Window* w = window ? window->GetPlatformWindow() : nullptr;
  // The handle stays null without a platform window; the object is still built and only a warning
  // tells of it.
  if (w) handle = platform::GLContextCreate(w, share ? share->handle : nullptr);
  if (!handle) qwarn("QGLContext(); wglCreateContext() failed to create OpenGL context; does not look good!");
}

QGLContext::~QGLContext() {
  // Releasing leaves no context current in OpenGL, whichever one was; the
  // pointer is cleared too, so the next wrapper of a surviving context
  // selects it again instead of drawing into no context.
  platform::GLMakeCurrent(nullptr, nullptr);
  g_current = nullptr;
  platform::GLContextDelete(handle);
  delete ogl;
}

QGLContext* QGLContext::GetCurrent() {
  return g_current;
}

void QGLContext::SetCurrent(QGLContext* c) {
  // Only the record changes, OpenGL is not touched. Passing null makes the next Implicit select
  // its context afresh.
  g_current = c;
}

bool QGLContext::MakeCurrentOnDrawable() {
  platform::Window* w = drawable ? drawable->GetPlatformWindow() : nullptr;
  if (!drawable) {
    qerr("QGLContext:Select(); drawable doesn't seem to be a QXWindow");
    return false;
  }
  // A failed context or window fails silently here, as OpenGL would.
  platform::GLMakeCurrent(w, handle);
  return true;
}

void QGLContext::Select(QDrawable* draw, QDrawable* read, int flags) {
  // An unforced call on the recorded context returns here, before draw and read are looked at.
  if (!(flags & SELECT_FORCE) && g_current == this) return;
  if (draw) {
    QXWindow* xw = dynamic_cast<QXWindow*>(draw);
    if (!xw) {
      qerr("QGLContext:Select(); drawable doesn't seem to be a QXWindow");
      return;
    }
    drawable = xw;
  }
  // A null read, or one that is not a QXWindow, leaves readDrawable null without a message.
  readDrawable = dynamic_cast<QXWindow*>(read);
  if (!MakeCurrentOnDrawable()) return;
  // Setup runs after the context is made current, because looking up GL extensions needs a current
  // context on Windows.
  if (!(flags & SELECT_NO_EXTENSIONS)) ogl->Setup();
  if (!(flags & SELECT_FORCE)) g_current = this;
}

// Puts this context in force before a GL call, using the drawable already set. If there is none,
// g_current keeps its old value and the caller carries on with its GL call regardless.
void QGLContext::Implicit() {
  if (g_current == this) return;
  readDrawable = nullptr;
  if (!MakeCurrentOnDrawable()) return;
  ogl->Setup();
  g_current = this;
}

void QGLContext::SetDrawBuffer(unsigned int buffer) {
  Implicit();
  // drawFront follows the latest call, while frontDrawn stays set until Swap, so PresentFront
  // still shows front drawing after the caller has gone back to GL_BACK.
  drawFront = buffer == GL_FRONT;
  if (buffer == GL_FRONT) {
    buffer = GL_BACK;
    frontDrawn = true;
  }
  glDrawBuffer(buffer);
}

void QGLContext::SetReadBuffer(unsigned int buffer) {
  Implicit();
  // What was drawn "into the front buffer" sits in the back buffer until the
  // frame presents it.
  if (buffer == GL_FRONT) buffer = GL_BACK;
  glReadBuffer(buffer);
}

void QGLContext::Clear(unsigned int mask) {
  Implicit();
  glClear(mask);
}

void QGLContext::MatrixMode(unsigned int mode) {
  Implicit();
  glMatrixMode(mode);
}

void QGLContext::LoadIdentity() {
  Implicit();
  glLoadIdentity();
}

void QGLContext::Ortho(double l, double r, double b, double t, double n, double f) {
  Implicit();
  glOrtho(l, r, b, t, n, f);
}

void QGLContext::Disable(unsigned int cap) {
  Implicit();
  glDisable(cap);
}

void QGLContext::Enable(unsigned int cap) {
  Implicit();
  glEnable(cap);
}

void QGLContext::BlendFunc(unsigned int s, unsigned int d) {
  Implicit();
  glBlendFunc(s, d);
}

void QGLContext::SetSwapHook(void (*hook)(QGLContext*)) {
  g_swapHook = hook;
}

void QGLContext::Swap() {
  Implicit();
  // The hook runs before the window swap, with this context selected, so it can still add to the
  // finished back buffer.
  if (g_swapHook) g_swapHook(this);
  if (drawable) platform::WindowSwap(drawable->GetPlatformWindow());
  frontDrawn = false;
  swapCount++;
}

bool QGLContext::PresentFront() {
  // While GL_FRONT remains the selected draw buffer this swaps on each call, even if nothing new
  // was drawn.
  if (!frontDrawn && !drawFront) return false;
  Swap();
  return true;
}

void QGLContext::SetViewport(int x, int y, int w, int h) {
  Implicit();
  // Kept for GetViewport and ProjectF; a glViewport call made elsewhere would leave these values
  // stale.
  vpX = x;
  vpY = y;
  vpWidth = w;
  vpHeight = h;
  glViewport(x, y, w, h);
}

void QGLContext::GetViewport(int* x, int* y, int* w, int* h) const {
  // Null pointers are skipped, so a caller can ask for just the values it needs.
  if (x) *x = vpX;
  if (y) *y = vpY;
  if (w) *w = vpWidth;
  if (h) *h = vpHeight;
}

void QGLContext::Set2D() {
  int w = drawable ? drawable->GetWidth() : 0, h = drawable ? drawable->GetHeight() : 0;
  SetViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // One unit is one pixel, with the origin at the bottom left. The ortho matrix goes into the
  // modelview, leaving the projection as identity, and modelview stays the current matrix mode.
  glOrtho(0, w, 0, h, -1, 1);
}

void QGLContext::SetPerspective(float d) {
  Implicit();
  double w = drawable ? drawable->GetWidth() : 0, h = drawable ? drawable->GetHeight() : 0;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // At distance 1 the view is w / d wide, so at distance d it is exactly w wide. With w = 800 and
  // d = 400 the near plane spans -1 to 1 and the plane at 400 spans -400 to 400. d must be above
  // zero.
  glFrustum(-w / d / 2, w / d / 2, -h / d / 2, h / d / 2, 1, 100000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Moves the z = 0 plane to distance d, where one unit covers one pixel and the origin is the
  // centre of the window.
  glTranslatef(0, 0, -d);
}

void QGLContext::Perspective(float fov, float aspect, float zNear, float zFar) {
  Implicit();
  // fov is the vertical angle in degrees; 57.29578 is degrees per radian. A fov of 90 gives tan(45
  // degrees) = 1, so f = 1, and an aspect of 2 makes m[0] 0.5.
  float f = 1.0f / std::tan(fov / 2 / 57.29578f);
  float* m = projection;
  for (int i = 0; i < 16; i++) m[i] = 0;
  m[0] = f / aspect;
  m[5] = f;
  // With m[14] this maps -zNear to depth -1 and -zFar to 1. For 1 and 3, m[10] is -2 and m[14] is
  // -3: z = -3 gives (6 - 3) / 3 = 1.
  m[10] = (zNear + zFar) / (zNear - zFar);
  m[11] = -1;
  m[14] = 2 * zNear * zFar / (zNear - zFar);
  // Multiplies onto whatever matrix mode is current, so callers select GL_PROJECTION and load
  // identity first. The member holds this matrix alone, not the product.
  glMultMatrixf(m);
}

void QGLContext::LookAt(float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy,
                        float uz) {
  Implicit();
  auto norm = [](float v[3]) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left as it is, avoiding a division by zero.
    if (l > 0)
      for (int i = 0; i < 3; i++) v[i] /= l;
  };
  auto cross = [](const float a[3], const float b[3], float o[3]) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
  };
  // f points from the eye to the centre, s to the right and u up. The up vector must not be
  // parallel to f, or s becomes zero and the matrix flattens everything.
  float f[3] = {cx - ex, cy - ey, cz - ez}, up[3] = {ux, uy, uz}, s[3], u[3];
  norm(f);
  cross(f, up, s);
  norm(s);
  cross(s, f, u);
  norm(u);
  float* m = modelView;
  // Rows s, u, -f.
  for (int c = 0; c < 3; c++) {
    m[4 * c + 0] = s[c];
    m[4 * c + 1] = u[c];
    m[4 * c + 2] = -f[c];
    m[4 * c + 3] = 0;
  }
  // Then translated by -eye: the last column is R * (-eye).
  const float e[3] = {ex, ey, ez};
  // With the eye at (0, 0, 5) looking at the origin and up (0, 1, 0), the rotation is identity and
  // m[14] becomes -5.
  for (int r = 0; r < 3; r++) m[12 + r] = -(m[r] * e[0] + m[4 + r] * e[1] + m[8 + r] * e[2]);
  m[15] = 1;
  glMultMatrixf(m);
}

void QGLContext::StoreModelView() {
  Implicit();
  // Refreshes the copy used by ProjectF; call it after changing the matrix through GL calls such
  // as LoadIdentity or Ortho.
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
}

void QGLContext::StoreProjection() {
  Implicit();
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
}

void QGLContext::GetModelViewProjectionF(float out[16]) {
  Implicit();
  // Zero when there is no context to read from (the reads then do nothing).
  float p[16] = {}, mv[16] = {};
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  // The modelview is applied first, then the projection.
  Mul(p, mv, out);
}

void QGLContext::ProjectF(float x, float y, float z, float out[3]) const {
  const float in[3] = {x, y, z};
  float eye[3], clip[3];
  Transform(modelView, in, eye);
  Transform(projection, eye, clip);
  // Maps -1..1 to window pixels: 0 in a viewport 800 wide at x = 0 gives 400. Depth maps to 0..1,
  // and y counts from the bottom.
  out[0] = (clip[0] + 1) * float(vpWidth) / 2 + float(vpX);
  out[1] = (clip[1] + 1) * float(vpHeight) / 2 + float(vpY);
  out[2] = (clip[2] + 1) / 2;
}

void QGLContext::UnProjectF(float x, float y, float z, float out[3]) {
  Implicit();
  // Zero when there is no context to read from: the un-projection then fails.
  GLdouble mv[16] = {}, p[16] = {}, ox = 0, oy = 0, oz = 0;
  GLint vp[4] = {};
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, p);
  glGetIntegerv(GL_VIEWPORT, vp);
  // Fails when the combined matrix cannot be inverted; out is then set to the origin, which the
  // caller cannot tell from a real result there.
  if (gluUnProject(x, y, z, mv, p, vp, &ox, &oy, &oz) == GL_FALSE) {
    qwarn("gluUnProject failed");
    out[0] = out[1] = out[2] = 0;
    return;
  }
  out[0] = float(ox);
  out[1] = float(oy);
  out[2] = float(oz);
}

void QGLContext::SetSeparateSpecular(bool on) {
  Implicit();
  if (!ogl->HasFeature(QOpenGL::SEPARATE_SPECULAR_COLOR)) return;
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, on ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
}

bool QGLContext::HasFeature(uint32_t flag) const {
  return ogl->HasFeature(flag);
}

void QGLContext::SetFramebufferIdHook(unsigned int (*idOf)(DFBOTexture*, bool)) {
  g_fboId = idOf;
}

static void BindFbo(GLenum target, DFBOTexture* t, bool ms) {
  // The entry point is null when the extension is not loaded; nothing is bound then, though the
  // callers still record the target.
  if (!qglBindFramebufferEXT) return;
  // Id 0 is the window's own framebuffer, chosen for a null texture and also while no id hook is
  // set.
  unsigned int id = (t && g_fboId) ? g_fboId(t, ms) : 0;
  qglBindFramebufferEXT(target, id);
}

DFBOTexture* QGLContext::BindFramebuffer(DFBOTexture* t, bool ms) {
  Implicit();
  // Only the former draw target is returned; a caller that needs a different read target back must
  // save it separately.
  DFBOTexture* prev = fboDraw;
  BindFbo(GL_FRAMEBUFFER_EXT, t, ms);
  fboDraw = fboRead = t;
  return prev;
}

DFBOTexture* QGLContext::BindReadFramebuffer(DFBOTexture* t, bool ms) {
  Implicit();
  DFBOTexture* prev = fboRead;
  BindFbo(GL_READ_FRAMEBUFFER_EXT, t, ms);
  fboRead = t;
  return prev;
}

DFBOTexture* QGLContext::BindDrawFramebuffer(DFBOTexture* t, bool ms) {
  Implicit();
  DFBOTexture* prev = fboDraw;
  BindFbo(GL_DRAW_FRAMEBUFFER_EXT, t, ms);
  fboDraw = t;
  return prev;
}

// Returns string literals, so the caller must not free them. Two of the texts end in a newline.
const char* QGLFramebufferStatusText(unsigned int status) {
  switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_EXT:
      return "Framebuffer complete";
    case GL_FRAMEBUFFER_INCOMPLETE_DUPLICATE_ATTACHMENT_EXT:
      return "Framebuffer incomplete, duplicate attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
      return "Framebuffer incomplete, missing attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
      return "Framebuffer incomplete, attached images must have same dimensions\n";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
      return "Framebuffer incomplete, attached images must have same format\n";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
      return "Framebuffer incomplete, missing draw buffer";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
      return "Framebuffer incomplete, missing read buffer";
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
      return "Unsupported framebuffer format";
    default:
      return "<qopengl:err_unknown>";
  }
}

void QGLClear(unsigned int mask) {
  // Acts on whichever context OpenGL has current, with no Implicit call to select one.
  glClear(mask);
}

void QGLDepthMask(bool on) {
  glDepthMask(on ? GL_TRUE : GL_FALSE);
}

bool QGLCheckErrors(const char* label) {
  bool any = false;
  // Bounded: a lost context can answer an error for ever.
  for (int i = 0; i < 32; i++) {
    // Each call returns and clears one error flag, so it is repeated until none is left.
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) break;
    any = true;
    const GLubyte* text = gluErrorString(e);
    qerr("%s: OpenGL error (%d): %s", label ? label : "", int(e), text ? (const char*)text : "?");
  }
  return any;
}

void QGLDumpState(const char* label) {
  // Zeroed so that a query OpenGL rejects prints 0 rather than stack garbage.
  GLfloat pos[4] = {}, dist = 0, rcol[4] = {}, col[4] = {}, zx = 0, zy = 0;
  GLint valid = 0, drawB = 0, readB = 0, shade = 0, rgba = 0, dbl = 0;
  GLint unpack[4] = {}, pack[4] = {};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
  glGetFloatv(GL_CURRENT_RASTER_DISTANCE, &dist);
  glGetFloatv(GL_CURRENT_RASTER_COLOR, rcol);
  glGetFloatv(GL_CURRENT_COLOR, col);
  glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  glGetIntegerv(GL_DRAW_BUFFER, &drawB);
  glGetIntegerv(GL_READ_BUFFER, &readB);
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpack[0]);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &unpack[1]);
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &unpack[2]);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack[3]);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &pack[0]);
  glGetIntegerv(GL_PACK_SKIP_ROWS, &pack[1]);
  glGetIntegerv(GL_PACK_SKIP_PIXELS, &pack[2]);
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack[3]);
  glGetFloatv(GL_ZOOM_X, &zx);
  glGetFloatv(GL_ZOOM_Y, &zy);
  glGetIntegerv(GL_RGBA_MODE, &rgba);
  glGetIntegerv(GL_DOUBLEBUFFER, &dbl);
  (void)dist;
  QGLContext* c = QGLContext::GetCurrent();
  qdbg("OpenGL state: (context %p) (%s)\n", c ? (void*)c->GetHandle() : nullptr, label ? label : "");
  qdbg("Raster position      : %f,%f,%f,%f\n", pos[0], pos[1], pos[2], pos[3]);
  qdbg("Raster color         : %f,%f,%f,%f\n", rcol[0], rcol[1], rcol[2], rcol[3]);
  qdbg("Raster position valid: %d\n", valid);
  qdbg("Shade model: %d\n", shade);
  qdbg("Enabled: lighting=%d, cullface=%d, blend=%d, dither=%d\n", glIsEnabled(GL_LIGHTING),
       glIsEnabled(GL_CULL_FACE), glIsEnabled(GL_BLEND), glIsEnabled(GL_DITHER));
  qdbg("Tests  : scissor =%d, stencil =%d, alpha=%d, depth =%d\n", glIsEnabled(GL_SCISSOR_TEST),
       glIsEnabled(GL_STENCIL_TEST), glIsEnabled(GL_ALPHA_TEST), glIsEnabled(GL_DEPTH_TEST));
  // Enums print in decimal: GL_BACK, 0x0405, shows as 1029.
  qdbg("Buffers: draw=%d, read=%d\n", drawB, readB);
  qdbg("Unpack : rowlength=%d, skip rows=%d, skip pixels=%d, alignment=%d\n", unpack[0], unpack[1], unpack[2],
       unpack[3]);
  qdbg("Pack   : rowlength=%d, skip rows=%d, skip pixels=%d, alignment=%d\n", pack[0], pack[1], pack[2],
       pack[3]);
  qdbg("Zoom   : X: %f, Y: %f\n", zx, zy);
  qdbg("RGBA mode: %d, double buffer: %d\n", rgba, dbl);
  (void)col;
  (void)glIsEnabled(GL_NORMALIZE);
  // Also reports and clears errors that were pending before the dump.
  QGLCheckErrors(label);
  qdbg("----------------\n");
}

void QCgSetErrorSource(const QCgErrorSource* src) {
  // Only the pointer is kept, so the source must outlive its use here.
  g_cgSource = src;
}

void QCgCheckErrors(const char* label, void* context, qstring* out) {
  if (!g_cgSource || !g_cgSource->takeError) return;
  qstring tmp;
  qstring& s = out ? *out : tmp;
  bool compile = false;
  const char* err = g_cgSource->takeError(context, &compile);
  // With no error, out is left untouched, so a caller testing it must clear it beforehand.
  if (!err) return;
  s = err;
  qwarn("%s: %s", label ? label : "", err);
  // A listing is fetched only for compile errors with a context, and is appended to the message on
  // a new line.
  if (compile && context && g_cgSource->lastListing) {
    const char* listing = g_cgSource->lastListing(context);
    if (listing) {
      s += "\n";
      s += listing;
      qwarn("  %s", listing);
    }
  }
}
