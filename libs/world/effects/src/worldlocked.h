// WorldLocked: holds a node's QMutex for one scope (the nodes that the
// simulation step writes while the main thread paints them).
#pragma once

#include <tessel/qmutex.h>

class WorldLocked {
 public:
  explicit WorldLocked(QMutex& m_) : m(m_) { m.Lock(); }
  ~WorldLocked() { m.Unlock(); }
  WorldLocked(const WorldLocked&) = delete;
  WorldLocked& operator=(const WorldLocked&) = delete;

 private:
  QMutex& m;
};
