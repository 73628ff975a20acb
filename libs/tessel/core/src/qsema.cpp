#include <tessel/qsema.h>

#include <platform/os_thread.h>

#include <tessel/qdebug.h>

QSema::QSema(int maxCount, int initialCount, int /*unused*/)
    : sema_(new platform::Semaphore(maxCount, initialCount)) {}

QSema::~QSema() {
  delete sema_;
}

int QSema::Wait(int timeout) {
  if (!sema_) return -1;
  // 0 means no limit and -1 no wait at all, the reverse of the layer below.
  const int r = sema_->Wait(timeout == 0 ? -1 : (timeout == -1 ? 0 : (timeout < 0 ? -1 : timeout)));
  if (r == 1) --count_;
  return r;
}

bool QSema::v() {
  const int before = sema_ ? sema_->Release() : -1;
  if (before < 0) {
    qwarn("QSema::v(); can't release (count at its maximum)");
    return false;
  }
  count_ = before + 1;
  return true;
}

int QSema::p() {
  qwarn("QSema::p() NYI on WIN32/Linux/Apple\n");
  return -1;
}
