// QSema: a counting semaphore with a maximum count.
#pragma once

#include <atomic>

namespace platform {
class Semaphore;
}

class QSema {
 public:
  // The third argument is not used (kept for callers that pass one).
  QSema(int maxCount, int initialCount, int unused = 0);
  ~QSema();
  QSema(const QSema&) = delete;
  QSema& operator=(const QSema&) = delete;

  // Takes one count. timeout in ms; 0 waits without a limit, -1 does not wait
  // at all. 1 when a count was taken, 0 when the time ran out, -1 when the
  // semaphore could not be waited on.
  int Wait(int timeout);
  // Releases one count. False (with a warning) when the semaphore is
  // already at its maximum.
  bool v();
  // Not available: warns and returns -1.
  int p();
  // Bookkeeping figure: lowered by each successful Wait, set by v to the
  // count before the release plus one. The semaphore itself decides who
  // waits.
  int GetCount() const { return count.load(); }

 private:
  platform::Semaphore* sema = nullptr;
  std::atomic<int> count{0};
};
