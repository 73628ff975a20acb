/*
 * Keeps a fixed-capacity array of camera keyframes and plays them back through seven splines for
 * position, angles and field of view. Changes to the keys drop the splines, and the next Evaluate
 * rebuilds them from the array. Spline time is counted from keys[0], so the order that Sort leaves
 * decides where the curve starts. Once a period is set, times are treated as points on a circle of
 * that length.
 */
#include <marl/danimatedcamera.h>
#include <marl/dnonuniformhermitespline.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstdio>
#include <utility>

DAnimatedCamera::DAnimatedCamera(int cap)
    : reserved(0), flags(0), keys(nullptr), count(0), capacity(0), period(0), spline() {
  if (cap > 0) {
    // capacity rises above 0 only once the array exists, so after a failed allocation SetKeyFrame
    // and Load store nothing instead of writing through null.
    keys = static_cast<DAnimatedCameraKey*>(qcalloc(long(cap) * long(sizeof(DAnimatedCameraKey))));
    if (keys)
      capacity = cap;
    else
      qerr("DAnimatedCamera: out of memory for %d keyframes", cap);
  }
}

DAnimatedCamera::~DAnimatedCamera() {
  FreeSplines();
  qfree(keys);
}

DAnimatedCameraKey* DAnimatedCamera::GetKeyFrame(int index) const {
  if (index < 0 || index >= count) return nullptr;
  return &keys[index];
}

void DAnimatedCamera::SetPeriod(float p) {
  flags |= FLAG_CYCLIC;
  period = p;
}

void DAnimatedCamera::SetKeyFrame(const DAnimatedCameraKey& key) {
  FreeSplines();
  // A key with the same time is overwritten and needs no free space, so a full array still accepts
  // changes to its existing keys.
  int i = FindKeyFrame(key.t);
  if (i >= 0) {
    keys[i] = key;
  } else {
    if (count >= capacity) {
      qwarn("DAnimatedCamera:SetKeyFrame() out of keyframe space");
      return;
    }
    keys[count++] = key;
  }
  Sort();
}

void DAnimatedCamera::RemoveKeyFrame(int index) {
  if (index < 0 || index >= count) {
    qwarn("DAnimatedCamera::RemoveKeyFrame(%d) out of range 0..%d", index, count - 1);
    return;
  }
  FreeSplines();
  for (int i = index; i < count - 1; i++) keys[i] = keys[i + 1];
  count--;
}

void DAnimatedCamera::Clear() {
  FreeSplines();
  count = 0;
}

int DAnimatedCamera::FindKeyFrame(float t) const {
  // The comparison is exact: a time that differs only by rounding counts as another key.
  for (int i = 0; i < count; i++)
    if (keys[i].t == t) return i;
  return -1;
}

float DAnimatedCamera::GetStartTime() const {
  return count > 0 ? keys[0].t : 0;
}

float DAnimatedCamera::GetEndTime() const {
  return count > 0 ? keys[count - 1].t : 0;
}

// Scans every key because a cyclic order may not begin with the smallest time: with period 1000,
// keys 900 and 100 are stored in that order, so GetStartTime gives 900 but this gives 100. Without
// keys the result is 999999.
float DAnimatedCamera::GetMinTime() const {
  float m = 999999;
  for (int i = 0; i < count; i++)
    if (keys[i].t < m) m = keys[i].t;
  return m;
}

float DAnimatedCamera::GetMaxTime() const {
  float m = -999999;
  for (int i = 0; i < count; i++)
    if (keys[i].t > m) m = keys[i].t;
  return m;
}

float DAnimatedCamera::TimeDistance(const DAnimatedCameraKey& a, const DAnimatedCameraKey& b) const {
  float d = std::fabs(b.t - a.t);
  // More than half a period apart, the shorter way leads through the wrap: with period 1000, times
  // 900 and 100 differ by 800 but lie 200 apart.
  if ((flags & FLAG_CYCLIC) && d > period * 0.5f) {
    float s = b.t - a.t;
    d = s < 0 ? s + period : period - s;
  }
  return d;
}

float DAnimatedCamera::GetDuration() const {
  if (count < 2) return 0;
  return TimeDistance(keys[0], keys[count - 1]);
}

bool DAnimatedCamera::IsInRange(float t) const {
  if (count < 2) return false;
  float first = keys[0].t, last = first + GetDuration();
  if (first <= t && t <= last) return true;
  // Tries t one period later, for times past the wrap: with period 1000 and keys 900 and 100 the
  // range is 900..1100, so t = 50 fails above but passes here as 1050.
  return first <= t + period && t + period <= last;
}

void DAnimatedCamera::SwapKeys(int i, int j) {
  std::swap(keys[i], keys[j]);
}

void DAnimatedCamera::Sort() {
  FreeSplines();
  if (!(flags & FLAG_CYCLIC)) {
    // With FLAG_KEEP_FIRST, keys[0] stays in place whatever its time; the cyclic order below
    // ignores that flag.
    for (int i = (flags & FLAG_KEEP_FIRST) ? 1 : 0; i < count; i++)
      for (int j = i + 1; j < count; j++)
        if (keys[j].t < keys[i].t) SwapKeys(i, j);
    return;
  }
  if (count < 2) return;
  // The pair furthest apart on the circle; the first such pair on ties.
  int bi = 0, bj = 1;
  float best = -1;
  for (int i = 0; i < count; i++)
    for (int j = i + 1; j < count; j++) {
      float d = TimeDistance(keys[i], keys[j]);
      if (d > best) {
        best = d;
        bi = i;
        bj = j;
      }
    }
  const DAnimatedCameraKey &a = keys[bi], &b = keys[bj];
  int first;
  // A gap above half the period means the arc between the two runs through the wrap and so starts
  // at the later key: 900 for keys 900 and 100, but 100 for keys 100 and 300.
  if (std::fabs(b.t - a.t) > period * 0.5f)
    first = a.t > b.t ? bi : bj;  // the later one
  else
    first = a.t < b.t ? bi : bj;  // the earlier one; the second on equal times
  // a and b refer into the array, so the choice must be complete before this swap changes what
  // they show.
  SwapKeys(0, first);
  // The other keys follow by their distance from the chosen start.
  for (int i = 1; i < count; i++)
    for (int j = i + 1; j < count; j++)
      if (TimeDistance(keys[0], keys[j]) < TimeDistance(keys[0], keys[i])) SwapKeys(i, j);
}

void DAnimatedCamera::FreeSplines() {
  // The seven splines are created and deleted together, so the first one stands for the whole set.
  if (!spline[0]) return;
  for (DNonUniformHermiteSpline*& s : spline) {
    delete s;
    s = nullptr;
  }
}

void DAnimatedCamera::BuildSplines() {
  FreeSplines();
  for (DNonUniformHermiteSpline*& s : spline) s = new DNonUniformHermiteSpline();
  for (int i = 0; i < count; i++) {
    const DAnimatedCameraKey& k = keys[i];
    float t = k.t - keys[0].t;
    // Keys past the wrap move behind the start: with period 1000, keys 900 and 100 get spline
    // times 0 and 200.
    if (t < 0) t += period;
    const float v[SPLINES] = {k.x, k.y, k.z, k.pitch, k.yaw, k.roll, k.fov};
    for (int c = 0; c < SPLINES; c++) spline[c]->AddPoint(t, v[c]);
  }
}

void DAnimatedCamera::Evaluate(float t, DAnimatedCameraKey* out) {
  if (!spline[0]) BuildSplines();
  // Without keys, out is left untouched; a single key gives its pose at every time.
  if (count == 0) return;
  if (count == 1) {
    *out = keys[0];
    out->t = t;
    return;
  }
  out->t = t;
  // The same shift as in BuildSplines, or the splines would be read at the wrong place: with
  // keys[0] at 900 and period 1000, t = 50 becomes 150.
  float s = t - keys[0].t;
  if (s < 0) s += period;
  out->x = spline[SPLINE_X]->EvaluateClamped(s);
  out->y = spline[SPLINE_Y]->EvaluateClamped(s);
  out->z = spline[SPLINE_Z]->EvaluateClamped(s);
  out->pitch = spline[SPLINE_PITCH]->EvaluateClamped(s);
  out->yaw = spline[SPLINE_YAW]->EvaluateClamped(s);
  out->roll = spline[SPLINE_ROLL]->EvaluateClamped(s);
  out->fov = spline[SPLINE_FOV]->EvaluateClamped(s);
}

namespace {
// The order must match the pointers in Field, since both are indexed by the same f; Load and Save
// build entry names from these strings, such as "cam.keyframe0.fov" for the prefix "cam".
const char* const kFields[8] = {"fov", "x", "y", "z", "pitch", "roll", "yaw", "t"};

float* Field(DAnimatedCameraKey* k, int f) {
  float* const p[8] = {&k->fov, &k->x, &k->y, &k->z, &k->pitch, &k->roll, &k->yaw, &k->t};
  return p[f];
}
}  // namespace

void DAnimatedCamera::Load(QInfo* info, const char* prefix) {
  if (!info) return;
  if (!prefix) prefix = "";
  char key[KEY_SIZE];
  std::snprintf(key, sizeof(key), "%s.count", prefix);
  int n = info->GetInt(key, 0);
  if (n > capacity) {
    qwarn("DAnimatedCamera:Load(); more keyframes in file than allocated; capping");
    n = capacity;
  }
  if (n < 0) n = 0;
  for (int i = 0; i < n; i++)
    for (int f = 0; f < 8; f++) {
      std::snprintf(key, sizeof(key), "%s.keyframe%d.%s", prefix, i, kFields[f]);
      *Field(&keys[i], f) = info->GetFloat(key, 0);
    }
  // The keys were written directly, without SetKeyFrame, so equal times stay as separate keys;
  // Sort also drops splines built from the previous keys.
  count = n;
  Sort();
  FreeSplines();
}

void DAnimatedCamera::Save(QInfo* info, const char* prefix) const {
  if (!info) return;
  if (!prefix) prefix = "";
  char key[KEY_SIZE];
  std::snprintf(key, sizeof(key), "%s.count", prefix);
  info->SetInt(key, count);
  for (int i = 0; i < count; i++)
    for (int f = 0; f < 8; f++) {
      std::snprintf(key, sizeof(key), "%s.keyframe%d.%s", prefix, i, kFields[f]);
      info->SetFloat(key, *Field(&keys[i], f));
    }
}

void DAnimatedCamera::DbgPrint(const char* name) const {
  qdbg("%s: %d keyframes\n", name ? name : "", count);
  for (int i = 0; i < count; i++) qdbg("kf[%d]: t=%.2f\n", i, keys[i].t);
}

// Replaces the object's keys and leaves it cyclic. SetKeyFrame sorts on each call, so with room
// for four keys the times print as 0, 100, 200, 300.
void DAnimatedCamera::SelfTest() {
  qdbg("DAnimatedCamera::SelfTest\n");
  SetPeriod(1000);
  Clear();
  for (float t : {0.0f, 300.0f, 200.0f, 100.0f}) {
    DAnimatedCameraKey k{};
    k.t = t;
    SetKeyFrame(k);
  }
  DbgPrint("Presort");
}
