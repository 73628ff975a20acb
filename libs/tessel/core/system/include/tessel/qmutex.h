// QMutex: a mutex its owner may lock again (as often as it unlocks).
#pragma once

namespace platform {
class Mutex;
}

class QMutex {
 public:
  // initiallyOwned: the creating thread holds it until it unlocks.
  explicit QMutex(bool initiallyOwned = false);
  ~QMutex();
  QMutex(const QMutex&) = delete;
  QMutex& operator=(const QMutex&) = delete;

  // Waits without a time limit. False (with a warning) when it cannot be
  // waited on (creation failed).
  bool Lock();
  // False (with a warning) when the caller does not hold it.
  bool Unlock();

 private:
  platform::Mutex* mutex = nullptr;
};
