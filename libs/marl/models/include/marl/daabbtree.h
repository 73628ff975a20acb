// DAABBTree: a binary bounding-box tree over triangles (each leaf one
// triangle) with an overlap query that calls back for each candidate. The
// track builds one over its geometry and asks it for the triangles near a
// wheel.
//
// Filled (AddPoly, AddGeob, AddGeode), built once (Build), then queried.
// Polygons added after the build go to the root and make it a leaf.
// Not thread-safe: one thread fills, builds and queries a tree.
#pragma once

#include <marl/daabbtreenode.h>
#include <marl/daabbtreepoly.h>

class DGeob;
class DGeode;

// Called for each candidate triangle; answering false ends the query.
typedef bool (*DAABBTreeCallback)(DAABBTreePoly* poly, void* context);

class DAABBTree {
 public:
  DAABBTree();
  ~DAABBTree();
  DAABBTree(const DAABBTree&) = delete;
  DAABBTree& operator=(const DAABBTree&) = delete;

  // Takes ownership; pushed onto the front of the root's list.
  void AddPoly(DAABBTreePoly* poly);
  // One polygon per triangle of the geob's index list. Triangles naming a
  // vertex beyond the geob's vertex count are passed over.
  void AddGeob(DGeob* geob);
  void AddGeode(DGeode* geode);
  void Build();

  // Visits, from the given node (null: the root), every leaf whose box
  // overlaps the box (touching is not overlapping; the start node itself is
  // not tested) and calls back for its polygons in list order. False as soon
  // as the callback answers false; true otherwise, and true at once for a
  // null callback when the start node is a leaf.
  bool Query(const DBox& box, DAABBTreeCallback callback, void* context = nullptr,
             DAABBTreeNode* from = nullptr) const;

  // The leaves Query visits for the box from the given node, in the order
  // it visits them: the first max of them go into leaves. Answers how many
  // there are (more than max: the list is cut short).
  int CollectLeaves(const DBox& box, DAABBTreeNode** leaves, int max, DAABBTreeNode* from = nullptr) const;

  DAABBTreeNode* GetRoot() const { return root; }
  void DbgPrint() const;

 private:
  DAABBTreeNode* root;
};
