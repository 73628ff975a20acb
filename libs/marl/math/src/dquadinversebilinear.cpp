#include <marl/dquadinversebilinear.h>
#include <marl/dvector3.h>

#include <cmath>

namespace {

struct V2 {
  double x, z;
};

double Cross(const V2& a, const V2& b) {
  return a.x * b.z - a.z * b.x;
}

// Parameters a hair outside [0, 1] come from rounding at the patch's edges.
constexpr double kEdge = 1e-6;

bool Inside(double t) {
  return t >= -kEdge && t <= 1 + kEdge;
}

double Clamp01(double t) {
  return t < 0 ? 0 : (t > 1 ? 1 : t);
}

}  // namespace

bool DQuadInverseBilinear(const DVector3& p, const DVector3& q0, const DVector3& q1, const DVector3& q2,
                          const DVector3& q3, float* u, float* v) {
  // With e = q1 - q0, f = q2 - q0, g = q0 - q1 - q2 + q3 and h = p - q0 the
  // map reads h = u e + v (f + u g). Crossing both sides with (f + u g)
  // leaves a quadratic in u alone:
  //   cross(e, g) u^2 + (cross(e, f) - cross(h, g)) u - cross(h, f) = 0.
  // A parallelogram has g = 0 and the equation is linear.
  const V2 e{double(q1.x) - q0.x, double(q1.z) - q0.z};
  const V2 f{double(q2.x) - q0.x, double(q2.z) - q0.z};
  const V2 g{double(q0.x) - q1.x - q2.x + q3.x, double(q0.z) - q1.z - q2.z + q3.z};
  const V2 h{double(p.x) - q0.x, double(p.z) - q0.z};
  const double a = Cross(e, g);
  const double b = Cross(e, f) - Cross(h, g);
  const double c = -Cross(h, f);

  double roots[2];
  int n = 0;
  if (a == 0) {
    if (b == 0) return false;  // no area (or a point on a degenerate edge)
    roots[n++] = -c / b;
  } else {
    double disc = b * b - 4 * a * c;
    if (disc < 0) {
      // Rounding can push a double root just below zero.
      if (disc < -1e-12 * (b * b + std::fabs(4 * a * c))) return false;
      disc = 0;
    }
    // The stable pair of roots: no cancellation when a is tiny.
    double q = -0.5 * (b + (b >= 0 ? std::sqrt(disc) : -std::sqrt(disc)));
    roots[n++] = q / a;
    if (q != 0) roots[n++] = c / q;
  }

  for (int i = 0; i < n; i++) {
    double uu = roots[i];
    if (!Inside(uu)) continue;
    // v from h - u e = v d, d = f + u g, in the least-squares sense.
    V2 d{f.x + uu * g.x, f.z + uu * g.z};
    double dd = d.x * d.x + d.z * d.z;
    if (dd == 0) continue;
    V2 r{h.x - uu * e.x, h.z - uu * e.z};
    double vv = (r.x * d.x + r.z * d.z) / dd;
    if (!Inside(vv)) continue;
    // The point must really lie on the map (not only in the least-squares
    // sense): a collinear patch has no inverse.
    double rx = r.x - vv * d.x, rz = r.z - vv * d.z;
    double scale = std::fabs(e.x) + std::fabs(e.z) + std::fabs(f.x) + std::fabs(f.z);
    if (std::fabs(rx) + std::fabs(rz) > 1e-6 * scale) continue;
    *u = float(Clamp01(uu));
    *v = float(Clamp01(vv));
    return true;
  }
  return false;
}
