// DWorld: the render world: the shaders of all loaded shader files and one
// render entry per added model piece, each paired with its shader. The
// renderer registers it as the graphics global's shader world, through which
// model materials find their shaders. The world also keeps a list of shadow
// volumes, a culler and per-group hide flags. Its overflow messages name its
// list part "DShaderRender".
//
// Ownership: entries are the world's; shaders of shader files are the
// world's until it is cleared; a shader made for a material without one
// belongs to its entry. Shadow volumes are not owned.
//
// Main thread only.
#pragma once

#include <tessel/qobject.h>

#include <cstdint>

class DCuller;
class DGeob;
class DGeode;
class DMaterial;
class DShader;
class DShadowVolume;
class DVector3;
struct DRenderEntry;

class DWorld : public QObject {
 public:
  enum { MAX_ENTRIES = 10000, MAX_SHADOW_VOLUMES = 1000, MAX_SHADERS = 10000, MAX_GROUPS = 1000 };
  enum { GROUP_HIDDEN = 0x1 };
  typedef void (*ProgressFunc)(int current, int total, const char* text);
  typedef int32_t (*MaterialResolver)(const char* name);

  DWorld();
  ~DWorld() override;
  DWorld(const DWorld&) = delete;
  DWorld& operator=(const DWorld&) = delete;
  const char* ClassName() const override { return "DWorld"; }
  void DbgPrint() const override { DbgPrintShaders(); }

  // Shaders.
  bool AddShader(DShader* shader);
  DShader* FindShader(const char* name) const;
  // Loads a .shd file into the shader set (a shader already held is reset
  // and filled again). Always true.
  bool LoadShaders(const char* path);
  void ResetShaders();
  void DeleteShaders();
  int GetShaderCount() const { return shaders; }
  DShader* GetShader(int i) const { return i >= 0 && i < shaders ? shader[i] : nullptr; }

  // Entries: one per piece of the model; the last made, or null. The world
  // holds the model's pieces without owning them, and reads them again while
  // it clears or ends: a model leaves the world (Remove, Clear) before it is
  // deleted, or outlives it.
  DRenderEntry* Add(DGeode* model);
  bool Add(DShadowVolume* volume);
  // Removes the entries of every level of the model, keeping the order.
  void Remove(DGeode* model);
  // Entries in the draw order of their shaders.
  void SortEntries();
  // Culls with the current GL view (the culler reads the GL matrices).
  void Cull(const DVector3& camera, int detailLevel);
  // Culls with the culler's planes as they are.
  void CullEntries(const DVector3& camera, int detailLevel);
  // Deletes every entry (and shader it owns) and every shader of the set.
  void Clear();

  int GetEntryCount() const { return entries; }
  DRenderEntry* GetEntry(int i) const { return i >= 0 && i < entries ? entry[i] : nullptr; }
  int GetShadowVolumeCount() const { return shadowVolumes; }
  DShadowVolume* GetShadowVolume(int i) const {
    return i >= 0 && i < shadowVolumes ? shadowVolume[i] : nullptr;
  }
  DCuller* GetCuller() const { return culler; }

  void HideGroup(int group);
  void ShowGroup(int group);
  bool IsGroupHidden(int group) const;

  void SetLODScale(float s) { lodScale = s; }
  float GetLODScale() const { return lodScale; }
  int GetVertexCount() const { return statVertices; }
  int GetTriangleCount() const { return statTriangles; }
  void SetProgressFunction(ProgressFunc f) { progress = f; }
  void SetMaterialResolver(MaterialResolver r) { resolver = r; }
  MaterialResolver GetMaterialResolver() const { return resolver; }

  void DbgPrintShaders() const;
  void DbgPrintObjects() const;

 private:
  // Deletes an entry and the shader it owns; a material still pointing at
  // a deleted shader lets go of it.
  void DeleteEntry(DRenderEntry* e);
  // Materials of the entries that point at a shader of the set let go of it.
  void UnbindSetShaders();

  DRenderEntry** entry;
  int entries = 0;
  DShadowVolume** shadowVolume;
  int shadowVolumes = 0;
  DShader** shader;
  int shaders = 0;
  DCuller* culler;
  uint32_t* groupFlags;
  float lodScale = 1.0f;
  int statVertices = 0, statTriangles = 0;
  ProgressFunc progress = nullptr;
  MaterialResolver resolver = nullptr;
};
