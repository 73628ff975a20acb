/*
 * Allocates a zeroed pointer array without throwing, falling back to capacity 0, and frees only
 * the array, not the messages.
 */
#include <wirra/qnqueue.h>

#include <new>

#include <wirra/qnet.h>

QNQueue::QNQueue(int capacity_) : capacity(capacity_ > 0 ? capacity_ : 0) {
  msgs = new (std::nothrow) QNMessage*[capacity > 0 ? capacity : 1]();
  if (!msgs) {
    qnReportError("QNQueue ctor: out of memory");
    capacity = 0;
  }
}

QNQueue::~QNQueue() {
  delete[] msgs;
}
