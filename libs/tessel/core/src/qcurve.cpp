/*
 * Keeps a curve as an array of points in ascending x and evaluates it by linear interpolation.
 * GetValue and AddPoint both take their position from FindIndex, whose count is a valid position
 * only while the array is sorted. AddPoint and SetPoint preserve that order, whereas Load takes
 * the points in the order they are stored. Allocate replaces the storage and AddPoint grows it,
 * with count_ marking the used part of capacity_. Load and Save exchange the same dotted keys with
 * a QInfo.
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

std::string PointKey(const char* prefix, int i, const char* field) {
  // The longest int needs 11 characters, so the middle part always fits in 32. Prefix "env", i 3
  // and field "x" give "env.point3.x".
  char buf[32];
  std::snprintf(buf, sizeof(buf), ".point%d.", i);
  return std::string(prefix) + buf + field;
}

}  // namespace

QCurve::QCurve() : xname_("X-axis"), yname_("Y-axis"), file_name_("<not-loaded>") {
  Allocate(kGrowBy);
}

QCurve::~QCurve() {
  if (points_) qfree(points_);
}

bool QCurve::Allocate(int n) {
  if (n < 0) n = 0;
  // A request for 0 points still allocates one element, so a null result means the allocation
  // failed.
  void* p = qcalloc(static_cast<int>(sizeof(QCurvePoint)) * (n > 0 ? n : 1));
  if (!p) {
    qerr("QCurve: out of memory for point array (%d pts)\n", n);
    return false;
  }
  // The old array is freed only once the new one exists, so a failed call leaves the curve as it
  // was. On success the curve is empty, because the old points are not carried over.
  if (points_) qfree(points_);
  points_ = static_cast<QCurvePoint*>(p);
  capacity_ = n;
  count_ = 0;
  return true;
}

bool QCurve::Load(QInfo* info, const char* prefix) {
  if (!info || !prefix) return false;
  info->GetString(Key(prefix, "xname").c_str(), xname_, "");
  info->GetString(Key(prefix, "yname").c_str(), yname_, "");
  xsteps_ = info->GetInt(Key(prefix, "xsteps").c_str(), 0);
  ysteps_ = info->GetInt(Key(prefix, "ysteps").c_str(), 0);
  xmin_ = info->GetFloat(Key(prefix, "xmin").c_str(), 0);
  ymin_ = info->GetFloat(Key(prefix, "ymin").c_str(), 0);
  xmax_ = info->GetFloat(Key(prefix, "xmax").c_str(), 0);
  ymax_ = info->GetFloat(Key(prefix, "ymax").c_str(), 0);
  int n = info->GetInt(Key(prefix, "points").c_str(), 0);
  if (n < 0) n = 0;
  if (n > kMaxLoadPoints) {
    qwarn("QCurve:Load(); %d points in '%s' is too many (max %d)", n, prefix, kMaxLoadPoints);
    n = kMaxLoadPoints;
  }
  // The extra kGrowBy slots let points be added after loading without growing at once. Allocate
  // resets count_, which is why it is set only after the loop.
  if (!Allocate(n + kGrowBy)) return false;
  for (int i = 0; i < n; ++i) {
    QCurvePoint& p = points_[i];
    p.x = info->GetFloat(PointKey(prefix, i, "x").c_str(), 0);
    p.y = info->GetFloat(PointKey(prefix, i, "y").c_str(), 0);
    p.reserved = 0;
    p.type = static_cast<int16_t>(info->GetInt(PointKey(prefix, i, "type").c_str(), 0));
    // Save writes no flags, so a freshly loaded curve has no excluded points.
    p.flags = 0;
  }
  count_ = n;
  file_name_ = info->GetFileName();
  return true;
}

bool QCurve::Save(QInfo* info, const char* prefix) {
  if (!info || !prefix) return false;
  info->SetString(Key(prefix, "xname").c_str(), xname_.cstr());
  info->SetString(Key(prefix, "yname").c_str(), yname_.cstr());
  info->SetInt(Key(prefix, "xsteps").c_str(), xsteps_);
  info->SetInt(Key(prefix, "ysteps").c_str(), ysteps_);
  info->SetFloat(Key(prefix, "xmin").c_str(), xmin_);
  info->SetFloat(Key(prefix, "ymin").c_str(), ymin_);
  info->SetFloat(Key(prefix, "xmax").c_str(), xmax_);
  info->SetFloat(Key(prefix, "ymax").c_str(), ymax_);
  info->SetInt(Key(prefix, "points").c_str(), count_);
  for (int i = 0; i < count_; ++i) {
    info->SetFloat(PointKey(prefix, i, "x").c_str(), points_[i].x);
    info->SetFloat(PointKey(prefix, i, "y").c_str(), points_[i].y);
    // Every point's type is written, type 1 too: leaving it out (as curve
    // files of old did) made such points read back as type 0.
    info->SetInt(PointKey(prefix, i, "type").c_str(), points_[i].type);
  }
  info->Write(nullptr);
  return true;
}

// Counts the points at or before x. On a sorted curve this is the index of the first point beyond
// x: for x values 0, 5, 5, 9 a query of 5 gives 3.
int QCurve::FindIndex(float x) const {
  int n = 0;
  for (int i = 0; i < count_; ++i)
    if (points_[i].x <= x) ++n;
  return n;
}

// Interpolates between the neighbours of x and holds the end values outside the curve. With points
// (0,0) and (10,5), x = 4 gives index 1, so the result is 0 + 4/10 * 5 = 2. An empty curve gives
// 0.
float QCurve::GetValue(float x) const {
  if (count_ == 0) return 0;
  const int i = FindIndex(x);
  auto included = [this](int k) { return (points_[k].flags & QCurvePoint::EXCLUDED) == 0; };
  if (i == 0) {
    for (int k = 0; k < count_; ++k)
      if (included(k)) return points_[k].y;
    return 0;
  }
  // x is at or past the last point, so the last included y holds. This exit also keeps points_[i]
  // below within the array.
  if (i == count_) {
    for (int k = count_ - 1; k >= 0; --k)
      if (included(k)) return points_[k].y;
    return 0;
  }
  int j = i - 1;
  while (j >= 0 && !included(j)) --j;
  if (j < 0) return points_[i].y;
  const QCurvePoint& a = points_[j];
  const QCurvePoint& b = points_[i];
  // Only an unsorted (loaded) curve can put two equal x here.
  if (b.x == a.x) return a.y;
  return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

int QCurve::AddPoint(float x, float y, int type) {
  if (count_ >= capacity_) {
    void* p = qcalloc(static_cast<int>(sizeof(QCurvePoint)) * (capacity_ + kGrowBy));
    if (!p) {
      qerr("QCurve: out of memory for point array (%d pts)\n", capacity_ + kGrowBy);
      return -1;
    }
    if (count_ > 0) std::memcpy(p, points_, sizeof(QCurvePoint) * static_cast<size_t>(count_));
    if (points_) qfree(points_);
    points_ = static_cast<QCurvePoint*>(p);
    capacity_ += kGrowBy;
  }
  // Points with an equal x stay ahead of the new one, so insertion order is kept among duplicates.
  // The growth above guarantees a free slot for the shift.
  const int at = FindIndex(x);
  std::memmove(points_ + at + 1, points_ + at, sizeof(QCurvePoint) * static_cast<size_t>(count_ - at));
  points_[at] = QCurvePoint{x, y, 0, static_cast<int16_t>(type), 0};
  ++count_;
  return at;
}

void QCurve::SetPoint(int index, float x, float y) {
  if (index < 0 || index >= count_) return;
  // A move that would pass a neighbour is ignored, which keeps x ascending. Landing exactly on a
  // neighbour's x is allowed.
  if (index > 0 && x < points_[index - 1].x) return;
  if (index < count_ - 1 && x > points_[index + 1].x) return;
  points_[index].x = x;
  points_[index].y = y;
}

void QCurve::RemovePoint(int index) {
  if (index < 0 || index >= count_) return;
  std::memmove(points_ + index, points_ + index + 1,
               sizeof(QCurvePoint) * static_cast<size_t>(count_ - index - 1));
  --count_;
}

// The pointer goes straight into the array, so it dangles once AddPoint grows the array or
// Allocate replaces it. Writing x through it bypasses the order check in SetPoint.
QCurvePoint* QCurve::GetPoint(int index) {
  if (index < 0 || index >= count_) return nullptr;
  return &points_[index];
}

void QCurve::SetPointType(int index, int type) {
  if (index >= 0 && index < count_) points_[index].type = static_cast<int16_t>(type);
}

int QCurve::GetPointType(int index) const {
  if (index < 0 || index >= count_) return 0;
  return points_[index].type;
}

float QCurve::GetMaxY(float* x_at) const {
  // An empty curve returns this start value and leaves x_at unwritten. Among equal maxima the
  // first point wins.
  float best = -9999999.0f;
  for (int i = 0; i < count_; ++i) {
    if (points_[i].y > best) {
      best = points_[i].y;
      if (x_at) *x_at = points_[i].x;
    }
  }
  return best;
}

float QCurve::GetMinY(float* x_at) const {
  float best = 9999999.0f;
  for (int i = 0; i < count_; ++i) {
    if (points_[i].y < best) {
      best = points_[i].y;
      if (x_at) *x_at = points_[i].x;
    }
  }
  return best;
}

bool QCurve::Normalize() {
  const float lo = GetMinY();
  const float spread = GetMaxY() - lo;
  // Refuses a nearly flat curve, whose division would blow up small differences. An empty curve
  // has a negative spread and fails too, and the negated test also catches NaN.
  if (!(spread >= 0.1f)) return false;
  for (int i = 0; i < count_; ++i) points_[i].y = (points_[i].y - lo) / spread;
  return true;
}

void QCurve::Scale(float sx, float sy) {
  for (int i = 0; i < count_; ++i) {
    points_[i].x *= sx;
    points_[i].y *= sy;
  }
}

// Empties the curve as well, since Allocate starts a new array; call it before adding points.
void QCurve::Reserve(int n) {
  Allocate(n);
}
