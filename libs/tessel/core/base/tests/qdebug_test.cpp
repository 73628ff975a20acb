/*
 * Checks the report functions from call to result: what reaches the console, QLOG.txt, the
 * last-log file, the trace file and the installed hooks. Most tests build on the FreshLog fixture,
 * capture stderr around the report calls, then read the log back with LogText and split it with
 * Lines. The first line of a new log is the application start line, so the first report is usually
 * found at index 1. Hooks are lambdas without captures or plain functions, so they record into
 * static or global containers that the tests clear first. Calls that end the process run as gtest
 * death tests in a child process.
 */
#include <gtest/gtest.h>
#include <testkit/files.h>

#include <support/logfixture.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Splits at line ends and drops them. A text that ends with a line end gives no extra empty entry,
// and a last line without one is still returned.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> r;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) r.push_back(l);
  return r;
}

class QDebug_Log : public FreshLog {
 protected:
  // Reads the file anew on each call, so after a rotation it shows the new log.
  std::string LogText() { return testkit::ReadFile("QLOG.txt"); }
  // Log lines carry the process id after the program name, so the expected texts are built with
  // it.
  const std::string pid = std::to_string(::getpid());
};

std::vector<std::string> g_boxes;
// Stores caption and text as one string, so a single comparison covers both and the order of the
// boxes.
void RecordBox(const char* caption, const char* text) {
  g_boxes.push_back(std::string(caption) + "|" + text);
}

}  // namespace

TEST_F(QDebug_Log, FirstReportIsPrecededByStartLine) {
  testing::internal::CaptureStderr();
  qwarn("wheel %d missing", 3);
  // This text brings its own line end; the console shows that no second one is added.
  qwarn("second\n");
  std::string console = testing::internal::GetCapturedStderr();
  auto lines = Lines(LogText());
  ASSERT_EQ(lines.size(), 3u);
  // Weekday, month, two-digit day and time, with no year. "noqapp" stands in for the program name
  // as long as no name hook is set.
  std::regex start(R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \(INFO\): \[noqapp/)" + pid +
                   R"(\] --- application start ---$)");
  EXPECT_TRUE(std::regex_match(lines[0], start)) << lines[0];
  EXPECT_NE(lines[1].find(" (WARN): [noqapp/" + pid + "] wheel 3 missing"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" (WARN): [noqapp/" + pid + "] second"), std::string::npos);
  // The warning's own console echo; the start line of a warning is not echoed.
  EXPECT_EQ(console, "wheel 3 missing\nsecond\n");
}

TEST_F(QDebug_Log, ErrorHasPrefixOnConsoleOnly) {
  testing::internal::CaptureStderr();
  qerr("VScene:SetCamMode(%d) out of range", 9);
  std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(console, "** Error: VScene:SetCamMode(9) out of range\n");
  auto lines = Lines(LogText());
  ASSERT_EQ(lines.size(), 2u);
  // The level is padded to four characters in this log; the last log writes it as "(ERR)".
  EXPECT_NE(lines[1].find(" (ERR ): [noqapp/" + pid + "] VScene:SetCamMode(9) out of range"),
            std::string::npos)
      << lines[1];
}

TEST_F(QDebug_Log, LevelNamesTable) {
  // Mask 0 has no level and is shown as "(?   )". When two levels are combined, as in QLOG_WARN |
  // QLOG_ERR, the error wins. QLOG_INFO_LAST is shown as plain INFO.
  struct Case {
    int mask;
    const char* level;
  } cases[] = {
      {QLOG_ERR, "(ERR )"},       {QLOG_WARN, "(WARN)"}, {QLOG_CRIT, "(CRIT)"},
      {QLOG_NOTE, "(NOTE)"},      {QLOG_INFO, "(INFO)"}, {QLOG_FATAL, "(FATAL)"},
      {QLOG_INFO_LAST, "(INFO)"}, {0, "(?   )"},         {QLOG_WARN | QLOG_ERR, "(ERR )"},
  };
  testing::internal::CaptureStderr();
  // Prints the mask without the added QLOG_NOUDP bit, so each line can be matched to its row.
  for (const Case& c : cases) qlog(c.mask | QLOG_NOUDP, "m%d", c.mask);
  testing::internal::GetCapturedStderr();
  auto lines = Lines(LogText());
  // One line per case, plus the start line at index 0; this is why the loop compares with i + 1.
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_NE(lines[i + 1].find(std::string(cases[i].level) + ": [noqapp/" + pid + "] m" +
                                std::to_string(cases[i].mask)),
              std::string::npos)
        << lines[i + 1];
}

TEST_F(QDebug_Log, ConsoleSuppressionAndProgramName) {
  qlog_setappnamehook([]() -> const char* { return "gripscope"; });
  testing::internal::CaptureStderr();
  // Suppressing the console does not keep the report out of the log.
  qlog(QLOG_NOTE | QLOG_NOCONSOLE, "quiet");
  qlog(QLOG_NOTE, "loud");
  std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(console, "loud\n");
  EXPECT_NE(LogText().find("(NOTE): [gripscope/" + pid + "] quiet\n"), std::string::npos);
}

TEST_F(QDebug_Log, MaskSelectsWhatReachesTheLog) {
  testing::internal::CaptureStderr();
  qlog_setmask(0);
  qinfo("info %d", 1);  // nothing at all, not even the console
  qerr("err");
  qwarn("warn");
  qmsg("msg");
  std::string console = testing::internal::GetCapturedStderr();
  // qerr adds the prefix and a line end, qwarn a line end only, and qmsg leaves its text
  // unchanged.
  EXPECT_EQ(console, "** Error: err\nwarn\nmsg");
  // With the mask at 0 not even the start line is written, so the file is not created.
  EXPECT_FALSE(std::filesystem::exists("QLOG.txt"));
  testing::internal::CaptureStderr();
  // Returns the mask that was in force before, here the 0 set above.
  EXPECT_EQ(qlog_setmask(QLOGMASK_MSG | QLOGMASK_INFO), 0);
  qmsg("plain");
  qinfo("noted");
  qinfo_text("finished %d");  // a finished text: no formatting
  qmsg_text("as is");
  qwarn("not logged");
  testing::internal::GetCapturedStderr();
  std::string log = LogText();
  EXPECT_NE(log.find("(INFO): [noqapp/" + pid + "] plain\n"), std::string::npos);
  // The *_text calls below are matched with a literal %d, which would be replaced if the text were
  // treated as a format.
  EXPECT_NE(log.find("(INFO): [noqapp/" + pid + "] noted\n"), std::string::npos);
  EXPECT_NE(log.find("(INFO): [noqapp/" + pid + "] finished %d\n"), std::string::npos);
  EXPECT_NE(log.find("(INFO): [noqapp/" + pid + "] as is\n"), std::string::npos);
  EXPECT_EQ(log.find("not logged"), std::string::npos);
}

TEST_F(QDebug_Log, DebugPrintsNeverReachTheLog) {
  testing::internal::CaptureStderr();
  qdbg("value=%d", 5);
  qdbg(" more\n");
  std::string console = testing::internal::GetCapturedStderr();
  // The start line is echoed here, unlike for a first warning. The two prints join into one line
  // because qdbg adds no line end of its own.
  EXPECT_EQ(console, "--- application start ---\nvalue=5 more\n");
  auto lines = Lines(LogText());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("--- application start ---"), std::string::npos);
}

TEST_F(QDebug_Log, HooksReceiveTheFinishedText) {
  static std::vector<std::string> got;
  got.clear();
  // The setter returns the hook it replaces; null means the default output was still in use.
  EXPECT_EQ(qerr_sethook([](const char* t) { got.push_back(t); }), nullptr);
  qwarn_sethook([](const char* t) { got.push_back(std::string("W:") + t); });
  qmsg_sethook([](const char* t) { got.push_back(std::string("M:") + t); });
  qdbg_sethook([](const char* t) { got.push_back(std::string("D:") + t); });
  qerr("e");
  qwarn("w");
  qmsg("m");
  qdbg("d");
  // Hooks get the same text the console would: prefix and line end for errors, a line end for
  // warnings, and unchanged text for messages and debug prints.
  EXPECT_EQ(got, (std::vector<std::string>{"** Error: e\n", "W:w\n", "M:m", "D:d"}));
  EXPECT_FALSE(std::filesystem::exists("QLOG.txt"));  // hooks replace the default output
}

TEST_F(QDebug_Log, MessageBoxCaptions) {
  g_boxes.clear();
  qlog_setmsgboxhook(RecordBox);
  testing::internal::CaptureStderr();
  // The QLOG_MSGBOX flag asks for a box in addition to the error report, while a fatal report
  // brings one without the flag.
  qlog(QLOG_ERR | QLOG_MSGBOX, "box one");
  // Returns to the caller, so the fatal caption can be checked without a child process.
  qfatal_noexit("box %s", "two");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_boxes,
            (std::vector<std::string>{"Error|box one\n", "Fatal error - program will exit|box two\n"}));
  EXPECT_NE(LogText().find("(FATAL): [noqapp/" + pid + "] box two\n"), std::string::npos);
}

TEST_F(QDebug_Log, OverlongMessagesAreCutNotOverrun) {
  std::string big(30000, 'x');
  testing::internal::CaptureStderr();
  qwarn("%s", big.c_str());
  qerr("%s", big.c_str());
  qlog(QLOG_NOTE, "%s%s", big.c_str(), big.c_str());
  testing::internal::GetCapturedStderr();
  // The 200 extra characters leave room for the time, level and program prefix in front of the
  // message.
  for (const std::string& l : Lines(LogText())) EXPECT_LT(l.size(), size_t(QDBG_MSG_SIZE + 200));
  // The start line and three reports. If a cut message lost its line end, two reports would run
  // together and the count would drop.
  EXPECT_EQ(Lines(LogText()).size(), 4u);  // each still ends its line
}

TEST_F(QDebug_Log, AMessageCutOnlyByThePrefixReachesTheLogWhole) {
  // Fits the buffer alone, not behind "** Error: ": the console line is cut
  // (and still ends its line), the log keeps the whole message.
  const std::string msg(size_t(QDBG_MSG_SIZE) - 5, 'y');
  testing::internal::CaptureStderr();
  qerr("%s", msg.c_str());
  const std::string console = testing::internal::GetCapturedStderr();
  // The prefix has 10 characters, so prefix and message together need QDBG_MSG_SIZE + 5. What
  // remains is the full buffer less its terminator.
  EXPECT_EQ(console.size(), size_t(QDBG_MSG_SIZE) - 1);
  EXPECT_EQ(console.substr(0, 10), "** Error: ");
  EXPECT_EQ(console.back(), '\n');
  const std::vector<std::string> lines = Lines(LogText());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_GE(lines[1].size(), msg.size());
  // Compares the tail of the line, because the length of the prefix in front depends on the
  // process id.
  EXPECT_EQ(lines[1].substr(lines[1].size() - msg.size()), msg);
}

TEST_F(QDebug_Log, RotationPastTenMillionBytes) {
  testing::internal::CaptureStderr();
  qwarn("zero");                                            // the run has started
  // Growing a file this way fills it with zero bytes, which reaches the limit without writing
  // millions of characters of reports.
  std::filesystem::resize_file("QLOG.txt", QLOG_MAX_SIZE);  // exactly the limit: kept
  qwarn("one");
  EXPECT_FALSE(std::filesystem::exists("QLOG_OLD.txt"));
  // Taken after "one" was written, so that an equal size later shows the whole file was moved
  // aside.
  const auto size = std::filesystem::file_size("QLOG.txt");
  EXPECT_GT(size, uintmax_t(QLOG_MAX_SIZE));
  qwarn("two");  // now past the limit: moved before this line
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(std::filesystem::exists("QLOG_OLD.txt"));
  EXPECT_EQ(std::filesystem::file_size("QLOG_OLD.txt"), size);
  auto lines = Lines(LogText());
  // The new file has only this line: rotation does not write a second start line within the same
  // run.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(WARN): [noqapp/" + pid + "] two"), std::string::npos);
  // qlog_rotate replaces an older QLOG_OLD.txt and leaves an empty log.
  qlog_rotate();
  EXPECT_NE(testkit::ReadFile("QLOG_OLD.txt").find("two"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size("QLOG.txt"), 0u);
}

TEST_F(QDebug_Log, StrictCollectsErrorsAndWarningsInLastLog) {
  auto ini = IniFromText("dev\n{\n  strict=1\n}\n");
  // Strict mode opens the last log at once but leaves it empty; its start line comes with the
  // first collected report.
  qdbg_setup(ini.get());
  ASSERT_TRUE(std::filesystem::exists("QLOG_LAST.txt"));
  EXPECT_EQ(std::filesystem::file_size("QLOG_LAST.txt"), 0u);
  testing::internal::CaptureStderr();
  qinfo("just information");
  // Plain information is not collected, so it does not count as written.
  EXPECT_FALSE(QLogLastWritten());
  qwarn("careful");
  qerr("broken");
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(QLogLastWritten());
  // Closed before it is read, so that nothing is left in a buffer.
  QLogLastClose();
  auto lines = Lines(testkit::ReadFile("QLOG_LAST.txt"));
  // The start line, the warning and the error; the information line is absent.
  ASSERT_EQ(lines.size(), 3u);
  // Lines in the last log have no program name or process id, unlike those in QLOG.txt.
  std::regex start(
      R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \(INFO\): --- application start ---$)");
  EXPECT_TRUE(std::regex_match(lines[0], start)) << lines[0];
  EXPECT_NE(lines[1].find(" (WARN): careful"), std::string::npos);
  EXPECT_NE(lines[2].find(" (ERR): broken"), std::string::npos);
}

TEST_F(QDebug_Log, LastLogSettingsTable) {
  struct Case {
    const char* ini;
    bool lastLog;
    const char* warning;
  } cases[] = {
      {"dev\n{\n  log_last=1\n}\n", true, nullptr},
      {"dev\n{\n  log_last=0\n  strict=0\n}\n", false, nullptr},
      {"", false, nullptr},
      // A malformed echo address ends the set-up before the last-log settings.
      {"dev\n{\n  udp_out=debughost\n  strict=1\n}\n", false,
       "qdbg_setup: need host:port in dev_udpout (now 'debughost')"},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh state, or an open last log from the row before would decide the
    // result. The file is removed for the same reason, and the hook is installed after the reset.
    qlog_resetstate();
    std::filesystem::remove("QLOG_LAST.txt");
    static std::string warned;
    warned.clear();
    qwarn_sethook([](const char* t) { warned += t; });
    auto ini = IniFromText(c.ini);
    qdbg_setup(ini.get());
    EXPECT_EQ(QLogLastIsOpen(), c.lastLog) << c.ini;
    EXPECT_EQ(std::filesystem::exists("QLOG_LAST.txt"), c.lastLog) << c.ini;
    if (c.warning)
      EXPECT_NE(warned.find(c.warning), std::string::npos) << warned;
    else
      EXPECT_EQ(warned, "");
  }
}

TEST_F(QDebug_Log, LastLogOpenedForABatch) {
  EXPECT_TRUE(QLogLastOpen("batch.txt"));
  // Also returns true when a log is already open, so the result does not tell which file is in
  // use.
  EXPECT_TRUE(QLogLastOpen("other.txt"));  // one is open already: kept
  EXPECT_FALSE(std::filesystem::exists("other.txt"));
  testing::internal::CaptureStderr();
  // This level reaches the last log, where an ordinary qinfo does not.
  qlog(QLOG_INFO_LAST, "collected info");
  testing::internal::GetCapturedStderr();
  QLogLastClose();
  std::string text = testkit::ReadFile("batch.txt");
  EXPECT_NE(text.find("(INFO): --- application start ---\n"), std::string::npos);
  EXPECT_NE(text.find("(INFO): collected info\n"), std::string::npos);
}

TEST_F(QDebug_Log, UnopenableLogCostsOnlyTheFile) {
  // Points into a directory that does not exist, so opening the log fails.
  qlog_setpathhook(
      [](const char* name, char* out, int size) { std::snprintf(out, size_t(size), "no/such/%s", name); });
  testing::internal::CaptureStderr();
  qwarn("still on console");
  std::string console = testing::internal::GetCapturedStderr();
  // Searches for each text on its own, so the order of the report and the complaint about the file
  // does not matter.
  EXPECT_NE(console.find("still on console\n"), std::string::npos);
  EXPECT_NE(console.find("** [noqapp/" + pid + "] Can't open log file (QLOG)\n"), std::string::npos);
}

TEST_F(QDebug_Log, PathHookRedirectsTheLog) {
  // Has to exist before the first report, since the hook only builds a path.
  std::filesystem::create_directory("logs");
  qlog_setpathhook(
      [](const char* name, char* out, int size) { std::snprintf(out, size_t(size), "logs/%s", name); });
  testing::internal::CaptureStderr();
  qwarn("redirected");
  testing::internal::GetCapturedStderr();
  EXPECT_NE(testkit::ReadFile("logs/QLOG.txt").find("redirected"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("QLOG.txt"));
}

TEST_F(QDebug_Log, FatalEndsTheProcessWithNonZeroCode) {
  // The hook runs as part of the fatal report and writes through qlog itself, so its line lands in
  // the same log.
  qlog_setstackhook([]() { qlog(QLOG_FATAL | QLOG_NOCONSOLE | QLOG_NOUDP, "stack: frame 0"); });
  EXPECT_EXIT(qfatal("cannot continue (%d)", 7), testing::ExitedWithCode(QFATAL_EXIT_CODE),
              "Fatal error - program will exit");
  std::string log = LogText();
  // These lines come from the child process, whose id differs from the fixture's pid, so the
  // search stops at the slash.
  EXPECT_NE(log.find("(FATAL): [noqapp/"), std::string::npos);
  EXPECT_NE(log.find("] cannot continue (7)\n"), std::string::npos);
  EXPECT_NE(log.find("] stack: frame 0\n"), std::string::npos);
  EXPECT_NE(QFATAL_EXIT_CODE, 0);
}

TEST_F(QDebug_Log, FatalUsesTheExitHook) {
  EXPECT_EXIT(
      {
        qlog_setexithook([](int code) {
          // Printed to stderr, which is unbuffered, so the text is out before _Exit ends the
          // process without the usual clean-up.
          std::fprintf(stderr, "QExit(%d)\n", code);
          // The added 10 sets this exit code apart from the default one and so proves that the
          // hook ended the process.
          std::_Exit(code + 10);
        });
        qfatal_text("bye");
      },
      testing::ExitedWithCode(QFATAL_EXIT_CODE + 10), "QExit\\(1\\)");
}

TEST_F(QDebug_Log, CrashEndsTheProcess) {
  EXPECT_EXIT(QCrash("bad state"), testing::ExitedWithCode(QFATAL_EXIT_CODE),
              "\\*\\* Error: Crash: bad state");
  // The empty pattern matches whatever is printed; only the exit code counts here.
  EXPECT_EXIT(QCrash(), testing::ExitedWithCode(QFATAL_EXIT_CODE), "");
}

TEST_F(QDebug_Log, AssertionEchoesTheSourceLine) {
  { testkit::WriteFile("src.cpp", "line one\nline two\nline three\n"); }
  static std::vector<std::string> dbg, err;
  dbg.clear();
  err.clear();
  qdbg_sethook([](const char* t) { dbg.push_back(t); });
  qerr_sethook([](const char* t) { err.push_back(t); });
  // The second line of the file is echoed through the debug hook with "> " in front.
  QPrintAssertion("src.cpp", 2);
  QPrintAssertion("src.cpp", 9);  // past the end: nothing more
  // A source file that cannot be opened still gives the error report, only without an echo.
  QPrintAssertion("missing.cpp", 1);
  EXPECT_EQ(err, (std::vector<std::string>{"** Error: Assertion failed in 'src.cpp', line 2\n",
                                           "** Error: Assertion failed in 'src.cpp', line 9\n",
                                           "** Error: Assertion failed in 'missing.cpp', line 1\n"}));
  EXPECT_EQ(dbg, (std::vector<std::string>{"> line two\n"}));
}

TEST_F(QDebug_Log, OpenLastRunFindsTheLatestStart) {
  {
    // Two runs in one log, told apart by process ids 1 and 2.
    testkit::WriteFile("QLOG.txt",
                       "t (INFO): [p/1] --- application start ---\nt (WARN): [p/1] old\n"
                       "t (INFO): [p/2] --- application start ---\nt (WARN): [p/2] new\n");
  }
  // The returned file is positioned at the last start line, so the first fgets reads that line.
  // The caller has to close it, and gets null when there is no log.
  FILE* f = QLogOpenLastRun();
  ASSERT_NE(f, nullptr);
  char line[256];
  ASSERT_NE(std::fgets(line, sizeof(line), f), nullptr);
  EXPECT_STREQ(line, "t (INFO): [p/2] --- application start ---\n");
  std::fclose(f);
  std::filesystem::remove("QLOG.txt");
  EXPECT_EQ(QLogOpenLastRun(), nullptr);
}

TEST_F(QDebug_Log, TraceFileNestsAndFilters) {
  qtrace_open("trace.txt");
  qtrace_setflags(0x70);  // no date, time or pid prefix; errors, warnings, debug
  // With the pointer value 1 the line shows no object address; the next test has a real address
  // for comparison.
  qtrace_enter("QInfo", "Write", reinterpret_cast<const void*>(1));
  // Trailing line ends are trimmed, so this gives one line and no blank ones.
  qtrace("inside\n\n");
  // Level 5 is filtered out and level 3 is kept.
  qtrace_level(5, "too detailed");
  qtrace_level(3, "detailed enough");
  // Takes the warnings out of the trace while errors stay in.
  qtrace_clearflags(0x10);
  testing::internal::CaptureStderr();
  qwarn("not traced");
  qerr("traced error");
  testing::internal::GetCapturedStderr();
  qtrace_leave("QInfo", "Write", reinterpret_cast<const void*>(1));
  // A null name ends the trace, so the file can be read.
  qtrace_open(nullptr);
  EXPECT_EQ(testkit::ReadFile("trace.txt"),
            ">QInfo::Write\n| inside\n| detailed enough\n| ** Error: traced error\n<QInfo::Write\n");
}

TEST_F(QDebug_Log, TracePrefixesAndNestingCap) {
  qtrace_open("trace.txt");  // all flags: date, time and process id prefixes
  int obj = 0;
  // Fourteen entries without a leave. Only the first passes a real address, so only its line ends
  // in "(this=0x...)".
  for (int i = 0; i < 14; i++) qtrace_enter("C", "M", i == 0 ? &obj : reinterpret_cast<const void*>(1));
  qtrace("deep");
  qtrace_open(nullptr);
  auto lines = Lines(testkit::ReadFile("trace.txt"));
  // Fourteen entry lines plus "deep".
  ASSERT_EQ(lines.size(), 15u);
  const std::string prefix = R"(^\d\d-\d\d-\d\d \d\d:\d\d:\d\d +)" + pid + " ";
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(prefix + R"(>C::M \(this=0x[0-9a-f]+\)$)"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(prefix + R"(\| >C::M$)"))) << lines[1];
  // At most twelve levels are drawn.
  EXPECT_TRUE(std::regex_match(lines[14], std::regex(prefix + R"((\| ){12}deep$)"))) << lines[14];
}

TEST_F(QDebug_Log, ReportsFromSeveralThreadsKeepWholeLines) {
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; i++) qwarn("thread %d line %d", t, i);
    });
  // All threads must be finished before the capture ends and the log is read; destroying a thread
  // that was not joined would also end the program.
  for (std::thread& th : threads) th.join();
  testing::internal::GetCapturedStderr();
  auto lines = Lines(LogText());
  // Four threads with 200 warnings each, plus one start line.
  ASSERT_EQ(lines.size(), 801u);
  int starts = 0;
  // Matches a complete line from date to text, so two reports mixed within a line, or a torn one,
  // would fail.
  std::regex whole(R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \((WARN|INFO)\): \[noqapp/\d+\] )"
                   R"((thread \d line \d+|--- application start ---)$)");
  for (const std::string& l : lines) {
    EXPECT_TRUE(std::regex_match(l, whole)) << l;
    if (l.find("--- application start ---") != std::string::npos) starts++;
  }
  // Any of the threads may be the first to report, yet the start line is written once.
  EXPECT_EQ(starts, 1);
}

TEST(QDebug, EchoAddressSplitsIntoHostAndPort) {
  // The split is at the first colon, so "a:b:7" gives host "a" and a port text "b:7" that is not a
  // number. A port that is not a number or lies outside 0 to 65535 becomes 0, and the call still
  // returns true. False means only that there is no colon.
  const struct {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"debughost:4000", true, "debughost", 4000},
      {":4000", true, "", 4000},
      {"10.0.0.1:65535", true, "10.0.0.1", 65535},
      {"h:0", true, "h", 0},
      {"h:65536", true, "h", 0},
      {"h:99999999999999999999", true, "h", 0},
      {"h:-5", true, "h", 0},
      {"h:port", true, "h", 0},
      {"a:b:7", true, "a", 0},
      {"debughost", false, "unchanged", -1},
      {"", false, "unchanged", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Host and port start with recognisable values, so the rows without a colon can show that
    // neither output is touched.
    char host[16] = "unchanged";
    int port = -1;
    EXPECT_EQ(QParseHostPort(c.text, host, sizeof(host), &port), c.ok);
    EXPECT_STREQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
  // A host longer than the buffer is cut.
  char small[4];
  int port = 0;
  // Four bytes hold "lon" and the terminator. Cutting the host does not affect the port or the
  // result.
  EXPECT_TRUE(QParseHostPort("longhost:1", small, sizeof(small), &port));
  EXPECT_STREQ(small, "lon");
  EXPECT_EQ(port, 1);
}
