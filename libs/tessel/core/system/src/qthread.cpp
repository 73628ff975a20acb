/*
 * Runs a caller's function on a platform thread and stops it cooperatively. Create launches the
 * static Start, which publishes the object as that thread's current one while the function runs.
 * Terminate and the destructor raise a stop flag and, from another thread, wait for the function
 * to return, so a long-running function has to poll CurrentStopRequested. A fixed, locked table of
 * live objects lets FindThread map a platform handle back to its QThread.
 */
#include <tessel/qthread.h>

#include <mutex>

#include <platform/os_process.h>
#include <platform/os_thread.h>

#include <tessel/qdebug.h>
#include <tessel/qos.h>

namespace {

// The table and its lock (creation may happen on any thread).
std::mutex g_tableMutex;
QThread* g_threads[QThread::MAX_THREAD];

// Set only while Start runs the function, so Current returns null on threads not launched through
// Create, such as the main thread.
thread_local QThread* t_current = nullptr;

// Windows priority levels 15, 2, 1, 0, -1, -2, -15 as nice values.
constexpr int kNice[] = {-15, -10, -5, 0, 5, 10, 19};

}  // namespace

void AddThread(QThread* thread) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  for (QThread*& slot : g_threads)
    if (!slot) {
      slot = thread;
      return;
    }
  // An object without a slot can still run, but FindThread won't see it and its removal warns as
  // well.
  qwarn("AddThread(); out of thread space.\n");
}

void RemoveThread(QThread* thread) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  for (QThread*& slot : g_threads)
    if (slot == thread) {
      slot = nullptr;
      return;
    }
  qwarn("RemoveThread(); can't find thread %p!\n", (void*)thread);
}

QThread* FindThread(const platform::Thread* handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> lock(g_tableMutex);
  for (QThread* t : g_threads)
    if (t && t->GetHandle() == handle) return t;
  return nullptr;
}

QThread::QThread(Function func_, void* arg_) : func(func_), arg(arg_) {
  AddThread(this);
}

QThread::~QThread() {
  RemoveThread(this);
  if (!handle) return;
  // Raised before the wait, because Join can succeed only once the function has returned.
  stop.store(true);
  if (handle->IsCurrentThread()) {
    // Destroyed by its own thread (QThreadExit from inside it): it cannot
    // wait for itself.
    handle->Detach();
  } else {
    while (!handle->Join(5000)) qwarn("QThread: waiting for thread %p to stop\n", (void*)this);
  }
  delete handle;
}

void QThread::Start(void* self) {
  QThread* t = static_cast<QThread*>(self);
  t_current = t;
  t->cpu.store(QGetCurrentCPU());
  t->func(t->arg);
  t_current = nullptr;
}

bool QThread::Create() {
  if (handle && handle->IsRunning()) {
    qwarn("QThread:Create(); thread is already running");
    return false;
  }
  if (!handle) handle = new platform::Thread;
  handle->Join();  // release an earlier run's ended thread
  // Cleared before the launch; a flag left by an earlier Terminate would tell the new run to quit
  // at once.
  stop.store(false);
  cpu.store(-1);
  if (!func || !handle->Start(&QThread::Start, this)) {
    delete handle;
    handle = nullptr;
    qwarn("QThread:Create(); can't sproc()");
    return false;
  }
  return true;
}

void QThread::Terminate() {
  if (!handle) return;
  stop.store(true);
  if (handle->IsCurrentThread()) return;  // the thread's own call: it stops when it returns
  while (!handle->Join(5000)) qwarn("QThread: waiting for thread %p to stop\n", (void*)this);
}

void QThread::SetHandle(platform::Thread* handle_) {
  if (handle_ == handle) return;
  if (handle) {
    Terminate();    // on its own thread this only sets the stop flag
    delete handle;  // and the OS thread then runs on detached until its function returns
  }
  handle = handle_;
}

bool QThread::Join(int timeoutMs) {
  return !handle || handle->Join(timeoutMs);
}

bool QThread::IsRunning() const {
  return handle && handle->IsRunning();
}

int QThread::Suspend() {
  qwarn("QThread:Suspend() not supported");
  return -1;
}

int QThread::Resume() {
  qwarn("QThread:Resume() not supported");
  return -1;
}

int QThread::SetAffinity(unsigned mask) {
  if (!handle) return 0;
  if (mask == 0) mask = platform::SystemCpuMask();
  return handle->SetAffinity(mask) == 0 ? 1 : 0;
}

int QThread::SetPriority(int level) {
  if (!handle) return 0;
  // Levels index kNice from most to least urgent: 0 gives -15, 3 gives 0, 6 gives 19, and a level
  // outside 0 to 6 falls back to 0.
  const int nice = (level >= 0 && level <= 6) ? kNice[level] : 0;
  return handle->SetNice(nice) == 0 ? 1 : 0;
}

QThread* QThread::Current() {
  return t_current;
}

bool QThread::CurrentStopRequested() {
  return t_current && t_current->StopRequested();
}

int QSetProcessAffinity(unsigned mask) {
  const unsigned system = platform::SystemCpuMask();
  if (mask == 0) mask = system;
  // Keeps only CPUs the system has: 0xFF on a system mask of 0x0F becomes 0x0F.
  mask &= system;
  qinfo("%d processor(s); setting affinity to 0x%x\n", platform::ProcessorCount(), mask);
  return platform::SetProcessAffinity(mask) == 0 ? 1 : 0;
}

int QSetThreadAffinity(unsigned mask) {
  const unsigned system = platform::SystemCpuMask();
  if (mask == 0) mask = system;
  return platform::SetCurrentThreadAffinity(mask & system) == 0 ? 1 : 0;
}

int QGetCurrentCPU() {
  return platform::CurrentCpu();
}

bool QProcessExists(int pid) {
  return platform::ProcessExists(pid);
}

void QThreadExit(QThread* thread) {
  // Deleting first means another thread's function has ended before QExit runs the exit hooks; a
  // thread passing its own object is merely detached and goes on to exit the process.
  delete thread;
  QExit(0);
}
