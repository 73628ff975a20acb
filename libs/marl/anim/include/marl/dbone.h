// DBone: one bone of a skeleton: its bind matrices, the animated local
// transform, its current transform in model space and the tree links. A
// bone owns its children: deleting a bone deletes its subtree.
#pragma once

#include <marl/dmatrix4.h>
#include <tessel/qstring.h>

#include <cstdint>

class QColor;

class DBone {
 public:
  static constexpr int MAX_CHILDREN = 9;

  DBone();
  DBone(const char* name, DBone* parent);
  ~DBone();
  DBone(const DBone&) = delete;
  DBone& operator=(const DBone&) = delete;

  // A new child with this name; null when the bone has MAX_CHILDREN.
  DBone* AddChild(const char* name);
  // This bone, else a direct child, else the first match in the children's
  // subtrees in order; names compare exactly. Null when none.
  DBone* Find(const char* name);
  // Whether the bone lies in this bone's subtree (not counting this one).
  bool IsAncestorOf(const DBone* bone) const;

  const char* GetName() const { return name.cstr(); }
  DBone* GetParent() const { return parent; }
  int GetChildCount() const { return childCount; }
  DBone* GetChild(int n) const { return (n >= 0 && n < childCount) ? child[n] : nullptr; }
  int GetIndex() const { return index; }
  void SetIndex(int i) { index = uint16_t(i); }
  int GetTrackIndex() const { return trackIndex; }
  void SetTrackIndex(int i) { trackIndex = i; }
  float GetLength() const { return length; }
  void SetLength(float l) { length = l; }
  // Adds to the translation of the relative bind matrix.
  void TranslateRelative(float dx, float dy, float dz);

  // Draws the bone as a line from its end to its origin and a point at its
  // origin, then its children; m (null: the identity) goes before the world
  // matrix, color (null: white, the root blue) is used for this bone only.
  // Needs a current OpenGL context.
  void Paint(const DMatrix4* m, const QColor* color) const;

  DMatrix4 absBind;  // bind pose in model space; its inverse is the skinning offset
  DMatrix4 relBind;  // bind pose relative to the parent
  DMatrix4 anim;     // animated local transform; identity at construction
  DMatrix4 world;    // current transform in model space
  DMatrix4 paint;    // world moved half the length along the bone's x axis
  float length;

 private:
  friend class DSkeleton;
  int32_t childCount;
  DBone* parent;
  qstring name;
  uint16_t index;      // place in the bone-matrix array
  int32_t trackIndex;  // track slot in every sequence; -1 for none
  DBone* child[MAX_CHILDREN];
};
