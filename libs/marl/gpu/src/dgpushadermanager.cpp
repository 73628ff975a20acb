/*
 * Gives each pair of kind and file one counted GPU program and tracks which program is bound for
 * each of the three kinds. A load request notes the kind, builds a key and asks the registry,
 * which has MakeObject compile a program when it holds none under that key. Binding runs through
 * BindProgram between GpuBeginChanges and GpuEndChanges. The bound and boundProgram arrays record
 * the result, and destroying, unbinding and reloading keep them in step. Compiler options must be
 * added before a load to affect it; programs already held pick them up in ReloadAll.
 */
#include <marl/dglobal.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qpath.h>
#include <tessel/qstring.h>

#include <platform/gpu.h>

#include "gpuerrors.h"

DGPUShaderManager::DGPUShaderManager()
    : stateFlags(0),
      options{},
      kindBeingMade(DGPUShader::VERTEX),
      context(nullptr),
      hasGeometry(false),
      bound{},
      boundProgram{} {}

DGPUShaderManager::~DGPUShaderManager() {
  // The programs need the context to go; the registry would only report
  // them.
  for (int i = 0; i < capacity; i++) {
    if (!objects[i]) continue;
    qwarn("QObjMgr: object '%s' still around with %d reference(s)",
          static_cast<DGPUShader*>(objects[i])->GetName(), refCount[i]);
    // This also clears the program's binding records. The slot is emptied afterwards so that the
    // registry does not meet the deleted object.
    DestroyObject(objects[i]);
    objects[i] = nullptr;
  }
  if (context) platform::GpuContextDestroy(context);
  context = nullptr;
  ClearCompilerOptions();
}

// A failure leaves the context null and the flag unset, so the next MakeObject tries again. A call
// after success gives true, as the context is there.
bool DGPUShaderManager::Init() {
  if (context) {
    qerr("DGPUShaderManager:Init() called twice");
    return true;
  }
  marlRegisterGpuErrorSource();
  context = platform::GpuContextCreate();
  if (!context) {
    qerr("DGPUShaderManager:Init(); no GPU programs: %s", platform::GpuContextCreateError());
    return false;
  }
  QCgCheckErrors("CreateContext", context, nullptr);
  hasGeometry = platform::GpuKindSupported(context, platform::GPU_GEOMETRY);
  if (!hasGeometry) qinfo("DGPUShaderManager::Init() Geometry shading is not supported on this card (ATI?).");
  stateFlags |= INITIALISED;
  return true;
}

// One of the 32 slots stays free for the null that ends the list. With 30 stored, the new option
// goes to slot 30 and the null to slot 31; with 31 stored it is refused. Programs already compiled
// are not touched.
bool DGPUShaderManager::AddCompilerOption(const char* option) {
  int n = GetCompilerOptionCount();
  if (n >= MAX_USED_OPTIONS) {
    qwarn("DGPUShaderManager:AddCompilerOption(%s) out of space", option ? option : "");
    return false;
  }
  options[n] = qstrdup(option ? option : "");
  options[n + 1] = nullptr;
  return true;
}

void DGPUShaderManager::ClearCompilerOptions() {
  for (char*& o : options) {
    qfree(o);
    o = nullptr;
  }
}

// The first null ends the count, which works because options are only appended or cleared all
// together.
int DGPUShaderManager::GetCompilerOptionCount() const {
  int n = 0;
  while (n < MAX_OPTIONS && options[n]) n++;
  return n;
}

// Without a search path in the global the name stays as given; null becomes an empty name.
void DGPUShaderManager::ResolveName(const char* name, qstring& key) {
  key = name ? name : "";
  DGlobal* g = marlGetDGlobal();
  if (QPath* p = g->GetGPUShaderPath()) p->FindFile(key.cstr(), key);
}

void DGPUShaderManager::AdjustName(const char* name, qstring& adjusted) {
  ResolveName(name, adjusted);
}

// The hook receives only a name, so the kind comes from kindBeingMade, which Load must have set.
// The context is made here on first need. Null means that no context or no program could be made.
void* DGPUShaderManager::MakeObject(const char* key) {
  if (!IsInitialised() && !Init()) return nullptr;
  DGPUShader* s = new DGPUShader;
  qstring file;
  ResolveName(key, file);
  // The resolved file becomes the object's name because ReloadAll reads the file again through
  // GetName.
  s->SetName(file.cstr());
  if (!s->LoadAndCreateFromFile(file.cstr(), context, kindBeingMade, options)) {
    delete s;
    return nullptr;
  }
  return s;
}

void DGPUShaderManager::DestroyObject(void* object) {
  DGPUShader* s = static_cast<DGPUShader*>(object);
  if (!s) return;
  for (int k = 0; k < 3; k++) {
    // A record left behind could match a later program allocated at the same address, and
    // BindProgram would then skip enabling its kind.
    if (bound[k] == s) {
      bound[k] = nullptr;
      boundProgram[k] = nullptr;
    }
  }
  delete s;
}

int DGPUShaderManager::Load(int kind, const char* file) {
  // Set before GetOrLoad, because MakeObject may run inside that call and reads it.
  kindBeingMade = kind;
  // One file may hold the parts of several kinds: each kind is a program
  // of its own.
  qstring resolved;
  ResolveName(file, resolved);
  qstring key(platform::GpuKindName(kind));
  key += ":";
  key += resolved;
  return GetOrLoad(file, key.cstr());
}

int DGPUShaderManager::LoadVertexShader(const char* file) {
  return Load(DGPUShader::VERTEX, file);
}

int DGPUShaderManager::LoadFragmentShader(const char* file) {
  return Load(DGPUShader::FRAGMENT, file);
}

int DGPUShaderManager::LoadGeometryShader(const char* file) {
  return Load(DGPUShader::GEOMETRY, file);
}

DGPUShader* DGPUShaderManager::GetGPUShader(int ref) const {
  // References start at 1: with 5 slots used, 1 to 5 pass, while 0 and 6 are reported.
  if (ref < 1 || ref > GetUsed()) {
    qwarn("DGPUShaderManager:GetGPUShader(ref=%d) out of range", ref);
    return nullptr;
  }
  DGPUShader* s = static_cast<DGPUShader*>(GetObject(ref));
  if (!s) qwarn("DGPUShaderManager:GetGPUShader(ref=%d) gives 0-pointer", ref);
  return s;
}

// Expects the caller to have opened the change group. An object without a program, or a geometry
// program on a card without support, leaves the binding as it was.
void DGPUShaderManager::BindProgram(DGPUShader* s) {
  platform::GpuProgram* prog = s->GetProgram();
  if (!prog) return;
  int k = s->GetKind();
  if (k == DGPUShader::GEOMETRY && !hasGeometry) return;
  // Both pointers are compared because a reload puts a new program into the same object. When both
  // match, enabling the kind and setting the output vertex count are skipped.
  if (bound[k] != s || boundProgram[k] != prog) {
    bound[k] = s;
    boundProgram[k] = prog;
    platform::GpuEnableKind(context, platform::GpuKind(k));
    if (k == DGPUShader::GEOMETRY) platform::GpuSetGeometryVerticesOut(prog, s->GetVerticesOut());
  }
  s->Bind();
}

void DGPUShaderManager::Bind(int ref) {
  if (ref == 0) {
    qwarn("DGPUShaderManager:Bind(0) is not accepted");
    return;
  }
  DGPUShader* s = GetGPUShader(ref);
  if (!s || !context) return;
  platform::GpuBeginChanges(context);
  BindProgram(s);
  platform::GpuEndChanges(context);
}

void DGPUShaderManager::BindSet(int vertexRef, int fragmentRef, int geometryRef) {
  if (!context) return;
  const int refs[3] = {vertexRef, fragmentRef, geometryRef};
  platform::GpuBeginChanges(context);
  // k is both the kind and the position in refs, so the order vertex, fragment, geometry must
  // match the kind numbers. BindSet(4, 0, 0) binds reference 4 if it is a vertex program and
  // unbinds the other two kinds. A reference of the wrong kind unbinds its place too.
  for (int k = 0; k < 3; k++) {
    DGPUShader* s = refs[k] ? GetGPUShader(refs[k]) : nullptr;
    if (s && s->GetKind() == k)
      BindProgram(s);
    else
      Unbind(k);
  }
  platform::GpuEndChanges(context);
}

// Leaves early when the kind has nothing bound, so calling it for every kind is cheap. It opens no
// change group itself; BindSet and UnbindAll do that around it.
void DGPUShaderManager::Unbind(int kind) {
  if (kind < 0 || kind > 2 || !bound[kind] || !context) return;
  if (kind == DGPUShader::GEOMETRY && !hasGeometry) return;
  platform::GpuDisableKind(context, platform::GpuKind(kind));
  bound[kind] = nullptr;
  boundProgram[kind] = nullptr;
}

void DGPUShaderManager::UnbindAll() {
  if (!context) return;
  platform::GpuBeginChanges(context);
  for (int k = 0; k < 3; k++) Unbind(k);
  platform::GpuEndChanges(context);
}

void DGPUShaderManager::ReloadAll() {
  if (!context) return;
  for (int i = 0; i < GetUsed(); i++) {
    if (refCount[i] <= 0 || !objects[i]) continue;
    DGPUShader* s = static_cast<DGPUShader*>(objects[i]);
    platform::GpuProgram* before = s->GetProgram();
    s->LoadAndCreateFromFile(s->GetName(), context, s->GetKind(), options);
    int k = s->GetKind();
    // The new program is made while the old one still exists, so the addresses differ exactly when
    // the reload replaced it. After a failed reload they are equal and the binding stands.
    if (bound[k] == s && s->GetProgram() != before) {
      // The old program went with its binding; the new one takes its place.
      boundProgram[k] = nullptr;
      platform::GpuBeginChanges(context);
      BindProgram(s);
      platform::GpuEndChanges(context);
    }
  }
}

void DGPUShaderManager::DbgPrint(const char* title) {
  qdbg("DGPUShaderManager:DbgPrint(%s); %d potential gpu shaders", title ? title : "", GetUsed());
  int held = 0;
  for (int i = 0; i < GetUsed(); i++) {
    if (refCount[i] <= 0) continue;
    held++;
    DGPUShader* s = static_cast<DGPUShader*>(objects[i]);
    // The printed index is the slot; the reference handed out for it is one higher.
    qdbg("  gpuShader[%d]=%p: '%s' (refCount %d)\n", i, static_cast<void*>(s), s ? s->GetName() : "",
         refCount[i]);
  }
  if (held)
    qdbg("DGPUShaderManager:DbgPrint(); %d gpu shaders NOT RELEASED", held);
  else
    qdbg("DGPUShaderManager:DbgPrint(); all gpu shaders released");
}

// The new manager has no program context yet; Init or the first load makes it.
DGPUShaderManager* marlGetGPUShaderManager() {
  DGlobal* g = marlGetDGlobal();
  if (!g->GetGPUShaderManager()) g->SetGPUShaderManager(new DGPUShaderManager);
  return static_cast<DGPUShaderManager*>(g->GetGPUShaderManager());
}

DGPUShaderManager* marlPeekGPUShaderManager() {
  // The global is only peeked at as well, so it can be null here.
  DGlobal* g = marlPeekDGlobal();
  return g ? static_cast<DGPUShaderManager*>(g->GetGPUShaderManager()) : nullptr;
}
