/*
 * Compiles one GPU program of one kind from a file, finds which names of a fixed parameter table
 * it uses, and sends values to them. LoadAndCreateFromFile builds the program and calls Load,
 * which looks up the parameters and reads the annotations. From then on the setters work on those
 * records; floats, vectors and matrices pass through SetCached, which skips a value equal to the
 * one sent last. A reload replaces program and records together, or leaves both as they were when
 * the new program fails.
 */
#include <marl/dgpushader.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qstring.h>

#include <platform/gpu.h>

#include <cstring>
#include <vector>

#include "gpuerrors.h"

namespace {
// One table row: the name looked up in a compiled program, and the kind that says how many floats
// its value takes. The row's position is the parameter's index, so moving a row without changing
// the enum would send values to the wrong parameter.
struct ParamInfo {
  const char* name;
  DGPUShader::ParamKind kind;
};
// In lookup order, matching DGPUShader::Param.
const ParamInfo kParams[DGPUShader::P_COUNT] = {
    {"modelViewProj", DGPUShader::PK_MATRIX},
    {"modelView", DGPUShader::PK_MATRIX},
    {"modelViewIT", DGPUShader::PK_MATRIX},
    {"modelMatrix", DGPUShader::PK_MATRIX},
    {"modelMatrixInv", DGPUShader::PK_MATRIX},
    {"prevModelViewProj", DGPUShader::PK_MATRIX},
    {"textureMatrix", DGPUShader::PK_MATRIX},
    {"billBoardMatrix", DGPUShader::PK_MATRIX},
    {"eyePosW", DGPUShader::PK_VECTOR3},
    {"time", DGPUShader::PK_FLOAT},
    {"tangent", DGPUShader::PK_OTHER},
    {"lightDirection", DGPUShader::PK_VECTOR3},
    {"lightColor", DGPUShader::PK_VECTOR3},
    {"lightAmbient", DGPUShader::PK_VECTOR3},
    {"fogColor", DGPUShader::PK_VECTOR3},
    {"fogDensity", DGPUShader::PK_FLOAT},
    {"extinctionFactor", DGPUShader::PK_FLOAT},
    {"boneMatrixArray", DGPUShader::PK_OTHER},
    {"exposure", DGPUShader::PK_FLOAT},
    {"atmosRayleigh", DGPUShader::PK_FLOAT},
    {"atmosMie", DGPUShader::PK_FLOAT},
    {"sunIntensity", DGPUShader::PK_FLOAT},
    {"cloudHeight", DGPUShader::PK_FLOAT},
    {"cloudSpeed", DGPUShader::PK_VECTOR2},
    {"clouds", DGPUShader::PK_FLOAT},
    {"sunny", DGPUShader::PK_FLOAT},
    {"night", DGPUShader::PK_FLOAT},
    {"Ka", DGPUShader::PK_VECTOR3},
    {"Kd", DGPUShader::PK_VECTOR3},
    {"Ke", DGPUShader::PK_VECTOR3},
    {"Ks", DGPUShader::PK_VECTOR3},
    {"Kr", DGPUShader::PK_FLOAT},
    {"shininess", DGPUShader::PK_FLOAT},
    {"heat", DGPUShader::PK_FLOAT},
    {"far", DGPUShader::PK_FLOAT},
    {"dt", DGPUShader::PK_FLOAT},
    {"scale", DGPUShader::PK_FLOAT},
    {"center", DGPUShader::PK_VECTOR3},
    {"size", DGPUShader::PK_VECTOR3},
    {"texelSize", DGPUShader::PK_FLOAT},
    {"edgeBlendP", DGPUShader::PK_FLOAT},
    {"edgeBlendGamma", DGPUShader::PK_FLOAT},
    {"offset", DGPUShader::PK_VECTOR3},
    {"alpha", DGPUShader::PK_FLOAT},
    {"velocity", DGPUShader::PK_VECTOR3},
    {"forward", DGPUShader::PK_VECTOR3},
    {"smSplits", DGPUShader::PK_FLOAT},
    {"smCor", DGPUShader::PK_OTHER},
    {"smTexMatArray", DGPUShader::PK_OTHER},
    {"smRes", DGPUShader::PK_OTHER},
    {"fresnelBias", DGPUShader::PK_FLOAT},
    {"fresnelScale", DGPUShader::PK_FLOAT},
    {"fresnelPower", DGPUShader::PK_FLOAT},
};
}  // namespace

DGPUShader::DGPUShader() : program(nullptr), params{}, flags(0), kind(VERTEX), verticesOut(3) {
  SetName("GPUShader");
}

// The records hold handles obtained from the program, so they go first. The program context must
// still exist here, which is why the manager deletes its programs before its context.
DGPUShader::~DGPUShader() {
  FreeParams();
  platform::GpuProgramDestroy(program);
  program = nullptr;
}

// Nulls each slot after the delete, so that both Load and the destructor can call it and an absent
// parameter reads as null.
void DGPUShader::FreeParams() {
  for (Parameter*& p : params) {
    delete p;
    p = nullptr;
  }
}

const char* DGPUShader::ParamName(int p) {
  return (p >= 0 && p < P_COUNT) ? kParams[p].name : "";
}

DGPUShader::ParamKind DGPUShader::ParamKindOf(int p) {
  return (p >= 0 && p < P_COUNT) ? kParams[p].kind : PK_OTHER;
}

// The number of floats in a value of the kind; 0 marks one without a fixed size here, such as
// boneMatrixArray, which is PK_OTHER.
int DGPUShader::ParamKindSize(ParamKind k) {
  switch (k) {
    case PK_MATRIX:
      return 16;
    case PK_VECTOR3:
      return 3;
    case PK_FLOAT:
      return 1;
    case PK_VECTOR2:
      return 2;
    default:
      return 0;
  }
}

// Any value besides VERTEX and FRAGMENT is taken as geometry.
const char* DGPUShader::KindDefine(int k) {
  switch (k) {
    case VERTEX:
      return "-DVERTEX_SHADER";
    case FRAGMENT:
      return "-DFRAGMENT_SHADER";
    default:
      return "-DGEOMETRY_SHADER";
  }
}

// The result tells whether the object has a program afterwards, not whether this compile worked: a
// failed reload gives true because the old program stays, a failed first make gives false. The
// kind member changes only on success. options is a list ended by null, or null for none.
bool DGPUShader::LoadAndCreateFromFile(const char* file, platform::GpuContext* context, int k,
                                       const char* const* options) {
  marlRegisterGpuErrorSource();
  platform::GpuProgram* old = program;
  if (!file) file = "";
  if (!context) return old != nullptr;
  // Without geometry programs on this card nothing is made; a reload leaves
  // the entry as it is.
  if (k == GEOMETRY && !platform::GpuKindSupported(context, platform::GPU_GEOMETRY)) return old != nullptr;
  const char* kindName = platform::GpuKindName(k);
  qstring label("DGPUShader::LoadAndCreateFromFile[");
  label += file;
  label += "]";
  // The kind's name first: the compiler, and the check of the words of
  // another kind before it, see the part of the file that the kind keeps.
  std::vector<const char*> all{KindDefine(k)};
  for (const char* const* o = options; o && *o; o++) all.push_back(*o);
  all.push_back(nullptr);
  platform::GpuProgram* made =
      platform::GpuProgramFromFile(context, platform::GpuKind(k), file, "main", all.data());
  if (made) {
    // Parameters first, so that a program that cannot be loaded does not
    // replace a working one.
    program = made;
    // Load works on the member, so the new program is put there first. It frees the old parameter
    // records only once the program has loaded; after a failure they still belong to the old
    // program, and putting its pointer back is enough.
    if (!Load()) {
      program = old;
      platform::GpuProgramDestroy(made);
      made = nullptr;
    }
  }
  if (!made) {
    qwarn("DGPUShaderManager:MakeObject(%s): can't create CG %s shader program", file, kindName);
    qstring listing;
    QCgCheckErrors(label.cstr(), context, &listing);
    // The error check may leave the listing empty; the context's last listing stands in then.
    if (listing.IsEmpty()) listing = platform::GpuLastListing(context);
    if (!old) {
      // A program is content: one that does not compile must not end the
      // program. The shaders that name it run without it.
      qerr("DGPUShaderManager:MakeObject(%s): can't create CG %s shader program\n%s", file, kindName,
           listing.cstr());
      return false;
    }
    qwarn("Could not load new shader (%s). Vorta will continue with the last working shader.", file);
    qlog(QLOG_WARN | QLOG_MSGBOX, "%s", listing.cstr());
    return true;
  }
  kind = k;
  // Destroyed only now, because until Load succeeded the old program was the fallback.
  platform::GpuProgramDestroy(old);
  QCgCheckErrors(label.cstr(), context, nullptr);
  return true;
}

bool DGPUShader::Load() {
  if (!program) return false;
  bool ok = platform::GpuProgramLoad(program);
  qstring label("DGPUShader:Load(");
  label += GetName();
  label += ")";
  QCgCheckErrors(label.cstr(), platform::GpuProgramContext(program), nullptr);
  if (!ok) return false;
  // Nothing below can make the load fail, so the old records can go.
  FreeParams();
  for (int p = 0; p < P_COUNT; p++) {
    platform::GpuParameter* h = platform::GpuGetNamedParameter(program, kParams[p].name);
    // A name the program does not use keeps a null slot, and the setters then do nothing for it.
    if (!h) continue;
    Parameter* rec = new Parameter;
    rec->handle = h;
    // -1 means nothing sent yet. It makes the first value go out even when it equals the zeroed
    // copy: SetFloat with 0.0 and marker 5 is sent, and the same call again is skipped.
    rec->lastSet = -1;
    std::memset(rec->value, 0, sizeof rec->value);
    params[p] = rec;
  }
  // Cleared before the annotation is read, so a reload whose source no longer asks for adjacency
  // loses the flag.
  flags &= ~FLAG_ADJACENCY;
  int v = 0;
  if (platform::GpuGetAnnotationInt(program, "Annotations", "adjacency", &v) && v != 0)
    flags |= FLAG_ADJACENCY;
  // Back to 3 first for the same reason; a vertOut of 0 or less leaves it there.
  verticesOut = 3;
  if (platform::GpuGetAnnotationInt(program, "Annotations", "vertOut", &v) && v > 0) verticesOut = v;
  return true;
}

void DGPUShader::Bind() {
  if (program) platform::GpuBindProgram(program);
}

// Gives true only when the n floats were sent; false covers both an unchanged value and a
// parameter the program lacks. The comparison is bytewise, so 0.0 and -0.0 count as different. n
// must fit the record's value array; the callers here pass 1, 2, 3 or 16. A marker of -1 makes the
// next call send again.
bool DGPUShader::SetCached(int p, const float* v, int n, int marker) {
  Parameter* rec = GetParam(p);
  if (!rec || !v) return false;
  if (rec->lastSet != -1 && std::memcmp(rec->value, v, sizeof(float) * size_t(n)) == 0) return false;
  std::memcpy(rec->value, v, sizeof(float) * size_t(n));
  rec->lastSet = marker;
  platform::GpuSetParameterfv(rec->handle, v, n);
  return true;
}

bool DGPUShader::SetFloat(int p, float v, int marker) {
  return SetCached(p, &v, 1, marker);
}

bool DGPUShader::SetVector2(int p, float x, float y, int marker) {
  const float v[2] = {x, y};
  return SetCached(p, v, 2, marker);
}

bool DGPUShader::SetVector3(int p, float x, float y, float z, int marker) {
  const float v[3] = {x, y, z};
  return SetCached(p, v, 3, marker);
}

bool DGPUShader::SetMatrix(int p, const float m[16], int marker) {
  return SetCached(p, m, 16, marker);
}

// Sends the elements on every call without comparing them, since no copy of an array is kept.
// False means a missing parameter or null values.
bool DGPUShader::SetArray(int p, int first, int elements, const float* values, int marker) {
  Parameter* rec = GetParam(p);
  if (!rec || !values) return false;
  rec->lastSet = marker;
  platform::GpuSetParameterArray(rec->handle, first, elements, values);
  return true;
}
