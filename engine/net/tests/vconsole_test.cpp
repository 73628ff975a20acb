// The engine console without its network ports: printed text cut into
// lines, the enable and paint switches, the log with its time stamps and
// closing line, the buffers' cuts, the one-line editor with its history,
// the slides on an injected clock, the ping/info answers and the allow-list,
// and the console in the engine manager's slot.
#include <engine/net/vconsole.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <tessel/qevent.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <wirra/qnaddress.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// Console time in milliseconds, moved by hand in the tests. QTimer reads it through FakeClock, so
// a slide or auto-hide delay can be checked to the millisecond without sleeping.
uint32_t g_now = 0;
uint32_t FakeClock() {
  return g_now;
}

// Commands that reached Record, in order, as word|arguments|source. The word keeps its trailing
// space, so typing "echo 0" gives "echo |0|console".
std::vector<std::string> g_calls;
void Record(const VCommandCall& call) {
  g_calls.push_back(std::string(call.word->text) + "|" + call.args + "|" +
                    VCommandWords::SourceName(call.source));
}

// Shared ground for the console tests: fixed screen scale, hand-driven clock, default command
// table. Consoles are locals of the test bodies, so they are gone before TearDown takes the clock
// away.
class VConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Logs are written below this directory. Without it a console still works but opens no log, as
    // the log test shows by removing it.
    std::filesystem::create_directories("data/dump");
    SetScreenScaleWindow(800, 600);  // one virtual unit is one pixel
    g_now = 1000;
    QTimer::SetClock(FakeClock);
    g_calls.clear();
    // The command table is shared by the whole process. Resetting it here and in TearDown keeps a
    // Record handler installed by one test out of the next.
    VCommandWords::ResetDefaults();
  }
  void TearDown() override {
    QTimer::SetClock(nullptr);
    ResetScreenScale();
    VCommandWords::ResetDefaults();
  }
  // An enabled, painting console without network ports.
  std::unique_ptr<VConsole> Make(int lines = 10, int autoHide = 0, const char* log = "",
                                 uint32_t flags = VConsole::ENABLED | VConsole::PAINT) {
    VConsoleNetSettings net;
    // With open false the port numbers passed below are not used: the console reports 0 for both
    // its command port and its ping port.
    net.open = false;
    return std::make_unique<VConsole>(0, 200, 480, 200, lines, autoHide, "", 26000, 26002, log, flags, net);
  }
  static QEvent Key(int code) {
    QEvent e;
    e.type = QEvent::KEYPRESS;
    e.n = code;
    return e;
  }
  // Feeds text as key presses: 'a' (97) becomes 65, while digits and spaces go through unchanged.
  // An upper case letter gives the same code as its lower case form, and the editor writes lower
  // case. Avoid punctuation that shares a code with an editing key: '.' is 46 (delete), '%' 37
  // (left), '&' 38 (up), an apostrophe 39 (right) and '(' 40 (down).
  static void Type(VConsole* c, const char* text) {
    for (const char* p = text; *p; p++) {
      int code = *p;
      if (code >= 'a' && code <= 'z') code -= 32;  // key codes of letters are upper case
      c->HandleKey(Key(code));
    }
  }

  testkit::TempDir dir{true};
};

}  // namespace

// A newline splits the text if at least two characters come after it; otherwise it stays in the
// line. In "x\n\nyz" the first newline has three characters behind it and the second has two, so
// both split and leave an empty line between. In "abc\nd" just one follows, so nothing is cut.
TEST_F(VConsoleTest, TextIsCutAtNewLinesFollowedByTwoCharacters) {
  struct {
    const char* text;
    std::vector<std::string> lines;  // newest last
  } cases[] = {
      {"abc\nd", {"abc\nd"}},
      {"a\nbc", {"a", "bc"}},
      {"one\ntwo\n", {"one", "two\n"}},
      {"x\n\nyz", {"x", "", "yz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto con = Make(5);
    con->Print(c.text);
    const int n = int(c.lines.size());
    // Rows count from the top and the newest text sits in the last one. With 5 rows and two lines,
    // the lines are in rows 3 and 4, and row 2 must still be empty.
    for (int i = 0; i < n; i++) EXPECT_EQ(con->GetLine(5 - n + i), c.lines[i]);
    EXPECT_EQ(con->GetLine(5 - n - 1), std::string()) << "nothing more";
  }
}

TEST_F(VConsoleTest, LinesAreCutAt79AndScrollTheOldestOut) {
  auto con = Make(3);
  // The 21 characters beyond the limit are dropped, not wrapped: row 1 holds 79 of them and row 2
  // holds "end". Two more prints then push the long line out and move "end" up to row 0.
  con->Print((std::string(100, 'x') + "\nend").c_str());
  EXPECT_EQ(con->GetLine(1), std::string(79, 'x'));
  EXPECT_STREQ(con->GetLine(2), "end");
  con->Print("a");
  con->Print("b");
  EXPECT_STREQ(con->GetLine(0), "end");
  EXPECT_STREQ(con->GetLastLine(), "b");
  // Replacing the last line goes through the same 79 character limit as printing.
  con->SetLastLine(std::string(90, 'y').c_str());
  EXPECT_EQ(std::string(con->GetLastLine()), std::string(79, 'y'));
}

TEST_F(VConsoleTest, LineCountAndHeight) {
  auto con = Make(50);
  // A request for 50 lines is capped at 30. The height is 12 units a line plus 8, so 30 lines give
  // 368 and 10 lines give 128.
  EXPECT_EQ(con->GetLineCount(), 30);
  EXPECT_EQ(con->GetHeight(), int(ScaleToScreenY(368)));
  EXPECT_EQ(Make(10)->GetHeight(), 128);
}

TEST_F(VConsoleTest, EnableAndPaintSwitches) {
  auto off = Make(5, 3000, "off.log", VConsole::PAINT);
  off->Printf("hidden %d\n", 1);
  EXPECT_STREQ(off->GetLastLine(), "");
  // Destroying the console closes its log, so the file is complete when it is read back.
  off.reset();
  const std::string offLog = testkit::ReadFile("data/dump/off.log");
  EXPECT_EQ(offLog.find("hidden"), std::string::npos) << "no log entry while disabled";

  auto noPaint = Make(5, 3000, "np.log", VConsole::ENABLED);
  // Slid out first, so the print has something to undo: on a painting console with auto-hide it
  // would slide the box back in, but without PAINT the text goes to the log alone.
  noPaint->SlideOut();
  noPaint->Printf("logged\n");
  EXPECT_STREQ(noPaint->GetLastLine(), "") << "no line stored";
  EXPECT_TRUE(noPaint->GetFlags() & VConsole::HIDDEN) << "auto-hide does not act";
  noPaint.reset();
  EXPECT_NE(testkit::ReadFile("data/dump/np.log").find("] logged\n"), std::string::npos);

  // PrintfAlways switches both on.
  auto always = Make(5, 0, "", 0);
  always->PrintfAlways("now %s", "shown");
  EXPECT_STREQ(always->GetLastLine(), "now shown");
  EXPECT_TRUE(always->IsEnabled());
}

TEST_F(VConsoleTest, LogHasItsHeaderTimeStampsAndClosingLine) {
  {
    // The inner scope ends the console before the file is read; its destructor writes the closing
    // line.
    auto con = Make(5, 0, "console.txt");
    ASSERT_TRUE(con->IsLogOpen());
    con->Print("first\n");
    con->Print("no newline");
  }
  const std::string log = testkit::ReadFile("data/dump/console.txt");
  // The stamps come from the real date and time, so they are matched by form. The log adds no
  // newline of its own: the closing line follows "no newline" directly.
  const std::regex form(
      "-- Console log started at \\d\\d-\\d\\d-\\d{4} \\(\\d\\d:\\d\\d:\\d\\d\\) --\n"
      "\\[\\d\\d:\\d\\d:\\d\\d\\] first\n"
      "\\[\\d\\d:\\d\\d:\\d\\d\\] no newline"
      "-- Closing log normally at \\d\\d-\\d\\d-\\d{4} \\(\\d\\d:\\d\\d:\\d\\d\\) --\n");
  EXPECT_TRUE(std::regex_match(log, form)) << log;

  ReportCapture reports;
  // With the directory gone the log can't be opened. The capture must exist before Make, because
  // the warning is given while the console is being built.
  std::filesystem::remove_all("data/dump");
  auto none = Make(5, 0, "gone.txt");
  EXPECT_FALSE(none->IsLogOpen());
  EXPECT_TRUE(reports.Warned("VConsole: failed to open log file"));
  none->Print("still shown");
  EXPECT_STREQ(none->GetLastLine(), "still shown");
}

TEST_F(VConsoleTest, LongTextsAreCutToTheirBuffers) {
  auto con = Make(5, 0, "long.txt");
  // Longer than both formatting buffers. The log is the place to measure them, since a screen line
  // would already be cut at 79.
  const std::string big(20000, 'q');
  con->Printf("%s", big.c_str());
  con->PrintfAlways("%s", big.c_str());
  con.reset();
  const std::string log = testkit::ReadFile("data/dump/long.txt");
  // Two entries: 10,239 and 1,023 characters.
  const size_t first = log.find("] q");
  ASSERT_NE(first, std::string::npos);
  const size_t end1 = log.find('[', first + 1);
  ASSERT_NE(end1, std::string::npos);
  // The text starts two characters after the "]" of its stamp and runs up to the "[" of the next
  // one, as the cut text has no newline. The filler letter 'q' can't be mistaken for either
  // bracket.
  EXPECT_EQ(end1 - (first + 2), 10239u);
  const size_t end2 = log.find("-- Closing", end1);
  EXPECT_EQ(end2 - (log.find("] ", end1) + 2), 1023u);
}

TEST_F(VConsoleTest, TextPrintedWhileTypingIsKeptAboveTheInputLine) {
  auto con = Make(4, 0, "typing.txt");
  con->StartInput(0);
  Type(con.get(), "ab");
  // The open input line keeps the bottom row, 3 of 0 to 3, and the report is inserted in row 2
  // above it.
  con->Printf("report\n");
  EXPECT_STREQ(con->GetLastLine(), "> ab");
  EXPECT_STREQ(con->GetLine(2), "report\n");
  con.reset();
  EXPECT_NE(testkit::ReadFile("data/dump/typing.txt").find("] report\n"), std::string::npos);
}

TEST_F(VConsoleTest, EditorTypesMovesDeletesAndLimitsTheLine) {
  auto con = Make();
  EXPECT_FALSE(con->HandleKey(Key('A'))) << "closed input line";
  con->StartInput(0);
  EXPECT_STREQ(con->GetLastLine(), "> ");
  // The prompt takes columns 0 and 1, so 2 is the leftmost cursor position.
  EXPECT_EQ(con->GetCursor(), 2);
  EXPECT_TRUE(con->HandleKey(Key('A')));
  EXPECT_TRUE(con->HandleKey(Key('C')));
  // Code 37 is left, 39 right, 8 backspace and 46 delete. The cursor goes from 4 to 3, B is
  // inserted there and moves it to 4, and the next left returns it to 3. Delete then removes the
  // "b" at the cursor, and backspace the "a" before it, leaving "> c" with the cursor at 2.
  EXPECT_TRUE(con->HandleKey(Key(37)));
  EXPECT_TRUE(con->HandleKey(Key('B')));
  EXPECT_STREQ(con->GetLastLine(), "> abc");
  EXPECT_TRUE(con->HandleKey(Key(37)));
  EXPECT_FALSE(con->HandleKey(Key(46))) << "delete is not consumed";
  EXPECT_STREQ(con->GetLastLine(), "> ac");
  EXPECT_TRUE(con->HandleKey(Key(8)));
  EXPECT_STREQ(con->GetLastLine(), "> c");
  EXPECT_FALSE(con->HandleKey(Key(37))) << "not left of the prompt";
  EXPECT_TRUE(con->HandleKey(Key(8))) << "backspace is consumed at the prompt too";
  EXPECT_TRUE(con->HandleKey(Key(39)));
  EXPECT_FALSE(con->HandleKey(Key(39))) << "not beyond the end";
  QEvent release = Key('X');
  release.type = QEvent::KEYRELEASE;
  EXPECT_FALSE(con->HandleKey(release));
  // 78 characters with the prompt, then nothing more goes in.
  for (int i = 0; i < 90; i++) con->HandleKey(Key('Z'));
  // The prompt and the "c" already take 3 places, so 75 of the 90 keys go in and the other 15
  // change nothing.
  EXPECT_EQ(std::string(con->GetLastLine()).size(), 78u);
  EXPECT_TRUE(con->HandleKey(Key('Z'))) << "a printable key is consumed even when the line is full";
  EXPECT_EQ(std::string(con->GetLastLine()).size(), 78u);
}

TEST_F(VConsoleTest, EnterRunsTheLineAndKeepsTwentyHistoryEntries) {
  VCommandWords::SetHandler("echo ", Record);
  auto con = Make();
  // Enter closes the input line, so it has to be opened again for each command.
  for (int i = 0; i < 22; i++) {
    con->StartInput(0);
    Type(con.get(), ("echo " + std::to_string(i)).c_str());
    con->HandleKey(Key(13));
    EXPECT_FALSE(con->IsInputActive());
  }
  ASSERT_EQ(g_calls.size(), 22u);
  EXPECT_EQ(g_calls[0], "echo |0|console");
  EXPECT_STREQ(con->GetHistory(0), "echo 21");
  // Index 0 is the newest entry, so index 19 is number 21 - 19 = 2; "echo 0" and "echo 1" have
  // dropped out.
  EXPECT_STREQ(con->GetHistory(19), "echo 2");
  // An empty line is neither run nor stored.
  con->StartInput(0);
  con->HandleKey(Key(13));
  EXPECT_EQ(g_calls.size(), 22u);
  EXPECT_STREQ(con->GetHistory(0), "echo 21");
}

TEST_F(VConsoleTest, ACancelledLineIsNeitherRunNorStored) {
  VCommandWords::SetHandler("echo ", Record);
  auto con = Make();
  con->StartInput(0);
  Type(con.get(), "echo gone");
  // Cancelling closes the line and resets the cursor but leaves the typed text in its row, prompt
  // included.
  con->CancelInput();
  EXPECT_FALSE(con->IsInputActive());
  EXPECT_EQ(con->GetCursor(), 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_STREQ(con->GetHistory(0), "");
  EXPECT_STREQ(con->GetLastLine(), "> echo gone") << "the line stays on screen";
  EXPECT_FALSE(con->HandleKey(Key('A'))) << "keys no longer reach the closed line";
  // The next line is typed and runs as usual.
  con->StartInput(0);
  Type(con.get(), "echo kept");
  con->HandleKey(Key(13));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], "echo |kept|console");
  EXPECT_STREQ(con->GetHistory(0), "echo kept");
}

TEST_F(VConsoleTest, UpAndDownBrowseTheHistory) {
  VCommandWords::SetHandler("echo ", Record);
  auto con = Make();
  // Up on an empty history keeps the typed text; down while not browsing
  // clears it.
  con->StartInput(0);
  Type(con.get(), "xy");
  EXPECT_FALSE(con->HandleKey(Key(38)));
  EXPECT_STREQ(con->GetLastLine(), "> xy");
  con->HandleKey(Key(40));
  EXPECT_STREQ(con->GetLastLine(), "> ");
  EXPECT_EQ(con->GetCursor(), 2);
  // Each round ends by opening a new line, so browsing below starts from an empty prompt with
  // "two" as the newest entry.
  for (const char* t : {"one", "two"}) {
    Type(con.get(), t);
    con->HandleKey(Key(13));
    con->StartInput(0);
  }
  con->HandleKey(Key(38));
  EXPECT_STREQ(con->GetLastLine(), "> two");
  EXPECT_EQ(con->GetCursor(), 5);
  con->HandleKey(Key(38));
  EXPECT_STREQ(con->GetLastLine(), "> one");
  // The position must not move when the next older entry is empty. Had it moved, the following
  // down would show "one" again instead of "two".
  con->HandleKey(Key(38));
  EXPECT_STREQ(con->GetLastLine(), "> one") << "an empty entry changes nothing";
  con->HandleKey(Key(40));
  EXPECT_STREQ(con->GetLastLine(), "> two");
  con->HandleKey(Key(40));
  EXPECT_STREQ(con->GetLastLine(), "> ");
}

TEST_F(VConsoleTest, ChatWithoutSessionIsReportedNotSent) {
  auto con = Make();
  // Mode 1 opens a chat line, marked by the "? " prompt; mode 0 opens a command line with "> ".
  con->StartInput(1);
  EXPECT_STREQ(con->GetLastLine(), "? ");
  Type(con.get(), "hi");
  con->HandleKey(Key(13));
  EXPECT_STREQ(con->GetLastLine(), "VConsole: no multiplayer session; chat line not sent\n");
  // Static, so the lambda can write to it without a capture.
  static std::string sent;
  VConsole::SetChatSender([](const char* t) { sent = t; });
  con->StartInput(1);
  Type(con.get(), "yo");
  con->HandleKey(Key(13));
  // The sender belongs to the class, not to this console, so it would otherwise stay set for later
  // tests.
  VConsole::SetChatSender(nullptr);
  EXPECT_EQ(sent, "yo");
  EXPECT_STREQ(con->GetHistory(0), "") << "chat lines are no commands";
}

TEST_F(VConsoleTest, AHiddenBoxSlidesInWhenItsLineOpens) {
  auto con = Make(10, 0);
  con->Print("before");
  // Hide jumps straight to the limit, while SlideOut and auto-hide move the box there over time.
  con->Hide();
  EXPECT_TRUE(con->GetFlags() & VConsole::HIDDEN);
  EXPECT_FALSE(con->GetFlags() & (VConsole::SLIDING_OUT | VConsole::SLIDING_IN));
  EXPECT_EQ(con->GetTop(), VConsole::SLIDE_LIMIT);
  // Without auto-hide a print leaves it hidden; the input line brings it in.
  con->Print("unseen");
  EXPECT_TRUE(con->GetFlags() & VConsole::HIDDEN);
  con->StartInput(0);
  EXPECT_TRUE(con->GetFlags() & VConsole::SLIDING_IN);
  // More than enough: from 760 down to 200 is 560 units, or 112 ms at 5 units per ms.
  g_now += 1000;
  con->UpdateSlide();
  EXPECT_FALSE(con->GetFlags() & (VConsole::HIDDEN | VConsole::SLIDING_IN));
  EXPECT_EQ(con->GetTop(), 200);
}

TEST_F(VConsoleTest, AutoHideSlidesOutAndAPrintSlidesItBackIn) {
  auto con = Make(10, 3000);
  con->Print("hello");
  g_now += 3000;
  con->UpdateSlide();
  EXPECT_FALSE(con->GetFlags() & VConsole::HIDDEN) << "not before 3 s have passed";
  // The delay must be exceeded, not just reached: 3000 ms keeps the box, 3001 ms starts the slide.
  // HIDDEN is set as soon as the slide begins, not when it ends.
  g_now += 1;
  con->UpdateSlide();
  EXPECT_TRUE(con->GetFlags() & VConsole::HIDDEN);
  EXPECT_TRUE(con->GetFlags() & VConsole::SLIDING_OUT);
  // Sliding out runs at half a unit per ms: 200 + 400 / 2 = 400. After 761 ms more it would be at
  // 780, past the limit of 760, so the slide ends.
  g_now += 400;
  con->UpdateSlide();
  EXPECT_EQ(con->GetTop(), 400);
  g_now += 761;
  con->UpdateSlide();
  EXPECT_FALSE(con->GetFlags() & VConsole::SLIDING_OUT);
  EXPECT_TRUE(con->GetFlags() & VConsole::HIDDEN);
  // A print slides it in from 760 at 5 units per ms.
  con->Print("again");
  EXPECT_TRUE(con->GetFlags() & VConsole::SLIDING_IN);
  g_now += 100;
  con->UpdateSlide();
  EXPECT_EQ(con->GetTop(), 260);
  // 120 ms at 5 units would reach 760 - 600 = 160; the box stops at its own top of 200.
  g_now += 20;
  con->UpdateSlide();
  EXPECT_EQ(con->GetTop(), 200);
  EXPECT_EQ(con->GetFlags() & (VConsole::HIDDEN | VConsole::SLIDING_IN), 0u);
  // The input line keeps it shown.
  con->StartInput(0);
  // Far beyond the 3000 ms delay, yet an open input line holds auto-hide back.
  g_now += 10000;
  con->UpdateSlide();
  EXPECT_FALSE(con->GetFlags() & VConsole::HIDDEN);
}

TEST_F(VConsoleTest, QueriesAreAnsweredExactly) {
  qstring reply;
  // AnswerQuery is static and needs no console. The comparison is exact, so a trailing newline or
  // other letter case gets no answer.
  EXPECT_TRUE(VConsole::AnswerQuery("ping", &reply));
  EXPECT_STREQ(reply.cstr(), "ping ok");
  EXPECT_FALSE(VConsole::AnswerQuery("ping\n", &reply));
  EXPECT_FALSE(VConsole::AnswerQuery("PING", &reply));
  EXPECT_FALSE(VConsole::AnswerQuery("", &reply));
  ASSERT_TRUE(VConsole::AnswerQuery("info", &reply));
  EXPECT_TRUE(std::regex_match(std::string(reply.cstr()),
                               std::regex("info vorta version 0\\.8\\.27 [A-Z][a-z]{2} \\d\\d \\d{4} "
                                          "\\d\\d:\\d\\d:\\d\\d")))
      << reply.cstr();
}

TEST_F(VConsoleTest, OnlyLoopbackAndTheAllowListMaySend) {
  ReportCapture reports;
  VConsoleNetSettings net;
  net.open = false;
  // Commas and spaces both separate entries. One that can't be read is reported and skipped, and
  // the addresses around it still count.
  net.allow = "10.0.0.7, 192.168.1.20 nohost";
  VConsole con(0, 200, 480, 200, 10, 0, "", 26000, 26002, "", VConsole::ENABLED, net);
  EXPECT_TRUE(reports.Warned("'nohost' is no dotted address"));
  struct {
    const char* ip;
    bool allowed;
  } cases[] = {{"127.0.0.1", true}, {"127.1.2.3", true},    {"10.0.0.7", true},
               {"10.0.0.8", false}, {"192.168.1.20", true}, {"8.8.8.8", false}};
  for (const auto& c : cases) {
    QNAddress a;
    ASSERT_TRUE(a.GetByName(c.ip));
    EXPECT_EQ(con.IsAllowed(a), c.allowed) << c.ip;
  }
  EXPECT_EQ(con.GetCommandPort(), 0) << "ports stay closed";
  EXPECT_EQ(con.GetPingPort(), 0);
}

TEST_F(VConsoleTest, TheManagerBuildsItAndItsPrintsReachIt) {
  // The settings file and the console maker must both be in place before Create, which builds the
  // console from them.
  testkit::WriteFile("vorta.ini", "console\n{\n  maxline=4\n  logfile=mgr.txt\n}\n");
  InstallEngineConsole(false);
  {
    VManager manager(0);
    ASSERT_TRUE(manager.Create());
    auto* con = static_cast<VConsole*>(manager.GetSlot(VManager::SLOT_CONSOLE).object);
    ASSERT_NE(con, nullptr);
    EXPECT_EQ(VConsole::Current(), con);
    EXPECT_EQ(con->GetLineCount(), 4);
    EXPECT_EQ(con->GetCommandPort(), 0) << "the editor's console has no ports";
    EXPECT_EQ(con->GetPingPort(), 0);
    manager.ConsolePrint("from the engine\n");
    EXPECT_STREQ(con->GetLastLine(), "from the engine\n");
    // Command output finds the console by itself, without going through the manager.
    CommandPrintf("%s", "from a command");
    EXPECT_STREQ(con->GetLastLine(), "from a command");
    EXPECT_FALSE(manager.PollConsole());
  }
  // The maker is kept outside the manager object, so it is cleared by hand. The scope above has
  // already destroyed the manager and its console, which resets Current and finishes the log read
  // below.
  VManager::SetConsoleMaker(nullptr);
  EXPECT_EQ(VConsole::Current(), nullptr);
  const std::string log = testkit::ReadFile("data/dump/mgr.txt");
  EXPECT_NE(log.find("] from the engine\n"), std::string::npos);
  EXPECT_NE(log.find("-- Closing log normally"), std::string::npos);
}
