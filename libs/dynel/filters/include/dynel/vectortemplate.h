// A small fixed-size vector of N values, used to hand out a filter's
// position, velocity and acceleration together (VectorTemplate3 for N = 3).
// The arithmetic returns new vectors; a division by 0 gives what the value
// type gives (infinities for doubles).
#pragma once

template <class T, int N>
class VectorTemplate {
  static_assert(N >= 1, "a vector holds at least one value");

 public:
  VectorTemplate() = default;
  VectorTemplate(T x, T y, T z) requires(N == 3) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
  }
  virtual ~VectorTemplate() = default;

  // The first three elements (as many as there are).
  virtual void Assign(T x, T y, T z) {
    const T in[3] = {x, y, z};
    for (int i = 0; i < N && i < 3; i++) v[i] = in[i];
  }
  virtual VectorTemplate Add(const VectorTemplate& o) const {
    VectorTemplate r;
    for (int i = 0; i < N; i++) r.v[i] = v[i] + o.v[i];
    return r;
  }
  virtual VectorTemplate Subtract(const VectorTemplate& o) const {
    VectorTemplate r;
    for (int i = 0; i < N; i++) r.v[i] = v[i] - o.v[i];
    return r;
  }
  virtual VectorTemplate Multiply(T s) const {
    VectorTemplate r;
    for (int i = 0; i < N; i++) r.v[i] = v[i] * s;
    return r;
  }
  virtual VectorTemplate Divide(T s) const {
    VectorTemplate r;
    for (int i = 0; i < N; i++) r.v[i] = v[i] / s;
    return r;
  }

  void Set(T x, T y, T z) requires(N == 3) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
  }
  void Get(T* x, T* y, T* z) const requires(N == 3) {
    *x = v[0];
    *y = v[1];
    *z = v[2];
  }
  // Element i (0..N-1); 0 and null out of range.
  T Element(int i) const { return i >= 0 && i < N ? v[i] : T(); }
  T* ElementAddress(int i) { return i >= 0 && i < N ? &v[i] : nullptr; }
  const T* ElementAddress(int i) const { return i >= 0 && i < N ? &v[i] : nullptr; }

 protected:
  T v[N] = {};
};
