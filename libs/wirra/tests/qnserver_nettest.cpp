// A QNServer and several QNClients on 127.0.0.1: connect, client ids,
// reliable and unreliable messages, clock offsets, forwarding, disconnects.
// Every wait is bounded in time; ports are free ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include <tessel/qbytereader.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>
#include <wirra/qninternetsimulator.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include <testkit/reportcapture.h>
#include "support/freeport.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Got {
  int id;
  int32_t stamp;
  std::vector<uint8_t> bytes;
};

// Polls the server and the clients (each Receive handles one event) until
// done() or the time runs out; received messages are copied out. The
// default bound is generous for a loaded machine: loopback normally answers
// in a few ms, and the wait ends as soon as done() holds.
struct Net {
  QNServer* server = nullptr;
  std::vector<QNClient*> clients;
  std::vector<Got> atServer;
  std::vector<std::vector<Got>> atClient;

  bool Pump(const std::function<bool()>& done, int ms = 10000) {
    atClient.resize(clients.size());
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
      if (done()) return true;
      for (int k = 0; k < 8; k++) {
        if (QNMessage* m = server ? server->Receive() : nullptr) {
          atServer.push_back({m->GetID(), m->GetTime(), {m->GetData(), m->GetData() + m->GetLength()}});
        }
        for (size_t i = 0; i < clients.size(); i++) {
          if (QNMessage* m = clients[i]->Receive()) {
            m->Rewind(true);
            atClient[i].push_back({m->GetID(), m->GetTime(), {m->GetData(), m->GetData() + m->GetLength()}});
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

// Creates the server on a free loopback port (a few tries: another process
// may take the port between the probe and the bind).
int CreateServer(QNServer& s, int maxClients = 8) {
  for (int tries = 0; tries < 5; tries++) {
    int port = FreeUdpPort();
    if (port && s.Create(port, maxClients, "127.0.0.1")) return port;
  }
  return 0;
}

// Connects client a to the server on port, pumping both through net until
// each side sees the connection (the server then holds `count` clients).
bool ConnectOne(Net& net, QNServer& server, QNClient& a, int port, int count = 1) {
  net.server = &server;
  net.clients = {&a};
  return a.Connect("127.0.0.1", port) &&
         net.Pump([&] { return a.IsConnected() && server.GetClientCount() == count; });
}

// Creates the server and connects client a to it, as ConnectOne.
bool ServeOne(Net& net, QNServer& server, QNClient& a) {
  const int port = CreateServer(server);
  return port != 0 && ConnectOne(net, server, a, port);
}

std::vector<QNEvent> DrainEvents(QNServer& s) {
  std::vector<QNEvent> out;
  QNEvent e;
  while (s.events.Get(&e)) out.push_back(e);
  return out;
}

int32_t Stamp(const std::vector<uint8_t>& b) {
  return int32_t(QByteReader::U32LE(b.data()));
}

TEST(QNServerNet, ClientsConnectTalkEstimateOffsetsForwardAndDisconnect) {
  QNServer server;
  int port = CreateServer(server);
  ASSERT_NE(port, 0);
  QNClient a, b, c;
  Net net;
  net.server = &server;
  net.clients = {&a, &b, &c};

  // Connect one after the other: the first client of a fresh server is 71.
  std::vector<QNEvent> events;
  for (QNClient* cl : {&a, &b, &c}) {
    ASSERT_TRUE(cl->Connect("127.0.0.1", port));
    ASSERT_TRUE(net.Pump([&] { return cl->IsConnected() && server.events.GetCount() > 0; }));
    for (const QNEvent& e : DrainEvents(server)) events.push_back(e);
  }
  EXPECT_EQ(a.GetClientID(), 71);
  EXPECT_EQ(b.GetClientID(), 72);
  EXPECT_EQ(c.GetClientID(), 73);
  EXPECT_TRUE(a.Connect("127.0.0.1", port)) << "already connected: nothing to do";
  EXPECT_EQ(a.GetClientID(), 71);
  ASSERT_EQ(events.size(), 3u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(events[i].type, QNEvent::CONNECT);
    EXPECT_EQ(events[i].clientID, 71 + i);
    EXPECT_EQ(events[i].value, 0);
  }
  ASSERT_EQ(server.GetClientCount(), 3);
  EXPECT_STREQ(server.GetClient(0).address.ToString(), "127.0.0.1");

  // A reliable message from a arrives with a's id, rewound past its stamp.
  QNMessage m;
  m.Reset(true);
  m.SetReliable();
  m.AddInt(1234);
  m.AddString("hello");
  int32_t sentAt = qnGetTime();
  ASSERT_TRUE(a.Send(&m));
  EXPECT_TRUE(a.HasPendingReliable()) << "queued until the server acknowledges it";
  ASSERT_TRUE(net.Pump([&] { return !net.atServer.empty(); }));
  int32_t transit = qnGetTime() - sentAt;  // at least the packet's time on the way
  {
    const Got& g = net.atServer.back();
    EXPECT_EQ(g.id, 71);
    QNMessage r;
    r.MakeFrom(g.bytes.data(), int(g.bytes.size()));
    r.Rewind(true);
    EXPECT_EQ(r.GetInt(), 1234);
    char s[16];
    r.GetString(s, sizeof(s));
    EXPECT_STREQ(s, "hello");
    // Same clock on both sides: offset = rtt/2 - time on the way, with
    // ENet's round-trip estimate (500 ms before the first samples).
    int32_t off = server.GetClient(0).offset;
    EXPECT_GE(off, -transit);
    EXPECT_LE(off, 1000);
  }

  // Unreliable messages from b (loopback rarely drops; a few tries).
  net.atServer.clear();
  for (int i = 0; i < 20 && net.atServer.empty(); i++) {
    QNMessage u;
    u.Reset(true);
    u.AddShort(77);
    ASSERT_TRUE(b.Send(&u));
    net.Pump([&] { return !net.atServer.empty(); }, 200);
  }
  ASSERT_FALSE(net.atServer.empty());
  EXPECT_EQ(net.atServer.back().id, 72);
  EXPECT_TRUE(net.Pump([&] { return !a.HasPendingReliable(); })) << "a's reliable message was acknowledged";

  // c's clock runs 5 s ahead of ours: its stamp is taken, then our network
  // clock is moved back before the server reads the packet.
  net.atServer.clear();
  QNMessage fromC;
  fromC.Reset(true);
  fromC.SetReliable();
  fromC.AddChar('c');
  sentAt = qnGetTime();
  ASSERT_TRUE(c.Send(&fromC));
  qnAdjustTime(-5000);
  ASSERT_TRUE(net.Pump([&] { return !net.atServer.empty(); }));
  transit = qnGetTime() + 5000 - sentAt;
  EXPECT_EQ(net.atServer.back().id, 73);
  int32_t offC = server.GetClient(2).offset;
  EXPECT_GE(offC, 5000 - transit);
  EXPECT_LE(offC, 5000 + 1000);

  // Send to all: each copy carries the network time plus that client's
  // offset, so c's copy is about 5 s ahead of a's.
  QNMessage all;
  all.Reset(true);
  all.SetReliable();
  all.AddInt(42);
  EXPECT_TRUE(server.Send(&all, -1));
  ASSERT_TRUE(net.Pump(
      [&] { return !net.atClient[0].empty() && !net.atClient[1].empty() && !net.atClient[2].empty(); }));
  EXPECT_EQ(net.atClient[0].back().id, 70) << "messages from the server carry id 70";
  int32_t stampA = net.atClient[0].back().stamp, stampC = net.atClient[2].back().stamp;
  EXPECT_NEAR(stampC - stampA, offC - server.GetClient(0).offset, 50);

  // Forward keeps the sender's stamp and skips the two ids.
  for (auto& v : net.atClient) v.clear();
  QNMessage fwd;
  fwd.Reset(true);
  fwd.SetReliable();
  fwd.AddInt(9);
  fwd.SetTime(123456);
  server.Forward(&fwd, 71, 71);
  EXPECT_EQ(fwd.GetTime(), 123456);
  ASSERT_TRUE(net.Pump([&] { return !net.atClient[1].empty() && !net.atClient[2].empty(); }));
  EXPECT_EQ(net.atClient[1].back().stamp, 123456);
  EXPECT_EQ(net.atClient[2].back().stamp, 123456);
  EXPECT_EQ(Stamp(net.atClient[2].back().bytes), 123456);
  net.Pump([] { return false; }, 150);
  EXPECT_TRUE(net.atClient[0].empty()) << "the skipped client got nothing";

  // SendToAllBut stamps for each receiver and skips one.
  for (auto& v : net.atClient) v.clear();
  EXPECT_TRUE(server.SendToAllBut(&all, 72));
  ASSERT_TRUE(net.Pump([&] { return !net.atClient[0].empty() && !net.atClient[2].empty(); }));
  net.Pump([] { return false; }, 100);
  EXPECT_TRUE(net.atClient[1].empty());

  // b leaves: a and c keep their places and ids.
  b.Disconnect();
  EXPECT_FALSE(b.IsConnected());
  ASSERT_TRUE(net.Pump([&] { return server.GetClientCount() == 2; }));
  events = DrainEvents(server);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, QNEvent::DISCONNECT);
  EXPECT_EQ(events[0].clientID, 72);
  EXPECT_EQ(server.GetClient(0).id, 71);
  EXPECT_EQ(server.GetClient(1).id, 73);
  EXPECT_EQ(server.GetClient(1).offset, offC);

  // The server sends c away; c sees the disconnect event.
  EXPECT_TRUE(server.DisconnectClient(73));
  ASSERT_TRUE(net.Pump([&] { return !c.IsConnected() && server.GetClientCount() == 1; }));
  events = DrainEvents(server);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].clientID, 73);
  EXPECT_EQ(server.GetClient(0).id, 71);

  // A reconnecting client gets a free id again.
  ASSERT_TRUE(b.Connect("127.0.0.1", port));
  ASSERT_TRUE(net.Pump([&] { return b.IsConnected() && server.GetClientCount() == 2; }));
  EXPECT_GE(b.GetClientID(), 71);
  EXPECT_EQ(server.GetClient(1).id, b.GetClientID());
  b.Disconnect();
  ASSERT_TRUE(net.Pump([&] { return server.GetClientCount() == 1; }));

  // A local client is not disconnected neatly when the server goes down;
  // its own disconnect then gives up after about a second and resets.
  server.Destroy();
  EXPECT_FALSE(server.HasHost());
  auto t0 = Clock::now();
  a.Disconnect();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_FALSE(a.IsConnected());
  EXPECT_GE(took, 900);
  EXPECT_LT(took, 6000) << "bounded by the 1 s wait, with room for a loaded machine";
  qnAdjustTime(5000);
}

// What Receive hands over for each message, checked on the message itself
// (valid until the next call): the sender's id and address, the data and
// length as sent, read past the stamp, and each sender's clock offset kept
// apart. Messages of two clients alternate, so nothing of the one before
// may stay behind, and a long one is followed by a short one.
TEST(QNServerNet, EachReceivedMessageCarriesItsOwnSenderDataAndStamp) {
  QNServer server;
  int port = CreateServer(server);
  ASSERT_NE(port, 0);
  QNClient a, b;
  Net net;
  net.clients = {&a, &b};
  for (QNClient* cl : {&a, &b}) {
    ASSERT_TRUE(cl->Connect("127.0.0.1", port));
    net.server = &server;
    ASSERT_TRUE(net.Pump([&] { return cl->IsConnected() && server.GetClientCount() == (cl == &a ? 1 : 2); }));
    net.server = nullptr;  // from here on, the test reads the server itself
  }
  ASSERT_EQ(server.GetClient(0).id, 71);
  ASSERT_EQ(server.GetClient(1).id, 72);
  const int portA = server.GetClient(0).address.GetPort(), portB = server.GetClient(1).address.GetPort();
  ASSERT_NE(portA, portB);
  // b's clock runs 3 s ahead of the network time.
  const struct {
    QNClient* from;
    int id;
    int port;
    int32_t clockAhead;
    int values;
  } cases[] = {
      {&a, 71, portA, 0, 40}, {&b, 72, portB, 3000, 2}, {&a, 71, portA, 0, 1}, {&b, 72, portB, 3000, 300}};
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << k);
    QNMessage m;
    m.Reset(true);
    m.SetReliable();
    for (int i = 0; i < c.values; i++) m.AddInt(k * 1000 + i);
    qnAdjustTime(c.clockAhead);
    ASSERT_TRUE(c.from->SendNow(&m));
    const int32_t stamp = m.GetTime();
    qnAdjustTime(-c.clockAhead);
    c.from->Flush();
    QNMessage* r = nullptr;
    ASSERT_TRUE(net.Pump([&] { return (r = server.Receive()) != nullptr; }));
    EXPECT_EQ(r->GetID(), c.id);
    EXPECT_STREQ(r->GetAddress()->ToString(), "127.0.0.1");
    EXPECT_EQ(r->GetAddress()->GetPort(), c.port);
    ASSERT_EQ(r->GetLength(), m.GetLength());
    EXPECT_EQ(std::memcmp(r->GetData(), m.GetData(), size_t(m.GetLength())), 0);
    EXPECT_EQ(r->GetTime(), stamp);
    EXPECT_EQ(r->GetReadIndex(), 4);
    EXPECT_EQ(r->GetInt(), k * 1000);
    // The sender's offset follows its clock; the other client's stays.
    const int32_t offset = server.GetClient(c.id - 71).offset;
    EXPECT_GE(offset, c.clockAhead - 1000);
    EXPECT_LE(offset, c.clockAhead + 1000);
    k++;
  }
  EXPECT_LT(server.GetClient(0).offset, 1500);
  EXPECT_GT(server.GetClient(1).offset, 1500);
  a.Abort();
  b.Abort();
}

// The server sends from reused packets: a long run of reliable messages of
// every length (more at once than the pool has slots, some longer than a
// slot) arrives complete, in order and byte for byte; then a server that
// goes away with messages still queued leaves cleanly.
TEST(QNServerNet, ServerMessagesArriveInOrderWhateverTheirNumberAndLength) {
  QNServer server;
  QNClient a;
  Net net;
  ASSERT_TRUE(ServeOne(net, server, a));
  std::vector<std::vector<uint8_t>> sent;
  for (int round = 0; round < 2; round++) {
    net.atClient.assign(1, {});
    sent.clear();
    for (int i = 0; i < 300; i++) {
      QNMessage m;
      m.Reset(true);
      m.SetReliable();
      const int n = (i * 37) % 400;  // 4 .. 403 bytes with the stamp
      for (int k = 0; k < n; k++) m.AddChar(char(i + k));
      ASSERT_EQ(server.SendToClient(&m, 71), 1) << i;
      sent.emplace_back(m.GetData(), m.GetData() + m.GetLength());
    }
    server.Flush();
    ASSERT_TRUE(net.Pump([&] { return net.atClient[0].size() == sent.size(); })) << "round " << round;
    for (size_t i = 0; i < sent.size(); i++) ASSERT_EQ(net.atClient[0][i].bytes, sent[i]) << i;
  }
  QNMessage last;
  last.Reset(true);
  last.SetReliable();
  last.AddInt(5);
  ASSERT_EQ(server.SendToClient(&last, 71), 1);
  a.Abort();
  server.Destroy();
}

TEST(QNServerNet, CreateCutsMaxClientsButKeepsAHundredPeers) {
  ReportCapture reports;
  QNServer server;
  ASSERT_NE(CreateServer(server, 150), 0);
  EXPECT_TRUE(reports.Reported("QNServer:Create(); max. # clients limited to 100"));
  EXPECT_EQ(server.GetPeerCapacity(), 100);
}

TEST(QNServerNet, PacketFromAPeerWithoutARecordIsDroppedAndReported) {
  QNServer server;
  QNClient a;
  Net net;
  ASSERT_TRUE(ServeOne(net, server, a));
  ReportCapture reports;
  ASSERT_TRUE(server.RemoveClient(71));  // the peer stays connected
  QNMessage m;
  m.Reset(true);
  m.SetReliable();
  m.AddInt(1);
  ASSERT_TRUE(a.Send(&m));
  EXPECT_TRUE(net.Pump([&] { return reports.Reported("QNServer::Receive; unknown client"); }));
  EXPECT_TRUE(net.atServer.empty());
  a.Abort();
  EXPECT_FALSE(a.IsConnected());
}

struct FakeClock {
  int32_t now = 0;
  static int32_t Read(void* self) { return static_cast<FakeClock*>(self)->now; }
};

TEST(QNServerNet, SimulatorHoldsMessagesThreeToFourHundredMsAndSendsEachContentOnce) {
  QNServer server;
  QNClient a;
  QNInternetSimulator sim;
  FakeClock clock;
  sim.SetClock(FakeClock::Read, &clock);
  Net net;
  ASSERT_TRUE(ServeOne(net, server, a));
  a.SetSimulator(&sim);

  // One message object refilled for every send, as the engine does.
  QNMessage m;
  for (int i = 1; i <= 3; i++) {
    m.Reset(true);
    m.SetReliable();
    m.AddInt(i);
    ASSERT_TRUE(a.Send(&m));
    clock.now += 10;
  }
  EXPECT_EQ(sim.GetHeldCount(), 3);
  clock.now = 299;  // not before 300 ms
  net.Pump([] { return false; }, 150);
  EXPECT_TRUE(net.atServer.empty());
  EXPECT_EQ(sim.GetHeldCount(), 3);

  clock.now = 20 + 400;  // every release time (stored + 300..399) has passed
  ASSERT_TRUE(net.Pump([&] { return net.atServer.size() == 3; }));
  EXPECT_EQ(sim.GetHeldCount(), 0);
  for (int i = 0; i < 3; i++) {
    QNMessage r;
    r.MakeFrom(net.atServer[i].bytes.data(), int(net.atServer[i].bytes.size()));
    r.Rewind(true);
    EXPECT_EQ(r.GetInt(), i + 1) << "each send keeps its own content";
  }

  // What is still held when the client goes goes out with its flush.
  m.Reset(true);
  m.SetReliable();
  m.AddInt(99);
  ASSERT_TRUE(a.Send(&m));
  EXPECT_EQ(sim.GetHeldCount(), 1);
  sim.Flush();
  EXPECT_EQ(sim.GetHeldCount(), 0);
  ASSERT_TRUE(net.Pump([&] { return net.atServer.size() == 4; }));
  a.SetSimulator(nullptr);
  a.Disconnect();
}

TEST(QNServerNet, DisconnectPassesOverRecordsWithoutAPeer) {
  QNServer server;
  int port = CreateServer(server);
  ASSERT_NE(port, 0);
  QNAddress handMade;
  handMade.GetByName("10.0.0.9");
  ASSERT_TRUE(server.AddClient(handMade));  // first in the table, no peer
  QNClient a;
  Net net;
  ASSERT_TRUE(ConnectOne(net, server, a, port, 2));

  ReportCapture reports;
  server.Disconnect();
  EXPECT_EQ(server.GetClientCount(), 1) << "the connected client was let go";
  EXPECT_EQ(server.GetClient(0).id, -1);
  EXPECT_STREQ(server.GetClient(0).address.ToString(), "10.0.0.9");
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  a.Abort();
}

// The server runs on a thread of its own here, so it answers while the
// client waits in Disconnect.
TEST(QNServerNet, ClientLeavesNeatlyWhenTheServerAnswers) {
  QNServer server;
  int port = CreateServer(server);
  ASSERT_NE(port, 0);
  std::atomic<bool> stop{false};
  std::atomic<int> connects{0}, disconnects{0};
  std::thread serverThread([&] {
    while (!stop) {
      server.Receive();
      QNEvent e;
      while (server.events.Get(&e)) (e.type == QNEvent::CONNECT ? connects : disconnects)++;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto waitFor = [](const std::function<bool()>& done) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };

  QNClient a;
  ReportCapture reports;
  if (a.Connect("127.0.0.1", port)) {
    EXPECT_TRUE(waitFor([&] {
      a.Receive();
      return a.IsConnected() && connects == 1;
    }));
  }
  a.Disconnect();
  EXPECT_FALSE(a.IsConnected());
  EXPECT_TRUE(waitFor([&] { return disconnects == 1; }));
  stop = true;
  serverThread.join();
  EXPECT_EQ(server.GetClientCount(), 0);
  const std::vector<std::string>& debug = reports.Debug();
  EXPECT_NE(std::find(debug.begin(), debug.end(), "QNClient:Disconnect() succeeded."), debug.end());
  for (const std::string& line : debug) EXPECT_EQ(line.find("timeout"), std::string::npos) << line;
}

// What a peer sees on the wire, through a plain ENet host on the other side:
// every message on channel 0, reliable exactly when the message says so, the
// bytes as built with the stamp in front.
struct RawPacket {
  int channel;
  bool reliable;
  std::vector<uint8_t> bytes;
};

// Services a plain ENet host once; a received packet is copied out and freed.
bool RawService(ENetHost* h, std::vector<RawPacket>* got, bool* connected = nullptr) {
  ENetEvent ev;
  if (enet_host_service(h, &ev, 0) <= 0) return false;
  if (ev.type == ENET_EVENT_TYPE_CONNECT && connected) *connected = true;
  if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
    got->push_back({int(ev.channelID),
                    (ev.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0,
                    {ev.packet->data, ev.packet->data + ev.packet->dataLength}});
    enet_packet_destroy(ev.packet);
  }
  return true;
}

QNMessage* Built(QNMessage* m, bool reliable, int value) {
  m->Reset(true);
  if (reliable) m->SetReliable();
  m->AddInt(value);
  return m;
}

bool Has(const std::vector<RawPacket>& got, bool reliable, int value) {
  for (const RawPacket& p : got) {
    if (p.bytes.size() != 8 || p.reliable != reliable) continue;
    int32_t v = int32_t(QByteReader::U32LE(p.bytes.data() + 4));
    if (v == value) return true;
  }
  return false;
}

// Polls our side and the plain host until done() holds (at most 10 s).
bool PumpRaw(ENetHost* raw, std::vector<RawPacket>* got, bool* connected, const std::function<void()>& poll,
             const std::function<bool()>& done) {
  for (auto end = Clock::now() + std::chrono::seconds(10); !done() && Clock::now() < end;) {
    poll();
    RawService(raw, got, connected);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Sends one reliable message, then unreliable ones (a new value each try, as
// datagrams may be lost) until both kinds have arrived at the plain host, and
// checks their flags and channel.
void ExpectBothKindsOnChannelZero(ENetHost* raw, std::vector<RawPacket>* got,
                                  const std::function<void()>& poll,
                                  const std::function<void(QNMessage*)>& send) {
  QNMessage m;
  send(Built(&m, true, 1));
  int unreliable = 100;
  bool dummy = false;
  PumpRaw(raw, got, &dummy, poll, [&] {
    if (Has(*got, true, 1) && Has(*got, false, unreliable)) return true;
    if (!Has(*got, false, unreliable)) send(Built(&m, false, ++unreliable));
    for (int k = 0; k < 20; k++) {
      poll();
      RawService(raw, got);
    }
    return false;
  });
  EXPECT_TRUE(Has(*got, true, 1));
  EXPECT_TRUE(Has(*got, false, unreliable));
  for (const RawPacket& p : *got) EXPECT_EQ(p.channel, 0);
}

TEST(QNServerNet, ServerSpeaksOnChannelZeroAndIsReliableOnlyWhenFlagged) {
  QNServer server;
  int port = CreateServer(server);
  ASSERT_NE(port, 0);
  ENetHost* raw = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(raw, nullptr);
  ENetAddress addr;
  enet_address_set_host(&addr, "127.0.0.1");
  addr.port = enet_uint16(port);
  std::vector<RawPacket> got;
  bool connected = false;
  auto poll = [&] { server.Receive(); };
  if (enet_host_connect(raw, &addr, 2, 0) &&
      PumpRaw(raw, &got, &connected, poll, [&] { return connected && server.GetClientCount() == 1; })) {
    const int id = server.GetClient(0).id;
    ExpectBothKindsOnChannelZero(raw, &got, poll, [&](QNMessage* m) { server.Send(m, id); });
  } else {
    ADD_FAILURE() << "no connection";
  }
  enet_host_destroy(raw);
}

TEST(QNServerNet, ClientSpeaksOnChannelZeroAndIsReliableOnlyWhenFlagged) {
  ENetHost* raw = nullptr;
  for (int tries = 0; tries < 5 && !raw; tries++) {
    ENetAddress addr;
    enet_address_set_host(&addr, "127.0.0.1");
    addr.port = enet_uint16(FreeUdpPort());
    if (addr.port) raw = enet_host_create(&addr, 4, 2, 0, 0);
  }
  ASSERT_NE(raw, nullptr);
  QNClient c;
  std::vector<RawPacket> got;
  bool connected = false;
  auto poll = [&] { c.Receive(); };
  if (c.Connect("127.0.0.1", raw->address.port) &&
      PumpRaw(raw, &got, &connected, poll, [&] { return connected && c.IsConnected(); })) {
    EXPECT_EQ(c.GetClientID(), int(raw->peers[0].incomingPeerID) + 71) << "the server's peer slot + 71";
    ExpectBothKindsOnChannelZero(raw, &got, poll, [&](QNMessage* m) { EXPECT_TRUE(c.SendNow(m)); });
  } else {
    ADD_FAILURE() << "no connection";
  }
  c.Abort();
  enet_host_destroy(raw);
}

// A held client (one still proving a key) hears only what is sent to it by
// its id: what goes to every client passes it by until it is let go.
TEST(QNServerNet, AHeldClientHearsOnlyWhatIsSentToIt) {
  QNServer server;
  const int port = CreateServer(server);
  ASSERT_NE(port, 0);
  server.HoldNewClients(true);
  QNClient a, b;
  Net net;
  ASSERT_TRUE(ConnectOne(net, server, a, port, 1));
  ASSERT_TRUE(ConnectOne(net, server, b, port, 2));
  net.clients = {&a, &b};
  const int idA = server.GetClient(0).id, idB = server.GetClient(1).id;
  ASSERT_TRUE(server.GetClient(0).held && server.GetClient(1).held);
  EXPECT_FALSE(server.HoldClient(170, false)) << "no such client";
  ASSERT_TRUE(server.HoldClient(idB, false));
  QNMessage m;
  server.Send(Built(&m, true, 1), -1);
  server.SendToAllBut(Built(&m, true, 2), 999);
  server.Forward(Built(&m, true, 3), -5, -5);
  server.Send(Built(&m, true, 4), idA);
  server.Flush();
  auto values = [&](size_t i) {
    std::vector<int> v;
    for (const Got& g : net.atClient[i]) v.push_back(int32_t(QByteReader::U32LE(g.bytes.data() + 4)));
    return v;
  };
  ASSERT_TRUE(net.Pump([&] {
    return net.atClient.size() == 2 && net.atClient[0].size() >= 1 && net.atClient[1].size() >= 3;
  }));
  // What b was sent has arrived: a had its one message by then.
  EXPECT_EQ(values(0), std::vector<int>{4});
  EXPECT_EQ(values(1), (std::vector<int>{1, 2, 3}));
  // Let go, a hears what every client hears.
  ASSERT_TRUE(server.HoldClient(idA, false));
  server.Send(Built(&m, true, 5), -1);
  server.Flush();
  ASSERT_TRUE(net.Pump([&] { return net.atClient[0].size() >= 2 && net.atClient[1].size() >= 4; }));
  EXPECT_EQ(values(0), (std::vector<int>{4, 5}));
  a.Abort();
  b.Abort();
}

}  // namespace
