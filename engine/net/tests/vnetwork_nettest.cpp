// The multiplayer session on 127.0.0.1 with a free port: a host and two
// clients in one process, each with its own stand-in scene, pumped in turn
// until what a step waits for has arrived (every wait bounded). The
// clients name the server "LOCALHOST", which is the loopback address but
// not the host's name: they do not host.
#include <engine/net/vlagcorrection.h>
#include <engine/net/vmessage.h>
#include <engine/net/vnetstats.h>
#include <engine/net/vnetwork.h>
#include <engine/session/vscenehooks.h>

#include "support/fakenetscene.h"
#include "support/freeport.h"

#include <engine/session/vstatspages.h>

#include <platform/os_clock.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct LoopMachine {
  FakeNetScene scene;
  QInfo info{"mp.ini", QInfo::QUIET};
  std::unique_ptr<VNetwork> net;
  LoopMachine(const char* server, int port) {
    info.SetString("multiplayer.server", server);
    info.SetInt("multiplayer.port", port);
    info.SetInt("multiplayer.time_per_update", 50);
    net = std::make_unique<VNetwork>(&info, &scene);
  }
};

class VNetworkLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    qnInit();
    VLagCorrection::SetSettings(50, 1.0f);
    port = FreeUdpPort();
  }
  void TearDown() override { VLagCorrection::ClearSettings(); }
  // Pumps every machine until cond holds; false after 5 s.
  bool PumpUntil(const std::vector<LoopMachine*>& ms, const std::function<bool()>& cond) {
    const uint64_t start = platform::MonotonicMs();
    while (platform::MonotonicMs() - start < 5000) {
      for (LoopMachine* m : ms) m->net->Handle();
      if (cond()) return true;
      platform::SleepMs(1);
    }
    return false;
  }
  int port = 0;
};

}  // namespace

TEST_F(VNetworkLoop, HostAndTwoClientsPlayTogether) {
  LoopMachine host("127.0.0.1", port), a("LOCALHOST", port), b("LOCALHOST", port);
  std::vector<LoopMachine*> all = {&host, &a, &b};
  ASSERT_TRUE(host.net->Create());
  EXPECT_TRUE(host.net->IsHost());
  // The server listens on the loopback address only.
  ASSERT_TRUE(host.net->GetServer()->HasHost());
  ASSERT_TRUE(host.net->BeginConnect());
  ASSERT_TRUE(PumpUntil(all, [&] { return host.net->IsReady(); }));
  const int hostId = host.net->GetClientID();
  EXPECT_GE(host.net->GetObjectIdBase(), QNServer::FIRST_OBJECT_ID);

  // The host's own car: requested through its client like any other.
  host.net->GetMessage()->OutRequestNewCar("sample", 0, "Hostess", "", host.net->GetObjectIdBase(), "");
  ASSERT_TRUE(PumpUntil(all, [&] { return host.scene.GetCarCount() == 1; }));
  EXPECT_FALSE(host.scene.GetCar(0)->flags & VSceneCar::FLAG_NETWORK);
  EXPECT_EQ(host.scene.GetCar(0)->clientId, hostId);

  // Client A connects: its batch comes before the existing car.
  ASSERT_TRUE(a.net->Create());
  EXPECT_FALSE(a.net->IsHost());
  EXPECT_EQ(a.net->GetServer(), nullptr);
  ASSERT_TRUE(a.net->BeginConnect());
  ASSERT_TRUE(PumpUntil(all, [&] { return a.net->IsReady() && a.scene.GetCarCount() == 1; }));
  size_t batchLine = 0, carLine = 0;
  for (size_t i = 0; i < a.scene.prints.size(); i++) {
    if (a.scene.prints[i].find("InBatchID") != std::string::npos && !batchLine) batchLine = i + 1;
    if (a.scene.prints[i].find("This is a NETWORK car") != std::string::npos && !carLine) carLine = i + 1;
  }
  EXPECT_GT(batchLine, 0u);
  EXPECT_GT(carLine, batchLine);
  EXPECT_NE(a.net->GetObjectIdBase(), host.net->GetObjectIdBase());

  ASSERT_TRUE(b.net->Create());
  ASSERT_TRUE(b.net->BeginConnect());
  ASSERT_TRUE(PumpUntil(all, [&] { return b.net->IsReady() && b.scene.GetCarCount() == 1; }));
  EXPECT_EQ(host.net->GetClientInfoCount(), 3);

  // Car requests of both clients: made on every machine.
  a.net->GetMessage()->OutRequestNewCar("sample", 1, "Alice", "c1", a.net->GetObjectIdBase(), "");
  b.net->GetMessage()->OutRequestNewCar("devtest", 1, "Bob", "c2", b.net->GetObjectIdBase(), "");
  ASSERT_TRUE(PumpUntil(all, [&] {
    return host.scene.GetCarCount() == 3 && a.scene.GetCarCount() == 3 && b.scene.GetCarCount() == 3;
  }));
  VSceneCar* aOwn = a.scene.FindCarByObjectID(a.net->GetObjectIdBase());
  ASSERT_NE(aOwn, nullptr);
  EXPECT_FALSE(aOwn->flags & VSceneCar::FLAG_NETWORK);
  VSceneCar* aOnB = b.scene.FindCarByObjectID(a.net->GetObjectIdBase());
  ASSERT_NE(aOnB, nullptr);
  EXPECT_TRUE(aOnB->flags & VSceneCar::FLAG_NETWORK);
  // Bob asked for the taken slot 1 and got another one.
  EXPECT_NE(host.scene.FindGridPositionOfCar(host.scene.FindCarByObjectID(b.net->GetObjectIdBase())), 1);
  // Client status reached the host's table.
  ASSERT_TRUE(PumpUntil(all, [&] { return host.net->FindClientInfo(a.net->GetClientID())->cars == 3; }));

  // States: A's car drives; B's copy follows through the host.
  aOwn->position.Set(12, 0, 3);
  aOwn->velocity.Set(5, 0, 0);
  a.scene.simTime = 100;
  a.net->Step();
  ASSERT_TRUE(PumpUntil(all, [&] { return b.scene.statesApplied > 0 && host.scene.statesApplied > 0; }));
  EXPECT_EQ(b.scene.lastState.position, DVector3(12, 0, 3));
  EXPECT_EQ(b.scene.lastState.objectId, a.net->GetObjectIdBase());
  EXPECT_EQ(a.scene.statesApplied, 0);  // not echoed back to its owner
  b.scene.simTime = 50;                 // one correction time after the state arrived
  b.net->Step();                        // the lag correction places A's car on B
  EXPECT_NEAR(aOnB->position.x, 12, 0.5f);
  EXPECT_NEAR(aOnB->position.z, 3, 0.5f);

  // A state of A's car that is not finite goes nowhere: the host neither
  // applies it nor forwards it to B, and says so once.
  {
    // What is still on its way first.
    const uint64_t settle = platform::MonotonicMs() + 100;
    while (platform::MonotonicMs() < settle) PumpUntil(all, [] { return true; });
    ReportCapture rc;
    const int onHost = host.scene.statesApplied, onB = b.scene.statesApplied;
    VNetCarState bad;
    bad.objectId = aOwn->objectId;
    bad.wheels = 4;
    QNMessage* m = a.net->GetMessage()->GetMessage();
    for (int i = 0; i < 2; i++) {
      m->Reset(true);
      m->AddChar(VMessage::CAR_STATE);
      ASSERT_TRUE(VMessage::WriteCarState(m, bad));
      const float nan = std::numeric_limits<float>::quiet_NaN();
      std::memcpy(m->GetDataWritable() + 9, &nan, 4);  // x, behind the stamp, kind and object id
      a.net->GetMessage()->SendToServer();
    }
    a.net->GetMessage()->OutChat("after the bad states");
    ASSERT_TRUE(PumpUntil(all, [&] { return b.scene.Printed("says: after the bad states"); }));
    const uint64_t until = platform::MonotonicMs() + 100;
    while (platform::MonotonicMs() < until) PumpUntil(all, [] { return true; });
    EXPECT_EQ(host.scene.statesApplied, onHost);
    EXPECT_EQ(b.scene.statesApplied, onB);
    EXPECT_EQ(rc.Count("sent a car state that is not finite"), 1);
  }

  // Chat from A is shown on the host and on B under A's driver name.
  a.net->GetMessage()->OutChat("hello all");
  ASSERT_TRUE(PumpUntil(all, [&] { return b.scene.Printed("says: hello all"); }));
  EXPECT_TRUE(host.scene.Printed("Alice says: hello all"));
  EXPECT_TRUE(b.scene.Printed("Alice says: hello all"));
  EXPECT_FALSE(a.scene.Printed("says: hello all"));

  // A console command from the host runs on both clients.
  host.net->GetMessage()->OutCommand("ping", true);
  ASSERT_TRUE(PumpUntil(all, [&] { return a.scene.commands.size() == 1 && b.scene.commands.size() == 1; }));
  EXPECT_EQ(a.scene.commands[0], "ping");
  // A client cannot: its command reaches the host as a client's message
  // and runs nowhere.
  a.net->GetMessage()->GetMessage()->Reset(true);
  a.net->GetMessage()->GetMessage()->SetReliable();
  a.net->GetMessage()->GetMessage()->AddChar(VMessage::COMMAND);
  a.net->GetMessage()->GetMessage()->AddString("quit");
  a.net->GetMessage()->SendToServer();
  a.net->GetMessage()->OutChat("marker");
  ASSERT_TRUE(PumpUntil(all, [&] { return host.scene.Printed("says: marker"); }));
  for (const std::string& c : host.scene.commands) EXPECT_NE(c, "quit");
  for (const std::string& c : b.scene.commands) EXPECT_NE(c, "quit");

  // Next grid.
  const int order[3] = {b.net->GetObjectIdBase(), a.net->GetObjectIdBase(), host.net->GetObjectIdBase()};
  host.net->GetMessage()->OutNextGrid(order, 3);
  ASSERT_TRUE(PumpUntil(all, [&] { return a.scene.nextGridArrived && b.scene.nextGridArrived; }));
  EXPECT_EQ(a.scene.nextGrid, std::vector<int>(order, order + 3));

  // Collision: the host tells each owner its new velocity.
  VSceneCar* hostA = host.scene.FindCarByObjectID(a.net->GetObjectIdBase());
  VSceneCar* hostB = host.scene.FindCarByObjectID(b.net->GetObjectIdBase());
  hostA->position.Set(0, 0, 0);
  hostA->velocity.Set(4, 0, 0);
  hostB->position.Set(3, 0, 0);
  hostB->velocity.Set(-2, 0, 0);
  host.net->GetMessage()->OutCollision(hostA, hostB);
  VSceneCar* bOwn = b.scene.FindCarByObjectID(b.net->GetObjectIdBase());
  ASSERT_TRUE(PumpUntil(all, [&] { return aOwn->velocity.x == -2 && bOwn->velocity.x == 4; }));

  // Time probes and shared variables.
  // Round trip: the host's answer carries A's clock offset as it keeps it.
  a.net->SetServerOffset(123456);
  a.net->SetRoundTripSwitch(true);
  ASSERT_TRUE(PumpUntil(all, [&] { return a.net->GetServerOffset() != 123456; }));
  a.net->SetRoundTripSwitch(false);
  a.scene.sharedToSend = true;
  ASSERT_TRUE(a.net->GetMessage()->OutSharedVars());
  ASSERT_TRUE(PumpUntil(all, [&] { return host.scene.sharedReads == 1; }));

  // B leaves: its car goes on the host and on A.
  b.net.reset();
  all = {&host, &a};
  ASSERT_TRUE(PumpUntil(all, [&] { return host.scene.GetCarCount() == 2 && a.scene.GetCarCount() == 2; }));
  EXPECT_EQ(host.net->GetClientInfoCount(), 2);
  EXPECT_TRUE(host.scene.Printed("disconnects"));
  // The host's multi-screen slaves were told of the car that went.
  const std::string gone = "screens-remove " + std::to_string(bOwn->objectId);
  EXPECT_NE(std::find(host.scene.steps.begin(), host.scene.steps.end(), gone), host.scene.steps.end());
}

TEST(VNetwork, ClientTableHoldsFiftyRecords) {
  FakeNetScene scene;
  VNetwork net(nullptr, &scene);
  for (int i = 0; i < VNetwork::MAX_CLIENTS; i++) ASSERT_NE(net.AddClientInfo(71 + i), nullptr) << i;
  ReportCapture capture;
  EXPECT_EQ(net.AddClientInfo(200), nullptr);
  EXPECT_TRUE(capture.Warned("VNetwork:AddClientInfo(); out of clients"));
  // A known id is found, not added again.
  EXPECT_EQ(net.AddClientInfo(75)->id, 75);
  // Removing closes the gap and keeps the order.
  EXPECT_TRUE(net.RemoveClientInfo(72));
  EXPECT_FALSE(net.RemoveClientInfo(72));
  EXPECT_EQ(net.GetClientInfoCount(), VNetwork::MAX_CLIENTS - 1);
  EXPECT_EQ(net.GetClientInfo(0).id, 71);
  EXPECT_EQ(net.GetClientInfo(1).id, 73);
  // A scene reset frees every record and forgets the object-id base.
  net.SetObjectIdBase(510);
  net.ResetClientInfo();
  EXPECT_EQ(net.GetClientInfoCount(), 0);
  EXPECT_EQ(net.GetObjectIdBase(), 0);
  EXPECT_EQ(net.FindClientInfo(71), nullptr);
}

TEST(VNetwork, HostNameDecidesWhoHosts) {
  const struct {
    const char* server;
    bool hosts;
  } rows[] = {{"127.0.0.1", true}, {"localhost", true}, {"LOCALHOST", false}, {"Localhost", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.server);
    qnInit();
    FakeNetScene scene;
    QInfo info("mp.ini", QInfo::QUIET);
    info.SetString("multiplayer.server", r.server);
    info.SetInt("multiplayer.port", FreeUdpPort());
    VNetwork net(&info, &scene);
    ASSERT_TRUE(net.Create());
    EXPECT_EQ(net.IsHost(), r.hosts);
    EXPECT_TRUE(net.GetFlags() & VNetwork::CREATED);
  }
}

TEST(VNetwork, ConnectGivesUpAfterItsAttempts) {
  qnInit();
  FakeNetScene scene;
  QInfo info("mp.ini", QInfo::QUIET);
  info.SetString("multiplayer.server", "LOCALHOST");
  info.SetInt("multiplayer.port", FreeUdpPort());  // nobody there
  info.SetInt("multiplayer.timeout_connect", 50);
  info.SetInt("multiplayer.connect_attempts", 2);
  VNetwork net(&info, &scene);
  ASSERT_TRUE(net.Create());
  ReportCapture capture;
  EXPECT_FALSE(net.ConnectToServer());
  EXPECT_TRUE(scene.Printed("Could not connect"));
  // Shown as an error; the program goes on.
  ASSERT_FALSE(scene.steps.empty());
  EXPECT_EQ(scene.steps.back().rfind("error Could not connect to LOCALHOST:", 0), 0u);
  // The loading screen showed each attempt and the end.
  ASSERT_EQ(scene.loadingTexts.size(), 3u);
  EXPECT_EQ(scene.loadingTexts[0].rfind("Connecting to LOCALHOST:", 0), 0u);
  EXPECT_EQ(scene.loadingTexts[2].rfind("Could not connect to LOCALHOST:", 0), 0u);

  // The language file's texts, with only the server and port filled in.
  scene.loadingTexts.clear();
  scene.languageTexts = {{"multiplayer.connecting", "Verbinden met %s (%d) %n"},
                         {"multiplayer.could_not_connect", "Geen verbinding: %s"}};
  info.SetInt("multiplayer.connect_attempts", 1);
  net.LoadSettings(&info);
  EXPECT_FALSE(net.ConnectToServer());
  ASSERT_EQ(scene.loadingTexts.size(), 2u);
  EXPECT_EQ(scene.loadingTexts[0], "Verbinden met LOCALHOST (" + std::to_string(net.GetPort()) + ") %n");
  EXPECT_EQ(scene.loadingTexts[1], "Geen verbinding: LOCALHOST");
  EXPECT_TRUE(scene.Printed("Geen verbinding: LOCALHOST"));
}

TEST(VNetwork, EachAttemptConnectsAnewWhenTheLastConnectionNeverBecameReady) {
  qnInit();
  // A server that takes connections and never answers them: no handshake,
  // no object ids (a host that went away after it took the connection).
  const int port = FreeUdpPort();
  QNServer silent;
  ASSERT_TRUE(silent.Create(port, 8, "127.0.0.1"));
  std::atomic<bool> stop{false};
  std::atomic<int> connects{0};
  std::thread serve([&] {
    while (!stop) {
      silent.Receive();
      for (QNEvent ev; silent.events.Get(&ev);)
        if (ev.type == QNEvent::CONNECT) connects++;
      platform::SleepMs(1);
    }
  });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop = true;
      if (t.joinable()) t.join();
    }
  } join{stop, serve};
  FakeNetScene scene;
  QInfo info("mp.ini", QInfo::QUIET);
  info.SetString("multiplayer.server", "LOCALHOST");
  info.SetInt("multiplayer.port", port);
  info.SetString("multiplayer.key", "the-race-key");
  info.SetInt("multiplayer.timeout_connect", 200);
  info.SetInt("multiplayer.connect_attempts", 3);
  {
    VNetwork net(&info, &scene);
    ASSERT_TRUE(net.Create());
    ReportCapture capture;
    EXPECT_FALSE(net.ConnectToServer());
  }
  stop = true;
  serve.join();
  // Every attempt reached the server on a connection of its own.
  EXPECT_EQ(connects.load(), 3);
  EXPECT_TRUE(scene.Printed("Could not connect"));
}

namespace {

// The development wait's clock: time moves only by the sleeps, and each
// sleep may pump another machine.
struct DevWaitClock {
  uint64_t now = 0;
  std::vector<int> sleeps;
  std::function<void()> onSleep;
  VNetwork::DevClock Make() {
    VNetwork::DevClock c;
    c.now = [](void* u) { return static_cast<DevWaitClock*>(u)->now; };
    c.sleep = [](void* u, int ms) {
      auto* self = static_cast<DevWaitClock*>(u);
      self->sleeps.push_back(ms);
      self->now += uint64_t(ms);
      if (self->onSleep) self->onSleep();
    };
    c.user = this;
    return c;
  }
};

}  // namespace

TEST(VNetwork, DevWaitForRemoteClientGivesUpAfterTenSecondsThenConnects) {
  qnInit();
  FakeNetScene scene;
  QInfo info("mp.ini", QInfo::QUIET);
  info.SetString("multiplayer.server", "127.0.0.1");
  const int port = FreeUdpPort();
  info.SetInt("multiplayer.port", port);
  info.SetInt("multiplayer.timeout_connect", 3000);
  info.SetInt("multiplayer.connect_attempts", 1);
  info.SetInt("dev.wait_for_remote_client", 1);
  VNetwork net(&info, &scene);
  EXPECT_TRUE(net.IsDevWaitForRemoteClient());
  ASSERT_TRUE(net.Create());
  DevWaitClock clock;
  net.SetDevClock(clock.Make());
  // The host waits first, then connects its own client.
  ASSERT_TRUE(net.ConnectToServer());
  EXPECT_EQ(clock.now, uint64_t(VNetwork::DEV_WAIT_MS + VNetwork::DEV_DONE_SLEEP_MS));
  ASSERT_FALSE(clock.sleeps.empty());
  EXPECT_EQ(clock.sleeps.back(), VNetwork::DEV_DONE_SLEEP_MS);
  ASSERT_GE(scene.loadingTexts.size(), 3u);
  EXPECT_EQ(scene.loadingTexts.front(), "DevWaitForRemoteClient; clients=0, cars=0");
  const auto done = std::find(scene.loadingTexts.begin(), scene.loadingTexts.end(),
                              "DevWaitForRemoteClient DONE; clients=0, cars=0");
  ASSERT_NE(done, scene.loadingTexts.end());
  EXPECT_EQ((done + 1)->rfind("Connecting to 127.0.0.1:", 0), 0u);
}

TEST(VNetwork, DevWaitForRemoteClientStopsWhenOneConnected) {
  qnInit();
  const int port = FreeUdpPort();
  LoopMachine host("127.0.0.1", port), remote("LOCALHOST", port);
  ASSERT_TRUE(host.net->Create());
  ASSERT_TRUE(remote.net->Create());
  host.scene.AddCar(0, 72, 510);
  ASSERT_TRUE(remote.net->BeginConnect());
  DevWaitClock clock;
  clock.onSleep = [&] {
    remote.net->Handle();
    platform::SleepMs(1);
  };
  host.net->SetDevClock(clock.Make());
  host.net->DevWaitForRemoteClient();
  EXPECT_LT(clock.now, uint64_t(VNetwork::DEV_WAIT_MS));
  ASSERT_FALSE(host.scene.loadingTexts.empty());
  EXPECT_EQ(host.scene.loadingTexts.back(), "DevWaitForRemoteClient DONE; clients=1, cars=1");
  EXPECT_EQ(clock.sleeps.back(), VNetwork::DEV_DONE_SLEEP_MS);
}

TEST(VNetwork, SceneResetStartsTheClientTableAgain) {
  FakeNetScene scene;
  VNetwork net(nullptr, &scene);
  net.SetLocalRole(true, 71);
  ASSERT_NE(net.AddClientInfo(72), nullptr);
  ASSERT_TRUE(net.SetClientBatch(72, 510, VMessage::BATCH_SIZE));
  EXPECT_FALSE(net.SetClientBatch(99, 510, VMessage::BATCH_SIZE)) << "no record";
  net.SetObjectIdBase(500);
  VSceneCar* car = scene.AddCar(0, 72, 510, "sample", true);
  ASSERT_NE(net.GetLagCorrection(car), nullptr);
  // The scene's reset slot reaches the current session.
  VNetwork::SetCurrent(&net);
  VSceneHooks hooks;
  VNetwork::FillSceneHooks(&hooks);
  ASSERT_NE(hooks.resetNetwork, nullptr);
  hooks.resetNetwork();
  VNetwork::SetCurrent(nullptr);
  EXPECT_EQ(net.GetObjectIdBase(), 0);
  EXPECT_EQ(net.GetClientInfoCount(), 0);
  EXPECT_EQ(net.FindClientInfo(72), nullptr);
  EXPECT_EQ(scene.steps, std::vector<std::string>{"reset"}) << "the engine side forgets its cars";
}

TEST_F(VNetworkLoop, TheNetworkPageShowsTheSessionFromBothSides) {
  VStatsLines off;
  VNetStats::Write(nullptr, &off);
  ASSERT_EQ(off.Count(), 1);
  EXPECT_STREQ(off.Find("Enabled"), "Enabled: 0");

  LoopMachine host("127.0.0.1", port), a("LOCALHOST", port);
  std::vector<LoopMachine*> all = {&host, &a};
  ASSERT_TRUE(host.net->Create());
  ASSERT_TRUE(host.net->BeginConnect());
  ASSERT_TRUE(PumpUntil(all, [&] { return host.net->IsReady(); }));
  ASSERT_TRUE(a.net->Create());
  ASSERT_TRUE(a.net->BeginConnect());
  ASSERT_TRUE(PumpUntil(all, [&] { return a.net->IsReady(); }));

  VStatsLines h;
  VNetStats::Write(host.net.get(), &h);
  EXPECT_STREQ(h.Find("Enabled"), "Enabled: 1");
  EXPECT_STREQ(h.Find("Server"), "Server: 127.0.0.1");
  EXPECT_STREQ(h.Find("IsServer"), "IsServer: 1");
  EXPECT_STREQ(h.Find("Interpolation"), host.net->IsLinear() ? "Interpolation: Linear, 50 ms per update"
                                                             : "Interpolation: Spline, 50 ms per update");
  EXPECT_EQ(h.Find("This machine's ID"), "This machine's ID: " + std::to_string(host.net->GetClientID()));
  // The host serves itself and A: two clients, each with its address.
  EXPECT_STREQ(h.Find("Clients"), "Clients: 2");
  ASSERT_NE(h.Find("Client1"), nullptr);
  EXPECT_NE(std::string(h.Find("Client1")).find("addr 127.0.0.1"), std::string::npos) << h.Find("Client1");
  EXPECT_EQ(h.Find("Port"), "Port: " + std::to_string(port));

  VStatsLines c;
  VNetStats::Write(a.net.get(), &c);
  EXPECT_STREQ(c.Find("IsServer"), "IsServer: 0");
  EXPECT_STREQ(c.Find("IsClient"), "IsClient: 1");
  EXPECT_EQ(c.Find("Clients"), nullptr) << "only the serving machine lists clients";
  EXPECT_NE(c.Find("Client roundtrip time"), nullptr);
  EXPECT_EQ(c.Find("Client time offset"), "Client time offset: " + std::to_string(a.net->GetServerOffset()));
}
