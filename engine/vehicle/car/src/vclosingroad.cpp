#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vclosingroad.h>
#include <marl/dquadinversebilinear.h>
#include <marl/dvector3.h>

#include <cmath>

namespace {

// How far (m) the ground may lie above or below the quad and still be the
// road's: a kerb or a model over the road is not.
constexpr float kClosingRoadHeight = 0.5f;

DVector3 ClosingPoint(const float p[3]) {
  return DVector3(p[0], p[1], p[2]);
}

}  // namespace

bool VClosingRoadUV(const VTrack* track, const VSurfaceInfo& surface, float* u, float* v) {
  if (!track || (surface.flags & VSurfaceInfo::ON_SPLINE) || !surface.surface) return false;
  const VSplineRep& spline = track->spline;
  const int n = spline.GetLineCount();
  if (n < 2 || spline.IsPointToPoint() || (track->flags & VTrack::POINT_TO_POINT)) return false;
  const VSplineLine& last = spline.GetLines()[n - 1];
  const VSplineLine& first = spline.GetLines()[0];
  const DVector3 p(surface.x, surface.y, surface.z);
  const DVector3 q0 = ClosingPoint(last.left), q1 = ClosingPoint(last.right), q2 = ClosingPoint(first.left),
                 q3 = ClosingPoint(first.right);
  float a = 0, b = 0;
  if (!DQuadInverseBilinear(p, q0, q1, q2, q3, &a, &b)) return false;
  const float y = q0.y + a * (q1.y - q0.y) + b * (q2.y - q0.y) + a * b * (q0.y - q1.y - q2.y + q3.y);
  if (!(std::fabs(p.y - y) <= kClosingRoadHeight)) return false;
  *u = a;
  *v = b;
  return true;
}
