// The road of a track as an ordered list of cross-section lines (left edge
// point to right edge point). From the lines come the distance of each line
// along the track, a triangle mesh of the road surface and six edge splines
// (left x, y, z, right x, y, z) keyed by distance.
//
// Main thread (the track's owner); no shared state.
#pragma once

#include <cstdint>

class QColor;
class QInfo;
class DNonUniformHermiteSpline;
struct QRect;

struct VSplineLine {
  int32_t flags = 0;  // bit 0: pit entry; other bits are carried only
  float left[3] = {0, 0, 0};
  float right[3] = {0, 0, 0};
  float elevation = 0;
  float distance = 0;  // from line 0 to this line (derived)
  float length = 0;    // of the segment to the next line (derived)
  float longGrip = 1.0f;
};
static_assert(sizeof(VSplineLine) == 11 * 4, "a spline line is eleven 32-bit words");

struct VSplineTriangle {
  float v[3][3];
};
static_assert(sizeof(VSplineTriangle) == 9 * 4, "a spline triangle is nine floats");

class VSplineRep {
 public:
  enum Flags {
    POINT_TO_POINT = 1,  // the road is not a closed loop
    USE_MESH_HITS = 2    // surface queries take the road quad's corners
  };
  enum Edge { LEFT_X, LEFT_Y, LEFT_Z, RIGHT_X, RIGHT_Y, RIGHT_Z, EDGE_COUNT };

  VSplineRep();
  ~VSplineRep();
  VSplineRep(const VSplineRep&) = delete;
  VSplineRep& operator=(const VSplineRep&) = delete;

  bool Reserve(int n);
  void AddLine(const VSplineLine& line);
  void RemoveLastLine();
  void BuildTriangles();
  void Rebuild();
  void BuildAll();

  void Load(QInfo& info);
  void Save(QInfo& info) const;

  float GetLength() const;
  bool GetPosAtDistance(float distance, float lateral, float* position, float* back) const;
  // Draws the road seen from above as a flat map into the rectangle (screen
  // pixels; none: 0, 0, 512, 512) in the colour (none: white): one quad
  // per pair of consecutive lines, the bounding box of the edge points
  // stretched onto the rectangle. Needs the caller's 2-D projection.
  void Paint2D(const QRect* rect = nullptr, const QColor* colour = nullptr) const;
  void RotateLines(int k);
  void Squeeze();
  // Writes a copy with extra lines wherever two left points are further
  // apart than maxGap to fileName (ini layout); false when it cannot write.
  bool Space(float maxGap, const char* fileName) const;

  bool IsPointToPoint() const { return (flags & POINT_TO_POINT) != 0; }
  void SetPointToPoint() { flags |= POINT_TO_POINT; }
  void ClearPointToPoint() { flags &= ~POINT_TO_POINT; }
  void SetPointToPoint(bool on) { on ? SetPointToPoint() : ClearPointToPoint(); }
  uint32_t GetFlags() const { return flags; }
  void SetFlags(uint32_t f) { flags = f; }

  VSplineLine* GetLines() const { return lines; }
  int GetLineCount() const { return lineCount; }
  int GetLineCapacity() const { return lineCapacity; }
  VSplineTriangle* GetTriangles() const { return triangles; }
  int GetTriangleCount() const { return triangleCount; }
  DNonUniformHermiteSpline* GetEdge(int i) const { return (i >= 0 && i < EDGE_COUNT) ? edges[i] : nullptr; }
  int GetPaintStart() const { return paintStart; }
  int GetPaintEnd() const { return paintEnd; }
  void SetPaintRange(int start, int end) {
    paintStart = start;
    paintEnd = end;
  }

 private:
  void FreeEdges();

  uint32_t flags;
  VSplineLine* lines;
  int lineCount;
  int lineCapacity;
  VSplineTriangle* triangles;
  int triangleCount;
  int triangleCapacity;
  DNonUniformHermiteSpline* edges[EDGE_COUNT];
  int paintStart;
  int paintEnd;
};
