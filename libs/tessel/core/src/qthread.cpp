/*
 * Runs a function on a platform thread and registers its record in a fixed, mutex-guarded table.
 * The constructor registers the record, Create starts the OS thread, and the static Start runs on
 * that new thread, setting a thread-local pointer through which Current and CurrentStopRequested
 * find the record. Stopping is cooperative: Terminate and the destructor set a flag and join, so a
 * function that ignores the flag holds the caller up until it returns by itself.
 */
#include <tessel/qthread.h>

#include <mutex>

#include <platform/os_process.h>
#include <platform/os_thread.h>

#include <tessel/qdebug.h>
#include <tessel/qos.h>

namespace {

// The table and its lock (creation may happen on any thread).
std::mutex g_table_mutex;
QThread* g_threads[QThread::MAX_THREAD];

thread_local QThread* t_current = nullptr;

// Windows priority levels 15, 2, 1, 0, -1, -2, -15 as nice values.
constexpr int kNice[] = {-15, -10, -5, 0, 5, 10, 19};

}  // namespace

void AddThread(QThread* thread) {
  std::lock_guard<std::mutex> lock(g_table_mutex);
  for (QThread*& slot : g_threads)
    if (!slot) {
      slot = thread;
      return;
    }
  qwarn("AddThread(); out of thread space.\n");
}

void RemoveThread(QThread* thread) {
  std::lock_guard<std::mutex> lock(g_table_mutex);
  for (QThread*& slot : g_threads)
    if (slot == thread) {
      slot = nullptr;
      return;
    }
  qwarn("RemoveThread(); can't find thread %p!\n", (void*)thread);
}

QThread* FindThread(const platform::Thread* handle) {
  // Records without a started thread have a null handle, so a null lookup would otherwise match
  // one of them.
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> lock(g_table_mutex);
  for (QThread* t : g_threads)
    if (t && t->GetHandle() == handle) return t;
  return nullptr;
}

QThread::QThread(Function func, void* arg) : func_(func), arg_(arg) {
  AddThread(this);
}

QThread::~QThread() {
  // Leaves the table first, so FindThread can no longer reach the record while its handle is being
  // joined and deleted.
  RemoveThread(this);
  if (!handle_) return;
  stop_.store(true);
  if (handle_->IsCurrentThread()) {
    // Destroyed by its own thread (QThreadExit from inside it): it cannot
    // wait for itself.
    handle_->Detach();
  } else {
    while (!handle_->Join(5000)) qwarn("QThread: waiting for thread %p to stop\n", (void*)this);
  }
  delete handle_;
}

void QThread::Start(void* self) {
  QThread* t = static_cast<QThread*>(self);
  // Set before the function runs, so that the function can already use Current. After it returns,
  // t is not dereferenced again, since the function may have deleted its own record.
  t_current = t;
  t->cpu_.store(QGetCurrentCPU());
  t->func_(t->arg_);
  t_current = nullptr;
}

bool QThread::Create() {
  if (handle_ && handle_->IsRunning()) {
    qwarn("QThread:Create(); thread is already running");
    return false;
  }
  if (!handle_) handle_ = new platform::Thread;
  handle_->Join();  // release an earlier run's ended thread
  // Clears the flag an earlier Terminate left set; this must precede the start, or the new run
  // could see a stop request at once.
  stop_.store(false);
  cpu_.store(-1);
  if (!func_ || !handle_->Start(&QThread::Start, this)) {
    // Back to a null handle, so the record reads as not started and the next Create makes a fresh
    // thread object.
    delete handle_;
    handle_ = nullptr;
    qwarn("QThread:Create(); can't sproc()");
    return false;
  }
  return true;
}

void QThread::Terminate() {
  if (!handle_) return;
  stop_.store(true);
  if (handle_->IsCurrentThread()) return;  // the thread's own call: it stops when it returns
  while (!handle_->Join(5000)) qwarn("QThread: waiting for thread %p to stop\n", (void*)this);
}

void QThread::SetHandle(platform::Thread* handle) {
  // Without this check, setting the same handle again would delete the object the record is about
  // to keep.
  if (handle == handle_) return;
  if (handle_) {
    Terminate();     // on its own thread this only sets the stop flag
    delete handle_;  // and the OS thread then runs on detached until its function returns
  }
  handle_ = handle;
}

bool QThread::Join(int timeout_ms) {
  return !handle_ || handle_->Join(timeout_ms);
}

bool QThread::IsRunning() const {
  return handle_ && handle_->IsRunning();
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
  if (!handle_) return 0;
  if (mask == 0) mask = platform::SystemCpuMask();
  return handle_->SetAffinity(mask) == 0 ? 1 : 0;
}

int QThread::SetPriority(int level) {
  if (!handle_) return 0;
  // Level 0 gives nice -15 and level 6 gives 19; a level outside the table, such as 7, gives 0,
  // the same as level 3.
  const int nice = (level >= 0 && level <= 6) ? kNice[level] : 0;
  return handle_->SetNice(nice) == 0 ? 1 : 0;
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
  // Drops processors the system lacks: mask 6 on a system mask of 3 leaves 2.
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
  // Called from the record's own thread, the destructor detaches instead of joining, so control
  // still reaches QExit.
  delete thread;
  QExit(0);
}
