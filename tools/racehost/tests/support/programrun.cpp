/*
 * Starts a program with posix_spawnp, sends its output to a file beside the folder it runs in, and
 * polls for its end until the time is up. The output goes to a file and not a pipe, so a program
 * that prints a lot can't block on a full pipe while the test only waits. The file is read back
 * after the program has ended or been killed, so a run that timed out still shows what it printed.
 */
#include "programrun.h"

#include <testkit/files.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace racehosttest {

ProgramRun RunProgramIn(const std::string& folder, const std::vector<std::string>& argv, int ms,
                        const std::vector<std::string>& env) {
  ProgramRun run;
  if (argv.empty()) return run;
  const std::string outFile = std::filesystem::absolute(folder + "-run-output.txt").string();
  // The environment: the test's own, each NAME= of `env` replaced.
  std::vector<std::string> vars(env);
  for (char** e = environ; *e; e++) {
    const char* eq = std::strchr(*e, '=');
    // The length takes in the '=', so an entry PATH=x in `env` replaces PATH= but leaves a
    // variable such as PATHS= alone.
    const size_t name = eq ? size_t(eq - *e) + 1 : std::strlen(*e);
    bool replaced = false;
    for (const std::string& v : env) replaced = replaced || v.compare(0, name, *e, name) == 0;
    if (!replaced) vars.emplace_back(*e);
  }
  // Pointers are taken once `vars` is complete, since a later push_back could move its strings.
  // Both arrays end in a null pointer, as posix_spawnp requires.
  std::vector<char*> envp, args;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy(argv);
  for (std::string& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  // The actions run in the child in this order: standard error is made a copy of standard output
  // after that has been opened on the file, and descriptors from 3 up are closed so that the
  // program doesn't hold the test's own files and sockets.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself and doesn't report it through errno.
  if (rc != 0) {
    run.output = std::string("can't start: ") + std::strerror(rc);
    return run;
  }
  int status = 0;
  // `waited` adds up the 10 ms sleeps, so the limit is approximate. The program is asked for
  // before the limit is tested: even with `ms` 0 one that has already ended counts as ended.
  for (int waited = 0;; waited += 10) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      run.ended = true;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (waited >= ms) {
      kill(pid, SIGKILL);
      // The killed program is waited for so that it doesn't stay a zombie. `ended` stays false and
      // the code -1.
      waitpid(pid, &status, 0);
      break;
    }
    usleep(10000);
  }
  if (run.ended) run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.output = testkit::ReadFile(outFile);
  return run;
}

}  // namespace racehosttest
