// PNewtonGeom: a collision shape made or loaded for a body: null, box,
// sphere or ellipsoid, convex hull, or the static triangle tree of a track
// with its cache file (NTRE).
//
// Each Create operation releases a shape the geom held before and keeps the
// new one. A body made from the geom holds its own reference, so the owner
// may release and delete the geom at once. Sizes are metres; offset is a
// body matrix placing the shape in its body (null: identity).
//
// The NTRE cache file (little-endian): "NTRE", int32 2, int32 26, "DATA",
// then the physics layer's own tree stream, which carries its version,
// lengths and a checksum; a file whose stream is short, damaged or followed
// by stray bytes fails to load, so the caller builds the tree anew.
//
// Thread: the simulation thread, or the loading thread while no step runs.
#pragma once

#include <cstdint>

class DMatrix4;
class PNewtonWorld;
class QFile;
namespace platform {
struct PhysShape;
}

class PNewtonGeom {
 public:
  // Bit of the flags word: the tree is complete (ended or loaded).
  enum { TREE_COMPLETE = 1 };
  // Version words of the NTRE header.
  static constexpr int32_t NTRE_MAJOR = 2;
  static constexpr int32_t NTRE_MINOR = 26;

  explicit PNewtonGeom(PNewtonWorld* world);
  // Releases a shape still held.
  ~PNewtonGeom();
  PNewtonGeom(const PNewtonGeom&) = delete;
  PNewtonGeom& operator=(const PNewtonGeom&) = delete;

  void Release();
  platform::PhysShape* CreateNull();
  // Full edge lengths.
  platform::PhysShape* CreateBox(float dx, float dy, float dz, const DMatrix4* offset = nullptr);
  // A sphere when the radii differ pairwise by less than 0.00001, else an
  // ellipsoid.
  platform::PhysShape* CreateSphere(float rx, float ry, float rz, const DMatrix4* offset = nullptr);
  // The hull of count points read every strideBytes bytes; null (warned
  // "PNewtonGeom:CreateConvexHull() failed to create geom") when the
  // points hold no volume.
  platform::PhysShape* CreateConvexHull(int count, const float* vertices, int strideBytes,
                                        const DMatrix4* offset = nullptr);

  // Trees: CreateTree, BeginTree, AddTreeFace per face, EndTree. The face
  // attribute is the physics material group of the face, which the
  // material contact callback reads back.
  platform::PhysShape* CreateTree();
  void BeginTree();
  void AddTreeFace(int vertexCount, const float* vertices, int strideBytes, int faceAttribute);
  // Optimise (non-zero) welds equal points and drops faces without area.
  void EndTree(int optimise);

  // Reads an NTRE file into the geom (flags TREE_COMPLETE); false, with a
  // warning and the geom unchanged, for a missing, foreign or damaged file.
  bool LoadTree(const char* path);
  // The same from an open file (an archive member or memory); name is used
  // in the reports.
  bool LoadTree(QFile* file, const char* name);
  // Writes the complete tree as an NTRE file; false, with a warning, when
  // there is no complete tree or the file cannot be written whole (a
  // partly written file is removed).
  bool SaveTree(const char* path);

  platform::PhysShape* GetCollision() const { return collision; }
  uint32_t GetFlags() const { return flags; }
  PNewtonWorld* GetWorld() const { return world; }

 private:
  platform::PhysShape* Keep(platform::PhysShape* shape);

  PNewtonWorld* world;
  platform::PhysShape* collision = nullptr;
  uint32_t flags = 0;
};
