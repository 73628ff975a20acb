// DGL: the table of OpenGL entry points through which the graphics library
// (and the renderer above it) calls OpenGL. Every entry is fetched by name
// through the gl layer (platform::GLGetProcAddress) the first time the table
// is used with a context current; an entry that does not resolve, and every
// entry while no context has been seen, is a stub that does nothing and
// answers 0 (as OpenGL does without a context).
//
// Whether an extension may be used is still asked of the context's
// extension table (QOpenGL flags): some drivers hand out entry points for
// functions they do not support.
//
// Tests put a stand-in in place of the active table (DGL::Install), most
// often through DGLRecorder, which counts every call and passes it on.
//
// Only drawing code includes this header (it pulls in the GL headers).
// Main thread only.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// X (return type, name without "gl", parameter list, argument list). New
// entry points go here, in one place; the table, the loader, the stubs and
// the recorder are all made from this list.
#define DGL_FUNCTIONS(X)                                                                                    \
  X(void, Enable, (GLenum cap), (cap))                                                                      \
  X(void, Disable, (GLenum cap), (cap))                                                                     \
  X(GLboolean, IsEnabled, (GLenum cap), (cap))                                                              \
  X(void, EnableClientState, (GLenum array), (array))                                                       \
  X(void, DisableClientState, (GLenum array), (array))                                                      \
  X(void, GetIntegerv, (GLenum pname, GLint * v), (pname, v))                                               \
  X(void, GetFloatv, (GLenum pname, GLfloat * v), (pname, v))                                               \
  X(void, GetBooleanv, (GLenum pname, GLboolean * v), (pname, v))                                           \
  X(GLenum, GetError, (), ())                                                                               \
  X(void, DepthMask, (GLboolean on), (on))                                                                  \
  X(void, CullFace, (GLenum mode), (mode))                                                                  \
  X(void, DepthFunc, (GLenum func), (func))                                                                 \
  X(void, AlphaFunc, (GLenum func, GLfloat ref), (func, ref))                                               \
  X(void, BlendFunc, (GLenum s, GLenum d), (s, d))                                                          \
  X(void, BlendFuncSeparate, (GLenum sc, GLenum dc, GLenum sa, GLenum da), (sc, dc, sa, da))                \
  X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))                    \
  X(void, TexEnvi, (GLenum target, GLenum pname, GLint v), (target, pname, v))                              \
  X(void, GetTexEnviv, (GLenum target, GLenum pname, GLint * v), (target, pname, v))                        \
  X(void, Materialf, (GLenum face, GLenum pname, GLfloat v), (face, pname, v))                              \
  X(void, Materialfv, (GLenum face, GLenum pname, const GLfloat* v), (face, pname, v))                      \
  X(void, GetMaterialfv, (GLenum face, GLenum pname, GLfloat * v), (face, pname, v))                        \
  X(void, Lightfv, (GLenum light, GLenum pname, const GLfloat* v), (light, pname, v))                       \
  X(void, MatrixMode, (GLenum mode), (mode))                                                                \
  X(void, LoadIdentity, (), ())                                                                             \
  X(void, Frustum, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),                \
    (l, r, b, t, n, f))                                                                                     \
  X(void, Ortho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),                  \
    (l, r, b, t, n, f))                                                                                     \
  X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                 \
  X(void, Begin, (GLenum mode), (mode))                                                                     \
  X(void, End, (), ())                                                                                      \
  X(void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                           \
  X(void, Normal3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                           \
  X(void, TexCoord2f, (GLfloat s, GLfloat t), (s, t))                                                       \
  X(void, Color4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                              \
  X(void, Clear, (GLbitfield mask), (mask))                                                                 \
  X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                           \
  X(void, ClearDepth, (GLdouble d), (d))                                                                    \
  X(void, ClearStencil, (GLint s), (s))                                                                     \
  X(void, StencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))                            \
  X(void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))                       \
  X(void, Finish, (), ())                                                                                   \
  X(void, PixelStorei, (GLenum pname, GLint v), (pname, v))                                                 \
  X(void, ReadBuffer, (GLenum mode), (mode))                                                                \
  X(void, DrawBuffer, (GLenum mode), (mode))                                                                \
  X(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* p),        \
    (x, y, w, h, format, type, p))                                                                          \
  X(void, GenTextures, (GLsizei n, GLuint * t), (n, t))                                                     \
  X(void, DeleteTextures, (GLsizei n, const GLuint* t), (n, t))                                             \
  X(void, BindTexture, (GLenum target, GLuint t), (target, t))                                              \
  X(GLboolean, IsTexture, (GLuint t), (t))                                                                  \
  X(void, TexImage2D,                                                                                       \
    (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,         \
     GLenum type, const void* p),                                                                           \
    (target, level, internal, w, h, border, format, type, p))                                               \
  X(void, TexSubImage2D,                                                                                    \
    (GLenum target, GLint level, GLint xo, GLint yo, GLsizei w, GLsizei h, GLenum format, GLenum type,      \
     const void* p),                                                                                        \
    (target, level, xo, yo, w, h, format, type, p))                                                         \
  X(void, CopyTexSubImage2D,                                                                                \
    (GLenum target, GLint level, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h),               \
    (target, level, xo, yo, x, y, w, h))                                                                    \
  X(void, TexParameteri, (GLenum target, GLenum pname, GLint v), (target, pname, v))                        \
  X(void, TexParameterf, (GLenum target, GLenum pname, GLfloat v), (target, pname, v))                      \
  X(void, GetTexParameteriv, (GLenum target, GLenum pname, GLint * v), (target, pname, v))                  \
  X(void, GetTexParameterfv, (GLenum target, GLenum pname, GLfloat * v), (target, pname, v))                \
  X(void, GetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint * v),                    \
    (target, level, pname, v))                                                                              \
  X(void, GetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, void* p),                   \
    (target, level, format, type, p))                                                                       \
  X(void, ActiveTextureARB, (GLenum unit), (unit))                                                          \
  X(void, ClientActiveTextureARB, (GLenum unit), (unit))                                                    \
  X(void, CompressedTexImage2D,                                                                             \
    (GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border, GLsizei size,         \
     const void* p),                                                                                        \
    (target, level, internal, w, h, border, size, p))                                                       \
  X(void, GetCompressedTexImage, (GLenum target, GLint level, void* p), (target, level, p))                 \
  X(void, GenFramebuffersEXT, (GLsizei n, GLuint * f), (n, f))                                              \
  X(void, DeleteFramebuffersEXT, (GLsizei n, const GLuint* f), (n, f))                                      \
  X(void, BindFramebufferEXT, (GLenum target, GLuint f), (target, f))                                       \
  X(GLenum, CheckFramebufferStatusEXT, (GLenum target), (target))                                           \
  X(void, FramebufferTexture2DEXT,                                                                          \
    (GLenum target, GLenum attachment, GLenum texTarget, GLuint t, GLint level),                            \
    (target, attachment, texTarget, t, level))                                                              \
  X(void, FramebufferRenderbufferEXT, (GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb),       \
    (target, attachment, rbTarget, rb))                                                                     \
  X(void, GenRenderbuffersEXT, (GLsizei n, GLuint * rb), (n, rb))                                           \
  X(void, DeleteRenderbuffersEXT, (GLsizei n, const GLuint* rb), (n, rb))                                   \
  X(void, BindRenderbufferEXT, (GLenum target, GLuint rb), (target, rb))                                    \
  X(void, RenderbufferStorageEXT, (GLenum target, GLenum internal, GLsizei w, GLsizei h),                   \
    (target, internal, w, h))                                                                               \
  X(void, RenderbufferStorageMultisampleEXT,                                                                \
    (GLenum target, GLsizei samples, GLenum internal, GLsizei w, GLsizei h),                                \
    (target, samples, internal, w, h))                                                                      \
  X(void, RenderbufferStorageMultisampleCoverageNV,                                                         \
    (GLenum target, GLsizei coverage, GLsizei samples, GLenum internal, GLsizei w, GLsizei h),              \
    (target, coverage, samples, internal, w, h))                                                            \
  X(void, BlitFramebufferEXT,                                                                               \
    (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,                \
     GLbitfield mask, GLenum filter),                                                                       \
    (sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter))                                                 \
  X(void, GenerateMipmapEXT, (GLenum target), (target))                                                     \
  X(void, DrawBuffersARB, (GLsizei n, const GLenum* bufs), (n, bufs))                                       \
  X(void, EnableVertexAttribArrayARB, (GLuint index), (index))                                              \
  X(void, DisableVertexAttribArrayARB, (GLuint index), (index))                                             \
  X(void, GetVertexAttribivARB, (GLuint index, GLenum pname, GLint * v), (index, pname, v))                 \
  X(void, VertexAttribPointerARB,                                                                           \
    (GLuint index, GLint size, GLenum type, GLboolean norm, GLsizei stride, const void* p),                 \
    (index, size, type, norm, stride, p))                                                                   \
  X(void, PushMatrix, (), ())                                                                               \
  X(void, PopMatrix, (), ())                                                                                \
  X(void, LoadMatrixf, (const GLfloat* m), (m))                                                             \
  X(void, MultMatrixf, (const GLfloat* m), (m))                                                             \
  X(void, Scalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                             \
  X(void, PushAttrib, (GLbitfield mask), (mask))                                                            \
  X(void, PopAttrib, (), ())                                                                                \
  X(void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const void* p), (size, type, stride, p)) \
  X(void, NormalPointer, (GLenum type, GLsizei stride, const void* p), (type, stride, p))                   \
  X(void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const void* p), (size, type, stride, p))  \
  X(void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* p),                        \
    (size, type, stride, p))                                                                                \
  X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* p), (mode, count, type, p))   \
  X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                      \
  X(void, DrawElementsBaseVertex, (GLenum mode, GLsizei count, GLenum type, const void* p, GLint base),     \
    (mode, count, type, p, base))                                                                           \
  X(void, MultiDrawElementsBaseVertex,                                                                      \
    (GLenum mode, const GLsizei* count, GLenum type, const void* const* p, GLsizei draws,                   \
     const GLint* base),                                                                                    \
    (mode, count, type, p, draws, base))                                                                    \
  X(void, ArrayElement, (GLint i), (i))                                                                     \
  X(void, LockArraysEXT, (GLint first, GLsizei count), (first, count))                                      \
  X(void, UnlockArraysEXT, (), ())                                                                          \
  X(void, BindBufferARB, (GLenum target, GLuint b), (target, b))                                            \
  X(void, PolygonMode, (GLenum face, GLenum mode), (face, mode))                                            \
  X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                  \
  X(void, Accum, (GLenum op, GLfloat value), (op, value))                                                   \
  X(void, TexGeni, (GLenum coord, GLenum pname, GLint v), (coord, pname, v))                                \
  X(void, Hint, (GLenum target, GLenum mode), (target, mode))                                               \
  X(void, PointSize, (GLfloat size), (size))                                                                \
  X(void, LineWidth, (GLfloat width), (width))                                                              \
  X(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                                  \
  X(void, Color3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b))                                            \
  X(void, Vertex2f, (GLfloat x, GLfloat y), (x, y))                                                         \
  X(void, CopyTexImage2D,                                                                                   \
    (GLenum target, GLint level, GLenum internal, GLint x, GLint y, GLsizei w, GLsizei h, GLint b),         \
    (target, level, internal, x, y, w, h, b))

struct DGL {
// Turns one list row into a pointer member. The row for Enable becomes void(APIENTRYP
// Enable)(GLenum cap); which is a pointer named Enable to a function taking a GLenum. APIENTRYP
// adds the calling convention of the GL library along with the star; on 32-bit Windows a pointer
// without it would leave the stack wrong after a call. P arrives with its own parentheses, which
// lets a list with commas pass as one macro argument. The argument list A is not needed for a
// declaration.
#define DGL_FIELD(R, N, P, A) R(APIENTRYP N) P;
  // Expands the whole list into members, in list order. The semicolons come from DGL_FIELD, so
  // none follows here. The entries share one scope with the static functions and the enum of this
  // struct, so a row named Name, Find, Get, Install, Driver, Stubs, Reset or Function would not
  // compile, and neither would the same row twice. The macro is undefined straight afterwards,
  // because this header would otherwise leave it behind in every source file that includes it.
  DGL_FUNCTIONS(DGL_FIELD)
#undef DGL_FIELD

  // One number per entry point, in the order of the list.
  enum Function {
// Pastes FN_ in front of the entry's name and ends with a comma, so the rows for Enable, Disable
// and IsEnabled become FN_Enable, FN_Disable, FN_IsEnabled, with the values 0, 1 and 2. The return
// type and both lists go unused. The prefix keeps the numbers apart from the pointer members,
// which carry the bare names in the same scope.
#define DGL_ENUM(R, N, P, A) FN_##N,
    // Numbers the entries from 0 without gaps. FN_COUNT follows the comma of the last row and so
    // equals the number of entries: with a list of only Enable and Disable it would be 2. Valid
    // numbers run from 0 to FN_COUNT - 1, which makes it the size for an array with one element
    // per entry point, and the -1 that Find gives for an unknown name falls outside. A row put in
    // the middle moves all later numbers up by one, so refer to entries by their FN_ names and do
    // not store the values anywhere that outlives a build.
    DGL_FUNCTIONS(DGL_ENUM)
#undef DGL_ENUM
        FN_COUNT
  };

  // "glEnable" for FN_Enable; null out of range.
  static const char* Name(int fn);
  // The number of a name with or without the "gl" prefix; -1 when unknown.
  static int Find(const char* name);

  // The table calls go through: the installed stand-in, else the driver's
  // (fetched on first use with a context current), else the stubs.
  static const DGL& Get();
  // Puts a table in place of the driver's (null puts the driver's back).
  // The table must live until it is replaced.
  static void Install(const DGL* table);
  // The driver's entries (fetched now when a context is current and they
  // were not yet) and the do-nothing stubs.
  static const DGL& Driver();
  // Code running on the stubs must not rely on results. A stub that does nothing writes nothing
  // through its pointers, so after GetIntegerv or GenTextures the caller's variable holds whatever
  // it held before; give such variables a value first, as DFBOPixelPass does with its members. An
  // answer of 0 from GetError is GL_NO_ERROR, so a quiet error check does not prove that anything
  // was drawn. An answer of 0 from CheckFramebufferStatusEXT, on the other hand, differs from the
  // complete status and reads as a frame buffer that cannot be used.
  static const DGL& Stubs();
  // Forgets the fetched entries; the next use fetches them again.
  static void Reset();
};

namespace dgl_detail {
// The table in use, or null while there is none to go to directly. As long as it is null, each
// call of Get asks Resolve again, so the choice is still open and can change between two calls,
// for example once a context becomes current. It is a bare pointer that owns nothing, which is why
// an installed table has to outlive its use. It has no lock and is not atomic, in keeping with the
// main-thread rule. It is visible here only because the inline Get reads it; other code should go
// through Install and Reset.
extern const DGL* g_active;
// The slow path of Get, taken while g_active is null. It is declared here and defined elsewhere,
// so the work of choosing and fetching a table is not compiled into each place that calls OpenGL.
// It returns a reference and Get hands that on unchecked, so it has to produce a usable table in
// every case, also without a context; it has no way to report a failure to the caller.
const DGL& Resolve();
}  // namespace dgl_detail

// Defined in the header because drawing code comes through here again and again: with a table in
// place the cost is one load and one test. The inline keyword also allows the same definition in
// many source files without a clash when linking. It stands after the namespace because its body
// needs both names declared there. A caller may take the reference once and use it for a run of
// calls, but one taken before Install or Reset still refers to the table of that moment, so fetch
// it afresh in each function and do not keep it in a member or a static.
inline const DGL& DGL::Get() {
  const DGL* t = dgl_detail::g_active;
  // Both arms name an existing const DGL, so the expression refers to that table and nothing is
  // copied. This depends on Resolve returning a reference: if it returned a DGL by value, the
  // conditional would make a temporary, the whole table would be copied on each call, and the
  // caller would be left with a reference to an object that is already gone.
  return t ? *t : dgl_detail::Resolve();
}
