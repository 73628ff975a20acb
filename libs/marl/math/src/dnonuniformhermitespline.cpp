/*
 * Stores a curve as keys in parallel arrays and evaluates it with cubic Hermite segments. Edits
 * only mark the tangents dirty; Evaluate, EvaluateAt and EvaluateEachAt rebuild them when needed,
 * pick a segment and blend its two end values and tangents. EvaluateDirect instead derives the
 * tangents of one segment from the keys on each call and leaves the stored ones alone. Keys are
 * not sorted here, so they must be added in ascending time order for the segment search to work.
 * That search remembers its last segment, so even const lookups write to the curve.
 */
#include <marl/dnonuniformhermitespline.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Index i brought into 0..n-1 (n > 0), for the wrap of closed curves.
int Wrap(int i, int n) {
  // In C++ the remainder keeps the sign of i: -1 % 4 is -1, which becomes 3.
  int r = i % n;
  return r < 0 ? r + n : r;
}

// Value and derivatives of one Hermite segment at local parameter s. The
// value is the Hermite sum p0 h00 + m0 h10 + p1 h01 + m1 h11 gathered by
// powers of s.
inline float Hermite(float p0, float m0, float p1, float m1, float s, float* derivative, float* second) {
  // Both derivatives are with respect to s, not time; a rate per unit of time needs a division by
  // the segment length, and the second one by its square.
  if (derivative || second) {
    float s2 = s * s;
    if (derivative)
      *derivative =
          p0 * (6 * s2 - 6 * s) + m0 * (3 * s2 - 4 * s + 1) + p1 * (6 * s - 6 * s2) + m1 * (3 * s2 - 2 * s);
    if (second) *second = p0 * (12 * s - 6) + m0 * (6 * s - 4) + p1 * (6 - 12 * s) + m1 * (6 * s - 2);
  }
  float c2 = 3 * (p1 - p0) - 2 * m0 - m1;
  float c3 = 2 * (p0 - p1) + m0 + m1;
  return p0 + s * (m0 + s * (c2 + s * c3));
}

float Zero(float* derivative, float* second) {
  if (derivative) *derivative = 0;
  if (second) *second = 0;
  return 0;
}

}  // namespace

DNonUniformHermiteSpline::DNonUniformHermiteSpline()
    : flags(FLAG_CLOSED),
      tangentMode(TANGENT_NONUNIFORM),
      count(0),
      capacity(0),
      values(nullptr),
      types(nullptr),
      tangents(nullptr),
      tangentsOut(nullptr),
      times(nullptr),
      largestTime(0),
      lastSegment(0) {
  // The null arrays and zero capacity set above matter here: Resize copies the old keys only when
  // capacity is above zero.
  Resize(INITIAL_CAPACITY);
}

DNonUniformHermiteSpline::~DNonUniformHermiteSpline() {
  qfree(values);
  qfree(types);
  qfree(tangents);
  qfree(tangentsOut);
  qfree(times);
}

// All five new arrays are obtained before the old ones are touched, so a failed allocation leaves
// the curve and its keys as they were.
bool DNonUniformHermiteSpline::Resize(int newCapacity) {
  if (newCapacity < 0) return false;
  long bytes = long(newCapacity) * 4;
  float* nv = static_cast<float*>(qcalloc(bytes));
  float* nt = static_cast<float*>(qcalloc(bytes));
  int32_t* nty = static_cast<int32_t*>(qcalloc(bytes));
  float* ntan = static_cast<float*>(qcalloc(bytes));
  float* nout = static_cast<float*>(qcalloc(bytes));
  bool ok = true;
  if (!nv || !nt) {
    qerr("DNonUniformHermiteSpline: out of memory for point array (%d pts)\n", newCapacity);
    ok = false;
  }
  if (!nty) {
    qerr("DNonUniformHermiteSpline: out of memory for type array (%d pts)\n", newCapacity);
    ok = false;
  }
  if (!ntan) {
    qerr("DNonUniformHermiteSpline: out of memory for tangent array (%d pts)\n", newCapacity);
    ok = false;
  }
  if (!nout) {
    qerr("DNonUniformHermiteSpline: out of memory for tangentOut array (%d pts)\n", newCapacity);
    ok = false;
  }
  if (!ok) {
    qfree(nv);
    qfree(nt);
    qfree(nty);
    qfree(ntan);
    qfree(nout);
    return false;
  }
  // Shrinking keeps the keys that still fit.
  int keep = capacity < newCapacity ? capacity : newCapacity;
  if (keep > 0) {
    std::memcpy(nv, values, size_t(keep) * 4);
    std::memcpy(nt, times, size_t(keep) * 4);
    std::memcpy(nty, types, size_t(keep) * 4);
    std::memcpy(ntan, tangents, size_t(keep) * 4);
    std::memcpy(nout, tangentsOut, size_t(keep) * 4);
  }
  qfree(values);
  qfree(times);
  qfree(types);
  qfree(tangents);
  qfree(tangentsOut);
  values = nv;
  times = nt;
  types = nty;
  tangents = ntan;
  tangentsOut = nout;
  capacity = newCapacity;
  if (count > capacity) count = capacity;
  flags |= FLAG_TANGENTS_DIRTY;
  return true;
}

// Index -1 or count appends, and a lower index overwrites that key's time and value but keeps its
// type. A higher index stores the key without raising count. Returns the count, which is unchanged
// for a refused index, or 0 when there is no memory.
int DNonUniformHermiteSpline::AddPoint(float time, float value, int index) {
  if (index == -1) index = count;
  // Other negative indices name no key; an index so large that the room
  // cannot be counted is refused the same way.
  if (index < 0 || index > INT_MAX - GROW_EXTRA) return count;
  if (index >= capacity && !Resize(index + GROW_EXTRA)) return 0;
  if (!values) return 0;
  values[index] = value;
  times[index] = time;
  if (time > largestTime) largestTime = time;
  if (index == count) count++;
  flags |= FLAG_TANGENTS_DIRTY;
  return count;
}

void DNonUniformHermiteSpline::RemovePoint(int index) {
  if (index < 0 || index >= count) return;
  int after = count - index - 1;
  // The ranges overlap, hence memmove. The tangent arrays are not shifted because the dirty flag
  // has them rebuilt before they are next used.
  if (after > 0) {
    std::memmove(values + index, values + index + 1, size_t(after) * 4);
    std::memmove(times + index, times + index + 1, size_t(after) * 4);
    std::memmove(types + index, types + index + 1, size_t(after) * 4);
  }
  count--;
  flags |= FLAG_TANGENTS_DIRTY;
}

void DNonUniformHermiteSpline::Clear() {
  count = 0;
  flags |= FLAG_TANGENTS_DIRTY;
}

void DNonUniformHermiteSpline::SetType(int index, int type) {
  if (index < 0 || index >= count) return;
  types[index] = type;
  flags |= FLAG_TANGENTS_DIRTY;
}

int DNonUniformHermiteSpline::GetType(int index) const {
  if (index < 0 || index >= count) return 0;
  return types[index];
}

float DNonUniformHermiteSpline::GetValue(int index) const {
  if (index < 0 || index >= count) return 0;
  return values[index];
}

float DNonUniformHermiteSpline::GetTime(int index) const {
  if (index < 0 || index >= count) return 0;
  return times[index];
}

// Tangents are changes of value over the whole segment, matching s from 0 to 1, not slopes per
// unit of time.
void DNonUniformHermiteSpline::SegmentTangents(const Key& prev, const Key& k0, const Key& k1,
                                               const Key& after, float* m0, float* m1) const {
  float delta = k1.v - k0.v;
  float h = k1.t - k0.t;
  if (tangentMode == TANGENT_NONUNIFORM) {
    if (h == 0) {
      *m0 = *m1 = 0;
      return;
    }
    // Half the slope on each side of a key adds up to their average; a missing neighbour counts as
    // slope 0. Keys (0, 0), (1, 2) and (3, 4) as time and value give a = 1, b = 0.5 and h = 2 for
    // the segment from 1 to 3, so m0 = 3.
    float a = (k0.t == prev.t) ? 0 : (k0.v - prev.v) / (k0.t - prev.t) * 0.5f;
    float b = delta / h * 0.5f;
    float c = (after.t == k1.t) ? 0 : (after.v - k1.v) / (after.t - k1.t) * 0.5f;
    *m0 = h * (a + b);
    *m1 = h * (b + c);
    return;
  }
  *m0 = (k1.v - prev.v) / 2;
  *m1 = (after.v - k0.v) / 2;
  if (tangentMode == TANGENT_LIMITED) {
    // The tangent may not exceed the change over the segment that starts at its key. Values 0, 10,
    // 11 give (11 - 0) / 2 = 5.5, cut to 1. m1 is held to the following segment in the same way,
    // so it equals that segment's m0.
    if (!(std::fabs(*m0) < std::fabs(delta))) *m0 = delta;
    float next = after.v - k1.v;
    if (!(std::fabs(*m1) < std::fabs(next))) *m1 = next;
  }
}

// Entry i holds the start tangent of segment i in tangents and its end tangent in tangentsOut. On
// a closed curve the last key is taken as the first one a period later, so the wrap skips it: with
// 5 keys, key 3 comes before key 0, and key 1 follows key 4.
void DNonUniformHermiteSpline::ComputeTangents() {
  int n = count;
  bool closed = IsClosed();
  float period = largestTime;
  for (int i = 0; i < n; i++) {
    if (n == 1) {
      tangents[0] = tangentsOut[0] = 0;
      break;
    }
    Key k0 = KeyAt(i);
    Key prev = i > 0 ? KeyAt(i - 1) : (closed ? KeyAt(Wrap(n - 2, n), -period) : k0);
    Key k1 = i < n - 1 ? KeyAt(i + 1) : (closed ? KeyAt(Wrap(1, n), period) : k0);
    Key after;
    if (i + 2 < n)
      after = KeyAt(i + 2);
    else if (closed)
      after = KeyAt(Wrap(i + 3 - n, n), period);
    else
      after = i + 1 < n ? KeyAt(i + 1) : k0;
    SegmentTangents(prev, k0, k1, after, &tangents[i], &tangentsOut[i]);
  }
  flags &= ~FLAG_TANGENTS_DIRTY;
}

// The last key has no successor and borrows the length of the segment before it: times 0, 2, 5
// give the lengths 2, 3, 3. i must be a valid key index.
float DNonUniformHermiteSpline::SegmentLength(int i) const {
  if (i + 1 < count) return times[i + 1] - times[i];
  if (count == 1) return 1;
  return times[i] - times[i - 1];
}

inline int DNonUniformHermiteSpline::Locate(float t) const {
  // Playback moves forward in small steps: the last segment or the one after
  // it usually holds t.
  int h = lastSegment;
  // The remembered index can be stale after keys were removed, so it is checked against count
  // before its times are read.
  if (h >= 0 && h < count - 1 && times[h] <= t) {
    if (t < times[h + 1]) return h;
    if (h + 2 >= count || t < times[h + 2]) return lastSegment = h + 1;
  }
  // Keys not later than t, counted by a branch-free binary search.
  const float* base = times;
  // For times 0, 1, 2, 3 and t = 2.5, base moves to key 2 and stays there; three keys are not
  // later than t, so the segment is 2. Needs at least one key.
  int n = count;
  while (n > 1) {
    int half = n / 2;
    base = base[half] <= t ? base + half : base;
    n -= half;
  }
  // base can still be key 0 with a time later than t; the extra test then counts no key, and the
  // result is held at segment 0.
  int notLater = int(base - times) + (*base <= t ? 1 : 0);
  int seg = notLater > 0 ? notLater - 1 : 0;
  lastSegment = seg;
  return seg;
}

int DNonUniformHermiteSpline::FindSegment(float t) const {
  return count > 0 ? Locate(t) : 0;
}

// Expects clean tangents and i within 0..count-1. The last key of a closed curve blends back to
// the first value, while on an open curve both end values are its own.
inline float DNonUniformHermiteSpline::EvaluateCached(float t, float* derivative, float* second,
                                                      int i) const {
  float p1, len;
  if (i + 1 < count) {
    p1 = values[i + 1];
    len = times[i + 1] - times[i];
  } else {
    p1 = IsClosed() ? values[0] : values[i];
    len = SegmentLength(i);
  }
  // Keys with equal times make an empty segment: it is evaluated at its start.
  float d = t - times[i];
  // A time before the segment holds at its start. Above 1, s is not limited, so a time past the
  // segment's end follows the cubic further. Times 2 and 5 with t = 3.5 give s = 1.5 / 3 = 0.5.
  float s = len > 0 && d > 0 ? d / len : 0;
  return Hermite(values[i], tangents[i], p1, tangentsOut[i], s, derivative, second);
}

float DNonUniformHermiteSpline::Evaluate(float t, float* derivative, float* second) {
  // Written as a negation so that a NaN time also ends here, along with negative times.
  if (count == 0 || !(t >= 0)) return Zero(derivative, second);
  if (flags & FLAG_TANGENTS_DIRTY) ComputeTangents();
  return EvaluateCached(t, derivative, second, Locate(t));
}

float DNonUniformHermiteSpline::EvaluateAt(float t, float* derivative, float* second, int segment) {
  if (count == 0 || !(t >= 0)) return Zero(derivative, second);
  if (flags & FLAG_TANGENTS_DIRTY) ComputeTangents();
  // The caller's segment replaces the search, so lastSegment is neither used nor changed.
  int i = segment < 0 ? 0 : (segment >= count ? count - 1 : segment);
  return EvaluateCached(t, derivative, second, i);
}

void DNonUniformHermiteSpline::EvaluateEachAt(DNonUniformHermiteSpline* const* curves, int n, float t,
                                              int segment, float* values, float* derivatives,
                                              uint32_t derivativeMask) {
  // The parameter s of the previous curve with the d and len it came from:
  // equal inputs give the same quotient.
  bool haveS = false;
  float lastD = 0, lastLen = 0, lastS = 0;
  for (int k = 0; k < n; k++) {
    DNonUniformHermiteSpline* c = curves[k];
    // Bit k asks for curve k's derivative, so n may be at most 32; entries whose bit is clear are
    // not written.
    float* derivative = (derivativeMask >> k) & 1 ? &derivatives[k] : nullptr;
    if (c->count == 0 || !(t >= 0)) {
      values[k] = Zero(derivative, nullptr);
      continue;
    }
    if (c->flags & FLAG_TANGENTS_DIRTY) c->ComputeTangents();
    const int i = segment < 0 ? 0 : (segment >= c->count ? c->count - 1 : segment);
    // EvaluateCached's steps.
    float p1, len;
    // These segment rules must stay in step with EvaluateCached, or a curve would give different
    // values alone and in a group.
    if (i + 1 < c->count) {
      p1 = c->values[i + 1];
      len = c->times[i + 1] - c->times[i];
    } else {
      p1 = c->IsClosed() ? c->values[0] : c->values[i];
      len = c->SegmentLength(i);
    }
    const float d = t - c->times[i];
    if (!haveS || d != lastD || len != lastLen) {
      // (Equal but differently signed zeros give s = 0 either way.)
      lastS = len > 0 && d > 0 ? d / len : 0;
      lastD = d;
      lastLen = len;
      haveS = true;
    }
    values[k] = Hermite(c->values[i], c->tangents[i], p1, c->tangentsOut[i], lastS, derivative, nullptr);
  }
}

// Reads neither the stored tangents nor the dirty flag, which is why it can be const. Segment -1
// asks for a search; other values are clamped to the existing keys.
float DNonUniformHermiteSpline::EvaluateDirect(float t, float* derivative, float* second, int segment,
                                               EndRule rule) const {
  if (count == 0 || !(t >= 0)) return Zero(derivative, second);
  int n = count;
  bool closed = IsClosed();
  int i = segment == -1 ? Locate(t) : segment;
  if (i < 0) i = 0;
  if (i >= n) i = n - 1;

  Key k0 = KeyAt(i);
  // A reflected end mirrors the neighbour through the end key, so the slope carries straight on:
  // keys (0, 0) and (1, 3) get prev = (-1, -3) and m0 = 3 in the nonuniform mode, where a clamped
  // end gives 1.5.
  Key prev;
  if (i > 0)
    prev = KeyAt(i - 1);
  else if (closed)
    prev = KeyAt(n - 1);
  else if (rule == END_REFLECTED && n >= 2)
    prev = Key{2 * k0.t - times[1], 2 * k0.v - values[1]};
  else
    prev = k0;

  Key k1;
  if (i + 1 < n)
    k1 = KeyAt(i + 1);
  else if (closed)
    k1 = KeyAt(0);
  else if (rule == END_REFLECTED && n >= 2)
    k1 = Key{2 * k0.t - times[i - 1], 2 * k0.v - values[i - 1]};
  else
    k1 = k0;

  // The reflection goes through k1, which may itself be a mirrored key when i is the last one.
  Key after;
  if (i + 2 < n)
    after = KeyAt(i + 2);
  else if (closed)
    after = KeyAt(Wrap(i + 2 - n, n));
  else if (rule == END_REFLECTED)
    after = Key{2 * k1.t - k0.t, 2 * k1.v - k0.v};
  else
    after = i + 1 < n ? KeyAt(i + 1) : k0;

  float m0 = 0, m1 = 0;
  if (n > 1) SegmentTangents(prev, k0, k1, after, &m0, &m1);
  // At a clamped last key k1 equals k0, so their time difference would be 0; SegmentLength
  // supplies the previous segment's length instead.
  float len = SegmentLength(i);
  float d = t - k0.t;
  float s = len > 0 && d > 0 ? d / len : 0;
  return Hermite(k0.v, m0, k1.v, m1, s, derivative, second);
}

// The end rule matters only for open curves, since EvaluateDirect tests for a closed one first.
float DNonUniformHermiteSpline::EvaluateReflected(float t, float* derivative, float* second,
                                                  int segment) const {
  return EvaluateDirect(t, derivative, second, segment, END_REFLECTED);
}

float DNonUniformHermiteSpline::EvaluateClamped(float t, float* derivative, float* second,
                                                int segment) const {
  return EvaluateDirect(t, derivative, second, segment, END_CLAMPED);
}
