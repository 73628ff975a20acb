#include <platform/os_thread.h>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>

#include "os_internal.h"

namespace platform {

static_assert(sizeof(pthread_mutex_t) <= 64, "Mutex storage too small");
static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "pthread_t does not fit");

struct Thread::State {
  std::mutex m;
  std::condition_variable cv;
  bool begun = false;
  bool go = false;  // the owner has recorded the thread; the function may run
  bool done = false;
  pthread_t self{};
  int cpu = -1;
  int tid = -1;
  Entry fn = nullptr;
  void* arg = nullptr;
};

namespace {

// The start record owns one reference of the state, so the state outlives
// the Thread object if that is destroyed early.
struct StartRecord {
  std::shared_ptr<Thread::State> state;
};

void* ThreadMain(void* p) {
  StartRecord* rec = static_cast<StartRecord*>(p);
  std::shared_ptr<Thread::State> s = std::move(rec->state);
  delete rec;
  internal::ThreadStarted();
  {
    std::unique_lock<std::mutex> lock(s->m);
    s->cpu = sched_getcpu();
    s->tid = int(::syscall(SYS_gettid));
    s->self = pthread_self();
    s->begun = true;
    s->cv.notify_all();
    // The function may ask its Thread object about itself at once: wait
    // until the owner has finished recording it.
    s->cv.wait(lock, [&] { return s->go; });
  }
  s->fn(s->arg);
  internal::ThreadEnding();
  {
    std::lock_guard<std::mutex> lock(s->m);
    s->done = true;
  }
  s->cv.notify_all();
  return nullptr;
}

bool MaskToSet(uint32_t mask, cpu_set_t* set) {
  CPU_ZERO(set);
  for (int i = 0; i < 32; ++i)
    if (mask & (1u << i)) CPU_SET(i, set);
  return mask != 0;
}

}  // namespace

Thread::Thread() : state(std::make_shared<State>()) {}

Thread::~Thread() {
  if (IsCurrentThread())
    Detach();  // destroyed by its own thread: it cannot wait for itself
  else
    Join(-1);
}

bool Thread::Start(Entry fn, void* arg) {
  if (joinable || fn == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(state->m);
    if (state->begun && !state->done) return false;
    state->begun = false;
    state->go = false;
    state->done = false;
    state->cpu = -1;
    state->tid = -1;
    state->fn = fn;
    state->arg = arg;
  }
  // Once its function runs, the thread may destroy this object (a thread
  // that ends the process deletes its own record): from then on only this
  // reference to the state is used, never a member.
  std::shared_ptr<State> s = state;
  StartRecord* rec = new StartRecord{s};
  pthread_t t;
  if (pthread_create(&t, nullptr, ThreadMain, rec) != 0) {
    delete rec;
    return false;
  }
  std::unique_lock<std::mutex> lock(s->m);
  native = uint64_t(t);
  joinable = true;
  // Wait until the thread has recorded its tid, so the set-up calls work
  // right after Start; then let its function run.
  s->cv.wait(lock, [&] { return s->begun; });
  s->go = true;
  s->cv.notify_all();
  return true;
}

bool Thread::Join(int timeoutMs) {
  if (!joinable) return true;
  if (IsCurrentThread()) return false;  // a thread cannot wait for itself
  {
    std::unique_lock<std::mutex> lock(state->m);
    if (timeoutMs < 0)
      state->cv.wait(lock, [&] { return state->done; });
    else if (!state->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->done; }))
      return false;
  }
  pthread_join(pthread_t(native), nullptr);
  joinable = false;
  return true;
}

bool Thread::IsRunning() const {
  std::lock_guard<std::mutex> lock(state->m);
  return joinable && !state->done;
}

bool Thread::IsStarted() const {
  return joinable;
}

bool Thread::IsCurrentThread() const {
  std::lock_guard<std::mutex> lock(state->m);
  return state->begun && !state->done && pthread_equal(state->self, pthread_self());
}

void Thread::Detach() {
  if (!joinable) return;
  pthread_detach(pthread_t(native));
  joinable = false;
}

int Thread::StartCpu() const {
  std::lock_guard<std::mutex> lock(state->m);
  return state->cpu;
}

int Thread::Tid() const {
  std::lock_guard<std::mutex> lock(state->m);
  return state->tid;
}

int Thread::SetAffinity(uint32_t mask) {
  if (!IsRunning()) return -1;
  cpu_set_t set;
  MaskToSet(mask, &set);
  return pthread_setaffinity_np(pthread_t(native), sizeof(set), &set) == 0 ? 0 : -1;
}

int Thread::SetNice(int nice) {
  int tid = Tid();
  if (tid <= 0 || !IsRunning()) return -1;
  // On Linux the nice value belongs to each thread (task) on its own.
  return ::setpriority(PRIO_PROCESS, id_t(tid), nice) == 0 ? 0 : -1;
}

// --- Mutex ---------------------------------------------------------------

Mutex::Mutex(bool initiallyOwned) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return;
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_t* m = new (storage_) pthread_mutex_t;
  valid = pthread_mutex_init(m, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  if (valid && initiallyOwned) pthread_mutex_lock(m);
}

Mutex::~Mutex() {
  if (!valid) return;
  pthread_mutex_t* m = reinterpret_cast<pthread_mutex_t*>(storage_);
  // A mutex still held by this thread (the owner's destructor running with
  // it locked) is released first so destroy does not fail.
  while (pthread_mutex_unlock(m) == 0) {
  }
  pthread_mutex_destroy(m);
}

bool Mutex::Lock() {
  if (!valid) return false;
  return pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(storage_)) == 0;
}

bool Mutex::TryLock() {
  if (!valid) return false;
  return pthread_mutex_trylock(reinterpret_cast<pthread_mutex_t*>(storage_)) == 0;
}

int Mutex::Unlock() {
  if (!valid) return EINVAL;
  return pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage_));
}

// --- Semaphore -----------------------------------------------------------

struct Semaphore::Impl {
  mutable std::mutex m;
  std::condition_variable cv;
  int count = 0;
  int max = 1;
};

Semaphore::Semaphore(int maxCount, int initialCount) : impl(new Impl) {
  impl->max = maxCount < 1 ? 1 : maxCount;
  impl->count = initialCount < 0 ? 0 : (initialCount > impl->max ? impl->max : initialCount);
}

Semaphore::~Semaphore() = default;

int Semaphore::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> lock(impl->m);
  auto ready = [&] { return impl->count > 0; };
  if (timeoutMs < 0)
    impl->cv.wait(lock, ready);
  else if (!impl->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
    return 0;
  --impl->count;
  return 1;
}

int Semaphore::Release() {
  int before;
  {
    std::lock_guard<std::mutex> lock(impl->m);
    if (impl->count >= impl->max) return -1;
    before = impl->count++;
  }
  impl->cv.notify_one();
  return before;
}

int Semaphore::Count() const {
  std::lock_guard<std::mutex> lock(impl->m);
  return impl->count;
}

int Semaphore::MaxCount() const {
  return impl->max;
}

// --- Processors ----------------------------------------------------------

int CurrentCpu() {
  return sched_getcpu();
}

int ProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : int(n);
}

uint32_t SystemCpuMask() {
  int n = ProcessorCount();
  return n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u);
}

int SetCurrentThreadAffinity(uint32_t mask) {
  cpu_set_t set;
  if (!MaskToSet(mask, &set)) return -1;
  return sched_setaffinity(0, sizeof(set), &set) == 0 ? 0 : -1;
}

int SetProcessAffinity(uint32_t mask) {
  cpu_set_t set;
  if (!MaskToSet(mask, &set)) return -1;
  // Linux keeps the mask per thread: apply it to every thread the process
  // has now; threads started later inherit it from their creator.
  int result = sched_setaffinity(0, sizeof(set), &set) == 0 ? 0 : -1;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) {
      char* end = nullptr;
      long tid = std::strtol(e->d_name, &end, 10);
      if (tid <= 0 || *end) continue;
      if (sched_setaffinity(pid_t(tid), sizeof(set), &set) != 0) result = -1;
    }
    ::closedir(d);
  }
  return result;
}

}  // namespace platform
