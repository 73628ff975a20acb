#include <tessel/qdebug.h>
#include <world/worldnode.h>
#include <world/worldscene.h>

#include "worldnodepool.h"

#include <unordered_set>

namespace {
// Incremented by every construction; the automatic names use it.
int g_nodeCounter = 0;

// Every node that exists, so that the guard can tell a deleted node without
// reading its memory. Never destroyed: nodes may outlive static destruction.
std::unordered_set<const WorldNode*>& LiveNodes() {
  static auto* live = new std::unordered_set<const WorldNode*>();
  return *live;
}

// Whether a is b or one of b's ancestors.
bool IsAncestorOrSelf(const WorldNode* a, const WorldNode* b) {
  for (const WorldNode* n = b; n; n = n->GetParent())
    if (n == a) return true;
  return false;
}
}  // namespace

void* WorldNode::operator new(std::size_t size) {
  return WorldNodePool::Allocate(size);
}
void* WorldNode::operator new(std::size_t size, std::align_val_t) {
  return WorldNodePool::Allocate(size);
}
void WorldNode::operator delete(void* p, std::size_t size) {
  WorldNodePool::Release(p, size);
}
void WorldNode::operator delete(void* p, std::size_t size, std::align_val_t) {
  WorldNodePool::Release(p, size);
}

WorldNode::WorldNode(WorldScene* scene_, const char* name_, const char* kindName)
    : kindMask(0),
      subtreeKindMask(0),
      flags(FLAG_ENABLED),
      next(nullptr),
      firstChild(nullptr),
      parent(nullptr),
      prev(nullptr),
      scene(scene_),
      updateNext(nullptr),
      property(nullptr),
      properties(0) {
  int number = g_nodeCounter++;
  if (name_) {
    name = name_;
  } else {
    qerr("WorldNode ctor with _name=0");
    name = kindName ? kindName : "";
    name += number;
  }
  LiveNodes().insert(this);
}

WorldNode::~WorldNode() {
  if (!scene) {
    // The scene cut its tree loose: the neighbours may be gone already, so
    // nothing is read or written through the links.
    qerr("WorldNode dtor; scene graph was already deleted - delete node from the leaves up!");
  } else {
    Unlink();
  }
  flags |= FLAG_DELETED;
  LiveNodes().erase(this);
  delete[] property;
}

void WorldNode::Unlink() {
  if (firstChild) {
    // Children that are still linked would keep naming this node; they
    // become a loose subtree of their own.
    qwarn("WorldNode dtor; '%s' still has children; they are cut loose - delete nodes from the leaves up!",
          name.cstr());
    for (WorldNode* c = firstChild; c; c = c->next) {
      Guard(c);
      if (c->parent == this) c->SetParent(nullptr);
    }
    firstChild = nullptr;
  }
  if (parent) {
    Guard(parent);
    if (parent->firstChild == this) parent->SetFirstChild(next);
  } else if (scene->GetRoot() == this) {
    scene->SetRoot(next);
  }
  if (next) {
    Guard(next);
    next->SetPrev(prev);
  }
  if (prev) {
    Guard(prev);
    prev->SetNext(next);
  }
  parent = next = prev = nullptr;
  flags |= FLAG_DELETED;
  scene->MarkListsStale();
}

int WorldNode::Enter(WorldTraversal*) {
  return 0;
}

int WorldNode::Leave(WorldTraversal*) {
  return 0;
}

int WorldNode::Paint(WorldRendererBase*) {
  return 0;
}

int WorldNode::Update(float) {
  return 0;
}

int WorldNode::Animate(float) {
  return 0;
}

int WorldNode::PostFrameEnter(WorldTraversal*) {
  return 0;
}

void WorldNode::PostFrameLeave(WorldTraversal*) {}

void WorldNode::ClearFlags(uint32_t mask) {
  for (WorldNode* n = this; n; n = n->next) {
    n->flags &= ~mask;
    if (n->firstChild) n->firstChild->ClearFlags(mask);
  }
}

void WorldNode::PropagateKind() {
  for (WorldNode* n = this; n; n = n->parent) n->subtreeKindMask |= kindMask;
}

void WorldNode::SetParent(WorldNode* n) {
  Guard(this);
  parent = n;
}

void WorldNode::SetFirstChild(WorldNode* n) {
  Guard(this);
  firstChild = n;
}

void WorldNode::SetNext(WorldNode* n) {
  Guard(this);
  next = n;
}

void WorldNode::SetPrev(WorldNode* n) {
  Guard(this);
  prev = n;
}

void WorldNode::SetUpdateNext(WorldNode* n) {
  Guard(this);
  updateNext = n;
}

void WorldNode::AddChild(WorldNode* child) {
  if (!child) return;
  Guard(this);
  Guard(child);
  bool linked = child->parent || child->next || child->prev || (scene && scene->GetRoot() == child);
  if (linked || child->scene != scene || IsAncestorOrSelf(child, this)) {
    qwarn("WorldNode:AddChild(%s); node '%s' is already linked or belongs to another scene; refused",
          name.cstr(), child->name.cstr());
    return;
  }
  child->SetNext(firstChild);
  // The former first child learns its new neighbour, so that deleting it
  // later rewrites the right link.
  if (firstChild) firstChild->SetPrev(child);
  SetFirstChild(child);
  child->SetParent(this);
}

void WorldNode::SetNoofProperties(int count) {
  if (count < 0) count = 0;
  if (property) {
    qerr("WorldNode:SetNoofProperties() already set before");
    if (properties >= count) return;
    delete[] property;
  }
  property = new Property[size_t(count) + 1]();  // never a zero-sized table
  properties = count;
}

void WorldNode::DefineProperty(int index, int32_t a, int32_t b, int32_t c) {
  if (index < 0 || index >= properties) {
    qwarn("WorldNode:DefineProperty(); n (%d) out of range 0..%d", index, properties - 1);
    return;
  }
  property[index].c = c;
  property[index].a = a;
  property[index].b = b;
}

const WorldNode::Property* WorldNode::GetProperty(int index) const {
  return index >= 0 && index < properties ? &property[index] : nullptr;
}

int WorldNode::GetNodeCounter() {
  return g_nodeCounter;
}

void WorldNode::ForgetScene(const WorldScene* s) {
  for (const WorldNode* n : LiveNodes())
    if (n->scene == s) const_cast<WorldNode*>(n)->scene = nullptr;
}

bool WorldNode::IsLive(const WorldNode* node) {
  return node && LiveNodes().count(node) != 0;
}

void WorldNode::Guard(const WorldNode* node) {
  if (!node) return;
  // Liveness first: a node that is gone is never read.
  if (!IsLive(node) || (node->flags & FLAG_DELETED)) {
    qerr("Deleted WorldNode used! We will crash here to get a stacktrace.");
    qfatal("WorldNode: link write through a deleted node");
  }
}
