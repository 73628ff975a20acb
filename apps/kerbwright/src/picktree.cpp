/*
 * Copies a model's usable triangles and arranges them into a binary tree of bounding boxes that
 * rays can search. The constructor fills tris, then Build reorders that array in place while it
 * creates the nodes. Each node refers to a range of tris, so the array must keep its order once
 * the tree is built. Intersect walks the nodes with a stack of its own and shrinks its search
 * distance with every nearer hit.
 */
#include "picktree.h"

#include <algorithm>
#include <cmath>

#include <marl/dgeob.h>
#include <marl/dgeode.h>

namespace {

float Axis(const DVector3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Whether the ray meets the box before distance best (slab test).
bool HitsBox(const float lo[3], const float hi[3], const DVector3& o, const float inv[3], float best) {
  // The stretch of ray still inside all slabs. Starting at 0 and ending at best rejects boxes
  // behind the origin and boxes beyond the nearest hit so far.
  float t0 = 0, t1 = best;
  const float org[3] = {o.x, o.y, o.z};
  for (int k = 0; k < 3; k++) {
    // A zero direction component makes inv infinite. For a slab from 1 to 3, an origin at 2 gives
    // infinities of opposite sign, which leave the stretch alone; an origin at 0 gives two of the
    // same sign, which empty it.
    float a = (lo[k] - org[k]) * inv[k], b = (hi[k] - org[k]) * inv[k];
    if (std::isnan(a) || std::isnan(b)) {
      // A ray parallel to the slab, starting on its plane: inside it.
      if (org[k] < lo[k] || org[k] > hi[k]) return false;
      continue;
    }
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

PickTree::PickTree(const DGeode* model) {
  for (int gi = 0; model && gi < model->geobs; gi++) {
    const DGeob* g = model->geob[gi];
    if (!g || !g->vertex || g->vertices <= 0 || !g->index) continue;
    for (int k = 0; k + 2 < g->indices; k += 3) {
      const int i0 = g->index[k], i1 = g->index[k + 1], i2 = g->index[k + 2];
      if (i0 >= g->vertices || i1 >= g->vertices || i2 >= g->vertices) continue;
      const float* v = g->vertex;
      tris.push_back({DVector3(v[3 * i0], v[3 * i0 + 1], v[3 * i0 + 2]),
                      DVector3(v[3 * i1], v[3 * i1 + 1], v[3 * i1 + 2]),
                      DVector3(v[3 * i2], v[3 * i2 + 1], v[3 * i2 + 2])});
    }
  }
  if (!tris.empty()) {
    // Only a size estimate; Build stays correct if the vector has to grow.
    nodes.reserve(2 * tris.size() / LEAF_TRIANGLES + 2);
    Build(0, int(tris.size()));
  }
}

int PickTree::Build(int first, int count) {
  // The slot is taken before the children are built, so the root is node 0, where Intersect
  // starts. The node is filled in a local copy and stored last, because the recursion can move the
  // vector's elements.
  const int index = int(nodes.size());
  nodes.emplace_back();
  Node n;
  n.first = first;
  n.count = count;
  for (int k = 0; k < 3; k++) {
    n.lo[k] = 1e30f;
    n.hi[k] = -1e30f;
  }
  // Bounds of the triangles' middles, used only to choose the axis along which they spread most.
  float clo[3] = {1e30f, 1e30f, 1e30f}, chi[3] = {-1e30f, -1e30f, -1e30f};
  for (int i = first; i < first + count; i++) {
    const Tri& t = tris[size_t(i)];
    for (int k = 0; k < 3; k++) {
      const float a = Axis(t.a, k), b = Axis(t.b, k), c = Axis(t.c, k);
      n.lo[k] = std::min({n.lo[k], a, b, c});
      n.hi[k] = std::max({n.hi[k], a, b, c});
      const float m = (a + b + c) / 3;
      clo[k] = std::min(clo[k], m);
      chi[k] = std::max(chi[k], m);
    }
  }
  if (count > LEAF_TRIANGLES) {
    int axis = 0;
    for (int k = 1; k < 3; k++)
      if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
    const int half = count / 2;
    auto key = [axis](const Tri& t) { return Axis(t.a, axis) + Axis(t.b, axis) + Axis(t.c, axis); };
    // Splits by count, not by position, so even triangles with equal middles are divided and the
    // recursion ends: 9 become 4 and 5, and the 5 become 2 and 3. Neither half needs sorting
    // within itself.
    std::nth_element(tris.begin() + first, tris.begin() + first + half, tris.begin() + first + count,
                     [&](const Tri& x, const Tri& y) { return key(x) < key(y); });
    n.left = Build(first, half);
    n.right = Build(first + half, count - half);
  }
  nodes[size_t(index)] = n;
  return index;
}

bool PickTree::Intersect(const DVector3& d, DVector3* hit, const DVector3& o, float* distance,
                         const PickSnap& snap) const {
  if (nodes.empty()) return false;
  const float inv[3] = {1.0f / d.x, 1.0f / d.y, 1.0f / d.z};
  float best = 99999.0f;
  const Tri* bestTri = nullptr;
  // Each visit takes one entry off and puts at most two on, so the stack grows by one per level;
  // halving the counts keeps the tree shallow.
  int stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& n = nodes[size_t(stack[--top])];
    // Tested when taken off the stack, not when put on, so a hit found meanwhile can rule out the
    // box.
    if (!HitsBox(n.lo, n.hi, o, inv, best)) continue;
    if (n.left < 0) {
      for (int i = n.first; i < n.first + n.count; i++) {
        const Tri& t = tris[size_t(i)];
        float tt, u, v;
        if (IntersectRayTriangle(o, d, t.a, t.b, t.c, &tt, &u, &v) && tt > 0 && tt < best) {
          best = tt;
          bestTri = &t;
        }
      }
      continue;
    }
    if (top + 2 > 64) continue;  // deeper than any tree built here
    stack[top++] = n.right;
    stack[top++] = n.left;
  }
  if (!bestTri) return false;
  *distance = best;
  DVector3 p = o + d * best;
  if (snap.toVertex) {
    const DVector3* corner[3] = {&bestTri->a, &bestTri->b, &bestTri->c};
    int nearest = 0;
    for (int k = 1; k < 3; k++)
      if (p.SquaredDistance(*corner[k]) < p.SquaredDistance(*corner[nearest])) nearest = k;
    p = *corner[nearest];
  }
  *hit = p;
  return true;
}
