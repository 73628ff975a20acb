// The FCS platform's datagrams byte for byte: the header and its
// acknowledgement, every host body, every status body with its conversions,
// and the safety bits of each protocol.
#include "support/wirewords.h"

#include <engine/input/pkthosttomotionfcs.h>
#include <engine/input/pktmotiontohostfcs.h>
#include <engine/input/qfcsheader.h>
#include <engine/input/qfcswire.h>
#include <gtest/gtest.h>
#include <tessel/qbytereader.h>

#include <string>
#include <vector>

namespace {

using standin::WireWords;

// Encodes into a vector already sized to BYTES, because Encode gets only a bare pointer and can't
// know how much room there is. The host tests reuse this as the expected first 24 bytes of a
// unicast datagram.
std::vector<uint8_t> Header(const QFCSHeader& h) {
  std::vector<uint8_t> b(QFCSHeader::BYTES);
  h.Encode(b.data());
  return b;
}

TEST(QFCSHeader, HostHeadersAndTheAcknowledgement) {
  // The body length (96) fills bytes 12 to 15 and the message number bytes 20 to 23, most
  // significant byte first. Four different bytes in the number make a wrong byte order show.
  EXPECT_EQ(Header(QFCSHeader::Data(96, 0x01020304)),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 96, 0, 0, 0, 2, 1, 2, 3, 4}));
  // Connect and disconnect carry length 0 and message number 1. They differ from each other in
  // byte 9 (9 against 7) and byte 11 (1 against 2).
  EXPECT_EQ(Header(QFCSHeader::ConnectRequest()),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0, 0, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1}));
  EXPECT_EQ(Header(QFCSHeader::Disconnect()),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 0, 0, 7, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1}));
  // Fields left unset here keep their defaults, so the test also relies on a default header having
  // the values an acknowledgement needs in dstObject, srcObject, dataLength, info and waitForACK.
  QFCSHeader ack;
  ack.dstProcess = 1;
  ack.msgType = 3;
  ack.msgCount = 1;
  ack.srcProcess = 9;  // not compared, nor objectType and version
  ack.objectType = 8;
  ack.version = 7;
  const std::vector<uint8_t> bytes = Header(ack);
  EXPECT_TRUE(QFCSHeader::Decode(bytes.data()).IsAcknowledgement());
  // Each compared field spoils it.
  for (int field = 0; field < 8; field++) {
    // Each pass starts from a fresh copy of the good header, so exactly one field is wrong and a
    // failure names the field that is not compared. A new compared field needs its own case and a
    // higher loop limit.
    QFCSHeader h = ack;
    switch (field) {
      case 0:
        h.dstProcess = 2;
        break;
      case 1:
        h.dstObject = 1;
        break;
      case 2:
        h.srcObject = 1;
        break;
      case 3:
        h.msgType = 0;
        break;
      case 4:
        h.dataLength = 4;
        break;
      case 5:
        h.info = 1;
        break;
      case 6:
        h.waitForACK = 1;
        break;
      case 7:
        h.msgCount = 2;
        break;
    }
    // The spoiled header goes through Encode and Decode before the check, so a field lost on the
    // wire would fail here too.
    const std::vector<uint8_t> b = Header(h);
    EXPECT_FALSE(QFCSHeader::Decode(b.data()).IsAcknowledgement()) << field;
  }
}

// Gives the fields distinct values (a is 1 to 3, buffetA 5 to 7, vehiclePQRb 20 to 22, pva 100 to
// 117), so two fields swapped in a body change its bytes. controlCommand must stay 3: Body writes
// its converted values for protocols 7 and 10 as literals.
PktHostToMotionFCS SampleFcsHost() {
  PktHostToMotionFCS h;
  h.controlCommand = 3;
  for (int i = 0; i < 3; i++) {
    h.a[i] = 1.0f + i;
    h.angleA[i] = 0.1f * (i + 1);
    h.buffetA[i] = 5.0f + i;
    h.vehiclePQRb[i] = 20.0f + i;
  }
  h.groundFlightSwitch = 0.5f;
  h.vel = 30.0f;
  h.roll = 0.02f;
  h.pitch = -0.03f;
  h.terrSlopeRoll = 0.04f;
  h.channelCmd = 9;
  h.forceInput = 1.5f;
  h.forceOff = 0.25f;
  h.forceGrad = 0.125f;
  h.fwdDamping = 0.7f;
  h.jamPos = 0.8f;
  h.jamOvrd = 0.9f;
  h.rpm = 3000;
  h.clutch = 0.6f;
  h.systemModelSw = 2;
  h.maxGear = 5;
  for (int i = 0; i < 18; i++) h.pva[i] = 100.0f + i;
  return h;
}

// The expected body of each protocol, word by word.
std::vector<uint8_t> Body(const PktHostToMotionFCS& h, int protocol, int32_t number) {
  // With true, WireWords writes the most significant byte first, as the wire does. The body is
  // built from the record's fields without calling QFCSWire, which keeps the expectation
  // independent of the encoder.
  WireWords w(true);
  // Ten words, 40 bytes, in either mode. Without angular cues the three angle words are still sent
  // as zeros, so the buffet words and all that follow keep their offsets.
  auto cues = [&](bool angular) {
    w.I(h.controlCommand).F(h.a[0]).F(h.a[1]).F(h.a[2]);
    if (angular)
      w.F(h.angleA[0]).F(h.angleA[1]).F(h.angleA[2]);
    else
      w.Zeros(3);
    w.F(h.buffetA[0]).F(h.buffetA[1]).F(h.buffetA[2]);
  };
  // Nine words. With 10 from cues and 5 from wheel, protocol 4 comes to 24 words or 96 bytes; the
  // 18 of pva raise protocol 5 to 168, and the four closing words of protocols 6 and 8 make 184.
  auto middle = [&] {
    w.F(h.groundFlightSwitch).F(h.vel).F(h.roll).F(h.pitch);
    w.F(h.vehiclePQRb[0]).F(h.vehiclePQRb[1]).F(h.vehiclePQRb[2]).F(h.terrSlopeRoll).I(h.systemModelSw);
  };
  auto wheel = [&] { w.I(h.channelCmd).F(h.forceInput).F(h.forceOff).F(h.forceGrad).F(h.fwdDamping); };
  auto pva = [&] {
    for (float v : h.pva) w.F(v);
  };
  switch (protocol) {
    case 0:
      w.I(h.channelCmd).F(h.forceInput).F(h.forceOff).F(h.forceGrad).F(h.vel);
      break;
    case 1:
      cues(true);
      w.F(h.vel).F(h.roll).F(h.pitch);
      break;
    case 2:
      // Three blocks of 15 words, 180 bytes in all. Only the first carries the wheel forces; the
      // other two send zeros there and put rpm, clutch and maxGear (as a float) in the words the
      // first leaves zero.
      for (int i = 0; i < 3; i++) {
        w.I(h.channelCmd);
        if (i == 0)
          w.F(h.forceInput).F(h.forceOff).F(h.forceGrad).F(h.vel).Zeros(2).I(0);
        else
          w.Zeros(3).F(h.vel).F(h.rpm).F(h.clutch).F(float(h.maxGear));
        w.Zeros(6).I(h.systemModelSw);
      }
      break;
    case 3:
      cues(true);
      w.F(h.vel).F(h.roll).F(h.pitch).I(h.systemModelSw);
      w.F(h.vehiclePQRb[0])
          .F(h.vehiclePQRb[1])
          .F(h.vehiclePQRb[2])
          .F(h.terrSlopeRoll)
          .F(h.groundFlightSwitch);
      w.Zeros(5);
      break;
    case 4:
    case 5:
      cues(true);
      middle();
      if (protocol == 5) pva();
      wheel();
      break;
    case 6:
    case 8:
      // Protocols 6 and 8 share one layout and length; 8 differs only in sending zeros for the
      // angular cues.
      cues(protocol == 6);
      middle();
      pva();
      wheel();
      w.F(h.jamPos).F(h.jamOvrd).Zeros(2);
      break;
    case 7:
      // The 3 is the sample's command 3 after the protocol 7 conversion, which leaves it
      // unchanged.
      w.I(3).F(h.roll).F(h.pitch);
      break;
    case 10:
      // The 4 is the same command 3 after the protocol 10 conversion. This is the one body that
      // holds the message number itself, so it is sent even where multicast drops the header.
      w.I(number).I(4).I(h.systemModelSw);
      break;
  }
  return w.bytes;
}

TEST(QFCSWire, MessageNumberWrapsAsAnUnsignedCount) {
  // Past the signed limit (about 24.8 days of sending at 1 kHz) and past
  // the top of the 32-bit field, the number goes on counting.
  const PktHostToMotionFCS h = SampleFcsHost();
  struct Case {
    uint32_t first;
    uint32_t wire[3];
  } const cases[] = {{0x7FFFFFFEu, {0x7FFFFFFEu, 0x7FFFFFFFu, 0x80000000u}},
                     {0xFFFFFFFEu, {0xFFFFFFFEu, 0xFFFFFFFFu, 0u}}};
  for (const Case& c : cases) {
    uint32_t number = c.first;
    for (uint32_t expect : c.wire) {
      std::vector<uint8_t> out;
      // EncodeHost takes number by reference and advances it after writing. The second row thus
      // sends 0xFFFFFFFE, 0xFFFFFFFF and 0, and leaves number at 1.
      ASSERT_TRUE(QFCSWire::EncodeHost(h, 10, true, 1, number, out));
      ASSERT_EQ(out.size(), 12u);
      EXPECT_EQ(uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3], expect);
    }
    EXPECT_EQ(number, c.wire[2] + 1);
  }
}

TEST(QFCSWire, HostBodiesOfEveryProtocolInBothFramings) {
  const PktHostToMotionFCS h = SampleFcsHost();
  struct Case {
    int protocol;
    size_t bytes;
  } const cases[] = {{0, 20},  {1, 52},  {2, 180}, {3, 96},  {4, 96},
                     {5, 168}, {6, 184}, {7, 12},  {8, 184}, {10, 12}};
  uint32_t number = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    std::vector<uint8_t> out;
    // Kept before the call because protocol 10 advances number: it encodes 40 and leaves 41, while
    // the other protocols leave it alone.
    const uint32_t n = number;
    ASSERT_TRUE(QFCSWire::EncodeHost(h, c.protocol, false, 77, number, out));
    ASSERT_EQ(out.size(), QFCSHeader::BYTES + c.bytes);
    const std::vector<uint8_t> body = Body(h, c.protocol, int32_t(n));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + QFCSHeader::BYTES, out.end()), body);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + QFCSHeader::BYTES),
              Header(QFCSHeader::Data(uint32_t(c.bytes), 77)));
    // Multicast: the body alone.
    out.clear();
    // A second copy of the starting number lets the multicast call produce the same body as the
    // unicast one. The 78 passed here shows up nowhere in the output, since it belongs to the
    // header.
    uint32_t m = n;
    ASSERT_TRUE(QFCSWire::EncodeHost(h, c.protocol, true, 78, m, out));
    EXPECT_EQ(out, body);
    EXPECT_EQ(number, c.protocol == 10 ? n + 1 : n);
  }
  // An unsupported protocol: the header alone (nothing in multicast).
  std::vector<uint8_t> out;
  std::string problem;
  // On failure the unicast call still leaves a header with length 0 in out, so a caller must go by
  // the return value and not by whether out is empty.
  EXPECT_FALSE(QFCSWire::EncodeHost(h, 9, false, 5, number, out, &problem));
  EXPECT_EQ(out, Header(QFCSHeader::Data(0, 5)));
  EXPECT_EQ(problem, "VMotionFCS: send protocol (9) not supported\n");
  out.clear();
  EXPECT_FALSE(QFCSWire::EncodeHost(h, 11, true, 5, number, out));
  EXPECT_TRUE(out.empty());
  out.clear();
  QFCSWire::EncodeConnectRequest(out);
  // Appends after the connect request already in out; it does not replace it.
  QFCSWire::EncodeDisconnect(out);
  std::vector<uint8_t> both = Header(QFCSHeader::ConnectRequest());
  const std::vector<uint8_t> d = Header(QFCSHeader::Disconnect());
  both.insert(both.end(), d.begin(), d.end());
  EXPECT_EQ(out, both);
}

TEST(QFCSWire, CommandConversionsOfProtocols7And10) {
  // Command 0 and an unknown command both convert to 0, so only the flag tells them apart. The two
  // tables differ: command 6 stays 6 for protocol 7 but becomes 2 for protocol 10.
  struct Case {
    int command, p7, p10;
    bool known7, known10;
  } const cases[] = {
      {-1, 0, 0, false, false}, {0, 0, 0, true, true},   {1, 0, 1, true, true},    {2, 0, 0, false, false},
      {3, 3, 4, true, true},    {4, 0, 0, false, false}, {5, 5, 6, true, true},    {6, 6, 2, true, true},
      {7, 0, 0, false, false},  {8, 0, 0, false, false}, {42, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    // Each flag starts as the opposite of what is expected, so a conversion that fails to set it
    // is caught.
    bool k7 = !c.known7, k10 = !c.known10;
    EXPECT_EQ(QFCSWire::Protocol7Command(c.command, &k7), c.p7) << c.command;
    EXPECT_EQ(QFCSWire::Protocol10Command(c.command, &k10), c.p10) << c.command;
    EXPECT_EQ(k7, c.known7) << c.command;
    EXPECT_EQ(k10, c.known10) << c.command;
  }
  PktHostToMotionFCS h;
  h.controlCommand = 4;
  std::vector<uint8_t> out;
  std::string problem;
  uint32_t number = 0;
  // An unknown command still yields a body, with 0 as its command word, and is reported only
  // through problem. The texts are compared exactly: the protocol 7 one ends in a newline, the
  // protocol 10 one does not.
  QFCSWire::EncodeHost(h, 7, true, 0, number, out, &problem);
  EXPECT_EQ(problem, "QMotionPlatformFCS:SendPacket(); no conversion for controlCmd 4\n");
  EXPECT_EQ(QByteReader::U32BE(out.data()), 0u);
  QFCSWire::EncodeHost(h, 10, true, 0, number, out, &problem);
  EXPECT_EQ(problem, "QMotionPlatformFCS::SendPacket(); controlCommand 4 unknown; sending StateOff(0)");
}

// Returns a temporary. The calls below take data() and size() from two separate ones, which works
// because both live until the end of the full expression; a pointer kept longer would dangle.
std::vector<uint8_t> Framed(const WireWords& body) {
  std::vector<uint8_t> b = Header(QFCSHeader::Data(uint32_t(body.bytes.size()), 3));
  b.insert(b.end(), body.bytes.begin(), body.bytes.end());
  return b;
}

TEST(QFCSWire, StatusBodiesOfEveryProtocolIn) {
  // One record serves all the protocols below, so values from an earlier decode are still in it.
  // Several blocks use this by planting a stale value that the next decode has to overwrite.
  PktMotionToHostFCS s;
  // 0: the wheel.
  WireWords p0(true);
  p0.I(5).I(2).I(0x10).F(0.5f).F(0.25f).I(6).F(0.75f).F(0.125f);
  ASSERT_EQ(QFCSWire::Decode(Framed(p0).data(), Framed(p0).size(), 0, false, s), QFCSWire::STATUS_READ);
  EXPECT_EQ(s.respCode, 5);
  EXPECT_EQ(s.chnSt, 2);
  EXPECT_EQ(s.sftySt, 0x10);
  EXPECT_FLOAT_EQ(s.pos, 0.5f);
  EXPECT_FLOAT_EQ(s.force, 0.25f);
  EXPECT_EQ(s.buttons, 6);
  EXPECT_FLOAT_EQ(s.brake, 0.75f);
  EXPECT_FLOAT_EQ(s.throttle, 0.125f);
  // 1 and 3 in multicast: the datagram is the body.
  WireWords p1(true);
  p1.I(0).I(7);
  ASSERT_EQ(QFCSWire::Decode(p1.bytes.data(), p1.bytes.size(), 1, true, s), QFCSWire::STATUS_READ);
  EXPECT_EQ(s.stateMot, 7);
  s.interLocks = s.emergency = s.fault = 1;
  WireWords p3(true);
  p3.I(0).I(9).Zeros(3);
  ASSERT_EQ(QFCSWire::Decode(p3.bytes.data(), p3.bytes.size(), 3, true, s), QFCSWire::STATUS_READ);
  EXPECT_EQ(s.stateMot, 9);
  EXPECT_EQ(s.interLocks + s.emergency + s.fault, 0);
  // 2: percentages, failure markers, a button number; always state 11.
  WireWords p2(true);
  // 43 words: the wheel's 1024 is the 30th and the button number the 43rd. Button 3 becomes bit 2,
  // so buttons is 4, and the brake's 50 percent becomes 0.5.
  p2.I(1)
      .I(0)
      .I(3)
      .F(1.0f)
      .F(2.0f)
      .F(0)
      .F(50.0f)
      .F(25.0f)
      .F(10.0f)
      .Zeros(6)
      .I(0)
      .Zeros(13)
      .I(1024)
      .Zeros(12)
      .I(3);
  ASSERT_EQ(QFCSWire::Decode(Framed(p2).data(), Framed(p2).size(), 2, false, s), QFCSWire::STATUS_READ);
  EXPECT_EQ(s.stateMot, 11);
  EXPECT_EQ(s.chnSt, 1024);
  EXPECT_FLOAT_EQ(s.brake, 0.5f);
  EXPECT_FLOAT_EQ(s.throttle, 0.25f);
  EXPECT_FLOAT_EQ(s.clutch, 0.1f);
  EXPECT_EQ(s.buttonNumber, 3);
  EXPECT_EQ(s.buttons, 4);
  // Numbers outside 1 to 32 have no bit in a 32-bit mask and must give 0; 33 would need a shift by
  // 32, which is undefined in C++. The first pass also shows that the 4 from before is cleared.
  for (int number : {0, 33, -5}) {
    WireWords b(true);
    b.I(1).I(0).I(3).Zeros(6).Zeros(6).I(0).Zeros(13).I(0).Zeros(12).I(number);
    QFCSWire::Decode(b.bytes.data(), b.bytes.size(), 2, true, s);
    EXPECT_EQ(s.buttons, 0) << number;
  }
  // 4, 9 and 6: the full status; 12 becomes 11.
  for (int p : {4, 9, 6}) {
    WireWords b(true);
    b.I(0).I(12).I(0x4).I(1).I(11).I(10).I(12).I(13).I(14).I(1).I(1024).I(0x20).F(0.5f).F(0.25f);
    if (p == 6)
      for (int i = 0; i < 18; i++) b.F(float(i));
    b.F(0);
    ASSERT_EQ(QFCSWire::Decode(Framed(b).data(), Framed(b).size(), p, false, s), QFCSWire::STATUS_READ) << p;
    EXPECT_EQ(s.stateMot, 11);
    EXPECT_EQ(s.interLocks, 4);
    EXPECT_EQ(s.w11, 11);
    EXPECT_EQ(s.w10, 10);
    EXPECT_EQ(s.fault, 1);
    EXPECT_EQ(s.chnSt, 1024);
    EXPECT_FLOAT_EQ(s.force, 0.25f);
    // The 18 floats count up from 0 and fill Mp, Mv and Ma six at a time, so Mv[5] is the 12th
    // value, 11, and Ma[5] the last, 17.
    if (p == 6) {
      EXPECT_FLOAT_EQ(s.Mp[0], 0.0f);
      EXPECT_FLOAT_EQ(s.Mv[5], 11.0f);
      EXPECT_FLOAT_EQ(s.Ma[5], 17.0f);
    }
  }
  // 7: states renumbered.
  for (auto [raw, state] : {std::pair{11, 16}, {13, 12}, {7, 7}}) {
    WireWords b(true);
    b.I(0).I(raw).I(4).I(5).I(6).I(0x3).I(7);
    s.emergency = 1;
    ASSERT_EQ(QFCSWire::Decode(b.bytes.data(), b.bytes.size(), 7, true, s), QFCSWire::STATUS_READ);
    EXPECT_EQ(s.stateMot, state);
    EXPECT_EQ(s.emergency, 0);
    EXPECT_EQ(s.sftySt, 3);
    EXPECT_EQ(s.w7, 7);
  }
  // 8: cleared first, states converted; 19 and up unchanged.
  for (auto [raw, state, wheelRaw, wheel] :
       {std::tuple{0, 11, 3, 14}, {12, 16, 13, -1}, {19, 19, 1024, 1024}, {18, 17, 99, 99}}) {
    WireWords b(true);
    b.I(2).I(raw).I(6).I(0).I(1).I(0x4).I(11).I(10).Zeros(18).I(wheelRaw).I(0).F(0.5f).F(0.25f);
    s.interLocks = 5;
    s.w43 = 9;
    ASSERT_EQ(QFCSWire::Decode(b.bytes.data(), b.bytes.size(), 8, true, s), QFCSWire::STATUS_READ);
    // Motion and wheel states have separate conversions: raw 12 becomes motion state 16, while raw
    // 13 becomes wheel state -1. Motion state 18 is still converted, to 17, and 19 passes through.
    EXPECT_EQ(s.stateMot, state) << raw;
    EXPECT_EQ(s.chnSt, wheel) << wheelRaw;
    EXPECT_EQ(s.interLocks, 0);
    EXPECT_EQ(s.w43, 0);
    EXPECT_EQ(s.fault, 1);
    EXPECT_FLOAT_EQ(s.pos, 0.5f);
  }
  // 10: states converted, an unknown one taken as Fail with a warning.
  for (auto [raw, state] : {std::pair{0, 11}, {2, 0}, {9, 9}, {13, 1}, {14, 16}, {3, 1}}) {
    WireWords b(true);
    b.I(1).I(2).I(3).I(raw).I(6).I(43).I(44).I(0x1).I(45).I(7);
    std::string warning;
    ASSERT_EQ(QFCSWire::Decode(b.bytes.data(), b.bytes.size(), 10, true, s, nullptr, &warning),
              QFCSWire::STATUS_READ);
    EXPECT_EQ(s.stateMot, state) << raw;
    EXPECT_EQ(s.w45, 45);
    // Raw 13 and raw 3 both end as state 1. Only the warning shows that 3 was unknown, as the
    // result is STATUS_READ for both.
    EXPECT_EQ(warning, raw == 3 ? "QMotionPlatformFCS::RecvPacket(); state 3 unknown; assuming FAIL" : "");
  }
  EXPECT_EQ(QFCSWire::Decode(p1.bytes.data(), p1.bytes.size(), 5, true, s), QFCSWire::STATUS_UNSUPPORTED);
}

TEST(QFCSWire, HeadersShortBodiesAndEmptyReads) {
  PktMotionToHostFCS s;
  QFCSHeader ack;
  ack.dstProcess = 1;
  ack.msgType = 3;
  ack.msgCount = 1;
  QFCSHeader got;
  // A bare header is taken as a header in either framing.
  for (bool multicast : {false, true}) {
    // The preset 7 proves that a bare header writes respCode: 0 for an acknowledgement, -1 for
    // another header.
    s.respCode = 7;
    EXPECT_EQ(QFCSWire::Decode(Header(ack).data(), 24, 4, multicast, s, &got), QFCSWire::HEADER_ACK);
    EXPECT_EQ(s.respCode, 0);
    EXPECT_EQ(got.msgType, 3);
    EXPECT_EQ(QFCSWire::Decode(Header(QFCSHeader::Data(0, 1)).data(), 24, 4, multicast, s),
              QFCSWire::HEADER_OTHER);
    EXPECT_EQ(s.respCode, -1);
  }
  EXPECT_EQ(QFCSWire::Decode(nullptr, 0, 4, false, s), QFCSWire::NOTHING);
  // A body cut short leaves the record as it was.
  WireWords b(true);
  // Four words are too few for protocol 4. State 7 is present in the second word, yet stateMot
  // must stay 3: a short body is not stored in part.
  b.I(0).I(7).I(0x4).I(1);
  s.stateMot = 3;
  EXPECT_EQ(QFCSWire::Decode(b.bytes.data(), b.bytes.size(), 4, true, s), QFCSWire::STATUS_SHORT);
  EXPECT_EQ(s.stateMot, 3);
  // 30 bytes are the 24 of the header and 6 of the body, a cut in the middle of a word.
  EXPECT_EQ(QFCSWire::Decode(Framed(b).data(), 30, 4, false, s), QFCSWire::STATUS_SHORT);
}

TEST(QFCSWire, SafetyBitsOfEachProtocol) {
  // The protocol decides which fields count. In these rows 7 and 8 work from sftySt, 4 and 9 from
  // interLocks, emergency and fault, and 2 and 10 give 0 even with bits set. The same interlock
  // can map differently: 0x2 gives 0x40 under protocol 9 but 0x80 under 4. State 3 adds 0x10 under
  // protocols 3, 4 and 8.
  struct Case {
    int protocolIn;
    int32_t sftySt, interLocks, emergency, fault, stateMot;
    int bits;
  } const cases[] = {
      {2, 0xFFFF, 0xFF, 1, 1, 0, 0},
      {3, 0, 0, 0, 0, 3, 0x10},
      {7, 0x1, 0, 1, 1, 0, 0x1},
      {7, 0x2 | 0x4 | 0x8, 0, 0, 0, 0, 0x8 | 0x200 | 0x4},
      {7, 0x10 | 0x20 | 0x40 | 0x80, 0, 0, 0, 0, 0x400 | 0x80 | 0x800 | 0x4},
      {7, 0x100 | 0x200 | 0x400, 0, 0, 0, 0, 0x400 | 0x1000 | 0x800},
      {8, 0x8, 0xFF, 0, 0, 0, 0x3080},
      {8, 0x10 | 0x1 | 0x2 | 0x4, 0, 0, 0, 3, 0x4800 | 0x1 | 0x8 | 0x20 | 0x10},
      {9, 0, 0x1, 0, 0, 0, 0x800},
      {9, 0, 0x4, 1, 0, 0, 0x6000 | 0x1},
      {9, 0, 0x2, 0, 0, 0, 0x40},
      {9, 0, 0x80, 0, 1, 0, 0x40},
      {9, 0, 0x100, 0, 0, 0, 0},
      {4, 0, 0x2, 0, 0, 0, 0x80},
      {4, 0, 0x4, 1, 1, 3, 0x6 | 0x1 | 0x40 | 0x10},
      {10, 0xFFFF, 0x1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PktMotionToHostFCS s;
    s.sftySt = c.sftySt;
    s.interLocks = c.interLocks;
    s.emergency = c.emergency;
    s.fault = c.fault;
    s.stateMot = c.stateMot;
    EXPECT_EQ(QFCSWire::SafetyBits(s, c.protocolIn), c.bits) << c.protocolIn << " " << std::hex << c.sftySt;
  }
}

TEST(QFCSWire, NamesAndClasses) {
  EXPECT_STREQ(QFCSWire::MotionCommandName(-1), "<none>");
  EXPECT_STREQ(QFCSWire::MotionCommandName(6), "ReleaseEndOfTrainingHold");
  EXPECT_STREQ(QFCSWire::MotionCommandName(9), "<unknown ECUE_MCOM_xxx>");
  EXPECT_EQ(QFCSWire::MotionStateName(-1, 1), "Inconnue");
  EXPECT_EQ(QFCSWire::MotionStateName(13), "RampGoesDown/RampToSafePos");
  EXPECT_EQ(QFCSWire::MotionStateName(18), "Mech buffer test");
  // An unknown state has its number put into the name, whereas an unknown command gets one fixed
  // text.
  EXPECT_EQ(QFCSWire::MotionStateName(19), "<unknown_Ecue_State_19>");
  // The three loops together cover states 0 to 18 once each, plus -1. State 1, which protocol 10
  // substitutes for an unknown state, is in class 2.
  for (int s : {1, 3}) EXPECT_EQ(QFCSWire::MotionStateClass(s), 2);
  for (int s : {2, 4, 5, 8, 9, 12, 13, 14, -1}) EXPECT_EQ(QFCSWire::MotionStateClass(s), 1);
  for (int s : {0, 6, 7, 10, 11, 15, 16, 17, 18}) EXPECT_EQ(QFCSWire::MotionStateClass(s), 0);
  PktHostToMotionFCS h;
  // A new record holds gravity on the third axis and not zero. Its command of -1 is one that the
  // conversions for protocols 7 and 10 report as unknown and turn into 0.
  EXPECT_FLOAT_EQ(h.a[2], -9.807f);
  EXPECT_EQ(h.controlCommand, -1);
  EXPECT_EQ(h.maxGear, 6);
}

}  // namespace
