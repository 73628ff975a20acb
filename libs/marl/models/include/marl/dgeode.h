// DGeode: a model as read from a .dof file or built in memory: up to 1000
// materials, up to 200 pieces (DGeob) and up to nine lower levels of detail,
// each itself a DGeode. Models are shared through the model manager
// (DGeodeManager); the scene graph wraps them in nodes.
//
// The level table's entry 0 is the model itself, entries 1 to 9 its lower
// levels, filled without gaps; they are owned unless FLAG_LODS_NOT_OWNED.
//
// Main thread only.
#pragma once

#include <marl/dbox.h>
#include <marl/dobject.h>
#include <marl/dvector3.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <vector>

class DGeob;
class DMaterial;
class QFile;

class DGeode : public DObject {
 public:
  enum { MAX_MATERIALS = 1000, MAX_GEOBS = 200, MAX_LODS = 10 };
  enum Flags {
    FLAG_BURST_COLORS = 0x1,    // every burst in its own flat colour
    FLAG_NO_MATERIALS = 0x2,    // paint without material state
    FLAG_LODS_NOT_OWNED = 0x4,  // the lower levels belong to someone else
  };
  // Start of an empty box: nothing widened it yet.
  static constexpr float EMPTY_BOX = 99999.0f;

  qstring name;     // file path the model was loaded under
  qstring mapPath;  // folder searched first for images
  DMaterial* material[MAX_MATERIALS] = {};
  int materials = 0;
  int flags = 0;
  DVector3 center;  // middle of the last computed bounding box
  DGeode* lodModel[MAX_LODS] = {};
  int lodLevel = 0;
  float lodStart = 0, lodEnd = 99999.0f;  // switch-in and switch-out distances
  DVector3 lodCenter;                     // distances are measured from here
  DGeob* geob[MAX_GEOBS] = {};
  int geobs = 0;

  explicit DGeode(const char* name = nullptr);
  ~DGeode() override;

  const char* GetName() const { return name.cstr(); }
  void SetName(const char* n) { name = n ? n : ""; }
  int GetGeobCount() const { return geobs; }
  DGeob* GetGeob(int i) const { return i >= 0 && i < geobs ? geob[i] : nullptr; }
  int GetMaterialCount() const { return materials; }

  // Deletes the lower levels (unless not owned), every geob and material.
  // The counts are left as they are; the readers set them.
  void Clear();
  // Appends a geob made for this model; null when 200 are held.
  DGeob* AddGeob();

  void PaintGeometry() override;

  DMaterial* GetMaterial(int index) const {
    return index >= 0 && index < materials ? material[index] : nullptr;
  }

  // The first material named exactly so, or null; its index, or 0.
  DMaterial* FindMaterial(const char* name) const;
  int FindMaterialIndex(const char* name) const;

  void SetMapPath(const char* folder);
  // "folder/name" or "images/name" when that file exists, else the name.
  void FindImage(const char* imageName, qstring& out) const;

  // Box over every geob that has vertices; stores its middle as the centre.
  // Without any vertex the box is (99999..)-(-99999..) and the centre 0.
  void GetBoundingBox(DBox* out);

  // Geometry operations over every geob, then each lower level.
  void ScaleVertices(float sx, float sy, float sz);
  void RotateVertices(float a, float b, float c);
  void RotateVerticesY(float a);
  // Stops at the first empty level entry.
  void TranslateVertices(float dx, float dy, float dz);

  bool CheckIndices();
  void EnsureNormals();
  void EnsureTangents();
  void DeleteNormals();

  // Flag bit 1 (mark 1) and bit 2 (mark 2) of every geob of every level.
  void SetGeobFlags(int bits);
  void ClearGeobFlags(int bits);
  void SetBurstColors(bool on);

  // Levels of detail.
  DGeode* GetLOD(int i) const { return i >= 0 && i < MAX_LODS ? lodModel[i] : nullptr; }
  void SetLOD(int i, DGeode* g) {
    if (i >= 0 && i < MAX_LODS) lodModel[i] = g;
  }

  // A second model with the same name, copies of the geobs (their own
  // arrays) and of the materials, the same lower levels (not owned by the
  // clone) and the same distances. Null when memory runs out.
  DGeode* Clone() const;

  // .dof files: replace the contents by a file's, or write the model at the
  // file's position.
  bool ImportDOF(QFile* file);
  bool ExportDOF(QFile* file);

  // ASE (3ds Max ASCII export) import into an empty model (dgeodease.h).
  // corners (may be null) receives the source vertex number of every corner
  // of the last object read. False when the file cannot be opened or an
  // object fails; the caller deletes the model then.
  bool ImportASE(const char* fileName, std::vector<int32_t>* corners = nullptr);
  // The same from a file's position to its end; fileName for reports and
  // for finding bitmaps next to the file.
  bool ImportASE(QFile* file, const char* fileName, std::vector<int32_t>* corners = nullptr);
  // VRML 2.0 import of materials, image textures and indexed face sets
  // (dgeodevrml.h). False when the file cannot be opened or a shape fails.
  bool ImportVRML(const char* fileName);
  bool ImportVRML(QFile* file);

 private:
  void ClearMaterials();
  void CloneMaterialsInto(DGeode* g) const;
};
