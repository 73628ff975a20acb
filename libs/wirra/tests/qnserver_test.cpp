// The server's bookkeeping without a network: clock-offset estimates, the
// event queue and the client table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wirra/qnclient.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include <testkit/reportcapture.h>

namespace {

// The expected values come from a plain calculation on the four arguments, with no server object.
// An offset of 0 stands for "no estimate yet", so the first three rows take the sample whole.
// After that, only part of the difference d is added: for 1000 and stamp 1300, d is 300 and a
// tenth of it gives 1030. The threshold compares d with its sign, so -500 still moves by a
// twentieth, to 975.
TEST(QNServer, ClockOffsetFirstSampleIsExactThenMovesByATenthOrATwentieth) {
  const struct {
    int32_t offset, stamp;
    uint32_t rtt;
    int32_t now, expected;
  } cases[] = {
      // first sample: stamp + rtt/2 - now
      {0, 5000, 40, 1000, 4020},
      {0, 1000, 41, 1000, 20},  // rtt halved with truncation
      {0, 100, 0, 600, -500},
      // later samples: d = stamp + rtt/2 - (now + offset)
      {1000, 1300, 0, 0, 1030},  // d = 300 > 200: a tenth
      {1000, 1100, 0, 0, 1005},  // d = 100: a twentieth
      {1000, 500, 0, 0, 975},    // d = -500: a twentieth
      {1000, 1200, 0, 0, 1010},  // d = 200 is not above 200
      {1000, 1019, 0, 0, 1000},  // d = 19 truncates to 0
      {-10, -10, 0, 0, -10},
      // any time stamp a peer sends: the offset wraps like the clock
      {2147483600, -2147482696, 0, 0, -2147483596},  // d = 1000
      {-2147483646, 2147483550, 0, 0, 2147483645},   // d = -100
  };
  for (const auto& c : cases) {
    // In the wrapping rows the sums leave the 32-bit range: 2147483600 plus a tenth of 1000 is
    // 2147483700, which wraps to -2147483596.
    EXPECT_EQ(QNServer::UpdateOffset(c.offset, c.stamp, c.rtt, c.now), c.expected)
        << c.offset << " " << c.stamp << " " << c.rtt << " " << c.now;
  }
}

// The queue holds exactly 100 events. A Put beyond that returns false and reports, and the refused
// event must not displace one already stored.
TEST(QNEventQueue, FullQueueRefusesTheNextEventAndStillReturnsAllInOrder) {
  ReportCapture reports;
  QNEventQueue q(100);
  // Ids start at 71 so that an id can't be mistaken for its position in the queue.
  for (int i = 0; i < 100; i++) EXPECT_TRUE(q.Put(QNEvent::CONNECT, 71 + i, 0));
  EXPECT_FALSE(q.Put(QNEvent::DISCONNECT, 999, 0));
  EXPECT_TRUE(reports.Reported("QNEventQueue:Put(): queue is full"));
  QNEvent e;
  for (int i = 0; i < 100; i++) {
    ASSERT_TRUE(q.Get(&e));
    EXPECT_EQ(e.type, QNEvent::CONNECT);
    EXPECT_EQ(e.clientID, 71 + i);
  }
  EXPECT_FALSE(q.Get(&e));
  // The ring wraps.
  for (int i = 0; i < 150; i++) {
    // One event in and one out per turn keeps the queue nearly empty, while 150 turns carry its
    // positions past the end of the 100 slots.
    EXPECT_TRUE(q.Put(QNEvent::DISCONNECT, i, 0));
    ASSERT_TRUE(q.Get(&e));
    EXPECT_EQ(e.clientID, i);
  }
}

// Adds a client by address alone. It gets no id, so its entry keeps -1.
void AddAt(QNServer& s, const char* ip) {
  QNAddress a;
  a.GetByName(ip);
  EXPECT_TRUE(s.AddClient(a));
}

TEST(QNServer, UnknownIdsAreNotRemovedAndAddressesAreFoundByHost) {
  ReportCapture reports;
  QNServer s;
  AddAt(s, "10.0.0.1");
  AddAt(s, "10.0.0.2");
  AddAt(s, "10.0.0.3");
  EXPECT_EQ(s.GetClientCount(), 3);
  EXPECT_EQ(s.GetClient(0).id, -1);
  // Three entries hold id -1 here, so a plain comparison would give index 0; the lookup has to
  // treat -1 as no id.
  EXPECT_EQ(s.FindClient(-1), -1) << "unused ids are never found";
  QNAddress probe;
  probe.GetByName("10.0.0.2");
  // The result is the index in the table, not an id: the second client added is at 1.
  EXPECT_EQ(s.FindClientByAddress(probe), 1);

  EXPECT_FALSE(s.RemoveClient(75));
  EXPECT_TRUE(reports.Reported("id 75 was not found in client list"));
  EXPECT_EQ(s.GetClientCount(), 3);
}

TEST(QNServer, DbgPrintListsEveryClient) {
  QNServer s;
  AddAt(s, "10.0.0.1");
  AddAt(s, "10.20.30.40");
  // The capture starts after the clients are added, so the lines counted below are those of
  // DbgPrint.
  ReportCapture reports;
  s.DbgPrint();
  const std::vector<std::string>& lines = reports.Debug();
  // One heading and one line per client. The assertion stops the test before a missing line is
  // indexed.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(" has 2 clients:\n"), std::string::npos) << lines[0];
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(lines[0].rfind("QNServer(", 0), 0u) << lines[0];
  // Addresses are right-aligned: four spaces and 8 characters here end in the same column as one
  // space and 11 characters below.
  EXPECT_EQ(lines[1].rfind("#0:    10.0.0.1, id -1, peer 0x", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("#1: 10.20.30.40, id -1, peer 0x", 0), 0u) << lines[2];
  EXPECT_EQ(lines[1].find("0x0x"), std::string::npos) << lines[1];
}

// The same address is added each time, so duplicates are accepted and only the count sets the
// limit.
TEST(QNServer, TableHoldsAHundredClients) {
  ReportCapture reports;
  QNServer s;
  QNAddress a;
  a.GetByName("10.0.0.1");
  for (int i = 0; i < 100; i++) ASSERT_TRUE(s.AddClient(a));
  EXPECT_FALSE(s.AddClient(a));
  EXPECT_TRUE(reports.Reported("QNServer:AddClient(); max #clients reached"));
}

// The server was never given a host, so each call has to return its "nothing done" value: null, 0,
// -1 or false, depending on the method.
TEST(QNServer, WithoutAHostEveryOperationAnswersNeutrally) {
  ReportCapture reports;
  QNServer s;
  QNMessage m;
  m.Reset(true);
  EXPECT_EQ(s.Receive(), nullptr);
  EXPECT_EQ(s.SendToClient(&m, 71), 0);
  EXPECT_EQ(s.StampTime(&m, 71), -1);
  EXPECT_FALSE(s.DisconnectClient(71));
  EXPECT_FALSE(s.SendToAllBut(&m, -1));
  EXPECT_TRUE(reports.Reported("SendToAllBut(msg,clientID) has bad clientID"));
  EXPECT_FALSE(s.Send("x", 1, 71));
  EXPECT_TRUE(reports.Reported("QNServer:Send(data,len,clientID) NYI"));
  EXPECT_EQ(s.GetClientRoundTripTimeByID(71), 0);
  EXPECT_EQ(s.GetClientRoundTripTimeByID_Enet(71), 0);
  // These two return nothing to check; the test only needs them to come back without a host.
  s.Flush();
  s.Disconnect();
  // Object ids don't depend on a host: they start at 500 and go up by one per call.
  EXPECT_EQ(s.NextObjectID(), 500);
  EXPECT_EQ(s.NextObjectID(), 501);
}

TEST(QNClient, UnconnectedClientSendsNothingAndRefusesUnknownHosts) {
  ReportCapture reports;
  QNClient c;
  ASSERT_TRUE(c.HasHost());
  QNMessage m;
  m.Reset(true);
  EXPECT_FALSE(c.IsConnected());
  EXPECT_FALSE(c.SendNow(&m));
  EXPECT_FALSE(c.Send(&m));
  EXPECT_EQ(c.GetRoundTripTime(), 0);
  EXPECT_FALSE(c.HasPendingReliable());
  c.SetThrottle(1000, 0, 0);
  EXPECT_TRUE(reports.Reported("QNClient:SetThrottle(); no peer yet"));
  // The .invalid domain is reserved and never resolves, so the failure doesn't depend on the
  // network the test runs in.
  EXPECT_FALSE(c.Connect("no-such-host.invalid", 25000));
  EXPECT_FALSE(c.IsConnected());
  EXPECT_FALSE(c.ShareServer(nullptr));
  EXPECT_TRUE(reports.Reported("ShareServer() not supported"));
  EXPECT_FALSE(c.IsSharingServer());
}

}  // namespace
