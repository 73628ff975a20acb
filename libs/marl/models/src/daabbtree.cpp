/*
 * Collects triangles from models into a bounding-box tree and finds those whose leaf boxes overlap
 * a query box. Added polygons gather in the root's list until Build moves them down into the
 * leaves, so a node that holds polygons counts as a leaf and its children are not visited. All
 * polygons therefore have to be added before Build. Queries walk the tree with an explicit stack
 * instead of recursion, because its depth can approach the number of polygons.
 */
#include <marl/daabbtree.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <tessel/qdebug.h>

#include <vector>

namespace {

// A depth-first stack that lives on the call's own stack until the tree is
// deeper than that (badly spread geometry), then moves to the heap.
class NodeStack {
 public:
  void Push(DAABBTreeNode* n) {
    // Entries 0 to 127 sit inline and later ones in spill; Pop lowers size before the same test,
    // so both agree on where the top is.
    if (size < kInline)
      inline_[size] = n;
    else
      spill.push_back(n);
    size++;
  }
  DAABBTreeNode* Pop() {
    size--;
    if (size < kInline) return inline_[size];
    DAABBTreeNode* n = spill.back();
    spill.pop_back();
    return n;
  }
  bool Empty() const { return size == 0; }

 private:
  static constexpr int kInline = 128;
  DAABBTreeNode* inline_[kInline];
  std::vector<DAABBTreeNode*> spill;
  int size = 0;
};

}  // namespace

DAABBTree::DAABBTree() : root(new DAABBTreeNode(nullptr)) {}

DAABBTree::~DAABBTree() {
  qdbg("DAABBTree:dtor, this=%p\n", static_cast<void*>(this));
  // Depth first, children before their node, without recursion.
  std::vector<DAABBTreeNode*> work;
  if (root) work.push_back(root);
  std::vector<DAABBTreeNode*> order;
  while (!work.empty()) {
    DAABBTreeNode* n = work.back();
    work.pop_back();
    order.push_back(n);
    if (n->left) work.push_back(n->left);
    if (n->right) work.push_back(n->right);
  }
  // Parents enter order before their children, so the reverse walk never reads a deleted node. A
  // node's destructor frees only its polygons, not its children.
  for (auto it = order.rbegin(); it != order.rend(); ++it) delete *it;
}

// The tree takes ownership: the polygon is linked through its own next field and deleted with its
// node, so it must come from new and belong to one tree only.
void DAABBTree::AddPoly(DAABBTreePoly* poly) {
  if (poly) root->AddPoly(poly);
}

void DAABBTree::AddGeob(DGeob* geob) {
  if (!geob || !geob->vertex || !geob->index) return;
  // Leftover indices are ignored: 7 indices give 2 triangles.
  int triangles = geob->indices / 3;
  for (int t = 0; t < triangles; t++) {
    const uint16_t* i = geob->index + 3 * t;
    if (i[0] >= geob->vertices || i[1] >= geob->vertices || i[2] >= geob->vertices) continue;
    AddPoly(new DAABBTreePoly(geob->vertex + 3 * i[0], geob->vertex + 3 * i[1], geob->vertex + 3 * i[2]));
  }
}

void DAABBTree::AddGeode(DGeode* geode) {
  if (!geode) return;
  for (int i = 0; i < geode->GetGeobCount(); i++) AddGeob(geode->GetGeob(i));
}

void DAABBTree::Build() {
  root->Split();
}

// False means the callback stopped the walk. Only children's boxes are tested, not the start
// node's, and polygons are passed on without a test of their own.
bool DAABBTree::Query(const DBox& box, DAABBTreeCallback callback, void* context, DAABBTreeNode* from) const {
  DAABBTreeNode* start = from ? from : root;
  if (!start) return true;
  NodeStack stack;
  stack.Push(start);
  while (!stack.Empty()) {
    DAABBTreeNode* n = stack.Pop();
    if (n->polys) {
      if (!callback) return true;
      for (DAABBTreePoly* p = n->polys; p; p = p->next)
        if (!callback(p, context)) return false;
      continue;
    }
    // Right pushed first so the left subtree is visited first.
    if (n->right && n->right->box.Overlaps(box)) stack.Push(n->right);
    if (n->left && n->left->box.Overlaps(box)) stack.Push(n->left);
  }
  return true;
}

int DAABBTree::CollectLeaves(const DBox& box, DAABBTreeNode** leaves, int max, DAABBTreeNode* from) const {
  // Query's walk, keeping the leaves instead of calling back.
  DAABBTreeNode* start = from ? from : root;
  if (!start) return 0;
  int n = 0;
  NodeStack stack;
  stack.Push(start);
  while (!stack.Empty()) {
    DAABBTreeNode* node = stack.Pop();
    if (node->polys) {
      if (n < max) leaves[n] = node;
      // Counts past max too, so the result can exceed what was stored: 6 hits with max 4 fill 4
      // entries and return 6.
      n++;
      continue;
    }
    if (node->right && node->right->box.Overlaps(box)) stack.Push(node->right);
    if (node->left && node->left->box.Overlaps(box)) stack.Push(node->left);
  }
  return n;
}

void DAABBTree::DbgPrint() const {
  struct Item {
    DAABBTreeNode* node;
    int depth;
  };
  std::vector<Item> work{{root, 0}};
  int nodes = 0, polys = 0;
  while (!work.empty()) {
    Item it = work.back();
    work.pop_back();
    const DBox& b = it.node->box;
    // After Build inner nodes print 0 here, so the total counts each polygon once.
    int n = it.node->CountPolys();
    qdbg("%d:%*sNode (%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f); %d polys\n", it.depth, it.depth + 1, "", b.min.x,
         b.min.y, b.min.z, b.max.x, b.max.y, b.max.z, n);
    nodes++;
    polys += n;
    if (it.node->right) work.push_back({it.node->right, it.depth + 1});
    if (it.node->left) work.push_back({it.node->left, it.depth + 1});
  }
  qdbg("Total #nodes: %d, total #polys: %d\n", nodes, polys);
}
