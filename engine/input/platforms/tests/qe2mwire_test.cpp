// The E2M platform's datagrams byte for byte: host packets, requests,
// status, texts, the stopped notice, the viewer's pose and the interlocks.
#include "support/wirewords.h"

#include <engine/input/pkthosttomotione2m.h>
#include <engine/input/pktmotiontohoste2m.h>
#include <engine/input/qe2mwire.h>
#include <gtest/gtest.h>
#include <tessel/qbytereader.h>

#include <string>
#include <vector>

namespace {

using standin::WireWords;

// Neighbouring fields hold different values, so two swapped words would change the bytes. The
// unsent fields are nonzero as well, so one that slipped into a packet would show up where zeros
// are expected.
PktHostToMotionE2M SampleHost() {
  PktHostToMotionE2M h;
  h.controlCommand = 3;
  h.a[0] = 1.5f;
  h.a[1] = -2.0f;
  h.a[2] = 9.75f;
  h.angleA[0] = 0.25f;
  h.angleA[1] = -0.5f;
  h.angleA[2] = 0.125f;
  h.buffetA[0] = 7;  // never sent
  h.vel = 33.0f;
  h.roll = 0.1f;  // never sent
  h.channelCmd = 1;
  h.clMode = 4;
  h.forceInput = 2.5f;
  h.forceOff = 0.75f;
  h.forceGrad = -1.25f;
  h.fwdDamping = 0.02f;
  h.jamPos = 0.3f;
  h.jamOvrd = 0.4f;
  h.friction = 0.6f;
  h.seatMode = 3;
  h.doorsMode = 5;
  h.steerRange = 4.0f;
  h.pva[0] = 9;  // never sent
  return h;
}

// Builds the expected packet by hand, independently of the encoder: 66 words of 4 bytes, 264 in
// all. The zero runs stand where the record's unsent fields must not appear.
std::vector<uint8_t> ExpectedProtocol0(const PktHostToMotionE2M& h, int32_t seq) {
  WireWords w(false);
  w.I(1001).I(seq).I(h.controlCommand).F(h.a[0]).F(h.a[1]).F(h.a[2]);
  w.F(h.angleA[0]).F(h.angleA[1]).F(h.angleA[2]).Zeros(3).F(h.vel).Zeros(6 + 18 + 18);
  w.I(h.channelCmd).I(h.clMode).F(h.forceInput).F(h.forceOff).F(h.forceGrad).F(h.fwdDamping);
  w.F(h.jamPos).F(h.jamOvrd).F(h.friction).I(h.seatMode).I(h.doorsMode);
  return w.bytes;
}

TEST(QE2MWire, HostPacketsOfEveryProtocol) {
  const PktHostToMotionE2M h = SampleHost();
  std::vector<uint8_t> out;
  ASSERT_TRUE(QE2MWire::EncodeHost(h, 0, 17, out));
  ASSERT_EQ(out.size(), size_t(QE2MWire::HOST_BYTES_0));
  EXPECT_EQ(out, ExpectedProtocol0(h, 17));
  // 55 words come before channelCmd, so it starts at byte 55 * 4 = 220; doorsMode is word 65, at
  // 260. Fixed offsets catch a mistake that the expected packet might share with the encoder.
  EXPECT_EQ(QByteReader::U32LE(out.data() + 220), 1u);  // channelCmd
  EXPECT_EQ(QByteReader::U32LE(out.data() + 260), 5u);  // doorsMode
  out.clear();
  ASSERT_TRUE(QE2MWire::EncodeHost(h, 2, 18, out));
  ASSERT_EQ(out.size(), size_t(QE2MWire::HOST_BYTES_2));
  // Protocol 2 is the protocol 0 packet plus three words, 276 bytes. The two end stops are half of
  // steerRange on either side: 4.0 gives 2.0 and -2.0.
  std::vector<uint8_t> p2 = ExpectedProtocol0(h, 18);
  p2.resize(264);
  EXPECT_EQ(out, WireWords(false).Raw(p2).F(2.0f).F(-2.0f).I(0).bytes);
  // Protocol 1: the wheel only, the end stops whatever steerRange holds.
  out.clear();
  ASSERT_TRUE(QE2MWire::EncodeHost(h, 1, 19, out));
  EXPECT_EQ(out, WireWords(false)
                     .I(1001)
                     .I(19)
                     .I(1)
                     .I(4)
                     .Zeros(3)
                     .F(0.02f)
                     .F(3.1413612f)
                     .F(-3.1413612f)
                     .F(2.5f)
                     .Zeros(8)
                     .bytes);
  EXPECT_EQ(out.size(), size_t(QE2MWire::HOST_BYTES_1));
  // Another protocol: the kind and the sequence number only.
  out.clear();
  // The refusal leaves 8 bytes in out, so a caller has to go by the return value and not by
  // whether out is empty.
  EXPECT_FALSE(QE2MWire::EncodeHost(h, 3, 20, out));
  EXPECT_EQ(out, WireWords(false).I(1001).I(20).bytes);
  out.clear();
  QE2MWire::EncodeRequest(QE2MWire::REQUEST_ERROR_REPORT, out);
  EXPECT_EQ(out, WireWords(false).I(100).I(3).bytes);
}

TEST(QE2MWire, TheRecordStartsAsTheConstructorLeavesIt) {
  PktHostToMotionE2M h;
  EXPECT_EQ(h.controlCommand, -1);
  EXPECT_EQ(h.channelCmd, 1);
  EXPECT_EQ(h.clMode, 1);
  EXPECT_FLOAT_EQ(h.groundFlightSwitch, 1.0f);
  EXPECT_FLOAT_EQ(h.fwdDamping, 0.01f);
  EXPECT_FLOAT_EQ(h.steerRange, 3.5f);
  EXPECT_EQ(h.seatMode, 2);
  EXPECT_EQ(h.doorsMode, 1);
  EXPECT_EQ(h.systemModelSw, 1);
  EXPECT_EQ(h.maxGear, 6);
}

// A protocol 0 status of 58 words, 232 bytes. Numbers rise within each group, so a value read from
// the wrong place gives itself away. The settled word sits between the sixth and seventh status
// words and must not be counted as one of them.
std::vector<uint8_t> Status0(int state, int interlock) {
  WireWords w(false);
  w.I(1000).I(99).I(state);
  for (int i = 1; i <= 6; i++) w.I(i * 10);
  w.I(1);  // settled
  for (int i = 7; i <= 9; i++) w.I(i * 10);
  for (int i = 0; i < 6; i++) w.F(0.5f + i);  // group 1
  for (int i = 0; i < 6; i++) w.F(10.0f + i);
  for (int i = 0; i < 6; i++) w.F(20.0f + i);
  for (int i = 0; i < 18; i++) w.F(30.0f + i);
  // The 0 and 5 are the two shift words. Only the second is nonzero, and any nonzero value counts,
  // so buttons becomes 2.
  w.I(2).I(77).F(0.5f).F(0.25f).F(0.75f).F(0.125f).I(0).I(5).I(interlock);
  return w.bytes;
}

TEST(QE2MWire, StatusOfBothProtocolsIn) {
  PktMotionToHostE2M s;
  // 0x41 combines interlock bits 0x40 and 0x1, which SafetyBits turns into 0x80 and 0x2000.
  std::vector<uint8_t> d = Status0(6, 0x41);
  ASSERT_EQ(d.size(), size_t(QE2MWire::STATUS_BYTES_0));
  ASSERT_EQ(QE2MWire::Decode(d.data(), d.size(), 0, false, s, nullptr), QE2MWire::STATUS_READ);
  EXPECT_EQ(s.motionState, 6);
  EXPECT_EQ(s.statusWords[0], 10);
  EXPECT_EQ(s.statusWords[8], 90);
  EXPECT_EQ(s.settled, 1);
  EXPECT_FLOAT_EQ(s.group1[0], 0.5f);
  EXPECT_FLOAT_EQ(s.group3[5], 25.0f);
  EXPECT_FLOAT_EQ(s.trailing[17], 47.0f);
  EXPECT_EQ(s.wheelStatus, 2);
  EXPECT_EQ(s.wheelWord, 77);
  // The wire carries radians and the record holds degrees: 0.5 becomes about 28.65.
  EXPECT_FLOAT_EQ(s.wheelPosition, 0.5f * 57.29578f);
  EXPECT_FLOAT_EQ(s.wheelValue2, 0.25f);
  EXPECT_FLOAT_EQ(s.brake, 0.75f);
  EXPECT_FLOAT_EQ(s.throttle, 0.125f);
  EXPECT_EQ(s.buttons, 2);  // shift up only
  EXPECT_EQ(s.interlock, 0x41);
  EXPECT_EQ(QE2MWire::SafetyBits(s, 0), 0x2000 | 0x80);
  // hack_interlock shifts the word right by one bit, the sign bit too.
  d = Status0(6, int32_t(0x80000002u));
  // 0x80000002 shifted as unsigned gives 0x40000001; a signed shift would copy the top bit and
  // give 0xC0000001.
  QE2MWire::Decode(d.data(), d.size(), 0, true, s, nullptr);
  EXPECT_EQ(s.interlock, 0x40000001);
  // A status cut short changes nothing.
  const PktMotionToHostE2M before = s;
  // This call has the shift off, so reading the interlock would store 0x80000002. Finding the old
  // value shows that the length is checked before that field is written.
  EXPECT_EQ(QE2MWire::Decode(d.data(), d.size() - 1, 0, false, s, nullptr), QE2MWire::STATUS_SHORT);
  EXPECT_EQ(s.interlock, before.interlock);
  // protocol_in 1: the wheel only; the motion state stays, the interlocks clear.
  WireWords w1(false);
  // 21 words, 84 bytes. The first shift word is set this time, so buttons becomes 1.
  w1.I(1000).I(0).I(3).I(44).I(0).I(0).F(-1.0f).Zeros(5).F(0.5f).Zeros(4).F(0.2f).F(0.9f).I(1).I(0);
  ASSERT_EQ(w1.bytes.size(), size_t(QE2MWire::STATUS_BYTES_1));
  ASSERT_EQ(QE2MWire::Decode(w1.bytes.data(), w1.bytes.size(), 1, false, s, nullptr), QE2MWire::STATUS_READ);
  // The 6 is left from the protocol 0 status, because s is reused on purpose.
  EXPECT_EQ(s.motionState, 6);
  EXPECT_EQ(s.interlock, 0);
  EXPECT_EQ(s.wheelStatus, 3);
  EXPECT_EQ(s.wheelWord, 44);
  EXPECT_FLOAT_EQ(s.wheelPosition, -57.29578f);
  EXPECT_FLOAT_EQ(s.wheelValue2, 0.5f);
  EXPECT_FLOAT_EQ(s.brake, 0.2f);
  EXPECT_FLOAT_EQ(s.throttle, 0.9f);
  EXPECT_EQ(s.buttons, 1);
  EXPECT_EQ(QE2MWire::Decode(w1.bytes.data(), w1.bytes.size(), 2, false, s, nullptr),
            QE2MWire::STATUS_UNSUPPORTED);
}

// Kinds 10 and 11 carry text, 20 reports a stop, and unknown kinds are ignored. An error text
// without a body must still clear what the string held before.
TEST(QE2MWire, TextsStoppedNoticeAndOtherKinds) {
  PktMotionToHostE2M s;
  s.motionState = 6;
  std::string text = "old";
  std::vector<uint8_t> d = WireWords(false).I(11).bytes;
  EXPECT_EQ(QE2MWire::Decode(d.data(), d.size(), 0, false, s, &text), QE2MWire::TEXT_ERROR);
  EXPECT_EQ(text, "");
  d = WireWords(false).I(10).bytes;
  const std::string log = "platform hot";
  d.insert(d.end(), log.begin(), log.end());
  EXPECT_EQ(QE2MWire::Decode(d.data(), d.size(), 0, false, s, &text), QE2MWire::TEXT_LOG);
  EXPECT_EQ(text, log);
  d = WireWords(false).I(11).bytes;
  // 1500 characters after the 4-byte kind are cut to 1023.
  d.resize(4 + 1500, 'x');
  QE2MWire::Decode(d.data(), d.size(), 0, false, s, &text);
  EXPECT_EQ(text.size(), 1023u);
  // A zero byte ends the text early, here after three characters.
  d[4 + 3] = 0;
  QE2MWire::Decode(d.data(), d.size(), 0, false, s, &text);
  EXPECT_EQ(text, "xxx");
  d = WireWords(false).I(20).bytes;
  EXPECT_EQ(QE2MWire::Decode(d.data(), d.size(), 0, false, s, nullptr), QE2MWire::STOPPED_NOTICE);
  EXPECT_EQ(s.motionState, 1);
  d = WireWords(false).I(12345).I(6).bytes;
  EXPECT_EQ(QE2MWire::Decode(d.data(), d.size(), 0, false, s, nullptr), QE2MWire::IGNORED);
  // Three bytes cannot hold the kind word, so the datagram is ignored. The 6 in the unknown kind
  // above must not be taken for a motion state either.
  EXPECT_EQ(QE2MWire::Decode(d.data(), 3, 0, false, s, nullptr), QE2MWire::IGNORED);
  EXPECT_EQ(s.motionState, 1);
}

// Takes the interlock bits one at a time. Several share a result: 0x10 and 0x20 both give 0x20000,
// while 0x8, 0x100 and the sign bit give 0x40. State 10 adds 0x10 under either protocol, and
// protocol 1 ignores the interlock word, so 0xFF gives 0.
TEST(QE2MWire, InterlockTable) {
  struct Case {
    int interlock, state, protocolIn, bits;
  } const cases[] = {
      {0x1, 6, 0, 0x2000},   {0x2, 6, 0, 0x8000},
      {0x4, 6, 0, 0x10000},  {0x40, 6, 0, 0x80},
      {0x80, 6, 0, 0x1000},  {0x10, 6, 0, 0x20000},
      {0x20, 6, 0, 0x20000}, {0x8, 6, 0, 0x40},
      {0x100, 6, 0, 0x40},   {int32_t(0x80000000u), 6, 0, 0x40},
      {0, 10, 0, 0x10},      {0x1, 10, 1, 0x10},
      {0xFF, 6, 1, 0},       {0, 6, 0, 0},
  };
  for (const Case& c : cases) {
    PktMotionToHostE2M s;
    s.interlock = c.interlock;
    s.motionState = c.state;
    EXPECT_EQ(QE2MWire::SafetyBits(s, c.protocolIn), c.bits) << std::hex << c.interlock;
  }
}

// The viewer gets the axes reordered and partly negated: (1, 2, -1.5) is sent as (-2, 1.5, 1).
TEST(QE2MWire, ViewerSeesThePlatformAtRestWhenStopped) {
  PktMotionToHostE2M s;
  s.group1[0] = 1.0f;
  s.group1[1] = 2.0f;
  s.group1[2] = -1.5f;
  uint8_t out[QE2MWire::VIEWER_BYTES];
  s.motionState = 6;
  QE2MWire::EncodeViewer(s, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12), WireWords(false).F(-2.0f).F(1.5f).F(1.0f).bytes);
  // In these states the second value changes from 1.5 to 2.015, while the other two still follow
  // the status.
  for (int state : {1, 2, 3, 8, 10}) {
    s.motionState = state;
    QE2MWire::EncodeViewer(s, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 12), WireWords(false).F(-2.0f).F(2.015f).F(1.0f).bytes);
  }
}

TEST(QE2MWire, NamesAndClasses) {
  EXPECT_STREQ(QE2MWire::MotionCommandName(-1), "<none>");
  EXPECT_STREQ(QE2MWire::MotionCommandName(6), "Settle");
  EXPECT_STREQ(QE2MWire::MotionCommandName(7), "<unknown E2M_MOTION_CMD_xxx>");
  EXPECT_STREQ(QE2MWire::WheelCommandName(2), "Reset");
  EXPECT_STREQ(QE2MWire::WheelCommandName(3), "<unknown E2M_CL_CMD_xxx>");
  EXPECT_EQ(QE2MWire::MotionStateName(-1), "Unknown");
  // The second argument selects the language; 1 gives the French name.
  EXPECT_EQ(QE2MWire::MotionStateName(-1, 1), "Inconnue");
  EXPECT_EQ(QE2MWire::MotionStateName(12), "Parked");
  EXPECT_EQ(QE2MWire::MotionStateName(8), "ForcedDisengaging");
  // Each unknown state has its own text: no shared buffer to overwrite.
  const std::string a = QE2MWire::MotionStateName(13), b = QE2MWire::MotionStateName(-7);
  EXPECT_EQ(a, "<unknown_E2M_MOTION_STATE_13>");
  EXPECT_EQ(b, "<unknown_E2M_MOTION_STATE_-7>");
  EXPECT_EQ(QE2MWire::MotionStateClass(4), 1);
  EXPECT_EQ(QE2MWire::MotionStateClass(-1), 1);
  EXPECT_EQ(QE2MWire::MotionStateClass(10), 2);
  EXPECT_EQ(QE2MWire::MotionStateClass(6), 0);
  EXPECT_STREQ(QE2MWire::WheelStateName(-1), "Unknown");
  EXPECT_STREQ(QE2MWire::WheelStateName(4), "Fail");
  EXPECT_STREQ(QE2MWire::WheelStateName(5), "<E2M_CL_CHN_STATUS_xxx?>");
  EXPECT_EQ(QE2MWire::ControllerErrorText(0), "OK");
  // Bit 0x2 has no text of its own, so alone it still reads OK. 0xD is 0x1, 0x4 and 0x8 together,
  // and their three texts are joined by a hyphen and a space.
  EXPECT_EQ(QE2MWire::ControllerErrorText(0x2), "OK");
  EXPECT_EQ(QE2MWire::ControllerErrorText(0xD), "Ctrl&Model timeout- IOCard problem- IOCard not found");
}

}  // namespace
