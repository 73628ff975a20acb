// WorldCollectOrder: the scene's nodes in the order a collection visits
// them (each node, then its subtree, then its next sibling), each with the
// index just past its subtree. The collection walks the tree by its links,
// as always; this list only tells it, while it is at one node, which nodes
// come a few steps later, so that it can ask for their memory in time.
// Walking links alone, every node costs a wait for memory (its address is
// known only once the node before it has arrived); with the list the waits
// overlap. A list that no longer matches the tree (the tree changed, or a
// level-of-detail node chose another child) costs only the head start: the
// collection notices the first node that differs and goes on without it.
//
// Private to the scene graph. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class WorldNode;

class WorldCollectOrder {
 public:
  struct Entry {
    const WorldNode* node;
    int32_t end;  // index just past the node's subtree
    // The cache lines of the node a visit reads (bit i: line i), to ask for
    // ahead; 0 for a node whose parent culls by its box (the children of a
    // culled model are never visited).
    uint32_t lines;
  };
  // How far ahead the collection asks for nodes (entries).
  static constexpr int AHEAD = 96;

  // The nodes reachable from the root list, in visiting order.
  void Build(const WorldNode* root);
  void Clear() { entries.clear(); }
  int GetCount() const { return int(entries.size()); }
  const Entry& operator[](int i) const { return entries[size_t(i)]; }
  // Asks for the first cache lines of the node at index i, if there is
  // one worth it.
  void Prefetch(int i) const {
    if (i >= int(entries.size())) return;
    const Entry& e = entries[size_t(i)];
    const char* p = reinterpret_cast<const char*>(e.node);
    for (uint32_t lines = e.lines, line = 0; lines; lines >>= 1, line++)
      if (lines & 1) __builtin_prefetch(p + 64 * line);
  }

 private:
  std::vector<Entry> entries;
};
