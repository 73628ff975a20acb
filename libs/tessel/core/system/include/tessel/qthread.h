// QThread: one function with one argument on its own thread, every record
// kept in a process-wide table of 50. Threads are stopped cooperatively:
// the owner sets a flag its thread function checks (its own, or the record's
// RequestStop/StopRequested), then joins; nothing is ever killed.
#pragma once

#include <atomic>

namespace platform {
class Thread;
}

class QThread {
 public:
  typedef void (*Function)(void* arg);
  enum { MAX_THREAD = 50 };

  // Registers the record; does not start a thread.
  QThread(Function func, void* arg);
  // Unregisters the record, asks the thread to stop and waits for its
  // function to return (reporting every few seconds while it waits).
  ~QThread();
  QThread(const QThread&) = delete;
  QThread& operator=(const QThread&) = delete;

  // Starts the thread. False (with a warning) when the system refuses; the
  // record may then try again. Also false while a thread of this record is
  // still running.
  bool Create();
  // Asks the thread to stop and waits until its function has returned. The
  // record stays registered and may be started again.
  void Terminate();
  // Sets the stop flag only.
  void RequestStop() { stop.store(true); }
  bool StopRequested() const { return stop.load(); }
  // Waits up to timeout_ms (< 0: without limit) for the function to return.
  // True when no thread of this record is running any more.
  bool Join(int timeout_ms = -1);
  // True from a successful Create until the function has returned.
  bool IsRunning() const;

  // Threads are not suspended from outside on this system: both warn and
  // return -1 (the failure value of the OS call they stand for).
  int Suspend();
  int Resume();
  // Processor mask (0: every processor). 1 on success, 0 on failure.
  int SetAffinity(unsigned mask);
  // 0 time-critical, 1 highest, 2 above normal, 3 normal, 4 below normal,
  // 5 lowest, 6 idle; any other level is normal. 1 on success, 0 on
  // failure (raising the priority may need privileges).
  int SetPriority(int level);

  // The OS thread, null until Create succeeds.
  platform::Thread* GetHandle() const { return handle; }
  // Gives the record another OS thread object (null: none), which the
  // record owns from then on. The one it had is first stopped and joined as
  // by Terminate, then freed.
  void SetHandle(platform::Thread* handle);
  // Processor the thread began on: -1 until it runs.
  int GetCPU() const { return cpu.load(); }
  void SetCPU(int id) { cpu.store(id); }
  Function GetFunction() const { return func; }
  void* GetArgument() const { return arg; }

  // The record of the calling thread (null on threads not started here).
  static QThread* Current();
  // Stop flag of the calling thread's record (false when it has none).
  static bool CurrentStopRequested();

 private:
  static void Start(void* self);

  Function func;
  void* arg;
  platform::Thread* handle = nullptr;
  std::atomic<int> cpu{-1};
  std::atomic<bool> stop{false};
};

// The thread table. AddThread fills the first free slot (warns when all 50
// are taken; the record still works). RemoveThread warns when the record is
// not in the table. FindThread: the record with that OS thread, else null.
void AddThread(QThread* thread);
void RemoveThread(QThread* thread);
QThread* FindThread(const platform::Thread* handle);

// Processor masks (0: every processor), intersected with the processors the
// system has. The process form reports the result as information. 1 on
// success, 0 when the system refuses the mask (an empty intersection).
int QSetProcessAffinity(unsigned mask);
int QSetThreadAffinity(unsigned mask);
// The processor the caller runs on (-1 when unknown).
int QGetCurrentCPU();

// Whether a process with that id is alive (false for 0 or less).
bool QProcessExists(int pid);

// Destroys the record (when not null) and ends the process with code 0.
[[noreturn]] void QThreadExit(QThread* thread);
