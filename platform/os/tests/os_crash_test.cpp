/*
 * Checks crash reporting by crashing on purpose in the child processes of death tests, then
 * matching the exit status and the text on stderr. Report is the callback they share; the expected
 * patterns follow its output format, so the two must change together. The last test reads the call
 * stack text directly, without a crash.
 */
#include <platform/os_crash.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <platform/os_thread.h>

namespace {

void Report(const platform::CrashInfo& info) {
  std::fprintf(stderr, "code=0x%08X flags=%u signal=%s data=0x%llx\n%s", info.code, info.flags,
               info.signal_name, (unsigned long long)info.data_address, info.stack);
}

int* volatile g_null = nullptr;  // opaque to the optimiser

// The write must reach the processor: a sanitizer build would stop it
// first with a report of its own.
__attribute__((noinline, no_sanitize("null"))) void WriteThroughNull() {
  *g_null = 42;
}

// Called with 1, n counts upwards, so the n > 0 test does not end the recursion before the stack
// runs out. The volatile array gives each frame at least 512 bytes, and reading it after the call
// keeps the compiler from turning the recursion into a loop.
__attribute__((noinline)) int Recurse(int n) {
  volatile char pad[512];
  pad[0] = char(n);
  return n > 0 ? Recurse(n + 1) + pad[0] : 0;
}

bool ExitedNonZero(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

using OsCrashDeathTest = ::testing::Test;

TEST_F(OsCrashDeathTest, NullWriteIsReportedWithCodeAndStackAndEndsNonZero) {
  // The status must be exactly the 7 given to InstallCrashHandler.
  EXPECT_EXIT(
      {
        platform::InstallCrashHandler(&Report, 7);
        WriteThroughNull();
      },
      [](int st) { return WIFEXITED(st) && WEXITSTATUS(st) == 7; },
      "code=0xC0000005 flags=0 signal=SIGSEGV data=0x0\n  #0 0x[0-9a-f]+ .*WriteThroughNull");
}

TEST_F(OsCrashDeathTest, StackOverflowIsReportedOnTheAlternateStack) {
  EXPECT_EXIT(
      {
        platform::InstallCrashHandler(&Report, 9);
        Recurse(1);
      },
      ExitedNonZero, "code=0xC00000FD flags=0 signal=SIGSEGV");
}

TEST_F(OsCrashDeathTest, AbortAndDivisionAreReportedToo) {
  EXPECT_EXIT(
      {
        platform::InstallCrashHandler(&Report, 5);
        std::abort();
      },
      ExitedNonZero, "code=0x40000015 flags=0 signal=SIGABRT");
  EXPECT_EXIT(
      {
        platform::InstallCrashHandler(&Report, 5);
        std::raise(SIGFPE);
      },
      ExitedNonZero, "signal=SIGFPE");
}

TEST_F(OsCrashDeathTest, CrashOnAStartedThreadIsReported) {
  EXPECT_EXIT(
      {
        platform::InstallCrashHandler(&Report, 4);
        platform::Thread t;
        t.Start([](void*) { Recurse(1); }, nullptr);
        t.Join();
      },
      ExitedNonZero, "code=0xC00000FD");
}

TEST(OsCrash, CallStackTextListsTheCallersFrames) {
  const std::string s = platform::CallStackText();
  ASSERT_FALSE(s.empty());
  // Searching backwards from position 0 can match only there, so this is a prefix test.
  EXPECT_EQ(s.rfind("  #0 0x", 0), 0u);
  EXPECT_EQ(s.back(), '\n');
  // The program's own functions are named (demangled), not only exported ones.
  EXPECT_NE(s.find("OsCrash_CallStackTextListsTheCallersFrames_Test::TestBody()"), std::string::npos) << s;
  EXPECT_NE(s.find("testing::"), std::string::npos) << s;
  EXPECT_LE(platform::CallStackText(0, 40).size(), 40u);
}

}  // namespace
