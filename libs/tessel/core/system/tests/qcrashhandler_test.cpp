/*
 * Checks that a crash or a fatal error is reported on stderr and in QLOG.txt and ends the process
 * with a fixed exit code. The death tests run their statement in a child process, where the crash
 * tests install the handler before they provoke the fault. The parent then checks exit status and
 * stderr and, in all but the worker-thread test, reads the log the child left in the temporary
 * folder. The last test asks for a call stack directly, without a crash.
 */
#include <tessel/qcrashhandler.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <fstream>
#include <regex>
#include <string>

#include <tessel/qdebug.h>
#include <tessel/qos.h>
#include <tessel/qthread.h>

namespace {

int* volatile g_null = nullptr;  // opaque to the optimiser

// The write must reach the processor: a sanitizer build would stop it
// first with a report of its own.
__attribute__((noinline, no_sanitize("null"))) void IdleProcedureThatCrashes() {
  *g_null = 1;
}

// Each call keeps its own 256-byte volatile block and still has to add pad[0] after the inner call
// returns, so the recursion can't be turned into a loop and really uses up the stack.
__attribute__((noinline)) int EndlessRecursion(int n) {
  volatile char pad[256];
  pad[0] = char(n);
  return n >= 0 ? EndlessRecursion(n + 1) + pad[0] : 0;  // n never turns negative
}

// A child killed by the signal itself fails here: the handler has to end the process by a normal
// exit that carries QCRASH_EXIT_CODE.
bool ExitedWithCrashCode(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == QCRASH_EXIT_CODE;
}

class QCrashHandlerDeathTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{true};  // the child writes QLOG.txt here
};

TEST_F(QCrashHandlerDeathTest, NullWriteIsLoggedWithHeaderAndStackAndEndsNonZero) {
  EXPECT_EXIT(
      {
        QInstallCrashHandler();
        IdleProcedureThatCrashes();
      },
      ExitedWithCrashCode, "Exception 0xC0000005, flags 0, Address 0x[0-9A-F]{8,16}\n");
  const std::string log = testkit::ReadFile("QLOG.txt");
  // The header in the log at level FATAL, with the dialog remark and the
  // faulting thread's stack naming the function that crashed.
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(log, m,
                        std::regex("\\(FATAL\\): \\[[^\\]]+\\] Exception 0xC0000005, flags 0, Address "
                                   "0x[0-9A-F]{8,16}\n\\(this dialog text is stored in QLOG.txt\\)\n\n")))
      << log;
  // The data address is 0x0 because the faulting write goes through g_null.
  EXPECT_NE(log.find("Signal SIGSEGV (11), data address 0x0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  #0 0x"), std::string::npos) << log;
  EXPECT_NE(log.find("IdleProcedureThatCrashes"), std::string::npos) << log;
}

TEST_F(QCrashHandlerDeathTest, StackOverflowStillProducesTheReport) {
  EXPECT_EXIT(
      {
        QInstallCrashHandler();
        EndlessRecursion(0);
      },
      ExitedWithCrashCode, "Exception 0xC00000FD, flags 0");
  EXPECT_NE(testkit::ReadFile("QLOG.txt").find("Exception 0xC00000FD, flags 0, Address 0x"),
            std::string::npos);
}

TEST_F(QCrashHandlerDeathTest, CrashOnAWorkerThreadIsReported) {
  EXPECT_EXIT(
      {
        QInstallCrashHandler();
        QThread t([](void*) { IdleProcedureThatCrashes(); }, nullptr);
        t.Create();
        t.Join();
      },
      ExitedWithCrashCode, "Exception 0xC0000005");
}

TEST_F(QCrashHandlerDeathTest, FatalErrorsWriteTheCallStackAndExitThroughQExit) {
  // No crash handler is installed here, so the log, the stack and the exit code must come from
  // qfatal itself. The hook leaves a file because the parent can't see the child's memory.
  EXPECT_EXIT(
      {
        QAddExitHook([] { testkit::WriteFile("hook-ran.txt", "yes"); });
        qfatal("engine state broken (%d)", 7);
      },
      [](int st) { return WIFEXITED(st) && WEXITSTATUS(st) == QFATAL_EXIT_CODE; },
      "engine state broken \\(7\\)");
  const std::string log = testkit::ReadFile("QLOG.txt");
  EXPECT_NE(log.find("(FATAL): "), std::string::npos) << log;
  EXPECT_NE(log.find("  #0 0x"), std::string::npos) << "the stack lines follow the message\n" << log;
  EXPECT_EQ(testkit::ReadFile("hook-ran.txt"), "yes") << "QExit ran the exit hooks";
}

TEST(QCrashHandler, CallStackNamesTheCaller) {
  const std::string s = QGetCallStack();
  EXPECT_NE(s.find("QCrashHandler_CallStackNamesTheCaller_Test::TestBody()"), std::string::npos) << s;
  EXPECT_EQ(s.find("QGetCallStack"), std::string::npos) << "its own frame is left out\n" << s;
}

}  // namespace
