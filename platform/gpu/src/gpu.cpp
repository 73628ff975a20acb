// The gpu layer over GLSL (OpenGL 2.0 shader objects; geometry programs with
// GLSL 1.50).
#include <platform/gl.h>
#include <platform/gpu.h>
#include <platform/os_path.h>
#include <platform/window.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpusource.h"

namespace platform {

namespace {
// Largest program file read (bytes).
constexpr long kMaxSourceBytes = 8 * 1024 * 1024;

// Attribute indices handed to per-vertex inputs, in this order. They avoid
// the indices that drivers tie to the fixed arrays most used (0 position,
// 2 normal, 3 colour, 8 and up texture coordinates).
constexpr int kAttributeIndices[] = {6, 7, 1, 5, 4, 15, 14, 13, 12, 11, 10, 9};

// The GLSL entry points, fetched once per context.
struct Functions {
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
  PFNGLDELETEPROGRAMPROC DeleteProgram;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLGETACTIVEUNIFORMPROC GetActiveUniform;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
  PFNGLGETACTIVEATTRIBPROC GetActiveAttrib;
  PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
  PFNGLUNIFORM1FVPROC Uniform1fv;
  PFNGLUNIFORM2FVPROC Uniform2fv;
  PFNGLUNIFORM3FVPROC Uniform3fv;
  PFNGLUNIFORM4FVPROC Uniform4fv;
  PFNGLUNIFORM1IVPROC Uniform1iv;
  PFNGLUNIFORM2IVPROC Uniform2iv;
  PFNGLUNIFORM3IVPROC Uniform3iv;
  PFNGLUNIFORM4IVPROC Uniform4iv;
  PFNGLUNIFORMMATRIX2FVPROC UniformMatrix2fv;
  PFNGLUNIFORMMATRIX3FVPROC UniformMatrix3fv;
  PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv;
  PFNGLACTIVETEXTUREPROC ActiveTexture;
  PFNGLPROGRAMPARAMETERIARBPROC ProgramParameteri;  // may be null
};

// Kept outside the context because it explains why there is no context: GpuContextCreate clears it
// on entry and fills it before each null return.
std::string g_createError;

// One serial number per kind, 0 where the combination has no program of that kind. Serials start
// at 1 and are not handed out twice within a context, so a key cannot match a destroyed program
// the way a reused address could.
struct Key {
  uint64_t id[GPU_KIND_COUNT];
  bool operator==(const Key& o) const { return id[0] == o.id[0] && id[1] == o.id[1] && id[2] == o.id[2]; }
};
struct KeyHash {
  // Each step mixes in the hash so far, so the position of a serial matters: the same number in
  // the vertex and in the fragment place gives different hashes.
  size_t operator()(const Key& k) const {
    uint64_t h = k.id[0] * 0x9E3779B97F4A7C15ull;
    h ^= k.id[1] + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= k.id[2] + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return size_t(h);
  }
};

// One linked program object: a combination of programs, and per parameter
// the location and the value version this object was last sent.
struct Linked {
  // Stays 0 when linking failed, which is also what UseProgram takes for the fixed pipeline.
  GLuint glProgram = 0;
  bool ok = false;
  GpuProgram* stages[GPU_KIND_COUNT] = {};
  struct Slot {
    // Points into the params of one of the stages, so a linked object has to be dropped before the
    // program that owns the parameter is deleted.
    GpuParameter* param;
    GLint location;
    unsigned sent;  // the parameter's version last sent; 0 none
  };
  std::vector<Slot> slots;
};
}  // namespace

// One uniform, sampler or per-vertex input of a program, with the value kept on the CPU side. The
// value belongs to the program, not to a linked object: every combination holding the program gets
// the same value, each at its own location.
struct GpuParameter {
  GpuProgram* program = nullptr;
  std::string name;
  GpuParamType type = GPU_TYPE_UNKNOWN;
  // The exact GL type, which picks the upload call. The public type is coarser: a bool vector and
  // an int vector share one.
  GLenum glType = 0;
  int arraySize = 1;
  // Numbers per array element: 3 for a vec3, 16 for a 4x4 matrix, 0 for per-vertex inputs and
  // unknown types, which hold no value.
  int components = 1;
  bool integer = false;
  // Only one of f and i is filled, chosen by the integer switch, with arraySize * components
  // entries.
  std::vector<float> f;  // float kinds
  std::vector<int> i;    // integer kinds and samplers (the units)
  // A linked object whose slot carries another number is out of date. Both start at 0, so a
  // parameter that was not set is not sent.
  unsigned version = 0;  // advances on every change of the value
  // Whether a value was ever stored: until then the program's own initial
  // value (a GLSL initialiser) holds, which f and i do not know, so the
  // first value is always sent, even one of zeros.
  bool stored = false;
  // Location in the object linked while loading, used to order the samplers. Other linked objects
  // may place the parameter elsewhere and keep their own location in a slot.
  GLint probeLocation = -1;
  // Texture parameters.
  GLuint texture = 0;
  GLenum textureTarget = GL_TEXTURE_2D;
  // Per-vertex inputs.
  int attribIndex = -1;
};

// A compiled shader of one kind with what is known of it. The parameter list is empty until
// GpuProgramLoad has linked the program on its own and asked the driver for it.
struct GpuProgram {
  GpuContext* ctx = nullptr;
  GpuKind kind = GPU_VERTEX;
  std::string name;
  GLuint shader = 0;
  // Taken from the context's counter after a successful compile; it stands for the program in the
  // cache keys.
  uint64_t serial = 0;
  bool loaded = false;
  // Vertices a geometry program may emit, from its annotation or GpuSetGeometryVerticesOut. It is
  // handed to the driver at link time when above 0 and the extension is there.
  int verticesOut = 0;
  gpusource::Prepared prepared;
  std::vector<std::unique_ptr<GpuParameter>> params;
  std::vector<Linked*> linked;  // every linked object holding this program
  // A shortcut for FindOrLink, which tries it before any search. DropLinked clears it when that
  // object goes.
  Linked* recent = nullptr;     // the last of them made current
};

// All state of the layer for one OpenGL context. What runs is derived from bound and enabled:
// Apply turns them into current, so a change to either has to be followed by Apply.
struct GpuContext {
  Functions gl = {};
  int glslVersion = 0;
  bool geometry = false;
  // Set when the extension is listed and its entry point was found; ProgramParameteri may be
  // called only then.
  bool verticesOutExtension = false;
  GpuProgram* bound[GPU_KIND_COUNT] = {};
  // All kinds start disabled, so a bound program has no effect until GpuEnableKind is called for
  // its kind.
  bool enabled[GPU_KIND_COUNT] = {};
  // Depth of nested GpuBeginChanges calls. Above 0, Apply does nothing.
  int changeDepth = 0;
  // The object last chosen, null for none. It may be one whose link failed; the fixed pipeline is
  // then in use although this is not null.
  Linked* current = nullptr;
  // Owns the linked objects, failed ones included. The lists in the programs only point to them,
  // and DropLinked is the one place that deletes them.
  std::unordered_map<Key, Linked*, KeyHash> cache;
  std::vector<GpuProgram*> programs;
  GLuint passThroughVertex = 0;  // for geometry programs bound without a vertex program
  uint64_t nextSerial = 1;
  int errorCode = GPU_NO_ERROR;
  std::string errorText;
  std::string listing;
  GpuStats stats;
};

namespace {
void SetError(GpuContext* ctx, int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Keeps the latest error only: a second one before GpuTakeError replaces the first. Texts longer
// than the buffer are cut at 1023 characters.
void SetError(GpuContext* ctx, int code, const char* fmt, ...) {
  if (!ctx) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  ctx->errorCode = code;
  ctx->errorText = buf;
}

template <class F>
bool Fetch(F* out, const char* name) {
  *out = reinterpret_cast<F>(GLGetProcAddress(name));
  // The result lets GpuContextCreate chain the calls with &&, which stops at the first missing
  // entry point.
  return *out != nullptr;
}

// Texture target of a sampler type.
GLenum SamplerTarget(GLenum t) {
  switch (t) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_1D_SHADOW:
      return GL_TEXTURE_1D;
    case GL_SAMPLER_3D:
      return GL_TEXTURE_3D;
    case GL_SAMPLER_CUBE:
      return GL_TEXTURE_CUBE_MAP;
    case GL_SAMPLER_2D_RECT_ARB:
    case GL_SAMPLER_2D_RECT_SHADOW_ARB:
      return GL_TEXTURE_RECTANGLE_ARB;
    // Plain and shadow 2D samplers end here, as does any type not listed above.
    default:
      return GL_TEXTURE_2D;
  }
}

// Fills type, components and the integer switch from the GL type.
void Describe(GpuParameter* p) {
  struct Row {
    GLenum gl;
    GpuParamType type;
    int components;
    bool integer;
  };
  // Bool vectors become int vectors because their values are stored and sent as integers.
  // Rectangle samplers count as 2D or shadow samplers here; their different texture target comes
  // from SamplerTarget.
  static const Row rows[] = {
      {GL_FLOAT, GPU_FLOAT, 1, false},
      {GL_FLOAT_VEC2, GPU_FLOAT2, 2, false},
      {GL_FLOAT_VEC3, GPU_FLOAT3, 3, false},
      {GL_FLOAT_VEC4, GPU_FLOAT4, 4, false},
      {GL_INT, GPU_INT, 1, true},
      {GL_INT_VEC2, GPU_INT2, 2, true},
      {GL_INT_VEC3, GPU_INT3, 3, true},
      {GL_INT_VEC4, GPU_INT4, 4, true},
      {GL_BOOL, GPU_BOOL, 1, true},
      {GL_BOOL_VEC2, GPU_INT2, 2, true},
      {GL_BOOL_VEC3, GPU_INT3, 3, true},
      {GL_BOOL_VEC4, GPU_INT4, 4, true},
      {GL_FLOAT_MAT2, GPU_FLOAT2X2, 4, false},
      {GL_FLOAT_MAT3, GPU_FLOAT3X3, 9, false},
      {GL_FLOAT_MAT4, GPU_FLOAT4X4, 16, false},
      {GL_SAMPLER_1D, GPU_SAMPLER_1D, 1, true},
      {GL_SAMPLER_2D, GPU_SAMPLER_2D, 1, true},
      {GL_SAMPLER_3D, GPU_SAMPLER_3D, 1, true},
      {GL_SAMPLER_CUBE, GPU_SAMPLER_CUBE, 1, true},
      {GL_SAMPLER_1D_SHADOW, GPU_SAMPLER_SHADOW, 1, true},
      {GL_SAMPLER_2D_SHADOW, GPU_SAMPLER_SHADOW, 1, true},
      {GL_SAMPLER_2D_RECT_ARB, GPU_SAMPLER_2D, 1, true},
      {GL_SAMPLER_2D_RECT_SHADOW_ARB, GPU_SAMPLER_SHADOW, 1, true},
  };
  for (const Row& r : rows) {
    if (r.gl == p->glType) {
      p->type = r.type;
      p->components = r.components;
      p->integer = r.integer;
      return;
    }
  }
  // With no components the value arrays stay empty. FillSlots and CheckValues both pass over this
  // type, so Upload does not meet it.
  p->type = GPU_TYPE_UNKNOWN;
  p->components = 0;
}

bool IsSampler(const GpuParameter* p) {
  // Relies on the sampler types lying next to each other in GpuParamType, from the 1D one to the
  // shadow one.
  return p->type >= GPU_SAMPLER_1D && p->type <= GPU_SAMPLER_SHADOW;
}

std::string ProgramLog(const Functions& gl, GLuint prog) {
  GLint n = 0;
  gl.GetProgramiv(prog, GL_INFO_LOG_LENGTH, &n);
  // GL counts the closing zero in the log length but not in the length it returns, so the string
  // is made large enough for both and then cut to what was written. With no log it shrinks to
  // empty.
  std::string s(size_t(n > 0 ? n : 1), '\0');
  GLsizei got = 0;
  if (n > 0) gl.GetProgramInfoLog(prog, n, &got, &s[0]);
  s.resize(size_t(got));
  return s;
}

std::string ShaderLog(const Functions& gl, GLuint sh) {
  GLint n = 0;
  gl.GetShaderiv(sh, GL_INFO_LOG_LENGTH, &n);
  std::string s(size_t(n > 0 ? n : 1), '\0');
  GLsizei got = 0;
  if (n > 0) gl.GetShaderInfoLog(sh, n, &got, &s[0]);
  s.resize(size_t(got));
  return s;
}

GLenum ShaderType(GpuKind k) {
  switch (k) {
    case GPU_VERTEX:
      return GL_VERTEX_SHADER;
    case GPU_FRAGMENT:
      return GL_FRAGMENT_SHADER;
    default:
      return GL_GEOMETRY_SHADER;
  }
}

// Sends the parameter's value to the location of the current program.
void Upload(GpuContext* ctx, const GpuParameter* p, GLint loc) {
  const Functions& gl = ctx->gl;
  // The whole array goes out each time, even when a single element changed.
  GLsizei n = p->arraySize;
  switch (p->glType) {
    case GL_FLOAT:
      gl.Uniform1fv(loc, n, p->f.data());
      break;
    case GL_FLOAT_VEC2:
      gl.Uniform2fv(loc, n, p->f.data());
      break;
    case GL_FLOAT_VEC3:
      gl.Uniform3fv(loc, n, p->f.data());
      break;
    case GL_FLOAT_VEC4:
      gl.Uniform4fv(loc, n, p->f.data());
      break;
    case GL_FLOAT_MAT2:
      // No transposing: matrices are taken column by column, as OpenGL lays them out.
      gl.UniformMatrix2fv(loc, n, GL_FALSE, p->f.data());
      break;
    case GL_FLOAT_MAT3:
      gl.UniformMatrix3fv(loc, n, GL_FALSE, p->f.data());
      break;
    case GL_FLOAT_MAT4:
      gl.UniformMatrix4fv(loc, n, GL_FALSE, p->f.data());
      break;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
      gl.Uniform2iv(loc, n, p->i.data());
      break;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
      gl.Uniform3iv(loc, n, p->i.data());
      break;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
      gl.Uniform4iv(loc, n, p->i.data());
      break;
    default:  // int, bool, samplers
      gl.Uniform1iv(loc, n, p->i.data());
      break;
  }
  ctx->stats.uniformUploads++;
}

// Sends every value of the linked object that changed since it last saw it;
// the object is current.
void SendChanged(GpuContext* ctx, Linked* l) {
  // Brings an object up to date that was not current while values changed. If a parameter went
  // from version 3 to 7 in that time, it is sent once, with the latest value.
  for (Linked::Slot& s : l->slots) {
    if (s.param->version != s.sent) {
      Upload(ctx, s.param, s.location);
      s.sent = s.param->version;
    }
  }
}

const char* StageName(const Linked* l, int k) {
  return l->stages[k] ? l->stages[k]->name.c_str() : "-";
}

// Made at the first need and shared by all links that have a geometry program but no vertex
// program. It needs the compatibility profile because it reads the fixed-function inputs and
// matrices.
GLuint PassThroughVertex(GpuContext* ctx) {
  if (ctx->passThroughVertex) return ctx->passThroughVertex;
  static const char* text =
      "#version 150 compatibility\n"
      "void main() {\n"
      "  gl_Position = ftransform();\n"
      "  gl_FrontColor = gl_Color;\n"
      "  gl_BackColor = gl_Color;\n"
      "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
      "  gl_TexCoord[1] = gl_MultiTexCoord1;\n"
      "}\n";
  const Functions& gl = ctx->gl;
  GLuint sh = gl.CreateShader(GL_VERTEX_SHADER);
  gl.ShaderSource(sh, 1, &text, nullptr);
  gl.CompileShader(sh);
  ctx->passThroughVertex = sh;
  return sh;
}

// The locations of the parameters of every stage in a linked object.
void FillSlots(GpuContext* ctx, Linked* l) {
  // Cleared first because GpuProgramLoad calls this again on an object that Link has already been
  // through.
  l->slots.clear();
  for (int k = 0; k < GPU_KIND_COUNT; k++) {
    if (!l->stages[k]) continue;
    for (auto& p : l->stages[k]->params) {
      // Per-vertex inputs are not uniforms and have no uniform location; unknown types have no
      // value to send.
      if (p->attribIndex >= 0 || p->type == GPU_TYPE_UNKNOWN) continue;
      GLint loc = ctx->gl.GetUniformLocation(l->glProgram, p->name.c_str());
      // A location of -1 means the linker dropped the uniform from this combination. The sent
      // version of 0 makes every value stored so far go out at the next SendChanged.
      if (loc >= 0) l->slots.push_back({p.get(), loc, 0});
    }
  }
}

// Links a combination (programs by kind, null for none). The result is kept
// in the cache even when linking failed (it then runs the fixed pipeline and
// is not tried again).
Linked* Link(GpuContext* ctx, GpuProgram* const stages[GPU_KIND_COUNT]) {
  // Attribute indices and the vertex count are link inputs: they take effect at LinkProgram, so
  // both are set before it. Setting them later would need another link.
  const Functions& gl = ctx->gl;
  Linked* l = new Linked;
  for (int k = 0; k < GPU_KIND_COUNT; k++) l->stages[k] = stages[k];
  GLuint prog = gl.CreateProgram();
  for (int k = 0; k < GPU_KIND_COUNT; k++)
    if (stages[k]) gl.AttachShader(prog, stages[k]->shader);
  // A geometry program needs a vertex stage in front of it to supply its input.
  if (stages[GPU_GEOMETRY] && !stages[GPU_VERTEX]) gl.AttachShader(prog, PassThroughVertex(ctx));
  if (GpuProgram* v = stages[GPU_VERTEX]) {
    for (auto& p : v->params)
      if (p->attribIndex >= 0) gl.BindAttribLocation(prog, GLuint(p->attribIndex), p->name.c_str());
  }
  if (GpuProgram* g = stages[GPU_GEOMETRY]) {
    // A count of 0 is left to what the program text declares.
    if (ctx->verticesOutExtension && g->verticesOut > 0)
      ctx->gl.ProgramParameteri(prog, GL_GEOMETRY_VERTICES_OUT_ARB, g->verticesOut);
  }
  gl.LinkProgram(prog);
  ctx->stats.links++;
  GLint ok = 0;
  gl.GetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    std::string log = ProgramLog(gl, prog);
    SetError(ctx, GPU_COMPILER_ERROR, "linking vertex '%s', fragment '%s', geometry '%s' failed",
             StageName(l, 0), StageName(l, 1), StageName(l, 2));
    ctx->listing = "link of vertex '" + std::string(StageName(l, 0)) + "', fragment '" + StageName(l, 1) +
                   "', geometry '" + StageName(l, 2) + "':\n" + log;
    // The log has been read by now. The entry keeps glProgram 0 and ok false, which UseLinked
    // reads as the fixed pipeline.
    gl.DeleteProgram(prog);
  } else {
    l->glProgram = prog;
    l->ok = true;
    FillSlots(ctx, l);
  }
  for (int k = 0; k < GPU_KIND_COUNT; k++)
    if (stages[k]) stages[k]->linked.push_back(l);
  Key key;
  for (int k = 0; k < GPU_KIND_COUNT; k++) key.id[k] = stages[k] ? stages[k]->serial : 0;
  ctx->cache[key] = l;
  return l;
}

Linked* FindOrLink(GpuContext* ctx, GpuProgram* const stages[GPU_KIND_COUNT]) {
  // Every linked object is listed with each of its programs: a short list
  // is searched faster than the cache is hashed.
  GpuProgram* pick = nullptr;
  for (int k = 0; k < GPU_KIND_COUNT; k++)
    if (stages[k] && (!pick || stages[k]->linked.size() < pick->linked.size())) pick = stages[k];
  if (Linked* r = pick ? pick->recent : nullptr)
    if (r->stages[0] == stages[0] && r->stages[1] == stages[1] && r->stages[2] == stages[2]) return r;
  if (pick && pick->linked.size() <= 8) {
    for (Linked* l : pick->linked)
      if (l->stages[0] == stages[0] && l->stages[1] == stages[1] && l->stages[2] == stages[2]) return l;
    // The list holds every object of this program, so a combination that is not in it was not
    // linked before and the cache need not be asked.
    return Link(ctx, stages);
  }
  // Above 8 entries the hash lookup takes over. The key is built as in Link and DropLinked; the
  // three have to agree.
  Key key;
  for (int k = 0; k < GPU_KIND_COUNT; k++) key.id[k] = stages[k] ? stages[k]->serial : 0;
  auto it = ctx->cache.find(key);
  if (it != ctx->cache.end()) return it->second;
  return Link(ctx, stages);
}

void UseLinked(GpuContext* ctx, Linked* l) {
  // Switching is skipped for the same object, but the values below are still checked.
  if (l != ctx->current) {
    if (l)
      for (GpuProgram* p : l->stages)
        if (p) p->recent = l;
    // A failed object is made current like any other, with GL program 0 behind it. Apply then
    // finds the combination in place and does not try it again on each call.
    ctx->gl.UseProgram(l && l->ok ? l->glProgram : 0);
    ctx->stats.programSwitches++;
    ctx->current = l;
  }
  if (l && l->ok) SendChanged(ctx, l);
}

// Makes the combination of the bound programs of enabled kinds current.
void Apply(GpuContext* ctx) {
  if (ctx->changeDepth > 0) return;
  GpuProgram* want[GPU_KIND_COUNT];
  bool any = false;
  for (int k = 0; k < GPU_KIND_COUNT; k++) {
    // A disabled kind counts as having no program; its binding is kept for when it is enabled
    // again.
    want[k] = ctx->enabled[k] ? ctx->bound[k] : nullptr;
    any = any || want[k];
  }
  if (!any) {
    UseLinked(ctx, nullptr);
    return;
  }
  if (ctx->current) {
    bool same = true;
    for (int k = 0; k < GPU_KIND_COUNT; k++) same = same && ctx->current->stages[k] == want[k];
    // Nothing has to be sent either: Store uploads at once to the object that is current.
    if (same) return;
  }
  UseLinked(ctx, FindOrLink(ctx, want));
}

// Removes a linked object from the cache and from every program's list.
void DropLinked(GpuContext* ctx, Linked* l) {
  Key key;
  // Reads the serials of the stages, so the programs must still exist here.
  for (int k = 0; k < GPU_KIND_COUNT; k++) key.id[k] = l->stages[k] ? l->stages[k]->serial : 0;
  ctx->cache.erase(key);
  for (int k = 0; k < GPU_KIND_COUNT; k++) {
    GpuProgram* p = l->stages[k];
    if (!p) continue;
    auto& v = p->linked;
    v.erase(std::remove(v.begin(), v.end(), l), v.end());
    if (p->recent == l) p->recent = nullptr;
  }
  if (ctx->current == l) {
    // OpenGL puts off deleting a program in use, so it is released first. Clearing current also
    // keeps Apply from comparing with freed memory.
    ctx->gl.UseProgram(0);
    ctx->stats.programSwitches++;
    ctx->current = nullptr;
  }
  if (l->glProgram) ctx->gl.DeleteProgram(l->glProgram);
  delete l;
}

// Value change: stores count numbers at offset; sends them when the program
// is part of the current object. Equal values send nothing.
void Store(GpuParameter* p, int offset, const float* values, int count) {
  GpuContext* ctx = p->program->ctx;
  // The first store counts as a change even if the numbers equal the zeros already held.
  bool changed = !p->stored;
  p->stored = true;
  if (p->integer) {
    for (int k = 0; k < count; k++) {
      // Fractions are cut towards zero: 2.9 is stored as 2.
      int v = int(values[k]);
      if (p->i[size_t(offset + k)] != v) {
        p->i[size_t(offset + k)] = v;
        changed = true;
      }
    }
  } else {
    // The bit comparison also tells -0.0 from 0.0, so going from one to the other counts as a
    // change.
    for (int k = 0; k < count; k++) {
      // Compared as bits, so that a NaN that was sent is not sent again.
      if (std::memcmp(&p->f[size_t(offset + k)], &values[k], sizeof(float)) != 0) {
        p->f[size_t(offset + k)] = values[k];
        changed = true;
      }
    }
  }
  if (!changed) {
    ctx->stats.uniformSkips++;
    return;
  }
  // Linked objects that are not current learn of the change from this number when UseLinked next
  // picks them.
  p->version++;
  Linked* l = ctx->current;
  // Uploading now would reach the wrong program unless the current object holds this one. In the
  // other cases the new version is enough.
  if (!l || !l->ok || l->stages[p->program->kind] != p->program) return;
  for (Linked::Slot& s : l->slots) {
    if (s.param == p) {
      Upload(ctx, p, s.location);
      // Without this, the next SendChanged would send the same value a second time.
      s.sent = p->version;
    }
  }
}

// A null parameter is refused without an error, since there is no context to record it in. So
// setting a parameter that GpuGetNamedParameter did not find does nothing.
bool CheckValues(GpuParameter* p, int offset, int count) {
  if (!p) return false;
  if (p->type == GPU_TYPE_UNKNOWN || p->attribIndex >= 0) {
    SetError(p->program->ctx, GPU_INVALID_PARAMETER, "parameter '%s' of '%s' takes no values",
             p->name.c_str(), p->program->name.c_str());
    return false;
  }
  // For an array of four vec3 the total is 12: three numbers from 9 fit, four from 9 do not.
  int total = p->arraySize * p->components;
  if (count <= 0 || offset < 0 || offset + count > total) {
    SetError(p->program->ctx, GPU_INVALID_VALUE, "parameter '%s' of '%s' holds %d numbers, not %d from %d",
             p->name.c_str(), p->program->name.c_str(), total, count, offset);
    return false;
  }
  return true;
}

bool ReadFile(const char* file, std::string* out) {
  std::string path = ResolvePath(file);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // The length is found by seeking to the end, so the file must be seekable. A file over the limit
  // fails before anything is allocated; an empty one succeeds with empty text.
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long n = ok ? std::ftell(f) : -1;
  ok = ok && n >= 0 && n <= kMaxSourceBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(size_t(n));
    ok = n == 0 || std::fread(&(*out)[0], 1, size_t(n), f) == size_t(n);
  }
  std::fclose(f);
  return ok;
}
}  // namespace

// --- Context ---

GpuContext* GpuContextCreate() {
  // The OpenGL context must be current in this thread, both here and for later calls that reach
  // the driver.
  g_createError.clear();
  if (!GLGetCurrentContext()) {
    g_createError = "no current OpenGL context";
    return nullptr;
  }
  const char* sl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
  if (!sl || !*sl) {
    g_createError = "the OpenGL context has no shading language";
    return nullptr;
  }
  int major = 0, minor = 0;
  // The minor number may be missing and then counts as 0. Text after the numbers, as drivers like
  // to add, is ignored.
  if (std::sscanf(sl, "%d.%d", &major, &minor) < 1) {
    g_createError = std::string("unreadable shading language version '") + sl + "'";
    return nullptr;
  }
  auto ctx = std::make_unique<GpuContext>();
  // Brings one- and two-digit minor numbers to the same form: "1.20" gives 120, "1.5" gives 150
  // and "4.60" gives 460.
  ctx->glslVersion = major * 100 + (minor < 10 ? minor * 10 : minor);
  Functions& f = ctx->gl;
  bool ok = Fetch(&f.CreateShader, "glCreateShader") && Fetch(&f.ShaderSource, "glShaderSource") &&
            Fetch(&f.CompileShader, "glCompileShader") && Fetch(&f.GetShaderiv, "glGetShaderiv") &&
            Fetch(&f.GetShaderInfoLog, "glGetShaderInfoLog") && Fetch(&f.DeleteShader, "glDeleteShader") &&
            Fetch(&f.CreateProgram, "glCreateProgram") && Fetch(&f.AttachShader, "glAttachShader") &&
            Fetch(&f.LinkProgram, "glLinkProgram") && Fetch(&f.GetProgramiv, "glGetProgramiv") &&
            Fetch(&f.GetProgramInfoLog, "glGetProgramInfoLog") &&
            Fetch(&f.DeleteProgram, "glDeleteProgram") && Fetch(&f.UseProgram, "glUseProgram") &&
            Fetch(&f.GetActiveUniform, "glGetActiveUniform") &&
            Fetch(&f.GetUniformLocation, "glGetUniformLocation") &&
            Fetch(&f.GetActiveAttrib, "glGetActiveAttrib") &&
            Fetch(&f.BindAttribLocation, "glBindAttribLocation") && Fetch(&f.Uniform1fv, "glUniform1fv") &&
            Fetch(&f.Uniform2fv, "glUniform2fv") && Fetch(&f.Uniform3fv, "glUniform3fv") &&
            Fetch(&f.Uniform4fv, "glUniform4fv") && Fetch(&f.Uniform1iv, "glUniform1iv") &&
            Fetch(&f.Uniform2iv, "glUniform2iv") && Fetch(&f.Uniform3iv, "glUniform3iv") &&
            Fetch(&f.Uniform4iv, "glUniform4iv") && Fetch(&f.UniformMatrix2fv, "glUniformMatrix2fv") &&
            Fetch(&f.UniformMatrix3fv, "glUniformMatrix3fv") &&
            Fetch(&f.UniformMatrix4fv, "glUniformMatrix4fv") && Fetch(&f.ActiveTexture, "glActiveTexture");
  if (!ok) {
    g_createError = "the OpenGL context lacks the shader object entry points";
    return nullptr;
  }
  // Geometry programs go by the language version alone. The extension looked up below only adds
  // setting the vertex count from outside the program text.
  ctx->geometry = ctx->glslVersion >= 150;
  const char* ext = GLExtensionString();
  if (GLExtensionInList(ext, "GL_ARB_geometry_shader4") &&
      Fetch(&f.ProgramParameteri, "glProgramParameteriARB"))
    ctx->verticesOutExtension = true;
  return ctx.release();
}

const char* GpuContextCreateError() {
  // Empty after a successful creation; the text is replaced by the next GpuContextCreate.
  return g_createError.c_str();
}

void GpuContextDestroy(GpuContext* ctx) {
  // Destroying a program takes it off the list, which ends the first loop. It may also link the
  // programs still bound into a new combination, which goes when they do. All pointers to programs
  // and parameters of this context are invalid afterwards.
  if (!ctx) return;
  while (!ctx->programs.empty()) GpuProgramDestroy(ctx->programs.back());
  while (!ctx->cache.empty()) DropLinked(ctx, ctx->cache.begin()->second);
  if (ctx->passThroughVertex) ctx->gl.DeleteShader(ctx->passThroughVertex);
  ctx->gl.UseProgram(0);
  delete ctx;
}

bool GpuKindSupported(const GpuContext* ctx, GpuKind kind) {
  if (!ctx) return false;
  if (kind == GPU_VERTEX || kind == GPU_FRAGMENT) return true;
  return kind == GPU_GEOMETRY && ctx->geometry;
}

const char* GpuKindName(int kind) {
  switch (kind) {
    case GPU_VERTEX:
      return "vertex";
    case GPU_FRAGMENT:
      return "fragment";
    case GPU_GEOMETRY:
      return "geometry";
    default:
      return "unknown";
  }
}

int GpuShadingLanguageVersion(const GpuContext* ctx) {
  return ctx ? ctx->glslVersion : 0;
}

const char* GpuTakeError(GpuContext* ctx, int* code) {
  // Shared by all contexts: the returned text holds until the next call that finds an error, so
  // copy it to keep it.
  static std::string taken;
  if (code) *code = GPU_NO_ERROR;
  if (!ctx || ctx->errorCode == GPU_NO_ERROR) return nullptr;
  if (code) *code = ctx->errorCode;
  taken = std::string(GpuErrorString(ctx->errorCode)) + " (" + ctx->errorText + ")";
  // Taking an error clears it, so each is reported once and the next call answers null.
  ctx->errorCode = GPU_NO_ERROR;
  ctx->errorText.clear();
  return taken.c_str();
}

const char* GpuLastListing(const GpuContext* ctx) {
  // Holds the log of the last failed compile or link. A later success does not clear it, so read
  // it after an error.
  return ctx ? ctx->listing.c_str() : "";
}

const char* GpuErrorString(int code) {
  switch (code) {
    case GPU_NO_ERROR:
      return "No error has occurred.";
    case GPU_COMPILER_ERROR:
      return "The compile returned an error.";
    case GPU_FILE_READ_ERROR:
      return "The file could not be read.";
    case GPU_INVALID_PARAMETER:
      return "The parameter used is invalid.";
    case GPU_INVALID_PROGRAM:
      return "The program handle is invalid.";
    case GPU_UNSUPPORTED_KIND:
      return "The program kind is not supported on this card.";
    case GPU_INVALID_OPTION:
      return "A compiler option is invalid.";
    case GPU_INVALID_VALUE:
      return "The value does not fit the parameter.";
    default:
      return "Unknown error.";
  }
}

const GpuStats& GpuGetStats(const GpuContext* ctx) {
  static const GpuStats none;
  // A reference to the live counters, which go on counting; copy them to compare two moments.
  return ctx ? ctx->stats : none;
}

void GpuResetStats(GpuContext* ctx) {
  if (ctx) ctx->stats = GpuStats();
}

// --- Programs ---

GpuProgram* GpuProgramFromFile(GpuContext* ctx, GpuKind kind, const char* file, const char* entry,
                               const char* const* options) {
  // The path doubles as the program's name, so errors and listings refer to the file.
  if (!ctx) return nullptr;
  std::string text;
  if (!file || !*file || !ReadFile(file, &text)) {
    SetError(ctx, GPU_FILE_READ_ERROR, "can't read '%s'", file ? file : "(null)");
    return nullptr;
  }
  return GpuProgramFromText(ctx, kind, text.c_str(), file, entry, options);
}

GpuProgram* GpuProgramFromText(GpuContext* ctx, GpuKind kind, const char* text, const char* name,
                               const char* entry, const char* const* options) {
  if (!ctx) return nullptr;
  if (!name) name = "<text>";
  // The range is tested first because kind later serves as an index into bound, enabled and the
  // stages.
  if (int(kind) < 0 || kind >= GPU_KIND_COUNT || !GpuKindSupported(ctx, kind)) {
    SetError(ctx, GPU_UNSUPPORTED_KIND, "no %s programs here ('%s')", GpuKindName(kind), name);
    return nullptr;
  }
  if (!text) {
    SetError(ctx, GPU_INVALID_PROGRAM, "no text for '%s'", name);
    return nullptr;
  }
  auto p = std::make_unique<GpuProgram>();
  p->ctx = ctx;
  p->kind = kind;
  p->name = name;
  // The text handed to the driver is the prepared one, not the caller's. What Prepare records is
  // used later to rewrite the listing and to answer annotation queries.
  if (!gpusource::Prepare(text, entry, options, &p->prepared)) {
    SetError(ctx, GPU_INVALID_OPTION, "%s ('%s')", p->prepared.error.c_str(), name);
    return nullptr;
  }
  // A program of another kind never reaches the driver: its compiler may
  // take it, and its linker is not made for what follows.
  if (const char* word = gpusource::WordOfAnotherKind(p->prepared.text, kind)) {
    SetError(ctx, GPU_INVALID_PROGRAM, "'%s' is not a %s program (it uses '%s')", name, GpuKindName(kind),
             word);
    return nullptr;
  }
  const Functions& gl = ctx->gl;
  GLuint sh = gl.CreateShader(ShaderType(kind));
  const char* src = p->prepared.text.c_str();
  gl.ShaderSource(sh, 1, &src, nullptr);
  gl.CompileShader(sh);
  ctx->stats.compiles++;
  GLint ok = 0;
  gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // The driver's log speaks of the prepared text; it is rewritten with the program's name and
    // what was recorded while preparing.
    ctx->listing = gpusource::RewriteListing(ShaderLog(gl, sh), name, p->prepared);
    SetError(ctx, GPU_COMPILER_ERROR, "%s program '%s' did not compile", GpuKindName(kind), name);
    gl.DeleteShader(sh);
    return nullptr;
  }
  p->shader = sh;
  // Only compiled programs get a serial and enter the list; the failures above leave nothing
  // behind in the context.
  p->serial = ctx->nextSerial++;
  for (const auto& a : p->prepared.annotations)
    if (a.parameter == "Annotations" && a.name == "vertOut" && !a.values.empty())
      p->verticesOut = a.values[0];
  // From here GpuContextDestroy also frees the program if the caller has not done so with
  // GpuProgramDestroy.
  ctx->programs.push_back(p.get());
  return p.release();
}

void GpuProgramDestroy(GpuProgram* program) {
  if (!program) return;
  GpuContext* ctx = program->ctx;
  // Unbinding first lets Apply move on to the remaining programs. The linked objects are dropped
  // next, while the program's serial and parameters can still be read, and the program itself goes
  // last.
  if (ctx->bound[program->kind] == program) {
    ctx->bound[program->kind] = nullptr;
    Apply(ctx);
  }
  while (!program->linked.empty()) DropLinked(ctx, program->linked.back());
  if (program->shader) ctx->gl.DeleteShader(program->shader);
  auto& v = ctx->programs;
  v.erase(std::remove(v.begin(), v.end(), program), v.end());
  delete program;
}

// Finds the parameters by linking the program alone and asking the driver. It works once per
// program; after a failure it may be called again and starts afresh.
bool GpuProgramLoad(GpuProgram* program) {
  if (!program) return false;
  if (program->loaded) return true;
  GpuContext* ctx = program->ctx;
  const Functions& gl = ctx->gl;
  // Objects linked before the parameters were known lack their slots.
  bool wasCurrent = false;
  while (!program->linked.empty()) {
    // Remembered because dropping leaves no object current; Apply at the end restores the
    // combination.
    wasCurrent = wasCurrent || program->linked.back() == ctx->current;
    DropLinked(ctx, program->linked.back());
  }
  GpuProgram* alone[GPU_KIND_COUNT] = {};
  alone[program->kind] = program;
  // The program alone (the geometry kind with the pass-through vertex
  // program): its active uniforms and inputs are its parameters.
  Linked* probe = FindOrLink(ctx, alone);
  if (!probe->ok) {
    // Takes the failed attempt out of the cache, so that it is not found there as an answer for
    // this program alone.
    DropLinked(ctx, probe);
    if (wasCurrent) Apply(ctx);
    return false;
  }
  GLuint prog = probe->glProgram;
  GLint count = 0, longest = 0;
  gl.GetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
  gl.GetProgramiv(prog, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  std::vector<char> buf(size_t(std::max(longest, 1) + 1));
  for (GLint u = 0; u < count; u++) {
    GLint size = 0;
    GLenum type = 0;
    GLsizei len = 0;
    gl.GetActiveUniform(prog, GLuint(u), GLsizei(buf.size()), &len, &size, &type, buf.data());
    std::string name(buf.data(), size_t(len));
    // Built-in uniforms are fed by OpenGL's own state and cannot be set through a location.
    if (name.compare(0, 3, "gl_") == 0) continue;
    // Drivers report an array by its first element: "weights[0]" becomes "weights", the name
    // callers ask for. GetUniformLocation takes either form.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0) name.resize(name.size() - 3);
    auto p = std::make_unique<GpuParameter>();
    p->program = program;
    p->name = name;
    p->glType = type;
    // The size is the number of array elements, 1 for a plain uniform.
    p->arraySize = size > 0 ? size : 1;
    Describe(p.get());
    size_t total = size_t(p->arraySize) * size_t(p->components);
    if (p->integer)
      p->i.assign(total, 0);
    else
      p->f.assign(total, 0.0f);
    if (IsSampler(p.get())) p->textureTarget = SamplerTarget(type);
    p->probeLocation = gl.GetUniformLocation(prog, p->name.c_str());
    program->params.push_back(std::move(p));
  }
  // Samplers take units in the order of their locations.
  std::vector<GpuParameter*> samplers;
  for (auto& p : program->params)
    if (IsSampler(p.get())) samplers.push_back(p.get());
  // The order in which the driver lists uniforms carries no meaning, hence the sort. With a
  // two-element sampler array at location 2 and a single sampler at 5, the array gets units 0 and
  // 1 and the single one unit 2.
  std::sort(samplers.begin(), samplers.end(),
            [](const GpuParameter* a, const GpuParameter* b) { return a->probeLocation < b->probeLocation; });
  int unit = 0;
  for (GpuParameter* s : samplers) {
    for (int e = 0; e < s->arraySize; e++) s->i[size_t(e)] = unit++;
    // Lifts the version above the 0 in the slots, so the units are sent when an object is first
    // used. Marked as stored, a unit set again to the same number is skipped.
    s->version++;
    s->stored = true;
  }
  // Per-vertex inputs of a vertex program get fixed indices; the probe is
  // linked again so that it uses them too.
  if (program->kind == GPU_VERTEX) {
    gl.GetProgramiv(prog, GL_ACTIVE_ATTRIBUTES, &count);
    gl.GetProgramiv(prog, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &longest);
    buf.assign(size_t(std::max(longest, 1) + 1), '\0');
    size_t next = 0;
    // Reads the names from the first link, whose indices the driver chose. The wanted indices come
    // from the table in order: the first input gets 6, the second 7, the third 1.
    for (GLint a = 0; a < count; a++) {
      GLint size = 0;
      GLenum type = 0;
      GLsizei len = 0;
      gl.GetActiveAttrib(prog, GLuint(a), GLsizei(buf.size()), &len, &size, &type, buf.data());
      std::string name(buf.data(), size_t(len));
      // The fixed-function inputs have places of their own and are not handed out.
      if (name.compare(0, 3, "gl_") == 0) continue;
      if (next >= sizeof kAttributeIndices / sizeof kAttributeIndices[0]) {
        // The table has 12 places. A 13th input records this error and ends the walk; loading goes
        // on with the 12 already placed.
        SetError(ctx, GPU_INVALID_PROGRAM, "'%s' has more per-vertex inputs than this layer places",
                 program->name.c_str());
        break;
      }
      auto p = std::make_unique<GpuParameter>();
      p->program = program;
      p->name = name;
      p->glType = type;
      p->type = GPU_ATTRIBUTE;
      p->arraySize = size > 0 ? size : 1;
      p->components = 0;
      p->attribIndex = kAttributeIndices[next++];
      program->params.push_back(std::move(p));
    }
    if (next > 0) {
      // The object has to leave the cache, or FindOrLink would return the old one. The new link
      // binds the indices, because the inputs are in params by now.
      DropLinked(ctx, probe);
      probe = FindOrLink(ctx, alone);
      if (!probe->ok) {
        DropLinked(ctx, probe);
        // A later attempt would otherwise add every parameter a second time.
        program->params.clear();
        if (wasCurrent) Apply(ctx);
        return false;
      }
    }
  }
  // The probe was first linked with an empty parameter list and so has no slots. Without this,
  // values would not reach the program when it runs alone.
  FillSlots(ctx, probe);
  program->loaded = true;
  if (wasCurrent) Apply(ctx);
  return true;
}

bool GpuProgramIsLoaded(const GpuProgram* program) {
  return program && program->loaded;
}

GpuKind GpuProgramKind(const GpuProgram* program) {
  return program ? program->kind : GPU_VERTEX;
}

const char* GpuProgramName(const GpuProgram* program) {
  return program ? program->name.c_str() : "";
}

GpuContext* GpuProgramContext(const GpuProgram* program) {
  return program ? program->ctx : nullptr;
}

bool GpuGetAnnotationInt(const GpuProgram* program, const char* parameter, const char* name, int* value,
                         int index) {
  if (!program || !parameter || !name || index < 0) return false;
  // An entry with too few values does not end the search; a later one of the same name may hold
  // the index. A null value pointer merely asks whether the number exists.
  for (const auto& a : program->prepared.annotations) {
    if (a.parameter == parameter && a.name == name && index < int(a.values.size())) {
      if (value) *value = a.values[size_t(index)];
      return true;
    }
  }
  return false;
}

void GpuSetGeometryVerticesOut(GpuProgram* program, int count) {
  if (!program || program->verticesOut == count) return;
  program->verticesOut = count;
  // Linked objects holding it took the old number.
  GpuContext* ctx = program->ctx;
  // Without the extension the number is remembered but has no effect on linking.
  if (!ctx->verticesOutExtension) return;
  while (!program->linked.empty()) DropLinked(ctx, program->linked.back());
  // Links again with the new count if the program is bound and enabled; other combinations follow
  // when they are next wanted.
  Apply(ctx);
}

int GpuGetGeometryVerticesOut(const GpuProgram* program) {
  return program ? program->verticesOut : 0;
}

// --- Binding ---

void GpuBindProgram(GpuProgram* program) {
  // Null does not unbind; GpuUnbindProgram does that, since it is told the kind. Binding links the
  // combination if needed, so the first use of a pair costs a link.
  if (!program) return;
  GpuContext* ctx = program->ctx;
  if (ctx->bound[program->kind] == program) return;
  ctx->bound[program->kind] = program;
  Apply(ctx);
}

void GpuUnbindProgram(GpuContext* ctx, GpuKind kind) {
  if (!ctx || int(kind) < 0 || kind >= GPU_KIND_COUNT || !ctx->bound[kind]) return;
  ctx->bound[kind] = nullptr;
  Apply(ctx);
}

GpuProgram* GpuBoundProgram(const GpuContext* ctx, GpuKind kind) {
  if (!ctx || int(kind) < 0 || kind >= GPU_KIND_COUNT) return nullptr;
  return ctx->bound[kind];
}

void GpuEnableKind(GpuContext* ctx, GpuKind kind) {
  if (!ctx || int(kind) < 0 || kind >= GPU_KIND_COUNT || ctx->enabled[kind]) return;
  ctx->enabled[kind] = true;
  Apply(ctx);
}

void GpuDisableKind(GpuContext* ctx, GpuKind kind) {
  if (!ctx || int(kind) < 0 || kind >= GPU_KIND_COUNT || !ctx->enabled[kind]) return;
  ctx->enabled[kind] = false;
  Apply(ctx);
}

bool GpuKindEnabled(const GpuContext* ctx, GpuKind kind) {
  if (!ctx || int(kind) < 0 || kind >= GPU_KIND_COUNT) return false;
  return ctx->enabled[kind];
}

void GpuBeginChanges(GpuContext* ctx) {
  // Around several bindings this saves the steps between: changing both vertex and fragment
  // program gives one switch, and the mixed pair of new vertex and old fragment program is not
  // linked.
  if (ctx) ctx->changeDepth++;
}

void GpuEndChanges(GpuContext* ctx) {
  // A surplus end is ignored, so the depth does not go below 0. Only the outermost end applies the
  // changes.
  if (!ctx || ctx->changeDepth == 0) return;
  if (--ctx->changeDepth == 0) Apply(ctx);
}

unsigned GpuCurrentGLProgram(const GpuContext* ctx) {
  // 0 covers all cases of the fixed pipeline: nothing enabled and bound, or a combination that
  // failed to link.
  return ctx && ctx->current && ctx->current->ok ? ctx->current->glProgram : 0;
}

// --- Parameters ---

GpuParameter* GpuGetNamedParameter(GpuProgram* program, const char* name) {
  if (!program || !name) return nullptr;
  // Finds nothing before GpuProgramLoad has succeeded. The parameters are allocated singly, so a
  // pointer stays good until the program is destroyed and can be kept instead of searching each
  // frame.
  for (auto& p : program->params)
    if (p->name == name) return p.get();
  return nullptr;
}

const char* GpuParameterName(const GpuParameter* param) {
  return param ? param->name.c_str() : "";
}

GpuParamType GpuParameterType(const GpuParameter* param) {
  return param ? param->type : GPU_TYPE_UNKNOWN;
}

int GpuParameterArraySize(const GpuParameter* param) {
  return param ? param->arraySize : 0;
}

int GpuParameterComponents(const GpuParameter* param) {
  return param ? param->components : 0;
}

void GpuSetParameter1f(GpuParameter* param, float x) {
  GpuSetParameterfv(param, &x, 1);
}

void GpuSetParameter2f(GpuParameter* param, float x, float y) {
  const float v[2] = {x, y};
  GpuSetParameterfv(param, v, 2);
}

void GpuSetParameter3f(GpuParameter* param, float x, float y, float z) {
  const float v[3] = {x, y, z};
  GpuSetParameterfv(param, v, 3);
}

void GpuSetParameter4f(GpuParameter* param, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  GpuSetParameterfv(param, v, 4);
}

void GpuSetParameter1i(GpuParameter* param, int x) {
  // Takes the float path like all setters, which carries whole numbers exactly up to 16777216;
  // Store turns them back for integer kinds.
  float v = float(x);
  GpuSetParameterfv(param, &v, 1);
}

void GpuSetParameterfv(GpuParameter* param, const float* values, int count) {
  // Fewer numbers than the parameter holds are accepted: they fill the front and the rest keeps
  // its value.
  if (!values || !CheckValues(param, 0, count)) return;
  Store(param, 0, values, count);
}

void GpuSetMatrixParameter(GpuParameter* param, const float* m) {
  if (!param || !m) return;
  if (param->type != GPU_FLOAT4X4 && param->type != GPU_FLOAT3X3 && param->type != GPU_FLOAT2X2) {
    SetError(param->program->ctx, GPU_INVALID_PARAMETER, "parameter '%s' of '%s' is no matrix",
             param->name.c_str(), param->program->name.c_str());
    return;
  }
  // Reads 4, 9 or 16 floats from m by the matrix size. For an array of matrices this sets the
  // first one; GpuSetParameterArray reaches the others.
  GpuSetParameterfv(param, m, param->components);
}

void GpuSetParameterArray(GpuParameter* param, int first, int elements, const float* values) {
  if (!param || !values) return;
  if (first < 0 || elements <= 0 || first + elements > param->arraySize) {
    SetError(param->program->ctx, GPU_INVALID_VALUE, "parameter '%s' of '%s' has %d elements, not %d from %d",
             param->name.c_str(), param->program->name.c_str(), param->arraySize, elements, first);
    return;
  }
  // Elements become single numbers: for a vec4 array, 3 elements from element 2 are 12 numbers
  // from number 8. Per-vertex inputs have 0 components and are refused by CheckValues.
  int c = param->components;
  if (!CheckValues(param, first * c, elements * c)) return;
  Store(param, first * c, values, elements * c);
}

int GpuGetParameterValue(const GpuParameter* param, float* out, int count) {
  if (!param || !out || count <= 0) return 0;
  int total = param->arraySize * param->components;
  int n = std::min(count, total);
  // Answers from the CPU copy without asking the driver, so a parameter that was not set reads as
  // zeros even if its GLSL text gives it another start value.
  for (int k = 0; k < n; k++) out[k] = param->integer ? float(param->i[size_t(k)]) : param->f[size_t(k)];
  return n;
}

void GpuSetTextureParameter(GpuParameter* param, unsigned glTexture) {
  if (!param) return;
  if (!IsSampler(param)) {
    SetError(param->program->ctx, GPU_INVALID_PARAMETER, "parameter '%s' of '%s' is no texture",
             param->name.c_str(), param->program->name.c_str());
    return;
  }
  // Merely remembered. The texture reaches its unit when GpuEnableTextureParameter is called, also
  // when an earlier one is bound there already.
  param->texture = glTexture;
}

unsigned GpuGetTextureParameter(const GpuParameter* param) {
  return param ? param->texture : 0;
}

namespace {
void BindToUnit(GpuParameter* param, GLuint texture) {
  if (!param) return;
  if (!IsSampler(param)) {
    SetError(param->program->ctx, GPU_INVALID_PARAMETER, "parameter '%s' of '%s' is no texture",
             param->name.c_str(), param->program->name.c_str());
    return;
  }
  GpuContext* ctx = param->program->ctx;
  GLint active = GL_TEXTURE0;
  // The caller's active unit is read and put back, so fixed-function code that goes on with its
  // own unit is not disturbed.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  // Uses the unit of the first element; for a sampler array the other units are left alone.
  ctx->gl.ActiveTexture(GLenum(GL_TEXTURE0 + param->i[0]));
  glBindTexture(param->textureTarget, texture);
  ctx->gl.ActiveTexture(GLenum(active));
  ctx->stats.textureBinds++;
}
}  // namespace

void GpuEnableTextureParameter(GpuParameter* param) {
  BindToUnit(param, param ? param->texture : 0);
}

void GpuDisableTextureParameter(GpuParameter* param) {
  // Binding 0 leaves param->texture as it was, so enabling again brings the same texture back.
  BindToUnit(param, 0);
}

void GpuSetTextureUnit(GpuParameter* param, int unit) {
  if (!param || !IsSampler(param) || unit < 0) {
    if (param)
      SetError(param->program->ctx, GPU_INVALID_PARAMETER, "parameter '%s' of '%s' takes no texture unit %d",
               param->name.c_str(), param->program->name.c_str(), unit);
    return;
  }
  std::vector<float> units(size_t(param->arraySize));
  // A sampler array takes consecutive units: three elements from unit 4 read units 4, 5 and 6.
  for (int e = 0; e < param->arraySize; e++) units[size_t(e)] = float(unit + e);
  // Changes where the sampler reads, not what is bound: a texture enabled before stays on the old
  // unit until it is enabled again.
  Store(param, 0, units.data(), param->arraySize);
}

int GpuGetTextureUnit(const GpuParameter* param) {
  return param && IsSampler(param) ? param->i[0] : -1;
}

int GpuGetAttributeIndex(const GpuParameter* param) {
  // The index to give to glVertexAttribPointer for a per-vertex input; -1 for uniforms and
  // samplers.
  return param ? param->attribIndex : -1;
}

}  // namespace platform
