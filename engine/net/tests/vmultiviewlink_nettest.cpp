// The multi-screen link and remote start on 127.0.0.1 with free ports: a
// master and two slaves (and a controller with eight slaves) in one
// process, pumped in turn until what a step waits for has arrived (every
// wait bounded). Slaves connect with the key of the settings; a wrong key,
// a replayed handshake and a master that does not know the key are
// refused.
#include <engine/net/vautojoin.h>
#include <engine/net/vlinkauth.h>
#include <engine/net/vmultiviewlink.h>
#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>

#include "support/freeport.h"

#include <platform/os_clock.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The master's scene: cars, a camera, a clock set by the test.
class MvLoopScene : public VMultiviewScene {
 public:
  int realTime = 0;
  bool racing = false;
  std::vector<VMultiviewCar> cars;
  std::vector<std::string> prints;
  int sharedWrites = 0;
  int statusSent = 0;
  VMultiviewCamera camera;
  // Collected and not checked here, so a test can wait for a text with Printed while the link goes
  // on printing.
  void Print(const char* text) override { prints.push_back(text); }
  int GetRealTime() const override { return realTime; }
  bool IsRaceRunning() const override { return racing; }
  // A fixed marker value: the STATE check expects 777 back in simTime, which shows the number came
  // from this scene.
  int GetSimTime() const override { return 777; }
  bool GetCamera(VMultiviewCamera* out) const override {
    *out = camera;
    return true;
  }
  int GetCarCount() const override { return int(cars.size()); }
  void GetCarState(int i, VMultiviewCar* out) const override { *out = cars[size_t(i)]; }
  // Called by index, and the object id is the one SetUp gave the car, so the NEW_CAR built for
  // index 2 carries 502. Only car 0 has a driver name; the others cover the empty string.
  void GetNewCar(int i, VMultiviewNewCar* out) const override {
    out->gridPosition = i;
    out->folder = "sample";
    out->objectId = cars[size_t(i)].objectId;
    out->driver = i == 0 ? "Ann" : "";
  }
  // The payload is a single int, so a receiver can check it with one GetInt directly behind the
  // kind byte. The return value passes on whether the message had room for it.
  bool WriteSharedVariables(QNMessage* msg) override {
    sharedWrites++;
    return msg->AddInt(4242);
  }
  void SendClientStatus() override { statusSent++; }
  bool Printed(const std::string& s) const {
    for (const std::string& p : prints)
      if (p.find(s) != std::string::npos) return true;
    return false;
  }
};

// A slave and what it received, by kind.
struct MvLoopSlave {
  // Declared before link and therefore destroyed after it. Keep this order, as link.Create is
  // given a pointer to it.
  QInfo info{"", QInfo::QUIET};
  VMultiviewLink link;
  // Whole raw messages, oldest first. Bytes 0 to 3 come before the kind, which sits at index 4;
  // the body starts at index 5.
  std::vector<std::vector<uint8_t>> received;
  MvLoopSlave(int port, const char* key, const char* master = "127.0.0.1") {
    info.SetInt("multiview.slave", 1);
    info.SetString("multiview.master", master);
    info.SetInt("multiview.port", port);
    info.SetInt("multiview.offset_x", 800);
    info.SetFloat("multiview.fov_factor", 1.5f);
    // With a null key the setting stays absent instead of being set to an empty string, which is
    // the case the tests with no key need.
    if (key) info.SetString("multiview.key", key);
  }
  // Takes everything that is waiting, until Receive returns null, and keeps a copy of the bytes,
  // so that Count and Last can look at messages long after the link has moved on. It must be
  // called again and again, since the handshake also advances through Receive.
  void Pump() {
    while (QNMessage* m = link.Receive()) received.emplace_back(m->GetData(), m->GetData() + m->GetLength());
  }
  int Count(int kind) const {
    int n = 0;
    // The size test comes first because index 4 exists only in messages of five bytes or more.
    for (const auto& r : received)
      if (r.size() > 4 && r[4] == kind) n++;
    return n;
  }
  // The last message of the kind, read position behind the kind.
  bool Last(int kind, QNMessage* out) const {
    // Walks from the back so that the newest message wins. Without a match it returns false and
    // leaves out untouched.
    for (auto it = received.rbegin(); it != received.rend(); ++it) {
      if (it->size() > 4 && (*it)[4] == kind) {
        out->MakeFrom(it->data(), int(it->size()));
        out->Rewind(true);
        // Steps over the kind byte, so the Read functions of the link, or a bare GetInt, start at
        // the body.
        out->GetChar();
        return true;
      }
    }
    return false;
  }
};

// Shared ground for the master's tests: a configured but not yet created master, its scene with
// three cars, and the two pump functions. Everything runs on one thread, so no message moves
// unless a test pumps. Each test calls Create itself, which leaves it room to change the settings
// or the handshake time first.
class VMultiviewLinkLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    qnInit();
    // A new port for each test, so a test does not meet a socket left from another one.
    port = FreeUdpPort();
    masterInfo.SetInt("multiview.port", port);
    masterInfo.SetString("multiview.key", "shared-secret");
    masterInfo.SetInt("multiview.particle_sync", 0);
    masterInfo.SetString("race.car", "sample");
    masterInfo.SetString("race.track", "ringwood");
    // Laps and track are read back later from the received settings strings, at index 8 and index
    // 1.
    masterInfo.SetString("race.laps", "3");
    for (int i = 0; i < 3; i++) {
      VMultiviewCar c;
      c.objectId = 500 + i;
      c.position.Set(float(i) * 10, 0, 5);
      c.rotation.Set(1, 0, 0, 0);
      // The two values mark points of the one-byte steering code: 0 travels as 127 and minus a
      // quarter turn as 0. Cars 1 and 2 thus test the lower end and car 0 the middle.
      c.steering[0] = i == 0 ? 0 : -1.5707964f;
      scene.cars.push_back(c);
    }
    scene.camera.position.Set(1, 2, 3);
    scene.camera.target.Set(1, 2, 10);
  }
  // One round serves the master, then each slave, then asks cond, so cond sees the state after at
  // least one full round. It gives up after 5000 ms and returns false, which the callers turn into
  // a failed test instead of a hang. cond may do work of its own, such as pumping a raw client
  // that is not in the list.
  bool PumpUntil(std::vector<MvLoopSlave*> slaves, const std::function<bool()>& cond) {
    const uint64_t start = platform::MonotonicMs();
    while (platform::MonotonicMs() - start < 5000) {
      while (QNMessage* m = master.HandleServerInput())
        returned.emplace_back(m->GetData(), m->GetData() + m->GetLength());
      for (MvLoopSlave* s : slaves) s->Pump();
      if (cond()) return true;
      platform::SleepMs(1);
    }
    return false;
  }
  // Pumps for a while and reports whether cond ever held.
  void PumpFor(std::vector<MvLoopSlave*> slaves, int ms) {
    // Runs for the whole time with no early end and returns nothing. It is there for checks that
    // something does not arrive: a count of 0 means little until the message has had time to come.
    const uint64_t start = platform::MonotonicMs();
    while (platform::MonotonicMs() - start < uint64_t(ms)) {
      while (QNMessage* m = master.HandleServerInput())
        returned.emplace_back(m->GetData(), m->GetData() + m->GetLength());
      for (MvLoopSlave* s : slaves) s->Pump();
      platform::SleepMs(1);
    }
  }
  int port = 0;
  QInfo masterInfo{"", QInfo::QUIET};
  MvLoopScene scene;
  // Needs the address of scene, so scene must stay declared above it: built first, destroyed last.
  VMultiviewLink master{&scene};
  // Messages HandleServerInput handed to its caller instead of dealing with them itself, as raw
  // bytes with the kind at index 4.
  std::vector<std::vector<uint8_t>> returned;
};

}  // namespace

// Walks through a whole session in order: handshake, cars, ready, state, orders, shared variables.
// The steps build on each other: the counts later on hold only because each kind was sent a known
// number of times before.
TEST_F(VMultiviewLinkLoop, MasterAndTwoSlaves) {
  ASSERT_TRUE(master.Create(&masterInfo));
  ASSERT_TRUE(master.IsMaster());
  MvLoopSlave a(port, "shared-secret"), b(port, "shared-secret");
  a.link.SetScene(nullptr);
  ASSERT_TRUE(a.link.Create(&a.info));
  ASSERT_TRUE(b.link.Create(&b.info));
  EXPECT_TRUE(a.link.IsSlave());
  EXPECT_EQ(a.link.GetOffsetX(), 800);
  EXPECT_FLOAT_EQ(a.link.GetFovFactor(), 1.5f);
  // The slave's settings have no focus distance, so 50 is the link's own default.
  EXPECT_FLOAT_EQ(a.link.GetFocusDistance(), 50.0f);
  ASSERT_TRUE(a.link.Connect());
  ASSERT_TRUE(b.link.Connect());
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.link.IsConnected() && b.link.IsConnected(); }));
  // A second wait, on the master's side. The two ends reach their state in their own turns, so a
  // connected slave alone does not show that the master has counted it.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return master.GetAuthenticatedCount() == 2; }));
  EXPECT_TRUE(master.HasClients());
  EXPECT_TRUE(scene.Printed("Multiview: Client"));

  // Cars: the slave without cars gets them, the one that has them none.
  ASSERT_TRUE(a.link.SendCarsRequest(0));
  // The argument is the number of cars the slave already has. Slave a says 0 and gets all three; b
  // says 3, as many as the scene holds, and gets none but a line in the master's print.
  ASSERT_TRUE(b.link.SendCarsRequest(3));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Count(VMultiviewLink::NEW_CAR) == 3; }));
  // Gives a wrongly sent car time to reach b before its count of 0 is checked.
  PumpFor({&a, &b}, 50);
  EXPECT_EQ(b.Count(VMultiviewLink::NEW_CAR), 0);
  EXPECT_TRUE(scene.Printed("already enough cars; ignore car req"));
  QNMessage m;
  ASSERT_TRUE(a.Last(VMultiviewLink::NEW_CAR, &m));
  VMultiviewNewCar nc;
  ASSERT_TRUE(VMultiviewLink::ReadNewCar(&m, &nc));
  // Cars go out in index order, so the last one received is index 2: 500 + 2 = 502.
  EXPECT_EQ(nc.objectId, 502);
  EXPECT_EQ(nc.folder, "sample");

  // READY from both: all screens ready.
  EXPECT_FALSE(master.AllCarsExpected());
  ASSERT_TRUE(a.link.SendReady());
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return master.GetReadyClients().size() == 1; }));
  // One ready slave of two is not enough; the answer turns true only once b has reported as well.
  EXPECT_FALSE(master.AllCarsExpected());
  ASSERT_TRUE(b.link.SendReady());
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return master.AllCarsExpected(); }));
  EXPECT_EQ(scene.statusSent, 2);

  // STATE every frame: the slaves follow the camera and the cars.
  for (int frame = 0; frame < 5; frame++) {
    // Moves car 1 from x = 10 to 15 over the five frames. The wait below asks for just one STATE
    // per slave, so the checks avoid this value and look only at things that are the same in every
    // frame.
    scene.cars[1].position.x += 1;
    ASSERT_TRUE(master.SendState());
  }
  ASSERT_TRUE(PumpUntil(
      {&a, &b}, [&] { return a.Count(VMultiviewLink::STATE) >= 1 && b.Count(VMultiviewLink::STATE) >= 1; }));
  for (MvLoopSlave* s : {&a, &b}) {
    ASSERT_TRUE(s->Last(VMultiviewLink::STATE, &m));
    // The sum is byte 129 of the raw message, counted from its very start and so including the
    // four leading bytes and the kind. A field added or resized before the first car's steering
    // shifts it, and this line must change with the format.
    EXPECT_EQ(m.GetData()[4 + 1 + 4 + 1 + 53 + 4 + 1 + 1 + 4 + 12 + 16 + 12 + 16], 127);  // car 0: steering 0
    VMultiviewState st;
    ASSERT_TRUE(VMultiviewLink::ReadState(&m, nullptr, &st));
    EXPECT_EQ(st.simTime, 777);
    EXPECT_FLOAT_EQ(st.camera.target.z, 10);
    ASSERT_EQ(st.cars.size(), 3u);
    // Compared with a tolerance because the angle went through a single byte and was computed back
    // from it.
    EXPECT_NEAR(st.cars[1].steering[0], -1.5707964f, 1e-5);  // sent as 0
    EXPECT_FLOAT_EQ(st.cars[2].position.x, 20);
  }

  // REMOVE_CAR, RACE_SETTINGS (18 strings), START, BREAK, QUIT, SCRIPT.
  ASSERT_TRUE(master.SendRemoveCar(502, "sample"));
  master.SendRaceSettings(&masterInfo);
  master.SendStart();
  master.SendBreak();
  master.SendQuit();
  master.SendScript("echo from master");
  ASSERT_TRUE(master.SendSharedVarStackListServer());
  // Waits only for the kind sent last. The counts below have no wait of their own and rely on the
  // earlier messages arriving before it, so SHARED_VARS must stay the last send.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    return b.Count(VMultiviewLink::SHARED_VARS) == 1 && a.Count(VMultiviewLink::SHARED_VARS) == 1;
  }));
  for (MvLoopSlave* s : {&a, &b}) {
    EXPECT_EQ(s->Count(VMultiviewLink::REMOVE_CAR), 1);
    // A single SendRaceSettings call yields three messages of this kind. They are repeats, not
    // parts: the last one alone holds both the track and the laps.
    EXPECT_EQ(s->Count(VMultiviewLink::RACE_SETTINGS), 3);
    EXPECT_EQ(s->Count(VMultiviewLink::START), 1);
    EXPECT_EQ(s->Count(VMultiviewLink::BREAK), 1);
    EXPECT_EQ(s->Count(VMultiviewLink::QUIT), 1);
    ASSERT_TRUE(s->Last(VMultiviewLink::SCRIPT, &m));
    std::string line;
    ASSERT_TRUE(VMultiviewLink::ReadScript(&m, &line));
    EXPECT_EQ(line, "echo from master");
    ASSERT_TRUE(s->Last(VMultiviewLink::RACE_SETTINGS, &m));
    std::vector<std::string> values;
    ASSERT_TRUE(VMultiviewLink::ReadRaceSettings(&m, &values));
    EXPECT_EQ(values[1], "ringwood");
    EXPECT_EQ(values[8], "3");
    ASSERT_TRUE(s->Last(VMultiviewLink::SHARED_VARS, &m));
    EXPECT_EQ(m.GetInt(), 4242);
  }
  // Shared variables from a slave come back to the master's caller.
  MvLoopScene slaveScene;
  // Slave a ran without a scene until now; it needs one here because the scene writes the
  // variables into the message.
  a.link.SetScene(&slaveScene);
  ASSERT_TRUE(a.link.SendSharedVarStackListClient());
  // This works only because returned is still empty: the car requests and READY messages were used
  // up inside HandleServerInput and not passed on.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !returned.empty(); }));
  EXPECT_EQ(returned.back()[4], VMultiviewLink::SHARED_VARS);

  // A slave may not send what only the master sends.
  {
    ReportCapture rc;
    // Writes a START by hand and sends it through the raw client, since the link offers a slave no
    // call for it. The master must judge by the kind byte and warn.
    QNMessage* out = a.link.GetMessage();
    out->Reset(true);
    out->SetReliable();
    out->AddChar(char(VMultiviewLink::START));
    a.link.GetClient()->SendNow(out);
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return rc.Warned("which only the master sends"); }));
  }
}

TEST_F(VMultiviewLinkLoop, ParticleInterval) {
  struct Case {
    int setting;
    int expectedSetting;
    // How many of the five calls are let through. With an interval of 100, the particles at 0 and
    // 120 ms go out and those at 40, 80 and 160 are held back, so 2. With -1 none go, and -5 is
    // raised to 0, which lets all five pass.
    int sentOf5;
  };
  // Five particles at 0, 40, 80, 120, 160 ms of real time.
  const Case cases[] = {{-1, -1, 0}, {0, 0, 5}, {100, 100, 2}, {-5, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // Scene and link are new for each case, so the time of the last particle sent in one case
    // cannot affect the next.
    MvLoopScene s;
    VMultiviewLink link(&s);
    QInfo info("", QInfo::QUIET);
    const int p = FreeUdpPort();
    info.SetInt("multiview.port", p);
    info.SetInt("multiview.particle_sync", c.setting);
    ASSERT_TRUE(link.Create(&info));
    EXPECT_EQ(link.GetParticleInterval(), c.expectedSetting);
    int sent = 0;
    for (int i = 0; i < 5; i++) {
      s.realTime = 1000 + 40 * i;
      VMultiviewParticle part;
      part.system = "smoke";
      // No slave is connected, so true here speaks only of the interval and not of a delivery.
      if (link.SendParticleData(part)) sent++;
    }
    EXPECT_EQ(sent, c.sentOf5);
  }
}

TEST_F(VMultiviewLinkLoop, RefusedPeersAndBusyPort) {
  ASSERT_TRUE(master.Create(&masterInfo));
  {
    // A second master on the same port: reported, not fatal.
    ReportCapture rc;
    // Created without a scene; it never gets past opening the port, which the first master holds.
    VMultiviewLink second;
    EXPECT_FALSE(second.Create(&masterInfo));
    EXPECT_FALSE(second.IsMaster());
    EXPECT_TRUE(rc.Erred("are you running Vorta twice?"));
  }
  // Must exist before the slaves connect, because the wait below counts both refusals in it.
  ReportCapture rc;
  MvLoopSlave wrong(port, "not-the-key"), none(port, nullptr), good(port, "shared-secret");
  ASSERT_TRUE(wrong.link.Create(&wrong.info));
  ASSERT_TRUE(none.link.Create(&none.info));
  ASSERT_TRUE(good.link.Create(&good.info));
  ASSERT_TRUE(wrong.link.Connect());
  // On this machine a missing key does not stop Connect; the refusal comes later, from the
  // handshake. Compare the slave with the far master below, where Connect itself returns false.
  ASSERT_TRUE(none.link.Connect());
  ASSERT_TRUE(good.link.Connect());
  ASSERT_TRUE(PumpUntil({&wrong, &none, &good},
                        [&] { return good.link.IsConnected() && rc.Count("failed the handshake") >= 2; }));
  // More rounds after the refusals, so that a slave which got in late or by a second try would be
  // noticed.
  PumpFor({&wrong, &none, &good}, 100);
  EXPECT_FALSE(wrong.link.IsConnected());
  EXPECT_FALSE(none.link.IsConnected());
  EXPECT_EQ(master.GetAuthenticatedCount(), 1);
  // Sent to proven slaves only. The good one having received it shows that it went out, which
  // gives the two counts of 0 their meaning.
  master.SendStart();
  ASSERT_TRUE(PumpUntil({&wrong, &none, &good}, [&] { return good.Count(VMultiviewLink::START) == 1; }));
  PumpFor({&wrong, &none, &good}, 50);
  EXPECT_EQ(wrong.Count(VMultiviewLink::START), 0);
  EXPECT_EQ(none.Count(VMultiviewLink::START), 0);

  // Beyond this machine without a key a slave does not even connect.
  MvLoopSlave far(port, nullptr, "10.1.2.3");
  ASSERT_TRUE(far.link.Create(&far.info));
  EXPECT_FALSE(far.link.Connect());
  EXPECT_TRUE(rc.Warned("is not on this machine and multiview.key is not set"));
}

TEST_F(VMultiviewLinkLoop, ReplayedHandshakeIsRefused) {
  ASSERT_TRUE(master.Create(&masterInfo));
  // A raw client records a good slave's response, then replays it on a
  // connection of its own.
  MvLoopSlave good(port, "shared-secret");
  ASSERT_TRUE(good.link.Create(&good.info));
  ASSERT_TRUE(good.link.Connect());
  ASSERT_TRUE(PumpUntil({&good}, [&] { return good.link.IsConnected(); }));
  // Build the response to an old challenge as the slave's side did.
  VLinkAuth slaveSide("VMultiview", "shared-secret");
  QNMessage oldChallenge, oldResponse;
  oldChallenge.Reset(true);
  // A challenge is its kind byte followed by the 16 nonce bytes, here 1, 2, 3 and thirteen zeros.
  oldChallenge.AddChar(char(VLinkAuth::CHALLENGE));
  uint8_t nonce[16] = {1, 2, 3};
  oldChallenge.AddChars(nonce, 16);
  bool reply = false;
  ASSERT_EQ(slaveSide.ClientInput(&oldChallenge, &oldResponse, &reply), VLinkAuth::TAKEN);
  ReportCapture rc;
  QNClient raw(1);
  ASSERT_TRUE(raw.Connect("127.0.0.1", port, 2));
  bool replayed = false;
  // The raw client is not a MvLoopSlave, so this condition pumps it. When the master's challenge
  // arrives it sends the old response, once only, and the wait can end only after that and the
  // master's warning.
  ASSERT_TRUE(PumpUntil({&good}, [&] {
    QNMessage* m = raw.Receive();
    if (m && !replayed && m->GetLength() > 4 && m->GetData()[4] == VLinkAuth::CHALLENGE) {
      oldResponse.SetReliable();
      raw.SendNow(&oldResponse);
      replayed = true;
    }
    return replayed && rc.Warned("failed the handshake (wrong key or a replayed response)");
  }));
  // Still the good slave alone; the replay neither got in nor pushed the proven one out.
  EXPECT_EQ(master.GetAuthenticatedCount(), 1);
}

namespace {

// A master that does not know the key, speaking raw messages: it challenges
// (or not), answers a response with a made-up ACCEPT, and sends START and a
// SCRIPT line straight to the connection.
void MvForeignSend(QNServer* srv, int id, int kind, const std::vector<uint8_t>& body) {
  QNMessage m;
  m.Reset(true);
  m.SetReliable();
  m.AddChar(char(kind));
  // START has no body, and data() of an empty vector may be null, so the call is left out then.
  if (!body.empty()) m.AddChars(body.data(), int(body.size()));
  srv->Send(&m, id);
  srv->Flush();
}

}  // namespace

// Turns the roles round: here the slave has to refuse the master. Both cases send it a START and a
// SCRIPT, and it must warn with the right text and hand none of it to its caller.
TEST(VMultiviewLinkForeignMaster, SlaveTakesNothingFromAMasterWithoutTheKey) {
  qnInit();
  struct Case {
    const char* name;
    bool challenge;      // the foreign master sends a challenge first
    const char* report;  // what the slave says
  };
  const Case cases[] = {
      {"made-up accept", true, "the server failed the handshake (wrong key or a replayed answer)"},
      {"no challenge", false, "the server sent a message before its challenge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = FreeUdpPort();
    QNServer foreign;
    ASSERT_TRUE(foreign.Create(port, 4, "127.0.0.1"));
    ReportCapture rc;
    MvLoopSlave victim(port, "shared-secret");
    ASSERT_TRUE(victim.link.Create(&victim.info));
    ASSERT_TRUE(victim.link.Connect());
    bool sentOrders = false;
    const uint64_t start = platform::MonotonicMs();
    // Ends early only when both have happened, orders sent and warning seen. The checks behind the
    // loop then tell which one was missing after a timeout.
    while (platform::MonotonicMs() - start < 5000 && !(sentOrders && rc.Warned(c.report))) {
      while (QNMessage* m = foreign.Receive()) {
        if (m->GetLength() > 4 && m->GetData()[4] == VLinkAuth::RESPONSE && c.challenge) {
          const int id = m->GetID();
          // Has the proper length but made-up bytes, so it can fail only on its content. The
          // orders follow at once, without waiting to see how the slave takes it.
          MvForeignSend(&foreign, id, VLinkAuth::ACCEPT, std::vector<uint8_t>(VLinkAuth::MAC, 7));
          MvForeignSend(&foreign, id, VMultiviewLink::START, {});
          // The body is the length 4 in two bytes, low byte first, and then the four letters of
          // the line.
          MvForeignSend(&foreign, id, VMultiviewLink::SCRIPT, {4, 0, 'q', 'u', 'i', 't'});
          sentOrders = true;
        }
      }
      QNEvent e;
      while (foreign.events.Get(&e)) {
        if (e.type != QNEvent::CONNECT) continue;
        if (c.challenge) {
          MvForeignSend(&foreign, e.clientID, VLinkAuth::CHALLENGE,
                        std::vector<uint8_t>(VLinkAuth::NONCE, 9));
        } else {
          // Without a challenge there will be no response to wait for, so the orders go out as
          // soon as the slave has connected.
          MvForeignSend(&foreign, e.clientID, VMultiviewLink::START, {});
          MvForeignSend(&foreign, e.clientID, VMultiviewLink::SCRIPT, {4, 0, 'q', 'u', 'i', 't'});
          sentOrders = true;
        }
      }
      victim.Pump();
      platform::SleepMs(1);
    }
    // The orders did go out, and the slave named the fault and took none.
    EXPECT_TRUE(sentOrders);
    EXPECT_TRUE(rc.Warned(c.report));
    // About a hundred more rounds with both ends served, so that an order still on its way would
    // show up in the checks below.
    for (int i = 0; i < 100; i++) {
      foreign.Receive();
      victim.Pump();
      platform::SleepMs(1);
    }
    EXPECT_FALSE(victim.link.IsConnected());
    EXPECT_EQ(victim.Count(VMultiviewLink::START), 0);
    EXPECT_EQ(victim.Count(VMultiviewLink::SCRIPT), 0);
    // Stronger than the two counts: handshake messages, too, must stay inside the link and not
    // reach the caller.
    EXPECT_TRUE(victim.received.empty());
  }
}

TEST_F(VMultiviewLinkLoop, SilentPeerIsDroppedAndDoesNotHoldTheMaster) {
  // Short enough to wait for, but it applies to the good slave too, which has to prove the key
  // within the same 400 ms.
  master.SetHandshakeTime(400);
  ASSERT_TRUE(master.Create(&masterInfo));
  ReportCapture rc;
  // A peer that connects and never answers the challenge.
  QNClient silent(1);
  ASSERT_TRUE(silent.Connect("127.0.0.1", port, 2));
  MvLoopSlave good(port, "shared-secret");
  ASSERT_TRUE(good.link.Create(&good.info));
  ASSERT_TRUE(good.link.Connect());
  ASSERT_TRUE(PumpUntil({&good}, [&] {
    // Keeps the raw connection served and throws the challenge away unanswered. Without this call
    // in every wait the peer would be dead rather than silent.
    silent.Receive();
    return good.link.IsConnected() && master.GetServer()->GetClientCount() == 2;
  }));
  ASSERT_TRUE(good.link.SendReady());
  ASSERT_TRUE(PumpUntil({&good}, [&] {
    silent.Receive();
    return master.GetReadyClients().size() == 1;
  }));
  // The proven slave is ready: the silent peer does not count.
  EXPECT_EQ(master.GetServer()->GetClientCount(), 2);
  EXPECT_TRUE(master.AllCarsExpected());
  // After the handshake time it is dropped; the slave stays.
  ASSERT_TRUE(PumpUntil({&good}, [&] {
    silent.Receive();
    return master.GetServer()->GetClientCount() == 1;
  }));
  EXPECT_TRUE(rc.Warned("did not prove the key within 400 ms; dropped"));
  // One report for one dropped peer, not one for every round of pumping.
  EXPECT_EQ(rc.Count("did not prove the key"), 1);
  EXPECT_EQ(master.GetAuthenticatedCount(), 1);
  EXPECT_TRUE(master.AllCarsExpected());
  master.SendStart();
  ASSERT_TRUE(PumpUntil({&good}, [&] { return good.Count(VMultiviewLink::START) == 1; }));
}

// --- Remote start ------------------------------------------------------------------------

namespace {

// Global because AjRecordSettings is a plain function with no object to write to. All slaves of
// the process append to it.
std::vector<std::string> g_ajOrder;

void AjRecordSettings(QNMessage* m) {
  std::vector<std::string> values;
  // values[1], the track, is read only after a successful parse; a failed one is recorded as a
  // word of its own, so the test shows it.
  g_ajOrder.push_back(VMultiviewLink::ReadRaceSettings(m, &values) ? "settings:" + values[1]
                                                                   : "settings:bad");
}

}  // namespace

TEST(VAutoJoinLoop, ControllerWithEightSlaves) {
  qnInit();
  const int port = FreeUdpPort();
  QInfo controlInfo("", QInfo::QUIET);
  controlInfo.SetInt("autojoin.port", port);
  controlInfo.SetString("autojoin.key", "aj-key");
  controlInfo.SetString("race.track", "ringwood");
  VAutoJoin control;
  bool racing = false;
  // Captures the variable by reference: setting racing further down changes what the controller
  // answers from then on.
  control.SetRaceRunning([&] { return racing; });
  std::vector<std::string> printed;
  control.SetPrint([&](const char* t) { printed.push_back(t); });
  ASSERT_TRUE(control.Create(&controlInfo));
  ASSERT_TRUE(control.IsServer());
  {
    ReportCapture rc;
    VAutoJoin twice;
    EXPECT_FALSE(twice.Create(&controlInfo));
    EXPECT_TRUE(rc.Erred("Autojoin: can't create server on port"));
  }
  constexpr int kSlaves = 8;
  // Declared before slaves so that the settings outlive the objects created from them.
  std::vector<std::unique_ptr<QInfo>> infos;
  std::vector<std::unique_ptr<VAutoJoin>> slaves;
  for (int i = 0; i < kSlaves; i++) {
    auto info = std::make_unique<QInfo>("", QInfo::QUIET);
    info->SetInt("autojoin.slave", 1);
    info->SetInt("autojoin.port", port);
    info->SetString("autojoin.key", "aj-key");
    info->SetString("multiplayer.server", "127.0.0.1");
    auto s = std::make_unique<VAutoJoin>();
    s->SetRaceRunning([] { return false; });
    s->SetPrint([](const char*) {});
    ASSERT_TRUE(s->Create(info.get()));
    ASSERT_FALSE(s->IsServer());
    ASSERT_TRUE(s->Connect());
    infos.push_back(std::move(info));
    slaves.push_back(std::move(s));
  }
  std::vector<std::vector<std::string>> words(kSlaves);
  // The counterpart of PumpUntil for this test: polls the controller, empties every slave into its
  // own word list, then asks cond. Slaves outside the array must be pumped by cond itself.
  auto pump = [&](const std::function<bool()>& cond) {
    const uint64_t start = platform::MonotonicMs();
    while (platform::MonotonicMs() - start < 5000) {
      control.Poll();
      for (int i = 0; i < kSlaves; i++) {
        qstring cmd;
        while (slaves[size_t(i)]->HandleInput(cmd)) words[size_t(i)].push_back(cmd.cstr() ? cmd.cstr() : "");
      }
      if (cond()) return true;
      platform::SleepMs(1);
    }
    return false;
  };
  ASSERT_TRUE(pump([&] { return control.GetAuthenticatedCount() == kSlaves; }));
  for (auto& s : slaves) EXPECT_TRUE(s->IsConnected());
  // Nothing arrives until the controller sends.
  for (auto& w : words) EXPECT_TRUE(w.empty());

  g_ajOrder.clear();
  // The handler is static and serves all slaves at once. It is taken out again below, before the
  // late slave connects, so that g_ajOrder holds the entries of the eight only.
  VAutoJoin::SetRaceSettingsHandler(AjRecordSettings);
  control.SendRaceSettings();
  control.SendStart();
  control.SendBreak();
  control.SendQuit();
  // Eight words per slave: one SendRaceSettings gives five SET_RACE, then START, BREAK and QUIT
  // give one each. With eight slaves the handler has run 5 * 8 = 40 times.
  ASSERT_TRUE(pump([&] {
    for (auto& w : words)
      if (w.size() < 8) return false;
    return true;
  }));
  VAutoJoin::SetRaceSettingsHandler(nullptr);
  const std::vector<std::string> expect = {"SET_RACE", "SET_RACE", "SET_RACE", "SET_RACE",
                                           "SET_RACE", "START",    "BREAK",    "QUIT"};
  for (auto& w : words) EXPECT_EQ(w, expect);
  ASSERT_EQ(g_ajOrder.size(), size_t(5 * kSlaves));
  EXPECT_EQ(g_ajOrder[0], "settings:ringwood");

  // A slave connecting while a race runs gets the settings and a start.
  racing = true;
  auto lateInfo = std::make_unique<QInfo>("", QInfo::QUIET);
  lateInfo->SetInt("autojoin.slave", 1);
  lateInfo->SetInt("autojoin.port", port);
  lateInfo->SetString("autojoin.key", "aj-key");
  lateInfo->SetString("multiplayer.server", "127.0.0.1");
  VAutoJoin late;
  late.SetPrint([](const char*) {});
  ASSERT_TRUE(late.Create(lateInfo.get()));
  ASSERT_TRUE(late.Connect());
  std::vector<std::string> lateWords;
  ASSERT_TRUE(pump([&] {
    qstring cmd;
    while (late.HandleInput(cmd)) lateWords.push_back(cmd.cstr() ? cmd.cstr() : "");
    // Five SET_RACE and one START make six. START must come last, so that the settings are in
    // place before the race begins.
    return lateWords.size() >= 6;
  }));
  EXPECT_EQ(lateWords.back(), "START");

  // Switching host during a race is refused; afterwards the slave has a
  // new, unconnected client for the new host.
  late.SetRaceRunning([] { return true; });
  // Tried twice with the same host: first while the slave's own race runs, where the connection
  // stays, then with no race, where the host changes and the connection is gone.
  late.SwitchHost("127.0.0.2");
  EXPECT_TRUE(late.IsConnected());
  late.SetRaceRunning([] { return false; });
  late.SwitchHost("127.0.0.2");
  EXPECT_FALSE(late.IsConnected());
  EXPECT_STREQ(late.GetHost(), "127.0.0.2");

  // A slave with a wrong key is refused and gets nothing.
  ReportCapture rc;
  auto badInfo = std::make_unique<QInfo>("", QInfo::QUIET);
  badInfo->SetInt("autojoin.slave", 1);
  badInfo->SetInt("autojoin.port", port);
  badInfo->SetString("autojoin.key", "wrong");
  badInfo->SetString("multiplayer.server", "127.0.0.1");
  // The controller still reports a running race, so a slave with the right key would now be sent
  // settings and a start unasked. That makes the empty word list below a sharper check.
  VAutoJoin bad;
  ASSERT_TRUE(bad.Create(badInfo.get()));
  ASSERT_TRUE(bad.Connect());
  std::vector<std::string> badWords;
  ASSERT_TRUE(pump([&] {
    qstring cmd;
    while (bad.HandleInput(cmd)) badWords.push_back(cmd.cstr() ? cmd.cstr() : "");
    return rc.Warned("VAutoJoin: client") && rc.Warned("failed the handshake");
  }));
  control.SendStart();
  const uint64_t start = platform::MonotonicMs();
  // A loop of its own because pump stops as soon as its condition holds, while here the full 300
  // ms must pass without a word.
  while (platform::MonotonicMs() - start < 300) {
    control.Poll();
    qstring cmd;
    while (bad.HandleInput(cmd)) badWords.push_back(cmd.cstr() ? cmd.cstr() : "");
    platform::SleepMs(1);
  }
  EXPECT_TRUE(badWords.empty());
  EXPECT_FALSE(bad.IsConnected());
  // Gone at once: no graceful goodbye of ten clients against a server that
  // is no longer pumped.
  for (auto& s : slaves) s->GetClient()->Abort();
  if (late.GetClient()) late.GetClient()->Abort();
  bad.GetClient()->Abort();
}

TEST(VAutoJoinLoop, StartUpSlotAndSwitchWord) {
  qnInit();
  testkit::TempDir dir(true);
  const int port = FreeUdpPort();
  {
    // Without the maker (the track editor) the slot stays empty.
    testkit::WriteFile("vorta.ini", "autojoin\n{\n  port=" + std::to_string(port) + "\n}\n");
    // Each manager lives in its own block, so it is gone, and its port free, before the next one
    // starts.
    VManager manager(0);
    ASSERT_TRUE(manager.Create());
    EXPECT_TRUE(manager.GetSlot(VManager::SLOT_AUTOJOIN).IsEmpty());
  }
  // Stays in force for the whole process, so it has to come after the block that needs the empty
  // slot, and the end of the test clears the maker again.
  InstallAutoJoin();
  {
    // With it: the controlling machine listens on the port.
    VManager manager(0);
    // Reads the same file as the block before. It has no slave entry, so this machine becomes the
    // controlling one.
    ASSERT_TRUE(manager.Create());
    VAutoJoin* aj = VAutoJoin::Current();
    ASSERT_NE(aj, nullptr);
    EXPECT_TRUE(aj->IsServer());
    ReportCapture rc;
    VAutoJoin second;
    QInfo info("", QInfo::QUIET);
    info.SetInt("autojoin.port", port);
    // The port is already held by the instance the manager made, so this one must fail with the
    // hint to the user.
    EXPECT_FALSE(second.Create(&info));
    EXPECT_TRUE(rc.Erred("are you running Vorta twice?"));
  }
  {
    // A slave switches to another server with "svmaster ".
    testkit::WriteFile("vorta.ini", "autojoin\n{\n  slave=1\n  port=" + std::to_string(port) +
                                        "\n}\nmultiplayer\n{\n  server=127.0.0.1\n}\n");
    VManager manager(0);
    ASSERT_TRUE(manager.Create());
    VAutoJoin* aj = VAutoJoin::Current();
    ASSERT_NE(aj, nullptr);
    EXPECT_FALSE(aj->IsServer());
    EXPECT_STREQ(aj->GetHost(), "127.0.0.1");
    ExecCommand("svmaster 127.0.0.9", VCMD_CONSOLE);
    // Fetched anew, as the pointer from before the command should not be relied on after a switch.
    aj = VAutoJoin::Current();
    ASSERT_NE(aj, nullptr);
    EXPECT_STREQ(aj->GetHost(), "127.0.0.9");
    // The command also changes the setting itself, so the object and the manager's settings name
    // the same server.
    EXPECT_STREQ(manager.GetInfo()->GetStringDirect("multiplayer.server", ""), "127.0.0.9");
  }
  VManager::SetAutoJoinMaker(nullptr);
}
