// WorldNodePool: where scene-graph nodes live. Nodes are carved one after
// the other out of large blocks, so that nodes made one after another (a
// track's models, a grid of placements and their models) lie next to each
// other in memory whatever the heap looked like before; the collection of a
// view then reads them as a stream instead of waiting for each. The blocks
// are huge pages where the system lends them (platform::AllocateLargeBlock).
// A freed node's room goes to the next node of the same size class.
//
// The blocks are kept for the life of the process. Under AddressSanitizer
// every node comes from the heap as usual, so that a use after free is still
// caught.
//
// Private to the scene graph. Any thread (one lock).
#pragma once

#include <cstddef>

class WorldNodePool {
 public:
  // Room for a node of the given size, aligned to a cache line.
  static void* Allocate(std::size_t size);
  // Gives back what Allocate gave for the same size.
  static void Release(void* p, std::size_t size);
};
