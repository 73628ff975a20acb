// DMesh: a painted object (DObject) made of a list of polygons, used for
// HUD pictures and overlays: centred textured rectangles.
//
// Main thread; painting needs the GL context current.
#pragma once

#include <marl/dobject.h>

class DPoly;

class DMesh : public DObject {
 public:
  DPoly** poly = nullptr;
  int polys = 0;     // used
  int capacity = 0;  // made

  DMesh();
  ~DMesh() override;

  // capacity empty polygons in place of any held before.
  bool Allocate(int capacity);
  DPoly* GetPoly(int index) const { return index >= 0 && index < polys ? poly[index] : nullptr; }
  // A quad centred on (cx, cy) with integer half sizes; false (reported)
  // when the mesh is full.
  bool AddRect(int width, int height, int cx, int cy);
  // Two polygons over the same corners, the second with its own mapping.
  bool AddRectPair(int width, int height, int cx, int cy);
  void PaintGeometry() override;
};
