// The dash link over 127.0.0.1: a client's datagram arrives whole at the
// server, other sizes, magics and versions are reported and dropped, and
// only this machine or listed senders are heard.
#include <engine/input/vdashlinkclient.h>
#include <engine/input/vdashlinkpacket.h>
#include <engine/input/vdashlinkserver.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <tessel/qinfo.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include "support/loopbackudp.h"

namespace {
// A UDP port the system hands out for 127.0.0.1, closed again.
int FreePort() {
  // The temporary socket holder lives until the end of the full expression, so PortOf reads the
  // port while it is still bound, and the port is free for the caller once this returns.
  return standin::PortOf(standin::BoundSocket("127.0.0.1", 0).get());
}

// Receives until a datagram is taken or 2 s pass.
bool ReceiveWait(VDashLinkServer& server, uint8_t* out) {
  // Receive answers at once when nothing is waiting, so it is polled. The steady clock keeps the 2
  // s limit independent of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) {
    if (server.Receive(out)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Gives the address in the form QNAddress holds it, which is the form Accept takes for the sender.
uint32_t Ip(const char* dotted) {
  QNAddress a;
  a.GetByName(dotted);
  return a.GetIP();
}
}  // namespace

TEST(VDashLinkClientNet, DatagramsArriveWholeAndBadOnesAreDropped) {
  const int port = FreePort();
  ASSERT_NE(port, 0);
  ReportCapture rc;
  VDashLinkServer server(port);
  ASSERT_TRUE(server.IsOpen());
  VDashLinkClient client("127.0.0.1", port);
  ASSERT_TRUE(client.IsOpen());
  VDashLinkPacket p;
  p.FillTestPattern(777);
  VDashLinkPacket::SetName(p.carFolder, "gt");
  // The packet is encoded a second time here, apart from the client, so the bytes that arrive can
  // be compared with a known copy.
  uint8_t sent[VDashLinkPacket::BYTES];
  p.Encode(sent);
  ASSERT_TRUE(client.Send(p));
  uint8_t got[VDashLinkPacket::BYTES] = {};
  ASSERT_TRUE(ReceiveWait(server, got));
  EXPECT_EQ(std::memcmp(got, sent, sizeof(sent)), 0);

  QNSocket raw;
  // This plain socket sends from the same machine, so the sender check lets it through and only
  // the size, magic and version checks can refuse its datagrams.
  ASSERT_TRUE(raw.Open(port, QNSocket::UDP, 0, "127.0.0.1"));
  const std::vector<uint8_t> small(100, 1);
  raw.Write(small.data(), int(small.size()));
  uint8_t wrong[VDashLinkPacket::BYTES];
  std::memcpy(wrong, sent, sizeof(wrong));
  // The version is a little-endian 32-bit value at offset 4. 4100 is 0x1004, so changing its low
  // byte from 4 to 5 gives 0x1005, which is 4101, while size and magic stay right.
  wrong[4] = 5;  // version 4101
  raw.Write(wrong, sizeof(wrong));
  // A good packet follows the two bad ones, so taking it shows that a dropped datagram does not
  // block those queued behind it.
  ASSERT_TRUE(client.Send(p));
  ASSERT_TRUE(ReceiveWait(server, got));
  EXPECT_EQ(std::memcmp(got, sent, sizeof(sent)), 0);
  EXPECT_TRUE(rc.Warned("VDashLinkServer:Receive(); unsupported #bytes in packet (n=100, expected 164)"));
  EXPECT_TRUE(rc.Warned("VDashLinkServer:Receive(); not a live-data packet (magic or version); dropped"));
  // Nothing is left in the queue: the bad datagrams were consumed when they were reported.
  EXPECT_FALSE(server.Receive(got));
}

TEST(VDashLinkClientNet, OnlyThisMachineOrListedSendersAreHeard) {
  ReportCapture rc;
  uint8_t packet[VDashLinkPacket::BYTES];
  VDashLinkPacket().Encode(packet);
  VDashLinkServer local(0);  // 127.0.0.1 by default
  // Accept is handed the sender's address directly, so foreign senders can be tried without any
  // network traffic.
  EXPECT_TRUE(local.Accept(packet, sizeof(packet), Ip("127.0.0.1")));
  EXPECT_FALSE(local.Accept(packet, sizeof(packet), Ip("10.1.2.3")));
  EXPECT_TRUE(rc.Warned("datagram from 10.1.2.3, not a listed sender; dropped"));
  // Bound to every address: listed senders only.
  VDashLinkServer open(0, "0.0.0.0", "10.1.2.3, 10.1.2.4");
  // The second entry is matched although a blank follows the comma in the list.
  EXPECT_TRUE(open.Accept(packet, sizeof(packet), Ip("10.1.2.4")));
  EXPECT_FALSE(open.Accept(packet, sizeof(packet), Ip("10.1.2.5")));
  // A sender list replaces the loopback default, so this machine is refused too unless it is
  // listed.
  EXPECT_FALSE(open.Accept(packet, sizeof(packet), Ip("127.0.0.1")));
  VDashLinkServer none(0, "0.0.0.0", "");
  EXPECT_TRUE(rc.Warned("with no senders listed (dashlink.senders); nothing is taken"));
  // An empty list on an open address means nobody, not everybody.
  EXPECT_FALSE(none.Accept(packet, sizeof(packet), Ip("10.1.2.3")));
  // The program-wide settings.
  QInfo settings("");
  const char* text = "dashlink\n{\n  bind=0.0.0.0\n  senders=10.9.9.9\n}\n";
  settings.ReadText(text, std::strlen(text));
  // These settings must be loaded before the server is made, because a server given just a port
  // takes its address and senders from them.
  VDashLinkServer::LoadSettings(&settings);
  VDashLinkServer configured(0);
  EXPECT_TRUE(configured.Accept(packet, sizeof(packet), Ip("10.9.9.9")));
  EXPECT_FALSE(configured.Accept(packet, sizeof(packet), Ip("127.0.0.1")));
  // The settings are program-wide while the QInfo is local, so they are reset before it goes out
  // of scope and before other tests make servers.
  VDashLinkServer::LoadSettings(nullptr);
}

TEST(VDashLinkClientNet, AHostThatDoesNotResolveSendsNothing) {
  ReportCapture rc;
  // The .invalid top-level domain is reserved and never resolves in public DNS, so the lookup
  // fails whatever network the test runs on.
  VDashLinkClient client("no-such-host.invalid", 9);
  EXPECT_FALSE(client.IsOpen());
  EXPECT_FALSE(client.Send(VDashLinkPacket()));
  EXPECT_TRUE(rc.Erred("VDashLinkClient: host 'no-such-host.invalid' unknown; nothing is sent"));
}

TEST(VDashLinkClientNet, APortInUseIsReportedAndReceivesNothing) {
  const int port = FreePort();
  ASSERT_NE(port, 0);
  VDashLinkServer first(port);
  ASSERT_TRUE(first.IsOpen());
  ReportCapture rc;
  // The first server is still in scope and holds the port, which is what makes this bind fail.
  VDashLinkServer second(port);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(rc.Erred("VDashLinkServer: Can't open UDP socket at port " + std::to_string(port)));
  uint8_t got[VDashLinkPacket::BYTES];
  EXPECT_FALSE(second.Receive(got));
}
