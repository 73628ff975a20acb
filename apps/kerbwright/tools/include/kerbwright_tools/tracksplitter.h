// TrackSplitter: rebuilds a loaded track's scenery as new models, one per
// material and square ground cell (x and z): for each material of the
// track's models the triangles that use it are sorted into cells by their
// centres and each cell is written as "<output>/<material>_cell_<x>_<z>.dof",
// with "<output>/geometry.ini" listing them as objects. Lives for one run.
//
// A cell keeps at most 250,000 vertices (three per triangle, none shared);
// as indices are 16-bit, a cell above 65,535 vertices is written as several
// pieces of one model. The models get copies of the track's materials, so
// the loaded track is not changed; a material without a texture gets the
// stub texture in its copy. A material whose name cannot be a file name is
// left out with a warning.
//
// Main thread only (the stub texture needs the GL context when the splitter
// makes it).
#pragma once

#include <tessel/qstring.h>

#include <memory>
#include <vector>

class DGeob;
class DMaterial;
class DTexture;
class QInfo;
class ToolProgress;
class VTrackVRML;

class TrackSplitter {
 public:
  static constexpr int MAX_MATERIALS = 1000;
  static constexpr int MAX_VERTICES = 250000;
  // Vertices of one piece: a whole number of triangles that 16-bit indices
  // reach.
  static constexpr int MAX_PIECE_VERTICES = 65535;
  static constexpr float DEFAULT_CELL_SIZE = 300.0f;
  static constexpr float MIN_CELL_SIZE = 2.0f;

  // stub: the texture given to materials without one (a reference is taken);
  // null makes one from the image "stub.tga". progress may be null.
  TrackSplitter(VTrackVRML* track, DTexture* stub = nullptr, ToolProgress* progress = nullptr);
  ~TrackSplitter();
  TrackSplitter(const TrackSplitter&) = delete;
  TrackSplitter& operator=(const TrackSplitter&) = delete;

  void SetCellSize(float size) { cellSize = size; }
  float GetCellSize() const { return cellSize; }
  // The folder written into ("output" of the working folder by default);
  // made when missing.
  void SetOutputFolder(const char* folder) { outFolder = folder; }

  // The whole run; false when it was cancelled or some model or the
  // geometry file could not be written (see GetFailures).
  bool Split();
  int CollectMaterials();
  void SplitByMaterial(int index);
  void SplitGeob(const DGeob* geob, float x0, float z0);
  // Writes the cell held in the buffers; false when it could not.
  bool MakeGeode(int index, const char* cellName);
  // "<output>/track.shd" for the collected materials.
  bool WriteShaderFile();

  int GetMaterialCount() const { return int(materials.size()); }
  DMaterial* GetMaterial(int i) const { return materials[size_t(i)].material; }
  const char* GetMapName(int i) const { return materials[size_t(i)].mapName.cstr(); }
  int GetVertexCount() const { return vertexCount; }
  // Models written and models (or files) that failed in the last Split.
  int GetWritten() const { return written; }
  int GetFailures() const { return failures; }
  bool WasCancelled() const { return cancelled; }

 private:
  struct Entry {
    DMaterial* material;  // owned by the track's models
    qstring mapName;
  };
  static void MapName(const DMaterial* m, qstring& out);
  void ClearBuffers();

  VTrackVRML* track;
  ToolProgress* progress;
  DTexture* stub = nullptr;
  float cellSize = DEFAULT_CELL_SIZE;
  qstring outFolder = "output";
  std::vector<Entry> materials;
  std::unique_ptr<QInfo> ini;
  // One cell: positions, texture coordinates and normals of vertexCount
  // vertices.
  std::vector<float> pos, tex, nrm;
  int vertexCount = 0;
  bool warnedFull = false;
  int written = 0, failures = 0;
  bool cancelled = false;
};
