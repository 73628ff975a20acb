/*
 * Checks starting, waiting for, listing and ending processes, splitting command lines, and opening
 * a document with the configured program. The tests run real programs and watch them through the
 * process id that SpawnProcess returns. WaitProcess answers 1 when the child has ended, 0 when the
 * time is up and -1 when the process is not a child. Where a test depends on what another process
 * has done, it polls for a visible sign instead of pausing for a fixed time.
 */
#include <platform/os_process.h>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <unistd.h>

#include <signal.h>
#include <sys/wait.h>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <platform/os_clock.h>
#include <platform/os_system.h>

namespace fs = std::filesystem;

namespace {

// How long a test waits for what another thread or process does: generous
// enough for a loaded machine.
constexpr int kPatienceMs = 10000;

TEST(OsProcess, SpawnPassesArgumentsLiterallyAndReportsExitCodes) {
  struct Case {
    std::vector<std::string> argv;
    int exit_code;
  } cases[] = {
      {{"true"}, 0},
      {{"false"}, 1},
      // No shell: separators, quotes and expansions are plain characters.
      {{"test", "a;b $(x) *", "=", "a;b $(x) *"}, 0},
      {{"/bin/sh", "-c", "exit 3"}, 3},
  };
  for (const Case& c : cases) {
    int pid = platform::SpawnProcess(c.argv);
    ASSERT_GT(pid, 0) << c.argv[0];
    // None of the expected codes is -100, so a WaitProcess that left the variable untouched would
    // be noticed.
    int code = -100;
    // The wait must also reap the child: an ended child that nobody has reaped keeps its process
    // id, and the existence check below would still find it.
    EXPECT_EQ(platform::WaitProcess(pid, 10000, &code), 1);
    EXPECT_EQ(code, c.exit_code) << c.argv[0];
    EXPECT_FALSE(platform::ProcessExists(pid)) << "ended and reaped";
  }
}

TEST(OsProcess, SpawnOfAMissingProgramFailsWithAReason) {
  std::string why;
  // A program that cannot be run must be reported by SpawnProcess itself, not by a child that
  // starts and then exits with an error code.
  EXPECT_EQ(platform::SpawnProcess({"/nonexistent/vt-no-such-program"}, &why), -1);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(platform::SpawnProcess({}, &why), -1);
  EXPECT_EQ(platform::WaitProcess(1, 0), -1) << "not a child of ours";
}

TEST(OsProcess, ExistenceIsAnsweredTruthfully) {
  EXPECT_FALSE(platform::ProcessExists(0));
  EXPECT_FALSE(platform::ProcessExists(-3));
  EXPECT_TRUE(platform::ProcessExists(platform::CurrentProcessId()));
  EXPECT_FALSE(platform::ProcessExists(0x3FFFFFF0)) << "beyond any pid the kernel gives out";
  // The child sleeps far longer than the 10 ms wait below, so that wait must run out and leave it
  // alive for TerminateProcess.
  int pid = platform::SpawnProcess({"sleep", "30"});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(platform::ProcessExists(pid));
  EXPECT_EQ(platform::WaitProcess(pid, 10), 0) << "still running";
  EXPECT_TRUE(platform::TerminateProcess(pid, 2000));
  EXPECT_FALSE(platform::ProcessExists(pid));
}

TEST(OsProcess, ListNamesProcessesByTheirExecutable) {
  testkit::TempDir dir;
  // A copy of sleep under a name no other process has.
  const std::string name = "vt-list-" + std::to_string(::getpid());
  fs::copy_file("/usr/bin/sleep", dir.file(name));
  int pid = platform::SpawnProcess({dir.file(name), "30"});
  ASSERT_GT(pid, 0);
  auto list = platform::ListProcesses();
  auto it =
      std::find_if(list.begin(), list.end(), [&](const platform::ProcessInfo& p) { return p.pid == pid; });
  ASSERT_NE(it, list.end());
  // The prefix has eight characters and a Linux process id at most seven digits, so the name fits
  // even the kernel's limit of 15 for a command name.
  EXPECT_EQ(it->name, name);
  EXPECT_EQ(it->uid, platform::CurrentUserId());
  EXPECT_TRUE(platform::TerminateProcess(pid, 2000));
  list = platform::ListProcesses();
  EXPECT_TRUE(
      std::none_of(list.begin(), list.end(), [&](const platform::ProcessInfo& p) { return p.pid == pid; }));
}

TEST(OsProcess, TerminateEscalatesWhenTheProcessIgnoresTheRequest) {
  // The shell says when its trap is set; a fixed pause is not enough on a
  // loaded machine.
  testkit::TempDir dir;
  const std::string ready = dir.file("ready");
  // The shell sees the path after the script as $0 and creates that file only once the trap is
  // set. An ignored signal stays ignored across exec, so the sleep that replaces the shell under
  // the same process id ignores SIGTERM as well.
  int pid = platform::SpawnProcess({"/bin/sh", "-c", "trap '' TERM; : > \"$0\"; exec sleep 30", ready});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(platform::PollUntil([&] { return std::filesystem::exists(ready); }, kPatienceMs));
  const uint64_t t0 = platform::MonotonicMs();
  // The polite request has no effect here, so the full 200 ms should pass before the process is
  // forced to end; the check below allows some slack.
  EXPECT_TRUE(platform::TerminateProcess(pid, 200));
  EXPECT_GE(platform::MonotonicMs() - t0, 150u) << "waited for a clean end first";
  EXPECT_FALSE(platform::ProcessExists(pid));
}

TEST(OsProcess, OtherUsersProcessesAreNotTerminated) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  // Two children of another user: one that went on to run a program, and
  // one that stayed where it changed its user - the kernel then marks it
  // non-dumpable and its /proc folder shows root, not its user.
  for (bool exec_program : {true, false}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The group is changed first, because after setuid has given up root the process may no
      // longer change it. _exit leaves without running the exit handlers or flushing the buffers
      // copied from the test process.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
      if (exec_program) ::execl("/usr/bin/sleep", "sleep", "30", (char*)nullptr);
      // Also reached if execl fails. The child must not return from here, or it would go on
      // running the tests as a second copy.
      for (;;) ::pause();
    }
    // Until the child has changed its user it is still ours: wait for the
    // list to show it as the other user's.
    EXPECT_TRUE(platform::PollUntil(
        [&] {
          for (const platform::ProcessInfo& p : platform::ListProcesses())
            if (p.pid == pid) return p.uid == 65534u;
          return false;
        },
        kPatienceMs))
        << exec_program;
    EXPECT_TRUE(platform::ProcessExists(pid));
    // Root may signal other users' processes, so the kernel would not stop this; the refusal has
    // to come from a comparison of user ids.
    EXPECT_FALSE(platform::TerminateProcess(pid, 100)) << exec_program;
    EXPECT_TRUE(platform::ProcessExists(pid));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

TEST(OsProcess, ProgramsDoNotInheritOpenFiles) {
  testkit::TempDir dir;
  const std::string kept = dir.file("kept.txt");
  // Opened without close-on-exec, the descriptor would pass to a child by default. It stays open
  // until the child has ended, so a leak would show in the listing.
  FILE* f = std::fopen(kept.c_str(), "w");  // an open file of ours (descriptor >= 3)
  ASSERT_NE(f, nullptr);
  const std::string probe = "ls /proc/self/fd > " + dir.file("fds.txt");
  int pid = platform::SpawnProcess({"/bin/sh", "-c", probe});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(platform::WaitProcess(pid, 10000), 1);
  std::fclose(f);
  std::ifstream in(dir.file("fds.txt"));
  std::string fd;
  while (in >> fd)
    EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2" || fd == "3") << fd;  // 3: ls's own listing
}

TEST(OsProcess, SplitArgumentsHonoursQuotesOnly) {
  // Quotes group characters and are then dropped, and a quoted part joins the text touching it, so
  // the last row gives one argument.
  struct Case {
    std::string in;
    std::vector<std::string> out;
  } cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"two words\" x", {"two words", "x"}},
      {"say \"he said \\\"hi\\\"\"", {"say", "he said \"hi\""}},
      {"\"\"", {""}},
      {"a;rm -rf $HOME", {"a;rm", "-rf", "$HOME"}},
      {"pre\"mid dle\"post", {"premid dlepost"}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SplitArguments(c.in), c.out) << c.in;
}

TEST(OsSystem, UserAndHostNames) {
  EXPECT_FALSE(platform::UserName().empty());
  EXPECT_FALSE(platform::HostName().empty());
}

TEST(OsSystem, OpenCommandGetsTheDocumentAsOneArgument) {
  testkit::TempDir dir;
  const std::string script = dir.file("opener.sh");
  // The script writes its first two arguments, joined by a bar, to a file beside itself. A
  // document path split at its space would leave only the first piece there.
  testkit::WriteFile(script, "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"$(dirname \"$0\")/opened.txt\"\n");
  fs::permissions(script, fs::perms::owner_all);
  const std::string before = platform::OpenCommand();
  EXPECT_EQ(before, "xdg-open");
  // The quotes keep the script's path in one piece even if the temporary folder's name has a
  // space; --view becomes an argument of its own, ahead of the document.
  platform::SetOpenCommand("\"" + script + "\" --view");
  const std::string doc = dir.file("report; x $(y).txt");
  int pid = platform::OpenWithAssociatedProgram(doc);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(platform::WaitProcess(pid, 10000), 1);
  EXPECT_EQ(testkit::ReadFile(dir.file("opened.txt")), "--view|" + doc);
  platform::SetOpenCommand("");
  std::string why;
  EXPECT_EQ(platform::OpenWithAssociatedProgram(doc, &why), -1);
  EXPECT_FALSE(why.empty());
  // The command is shared by the whole process, so it is put back for whatever runs next.
  platform::SetOpenCommand(before);
}

}  // namespace

TEST(OsProcess, CurrentExecutableIsThisProgram) {
  const std::string self = platform::CurrentExecutable();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self[0], '/');
  EXPECT_TRUE(platform::IsExecutableFile(self));
  // This depends on the name or folder of the test program containing platform_os, so renaming the
  // build target can break it.
  EXPECT_NE(self.find("platform_os"), std::string::npos) << self;
}
