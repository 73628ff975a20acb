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
  static constexpr int kGrowBy = 50;
  // Most points a curve file may declare.
  static constexpr int kMaxLoadPoints = 100000;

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
  void Clear() { count_ = 0; }

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }

  const qstring& GetXName() const { return xname_; }
  const qstring& GetYName() const { return yname_; }
  void SetXName(const char* s) { xname_ = s; }
  void SetYName(const char* s) { yname_ = s; }
  int GetXSteps() const { return xsteps_; }
  int GetYSteps() const { return ysteps_; }
  void SetSteps(int xs, int ys) {
    xsteps_ = xs;
    ysteps_ = ys;
  }
  float GetXMin() const { return xmin_; }
  float GetYMin() const { return ymin_; }
  float GetXMax() const { return xmax_; }
  float GetYMax() const { return ymax_; }
  void SetRange(float xmin, float ymin, float xmax, float ymax) {
    xmin_ = xmin;
    ymin_ = ymin;
    xmax_ = xmax;
    ymax_ = ymax;
  }
  const qstring& GetFileName() const { return file_name_; }

 private:
  bool Allocate(int n);

  qstring xname_;
  qstring yname_;
  int xsteps_ = 20;
  int ysteps_ = 20;
  float xmin_ = 0;
  float ymin_ = 0;
  float xmax_ = 100;
  float ymax_ = 100;
  QCurvePoint* points_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  qstring file_name_;
};
