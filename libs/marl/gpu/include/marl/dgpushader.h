// DGPUShader: one compiled GPU program (vertex, fragment or geometry) with
// the handles of the uniform parameters that the renderer sets every frame.
// Programs are GLSL files (named .cg, as the system looks for them) compiled
// through the gpu platform layer; the GPU program manager (DGPUShaderManager)
// shares them by file name.
//
// Every parameter the program has of the 53 that the renderer knows gets a
// record with its handle, a last-set marker (-1 until set) and the value last
// sent, so unchanged values are not sent again.
//
// Main thread with the GL context current.
#pragma once

#include <tessel/qobject.h>

#include <cstdint>

namespace platform {
struct GpuContext;
struct GpuProgram;
struct GpuParameter;
}  // namespace platform

class DGPUShader : public QObject {
 public:
  enum Kind { VERTEX = 0, FRAGMENT = 1, GEOMETRY = 2 };
  enum { FLAG_ADJACENCY = 1 };
  // The uniform parameters, in the order they are looked up.
  enum Param {
    P_MODELVIEWPROJ,
    P_MODELVIEW,
    P_MODELVIEWIT,
    P_MODELMATRIX,
    P_MODELMATRIXINV,
    P_PREVMODELVIEWPROJ,
    P_TEXTUREMATRIX,
    P_BILLBOARDMATRIX,
    P_EYEPOSW,
    P_TIME,
    P_TANGENT,
    P_LIGHTDIRECTION,
    P_LIGHTCOLOR,
    P_LIGHTAMBIENT,
    P_FOGCOLOR,
    P_FOGDENSITY,
    P_EXTINCTIONFACTOR,
    P_BONEMATRIXARRAY,
    P_EXPOSURE,
    P_ATMOSRAYLEIGH,
    P_ATMOSMIE,
    P_SUNINTENSITY,
    P_CLOUDHEIGHT,
    P_CLOUDSPEED,
    P_CLOUDS,
    P_SUNNY,
    P_NIGHT,
    P_KA,
    P_KD,
    P_KE,
    P_KS,
    P_KR,
    P_SHININESS,
    P_HEAT,
    P_FAR,
    P_DT,
    P_SCALE,
    P_CENTER,
    P_SIZE,
    P_TEXELSIZE,
    P_EDGEBLENDP,
    P_EDGEBLENDGAMMA,
    P_OFFSET,
    P_ALPHA,
    P_VELOCITY,
    P_FORWARD,
    P_SMSPLITS,
    P_SMCOR,
    P_SMTEXMATARRAY,
    P_SMRES,
    P_FRESNELBIAS,
    P_FRESNELSCALE,
    P_FRESNELPOWER,
    P_COUNT
  };
  // Kind of a parameter's cached value.
  enum ParamKind { PK_MATRIX, PK_VECTOR3, PK_FLOAT, PK_VECTOR2, PK_OTHER };

  struct Parameter {
    platform::GpuParameter* handle;
    int32_t lastSet;  // -1 until a value was set, then the caller's marker
    float value[16];  // the value last sent (as many numbers as its kind)
  };

  DGPUShader();
  ~DGPUShader() override;
  const char* ClassName() const override { return "gpuShader"; }

  // Compiles the file as a program of the kind with the compiler options
  // (null-terminated list), the kind's own name defined before them:
  // VERTEX_SHADER, FRAGMENT_SHADER or GEOMETRY_SHADER (KindDefine), so that
  // one file may keep the parts of several kinds apart with "#ifdef". A first load that fails reports the listing and
  // gives false. A reload (the object has a program) that fails reports the
  // listing, keeps the old program and gives true. A geometry program on a
  // context without geometry programs makes nothing: false on a first load,
  // true (nothing changed) on a reload.
  bool LoadAndCreateFromFile(const char* file, platform::GpuContext* context, int kind,
                             const char* const* options);
  // The compiler option that names the kind ("-DVERTEX_SHADER", ...).
  static const char* KindDefine(int kind);
  // Makes the program's parameters known, looks up the 53 uniforms and reads
  // the annotations.
  bool Load();
  // Binds the program in its kind (nothing without a program).
  void Bind();

  platform::GpuProgram* GetProgram() const { return program; }
  int GetKind() const { return kind; }
  void SetKind(int k) { kind = k; }
  int GetFlags() const { return flags; }
  bool NeedsAdjacency() const { return (flags & FLAG_ADJACENCY) != 0; }
  int GetVerticesOut() const { return verticesOut; }

  // The record of a parameter, or null when the program has none of that
  // name.
  Parameter* GetParam(int p) const { return (p >= 0 && p < P_COUNT) ? params[p] : nullptr; }
  bool HasParam(int p) const { return GetParam(p) != nullptr; }
  static const char* ParamName(int p);
  static ParamKind ParamKindOf(int p);
  // Numbers in the cached value of a kind (16, 3, 1, 2, 0).
  static int ParamKindSize(ParamKind k);

  // Value setters: nothing is sent when the program lacks the parameter or
  // the value equals the one last sent; marker becomes the record's
  // last-set marker. They answer whether a value was sent.
  bool SetFloat(int p, float v, int marker = 0);
  bool SetVector2(int p, float x, float y, int marker = 0);
  bool SetVector3(int p, float x, float y, float z, int marker = 0);
  bool SetMatrix(int p, const float m[16], int marker = 0);
  // Arrays and other kinds: sent every time (elements from first).
  bool SetArray(int p, int first, int elements, const float* values, int marker = 0);

 private:
  bool SetCached(int p, const float* v, int n, int marker);
  void FreeParams();

  platform::GpuProgram* program;
  Parameter* params[P_COUNT];
  int32_t flags;
  int32_t kind;
  int32_t verticesOut;
};
