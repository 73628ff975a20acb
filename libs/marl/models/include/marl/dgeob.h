// DGeob: one drawable piece of a model (DGeode): flat vertex arrays, a list
// of 16-bit vertex indices and up to 100 bursts, each a run of the index
// list drawn with one material.
//
// Arrays are flat and in the layouts glVertexPointer, glNormalPointer,
// glTexCoordPointer and glColorPointer take with stride 0: positions, normals
// and colours three floats per vertex, texture coordinates two, tangents four
// (x, y, z and the handedness +1 or -1). Every per-vertex array holds exactly
// `vertices` entries. Arrays come from qcalloc and are owned by the geob.
//
// Burst start and count are stored multiplied by the vertices per primitive:
// a triangle burst draws count / 3 indices from index position start / 3.
//
// Main thread only; drawing and buffer objects need the GL context current.
#pragma once

#include <marl/dbox.h>
#include <marl/dvector3.h>

#include <cstdint>
#include <vector>

class DASEReader;
class DGeode;
class DMaterial;
class DVRMLReader;
class QFile;

class DGeob {
 public:
  enum { MAX_BURSTS = 100 };
  // 16-bit indices address at most this many vertices.
  enum { MAX_VERTICES = 65536 };
  // Adjacency entry of an edge without a neighbour.
  enum { NO_NEIGHBOUR = 65535 };
  enum Flags {
    FLAG_TRANSPARENT_PASS = 0x1,  // only bursts with a transparent material are drawn
    FLAG_MARK1 = 0x2,             // marks the model sets on all its geobs for its users
    FLAG_MARK2 = 0x4,
    FLAG_VBO = 0x10,        // buffer objects in use
    FLAG_ADJACENCY = 0x20,  // the index buffer holds the adjacency list
  };

  int flags = 0;
  int paintFlags = 0;  // kept for the file, not interpreted
  float* vertex = nullptr;
  uint16_t* index = nullptr;
  int indices = 0;
  float* normal = nullptr;
  float* tvertex = nullptr;
  float* vcolor = nullptr;
  float* tangent = nullptr;
  // Buffer-object names (0 = none).
  uint32_t vboVertex = 0, vboIndex = 0, vboNormal = 0, vboTexCoord = 0, vboColor = 0, vboTangent = 0;
  int vertices = 0;
  int burstStart[MAX_BURSTS] = {};
  int burstCount[MAX_BURSTS] = {};
  int burstMtlID[MAX_BURSTS] = {};
  int burstVperP[MAX_BURSTS] = {};
  int bursts = 0;
  int materialRef = 0;  // index into the model's material list
  DBox box;
  float radius = 0;
  DVector3 center;
  DGeode* geode;  // owning model (not owned); may be null
  // Untransformed copy of the positions for the model's users, or null.
  float* vertexOriginal = nullptr;

  explicit DGeob(DGeode* owner);
  ~DGeob();
  DGeob(const DGeob&) = delete;
  DGeob& operator=(const DGeob&) = delete;

  // The owning model's name for reports ("" without a model).
  const char* GetModelName() const;

  // Frees every array and clears the counts and bursts (flags stay).
  void FreeArrays();
  // Deep copy of another geob's fields and arrays (buffer objects are not
  // copied; the copy starts without them). The owner stays this geob's.
  bool CopyFrom(const DGeob& src);

  // Changing the geometry. Rotations take radians.
  void ScaleVertices(float sx, float sy, float sz);
  void TranslateVertices(float dx, float dy, float dz);
  void RotateVerticesY(float a);
  void RotateVertices(float a, float b, float c);
  // n' = M n with M row by row (nine floats), not renormalised.
  void TransformNormals(const float* m3);
  // Reverses the winding of one burst's triangles; -1 (all) is not done.
  void FlipFaces(int burst);

  void GenerateNormals();
  void EnsureNormals();
  void DeleteNormals();
  // Needs positions, normals and texture coordinates; may add mirrored
  // twins of vertices whose triangles disagree on the handedness.
  void GenerateTangents();
  void EnsureTangents();
  bool HasTangents() const { return tangent != nullptr; }

  // Adjacency list for GL_TRIANGLES_ADJACENCY: 3 * indices entries (qcalloc,
  // the caller qfree()s it); the indices, then per index position the pair
  // (vertex, neighbour across the edge to the next corner). Null on failure.
  uint16_t* BuildAdjacency() const;

  // The model's material at materialRef, with the burst id selecting a
  // sub-material; null when there is none.
  DMaterial* GetMaterial(int burstMtlID) const;
  // The box of the positions; the zero box without vertices.
  void GetBoundingBox(DBox* out) const;
  // Box, centre (middle of the box) and radius (half its diagonal).
  void ComputeBounds();
  // First burst whose stored start plus count exceeds the position (stored
  // units), or -1.
  int FindBurst(int position) const;
  // Reports every index outside the vertex range; true when none is.
  bool CheckIndices() const;
  int CheckDegenerate() const;

  void SetMark1() { flags |= FLAG_MARK1; }
  void ClearMark1() { flags &= ~FLAG_MARK1; }
  bool IsVBOEnabled() const { return (flags & FLAG_VBO) != 0; }

  // One "GOB1" chunk of a .dof file at the file's position.
  bool ImportDOF(QFile* file);
  bool ExportDOF(QFile* file);
  // One "*GEOMOBJECT" block of an ASE file, the file positioned after the
  // keyword; corners (may be null) receives the source vertex of every
  // corner (dgeodease.h).
  bool ImportASE(QFile* file, std::vector<int32_t>* corners);
  bool ImportASE(DASEReader& reader, std::vector<int32_t>* corners);
  // One VRML shape's geometry, up to the next "Shape" (dgeodevrml.h).
  bool ImportVRML(QFile* file);
  bool ImportVRML(DVRMLReader& reader);

  // Text dump of the vertices and indices; nothing when the file cannot be
  // created.
  void Dump(const char* fileName) const;
  void DbgPrint(const char* title, int n) const;

  // Buffer objects (GL context current, vertex-buffer entry points present).
  // UpdateVBO re-uploads whole when the buffers are in use.
  void EnableVBO();
  void DisableVBO();
  void UpdateVBO();

  // Drawing (GL context current). Paint draws every burst with its material
  // and gives the number of bursts; PaintBurst draws one burst without
  // material state (the caller enables the vertex array); PaintTriangles
  // draws all indices as triangles (the caller sets up the arrays).
  int Paint();
  void PaintBurst(int burst);
  void PaintTriangles();

 private:
  // True when the geob's material's shader asks for triangle adjacency.
  bool WantsAdjacency() const;
  // True when the burst's index range lies inside the index list (the
  // readers make every index name an existing vertex).
  bool BurstInRange(int burst) const;
  // Called by every operation that changed an array (buffer objects follow).
  void ArraysChanged();
  // Grows every per-vertex array from `vertices` to n entries; false (and
  // nothing changed) when memory runs out.
  bool GrowVertexArrays(int n);
};

// Debug print of the vertices named by index positions 1200 to 1208.
void dgDbg(const DGeob* geob, const char* title);
