// DGPUShaderManager: the graphics global's GPU program manager. It shares
// each program file by name with 1-based references (a QObjectManager),
// makes the program context on first use, holds the compiler options and
// binds programs with as few switches as possible.
//
// A program's registry key is its kind and its file name resolved through
// the GPU program search path, the same path the compiled file is found
// through, so two folders' programs of one name stay two programs, and one
// file that keeps a vertex and a fragment part apart (between "#ifdef
// VERTEX_SHADER" and "#ifdef FRAGMENT_SHADER", see DGPUShader) gives a
// program of each kind.
//
// A program that does not compile is reported with its listing and gives no
// reference (0); the shaders that name it run without it. A reload that does
// not compile keeps the program that worked.
//
// Main thread with the GL context current.
#pragma once

#include <tessel/qobjectmanager.h>

#include <cstdint>

class DGPUShader;
class qstring;
namespace platform {
struct GpuContext;
struct GpuProgram;
}  // namespace platform

class DGPUShaderManager : public QObjectManager {
 public:
  enum { MAX_OPTIONS = 32, MAX_USED_OPTIONS = 31 };
  enum { INITIALISED = 1 };

  DGPUShaderManager();
  // Ends the programs still held, then the program context.
  ~DGPUShaderManager() override;

  // The registry key of a name (the name hook): see the top of this file.
  void AdjustName(const char* name, qstring& adjusted) override;
  void ResolveName(const char* name, qstring& key);
  void* MakeObject(const char* key) override;
  void DestroyObject(void* object) override;
  void DbgPrint(const char* title) override;

  // Makes the program context on the current GL context. A second call is
  // reported and does nothing. False when no context could be made (no GL
  // context, no GLSL).
  bool Init();
  bool IsInitialised() const { return (stateFlags & INITIALISED) != 0; }

  // A copy in the first free slot; refused (false, reported) with 31 stored.
  bool AddCompilerOption(const char* option);
  void ClearCompilerOptions();
  int GetCompilerOptionCount() const;
  const char* const* GetCompilerOptions() const { return options; }

  // A reference of the program of the file (made on first request); 0 when
  // none could be made.
  int LoadVertexShader(const char* file);
  int LoadFragmentShader(const char* file);
  int LoadGeometryShader(const char* file);

  // The program of a reference; out-of-range and empty references are
  // reported and give null.
  DGPUShader* GetGPUShader(int ref) const;

  // Binds a program in its kind; an already bound one costs nothing.
  void Bind(int ref);
  // Binds the programs of a shader at once (0 leaves that kind without a
  // program): one switch of the linked combination, however many kinds
  // change.
  void BindSet(int vertexRef, int fragmentRef, int geometryRef);
  void Unbind(int kind);
  void UnbindAll();
  // Compiles every held program again from its file with the current
  // options; programs that fail keep the old one.
  void ReloadAll();

  platform::GpuContext* GetContext() const { return context; }
  bool HasGeometry() const { return hasGeometry; }
  DGPUShader* GetBound(int kind) const { return (kind >= 0 && kind < 3) ? bound[kind] : nullptr; }

 private:
  int Load(int kind, const char* file);
  void BindProgram(DGPUShader* s);

  int32_t stateFlags;
  char* options[MAX_OPTIONS];
  int32_t kindBeingMade;
  platform::GpuContext* context;
  bool hasGeometry;
  DGPUShader* bound[3];
  platform::GpuProgram* boundProgram[3];
};

// The graphics global's GPU program manager; made and installed in the
// global on first use.
DGPUShaderManager* marlGetGPUShaderManager();
// The manager when the global has one, else null (never makes one).
DGPUShaderManager* marlPeekGPUShaderManager();
