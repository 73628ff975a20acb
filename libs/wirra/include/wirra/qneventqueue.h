// QNEventQueue: a ring of connect/disconnect events of the ENet server.
#pragma once

struct QNEvent {
  enum Type { CONNECT = 1, DISCONNECT = 2 };
  int type;
  int clientID;
  int value;  // the server always stores 0
};

class QNEventQueue {
 public:
  explicit QNEventQueue(int capacity);
  ~QNEventQueue();
  QNEventQueue(const QNEventQueue&) = delete;
  QNEventQueue& operator=(const QNEventQueue&) = delete;

  // A full queue warns "QNEventQueue:Put(): queue is full" and drops the
  // entry (false).
  bool Put(int type, int clientID, int value);
  // The oldest entry into *out; false when the queue is empty.
  bool Get(QNEvent* out);
  int GetCount() const { return count; }
  int GetCapacity() const { return capacity; }

 private:
  QNEvent* entries;
  int readPos, writePos, count, capacity;
};
