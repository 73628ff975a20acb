// DAABBTreeNode: a node of a bounding-box tree. A node with polygons is a
// leaf; in a built tree every leaf holds exactly one polygon.
#pragma once

#include <marl/dbox.h>

class DAABBTreePoly;

class DAABBTreeNode {
 public:
  explicit DAABBTreeNode(DAABBTreeNode* parent = nullptr);
  // Deletes the node's polygons (not its children: the tree frees nodes).
  ~DAABBTreeNode();
  DAABBTreeNode(const DAABBTreeNode&) = delete;
  DAABBTreeNode& operator=(const DAABBTreeNode&) = delete;

  // The box of the node's polygons; a node without polygons keeps its box.
  void ComputeBox();
  int CountPolys() const;
  // Pushes onto the front of the list.
  void AddPoly(DAABBTreePoly* poly);
  void DeletePolys();
  // Splits the node and its descendants until every leaf holds one polygon.
  void Split();

  DAABBTreeNode* GetParent() const { return parent; }
  DAABBTreeNode* GetLeft() const { return left; }
  DAABBTreeNode* GetRight() const { return right; }
  DAABBTreePoly* GetPolys() const { return polys; }
  bool HasPolys() const { return polys != nullptr; }
  const DBox& GetBox() const { return box; }

 private:
  friend class DAABBTree;
  // One step of the split (steps 1 to 6); the children that need a further
  // split are handed back.
  int SplitOnce(DAABBTreeNode** toSplit);

  DBox box;
  DAABBTreeNode* parent;
  DAABBTreeNode* left;   // owned
  DAABBTreeNode* right;  // owned
  DAABBTreePoly* polys;  // owned list
};
