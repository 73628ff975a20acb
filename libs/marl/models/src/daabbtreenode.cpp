#include <marl/daabbtreenode.h>
#include <marl/daabbtreepoly.h>

#include <vector>

DAABBTreeNode::DAABBTreeNode(DAABBTreeNode* p) : parent(p), left(nullptr), right(nullptr), polys(nullptr) {}

DAABBTreeNode::~DAABBTreeNode() {
  DeletePolys();
}

void DAABBTreeNode::ComputeBox() {
  if (!polys) return;
  // Grown from the first vertex, so far-away geometry is boxed as tightly as
  // geometry near the origin.
  const float* first = polys->v[0];
  box.min.Set(first[0], first[1], first[2]);
  box.max = box.min;
  for (const DAABBTreePoly* p = polys; p; p = p->next)
    for (const float* v : p->v) {
      if (v[0] < box.min.x) box.min.x = v[0];
      if (v[1] < box.min.y) box.min.y = v[1];
      if (v[2] < box.min.z) box.min.z = v[2];
      if (v[0] > box.max.x) box.max.x = v[0];
      if (v[1] > box.max.y) box.max.y = v[1];
      if (v[2] > box.max.z) box.max.z = v[2];
    }
}

int DAABBTreeNode::CountPolys() const {
  int n = 0;
  for (const DAABBTreePoly* p = polys; p; p = p->next) n++;
  return n;
}

void DAABBTreeNode::AddPoly(DAABBTreePoly* poly) {
  poly->next = polys;
  polys = poly;
}

void DAABBTreeNode::DeletePolys() {
  while (polys) {
    DAABBTreePoly* next = polys->next;
    delete polys;
    polys = next;
  }
}

int DAABBTreeNode::SplitOnce(DAABBTreeNode** toSplit) {
  ComputeBox();
  if (!polys || !polys->next) return 0;

  left = new DAABBTreeNode(this);
  right = new DAABBTreeNode(this);
  left->box = box;
  right->box = box;

  // The longest axis, cut in its middle.
  float sx = box.GetSizeX(), sy = box.GetSizeY(), sz = box.GetSizeZ();
  int axis;
  if (sx > sy && sx > sz)
    axis = 0;
  else if (sy >= sx && sy > sz)
    axis = 1;
  else
    axis = 2;
  float* lmax = axis == 0 ? &left->box.max.x : (axis == 1 ? &left->box.max.y : &left->box.max.z);
  float* rmin = axis == 0 ? &right->box.min.x : (axis == 1 ? &right->box.min.y : &right->box.min.z);
  float lo = axis == 0 ? box.min.x : (axis == 1 ? box.min.y : box.min.z);
  float hi = axis == 0 ? box.max.x : (axis == 1 ? box.max.y : box.max.z);
  float mid = (lo + hi) * 0.5f;
  *lmax = mid;
  *rmin = mid;

  int nl = 0, nr = 0;
  while (polys) {
    DAABBTreePoly* p = polys;
    polys = p->next;
    DVector3 c;
    p->GetCentroid(&c);
    float v = axis == 0 ? c.x : (axis == 1 ? c.y : c.z);
    if (v < mid) {
      left->AddPoly(p);
      nl++;
    } else {
      right->AddPoly(p);
      nr++;
    }
  }

  // All on one side: keep the first (i - 1) / 2 + 1 there, move the rest.
  if (nl == 0 || nr == 0) {
    DAABBTreeNode* full = nl ? left : right;
    DAABBTreeNode* empty = nl ? right : left;
    int i = nl ? nl : nr;
    int keep = (i - 1) / 2 + 1;
    DAABBTreePoly* cut = full->polys;
    for (int k = 1; k < keep; k++) cut = cut->next;
    empty->polys = cut->next;
    cut->next = nullptr;
    nl = full == left ? keep : i - keep;
    nr = i - nl;
  }
  // With two or more polygons both sides now hold some; an empty side would
  // be dropped.
  if (nl == 0) {
    delete left;
    left = nullptr;
  }
  if (nr == 0) {
    delete right;
    right = nullptr;
  }

  int n = 0;
  for (DAABBTreeNode* child : {left, right}) {
    if (!child) continue;
    if (child->polys && child->polys->next)
      toSplit[n++] = child;
    else
      child->ComputeBox();
  }
  return n;
}

void DAABBTreeNode::Split() {
  // Depth first with a stack of its own: badly spread geometry can make a
  // tree as deep as it has polygons.
  std::vector<DAABBTreeNode*> work{this};
  while (!work.empty()) {
    DAABBTreeNode* n = work.back();
    work.pop_back();
    DAABBTreeNode* next[2];
    int k = n->SplitOnce(next);
    while (k > 0) work.push_back(next[--k]);
  }
}
