/*
 * Holds an array of owned polygons, all created up front by Allocate, of which the first polys are
 * in use. AddRect and AddRectPair fill the next free ones, and PaintGeometry paints the used ones
 * in the order they were added.
 */
#include <marl/dmesh.h>
#include <marl/dpoly.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

DMesh::DMesh() {
  Allocate(6);
}

DMesh::~DMesh() {
  for (int i = 0; i < capacity; i++) delete poly[i];
  if (poly) qfree(poly);
}

// Discards the old polygons first, so what was added before is lost even if the new allocation
// fails. A count of 0 or less leaves an empty mesh and counts as success.
bool DMesh::Allocate(int n) {
  for (int i = 0; i < capacity; i++) delete poly[i];
  if (poly) qfree(poly);
  poly = nullptr;
  polys = capacity = 0;
  if (n <= 0) return true;
  poly = static_cast<DPoly**>(qcalloc(long(n) * long(sizeof(DPoly*))));
  if (!poly) {
    qwarn("DMesh:Allocate(%d); out of memory", n);
    return false;
  }
  capacity = n;
  for (int i = 0; i < n; i++) poly[i] = new DPoly();
  return true;
}

namespace {
void Corner(DPoly* p, int i, float x, float y, float u, float v) {
  DPolyVertex pv = {x, y, 0, u, v, {0, 0, 0, 0}};
  p->SetVertex(i, pv);
}
}  // namespace

bool DMesh::AddRect(int w, int h, int cx, int cy) {
  if (polys >= capacity) {
    qwarn("DMesh:AddRect(); mesh full (%d polygons)", capacity);
    return false;
  }
  DPoly* p = poly[polys];
  if (!p->Define(4)) return false;
  float x0 = float(cx - w / 2), x1 = float(cx + w / 2), y0 = float(cy - h / 2), y1 = float(cy + h / 2);
  Corner(p, 0, x0, y0, 0, 0);
  Corner(p, 1, x1, y0, 1, 0);
  Corner(p, 2, x1, y1, 1, 1);
  Corner(p, 3, x0, y1, 0, 1);
  polys++;
  return true;
}

// The second rectangle covers the same area with its corners in the opposite order, so it faces
// the other way. Room for both is checked before either is added.
bool DMesh::AddRectPair(int w, int h, int cx, int cy) {
  if (polys + 2 > capacity) {
    qwarn("DMesh:AddRect(); mesh full (%d polygons)", capacity);
    return false;
  }
  if (!AddRect(w, h, cx, cy)) return false;
  DPoly* p = poly[polys];
  if (!p->Define(4)) return false;
  float x0 = float(cx - w / 2), x1 = float(cx + w / 2), y0 = float(cy - h / 2), y1 = float(cy + h / 2);
  Corner(p, 0, x0, y1, 0, 0);
  Corner(p, 1, x1, y1, 0.5f, 0.1f);
  Corner(p, 2, x1, y0, 1, 1);
  Corner(p, 3, x0, y0, 0.5f, 0.5f);
  polys++;
  return true;
}

void DMesh::PaintGeometry() {
  for (int i = 0; i < polys; i++) poly[i]->Paint();
}
