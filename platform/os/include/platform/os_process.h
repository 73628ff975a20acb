// Processes: starting programs from an argument vector (never through a
// shell), the process list from /proc, existence checks and ending
// processes of the calling user.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProcessInfo {
  int pid = 0;
  unsigned uid = 0;  // real user id of the owner
  std::string name;  // file name of the executable (no folder)
};

// The running processes (zombies, which have already ended, are left out).
std::vector<ProcessInfo> ListProcesses();

// Starts argv[0] with the given arguments, searched on PATH when it holds no
// '/'. Does not wait. Returns the process id, or -1 with a reason in *error.
// The child is reaped by this layer later (see ReapChildren).
int SpawnProcess(const std::vector<std::string>& argv, std::string* error = nullptr);

// Waits up to timeout_ms (< 0: no limit) for a child started by
// SpawnProcess to end. 1 ended (exit code in *exit_code, 128+n for a signal),
// 0 still running, -1 not a child of ours.
int WaitProcess(int pid, int timeout_ms, int* exit_code = nullptr);

// Collects the exit status of started children that have ended, so none
// lingers as a zombie. Called by the functions of this header as they go.
void ReapChildren();

// True when a process with that id is alive (of any user); false for pid 0
// or less, unknown ids and ended (zombie) processes.
bool ProcessExists(int pid);

// Ends a process of the calling user: SIGTERM, then up to grace_ms for it to
// end, then SIGKILL. False when the process belongs to another user, does
// not exist, or could not be signalled.
bool TerminateProcess(int pid, int grace_ms);

int CurrentProcessId();
// The full path of the running program's executable (empty when the system
// does not tell).
std::string CurrentExecutable();
unsigned CurrentUserId();

// Splits a parameter text into arguments like a command line, without any
// shell: blanks separate, double quotes group (a quote inside quotes is
// written \"), nothing is expanded.
std::vector<std::string> SplitArguments(const std::string& params);

// True when the path names a regular file the user may execute.
bool IsExecutableFile(const std::string& path);

}  // namespace platform
