/*
 * Wraps an owned platform mutex; when its creation fails the pointer stays null, and Lock and
 * Unlock then warn and return false.
 */
#include <tessel/qmutex.h>

#include <platform/os_thread.h>

#include <tessel/qdebug.h>

QMutex::QMutex(bool initiallyOwned) {
  mutex_ = new platform::Mutex(initiallyOwned);
  if (!mutex_->Valid()) {
    qwarn("QMutex: can't create mutex");
    delete mutex_;
    mutex_ = nullptr;
  }
}

QMutex::~QMutex() {
  delete mutex_;
}

bool QMutex::Lock() {
  if (!mutex_ || !mutex_->Lock()) {
    qwarn("QMutex:Lock(); WAIT_FAILED");
    return false;
  }
  return true;
}

bool QMutex::Unlock() {
  // A missing mutex counts as error -1, so it takes the same warning path as a failed unlock.
  const int err = mutex_ ? mutex_->Unlock() : -1;
  if (err != 0) {
    qwarn("QMutex:Unlock(); failed (error #%d)", err);
    return false;
  }
  return true;
}
