// The multi-screen link's codec and the links' key handshake, without
// sockets: the hash against published vectors, each handshake outcome,
// steering bytes, STATE packed and read back (one message up to 19 cars,
// split beyond), race settings with the installed-name checks.
#include <engine/net/vautojoin.h>
#include <engine/net/vlinkauth.h>
#include <engine/net/vmultiviewlink.h>

#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>
#include <wirra/qnmessage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds messages in memory and hands them from the packing side to the reading side, then
// compares what comes out with known values. MvCar and MvState supply those values, MvReadAll
// reads a STATE together with its follow-up messages, and MvHandshake carries challenge and
// response between two VLinkAuth objects. The Read functions start behind the kind byte, so a
// packed message is rewound and its kind taken before one of them is called. Expected warnings and
// errors are read from a ReportCapture, which has to exist before the call that reports.
std::string MvHex(const uint8_t* d, int n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; i++) {
    // High nibble first, so the byte 0xba becomes "ba" and the result compares directly with
    // digests in their usual notation.
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

VMultiviewCar MvCar(int id, float x) {
  VMultiviewCar c;
  c.objectId = id;
  c.position.Set(x, 1, 2);
  c.rotation.Set(1, 0, 0, 0);
  c.velocity.Set(0, 0, 20);
  for (int w = 0; w < 4; w++) {
    // Each wheel gets its own value, 0, 0.25, 0.5 and 0.75, so a reader that shifts or repeats
    // wheels is caught by the check of rolling[3].
    c.rolling[w] = 0.25f * float(w);
    // Steering travels as one byte per wheel, so 0.2 does not come back exactly and is compared
    // with a tolerance of one step.
    c.steering[w] = w < 2 ? 0.2f : 0;
    c.rotV[w] = 50;
    c.height[w] = 0.3f;
  }
  c.flags = VMultiviewCar::BRAKES | VMultiviewCar::HEADLIGHTS;
  return c;
}

VMultiviewState MvState(int cars, bool ghost) {
  VMultiviewState st;
  st.simTime = 12345;
  st.waitForClients = true;
  st.camera.position.Set(1, 2, 3);
  st.camera.fov = 55;
  st.timeOfDay = 43200;
  // With at least two cars the second is followed, so the field is not just zero; with one car or
  // none it stays 0.
  st.followed = cars > 1 ? 1 : 0;
  // Ids and x positions both grow with the index, which lets StateRoundTrip notice a car that is
  // lost, doubled or out of order.
  for (int i = 0; i < cars; i++) st.cars.push_back(MvCar(500 + i, float(i)));
  st.hasGhost = ghost;
  st.ghost.first = 7;
  st.ghost.time = 99;
  st.ghost.position[0] = 4;
  st.ghost.second = 8;
  st.lightning = 0.25f;
  st.fade = 0.5f;
  return st;
}

// Reads STATE and the STATE_CARS after it.
bool MvReadAll(QNMessage* first, std::vector<std::unique_ptr<QNMessage>>& extra, VMultiviewState* out) {
  first->Rewind(true);
  if (uint8_t(first->GetChar()) != VMultiviewLink::STATE) return false;
  // Null stands where StateRefusedWhole passes a lookup of wheels by object id; without one the
  // four-wheeled cars packed here read back correctly.
  if (!VMultiviewLink::ReadState(first, nullptr, out)) return false;
  for (auto& m : extra) {
    m->Rewind(true);
    if (uint8_t(m->GetChar()) != VMultiviewLink::STATE_CARS) return false;
    // Every follow-up adds to the same state, so they have to be read in the order in which
    // PackState made them.
    if (!VMultiviewLink::ReadStateCars(m.get(), nullptr, out)) return false;
  }
  return true;
}

// One handshake between a server's and a client's side, in memory.
struct MvHandshake {
  VLinkAuth server, client;
  QNMessage challenge, response, accept;
  MvHandshake(const char* serverKey, const char* clientKey)
      : server("VMultiview", serverKey), client("VMultiview", clientKey) {}
  // Runs the handshake up to the server's verdict on connection 71. The accept message stays in
  // the member, so a test can pass it to the client, alter it or leave the client unauthenticated.
  VLinkAuth::Verdict ServerSide() {
    bool reply = false;
    // The address holds its first octet in the lowest byte: 0x0100007F is 7F 00 00 01, that is
    // 127.0.0.1.
    EXPECT_TRUE(server.ServerConnect(71, 0x0100007Fu, &challenge));
    // The client takes the challenge even when the keys differ, because a challenge alone proves
    // nothing to it; a wrong key shows only in the server's verdict.
    EXPECT_EQ(client.ClientInput(&challenge, &response, &reply), VLinkAuth::TAKEN);
    EXPECT_TRUE(reply);
    return server.ServerInput(71, &response, &accept, &reply);
  }
};

}  // namespace

TEST(VLinkAuth, HashMatchesPublishedVectors) {
  uint8_t h[32];
  VLinkAuth::Sha256("abc", 3, h);
  EXPECT_EQ(MvHex(h, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  VLinkAuth::Sha256("", 0, h);
  EXPECT_EQ(MvHex(h, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // These 56 bytes need a second block: with the padding byte and the 8-byte length they make 65,
  // one more than the 64 of a block.
  const char* two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  VLinkAuth::Sha256(two, std::strlen(two), h);
  EXPECT_EQ(MvHex(h, 32), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // HMAC, RFC 4231 cases 2 and 6 (a key longer than the block).
  const char* data = "what do ya want for nothing?";
  VLinkAuth::HmacSha256("Jefe", 4, data, std::strlen(data), h);
  EXPECT_EQ(MvHex(h, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // HMAC first hashes a key of more than 64 bytes down to 32, a path the 4-byte key above does not
  // take.
  std::string longKey(131, '\xaa');
  const char* text = "Test Using Larger Than Block-Size Key - Hash Key First";
  VLinkAuth::HmacSha256(longKey.data(), longKey.size(), text, std::strlen(text), h);
  EXPECT_EQ(MvHex(h, 32), "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

namespace {
// A copy of a handshake message with its last byte changed.
void LastByteFlipped(const QNMessage& m, QNMessage* out) {
  const uint8_t* d = m.GetData();
  const int len = m.GetLength();
  out->Reset(true);
  // Reset leaves just the header in the message, so the length now is the header's size. Only the
  // bytes behind it are copied, otherwise the header would be in the result twice.
  const int header = out->GetLength();
  std::vector<uint8_t> body(d + header, d + len);
  // XOR with 1 changes the byte whatever its value was. The message needs at least one byte behind
  // its header, since back() on an empty vector is undefined.
  body.back() ^= 0x01;
  out->AddChars(body.data(), int(body.size()));
}
}  // namespace

// A comparison that stopped early or skipped the end would accept these proofs. Both directions
// are covered, as each side checks the other's MAC.
TEST(VLinkAuth, AMacWrongOnlyInItsLastByteAndASecondAnswerAreRefused) {
  {
    // The client's proof, wrong in its last byte only: refused; a right
    // answer after it on the same connection is refused too.
    ReportCapture rc;
    MvHandshake h("k", "k");
    bool reply = false;
    ASSERT_TRUE(h.server.ServerConnect(71, 0x0100007Fu, &h.challenge));
    ASSERT_EQ(h.client.ClientInput(&h.challenge, &h.response, &reply), VLinkAuth::TAKEN);
    QNMessage bad, out;
    LastByteFlipped(h.response, &bad);
    // With equal lengths the refusal must come from the MAC and not from a size check.
    ASSERT_EQ(bad.GetLength(), h.response.GetLength());
    EXPECT_EQ(h.server.ServerInput(71, &bad, &out, &reply), VLinkAuth::REFUSED);
    EXPECT_TRUE(rc.Warned("client 71 failed the handshake (wrong key or a replayed response)")) << rc.All();
    h.response.Rewind(true);
    EXPECT_EQ(h.server.ServerInput(71, &h.response, &out, &reply), VLinkAuth::REFUSED);
    // ClientInput had set the flag to true, so false here means that ServerInput cleared it and no
    // accept is to be sent.
    EXPECT_FALSE(reply);
    EXPECT_FALSE(h.server.IsClientAuthenticated(71));
    EXPECT_TRUE(rc.Warned("VMultiview: client 71 sent a second response before its handshake ended"))
        << rc.All();
  }
  {
    // The server's proof, wrong in its last byte only: the client does not
    // believe it.
    ReportCapture rc;
    MvHandshake h("k", "k");
    // The server has to accept first, so that the message altered below differs from a genuine
    // accept in one bit only.
    ASSERT_EQ(h.ServerSide(), VLinkAuth::TAKEN);
    QNMessage bad, none;
    LastByteFlipped(h.accept, &bad);
    bool reply = false;
    EXPECT_EQ(h.client.ClientInput(&bad, &none, &reply), VLinkAuth::REFUSED);
    EXPECT_FALSE(h.client.IsServerAuthenticated());
    EXPECT_TRUE(rc.Warned("VMultiview: the server failed the handshake")) << rc.All();
  }
}

TEST(VLinkAuth, HandshakeOutcomes) {
  {
    // Same key: both sides end authenticated; the key itself never travels.
    MvHandshake h("s3cret-key", "s3cret-key");
    EXPECT_EQ(h.ServerSide(), VLinkAuth::TAKEN);
    EXPECT_TRUE(h.server.IsClientAuthenticated(71));
    bool reply = false;
    QNMessage none;
    // Authentication is mutual: the server is done after the response, the client only after it
    // has checked this accept.
    EXPECT_EQ(h.client.ClientInput(&h.accept, &none, &reply), VLinkAuth::TAKEN);
    EXPECT_TRUE(h.client.IsServerAuthenticated());
    // The length is given because the message is binary and may hold zero bytes, at which a plain
    // C string would end the search early.
    const std::string wire(reinterpret_cast<const char*>(h.response.GetData()),
                           size_t(h.response.GetLength()));
    EXPECT_EQ(wire.find("s3cret"), std::string::npos);
  }
  {
    ReportCapture rc;
    MvHandshake h("right", "wrong");
    EXPECT_EQ(h.ServerSide(), VLinkAuth::REFUSED);
    EXPECT_FALSE(h.server.IsClientAuthenticated(71));
    EXPECT_TRUE(rc.Warned("VMultiview: client 71 failed the handshake"));
    // Only the server's key can be searched for, since the warning itself contains the words
    // "wrong key".
    EXPECT_EQ(rc.All().find("right"), std::string::npos);
  }
  {
    // A response of an earlier connection does not answer a new challenge.
    MvHandshake first("k", "k");
    ASSERT_EQ(first.ServerSide(), VLinkAuth::TAKEN);
    ReportCapture rc;
    QNMessage challenge, out;
    bool reply = false;
    // One server object keeps several connections apart by client id: 72 gets a challenge of its
    // own while 71 stays authenticated.
    ASSERT_TRUE(first.server.ServerConnect(72, 0x0100007Fu, &challenge));
    EXPECT_EQ(first.server.ServerInput(72, &first.response, &out, &reply), VLinkAuth::REFUSED);
    EXPECT_TRUE(rc.Warned("client 72 failed the handshake (wrong key or a replayed response)"));
    // A second response on an authenticated connection refuses it.
    EXPECT_EQ(first.server.ServerInput(71, &first.response, &out, &reply), VLinkAuth::REFUSED);
  }
  {
    // Anything before the handshake ends refuses the client.
    ReportCapture rc;
    VLinkAuth server("VAutoJoin", "k");
    QNMessage challenge, other, out;
    bool reply = false;
    ASSERT_TRUE(server.ServerConnect(73, 0x0100007Fu, &challenge));
    other.Reset(true);
    other.AddChar(char(VMultiviewLink::READY));
    EXPECT_EQ(server.ServerInput(73, &other, &out, &reply), VLinkAuth::REFUSED);
    EXPECT_TRUE(rc.Warned("VAutoJoin: client 73 sent a message before its handshake ended"));
  }
  {
    // Without a key only this machine may connect.
    ReportCapture rc;
    VLinkAuth server("VMultiview", "");
    QNMessage out;
    // In the same byte order as the loopback constant: C0 A8 01 0A from the lowest byte up.
    EXPECT_FALSE(server.ServerConnect(74, 0x0A01A8C0u /* 192.168.1.10 */, &out));
    EXPECT_TRUE(rc.Warned("client 74 refused: it is not on this machine and no key is set"));
    EXPECT_TRUE(server.ServerConnect(75, 0x0100007Fu, &out));
  }
  {
    // A server that does not know the key is not believed; the client takes
    // nothing from it.
    ReportCapture rc;
    MvHandshake h("other", "mine");
    bool reply = false;
    ASSERT_TRUE(h.server.ServerConnect(71, 0x0100007Fu, &h.challenge));
    h.client.ClientInput(&h.challenge, &h.response, &reply);
    // The server forges an accept with its own key.
    VLinkAuth forger("VMultiview", "other");
    QNMessage forged;
    forged.Reset(true);
    forged.AddChar(char(VLinkAuth::ACCEPT));
    uint8_t zero[32] = {};
    forged.AddChars(zero, 32);
    EXPECT_EQ(h.client.ClientInput(&forged, &h.accept, &reply), VLinkAuth::REFUSED);
    EXPECT_FALSE(h.client.IsServerAuthenticated());
    QNMessage start;
    start.Reset(true);
    start.AddChar(char(VMultiviewLink::START));
    // The failed accept does not open the link: an ordinary message after it is refused too, so
    // the client follows no order from a server it has not authenticated.
    EXPECT_EQ(h.client.ClientInput(&start, &h.accept, &reply), VLinkAuth::REFUSED);
    EXPECT_TRUE(rc.Warned("VMultiview: the server failed the handshake"));
  }
  EXPECT_TRUE(VLinkAuth::IsLoopbackHost("127.0.0.1"));
  EXPECT_TRUE(VLinkAuth::IsLoopbackHost("localhost"));
  // The whole 127 range counts as this machine, not just 127.0.0.1.
  EXPECT_TRUE(VLinkAuth::IsLoopbackHost("127.1.2.3"));
  EXPECT_FALSE(VLinkAuth::IsLoopbackHost("10.0.0.1"));
  EXPECT_FALSE(VLinkAuth::IsLoopbackHost(""));
}

TEST(VMultiviewLink, SteeringBytes) {
  const float pi = 3.14159265358979f;
  // The range from -pi/2 to pi/2 is spread over 0 to 255, so straight ahead falls on 127.5 and
  // comes out as 127.
  EXPECT_EQ(VMultiviewLink::SteeringToByte(0), 127);
  EXPECT_EQ(VMultiviewLink::SteeringToByte(-pi / 2), 0);
  EXPECT_EQ(VMultiviewLink::SteeringToByte(pi / 2), 255);
  // Angles beyond pi/2, about 1.57, are held at the ends; wrapping round would turn the wheels the
  // opposite way.
  EXPECT_EQ(VMultiviewLink::SteeringToByte(-3), 0);
  EXPECT_EQ(VMultiviewLink::SteeringToByte(3), 255);
  // NaN counts as straight ahead. It needs its own case, because converting NaN to an integer is
  // undefined in C++.
  EXPECT_EQ(VMultiviewLink::SteeringToByte(std::nanf("")), 127);
  EXPECT_NEAR(VMultiviewLink::SteeringFromByte(0), -pi / 2, 1e-6);
  EXPECT_NEAR(VMultiviewLink::SteeringFromByte(255), pi / 2, 1e-6);
}

TEST(VMultiviewLink, StateRoundTrip) {
  struct Case {
    int cars;
    bool ghost;
    size_t messages;
  };
  // 69 + 97 n + 56 + 8 bytes: 19 cars with a ghost fit one message, more
  // go on in STATE_CARS (20 a message).
  const Case cases[] = {{0, false, 1},  {2, true, 1},  {19, true, 1},  {20, true, 2},
                        {50, false, 3}, {50, true, 3}, {255, true, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cars);
    const VMultiviewState st = MvState(c.cars, c.ghost);
    QNMessage first;
    std::vector<std::unique_ptr<QNMessage>> extra;
    ASSERT_TRUE(VMultiviewLink::PackState(&first, st, &extra));
    // The 1 is the STATE itself. For 255 cars, 19 go in it and the other 236 need twelve messages
    // of 20, so 13 in all; for 50 cars with a ghost, 31 are left and need two.
    EXPECT_EQ(1 + extra.size(), c.messages);
    EXPECT_LE(first.GetLength(), QNMessage::MAX_LEN);
    if (c.cars == 19 && c.ghost) {
      // 69 + 1843 + 56 + 8 = 1976 bytes; a change to the layout of a car or the ghost shows here
      // first.
      EXPECT_EQ(first.GetLength(), 69 + 97 * 19 + 56 + 8);
    }
    VMultiviewState back;
    ASSERT_TRUE(MvReadAll(&first, extra, &back));
    EXPECT_EQ(back.simTime, 12345);
    EXPECT_TRUE(back.waitForClients);
    EXPECT_FLOAT_EQ(back.camera.position.z, 3);
    EXPECT_FLOAT_EQ(back.camera.fov, 55);
    EXPECT_EQ(back.timeOfDay, 43200);
    EXPECT_EQ(back.hasGhost, c.ghost);
    if (c.ghost) {
      EXPECT_EQ(back.ghost.first, 7);
      EXPECT_EQ(back.ghost.second, 8);
      EXPECT_FLOAT_EQ(back.ghost.position[0], 4);
    }
    EXPECT_FLOAT_EQ(back.fade, 0.5f);
    ASSERT_EQ(back.cars.size(), size_t(c.cars));
    for (int i = 0; i < c.cars; i++) {
      const VMultiviewCar& car = back.cars[size_t(i)];
      // The id is tied to the index, so this also checks the order across the message boundary,
      // where car 19 is the first from a STATE_CARS.
      EXPECT_EQ(car.objectId, 500 + i);
      EXPECT_FLOAT_EQ(car.position.x, float(i));
      EXPECT_FLOAT_EQ(car.rolling[3], 0.75f);
      EXPECT_NEAR(car.steering[0], 0.2f, 0.0124f);  // one step of pi/255
      EXPECT_EQ(car.flags, VMultiviewCar::BRAKES | VMultiviewCar::HEADLIGHTS);
      EXPECT_FLOAT_EQ(car.height[2], 0.3f);
    }
  }
}

TEST(VMultiviewLink, StateRefusedWhole) {
  {
    // A NaN camera sends nothing.
    ReportCapture rc;
    VMultiviewState st = MvState(1, false);
    st.camera.position.x = std::nanf("");
    QNMessage m;
    // No list for follow-up messages is passed here or below, which works because one car and
    // three cars each fit into a single STATE.
    EXPECT_FALSE(VMultiviewLink::PackState(&m, st, nullptr));
    EXPECT_TRUE(rc.Erred("VMultiview:SendState(); vf->x NaN"));
  }
  // A message cut anywhere, or with bytes left over, is not read.
  const VMultiviewState st = MvState(3, true);
  QNMessage whole;
  ASSERT_TRUE(VMultiviewLink::PackState(&whole, st, nullptr));
  // The shortest cut keeps the 4-byte header and the kind, so that GetChar has something to read.
  // The whole message is 69 + 291 + 56 + 8 = 424 bytes, giving cuts at 5, 12 and so on up to 418.
  for (int len = 5; len < whole.GetLength(); len += 7) {
    QNMessage cut;
    cut.MakeFrom(whole.GetData(), len);
    cut.Rewind(true);
    cut.GetChar();
    VMultiviewState back;
    EXPECT_FALSE(VMultiviewLink::ReadState(&cut, nullptr, &back)) << len;
  }
  // Six-wheeled cars by object id on the receiving side misread a
  // four-wheel STATE: refused, not half applied.
  whole.Rewind(true);
  whole.GetChar();
  VMultiviewState back;
  EXPECT_FALSE(VMultiviewLink::ReadState(
      &whole, [](int32_t) { return 6; }, &back));
}

TEST(VMultiviewLink, NewCarRemoveCarParticleScript) {
  QNMessage m;
  VMultiviewNewCar car;
  car.gridPosition = 3;
  car.folder = "sample";
  car.objectId = 501;
  VMultiviewLink::PackNewCar(&m, car);
  m.Rewind(true);
  EXPECT_EQ(uint8_t(m.GetChar()), VMultiviewLink::NEW_CAR);
  VMultiviewNewCar back;
  ASSERT_TRUE(VMultiviewLink::ReadNewCar(&m, &back));
  EXPECT_EQ(back.gridPosition, 3);
  EXPECT_FALSE(back.ghost);
  EXPECT_EQ(back.folder, "sample");
  EXPECT_EQ(back.objectId, 501);
  // The driver was never set: it travels as the placeholder text searched for below, and the
  // reader turns that back into no name.
  EXPECT_EQ(back.driver, "");
  // The driver's text on the wire.
  const std::string wire(reinterpret_cast<const char*>(m.GetData()), size_t(m.GetLength()));
  EXPECT_NE(wire.find("<no_mv_driver>"), std::string::npos);

  QNMessage r;
  r.Reset(true);
  r.AddChar(char(VMultiviewLink::REMOVE_CAR));
  // Written by hand, so the test fixes the wire order: the object id first, then the folder.
  r.AddInt(501);
  r.AddString("sample");
  r.Rewind(true);
  r.GetChar();
  int32_t id = 0;
  std::string folder;
  EXPECT_TRUE(VMultiviewLink::ReadRemoveCar(&r, &id, &folder));
  EXPECT_EQ(id, 501);
  EXPECT_EQ(folder, "sample");

  // A string longer than 255 bytes is refused whole.
  QNMessage s;
  s.Reset(true);
  s.AddChar(char(VMultiviewLink::SCRIPT));
  s.AddString(std::string(300, 'x').c_str());
  s.Rewind(true);
  s.GetChar();
  std::string line;
  EXPECT_FALSE(VMultiviewLink::ReadScript(&s, &line));
}

TEST(VMultiviewLink, RaceSettingsInstalledNamesOnly) {
  QInfo master("", QInfo::QUIET);
  master.SetString("race.car", "sample");
  master.SetString("race.track", "ringwood");
  master.SetString("race.laps", "5");
  master.SetString("fx.sun.day_night_ramp", "1");
  QNMessage m;
  m.Reset(true);
  m.AddChar(char(VMultiviewLink::RACE_SETTINGS));
  // Unlike PackState and PackNewCar, this only appends the values; the caller has to write the
  // header and the kind first.
  VMultiviewLink::PackRaceSettings(&m, &master);
  m.Rewind(true);
  m.GetChar();
  std::vector<std::string> values;
  ASSERT_TRUE(VMultiviewLink::ReadRaceSettings(&m, &values));
  // Values travel by position, without their names: 0 is race.car, 1 race.track, 2 race.ai_car, 8
  // race.laps and 17 the day and night ramp. Both ends must agree on this order and count.
  ASSERT_EQ(values.size(), 18u);
  EXPECT_EQ(values[0], "sample");
  EXPECT_EQ(values[1], "ringwood");
  EXPECT_EQ(values[8], "5");
  EXPECT_EQ(values[17], "1");
  EXPECT_EQ(values[2], "");
  auto installed = [](const char* s) { return std::string(s) == "sample" || std::string(s) == "ringwood"; };
  QInfo slave("", QInfo::QUIET);
  // Starts with a different car, so the check below proves that the value was replaced.
  slave.SetString("race.car", "devtest");
  EXPECT_TRUE(VMultiviewLink::ApplyRaceSettings(&slave, values, installed, installed));
  EXPECT_STREQ(slave.GetStringDirect("race.car", ""), "sample");
  EXPECT_STREQ(slave.GetStringDirect("race.laps", ""), "5");
  // Paths and unknown names are refused; the slave keeps its values.
  ReportCapture rc;
  values[0] = "../../etc";
  values[1] = "/tmp/track";
  values[2] = "nosuchcar";
  EXPECT_FALSE(VMultiviewLink::ApplyRaceSettings(&slave, values, installed, installed));
  EXPECT_STREQ(slave.GetStringDirect("race.car", ""), "sample");
  EXPECT_STREQ(slave.GetStringDirect("race.track", ""), "ringwood");
  // All three names are reported, so checking goes on after the first bad one.
  EXPECT_TRUE(rc.Warned("race.car is not an installed name"));
  EXPECT_TRUE(rc.Warned("race.track is not an installed name"));
  EXPECT_TRUE(rc.Warned("race.ai_car is not an installed name"));
}

TEST(VMultiviewLink, SendersOnTheWrongSide) {
  ReportCapture rc;
  // A link that was never set up is neither master nor slave, so the senders of both roles have to
  // refuse.
  VMultiviewLink mv;
  mv.SendStart();
  mv.SendScript("echo");
  EXPECT_FALSE(mv.SendState());
  EXPECT_FALSE(mv.SendReady());
  EXPECT_TRUE(rc.Erred("VMultiview::SendStart: should not be called on client/slave machine (internal)"));
  EXPECT_TRUE(rc.Erred("VMultiview::SendScript: should not be called"));
  EXPECT_FALSE(mv.IsMaster());
  EXPECT_FALSE(mv.IsSlave());
}

TEST(VAutoJoin, KindsBecomeWords) {
  // Static, because the handler lambda captures nothing and can still reach it.
  static int settingsCalls = 0;
  // The initializer runs once per process; this line makes the count right when the test is
  // repeated in the same run.
  settingsCalls = 0;
  VAutoJoin::SetRaceSettingsHandler([](QNMessage* m) {
    settingsCalls++;
    // The read position is behind the kind.
    EXPECT_EQ(m->GetReadIndex(), 5);
  });
  struct Case {
    int kind;
    const char* word;
  };
  const Case cases[] = {{0, "START"}, {1, "BREAK"}, {2, "QUIT"}, {10, "SET_RACE"}, {3, ""}, {99, ""}};
  for (const Case& c : cases) {
    QNMessage m;
    m.Reset(true);
    m.AddChar(char(c.kind));
    // The old text shows that an unknown kind clears the command and does not leave the previous
    // one standing.
    qstring cmd("old");
    VAutoJoin::Interpret(&m, cmd);
    // An empty qstring may give a null pointer, which EXPECT_STREQ would not treat as equal to "".
    EXPECT_STREQ(cmd.cstr() ? cmd.cstr() : "", c.word) << c.kind;
  }
  // Only kind 10, SET_RACE, reaches the handler; the other five cases must not call it.
  EXPECT_EQ(settingsCalls, 1);
  // The handler is set on the class and not on an object, so it would otherwise stay in place for
  // later tests.
  VAutoJoin::SetRaceSettingsHandler(nullptr);
}
