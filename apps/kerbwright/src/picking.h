// Picking: rays against triangles, spheres and models, and the nearest
// surface point of a set of pickable models (the track's nodes).
//
// Only hits in front of the ray's origin count as model hits (a positive
// distance): a triangle behind the eye never hides one in front of it, so
// models around the camera stay pickable.
//
// Pure functions on the models' arrays; no GL.
#pragma once

#include <marl/dvector3.h>

#include <vector>

class DGeode;
class PickTree;

// Moeller-Trumbore without back-face culling. t is the distance along
// direction (in units of its length); hits behind the origin are reported
// with a negative t. A ray in the triangle's plane misses.
bool IntersectRayTriangle(const DVector3& origin, const DVector3& direction, const DVector3& a,
                          const DVector3& b, const DVector3& c, float* t, float* u, float* v);

float LengthSquared(const DVector3& v);

// Ray (unit direction) against a sphere; hit (may be null) gets the near
// intersection for an outside origin, the far one for an inside origin.
bool RaySphere(const DVector3& o, const DVector3& d, const DVector3& centre, float radius, DVector3* hit);

// How a model hit is snapped.
struct PickSnap {
  bool toVertex = false;  // snap to the nearest corner of the hit triangle
};

// Ray from o along the unit direction d against every triangle of the
// model's geobs: the nearest hit in front of the origin (t > 0) into hit and
// distance; false when none.
bool RayGeode(const DVector3& d, DVector3* hit, const DVector3& o, const DGeode* model, float* distance,
              const PickSnap& snap = PickSnap());

// A model that picking may hit.
struct PickNode {
  const DGeode* model = nullptr;
  DVector3 centre;  // bounding sphere
  float radius = 0;
  bool sky = false;                // sky models are never picked
  const PickTree* tree = nullptr;  // the model's triangle tree, when built
};

// The bounding sphere of a model's vertices (box middle, half its diagonal).
void ModelSphere(const DGeode* model, DVector3* centre, float* radius);

// The nearest hit of the ray over all nodes: its node index (or -1) and
// point (hit keeps its value when nothing is hit).
int PickNodes(const std::vector<PickNode>& nodes, const DVector3& o, const DVector3& d, DVector3* hit,
              const PickSnap& snap = PickSnap());

// Casts straight down from 1 above the point, rising 1 per try for 100
// tries, and puts the point on the first surface found below; false when
// there is none.
bool DropToSurface(const std::vector<PickNode>& nodes, DVector3* point);
