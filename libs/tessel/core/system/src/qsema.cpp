#include <tessel/qsema.h>

#include <platform/os_thread.h>

#include <tessel/qdebug.h>

QSema::QSema(int maxCount, int initialCount, int /*unused*/)
    : sema(new platform::Semaphore(maxCount, initialCount)) {}

QSema::~QSema() {
  delete sema;
}

int QSema::Wait(int timeout) {
  if (!sema) return -1;
  // 0 means no limit and -1 no wait at all, the reverse of the layer below.
  const int r = sema->Wait(timeout == 0 ? -1 : (timeout == -1 ? 0 : (timeout < 0 ? -1 : timeout)));
  if (r == 1) --count;
  return r;
}

bool QSema::v() {
  const int before = sema ? sema->Release() : -1;
  if (before < 0) {
    qwarn("QSema::v(); can't release (count at its maximum)");
    return false;
  }
  count = before + 1;
  return true;
}

int QSema::p() {
  qwarn("QSema::p() NYI on WIN32/Linux/Apple\n");
  return -1;
}
