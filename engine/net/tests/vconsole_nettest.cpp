// The console's network ports on 127.0.0.1 with free ports: command
// datagrams run as network lines (one per Poll, UDP first), printed text
// reaches only the output host, the ping/info thread answers while the main
// thread is busy, a busy ping port is reported and survived, and the ENet
// console server carries printed text out and command lines in. Every wait
// is bounded.
#include <engine/net/vconsole.h>

#include "support/freeport.h"

#include <engine/session/enginehelpers.h>
#include <engine/session/vcommandwords.h>
#include <testkit/loopbackudp.h>
#include <testkit/reportcapture.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> g_calls;
void Record(const VCommandCall& call) {
  g_calls.push_back(std::string(call.word->text) + "|" + call.args + "|" +
                    VCommandWords::SourceName(call.source));
}

using LoopUdp = testkit::LoopbackUdp;

class VConsoleNet : public ::testing::Test {
 protected:
  void SetUp() override {
    qnInit();
    SetScreenScaleWindow(800, 600);
    g_calls.clear();
    VCommandWords::ResetDefaults();
    VCommandWords::SetHandler("echo ", Record);
    port = FreeUdpPort();
    portMT = FreeUdpPort();
  }
  void TearDown() override {
    VCommandWords::ResetDefaults();
    ResetScreenScale();
  }
  std::unique_ptr<VConsole> Make(const char* host = "", const char* allow = "") {
    VConsoleNetSettings net;
    net.allow = allow;
    return std::make_unique<VConsole>(0, 200, 480, 200, 10, 0, host, port, portMT, "",
                                      VConsole::ENABLED | VConsole::PAINT, net);
  }
  // Polls until a command ran (at most 3 s).
  static bool PollUntilRun(VConsole* c, qstring* cmd = nullptr) {
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
      if (c->Poll(cmd)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  int port = 0, portMT = 0;
};

}  // namespace

TEST_F(VConsoleNet, CommandDatagramsRunAsNetworkLinesOnePerPoll) {
  VCommandWords::SetSources("echo ", VCMD_FROM_ALL);
  auto con = Make();
  ASSERT_EQ(con->GetCommandPort(), port);
  LoopUdp peer;
  peer.Send(port, "echo one");
  peer.Send(port, "echo two");
  qstring cmd;
  ASSERT_TRUE(PollUntilRun(con.get(), &cmd));
  EXPECT_STREQ(cmd.cstr(), "echo one");
  ASSERT_EQ(g_calls.size(), 1u) << "one command a poll";
  EXPECT_EQ(g_calls[0], "echo |one|network");
  ASSERT_TRUE(PollUntilRun(con.get()));
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_FALSE(con->Poll());
}

TEST_F(VConsoleNet, NetworkLinesReachOnlyTheWordsOpenToThem) {
  VCommandWords::SetHandler("ini ", Record);
  auto con = Make();
  LoopUdp peer;
  peer.Send(port, "ini a.b 1");
  ASSERT_TRUE(PollUntilRun(con.get()));
  EXPECT_TRUE(g_calls.empty()) << "ini is not open to network peers";
  // "ping" is: it answers on the network output, to the sender.
  peer.Send(port, "ping");
  ASSERT_TRUE(PollUntilRun(con.get()));
  std::string got;
  bool pinged = false;
  for (int i = 0; i < 10 && peer.Recv(&got, 1000); i++)
    if (got == "ping\n") pinged = true;
  EXPECT_TRUE(pinged);
}

TEST_F(VConsoleNet, PathsSettingsMotionAndSafetyWordsAreClosedToPeers) {
  // The table as a running program has it: the defaults, every command
  // family's masks (installed by ResetDefaults) and the console's own words.
  VCommandWords::ResetDefaults();
  InstallConsoleWords();
  const uint32_t net = VCommandSourceBit(VCMD_NETWORK);
  for (const char* w : {"ini ", "run ", "recover motion", "motion park", "safety ", "compile", "exit",
                        "console enable", "console disable"}) {
    SCOPED_TRACE(w);
    // Every entry of the word, in every pass; a word missing from the
    // table is a fault of this list, not a pass.
    int entries = 0;
    for (int i = 0; i < VCommandWords::Count(); i++) {
      const VCommandWord& word = VCommandWords::Get(i);
      if (std::string(word.text) != w) continue;
      entries++;
      EXPECT_EQ(word.sources & net, 0u) << "pass " << word.pass;
    }
    EXPECT_GT(entries, 0) << "no such word";
  }
  ASSERT_NE(VCommandWords::Find("ping"), nullptr);
  EXPECT_NE(VCommandWords::Find("ping")->sources & net, 0u);
}

TEST_F(VConsoleNet, PrintedTextGoesToTheFirstAllowedSenderOnly) {
  VCommandWords::SetSources("echo ", VCMD_FROM_ALL);
  auto con = Make();
  LoopUdp first, second;
  con->Printf("before anyone\n");
  std::string got;
  EXPECT_FALSE(first.Recv(&got, 100)) << "no output host yet";
  first.Send(port, "echo a");
  ASSERT_TRUE(PollUntilRun(con.get()));
  second.Send(port, "echo b");
  ASSERT_TRUE(PollUntilRun(con.get()));
  con->Printf("printed %d\n", 7);
  ASSERT_TRUE(first.Recv(&got, 2000));
  EXPECT_EQ(got, "printed 7\n");
  EXPECT_FALSE(second.Recv(&got, 100)) << "a later sender does not take the output";
  // The edited input line goes out too.
  con->StartInput(0);
  ASSERT_TRUE(first.Recv(&got, 2000));
  EXPECT_EQ(got, "> ");
}

TEST_F(VConsoleNet, AConfiguredHostReceivesFromTheStart) {
  LoopUdp out, other;
  const std::string host = "127.0.0.1:" + std::to_string(out.port);
  auto con = Make(host.c_str());
  con->Printf("hello\n");
  std::string got;
  ASSERT_TRUE(out.Recv(&got, 2000));
  EXPECT_EQ(got, "hello\n");
  other.Send(port, "ping");
  ASSERT_TRUE(PollUntilRun(con.get()));
  ASSERT_TRUE(out.Recv(&got, 2000));
  EXPECT_EQ(got, "ping\n");
  EXPECT_FALSE(other.Recv(&got, 100));
}

TEST_F(VConsoleNet, TheOwnCommandPortIsNoOutputHost) {
  ReportCapture reports;
  const std::string host = "127.0.0.1:" + std::to_string(port);
  auto con = Make(host.c_str());
  EXPECT_TRUE(reports.Erred("is the console's own command port"));
  EXPECT_FALSE(con->HasOutputHost());
  con->Printf("no loop\n");
  EXPECT_FALSE(con->Poll()) << "the printed line did not come back as a command";
}

namespace {

// The machine's first IPv4 address that is not loopback ("" when it has
// none). A socket bound to it reaches 127.0.0.1 through the loopback
// interface, with that address as the sender.
std::string OwnNonLoopbackAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text))) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

bool DebugHas(const ReportCapture& r, const std::string& part) {
  for (const std::string& d : r.Debug())
    if (d.find(part) != std::string::npos) return true;
  return false;
}

// A datagram to 127.0.0.1:port from a socket bound to `from`.
bool SendFrom(const std::string& from, int port, const std::string& text) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(uint16_t(port));
  ok = ok && ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) ==
                 ssize_t(text.size());
  ::close(fd);
  return ok;
}

}  // namespace

TEST_F(VConsoleNet, SendersOutsideTheAllowListAreRefused) {
  const std::string own = OwnNonLoopbackAddress();
  if (own.empty()) GTEST_SKIP() << "this machine has no address besides loopback";
  VCommandWords::SetSources("echo ", VCMD_FROM_ALL);
  struct Case {
    std::string allow;
    bool taken;
  } const cases[] = {{"10.1.2.3", false}, {"10.1.2.3, " + own, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allow);
    g_calls.clear();
    ReportCapture reports;
    auto con = Make("", c.allow.c_str());
    // A real datagram whose sender is the machine's own outside address.
    ASSERT_TRUE(SendFrom(own, port, "echo from outside"));
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end && g_calls.empty() && !reports.Warned("not in console.allow")) {
      con->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(g_calls.size(), c.taken ? 1u : 0u);
    EXPECT_EQ(reports.Warned("command from " + own + " refused (not loopback, not in console.allow)"),
              !c.taken);
    // The ping thread keeps to the same list (its lines come out on the
    // main thread's poll).
    ASSERT_TRUE(SendFrom(own, portMT, "ping"));
    const std::string refused = "query from " + own + " refused", taken = "in 4 bytes (ping)";
    const auto end2 = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end2 && !DebugHas(reports, refused) && !DebugHas(reports, taken)) {
      con->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(DebugHas(reports, taken), c.taken);
    EXPECT_EQ(DebugHas(reports, refused), !c.taken);
  }
}

TEST_F(VConsoleNet, ThePingThreadReadsLongDatagramsWholeAndReportsOnlyThroughThePoll) {
  ReportCapture reports;
  auto con = Make();
  LoopUdp q;
  // Longer than the old 4 KB buffer, and the longest a datagram can be.
  q.Send(portMT, std::string(5000, 'x'));
  q.Send(portMT, std::string(65507, 'y'));
  q.Send(portMT, "ping");
  std::string got;
  ASSERT_TRUE(q.Recv(&got, 3000));
  EXPECT_EQ(got, "ping ok");
  // Nothing of the thread reached the reporters before the main thread
  // polled: not the socket layer, not the thread's own lines.
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  EXPECT_FALSE(DebugHas(reports, "ProcSocketMT"));
  con->Poll();
  EXPECT_TRUE(DebugHas(reports, "ProcSocketMT(): 5000 bytes are no query"));
  EXPECT_TRUE(DebugHas(reports, "ProcSocketMT(): 65507 bytes are no query"));
  EXPECT_TRUE(DebugHas(reports, "ProcSocketMT(): in 4 bytes (ping)"));
}

TEST_F(VConsoleNet, ThePingPortAnswersWhileTheMainThreadIsBusy) {
  auto con = Make();
  ASSERT_EQ(con->GetPingPort(), portMT);
  LoopUdp q;
  std::string got;
  // The main thread never polls here.
  q.Send(portMT, "ping");
  ASSERT_TRUE(q.Recv(&got, 3000));
  EXPECT_EQ(got, "ping ok");
  q.Send(portMT, "ping\n");
  q.Send(portMT, "PING");
  EXPECT_FALSE(q.Recv(&got, 400));
  q.Send(portMT, "info");
  ASSERT_TRUE(q.Recv(&got, 3000));
  EXPECT_EQ(got.rfind("info vorta version 0.8.27 ", 0), 0u) << got;
  // The thread's reports come out on the main thread's poll.
  ReportCapture reports;
  con->Poll();
  bool seen = false;
  for (const std::string& d : reports.Debug())
    seen = seen || d.find("ProcSocketMT(): in 4 bytes (ping)") != d.npos;
  EXPECT_TRUE(seen);
}

TEST_F(VConsoleNet, ABusyPingPortIsReportedAndTheConsoleGoesOn) {
  LoopUdp busy;
  portMT = busy.port;
  VCommandWords::SetSources("echo ", VCMD_FROM_ALL);
  ReportCapture reports;
  auto con = Make();
  EXPECT_TRUE(reports.Erred("can't open UDP network socket (MT) at port"));
  EXPECT_EQ(con->GetPingPort(), 0);
  LoopUdp peer;
  peer.Send(port, "echo still");
  ASSERT_TRUE(PollUntilRun(con.get()));
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(VConsoleNet, TheConsoleServerCarriesPrintsOutAndCommandsIn) {
  VCommandWords::SetSources("echo ", VCMD_FROM_ALL);
  auto con = Make();
  const int serverPort = FreeUdpPort();
  con->AddNetworkServer(serverPort);
  ASSERT_NE(con->GetServer(), nullptr);
  {
    ReportCapture reports;
    con->AddNetworkServer(serverPort + 1);
    EXPECT_TRUE(reports.Erred("server already exists"));
    EXPECT_EQ(con->GetServerPort(), serverPort) << "the first one stays";
  }
  QNClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", serverPort));
  std::vector<std::string> texts;
  auto pump = [&](const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
      if (done()) return true;
      con->Poll();
      while (QNMessage* m = client.Receive()) {
        m->Rewind(true);
        qstring s;
        m->GetString(s);
        texts.push_back(s.cstr());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  ASSERT_TRUE(pump([&] { return client.IsConnected() && con->GetServer()->GetClientCount() == 1; }));
  con->Printf("to the client\n");
  ASSERT_TRUE(pump([&] { return !texts.empty(); }));
  EXPECT_EQ(texts[0], "to the client\n");

  // A text longer than one message arrives in pieces, whole and in order,
  // with no report.
  texts.clear();
  ReportCapture reports;
  std::string longText;
  for (int i = 0; longText.size() < 5000; i++) longText += std::to_string(i) + ",";
  con->Printf("%s", longText.c_str());
  std::string joined;
  ASSERT_TRUE(pump([&] {
    joined.clear();
    for (const auto& t : texts) joined += t;
    return joined.size() >= longText.size();
  }));
  EXPECT_EQ(joined, longText);
  EXPECT_GE(texts.size(), 3u);
  EXPECT_TRUE(reports.Errors().empty());

  // A message of the client runs as a command.
  QNMessage msg;
  msg.Reset(true);
  msg.SetReliable();
  msg.AddString("echo from client");
  ASSERT_TRUE(client.Send(&msg));
  client.Flush();
  ASSERT_TRUE(pump([&] { return !g_calls.empty(); }));
  EXPECT_EQ(g_calls[0], "echo |from client|network");
  client.Disconnect();
}
