// The multiplayer codec without sockets: each builder's message is handed
// to another session's dispatcher as if it came from a given sender, with
// a FakeNetScene as the engine on both sides.
#include <engine/net/vlagcorrection.h>
#include <engine/net/vmessage.h>
#include <engine/net/vnetwork.h>
#include <engine/session/vrace.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vstandings.h>

#include "support/fakenetscene.h"

#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>

namespace {

constexpr int kMsgHostClient = 71;  // the host's own client
constexpr int kMsgClientA = 72;
constexpr int kMsgClientB = 73;

// One machine: its scene and its session without sockets.
struct MsgMachine {
  FakeNetScene scene;
  VNetwork net{nullptr, &scene};
  MsgMachine(bool hosting, int clientId) {
    net.SetLocalRole(hosting, clientId);
    if (!hosting) return;
    // As the server's connection events leave them: both clients known,
    // each with its batch of object ids.
    net.AddClientInfo(kMsgClientA);
    net.SetClientBatch(kMsgClientA, 510, VMessage::BATCH_SIZE);
    net.AddClientInfo(kMsgClientB);
    net.SetClientBatch(kMsgClientB, 520, VMessage::BATCH_SIZE);
  }
  VMessage* codec() { return net.GetMessage(); }
  QNMessage* msg() { return codec()->GetMessage(); }
};

// What `from` built, handled by `to` as sent by `sender`.
void MsgDeliver(MsgMachine& from, MsgMachine& to, int sender) {
  QNMessage* src = from.msg();
  QNMessage* dst = to.msg();
  std::vector<uint8_t> bytes(src->GetData(), src->GetData() + src->GetLength());
  dst->MakeFrom(bytes.data(), int(bytes.size()));
  dst->SetID(sender);
  to.codec()->Handle();
}

// A raw message: kind byte after a zero time stamp, then the body.
void MsgRaw(MsgMachine& to, int sender, const std::vector<uint8_t>& bodyWithKind) {
  std::vector<uint8_t> bytes(4, 0);
  bytes.insert(bytes.end(), bodyWithKind.begin(), bodyWithKind.end());
  to.msg()->MakeFrom(bytes.data(), int(bytes.size()));
  to.msg()->SetID(sender);
  to.codec()->Handle();
}

}  // namespace

TEST(VMessage, RequestIsAnnouncedAndMadeOnEveryMachine) {
  MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA);
  a.codec()->OutRequestNewCar("sample", 3, "Alice", "c1", 510, "");
  MsgDeliver(a, host, kMsgClientA);
  // The host made it as a network car on the slot it asked for.
  ASSERT_EQ(host.scene.GetCarCount(), 1);
  VSceneCar* onHost = host.scene.GetCarAtGridPosition(3);
  ASSERT_NE(onHost, nullptr);
  EXPECT_EQ(onHost->clientId, kMsgClientA);
  EXPECT_EQ(onHost->objectId, 510);
  EXPECT_TRUE(onHost->flags & VSceneCar::FLAG_NETWORK);
  // The announcement reaches the client from the server: there it is the
  // local player's car. (The host's message holds its client status by now:
  // the announcement is built again where nothing handles it.)
  MsgMachine server(false, VMessage::SERVER_ID);
  server.codec()->OutNewCar(true, "sample", kMsgClientA, 510, 3, "Alice", "c1", "", nullptr);
  MsgDeliver(server, a, VMessage::SERVER_ID);
  ASSERT_EQ(a.scene.GetCarCount(), 1);
  EXPECT_FALSE(a.scene.GetCar(0)->flags & VSceneCar::FLAG_NETWORK);
  EXPECT_TRUE(a.scene.Printed("This is a local player car"));
  EXPECT_STREQ(a.scene.GetDriverName(a.scene.GetCar(0)), "Alice");
  // The machine's multi-screen slaves are told of the car.
  EXPECT_EQ(a.scene.announcedToScreens, std::vector<std::string>{"sample/510"});
  // The same announcement again changes nothing.
  server.codec()->OutNewCar(true, "sample", kMsgClientA, 510, 3, "Alice", "c1", "", nullptr);
  MsgDeliver(server, a, VMessage::SERVER_ID);
  EXPECT_EQ(a.scene.GetCarCount(), 1);
  EXPECT_EQ(a.scene.announcedToScreens.size(), 1u);
}

TEST(VMessage, RequestGridRules) {
  struct Case {
    const char* name;
    int requested;
    int gridCount;
    int taken;  // slots filled before
    int expectSlot;
    const char* reason;
  };
  const Case cases[] = {
      {"free slot kept", 2, 10, 0, 2, nullptr},
      {"beyond the track capped to the last", 40, 10, 0, 9, nullptr},
      {"taken slot moves to the first free", 0, 10, 1, 1, nullptr},
      {"no slot on the track", 0, 2, 2, -1, "Not enough grid positions defined in track to place car."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA);
    host.scene.gridCount = c.gridCount;
    for (int i = 0; i < c.taken; i++) host.scene.AddCar(i, kMsgClientB, 900 + i, "sample", true);
    ReportCapture capture;
    a.codec()->OutRequestNewCar("sample", c.requested, "Alice", "", 510, "");
    MsgDeliver(a, host, kMsgClientA);
    if (c.expectSlot >= 0) {
      ASSERT_NE(host.scene.GetCarAtGridPosition(c.expectSlot), nullptr);
      EXPECT_EQ(host.scene.GetCarAtGridPosition(c.expectSlot)->objectId, 510);
    } else {
      EXPECT_EQ(host.scene.FindCarByObjectID(510), nullptr);
      // The refusal goes to the requester only and names the reason.
      MsgDeliver(host, a, VMessage::SERVER_ID);
      EXPECT_TRUE(a.scene.Printed(std::string("Car rejected: ") + c.reason));
    }
  }
}

TEST(VMessage, AHostThatTakesNoNewCarsRefusesThemAndKeepsTheCarsItHas) {
  MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA), b(false, kMsgClientB);
  host.scene.newCarRefusal = "The race has already started.";
  // Client B's car already stands on slot 1.
  host.scene.AddCar(1, kMsgClientB, 520, "sample", true);
  ReportCapture capture;
  // A new car: refused, nothing reserved, the requester hears why.
  a.codec()->OutRequestNewCar("sample", 2, "Alice", "", 510, "");
  MsgDeliver(a, host, kMsgClientA);
  EXPECT_EQ(host.scene.FindGridPositionByObjectID(510), -1);
  EXPECT_EQ(host.scene.GetCarCount(), 1);
  MsgDeliver(host, a, VMessage::SERVER_ID);
  EXPECT_TRUE(a.scene.Printed("Car rejected: The race has already started."));
  EXPECT_EQ(a.scene.refusals, std::vector<std::string>{"The race has already started."});
  EXPECT_EQ(a.scene.GetCarCount(), 0);
  // The car the race has: its request is answered with its slot.
  b.codec()->OutRequestNewCar("sample", 0, "Bob", "", 520, "");
  MsgDeliver(b, host, kMsgClientB);
  EXPECT_TRUE(host.scene.Printed("This car request was already seen."));
  MsgDeliver(host, b, VMessage::SERVER_ID);
  ASSERT_NE(b.scene.GetCarAtGridPosition(1), nullptr);
  EXPECT_EQ(b.scene.GetCarAtGridPosition(1)->objectId, 520);
  EXPECT_TRUE(b.scene.refusals.empty());
}

TEST(VMessage, SecondRequestOfOneObjectKeepsItsSlot) {
  MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA);
  host.scene.hasTrack = true;
  // The first request is reserved but its car is not made (it fails to
  // load on the host), the second is answered with the same slot.
  a.codec()->OutRequestNewCar("broken", 4, "Alice", "", 510, "");
  MsgDeliver(a, host, kMsgClientA);
  EXPECT_EQ(host.scene.FindGridPositionByObjectID(510), 4);
  EXPECT_EQ(host.scene.brokenOff, 0);  // a car that fails to load breaks nothing off
  a.codec()->OutRequestNewCar("broken", 7, "Alice", "", 510, "");
  MsgDeliver(a, host, kMsgClientA);
  EXPECT_TRUE(host.scene.Printed("This car request was already seen."));
  int reserved = 0;
  for (const auto& s : host.scene.slots) reserved += s.reserved ? 1 : 0;
  EXPECT_EQ(reserved, 1);
}

TEST(VMessage, RequestNamesOnlyInstalledCarsAndPlainSetups) {
  const struct {
    const char* car;
    const char* setup;
  } bad[] = {{"../../etc", ""},  {"/abs", ""},      {"unknowncar", ""},
             {"sample", "../x"}, {"sample", "a/b"}, {"sample", ".hidden"}};
  for (const auto& c : bad) {
    SCOPED_TRACE(std::string(c.car) + " " + c.setup);
    MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA);
    ReportCapture capture;
    a.codec()->OutRequestNewCar(c.car, 0, "Alice", "", 510, c.setup);
    MsgDeliver(a, host, kMsgClientA);
    EXPECT_EQ(host.scene.GetCarCount(), 0);
    EXPECT_EQ(host.scene.FindGridPositionByObjectID(510), -1);
  }
}

TEST(VMessage, ServerKindsFromAClientAreIgnoredOnTheHost) {
  // Each message as only a server may send it, arriving from client A at
  // the host, where it must change nothing.
  MsgMachine host(true, kMsgHostClient);
  VSceneCar* own = host.scene.AddCar(0, kMsgHostClient, 500);
  own->velocity.Set(1, 2, 3);
  host.net.SetObjectIdBase(500);
  MsgMachine fakeServer(true, kMsgHostClient);
  fakeServer.scene.AddCar(0, kMsgHostClient, 500);
  // 13: a console command.
  fakeServer.codec()->OutCommand("quit", true);
  MsgDeliver(fakeServer, host, kMsgClientA);
  // 17: a new object-id batch (a raw message: the builder needs a server).
  MsgRaw(host, kMsgClientA, {17, 10, 0, 0, 0, 0x39, 0x30, 0, 0, 5, 0, 0, 0});
  // 14: a collision velocity for the host's car.
  MsgRaw(host, kMsgClientA, {14, 0, 0, 0, 0x80, 0x3f, 0, 0, 0x80, 0x3f, 0, 0, 0x80, 0x3f});
  // 6: remove the car on slot 0.
  MsgRaw(host, kMsgClientA, {6, 0});
  // 15: a next grid.
  MsgRaw(host, kMsgClientA, {15, 1, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_TRUE(host.scene.commands.empty());
  EXPECT_EQ(host.net.GetObjectIdBase(), 500);
  EXPECT_EQ(host.scene.raceState, 0);
  EXPECT_EQ(host.scene.GetCarCount(), 1);
  EXPECT_EQ(own->velocity, DVector3(1, 2, 3));
  EXPECT_FALSE(host.scene.nextGridArrived);
  // The same command from the server runs with the network's rights.
  MsgDeliver(fakeServer, host, VMessage::SERVER_ID);
  ASSERT_EQ(host.scene.commands.size(), 1u);
  EXPECT_EQ(host.scene.commands[0], "quit");
}

TEST(VMessage, CarStatesOnlyFromTheOwner) {
  MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA), b(false, kMsgClientB);
  VSceneCar* carA = a.scene.AddCar(0, kMsgClientA, 510);
  carA->position.Set(10, 0, 5);
  carA->velocity.Set(2, 0, 0);
  host.scene.AddCar(0, kMsgClientA, 510, "sample", true);
  host.scene.AddCar(1, kMsgClientB, 520, "sample", true);
  ASSERT_TRUE(a.codec()->OutCarState(carA));
  // From B the state of A's car is dropped.
  MsgDeliver(a, host, kMsgClientB);
  EXPECT_EQ(host.scene.statesApplied, 0);
  // From A it is taken, with its fields.
  MsgDeliver(a, host, kMsgClientA);
  ASSERT_EQ(host.scene.statesApplied, 1);
  EXPECT_EQ(host.scene.lastState.position, DVector3(10, 0, 5));
  EXPECT_EQ(host.scene.lastState.velocity, DVector3(2, 0, 0));
  EXPECT_FLOAT_EQ(host.scene.lastState.wheel[3].steering, 0.3f);
  EXPECT_FLOAT_EQ(host.scene.lastState.throttle, 0.5f);
  EXPECT_EQ(host.scene.lastState.flags, 3);
  // A's own state coming back changes nothing on A.
  MsgDeliver(a, a, VMessage::SERVER_ID);
  EXPECT_EQ(a.scene.statesApplied, 0);
  // A network car sends nothing.
  EXPECT_FALSE(host.codec()->OutCarState(host.scene.GetCar(0)));
}

// A car state as a peer may send it: the builder writes no NaN or infinity,
// so the value is put into the built message's bytes (wire order is
// checked by reading the state back).
std::vector<uint8_t> MsgStateWith(MsgMachine& from, VSceneCar* car, int offset, float value) {
  EXPECT_TRUE(from.codec()->OutCarState(car));
  QNMessage* m = from.msg();
  std::vector<uint8_t> bytes(m->GetData(), m->GetData() + m->GetLength());
  std::memcpy(bytes.data() + offset, &value, 4);
  return bytes;
}

TEST(VMessage, NonFiniteCarStatesAreRefusedOncePerPeer) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Offsets behind the time stamp, the kind and the object id.
  constexpr int kPosition = 9, kRotation = kPosition + 12, kVelocity = kRotation + 16;
  struct Case {
    const char* name;
    int offset;
    float value;
  };
  const Case cases[] = {
      {"NaN position", kPosition, nan},
      {"infinite velocity", kVelocity, inf},
      {"minus infinite height", kPosition + 4, -inf},
      {"NaN rotation", kRotation, nan},
  };
  MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA), b(false, kMsgClientB);
  VSceneCar* carA = a.scene.AddCar(0, kMsgClientA, 510);
  VSceneCar* carB = b.scene.AddCar(1, kMsgClientB, 520);
  b.scene.AddCar(0, kMsgClientA, 510, "sample", true);
  host.scene.AddCar(0, kMsgClientA, 510, "sample", true);
  host.scene.AddCar(1, kMsgClientB, 520, "sample", true);
  carA->position.Set(10, 0, 5);
  carA->velocity.Set(2, 0, 0);
  ReportCapture rc;
  auto deliver = [](MsgMachine& to, int sender, const std::vector<uint8_t>& bytes) {
    to.msg()->MakeFrom(bytes.data(), int(bytes.size()));
    to.msg()->SetID(sender);
    to.codec()->Handle();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = MsgStateWith(a, carA, c.offset, c.value);
    // The patch is where the reader finds the field.
    QNMessage check;
    check.MakeFrom(bytes.data(), int(bytes.size()));
    check.Rewind(true);
    check.GetChar();
    check.GetInt();
    VNetCarState read;
    ASSERT_TRUE(VMessage::ReadCarState(&check, 4, &read));
    EXPECT_FALSE(VMessage::IsFinite(read));
    deliver(host, kMsgClientA, bytes);
    deliver(host, kMsgClientA, bytes);
    EXPECT_EQ(host.scene.statesApplied, 0);
  }
  // Reported once for the peer, not once per message.
  EXPECT_EQ(rc.Count("sent a car state that is not finite"), 1);
  EXPECT_TRUE(rc.Warned("client 72 sent a car state that is not finite (car 510); refused"));
  // Another peer is reported on its own.
  deliver(host, kMsgClientB, MsgStateWith(b, carB, kPosition, nan));
  EXPECT_EQ(rc.Count("sent a car state that is not finite"), 2);
  // A finite state of the same peer is taken again.
  ASSERT_TRUE(a.codec()->OutCarState(carA));
  MsgDeliver(a, host, kMsgClientA);
  EXPECT_EQ(host.scene.statesApplied, 1);
  // The same holds for what reaches a client from the server.
  deliver(b, VMessage::SERVER_ID, MsgStateWith(a, carA, kPosition, nan));
  EXPECT_EQ(b.scene.statesApplied, 0);
}

// The scene's per-step network slot runs the current session only on the
// thread that made it current: with physics.async the scene's step calls
// it on the physics worker, where it must leave the session alone.
TEST(VMessage, TheStepSlotRunsTheSessionOnlyOnItsOwnThread) {
  MsgMachine a(false, kMsgClientA);
  VSceneHooks hooks;
  VNetwork::FillSceneHooks(&hooks);
  ASSERT_TRUE(hooks.outSharedVars);
  VNetwork::SetCurrent(&a.net);
  std::thread worker([&] { hooks.outSharedVars(); });
  worker.join();
  EXPECT_EQ(a.scene.sharedWrites, 0) << "nothing of the session on another thread";
  hooks.outSharedVars();
  EXPECT_EQ(a.scene.sharedWrites, 1) << "the session's step on its own";
  VNetwork::SetCurrent(nullptr);
}

// The race's and the standings' multiplayer slots go through the current
// session: the hosting machine answers for its clients' readiness and sends
// commands, the next grid and the crossing table; a client sends none.
TEST(VMessage, RaceHooksGoThroughTheCurrentSession) {
  MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA);
  QInfo info("", QInfo::QUIET);
  info.SetInt("multiplayer.expected_clients", 3);
  info.SetInt("multiplayer.expected_clients_timeout", 1000);
  host.net.LoadSettings(&info);
  VRaceHooks race;
  VStandingsHooks standings;
  VNetwork::FillRaceNetHooks(&race);
  VNetwork::FillStandingsNetHooks(&standings);
  ASSERT_TRUE(race.isHost && race.inMultiplayer && race.clientsReady && race.outCommand && race.sendNextGrid);
  ASSERT_TRUE(standings.sendCrossings);
  // Without a session: no host, no multiplayer, nothing to wait for.
  VNetwork::SetCurrent(nullptr);
  EXPECT_FALSE(race.isHost());
  EXPECT_FALSE(race.inMultiplayer());
  VRace vrace;
  vrace.SetExpectedCars(1);
  EXPECT_TRUE(race.clientsReady(&vrace));

  VNetwork::SetCurrent(&host.net);
  EXPECT_TRUE(race.isHost());
  EXPECT_TRUE(race.inMultiplayer());
  // Client A (from MsgMachine) has no car yet; then no display; then two of
  // the three expected clients are connected.
  EXPECT_FALSE(race.clientsReady(&vrace));
  EXPECT_TRUE(host.scene.Printed("Not all cars loaded yet on client 72"));
  for (int i = 0; i < host.net.GetClientInfoCount(); i++)
    host.net.FindClientInfo(host.net.GetClientInfo(i).id)->cars = 1;
  EXPECT_FALSE(race.clientsReady(&vrace));
  EXPECT_TRUE(host.scene.Printed("Not ready to display (waiting on MV clients?) on client 72"));
  for (int i = 0; i < host.net.GetClientInfoCount(); i++)
    host.net.FindClientInfo(host.net.GetClientInfo(i).id)->display = true;
  EXPECT_FALSE(race.clientsReady(&vrace));
  EXPECT_TRUE(host.scene.Printed("Waiting for clients (2 out of 3)"));
  info.SetInt("multiplayer.expected_clients", 2);
  host.net.LoadSettings(&info);
  EXPECT_TRUE(race.clientsReady(&vrace));

  // A command and the next grid reach the clients.
  race.outCommand("pause on");
  MsgDeliver(host, a, VMessage::SERVER_ID);
  ASSERT_EQ(a.scene.commands.size(), 1u);
  EXPECT_EQ(a.scene.commands[0], "pause on");
  const int grid[3] = {520, 510, 530};
  race.sendNextGrid(grid, 3);
  MsgDeliver(host, a, VMessage::SERVER_ID);
  EXPECT_EQ(a.scene.nextGrid, std::vector<int>({520, 510, 530}));
  // The crossing table goes out whole as kind 11; a short one does not.
  int32_t table[VStandings::CROSSING_INTS] = {};
  table[VStandings::CROSSING_COUNT] = 2;
  host.msg()->Reset(true);
  standings.sendCrossings(table, VStandings::CROSSING_INTS);
  ASSERT_EQ(host.msg()->GetLength(), 5 + VMessage::RACE_RECORD_SIZE);
  EXPECT_EQ(host.msg()->GetData()[4], VMessage::RACE_END);
  host.msg()->Reset(true);
  standings.sendCrossings(table, 10);
  EXPECT_EQ(host.msg()->GetLength(), 4);

  // A client sends none of them.
  VNetwork::SetCurrent(&a.net);
  EXPECT_FALSE(race.isHost());
  EXPECT_TRUE(race.inMultiplayer());
  a.msg()->Reset(true);
  race.outCommand("quit");
  race.sendNextGrid(grid, 3);
  standings.sendCrossings(table, VStandings::CROSSING_INTS);
  EXPECT_EQ(a.msg()->GetLength(), 4);
  VNetwork::SetCurrent(nullptr);
}

TEST(VMessage, ChatNamesTheSender) {
  MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA), b(false, kMsgClientB);
  host.scene.AddCar(0, kMsgClientA, 510);
  host.scene.AddCar(1, kMsgClientB, 520);
  // Driver names on the host come from the cars' announcements.
  host.scene.cars.clear();
  for (auto& s : host.scene.slots) s = FakeNetScene::Slot();
  VNetNewCar car;
  car.folder = "sample";
  car.owner = kMsgClientA;
  car.objectId = 510;
  car.gridPosition = 0;
  car.driver = "Alice";
  host.scene.CreateCar(car, VNetScene::CAR_NETWORK);
  car.owner = kMsgClientB;
  car.objectId = 520;
  car.gridPosition = 1;
  car.driver = "Bob";
  host.scene.CreateCar(car, VNetScene::CAR_NETWORK);
  // B claims to be A (a message built on a machine whose id is A's).
  MsgMachine liar(false, kMsgClientA);
  liar.codec()->OutChat("hello");
  MsgDeliver(liar, host, kMsgClientB);
  EXPECT_TRUE(host.scene.Printed("Bob says: hello"));
  EXPECT_FALSE(host.scene.Printed("Alice says"));
  // What the host passes on names B as well.
  MsgDeliver(host, a, VMessage::SERVER_ID);
  EXPECT_TRUE(a.scene.Printed("<unknown_driver> says: hello"));
  QNMessage* m = host.msg();
  m->Rewind(true);
  m->GetChar();
  EXPECT_EQ(m->GetInt(), kMsgClientB);
}

TEST(VMessage, StringsLongerThan255AreRefused) {
  MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA);
  // A builder refuses to send them...
  ReportCapture capture;
  const std::string longText(300, 'x');
  a.msg()->Reset(false);
  a.codec()->OutChat(longText.c_str());
  EXPECT_LE(a.msg()->GetLength(), 4 + 1 + 4);
  // ... and a receiver refuses the whole message.
  std::vector<uint8_t> raw = {13, 0x2c, 0x01};
  raw.insert(raw.end(), 300, 'r');
  MsgRaw(a, VMessage::SERVER_ID, raw);
  EXPECT_TRUE(a.scene.commands.empty());
  // 255 bytes is the longest that is taken.
  std::vector<uint8_t> ok = {13, 0xff, 0x00};
  ok.insert(ok.end(), 255, 'k');
  MsgRaw(a, VMessage::SERVER_ID, ok);
  ASSERT_EQ(a.scene.commands.size(), 1u);
  EXPECT_EQ(a.scene.commands[0].size(), 255u);
  // A string whose length runs past the message.
  MsgRaw(a, VMessage::SERVER_ID, {13, 0x10, 0x00, 'a', 'b'});
  EXPECT_EQ(a.scene.commands.size(), 1u);
}

TEST(VMessage, TruncatedMessagesChangeNothing) {
  MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA);
  VSceneCar* carA = a.scene.AddCar(0, kMsgClientA, 510);
  host.scene.AddCar(0, kMsgClientA, 510, "sample", true);
  ASSERT_TRUE(a.codec()->OutCarState(carA));
  QNMessage* m = a.msg();
  const int full = m->GetLength();
  for (int len = 5; len < full; len++) {
    std::vector<uint8_t> bytes(m->GetData(), m->GetData() + len);
    host.msg()->MakeFrom(bytes.data(), len);
    host.msg()->SetID(kMsgClientA);
    host.codec()->Handle();
  }
  EXPECT_EQ(host.scene.statesApplied, 0);
}

TEST(VMessage, NextGridKeepsAtMost50) {
  MsgMachine a(false, kMsgClientA);
  std::vector<uint8_t> raw = {15, 60, 0, 0, 0};
  for (int i = 0; i < 60; i++) {
    raw.push_back(uint8_t(i + 1));
    raw.insert(raw.end(), {0, 0, 0});
  }
  MsgRaw(a, VMessage::SERVER_ID, raw);
  ASSERT_EQ(a.scene.nextGrid.size(), 50u);
  EXPECT_EQ(a.scene.nextGrid[49], 50);
  EXPECT_TRUE(a.scene.nextGridArrived);
  // The host only marks it.
  MsgMachine host(true, kMsgHostClient);
  MsgRaw(host, VMessage::SERVER_ID, raw);
  EXPECT_TRUE(host.scene.nextGrid.empty());
  EXPECT_TRUE(host.scene.nextGridArrived);
}

TEST(VMessage, CollisionOnlyForCarsThatClose) {
  MsgMachine host(true, kMsgHostClient);
  VSceneCar* a = host.scene.AddCar(0, kMsgClientA, 510);
  VSceneCar* b = host.scene.AddCar(1, kMsgClientB, 520);
  a->position.Set(0, 0, 0);
  b->position.Set(2, 0, 0);
  a->velocity.Set(-1, 0, 0);
  b->velocity.Set(1, 0, 0);
  host.msg()->Reset(false);
  host.codec()->OutCollision(a, b);
  EXPECT_EQ(host.msg()->GetLength(), 0);  // apart: nothing built
  a->velocity.Set(3, 0, 0);
  host.codec()->OutCollision(a, b);
  // The last one built is B's: A's velocity.
  MsgMachine bSide(false, kMsgClientB);
  VSceneCar* bCar = bSide.scene.AddCar(1, kMsgClientB, 520);
  MsgDeliver(host, bSide, VMessage::SERVER_ID);
  EXPECT_EQ(bCar->velocity, DVector3(3, 0, 0));
}

TEST(VMessage, ClientStatusBatchRoundTripAndSharedVariables) {
  MsgMachine host(true, kMsgHostClient), a(false, kMsgClientA);
  ASSERT_NE(host.net.AddClientInfo(kMsgClientA), nullptr);
  a.scene.AddCar(0, kMsgClientA, 510);
  a.scene.AddCar(1, kMsgClientB, 520);
  a.codec()->OutClientStatus();
  MsgDeliver(a, host, kMsgClientA);
  EXPECT_EQ(host.net.FindClientInfo(kMsgClientA)->cars, 2);
  EXPECT_TRUE(host.net.FindClientInfo(kMsgClientA)->display);
  // Object-id batch.
  MsgRaw(a, VMessage::SERVER_ID, {17, 10, 0, 0, 0, 0xf4, 0x01, 0, 0, 3, 0, 0, 0});
  EXPECT_EQ(a.net.GetObjectIdBase(), 500);
  EXPECT_EQ(a.scene.raceState, 3);
  // Round-trip result: echoed time, server time, offset.
  MsgRaw(a, VMessage::SERVER_ID, {20, 0, 0, 0, 0, 0, 0, 0, 0, 0x2a, 0, 0, 0});
  EXPECT_EQ(a.net.GetServerOffset(), 42);
  // Shared variables: nothing to write sends nothing; the host ignores
  // its own coming back and reads a client's.
  EXPECT_FALSE(a.codec()->OutSharedVars());
  a.scene.sharedToSend = true;
  ASSERT_TRUE(a.codec()->OutSharedVars());
  MsgDeliver(a, host, VMessage::SERVER_ID);
  EXPECT_EQ(host.scene.sharedReads, 0);
  MsgDeliver(a, host, kMsgClientA);
  EXPECT_EQ(host.scene.sharedReads, 1);
  EXPECT_TRUE(host.scene.lastReadHosting);
  // Time request: answered with the request's time.
  a.scene.realTime = 777;
  a.codec()->OutTimeRequest();
  MsgDeliver(a, host, kMsgClientA);
  QNMessage* m = host.msg();
  m->Rewind(true);
  EXPECT_EQ(uint8_t(m->GetChar()), VMessage::TIME_REPLY);
  EXPECT_EQ(m->GetInt(), 777);
}

// A round-trip answer as the server sends it: echoed time, server time, offset.
std::vector<uint8_t> RoundTripResult(int32_t echoed, int32_t offset) {
  std::vector<uint8_t> raw = {20};
  for (int32_t v : {echoed, int32_t(0), offset})
    for (int i = 0; i < 4; ++i) raw.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  return raw;
}

TEST(VMessage, RoundTripSamplesFromTheFutureOrLongAgoAreRefused) {
  struct Case {
    const char* what;
    int64_t ago;  // how long before now the echoed time lies
    bool taken;
  } cases[] = {{"a real answer", 40, true},
               {"from the future", -5000, false},
               {"older than any answer", 3600 * 1000, false},
               {"at the far end of the clock", int64_t(1) << 31, false}};
  for (const Case& c : cases) {
    MsgMachine a(false, kMsgClientA);
    a.net.SetRoundTripTime(100);
    const int32_t echoed = int32_t(uint32_t(qnGetTime()) - uint32_t(c.ago));
    MsgRaw(a, VMessage::SERVER_ID, RoundTripResult(echoed, 7));
    EXPECT_EQ(a.net.GetServerOffset(), 7) << c.what;
    const int32_t rt = a.net.GetRoundTripTime();
    if (c.taken) {
      EXPECT_GE(rt, 70) << c.what;  // halfway between 100 and the sample
      EXPECT_LE(rt, 100) << c.what;
    } else {
      EXPECT_EQ(rt, 100) << c.what;
    }
  }
}

// The first id of a batch is the server's word: the client adds its cars'
// numbers to it, so one at the int limit (or none, or below) is refused
// with a warning and the client stays without a batch.
TEST(VMessage, ABatchStartingOutOfRangeIsRefused) {
  const struct {
    int32_t first;
    int32_t base;
  } cases[] = {
      {1, 1},  {1 << 30, 1 << 30}, {(1 << 30) + 1, 0}, {std::numeric_limits<int32_t>::max(), 0}, {0, 0},
      {-10, 0}};
  for (const auto& c : cases) {
    MsgMachine a(false, kMsgClientA);
    ReportCapture rc;
    std::vector<uint8_t> raw = {17};
    for (int32_t v : {int32_t(VMessage::BATCH_SIZE), c.first, int32_t(3)})
      for (int i = 0; i < 4; ++i) raw.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    MsgRaw(a, VMessage::SERVER_ID, raw);
    EXPECT_EQ(a.net.GetObjectIdBase(), c.base) << c.first;
    EXPECT_EQ(rc.Warned("first object id"), c.base == 0) << c.first;
    EXPECT_EQ(a.scene.raceState, 3) << c.first;
  }
}

TEST(VMessage, NothingWithoutATrack) {
  MsgMachine a(false, kMsgClientA);
  a.scene.hasTrack = false;
  MsgRaw(a, VMessage::SERVER_ID, {13, 1, 0, 'x'});
  EXPECT_TRUE(a.scene.commands.empty());
}

TEST(VMessage, RemoveAndPlacement) {
  MsgMachine a(false, kMsgClientA);
  VSceneCar* first = a.scene.AddCar(0, kMsgClientA, 510);
  a.scene.AddCar(2, kMsgClientB, 520, "sample", true);
  // Placement: the car on the first slot takes position and velocity.
  std::vector<uint8_t> raw = {8, 0, 0};
  const float f[13] = {1, 2, 3, 4, 5, 6, 0, 0, 0, 1, 0, 0, 0};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(f);
  raw.insert(raw.end(), p, p + sizeof(f));
  MsgRaw(a, VMessage::SERVER_ID, raw);
  EXPECT_EQ(first->position, DVector3(1, 2, 3));
  EXPECT_EQ(first->velocity, DVector3(4, 5, 6));
  MsgRaw(a, VMessage::SERVER_ID, {6, 2});
  EXPECT_EQ(a.scene.GetCarCount(), 1);
  EXPECT_TRUE(a.scene.Printed("Car sample removed from server"));
  MsgRaw(a, VMessage::SERVER_ID, {6, 9});  // an empty slot
  EXPECT_EQ(a.scene.GetCarCount(), 1);
}

TEST(VMessage, ObjectIdsComeFromTheRequestersBatch) {
  struct Case {
    const char* what;
    int sender, objectId;
    bool made;
  } cases[] = {
      {"own batch, first", kMsgClientA, 510, true}, {"own batch, last", kMsgClientA, 519, true},
      {"past the batch", kMsgClientA, 520, false},  {"another client's batch", kMsgClientB, 510, false},
      {"below every batch", kMsgClientA, 0, false}, {"unknown client", 99, 510, false}};
  for (const Case& c : cases) {
    MsgMachine host(true, kMsgHostClient), a(false, c.sender);
    a.codec()->OutRequestNewCar("sample", 1, "Alice", "", c.objectId, "");
    MsgDeliver(a, host, c.sender);
    EXPECT_EQ(host.scene.GetCarCount(), c.made ? 1 : 0) << c.what;
    if (!c.made) {
      // The refusal goes back to the requester.
      QNMessage* m = host.msg();
      m->Rewind(true);
      EXPECT_EQ(uint8_t(m->GetChar()), VMessage::NEW_CAR) << c.what;
      EXPECT_EQ(m->GetChar(), 0) << c.what;
    }
  }
}

TEST(VMessage, PaceCarRoleAndListServerNotice) {
  MsgMachine server(false, VMessage::SERVER_ID), a(false, kMsgClientA);
  a.scene.paceCar = true;
  server.codec()->OutNewCar(true, "sample", kMsgClientA, 510, 0, "Alice", "c1", "", nullptr);
  MsgDeliver(server, a, VMessage::SERVER_ID);
  server.codec()->OutNewCar(true, "sample", kMsgClientA, 511, 1, "Robot", "c1", "", nullptr);
  MsgDeliver(server, a, VMessage::SERVER_ID);
  ASSERT_EQ(a.scene.GetCarCount(), 2);
  EXPECT_TRUE(a.scene.Printed("This is a local player car"));
  EXPECT_TRUE(a.scene.Printed("This is a local PACE/AI car"));
  EXPECT_EQ(a.scene.lastRole, VNetScene::CAR_LOCAL_PACE);
  EXPECT_EQ(a.scene.listNotices, 0) << "not public: no notice";

  MsgMachine pub(false, kMsgClientA);
  QInfo info("vmessage_test_none.ini", QInfo::QUIET);
  info.SetInt("multiplayer.internet.public", 1);
  info.SetString("multiplayer.internet.listserver", "lists.example");
  pub.net.LoadSettings(&info);
  server.codec()->OutNewCar(true, "sample", kMsgClientB, 520, 2, "Bob", "c2", "", nullptr);
  MsgDeliver(server, pub, VMessage::SERVER_ID);
  EXPECT_EQ(pub.scene.listNotices, 1);
  EXPECT_EQ(pub.scene.lastListHost, "lists.example");
  EXPECT_TRUE(pub.scene.Printed("Notifying list server (lists.example) of car."));
  EXPECT_TRUE(pub.scene.Printed("Notification result: 0"));
}

TEST(VMessage, ServerTextsFillOnlyTheServerAndPort) {
  struct Case {
    const char* pattern;
    const char* out;
  } cases[] = {{"Connecting to %s:%d", "Connecting to host:25000"},
               {"%d then %s", "25000 then host"},
               {"%s %s %d %d %n %x 100%%", "host %s 25000 %d %n %x 100%"},
               {"", ""},
               {"trailing %", "trailing %"}};
  for (const Case& c : cases) {
    qstring out;
    VNetwork::FormatServerText(c.pattern, "host", 25000, out);
    EXPECT_STREQ(out.cstr() ? out.cstr() : "", c.out) << c.pattern;
  }
}

TEST(VMessage, AnnouncedCarStepsFollowTheCarsRole) {
  // What follows the making of an announced car on client A, by its owner
  // and the machine's settings.
  struct Case {
    const char* name;
    int owner;
    const char* folder;
    bool startAI, slave, ghost, ghostLoads, ghostThere;
    const char* steps;  // joined by '|'
  };
  const std::vector<Case> cases = {
      {"player car, defaults", kMsgClientA, "sample", false, false, false, true, false,
       "screens sample/510|file oncar|state"},
      {"dbg_car.start_ai on the player car", kMsgClientA, "sample", true, false, false, true, false,
       "ai 510|screens sample/510|file oncar|state"},
      {"dbg_car.start_ai on another machine's car", kMsgClientB, "sample", true, false, false, true, false,
       "screens sample/510|file oncar|state"},
      {"dbg_car.start_ai on a multi-screen slave", kMsgClientA, "sample", true, true, false, true, false,
       "screens sample/510|file oncar|state"},
      {"ghost for the player car", kMsgClientA, "sample", false, false, true, true, false,
       "ghost sample_ghost|screens sample/510|screens sample_ghost/510 ghost|file oncar|state"},
      {"no ghost for another machine's car", kMsgClientB, "sample", false, false, true, true, false,
       "screens sample/510|file oncar|state"},
      {"a ghost that does not load", kMsgClientA, "sample", false, false, true, false, false,
       "ghost sample_ghost|screens sample/510|file oncar|state"},
      {"one ghost car only", kMsgClientA, "sample", false, false, true, true, true,
       "screens sample/510|file oncar|state"},
      {"a car that does not load: nothing follows", kMsgClientA, "broken", true, false, true, true, false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MsgMachine server(false, VMessage::SERVER_ID), a(false, kMsgClientA);
    a.scene.startAI = c.startAI;
    a.scene.multiviewSlave = c.slave;
    a.scene.ghostEnabled = c.ghost;
    a.scene.ghostLoads = c.ghostLoads;
    if (c.ghostThere) a.scene.ghostCar = std::make_unique<VSceneCar>();
    server.codec()->OutNewCar(true, c.folder, c.owner, 510, 0, "Alice", "c1", "", nullptr);
    MsgDeliver(server, a, VMessage::SERVER_ID);
    std::string steps;
    for (const std::string& st : a.scene.steps) steps += (steps.empty() ? "" : "|") + st;
    EXPECT_EQ(steps, c.steps);
    VSceneCar* car = a.scene.GetCarAtGridPosition(0);
    if (car) {
      EXPECT_EQ((car->flags & VSceneCar::FLAG_AI) != 0, std::string(c.steps).rfind("ai 510", 0) == 0);
    }
    if (c.ghost && !c.ghostLoads) {
      EXPECT_TRUE(a.scene.Printed("Can't load ghost car 'sample_ghost'"));
    }
    if (c.ghost && c.ghostLoads && !c.ghostThere && c.owner == kMsgClientA && car) {
      ASSERT_NE(a.scene.ghostCar, nullptr);
      EXPECT_EQ(a.scene.ghostCar->clientId, kMsgClientA) << "the ghost has the car's owner";
    }
  }
}
