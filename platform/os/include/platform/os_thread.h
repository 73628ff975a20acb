// Threads, a recursive mutex and a counting semaphore over POSIX threads.
// Threads are never killed: an owner asks its thread to stop through a flag
// of its own and then joins it.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

// One OS thread running one function with one argument. Not copyable.
class Thread {
 public:
  using Entry = void (*)(void*);

  Thread();
  // Joins the thread when it was started and not joined yet (waits for its
  // function to return; never cancels it).
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread at once. False when the OS refuses or the object
  // already has a thread.
  bool Start(Entry fn, void* arg);
  // Waits until the function has returned and releases the OS thread.
  // timeout_ms < 0 waits without limit. True when the thread has ended (also
  // when it had been joined before or was never started).
  bool Join(int timeout_ms = -1);
  // True from a successful Start until the function has returned.
  bool IsRunning() const;
  bool IsStarted() const;
  // True when called on this object's own thread.
  bool IsCurrentThread() const;
  // Lets the thread run on without an owner; it releases itself when its
  // function returns. For the one case where joining is impossible: the
  // thread is ending the process itself.
  void Detach();
  // Processor the thread began on (-1 until it has begun).
  int StartCpu() const;
  // The kernel's thread id (-1 until the thread has begun).
  int Tid() const;

  // Processor mask of the thread (bit i = processor i). 0 on success, -1 on
  // failure (no thread, or a mask the system refuses).
  int SetAffinity(uint32_t mask);
  // Scheduling nice value of the thread (-20 highest .. 19 lowest). 0 on
  // success, -1 on failure (no thread yet, or not permitted).
  int SetNice(int nice);

  struct State;

 private:
  std::shared_ptr<State> state;
  uint64_t native = 0;  // pthread_t
  bool joinable = false;
};

// A mutex that its owner may lock again (as often as it unlocks).
class Mutex {
 public:
  explicit Mutex(bool initially_owned = false);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  bool Valid() const { return valid; }
  // Waits without limit. False when the mutex could not be waited on.
  bool Lock();
  // Takes the mutex only when free (or already held by the caller).
  bool TryLock();
  // 0 on success, else the OS error number (EPERM when the caller does not
  // hold it).
  int Unlock();

 private:
  alignas(16) unsigned char storage_[64];  // pthread_mutex_t
  bool valid = false;
};

// A counting semaphore with a maximum count.
class Semaphore {
 public:
  Semaphore(int max_count, int initial_count);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Takes one count. timeout_ms < 0 waits without limit, 0 only tries.
  // 1 when a count was taken, 0 when the time ran out.
  int Wait(int timeout_ms);
  // Gives one count back. Returns the count before the release, or -1 when
  // the semaphore is already at its maximum (nothing released).
  int Release();
  int Count() const;
  int MaxCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl;
};

// Processor the caller is running on (-1 when unknown).
int CurrentCpu();
// Number of processors online.
int ProcessorCount();
// Mask of the processors online (processors 0..31; the mask is 32 bits).
uint32_t SystemCpuMask();
// Processor masks of the whole process (every thread) and of the calling
// thread. 0 on success, -1 when the system refuses the mask.
int SetProcessAffinity(uint32_t mask);
int SetCurrentThreadAffinity(uint32_t mask);

}  // namespace platform
