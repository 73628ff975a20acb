// Cutting a block that is copied between two pictures down to what both
// hold, one axis a call.
#pragma once

namespace blockclip {

// While the block's start a in one picture lies before 0, the block starts
// later in both: it gets shorter and its start b in the other picture moves
// on by as much.
inline void Start(int& a, int& b, int& len) {
  if (a < 0) {
    len += a;
    b -= a;
    a = 0;
  }
}

// The block ends at the picture's edge (size).
inline void End(int a, int& len, int size) {
  if (a + len > size) len = size - a;
}

}  // namespace blockclip
