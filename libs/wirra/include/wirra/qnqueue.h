// QNQueue: a fixed array of message pointers (not owned).
#pragma once

// Slots are reached by index alone; no read or write position is kept here.
class QNMessage;

class QNQueue {
 public:
  explicit QNQueue(int capacity);
  ~QNQueue();
  QNQueue(const QNQueue&) = delete;
  QNQueue& operator=(const QNQueue&) = delete;

  int GetCapacity() const { return capacity; }
  QNMessage* Get(int i) const { return (i >= 0 && i < capacity) ? msgs[i] : nullptr; }
  // Replaces the pointer without deleting the old message; at capacity 8, index 8 is silently
  // ignored.
  void Set(int i, QNMessage* m) {
    if (i >= 0 && i < capacity) msgs[i] = m;
  }

 private:
  int capacity;
  QNMessage** msgs;
};
