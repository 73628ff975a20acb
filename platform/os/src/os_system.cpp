/*
 * Looks up the user's and the host's name, and starts the configured opener program on a document.
 * The opener command is one process-wide string behind a mutex: it is copied out under the lock,
 * and splitting and spawning then work on the copy.
 */
#include <platform/os_system.h>

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <platform/os_process.h>

namespace platform {

namespace {
std::mutex g_openMutex;
std::string g_openCommand = "xdg-open";
}  // namespace

std::string UserName() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* res = nullptr;
  // getpwuid_r also returns 0 when the user id has no entry, leaving res null, so both are tested.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_name)
    return res->pw_name;
  for (const char* var : {"USER", "LOGNAME"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return std::string();
}

std::string HostName() {
  // The last byte is never offered to gethostname, so even a truncated name stays null-terminated.
  char buf[HOST_NAME_MAX + 2] = {};
  if (::gethostname(buf, sizeof(buf) - 1) != 0) return std::string();
  return buf;
}

void SetOpenCommand(const std::string& command) {
  std::lock_guard<std::mutex> lock(g_openMutex);
  g_openCommand = command;
}

std::string OpenCommand() {
  std::lock_guard<std::mutex> lock(g_openMutex);
  return g_openCommand;
}

int OpenWithAssociatedProgram(const std::string& path, std::string* error) {
  std::vector<std::string> argv = SplitArguments(OpenCommand());
  if (argv.empty()) {
    if (error) *error = "no open command set";
    return -1;
  }
  // The document is one argument, whatever characters it holds.
  argv.push_back(path);
  return SpawnProcess(argv, error);
}

}  // namespace platform
