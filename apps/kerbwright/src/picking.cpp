/*
 * Finds where a ray meets the triangles of models, working on vertex positions as they are stored,
 * so ray and models must share one coordinate space. PickNodes first discards nodes by their
 * bounding spheres, then asks either the node's triangle tree or the linear scan in RayGeode, and
 * keeps the smallest positive distance. DropToSurface reuses that search with a vertical ray.
 * Distances from different nodes can be compared because they all belong to the same ray.
 */
#include "picking.h"

#include <cmath>

#include <marl/dgeob.h>
#include <marl/dgeode.h>

#include "picktree.h"

namespace {

DVector3 Cross(const DVector3& a, const DVector3& b) {
  return DVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

DVector3 Vertex(const DGeob* g, int i) {
  const float* v = g->vertex + 3 * i;
  return DVector3(v[0], v[1], v[2]);
}

}  // namespace

float LengthSquared(const DVector3& v) {
  return v.x * v.x + v.y * v.y + v.z * v.z;
}

// On a hit, u and v are the weights of b and c, so the point is a + e1 * u + e2 * v. The outputs
// are written as the tests proceed, so after false they hold nothing usable.
bool IntersectRayTriangle(const DVector3& origin, const DVector3& direction, const DVector3& a,
                          const DVector3& b, const DVector3& c, float* t, float* u, float* v) {
  const DVector3 e1 = b - a, e2 = c - a;
  const DVector3 p = Cross(direction, e2);
  const float det = e1.Dot(p);
  // det goes to zero as the ray turns parallel to the plane, and dividing by it would blow up.
  // Either sign passes, which is what makes both faces count.
  if (det > -0.00001f && det < 0.00001f) return false;
  const float inv = 1.0f / det;
  const DVector3 s = origin - a;
  *u = s.Dot(p) * inv;
  if (*u < 0 || *u > 1) return false;
  const DVector3 q = Cross(s, e1);
  *v = direction.Dot(q) * inv;
  if (*v < 0 || *u + *v > 1) return false;
  *t = e2.Dot(q) * inv;
  return true;
}

bool RaySphere(const DVector3& o, const DVector3& d, const DVector3& centre, float radius, DVector3* hit) {
  const DVector3 L = centre - o;
  const float tca = L.Dot(d), L2 = L.Dot(L), r2 = radius * radius;
  if (tca < 0 && L2 > r2) return false;
  // Squared distance from the centre to the ray's line. With the centre at (3, 0, 4) from the
  // origin and d along z, tca is 4, L2 is 25 and m2 is 9, so a radius below 3 misses.
  const float m2 = L2 - tca * tca;
  if (r2 < m2) return false;
  if (!hit) return true;
  const float thc = std::sqrt(r2 - m2);
  // With the centre 10 ahead and radius 2, t is 10 - 2 = 8; starting at the centre itself, tca is
  // 0 and t is 2.
  const float t = L2 > r2 ? tca - thc : tca + thc;
  *hit = o + d * t;
  return true;
}

bool RayGeode(const DVector3& d, DVector3* hit, const DVector3& o, const DGeode* model, float* distance,
              const PickSnap& snap) {
  if (!model) return false;
  // Also the reach of a pick: a hit at this distance or beyond is not reported.
  float best = 99999.0f;
  bool found = false;
  for (int gi = 0; gi < model->geobs; gi++) {
    const DGeob* g = model->geob[gi];
    if (!g || !g->vertex || g->vertices <= 0 || !g->index) continue;
    const int tris = g->indices / 3;
    for (int k = 0; k < tris; k++) {
      const int i0 = g->index[3 * k], i1 = g->index[3 * k + 1], i2 = g->index[3 * k + 2];
      if (i0 >= g->vertices || i1 >= g->vertices || i2 >= g->vertices) continue;
      const DVector3 a = Vertex(g, i0), b = Vertex(g, i1), c = Vertex(g, i2);
      float t, u, v;
      if (!IntersectRayTriangle(o, d, a, b, c, &t, &u, &v)) continue;
      // Only what lies in front of the eye.
      if (t <= 0 || t >= best) continue;
      best = t;
      found = true;
      *distance = t;
      // Snapping moves only the point. The distance stays that of the surface hit, so PickNodes
      // still ranks models by what the ray meets first.
      DVector3 p = o + d * t;
      if (snap.toVertex) {
        const DVector3* corner[3] = {&a, &b, &c};
        int nearest = 0;
        for (int n = 1; n < 3; n++)
          if (p.SquaredDistance(*corner[n]) < p.SquaredDistance(*corner[nearest])) nearest = n;
        p = *corner[nearest];
      }
      *hit = p;
    }
  }
  return found;
}

void ModelSphere(const DGeode* model, DVector3* centre, float* radius) {
  // The box starts inside out, so the first vertex sets both corners.
  DVector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  bool any = false;
  for (int gi = 0; model && gi < model->geobs; gi++) {
    const DGeob* g = model->geob[gi];
    if (!g || !g->vertex) continue;
    for (int i = 0; i < g->vertices; i++) {
      const DVector3 p = Vertex(g, i);
      lo.Set(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
      hi.Set(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
      any = true;
    }
  }
  if (!any) {
    centre->SetToZero();
    *radius = 0;
    return;
  }
  *centre = (lo + hi) * 0.5f;
  *radius = (hi - lo).Length() * 0.5f;
}

int PickNodes(const std::vector<PickNode>& nodes, const DVector3& o, const DVector3& d, DVector3* hit,
              const PickSnap& snap) {
  float best = 999999.0f;
  int picked = -1;
  for (size_t i = 0; i < nodes.size(); i++) {
    const PickNode& n = nodes[i];
    if (n.sky || !n.model) continue;
    // The sphere must enclose the whole model, or hits outside it are lost here.
    if (!RaySphere(o, d, n.centre, n.radius, nullptr)) continue;
    DVector3 p;
    float t = 0;
    const bool found = n.tree ? n.tree->Intersect(d, &p, o, &t, snap) : RayGeode(d, &p, o, n.model, &t, snap);
    if (!found) continue;
    if (t > 0 && t < best) {
      best = t;
      *hit = p;
      picked = int(i);
    }
  }
  return picked;
}

// For a point at y 0 under a surface at 5.5, the starts are 1, 2, 3 and so on; the sixth, at 6,
// finds it and y becomes 5.5. On failure the point is unchanged.
bool DropToSurface(const std::vector<PickNode>& nodes, DVector3* point) {
  const DVector3 down(0, -1, 0);
  DVector3 start(point->x, point->y + 1, point->z);
  for (int tries = 0; tries < 100; tries++) {
    DVector3 hit;
    if (PickNodes(nodes, start, down, &hit) >= 0) {
      point->y = hit.y;
      return true;
    }
    start.y += 1;
  }
  return false;
}
