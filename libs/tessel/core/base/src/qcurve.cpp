/*
 * Holds a curve as an array of points in ascending x and evaluates it by linear interpolation.
 * AddPoint inserts where FindIndex says and SetPoint refuses moves past a neighbour, because
 * GetValue relies on that order; Load takes the points in the order they are stored. The array
 * grows in steps of GROW_BY. Load and Save exchange the curve with a QInfo tree, where each point
 * has its own branch below the given prefix.
 */
#include <tessel/qcurve.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Key(const char* prefix, const char* field) {
  return std::string(prefix) + "." + field;
}

// Builds keys such as "prefix.point3.x".
std::string PointKey(const char* prefix, int i, const char* field) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), ".point%d.", i);
  return std::string(prefix) + buf + field;
}

}  // namespace

QCurve::QCurve() : xname("X-axis"), yname("Y-axis"), fileName("<not-loaded>") {
  Allocate(GROW_BY);
}

QCurve::~QCurve() {
  if (points) qfree(points);
}

// Replaces the array with an empty one for n points. The old array is released only after the new
// one exists, so a failure leaves the curve's points untouched. A size of zero still allocates one
// element but records a capacity of 0.
bool QCurve::Allocate(int n) {
  if (n < 0) n = 0;
  void* p = qcalloc(static_cast<int>(sizeof(QCurvePoint)) * (n > 0 ? n : 1));
  if (!p) {
    qerr("QCurve: out of memory for point array (%d pts)\n", n);
    return false;
  }
  if (points) qfree(points);
  points = static_cast<QCurvePoint*>(p);
  capacity = n;
  count = 0;
  return true;
}

bool QCurve::Load(QInfo* info, const char* prefix) {
  if (!info || !prefix) return false;
  info->GetString(Key(prefix, "xname").c_str(), xname, "");
  info->GetString(Key(prefix, "yname").c_str(), yname, "");
  xsteps = info->GetInt(Key(prefix, "xsteps").c_str(), 0);
  ysteps = info->GetInt(Key(prefix, "ysteps").c_str(), 0);
  xmin = info->GetFloat(Key(prefix, "xmin").c_str(), 0);
  ymin = info->GetFloat(Key(prefix, "ymin").c_str(), 0);
  xmax = info->GetFloat(Key(prefix, "xmax").c_str(), 0);
  ymax = info->GetFloat(Key(prefix, "ymax").c_str(), 0);
  int n = info->GetInt(Key(prefix, "points").c_str(), 0);
  if (n < 0) n = 0;
  if (n > MAX_LOAD_POINTS) {
    qwarn("QCurve:Load(); %d points in '%s' is too many (max %d)", n, prefix, MAX_LOAD_POINTS);
    n = MAX_LOAD_POINTS;
  }
  // Every point is an entry of the curve's tree, so a count beyond its
  // entries comes from a damaged or made-up file: a few bytes would make
  // the curve (and every save of it) hold thousands of empty points.
  const int entries = info->GetChildCount(prefix);
  if (n > entries) {
    qwarn("QCurve:Load(); %d points in '%s' but only %d entries", n, prefix, entries);
    n = entries;
  }
  // The extra GROW_BY elements let the first points added after loading go in without a new
  // allocation.
  if (!Allocate(n + GROW_BY)) return false;
  for (int i = 0; i < n; ++i) {
    QCurvePoint& p = points[i];
    p.x = info->GetFloat(PointKey(prefix, i, "x").c_str(), 0);
    p.y = info->GetFloat(PointKey(prefix, i, "y").c_str(), 0);
    p.reserved = 0;
    p.type = static_cast<int16_t>(info->GetInt(PointKey(prefix, i, "type").c_str(), 0));
    p.flags = 0;
  }
  count = n;
  fileName = info->GetFileName();
  return true;
}

// The keys must stay the same as those Load reads, or saved curves lose values when they are read
// back.
bool QCurve::Save(QInfo* info, const char* prefix) {
  if (!info || !prefix) return false;
  info->SetString(Key(prefix, "xname").c_str(), xname.cstr());
  info->SetString(Key(prefix, "yname").c_str(), yname.cstr());
  info->SetInt(Key(prefix, "xsteps").c_str(), xsteps);
  info->SetInt(Key(prefix, "ysteps").c_str(), ysteps);
  info->SetFloat(Key(prefix, "xmin").c_str(), xmin);
  info->SetFloat(Key(prefix, "ymin").c_str(), ymin);
  info->SetFloat(Key(prefix, "xmax").c_str(), xmax);
  info->SetFloat(Key(prefix, "ymax").c_str(), ymax);
  info->SetInt(Key(prefix, "points").c_str(), count);
  for (int i = 0; i < count; ++i) {
    info->SetFloat(PointKey(prefix, i, "x").c_str(), points[i].x);
    info->SetFloat(PointKey(prefix, i, "y").c_str(), points[i].y);
    // Every point's type is written, type 1 too: leaving it out (as curve
    // files of old did) made such points read back as type 0.
    info->SetInt(PointKey(prefix, i, "type").c_str(), points[i].type);
  }
  info->Write(nullptr);
  return true;
}

// Counts the points at or left of x. In a sorted curve that is also the index of the first point
// beyond x: for x values 0, 1, 1, 2 and x = 1 it gives 3.
int QCurve::FindIndex(float x) const {
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (points[i].x <= x) ++n;
  return n;
}

// Outside the range of the points the curve is flat: it takes the y of the nearest end point that
// is not marked EXCLUDED. An empty curve gives 0.
float QCurve::GetValue(float x) const {
  if (count == 0) return 0;
  const int i = FindIndex(x);
  auto included = [this](int k) { return (points[k].flags & QCurvePoint::EXCLUDED) == 0; };
  if (i == 0) {
    for (int k = 0; k < count; ++k)
      if (included(k)) return points[k].y;
    return 0;
  }
  if (i == count) {
    for (int k = count - 1; k >= 0; --k)
      if (included(k)) return points[k].y;
    return 0;
  }
  // Excluded points on the left are skipped, so the segment starts at the nearest included one. If
  // there is none, the y of the right point is used.
  int j = i - 1;
  while (j >= 0 && !included(j)) --j;
  if (j < 0) return points[i].y;
  const QCurvePoint& a = points[j];
  const QCurvePoint& b = points[i];
  // Only an unsorted (loaded) curve can put two equal x here.
  if (b.x == a.x) return a.y;
  // Between (0, 0) and (10, 5), x = 4 gives 0 + 4 / 10 * 5 = 2.
  return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

int QCurve::AddPoint(float x, float y, int type) {
  // Grows by hand because Allocate would set count to 0 and drop the points. If memory runs out,
  // the curve stays as it was and -1 is returned.
  if (count >= capacity) {
    void* p = qcalloc(static_cast<int>(sizeof(QCurvePoint)) * (capacity + GROW_BY));
    if (!p) {
      qerr("QCurve: out of memory for point array (%d pts)\n", capacity + GROW_BY);
      return -1;
    }
    if (count > 0) std::memcpy(p, points, sizeof(QCurvePoint) * static_cast<size_t>(count));
    if (points) qfree(points);
    points = static_cast<QCurvePoint*>(p);
    capacity += GROW_BY;
  }
  // A new point goes behind existing ones with the same x, which keeps the order ascending.
  const int at = FindIndex(x);
  std::memmove(points + at + 1, points + at, sizeof(QCurvePoint) * static_cast<size_t>(count - at));
  points[at] = QCurvePoint{x, y, 0, static_cast<int16_t>(type), 0};
  ++count;
  return at;
}

void QCurve::SetPoint(int index, float x, float y) {
  if (index < 0 || index >= count) return;
  // The point may share its neighbour's x but not pass it; a refused move changes neither x nor y.
  if (index > 0 && x < points[index - 1].x) return;
  if (index < count - 1 && x > points[index + 1].x) return;
  points[index].x = x;
  points[index].y = y;
}

void QCurve::RemovePoint(int index) {
  if (index < 0 || index >= count) return;
  std::memmove(points + index, points + index + 1,
               sizeof(QCurvePoint) * static_cast<size_t>(count - index - 1));
  --count;
}

// The pointer leads into the array itself. It dangles once the array is replaced by AddPoint,
// Reserve or Load, and names another point after an insertion or removal before it. Writing x
// through it bypasses the order check of SetPoint.
QCurvePoint* QCurve::GetPoint(int index) {
  if (index < 0 || index >= count) return nullptr;
  return &points[index];
}

void QCurve::SetPointType(int index, int type) {
  if (index >= 0 && index < count) points[index].type = static_cast<int16_t>(type);
}

int QCurve::GetPointType(int index) const {
  if (index < 0 || index >= count) return 0;
  return points[index].type;
}

// The first of several equal maxima supplies xAt. Without points the result is the start value
// -9999999, and xAt is not written.
float QCurve::GetMaxY(float* xAt) const {
  float best = -9999999.0f;
  for (int i = 0; i < count; ++i) {
    if (points[i].y > best) {
      best = points[i].y;
      if (xAt) *xAt = points[i].x;
    }
  }
  return best;
}

float QCurve::GetMinY(float* xAt) const {
  float best = 9999999.0f;
  for (int i = 0; i < count; ++i) {
    if (points[i].y < best) {
      best = points[i].y;
      if (xAt) *xAt = points[i].x;
    }
  }
  return best;
}

// Maps y onto 0 to 1: with values from 2 to 6, a y of 4 becomes (4 - 2) / 4 = 0.5.
bool QCurve::Normalize() {
  const float lo = GetMinY();
  const float spread = GetMaxY() - lo;
  // Refuses nearly flat curves, whose division would blow up small differences. An empty curve
  // ends here too, since its spread is negative, and so does a NaN spread.
  if (!(spread >= 0.1f)) return false;
  for (int i = 0; i < count; ++i) points[i].y = (points[i].y - lo) / spread;
  return true;
}

void QCurve::Scale(float sx, float sy) {
  for (int i = 0; i < count; ++i) {
    points[i].x *= sx;
    points[i].y *= sy;
  }
}

// Discards the present points, because Allocate starts with an empty array.
void QCurve::Reserve(int n) {
  Allocate(n);
}
