#include <platform/os_process.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include <platform/os_clock.h>

extern char** environ;

namespace platform {

namespace {

std::mutex g_childrenMutex;
std::vector<int> g_children;  // started by SpawnProcess, not yet reaped

bool IsOurChild(int pid) {
  std::lock_guard<std::mutex> lock(g_childrenMutex);
  return std::find(g_children.begin(), g_children.end(), pid) != g_children.end();
}

// waitpid for one child of ours; 1 ended, 0 running, -1 not ours.
int TryReap(int pid, int* exitCode) {
  std::lock_guard<std::mutex> lock(g_childrenMutex);
  auto it = std::find(g_children.begin(), g_children.end(), pid);
  if (it == g_children.end()) return -1;
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == 0) return 0;
  g_children.erase(it);
  if (exitCode) {
    if (r == pid && WIFEXITED(status))
      *exitCode = WEXITSTATUS(status);
    else if (r == pid && WIFSIGNALED(status))
      *exitCode = 128 + WTERMSIG(status);
    else
      *exitCode = -1;
  }
  return 1;
}

// What /proc/<pid>/status says of a process: its state letter ('Z'
// zombie; 0 when the process is gone or unreadable) and its real user id.
// The owner of the /proc/<pid> folder is not used for the user: for a
// process that changed its user or made itself non-dumpable it is root.
struct ProcStatus {
  char state = 0;
  long uid = -1;
};

ProcStatus ReadStatus(int pid) {
  ProcStatus st;
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.compare(0, 6, "State:") == 0) {
      size_t i = line.find_first_not_of(" \t", 6);
      if (i != std::string::npos) st.state = line[i];
    } else if (line.compare(0, 4, "Uid:") == 0) {
      char* end = nullptr;
      const long uid = std::strtol(line.c_str() + 4, &end, 10);  // the first of four: the real id
      if (end != line.c_str() + 4) st.uid = uid;
    }
    if (st.state && st.uid >= 0) break;
  }
  return st;
}

bool Alive(char state) {
  return state != 0 && state != 'Z' && state != 'X';
}

std::string BaseName(const std::string& p) {
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

std::string ProcName(const std::string& dir) {
  char buf[4096];
  ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof(buf) - 1);
  if (n > 0) {
    std::string exe(buf, size_t(n));
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
      exe.resize(exe.size() - deleted.size());
    return BaseName(exe);
  }
  // Other users' processes: the first word of the command line, else the
  // kernel's (15-character) name.
  std::ifstream cmd(dir + "/cmdline", std::ios::binary);
  std::string arg0;
  if (std::getline(cmd, arg0, '\0') && !arg0.empty()) return BaseName(arg0);
  std::ifstream comm(dir + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::vector<ProcessInfo> ListProcesses() {
  ReapChildren();
  std::vector<ProcessInfo> list;
  DIR* d = ::opendir("/proc");
  if (!d) return list;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    const ProcStatus status = ReadStatus(int(pid));
    if (!Alive(status.state) || status.uid < 0) continue;
    ProcessInfo info;
    info.pid = int(pid);
    info.uid = unsigned(status.uid);
    info.name = ProcName(dir);
    list.push_back(std::move(info));
  }
  ::closedir(d);
  std::sort(list.begin(), list.end(),
            [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  return list;
}

int SpawnProcess(const std::vector<std::string>& argv, std::string* error) {
  ReapChildren();
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program named";
    return -1;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no blocked signals and default actions for the
  // ones this process may have changed.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Only standard input, output and error pass to the program: it must not
  // keep this process's files and sockets open.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = -1;
  int rc;
  {
    // Registered under the lock so a concurrent reaper sees the child.
    std::lock_guard<std::mutex> lock(g_childrenMutex);
    rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    if (rc == 0) g_children.push_back(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return -1;
  }
  return int(pid);
}

int WaitProcess(int pid, int timeoutMs, int* exitCode) {
  int r = 0;
  PollUntil([&] { return (r = TryReap(pid, exitCode)) != 0; }, timeoutMs, 2);
  return r;
}

void ReapChildren() {
  std::vector<int> pids;
  {
    std::lock_guard<std::mutex> lock(g_childrenMutex);
    pids = g_children;
  }
  for (int pid : pids) TryReap(pid, nullptr);
}

bool ProcessExists(int pid) {
  if (pid <= 0) return false;
  if (IsOurChild(pid) && TryReap(pid, nullptr) == 1) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  return Alive(ReadStatus(pid).state);
}

bool TerminateProcess(int pid, int graceMs) {
  if (pid <= 0 || !ProcessExists(pid)) return false;
  if (ReadStatus(pid).uid != long(::getuid())) return false;
  if (::kill(pid, SIGTERM) != 0) return false;
  auto ended = [pid] { return !ProcessExists(pid); };
  if (PollUntil(ended, graceMs > 0 ? graceMs : 0, 5)) return true;
  if (::kill(pid, SIGKILL) != 0) return ended();
  return PollUntil(ended, 1000, 5);  // kernel threads, for one, ignore even SIGKILL
}

int CurrentProcessId() {
  return int(::getpid());
}
std::string CurrentExecutable() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}
unsigned CurrentUserId() {
  return unsigned(::getuid());
}

std::vector<std::string> SplitArguments(const std::string& params) {
  std::vector<std::string> out;
  std::string cur;
  bool in_arg = false, quoted = false;
  for (size_t i = 0; i < params.size(); ++i) {
    char c = params[i];
    if (quoted) {
      if (c == '\\' && i + 1 < params.size() && params[i + 1] == '"') {
        cur += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (in_arg) out.push_back(cur);
      cur.clear();
      in_arg = false;
    } else if (c == '"') {
      quoted = in_arg = true;
    } else {
      cur += c;
      in_arg = true;
    }
  }
  if (in_arg) out.push_back(cur);
  return out;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace platform
