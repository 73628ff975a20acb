/*
 * Keeps a copy of part of the fixed-function OpenGL state, so that its setters call the driver
 * only when a requested value differs from the copy. Enable and Disable send a switch either to
 * the enables word or to the texture unit in curTexUnit. The copy holds only while changes go
 * through here. After other code has changed OpenGL directly, Sync reads the state back, and
 * SyncCheck reports the differences before it calls Sync. These reads need a current context.
 */
#include <marl/dgl.h>
#include <marl/dpipe.h>
#include <tessel/qdebug.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {
// A switch of the enables word and the OpenGL capability behind it (0 for
// depth writing, which is a mask, not a capability).
struct SwitchCap {
  uint32_t bit;
  GLenum cap;
};
const SwitchCap kSwitches[] = {
    {DPipe::LIGHTING, GL_LIGHTING},
    {DPipe::LIGHT0, GL_LIGHT0},
    {DPipe::DEPTH_TEST, GL_DEPTH_TEST},
    {DPipe::CULL_FACE, GL_CULL_FACE},
    {DPipe::POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_FILL},
    {DPipe::ALPHA_TEST, GL_ALPHA_TEST},
    {DPipe::DEPTH_WRITE, 0},
    {DPipe::BLEND, GL_BLEND},
    {DPipe::FOG, GL_FOG},
    {DPipe::ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_COVERAGE_ARB},
};

// Compares the whole word, so a mask combining several switches is not taken apart. Null is also
// the normal result for the per-unit texture bits, which Enable and Disable then handle
// themselves.
const SwitchCap* FindSwitch(uint32_t bit) {
  for (const SwitchCap& s : kSwitches)
    if (s.bit == bit) return &s;
  return nullptr;
}

// Coordinate generation: switch bit, unit bit, capability.
struct GenBit {
  // One switch has two values: bit is what callers pass to DPipe, unitBit is what is stored in the
  // unit's state.
  uint32_t bit, unitBit;
  GLenum cap;
};
// The order S, T, R, Q is relied on: TexUnit::Enable and Disable use the coordinate number 0 to 3
// as the index.
const GenBit kGen[4] = {
    {DPipe::TEXGEN_S, DPipe::TexUnit::GEN_S, GL_TEXTURE_GEN_S},
    {DPipe::TEXGEN_T, DPipe::TexUnit::GEN_T, GL_TEXTURE_GEN_T},
    {DPipe::TEXGEN_R, DPipe::TexUnit::GEN_R, GL_TEXTURE_GEN_R},
    {DPipe::TEXGEN_Q, DPipe::TexUnit::GEN_Q, GL_TEXTURE_GEN_Q},
};

struct ArrayBit {
  uint32_t bit;
  GLenum array;
};
// ARRAY_TANGENT has no row here because it is a vertex attribute, switched with different calls.
const ArrayBit kArrays[] = {
    {DPipe::ARRAY_VERTEX, GL_VERTEX_ARRAY},
    {DPipe::ARRAY_COLOR, GL_COLOR_ARRAY},
    {DPipe::ARRAY_NORMAL, GL_NORMAL_ARRAY},
    {DPipe::ARRAY_INDEX, GL_INDEX_ARRAY},
};

// Asks the driver, which can be slow, so only Sync and SyncCheck use it. With the stub table it
// reports false.
bool GLOn(GLenum cap) {
  return DGL::Get().IsEnabled(cap) != GL_FALSE;
}

void Set4(float d[4], float a, float b, float c, float e) {
  d[0] = a;
  d[1] = b;
  d[2] = c;
  d[3] = e;
}
}  // namespace

// --- Texture units ------------------------------------------------------

void DPipe::TexUnit::Switch(uint32_t bit, unsigned int cap, bool on) {
  // The call below acts on the unit that is active in OpenGL, not on this object, so the caller
  // must have made this unit active. DPipe::Enable and Disable do so by using texUnit[curTexUnit].
  if (((state & bit) != 0) == on) return;
  if (on) {
    DGL::Get().Enable(cap);
    state |= bit;
  } else {
    DGL::Get().Disable(cap);
    state &= ~bit;
  }
}

// Independent of the cube map switch: turning one on leaves the other as it was. With both on,
// OpenGL samples the cube map.
void DPipe::TexUnit::Enable2D() {
  Switch(TEX_2D, GL_TEXTURE_2D, true);
}
void DPipe::TexUnit::Disable2D() {
  Switch(TEX_2D, GL_TEXTURE_2D, false);
}
void DPipe::TexUnit::EnableCubeMap() {
  Switch(TEX_CUBE_MAP, GL_TEXTURE_CUBE_MAP, true);
}
void DPipe::TexUnit::DisableCubeMap() {
  Switch(TEX_CUBE_MAP, GL_TEXTURE_CUBE_MAP, false);
}

// Coordinates 0, 1, 2, 3 stand for S, T, R, Q. Other numbers give a warning and change nothing,
// which also keeps the table index in range.
void DPipe::TexUnit::Enable(int coord) {
  if (coord < 0 || coord > 3) {
    qwarn("DPipe:TexUnit:Enable(%d) unknown", coord);
    return;
  }
  Switch(kGen[coord].unitBit, kGen[coord].cap, true);
}

void DPipe::TexUnit::Disable(int coord) {
  if (coord < 0 || coord > 3) {
    qwarn("DPipe:TexUnit:Disable(%d) unknown", coord);
    return;
  }
  Switch(kGen[coord].unitBit, kGen[coord].cap, false);
}

// Texture coordinate arrays are client state and need their own call, so this cannot go through
// Switch. It acts on the client's active unit, which SelectUnit moves together with the other one.
void DPipe::TexUnit::EnableArray() {
  if (state & COORD_ARRAY) return;
  DGL::Get().EnableClientState(GL_TEXTURE_COORD_ARRAY);
  state |= COORD_ARRAY;
}

void DPipe::TexUnit::DisableArray() {
  if (!(state & COORD_ARRAY)) return;
  DGL::Get().DisableClientState(GL_TEXTURE_COORD_ARRAY);
  state &= ~COORD_ARRAY;
}

// --- The cache ----------------------------------------------------------

DPipe::DPipe()
    : texEnvMode(GL_MODULATE),
      arrays(0),
      enables(0),
      matrixMode(GL_MODELVIEW),
      cullFace(GL_BACK),
      curTexUnit(0),
      depthFunc(GL_LEQUAL),
      alphaFunc(GL_ALWAYS),
      alphaRef(0),
      shininess(0),
      texUnits(0) {
  // These are OpenGL's own starting material colours. The constructor fills the copy and sends no
  // state. Some entries differ from a fresh context: depthFunc is GL_LEQUAL here and GL_LESS
  // there, and depth writing is off here and on there. Sync therefore has to run before the
  // setters are relied on.
  Set4(ambient, 0.2f, 0.2f, 0.2f, 1);
  Set4(diffuse, 0.8f, 0.8f, 0.8f, 1);
  Set4(specular, 0, 0, 0, 1);
  Set4(emission, 0, 0, 0, 1);
  GLint n = 0;
  DGL::Get().GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &n);
  // Limited to the units the cache has room for. Without a context n stays 0, and the unit loops
  // of Sync and SyncCheck then do nothing; Sync does not read the count again.
  texUnits = n > MAX_TEXTURE_UNITS ? MAX_TEXTURE_UNITS : (n < 0 ? 0 : n);
}

// Takes one bit per call. Enabling BLEND twice sends a single glEnable, as the second call finds
// the bit set.
void DPipe::Enable(uint32_t bit) {
  if (const SwitchCap* s = FindSwitch(bit)) {
    if (enables & bit) return;
    if (s->cap)
      DGL::Get().Enable(s->cap);
    else
      DGL::Get().DepthMask(GL_TRUE);
    enables |= bit;
    return;
  }
  // What is left belongs to the unit chosen last with SetActiveTexture: TEXTURE_2D switched on for
  // unit 0 says nothing about unit 1.
  TexUnit& u = texUnit[curTexUnit];
  switch (bit) {
    case TEXGEN_S:
      u.Enable(0);
      return;
    case TEXGEN_T:
      u.Enable(1);
      return;
    case TEXGEN_R:
      u.Enable(2);
      return;
    case TEXGEN_Q:
      u.Enable(3);
      return;
    case TEXTURE_2D:
      u.Enable2D();
      return;
    case TEXTURE_CUBE_MAP:
      u.EnableCubeMap();
      return;
    default:
      qwarn("DPipe:Enable(%d) unknown", int(bit));
  }
}

// Trusts the copy just as Enable does: a capability that other code switched on directly stays on,
// because its bit is clear here, until a Sync has picked it up.
void DPipe::Disable(uint32_t bit) {
  if (const SwitchCap* s = FindSwitch(bit)) {
    if (!(enables & bit)) return;
    if (s->cap)
      DGL::Get().Disable(s->cap);
    else
      DGL::Get().DepthMask(GL_FALSE);
    enables &= ~bit;
    return;
  }
  TexUnit& u = texUnit[curTexUnit];
  switch (bit) {
    case TEXGEN_S:
      u.Disable(0);
      return;
    case TEXGEN_T:
      u.Disable(1);
      return;
    case TEXGEN_R:
      u.Disable(2);
      return;
    case TEXGEN_Q:
      u.Disable(3);
      return;
    case TEXTURE_2D:
      u.Disable2D();
      return;
    case TEXTURE_CUBE_MAP:
      u.DisableCubeMap();
      return;
    default:
      qwarn("DPipe:Disable(%d) unknown", int(bit));
  }
}

// Sends the calls without comparing, which Sync and SyncCheck depend on. The server side and the
// client side each have an active unit; moving both keeps curTexUnit valid for textures and for
// coordinate arrays.
void DPipe::SelectUnit(int unit) {
  const DGL& gl = DGL::Get();
  gl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
  gl.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
  curTexUnit = unit;
}

// An index outside the cache is refused with a warning, and the current unit stays selected.
void DPipe::SetActiveTexture(int unit) {
  if (unit < 0 || unit >= MAX_TEXTURE_UNITS) {
    qwarn("DPipe:SetActiveTexture(%d) out of range", unit);
    return;
  }
  if (unit == curTexUnit) return;
  SelectUnit(unit);
}

void DPipe::SetCullFace(unsigned int mode) {
  if (mode == cullFace) return;
  DGL::Get().CullFace(mode);
  cullFace = mode;
}

// A direct glMatrixMode elsewhere makes the copy stale, and a later call here could then be
// skipped while the wrong matrix is selected.
void DPipe::SetMatrixMode(unsigned int mode) {
  if (mode == matrixMode) return;
  DGL::Get().MatrixMode(mode);
  matrixMode = mode;
}

void DPipe::SetDepthFunc(unsigned int func) {
  if (func == depthFunc) return;
  DGL::Get().DepthFunc(func);
  depthFunc = func;
}

// Function and reference travel in one OpenGL call, so a change in either sends both.
void DPipe::SetAlphaFunc(unsigned int func, float ref) {
  if (func == alphaFunc && ref == alphaRef) return;
  DGL::Get().AlphaFunc(func, ref);
  alphaFunc = func;
  alphaRef = ref;
}

void DPipe::SetTexEnvMode(unsigned int mode) {
  if (mode == texEnvMode) return;
  DGL::Get().TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(mode));
  texEnvMode = mode;
}

// OpenGL accepts 0 to 128. A value outside that range is refused by the driver but still stored
// here, so callers have to keep to it.
void DPipe::SetShininess(int s) {
  if (s == shininess) return;
  DGL::Get().Materialf(GL_FRONT_AND_BACK, GL_SHININESS, GLfloat(s));
  shininess = s;
}

// cache must be the member that belongs to pname. All four components are compared as bytes, alpha
// included; 0.0 and -0.0 therefore count as different, which costs one extra call and nothing
// else.
void DPipe::SetMaterial(float cache[4], unsigned int pname, const float rgba[4]) {
  if (std::memcmp(cache, rgba, 4 * sizeof(float)) == 0) return;
  DGL::Get().Materialfv(GL_FRONT_AND_BACK, pname, rgba);
  std::memcpy(cache, rgba, 4 * sizeof(float));
}

void DPipe::SetAmbient(const float rgba[4]) {
  SetMaterial(ambient, GL_AMBIENT, rgba);
}
void DPipe::SetDiffuse(const float rgba[4]) {
  SetMaterial(diffuse, GL_DIFFUSE, rgba);
}
void DPipe::SetSpecular(const float rgba[4]) {
  SetMaterial(specular, GL_SPECULAR, rgba);
}
void DPipe::SetEmission(const float rgba[4]) {
  SetMaterial(emission, GL_EMISSION, rgba);
}

void DPipe::EnableArray(uint32_t bit) {
  if (arrays & bit) return;
  // Tangents travel in a generic vertex attribute, so they are switched by attribute number
  // instead of by client state.
  if (bit == ARRAY_TANGENT) {
    DGL::Get().EnableVertexAttribArrayARB(TANGENT_ATTRIB);
    arrays |= bit;
    return;
  }
  for (const ArrayBit& a : kArrays)
    if (a.bit == bit) {
      DGL::Get().EnableClientState(a.array);
      arrays |= bit;
      return;
    }
  qwarn("DPipe:EnableArray(%d) unknown", int(bit));
}

void DPipe::DisableArray(uint32_t bit) {
  if (!(arrays & bit)) {
    // Unknown bits are never set: report them.
    if (bit != ARRAY_TANGENT && bit != ARRAY_VERTEX && bit != ARRAY_COLOR && bit != ARRAY_NORMAL &&
        bit != ARRAY_INDEX)
      qwarn("DPipe:DisableArray(%d) unknown", int(bit));
    return;
  }
  if (bit == ARRAY_TANGENT) {
    DGL::Get().DisableVertexAttribArrayARB(TANGENT_ATTRIB);
    arrays &= ~bit;
    return;
  }
  for (const ArrayBit& a : kArrays)
    if (a.bit == bit) {
      DGL::Get().DisableClientState(a.array);
      arrays &= ~bit;
      return;
    }
}

// Multiplies the current matrix and caches nothing. The caller selects the matrix mode and loads
// the identity first if it wants a fresh projection.
void DPipe::Frustum(double l, double r, double b, double t, double n, double f) {
  DGL::Get().Frustum(l, r, b, t, n, f);
}

// fov is the full vertical angle in degrees; dividing by 360 instead of 180 gives the half angle.
// from and to pick a horizontal part of the view, 0 to 1 being all of it. With fov 90, aspect 2
// and zNear 1, t is 1 and w is 2; from 0 to 0.5 gives left -2 and right 0, the left half.
void DPipe::Perspective(float fov, float aspect, float zNear, float zFar, float from, float to) {
  const double t = std::tan(double(fov) * std::numbers::pi / 360.0) * zNear;
  const double w = t * aspect;
  DGL::Get().Frustum(-w + 2 * w * from, -w + 2 * w * to, -t, t, zNear, zFar);
}

// --- Sync ---------------------------------------------------------------

void DPipe::Sync() {
  const DGL& gl = DGL::Get();
  // Rebuilt from nothing, so bits for capabilities that are now off disappear. Sync is not a pure
  // read: it leaves depth writing on and unit 0 active.
  enables = 0;
  if (GLOn(GL_ALPHA_TEST)) enables |= ALPHA_TEST;
  if (GLOn(GL_LIGHTING)) enables |= LIGHTING;
  if (GLOn(GL_LIGHT0)) enables |= LIGHT0;
  if (GLOn(GL_DEPTH_TEST)) enables |= DEPTH_TEST;
  if (GLOn(GL_CULL_FACE)) enables |= CULL_FACE;
  if (GLOn(GL_POLYGON_OFFSET_FILL)) enables |= POLYGON_OFFSET_FILL;
  // Depth writing is switched on, then read back.
  gl.DepthMask(GL_TRUE);
  GLboolean mask = GL_FALSE;
  gl.GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  if (mask) enables |= DEPTH_WRITE;
  if (GLOn(GL_BLEND)) enables |= BLEND;
  if (GLOn(GL_SAMPLE_ALPHA_TO_COVERAGE_ARB)) enables |= ALPHA_TO_COVERAGE;

  // Units are selected whatever the cache says: code outside the cache may
  // have changed the active unit.
  for (int i = 0; i < texUnits; i++) {
    SelectUnit(i);
    uint32_t& s = texUnit[i].state;
    s &= TexUnit::COORD_ARRAY;
    if (GLOn(GL_TEXTURE_2D)) s |= TexUnit::TEX_2D;
    if (GLOn(GL_TEXTURE_CUBE_MAP)) s |= TexUnit::TEX_CUBE_MAP;
    for (const GenBit& g : kGen)
      if (GLOn(g.cap)) s |= g.unitBit;
    // The arrays are read as well, so that a sync repairs every
    // difference SyncCheck can report.
    if (GLOn(GL_TEXTURE_COORD_ARRAY))
      s |= TexUnit::COORD_ARRAY;
    else
      s &= ~TexUnit::COORD_ARRAY;
  }
  // Whatever unit was active before, unit 0 is now active in OpenGL and in curTexUnit. A caller
  // working on another unit has to select it again.
  SelectUnit(0);

  if (GLOn(GL_FOG)) enables |= FOG;
  GLint v = 0;
  gl.GetIntegerv(GL_MATRIX_MODE, &v);
  matrixMode = uint32_t(v);
  // Cleared before each query because a query that fails writes nothing, and the previous answer
  // would otherwise be stored under the next name.
  v = 0;
  // OpenGL keeps this mode per texture unit; unit 0 was selected above, so its mode is the one
  // read.
  gl.GetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
  texEnvMode = uint32_t(v);
  GLfloat f = 0;
  // Only the front face is read. The setters write both faces, so the front stands for both unless
  // other code has set them apart.
  gl.GetMaterialfv(GL_FRONT, GL_SHININESS, &f);
  shininess = int(f);
  gl.GetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  gl.GetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  gl.GetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  gl.GetMaterialfv(GL_FRONT, GL_EMISSION, emission);
  v = 0;
  gl.GetIntegerv(GL_CULL_FACE_MODE, &v);
  cullFace = uint32_t(v);
  v = 0;
  gl.GetIntegerv(GL_DEPTH_FUNC, &v);
  depthFunc = uint32_t(v);
  v = 0;
  gl.GetIntegerv(GL_ALPHA_TEST_FUNC, &v);
  alphaFunc = uint32_t(v);
  gl.GetFloatv(GL_ALPHA_TEST_REF, &alphaRef);

  arrays = 0;
  for (const ArrayBit& a : kArrays)
    if (GLOn(a.array)) arrays |= a.bit;
  v = 0;
  // The tangent array is asked for by attribute number, as IsEnabled does not cover generic
  // attributes.
  gl.GetVertexAttribivARB(TANGENT_ATTRIB, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB, &v);
  if (v) arrays |= ARRAY_TANGENT;
}

// Returns true when nothing differed. False means that differences were found and logged, and that
// Sync has already been called. Material colours, the texture environment mode and the index array
// are not compared, so true says nothing about them.
bool DPipe::SyncCheck(const char* label) {
  const DGL& gl = DGL::Get();
  if (!label) label = "";
  bool differs = false;
  // Every difference passes through here, which sets the flag that decides on the Sync at the end.
  auto report = [&](const char* text) {
    qwarn("DPipe:SyncCheck(): %s (%s)", text, label);
    differs = true;
  };
  struct Check {
    GLenum cap;
    uint32_t bit;
    // Named after what OpenGL has, not what was expected: glOn is the text for a capability that
    // is on while the copy says off, hence its "expected to be off".
    const char *glOn, *glOff;
  };
  const Check checks[] = {
      {GL_ALPHA_TEST, ALPHA_TEST, "DPipe: GL_ALPHA_TEST expected to be off",
       "DPipe: GL_ALPHA_TEST expected to be on"},
      {GL_LIGHTING, LIGHTING, "DPipe: GL_LIGHTING expected to be off",
       "DPipe: GL_LIGHTING expected to be on"},
      {GL_LIGHT0, LIGHT0, "DPipe: GL_LIGHT0 expected to be off", "DPipe: GL_LIGHT0 expected to be on"},
      {GL_DEPTH_TEST, DEPTH_TEST, "DPipe: GL_DEPTH_TEST expected to be off",
       "DPipe: GL_DEPTH_TEST expected to be on"},
      {GL_CULL_FACE, CULL_FACE, "DPipe: GL_CULL_FACE expected to be off",
       "DPipe: GL_CULL_FACE expected to be on"},
      {GL_POLYGON_OFFSET_FILL, POLYGON_OFFSET_FILL, "DPipe: GL_POLYGON_OFFSET_FILL expected to be off",
       "DPipe: GL_POLYGON_OFFSET_FILL expected to be on"},
      {0, DEPTH_WRITE, "DPipe: glDepthMask(TRUE) was expected", "DPipe: glDepthMask(FALSE) was expected"},
      {GL_BLEND, BLEND, "DPipe: GL_BLEND was expected to be off", "DPipe: GL_BLEND was expected to be on"},
      {GL_SAMPLE_ALPHA_TO_COVERAGE_ARB, ALPHA_TO_COVERAGE,
       "DPipe: GL_SAMPLE_ALPHA_TO_COVERAGE_ARB was expected to be off",
       "DPipe: GL_SAMPLE_ALPHA_TO_COVERAGE_ARB was expected to be on"},
  };
  for (const Check& c : checks) {
    bool glOn;
    if (c.cap) {
      glOn = GLOn(c.cap);
    } else {
      // Read without switching depth writing on first, unlike in Sync, so a mask changed by other
      // code shows up.
      GLboolean m = GL_FALSE;
      gl.GetBooleanv(GL_DEPTH_WRITEMASK, &m);
      glOn = m != GL_FALSE;
    }
    const bool cacheOn = (enables & c.bit) != 0;
    if (glOn && !cacheOn) report(c.glOn);
    if (!glOn && cacheOn) report(c.glOff);
  }

  struct UnitCheck {
    GLenum cap;
    uint32_t bit;
    const char *glOn, *glOff;
  };
  const UnitCheck unitChecks[] = {
      {GL_TEXTURE_2D, TexUnit::TEX_2D, "DPipe: GL_TEXTURE_2D expected to be off for unit %d",
       "DPipe: GL_TEXTURE_2D expected to be on for unit %d"},
      {GL_TEXTURE_CUBE_MAP, TexUnit::TEX_CUBE_MAP,
       "DPipe: GL_TEXTURE_CUBE_MAP expected to be off for unit %d",
       "DPipe: GL_TEXTURE_CUBE_MAP expected to be on for unit %d"},
      {GL_TEXTURE_GEN_S, TexUnit::GEN_S, "DPipe: GL_TEXTURE_GEN_S expected to be off for unit %d",
       "DPipe: GL_TEXTURE_GEN_S expected to be on for unit %d"},
      {GL_TEXTURE_GEN_T, TexUnit::GEN_T, "DPipe: GL_TEXTURE_GEN_T expected to be off for unit %d",
       "DPipe: GL_TEXTURE_GEN_T expected to be On for unit %d"},
      {GL_TEXTURE_GEN_R, TexUnit::GEN_R, "DPipe: GL_TEXTURE_GEN_R expected to be off for unit %d",
       "DPipe: GL_TEXTURE_GEN_R expected to be On for unit %d"},
      {GL_TEXTURE_GEN_Q, TexUnit::GEN_Q, "DPipe: GL_TEXTURE_GEN_Q expected to be off for unit %d",
       "DPipe: GL_TEXTURE_GEN_Q expected to be on for unit %d"},
  };
  char text[200];
  for (int i = 0; i < texUnits; i++) {
    // Selected whatever the cache says (see Sync).
    SelectUnit(i);
    const uint32_t s = texUnit[i].state;
    for (const UnitCheck& c : unitChecks) {
      const bool glOn = GLOn(c.cap), cacheOn = (s & c.bit) != 0;
      if (glOn != cacheOn) {
        // The unit texts contain a %d, so they are filled in here and report receives finished
        // text. The buffer is reused for each message, which works because report logs it at once.
        std::snprintf(text, sizeof(text), glOn ? c.glOn : c.glOff, i);
        report(text);
      }
    }
    // Reduced to 0 or 1 so that the two can be compared and printed as they are.
    const int glArray = GLOn(GL_TEXTURE_COORD_ARRAY) ? 1 : 0, pipeArray = (s & TexUnit::COORD_ARRAY) ? 1 : 0;
    if (glArray != pipeArray) {
      std::snprintf(text, sizeof(text),
                    "GL_TEXTURE_COORD_ARRAY state not as expected: GL %d vs pipe %d (texUnit %d)", glArray,
                    pipeArray, i);
      report(text);
    }
  }
  {
    GLint v = 0;
    // Asked once, outside the unit loop, because a vertex attribute does not belong to a texture
    // unit.
    gl.GetVertexAttribivARB(TANGENT_ATTRIB, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB, &v);
    const int glArray = v ? 1 : 0, pipeArray = (arrays & ARRAY_TANGENT) ? 1 : 0;
    if (glArray != pipeArray) {
      std::snprintf(text, sizeof(text),
                    "GL_TANGENT_ARRAY state not as expected: GL %d vs pipe %d (texUnit %d)", glArray,
                    pipeArray, curTexUnit);
      report(text);
    }
  }

  const bool fogOn = GLOn(GL_FOG), fogCached = (enables & FOG) != 0;
  if (fogOn && !fogCached) report("DPipe: GL_FOG was expected to be off");
  if (!fogOn && fogCached) report("DPipe: GL_FOG was expected to be on");

  // Logs a line with the label and marks the difference through report, then logs both values with
  // the given format. The order of the values differs between the formats below, so each call has
  // to match its own text.
  auto trouble = [&](const char* fmt, auto... values) {
    report("Trouble");
    qwarn(fmt, values...);
  };
  GLint v = 0;
  gl.GetIntegerv(GL_MATRIX_MODE, &v);
  if (uint32_t(v) != matrixMode)
    trouble("DPipe: unexpected matrixmode: pipe had %d, OpenGL has %d\n", int(matrixMode), int(v));
  GLfloat f = 0;
  gl.GetMaterialfv(GL_FRONT, GL_SHININESS, &f);
  // The driver's float is cut to an integer as in Sync: 12.7 counts as 12 and matches a stored 12.
  if (int(f) != shininess)
    trouble("Dpipe: unexpected shininess; pipe had %d, OpenGL has %d\n", int(shininess), int(f));
  v = 0;
  gl.GetIntegerv(GL_CULL_FACE_MODE, &v);
  if (uint32_t(v) != cullFace)
    trouble("DPipe: GL_CULL_FACE_MODE not as expected; OpenGL has %d, pipe has %d", int(v), int(cullFace));
  v = 0;
  gl.GetIntegerv(GL_DEPTH_FUNC, &v);
  if (uint32_t(v) != depthFunc)
    trouble("DPipe: GL_DEPTH_FUNC not as expected; OpenGL has %d, pipe has %d", int(v), int(depthFunc));
  v = 0;
  gl.GetIntegerv(GL_ALPHA_TEST_FUNC, &v);
  if (uint32_t(v) != alphaFunc)
    trouble("DPipe: GL_ALPHA_TEST_FUNC not as expected; OpenGL has %d, pipe has %d", int(v), int(alphaFunc));
  f = 0;
  gl.GetFloatv(GL_ALPHA_TEST_REF, &f);
  // An exact comparison. OpenGL clamps the reference to 0 to 1, so 1.5 given to SetAlphaFunc reads
  // back as 1 and is reported.
  if (f != alphaRef)
    trouble("DPipe: GL_ALPHA_TEST_REF not as expected; OpenGL has %.3f, pipe has %.3f", double(f),
            double(alphaRef));

  const struct {
    GLenum array;
    uint32_t bit;
    const char* fmt;
  } arrayChecks[] = {
      {GL_VERTEX_ARRAY, ARRAY_VERTEX, "GL_VERTEX_ARRAY state not as expected: GL %d vs pipe %d"},
      {GL_NORMAL_ARRAY, ARRAY_NORMAL, "GL_NORMAL_ARRAY state not as expected: GL %d vs pipe %d"},
      {GL_COLOR_ARRAY, ARRAY_COLOR, "GL_COLOR_ARRAY state not as expected: GL %d vs pipe %d"},
  };
  for (const auto& a : arrayChecks) {
    const int glOn = GLOn(a.array) ? 1 : 0, pipeOn = (arrays & a.bit) ? 1 : 0;
    if (glOn != pipeOn) {
      std::snprintf(text, sizeof(text), a.fmt, glOn, pipeOn);
      report(text);
    }
  }

  // The unit loop left the last unit selected. This makes unit 0 active on both ways out, as Sync
  // also does.
  SelectUnit(0);
  if (differs) {
    qdbg("DPipe:SyncCheck(): fixing state by called Sync()\n");
    Sync();
    return false;
  }
  return true;
}

// Prints the copy alone and asks OpenGL nothing, so it works without a context and shows what the
// cache believes, which may differ from the driver.
void DPipe::DbgPrint(const char* label) const {
  qdbg("DPipe (%p): %s\n", static_cast<const void*>(this), label ? label : "");
  qdbg("  arrays: 0x%x, enable 0x%x, matrixMode %d\n", unsigned(arrays), unsigned(enables), int(matrixMode));
  qdbg("  cullFace %d, curTexUnit %d\n", int(cullFace), int(curTexUnit));
  qdbg("  texture units: %d\n", int(texUnits));
  qdbg("  arrays enabled: %s %s %s %s %s ", (arrays & ARRAY_VERTEX) ? "VERTEX_ARRAY" : "",
       (arrays & ARRAY_COLOR) ? "COLOR_ARRAY" : "", (arrays & ARRAY_NORMAL) ? "NORMAL_ARRAY" : "",
       (arrays & ARRAY_INDEX) ? "INDEX_ARRAY" : "", (arrays & ARRAY_TANGENT) ? "TANGENT_ARRAY" : "");
  // Goes over every unit of the cache, not just the texUnits the driver offers, so a bit set on a
  // unit beyond that count shows as well.
  for (int i = 0; i < MAX_TEXTURE_UNITS; i++)
    if (texUnit[i].state & TexUnit::COORD_ARRAY) qdbg("TEXCOORD_ARRAY[%d] ", i);
  qdbg("\n");
  qdbg("  texunits tex2D enabled: ");
  for (int i = 0; i < MAX_TEXTURE_UNITS; i++)
    if (texUnit[i].state & TexUnit::TEX_2D) qdbg("unit%d", i);
  qdbg("----\n");
}
