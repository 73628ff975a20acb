// DBoundingBox: a box painted as a yellow wireframe with its own placement.
//
// Main thread; painting needs the GL context current.
#pragma once

#include <marl/dbox.h>
#include <marl/dobject.h>

class DBoundingBox : public DObject {
 public:
  DBox box;

  DBoundingBox() { box.Reset(); }
  explicit DBoundingBox(const DBox& b) : box(b) {}
  ~DBoundingBox() override {}

  // Culling, lighting and blending off; the twelve edges in (1, 1, 0);
  // culling and lighting on again afterwards (blending stays off).
  void PaintGeometry() override;
};
