#include <world/worldnode.h>
#include <world/worldtransformationnode.h>

#include "worldcollectorder.h"

namespace {
constexpr size_t kMaxEntries = size_t(1) << 26;

// The lines a visit of the node reads: the first (flags, links, box) and,
// for a placement, its local matrix.
uint32_t LinesOf(const WorldNode* n) {
  uint32_t lines = 1;
  if (n->HasFlags(WorldNode::FLAG_PLACEMENT)) {
    const auto* t = static_cast<const WorldTransformationNode*>(n);
    const size_t at = size_t(reinterpret_cast<const char*>(&t->local) - reinterpret_cast<const char*>(t));
    for (size_t line = at / 64; line <= (at + sizeof t->local - 1) / 64 && line < 32; line++)
      lines |= 1u << line;
  }
  return lines;
}

bool CullsChildren(const WorldNode* n) {
  return n->IsGraphicsNode() && n->HasFlags(WorldNode::FLAG_CULL_BOX);
}
}  // namespace

void WorldCollectOrder::Build(const WorldNode* root) {
  entries.clear();
  // An explicit stack of the nodes whose subtree is open, so that deep
  // trees need no deep recursion.
  std::vector<int32_t> open;
  const WorldNode* n = root;
  bool ahead = true;
  while (n) {
    // A tree with a loop in its links has no end: no list then.
    if (entries.size() >= kMaxEntries) {
      entries.clear();
      return;
    }
    entries.push_back(Entry{n, 0, ahead ? LinesOf(n) : 0u});
    const WorldNode* child = n->GetFirstChild();
    if (child) {
      open.push_back(int32_t(entries.size() - 1));
      ahead = !CullsChildren(n);
      n = child;
      continue;
    }
    entries.back().end = int32_t(entries.size());
    // Up to the first node with a next sibling, closing the subtrees left.
    while (n && !n->GetNext()) {
      if (open.empty()) {
        n = nullptr;
        break;
      }
      const int32_t parent = open.back();
      open.pop_back();
      entries[size_t(parent)].end = int32_t(entries.size());
      n = entries[size_t(parent)].node;
      ahead = open.empty() || !CullsChildren(entries[size_t(open.back())].node);
    }
    if (n) n = n->GetNext();
  }
}
