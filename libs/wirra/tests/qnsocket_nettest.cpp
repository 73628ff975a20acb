// Sockets, the UDP channel, the UDP client and Wake-on-LAN on 127.0.0.1.
// Nothing here is sent to a broadcast address: the wake target is pointed at
// a loopback port.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <wirra/qnchannel.h>
#include <wirra/qnet.h>
#include <wirra/qnmac.h>
#include <wirra/qnmessage.h>
#include <wirra/qnsocket.h>
#include <wirra/qnudpclient.h>
#include <wirra/qnwake.h>

#include "qnprivate.h"

#include <testkit/reportcapture.h>
#include "support/freeport.h"

namespace {

using Clock = std::chrono::steady_clock;

// A UDP socket bound to 127.0.0.1 at a port the system picks.
struct LoopbackReceiver {
  QNSocket sock;
  // Stays 0 if any step of the constructor fails, which is why tests check it before use.
  int port = 0;
  LoopbackReceiver() {
    // Open is told not to bind, because the explicit Bind below ties the socket to loopback rather
    // than to every interface.
    if (!sock.Open(0, QNSocket::UDP, QNSocket::FLAG_NOBIND)) return;
    QNAddress a;
    a.Set(QNAddress::FAMILY_INET, INADDR_LOOPBACK, 0);
    if (sock.Bind(a.GetRecord()) != 0) return;
    // ReadWait depends on this: a blocking Read would never return to check the deadline.
    sock.SetNonBlocking(true);
    QNAddress local;
    // The socket was bound to port 0, so the real number is known only after Bind and has to be
    // read back.
    if (sock.GetLocalAddress(&local)) port = local.GetPort();
  }
  // Reads one datagram, waiting at most ms (generous: loopback delivers at
  // once, and the wait ends with the first datagram).
  int ReadWait(void* buf, int size, QNAddress* from = nullptr, int ms = 10000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
      int n = sock.Read(buf, size, from);
      // Anything but 0 ends the wait, so an error comes back at once as a negative number instead
      // of using up the time.
      if (n != 0) return n;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // 0 tells the caller that the time ran out with nothing received.
    return 0;
  }
};

// Fills the caller's address and returns the same pointer, so it can stand inside a Write call and
// the address can be used again afterwards.
QNAddress* Loopback(QNAddress* a, int port) {
  a->GetByName("127.0.0.1");
  a->SetPort(port);
  return a;
}

TEST(QNSocketNet, DatagramsGoBothWaysAndAnEmptyNonBlockingReadGivesZero) {
  LoopbackReceiver rx;
  ASSERT_NE(rx.port, 0);
  char buf[64];
  EXPECT_EQ(rx.sock.Read(buf, sizeof(buf)), 0) << "nothing waiting is not an error";
  EXPECT_EQ(rx.sock.GetPendingBytes(), 0);

  QNSocket tx;
  ASSERT_TRUE(tx.Open(rx.port, QNSocket::UDP, QNSocket::FLAG_NOBIND, "127.0.0.1"));
  QNAddress dest;
  EXPECT_EQ(tx.Write("ping", 4, Loopback(&dest, rx.port)), 4);
  QNAddress from;
  EXPECT_EQ(rx.ReadWait(buf, sizeof(buf), &from), 4);
  EXPECT_EQ(std::memcmp(buf, "ping", 4), 0);
  EXPECT_STREQ(from.ToString(), "127.0.0.1");
  // The sender was never bound, so the system gives it a port at its first send; the receiver must
  // see that port.
  EXPECT_NE(from.GetPort(), 0);

  EXPECT_EQ(tx.Write("x", -1, &dest), 0) << "a negative length sends nothing";
  // The result is the length of one datagram, 2, and not the total of 6 bytes. The loop below
  // counts the three copies.
  EXPECT_EQ(tx.WriteRepeated("ab", 2, &dest, 3), 2);
  int got = 0;
  while (got < 3 && rx.ReadWait(buf, sizeof(buf)) == 2) got++;
  EXPECT_EQ(got, 3);
}

TEST(QNSocketNet, DatagramLongerThanTheBufferIsRefusedAndLost) {
  // A read takes any datagram (up to 64 KB) whole into a buffer that holds
  // it; one longer than the buffer is refused and lost, reported unless the
  // socket is quiet (its caller reports).
  struct Case {
    int buffer;
    bool quiet;
    int result;
  } const cases[] = {{8000, false, 5000}, {65536, false, 5000}, {4000, false, -1}, {4000, true, -1}};
  // Each case sends the same 5000 bytes; only the buffer size and the quiet flag change. Buffers
  // of 8000 and 65536 take them whole, one of 4000 gives -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.buffer) + (c.quiet ? " quiet" : ""));
    ReportCapture reports;
    LoopbackReceiver rx;
    rx.sock.SetQuiet(c.quiet);
    QNSocket tx;
    ASSERT_TRUE(tx.Open(rx.port, QNSocket::UDP, QNSocket::FLAG_NOBIND, "127.0.0.1"));
    std::vector<char> big(5000, 'b');
    QNAddress dest;
    ASSERT_EQ(tx.Write(big.data(), int(big.size()), Loopback(&dest, rx.port)), 5000);
    std::vector<char> buf(size_t(c.buffer));
    EXPECT_EQ(rx.ReadWait(buf.data(), int(buf.size())), c.result);
    // A report is due only when the read failed and the socket isn't quiet, so the two successful
    // cases must stay silent as well.
    EXPECT_EQ(reports.Reported("too long"), c.result < 0 && !c.quiet) << reports.All();
    if (c.result < 0 && c.quiet) {
      // With no report, the last error is where the caller of a quiet socket finds the cause.
      EXPECT_EQ(qnGetLastError(), 10040);
    }
    char small[8];
    // If the unread part had been kept, this read would return bytes or an error instead of 0.
    EXPECT_EQ(rx.sock.Read(small, sizeof(small)), 0) << "the datagram is gone";
  }
}

TEST(QNSocketNet, ReadMessageFillsTheMessageAndItsSender) {
  LoopbackReceiver rx;
  QNSocket tx;
  ASSERT_TRUE(tx.Open(rx.port, QNSocket::UDP, QNSocket::FLAG_NOBIND, "127.0.0.1"));
  QNMessage out;
  out.Reset(true);
  out.AddInt(5);
  QNAddress dest;
  tx.Write(out.GetData(), out.GetLength(), Loopback(&dest, rx.port));
  QNMessage in;
  // ReadMessage doesn't wait on this non-blocking socket, so the loop asks again until the message
  // arrives or ten seconds pass.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  int n = 0;
  while (n == 0 && Clock::now() < deadline) n = rx.sock.ReadMessage(&in);
  // One int takes 4 bytes; the other 4 belong to the message itself.
  ASSERT_EQ(n, 8);
  EXPECT_EQ(in.GetLength(), 8);
  // Rewind gets the same flag as Reset did above, so that reading starts where AddInt wrote.
  in.Rewind(true);
  EXPECT_EQ(in.GetInt(), 5);
  EXPECT_STREQ(in.GetAddress()->ToString(), "127.0.0.1");
}

TEST(QNSocketNet, OpeningASenderToAnUnknownHostFails) {
  ReportCapture reports;
  QNSocket s;
  EXPECT_FALSE(s.Open(9, QNSocket::UDP, QNSocket::FLAG_NOBIND, "no-such-host.invalid"));
  EXPECT_FALSE(s.IsOpen());
  // An unknown type is refused before there is a socket, so the calls below still act on a closed
  // one: they return -1, while Close returns 0.
  EXPECT_FALSE(s.Open(9, 7));
  EXPECT_TRUE(reports.Reported("QNSocket:Open(); unknown type 7"));
  EXPECT_EQ(s.SetBroadcast(true), -1);
  EXPECT_TRUE(reports.Reported("QNSocket:SetBroad(); socket is not yet open"));
  EXPECT_EQ(s.SetNonBlocking(true), -1);
  EXPECT_EQ(s.GetPendingBytes(), -1);
  EXPECT_EQ(s.Close(), 0);
}

TEST(QNSocketNet, TcpListenAcceptConnectAndExchange) {
  QNSocket server;
  int port = 0;
  for (int tries = 0; tries < 5 && !port; tries++) {
    // Port 0 lets the system choose; read it back.
    if (server.Listen(0, 4, true, "127.0.0.1")) {
      QNAddress a;
      if (server.GetLocalAddress(&a)) port = a.GetPort();
    }
  }
  ASSERT_NE(port, 0);
  EXPECT_EQ(server.Accept(100000), nullptr) << "the time-out runs out without a caller";

  QNSocket client;
  // Client and server can share one thread, because the system completes the connection in the
  // listener's backlog before Accept is called.
  ASSERT_TRUE(client.Open(port, QNSocket::TCP, 0, "127.0.0.1"));
  QNSocket* peer = server.Accept(2000000);
  ASSERT_NE(peer, nullptr);
  // The caller's address belongs to the accepted socket. The listener must not keep it, or it
  // would seem to be connected to the last caller.
  EXPECT_STREQ(peer->GetPeerText(), "127.0.0.1");
  EXPECT_STREQ(server.GetPeerText(), "") << "the listener's copy is cleared";
  EXPECT_EQ(client.Write("hello", 5), 5);
  // Zeroed so that the 5 bytes received are followed by a terminator for the string comparison.
  char buf[16] = {};
  int n = 0;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  // TCP is a byte stream, so "hello" may arrive in pieces. Each read asks only for the bytes still
  // missing and appends them at n.
  while (n < 5 && Clock::now() < deadline) {
    int r = peer->Read(buf + n, 5 - n);
    if (r < 0) break;
    n += r;
  }
  EXPECT_EQ(n, 5);
  EXPECT_STREQ(buf, "hello");
  // Accept hands over a new socket object that the caller has to delete.
  delete peer;

  ReportCapture reports;
  QNSocket refused;
  // The test counts on nobody listening at this port, so that the connection is refused.
  EXPECT_FALSE(refused.Open(FreeTcpPort(), QNSocket::TCP, 0, "127.0.0.1"));
  EXPECT_TRUE(reports.Reported("QSocket::Open(); can't connect to '127.0.0.1'"));
}

TEST(QNSocketNet, AcceptWaitsSafelyOnAHighDescriptorNumber) {
  // Descriptor numbers past select()'s fixed set of 1,024 occur in busy
  // processes; the time-out wait must not write outside any fixed set.
  rlimit lim;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  const int high = 1500;
  // A descriptor number must be below the soft limit, so using 1500 takes a limit of at least
  // 1501.
  if (lim.rlim_cur <= rlim_t(high)) {
    rlimit raised = lim;
    // Asks for 1501, or for the hard limit if that is lower. With a hard limit of 1024 the check
    // below finds 1024 <= 1500 and skips the test.
    raised.rlim_cur =
        lim.rlim_max == RLIM_INFINITY || lim.rlim_max > rlim_t(high) ? rlim_t(high + 1) : lim.rlim_max;
    if (raised.rlim_cur <= rlim_t(high) || ::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
      GTEST_SKIP() << "descriptor limit cannot be raised";
    }
  }
  QNSocket server;
  ASSERT_TRUE(server.Listen(0, 4, true, "127.0.0.1"));
  QNAddress local;
  ASSERT_TRUE(server.GetLocalAddress(&local));
  // dup2 makes descriptor 1500 refer to the same listening socket. The old number is then closed
  // and the server switched to the new one, so that just one descriptor stays open.
  ASSERT_EQ(::dup2(server.GetHandle(), high), high);
  ::close(server.GetHandle());
  server.SetHandle(high);

  EXPECT_EQ(server.Accept(50000), nullptr) << "nobody calls: the time-out runs out";
  QNSocket client;
  ASSERT_TRUE(client.Open(local.GetPort(), QNSocket::TCP, 0, "127.0.0.1"));
  // The first Accept covered the time-out; this one covers a caller arriving while the descriptor
  // number is high.
  QNSocket* peer = server.Accept(10000000);
  ASSERT_NE(peer, nullptr);
  EXPECT_STREQ(peer->GetPeerText(), "127.0.0.1");
  delete peer;
}

TEST(QNChannelNet, MessagesTravelToTheirOwnResolvedAddress) {
  // The reports below are silent while the thread's last socket error is
  // "would block": an earlier test in the process may have left it so.
  errno = 0;
  // Copies the cleared errno into the library's own last error, so the order of these two lines
  // matters.
  qnSetLastErrorFromErrno();
  ReportCapture reports;
  LoopbackReceiver rx;
  QNSocket txSock;
  // Both sockets are declared before the channels that get pointers to them, and so are destroyed
  // after them.
  ASSERT_TRUE(txSock.Open(0, QNSocket::UDP, QNSocket::FLAG_NOBIND));
  QNChannel ch;
  QNMessage m;
  m.Reset(true);
  m.AddString("lap");
  EXPECT_FALSE(ch.AddMessage(&m));
  EXPECT_TRUE(reports.Reported("QNChannel:AddMessage(); no socket"));
  ch.SetSocket(&txSock);

  // An address set by number only has no host text: refused.
  m.GetAddress()->Set(QNAddress::FAMILY_INET, INADDR_LOOPBACK, rx.port);
  EXPECT_FALSE(ch.AddMessage(&m));
  EXPECT_TRUE(reports.Reported("QNChannel:AddMessage(); no destination host set in message"));

  // Looking up the name supplies the missing host text. The port set by number above has to
  // survive it, or the message wouldn't reach rx.
  m.GetAddress()->GetByName("127.0.0.1");
  EXPECT_TRUE(ch.AddMessage(&m));
  // The receiving channel over the bound socket.
  QNChannel in;
  in.SetSocket(&rx.sock);
  QNMessage got;
  bool ok = false;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!ok && Clock::now() < deadline) ok = in.Receive(&got);
  ASSERT_TRUE(ok);
  EXPECT_EQ(got.GetLength(), m.GetLength());
  got.Rewind(true);
  char s[8];
  got.GetString(s, sizeof(s));
  EXPECT_STREQ(s, "lap");
  EXPECT_FALSE(in.Receive(&got)) << "nothing more waiting";

  EXPECT_TRUE(ch.SetDestination("127.0.0.1", 1234));
  EXPECT_EQ(ch.GetDestination().GetPort(), 1234);
  // A failed lookup must show in the result, since the channel already has a valid destination
  // from the call above.
  EXPECT_FALSE(ch.SetDestination("no-such-host.invalid", 1234));
}

TEST(QNUDPClientNet, SendsTextAndBytesAndFailsHonestlyForAnUnknownHost) {
  LoopbackReceiver rx;
  QNUDPClient c("127.0.0.1", rx.port);
  EXPECT_TRUE(c.Send("G 1 2"));
  char buf[32] = {};
  // Only the 5 characters are sent, without a terminator; the string comparison works because buf
  // started out zeroed.
  EXPECT_EQ(rx.ReadWait(buf, sizeof(buf)), 5);
  EXPECT_STREQ(buf, "G 1 2");
  const uint8_t bytes[3] = {1, 2, 3};
  EXPECT_TRUE(c.Send(bytes, 3));
  EXPECT_EQ(rx.ReadWait(buf, sizeof(buf)), 3);
  EXPECT_TRUE(c.Send(qstring("abc")));
  EXPECT_EQ(rx.ReadWait(buf, sizeof(buf)), 3);
  const uint16_t wideText[] = {'w', 0};
  qstring wide;
  wide = wideText;
  EXPECT_TRUE(c.Send(wide));
  // Clears the earlier text, so that the comparison sees a terminator right after the 16 bytes
  // expected.
  std::memset(buf, 0, sizeof(buf));
  EXPECT_EQ(rx.ReadWait(buf, sizeof(buf)), 16);
  EXPECT_STREQ(buf, "<unicodestr-nyi>");

  ReportCapture reports;
  // The constructor can't return a failure, so the unresolved host shows up only when Send returns
  // false.
  QNUDPClient bad("no-such-host.invalid", rx.port);
  EXPECT_FALSE(bad.Send("lost")) << "no destination: the send is not claimed";
  EXPECT_FALSE(bad.Open("no-such-host.invalid", rx.port));
  // Only the host is given here. The datagram reaches rx, so the port from before is still in use.
  EXPECT_TRUE(bad.SetDestination("127.0.0.1"));
  EXPECT_TRUE(bad.Send("found"));
  EXPECT_EQ(rx.ReadWait(buf, sizeof(buf)), 5);
}

// The wake target is shared by the whole process. TearDown runs even after a failed assertion, so
// no test can leave its loopback target to the next one; null and 0 restore the default.
class QNWake_Target : public ::testing::Test {
 protected:
  void TearDown() override { qnSetWakeTarget(nullptr, 0); }
};

TEST_F(QNWake_Target, DefaultTargetIsTheBroadcastAddressAtPort9) {
  EXPECT_STREQ(qnGetWakeHost(), "255.255.255.255");
  EXPECT_EQ(qnGetWakePort(), 9);
  qnSetWakeTarget("127.0.0.1", 4000);
  EXPECT_STREQ(qnGetWakeHost(), "127.0.0.1");
  EXPECT_EQ(qnGetWakePort(), 4000);
  qnSetWakeTarget(nullptr, 0);
  EXPECT_STREQ(qnGetWakeHost(), "255.255.255.255");
  EXPECT_EQ(qnGetWakePort(), 9);
}

TEST_F(QNWake_Target, MagicPacketIsSixFFsThenTheMacSixteenTimes) {
  QNMAC mac;
  ASSERT_TRUE(mac.Parse("00-1b-21-a0-ff-7f"));
  // Six bytes of FF and sixteen copies of a 6-byte MAC: 6 + 16 * 6 = 102.
  uint8_t p[QN_WOL_PACKET_SIZE];
  qnBuildMagicPacket(mac, p);
  // The public magic-packet layout, built independently here.
  std::vector<uint8_t> expected(6, 0xFF);
  for (int i = 0; i < 16; i++) expected.insert(expected.end(), {0x00, 0x1B, 0x21, 0xA0, 0xFF, 0x7F});
  ASSERT_EQ(expected.size(), 102u);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 102), expected);
}

TEST_F(QNWake_Target, WakeOnLanSendsTheMagicPacketFiftyTimesToTheTarget) {
  LoopbackReceiver rx;
  ASSERT_NE(rx.port, 0);
  // Without this the packets would go to the default broadcast address.
  qnSetWakeTarget("127.0.0.1", rx.port);
  QNMAC mac;
  ASSERT_TRUE(mac.Parse("02-00-5e-10-20-30"));
  EXPECT_TRUE(qnWakeOnLan(mac, rx.port));
  uint8_t expected[QN_WOL_PACKET_SIZE];
  qnBuildMagicPacket(mac, expected);
  int packets = 0;
  uint8_t buf[256];
  int n;
  // The number of packets must be exact, so the loop doesn't stop at the expected count: it reads
  // until 500 ms pass with nothing new, which would also reveal extra packets.
  while ((n = rx.ReadWait(buf, sizeof(buf), nullptr, 500)) > 0) {
    EXPECT_EQ(n, QN_WOL_PACKET_SIZE);
    EXPECT_EQ(std::memcmp(buf, expected, QN_WOL_PACKET_SIZE), 0);
    packets++;
  }
  EXPECT_EQ(packets, QN_WOL_REPEAT);
}

TEST_F(QNWake_Target, WakeUpByIpMapsThroughTheIniTreeAndSkipsBadEntries) {
  LoopbackReceiver rx;
  ASSERT_NE(rx.port, 0);
  qnSetWakeTarget("127.0.0.1", rx.port);
  testkit::TempDir dir;
  std::string ini = dir.file("wake.ini");
  testkit::WriteFile(ini, "wake\n{\n  ip10_0_0_7=02-00-00-00-00-07\n  ip10_0_0_8=02-00\n}\n");
  QInfo info(ini.c_str());
  ReportCapture reports;
  const char* ips[] = {"10.0.0.7", "10.0.0.8", "10.0.0.9"};
  // The result counts the hosts a packet was sent for: one of three. A bad or missing entry is
  // reported and doesn't end the run.
  EXPECT_EQ(qnWakeUp(ips, 3, &info, "wake", 0), 1);
  EXPECT_TRUE(reports.Reported("qnWakeUp; no map from IP '10_0_0_9' to MAC (wake.ip10_0_0_9)"))
      << reports.All();
  EXPECT_TRUE(reports.Reported("bad MAC '02-00'")) << reports.All();
  uint8_t buf[256];
  int packets = 0;
  while (rx.ReadWait(buf, sizeof(buf), nullptr, 500) == QN_WOL_PACKET_SIZE) {
    // Offset 11 is the last byte of the first MAC copy, after the six FF bytes; 07 shows that the
    // packet is for 10.0.0.7.
    EXPECT_EQ(buf[6 + 5], 0x07);
    packets++;
  }
  // One host's worth of packets: the two skipped addresses must add none.
  EXPECT_EQ(packets, QN_WOL_REPEAT);
}

}  // namespace
