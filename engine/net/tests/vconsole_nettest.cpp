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
  VCommandWords::ResetDefaults();
  for (const char* w : {"ini ", "run ", "recover motion", "motion park", "safety ", "compile", "exit"}) {
    const VCommandWord* word = VCommandWords::Find(w);
    if (!word) continue;  // a word this table does not have reaches nothing
    EXPECT_EQ(word->sources & VCommandSourceBit(VCMD_NETWORK), 0u) << w;
  }
  ASSERT_NE(VCommandWords::Find("ping"), nullptr);
  EXPECT_NE(VCommandWords::Find("ping")->sources & VCommandSourceBit(VCMD_NETWORK), 0u);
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

TEST_F(VConsoleNet, SendersOutsideTheAllowListAreRefused) {
  // Loopback is always allowed; a console bound to 127.0.0.1 sees no
  // other sender, so the refusal is shown through the allow check of a
  // console that lets nobody else in.
  auto con = Make("", "10.1.2.3");
  QNAddress a;
  ASSERT_TRUE(a.GetByName("10.1.2.4"));
  EXPECT_FALSE(con->IsAllowed(a));
  ASSERT_TRUE(a.GetByName("10.1.2.3"));
  EXPECT_TRUE(con->IsAllowed(a));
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
