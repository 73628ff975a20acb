// QCurve: a piecewise-linear function y(x) over points sorted by x, with
// axis names and display ranges, stored in an ini tree under a prefix
// (curve files hold it under "curve"). Outside its points the curve is
// constant, never extrapolated.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class QInfo;

struct QCurvePoint {
  // Point flag: the point is left out of evaluation.
  static constexpr int16_t EXCLUDED = 0x1;

  float x;
  float y;
  int32_t reserved;
  int16_t type;
  int16_t flags;
};
static_assert(sizeof(QCurvePoint) == 16, "QCurvePoint layout");

class QCurve {
 public:
  // Points added to the capacity whenever the array grows.
  static constexpr int GROW_BY = 50;
  // Most points a curve file may declare.
  static constexpr int MAX_LOAD_POINTS = 100000;

  QCurve();
  ~QCurve();
  QCurve(const QCurve&) = delete;
  QCurve& operator=(const QCurve&) = delete;

  // Reads "<prefix>.xname" ... "<prefix>.point<i>.type"; keeps the file's
  // point order. Returns true.
  bool Load(QInfo* info, const char* prefix);
  // Writes the same keys and writes the tree to its own file when changed.
  bool Save(QInfo* info, const char* prefix);

  float GetValue(float x) const;

  int AddPoint(float x, float y, int type = 0);
  // Moves a point only when its x stays between its neighbours' x.
  void SetPoint(int index, float x, float y);
  void RemovePoint(int index);
  QCurvePoint* GetPoint(int index);
  void SetPointType(int index, int type);
  int GetPointType(int index) const;
  // Number of points whose x is at most x (the insertion place).
  int FindIndex(float x) const;
  float GetMaxY(float* x_at = nullptr) const;
  float GetMinY(float* x_at = nullptr) const;
  bool Normalize();
  void Scale(float sx, float sy);
  // Replaces the points by an empty array with room for n.
  void Reserve(int n);
  void Clear() { count = 0; }

  int GetCount() const { return count; }
  int GetCapacity() const { return capacity; }

  const qstring& GetXName() const { return xname; }
  const qstring& GetYName() const { return yname; }
  void SetXName(const char* s) { xname = s; }
  void SetYName(const char* s) { yname = s; }
  int GetXSteps() const { return xsteps; }
  int GetYSteps() const { return ysteps; }
  void SetSteps(int xs, int ys) {
    xsteps = xs;
    ysteps = ys;
  }
  float GetXMin() const { return xmin; }
  float GetYMin() const { return ymin; }
  float GetXMax() const { return xmax; }
  float GetYMax() const { return ymax; }
  void SetRange(float xmin_, float ymin_, float xmax_, float ymax_) {
    xmin = xmin_;
    ymin = ymin_;
    xmax = xmax_;
    ymax = ymax_;
  }
  const qstring& GetFileName() const { return fileName; }

 private:
  bool Allocate(int n);

  qstring xname;
  qstring yname;
  int xsteps = 20;
  int ysteps = 20;
  float xmin = 0;
  float ymin = 0;
  float xmax = 100;
  float ymax = 100;
  QCurvePoint* points = nullptr;
  int count = 0;
  int capacity = 0;
  qstring fileName;
};
