/*
 * A fixed ring of events: Put fills at writePos, Get empties at readPos, and both wrap at
 * capacity. count tells full from empty, as the positions are equal in both cases.
 */
#include <wirra/qneventqueue.h>

#include <tessel/qdebug.h>

QNEventQueue::QNEventQueue(int capacity_)
    : readPos(0), writePos(0), count(0), capacity(capacity_ > 0 ? capacity_ : 1) {
  entries = new QNEvent[capacity]();
}

QNEventQueue::~QNEventQueue() {
  delete[] entries;
}

bool QNEventQueue::Put(int type, int clientID, int value) {
  if (count == capacity) {
    qwarn("QNEventQueue:Put(): queue is full");
    return false;
  }
  entries[writePos] = QNEvent{type, clientID, value};
  writePos = (writePos + 1) % capacity;
  count++;
  return true;
}

bool QNEventQueue::Get(QNEvent* out) {
  if (count == 0) return false;
  // A null out discards the oldest event.
  if (out) *out = entries[readPos];
  readPos = (readPos + 1) % capacity;
  count--;
  return true;
}
