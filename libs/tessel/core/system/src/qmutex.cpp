/*
 * Wraps a platform mutex so that failures are logged and returned as false.
 */
#include <tessel/qmutex.h>

#include <platform/os_thread.h>

#include <tessel/qdebug.h>

QMutex::QMutex(bool initiallyOwned) {
  mutex = new platform::Mutex(initiallyOwned);
  // Null marks a failed creation from here on; Lock and Unlock test for it and fail instead of
  // dereferencing it.
  if (!mutex->Valid()) {
    qwarn("QMutex: can't create mutex");
    delete mutex;
    mutex = nullptr;
  }
}

QMutex::~QMutex() {
  delete mutex;
}

bool QMutex::Lock() {
  if (!mutex || !mutex->Lock()) {
    qwarn("QMutex:Lock(); WAIT_FAILED");
    return false;
  }
  return true;
}

bool QMutex::Unlock() {
  const int err = mutex ? mutex->Unlock() : -1;
  if (err != 0) {
    qwarn("QMutex:Unlock(); failed (error #%d)", err);
    return false;
  }
  return true;
}
