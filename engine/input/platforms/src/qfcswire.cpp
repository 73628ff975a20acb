/*
 * Converts between the FCS records and their big-endian datagrams for a range of protocol numbers,
 * which differ in field order and in their numbering of commands and states. Sending writes the
 * body and, for unicast, puts a header with the body's length in front. Receiving first sorts out
 * datagrams that are a bare header, then reads the body into a copy of the status and translates
 * foreign state numbers into the common ones. The safety bits, names and classes work on those
 * common numbers. The only value carried from call to call is the protocol 10 counter, which the
 * caller owns.
 */
#include <engine/input/pkthosttomotionfcs.h>
#include <engine/input/pktmotiontohostfcs.h>
#include <engine/input/qfcswire.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>

#include <cstdio>

namespace {

void Zeros(QByteWriter& w, int count) {
  for (int i = 0; i < count; i++) w.F32BE(0.0f);
}

void Floats(QByteWriter& w, const float* v, int count) {
  for (int i = 0; i < count; i++) w.F32BE(v[i]);
}

void Floats(QByteReader& r, float* out, int count) {
  for (int i = 0; i < count; i++) out[i] = r.F32BE();
}

// controlCommand, a, angleA, buffetA.
void Cues(QByteWriter& w, const PktHostToMotionFCS& h) {
  w.S32BE(h.controlCommand);
  Floats(w, h.a, 3);
  Floats(w, h.angleA, 3);
  Floats(w, h.buffetA, 3);
}

// groundFlightSwitch, vel, roll, pitch, vehiclePQRb, terrSlopeRoll,
// systemModelSw: the common middle of protocols 4, 5, 6 and 8.
void Middle(QByteWriter& w, const PktHostToMotionFCS& h) {
  w.F32BE(h.groundFlightSwitch);
  w.F32BE(h.vel);
  w.F32BE(h.roll);
  w.F32BE(h.pitch);
  Floats(w, h.vehiclePQRb, 3);
  w.F32BE(h.terrSlopeRoll);
  w.S32BE(h.systemModelSw);
}

void Wheel(QByteWriter& w, const PktHostToMotionFCS& h) {
  w.S32BE(h.channelCmd);
  w.F32BE(h.forceInput);
  w.F32BE(h.forceOff);
  w.F32BE(h.forceGrad);
  w.F32BE(h.fwdDamping);
}

// Called when a command has no counterpart in protocol 7 or 10; the packet still goes out, with
// command 0. Only the protocol 7 text ends in a newline.
void NoConversion(int32_t command, int protocol, std::string* problem) {
  if (!problem) return;
  char buf[120];
  if (protocol == 7)
    std::snprintf(buf, sizeof buf, "QMotionPlatformFCS:SendPacket(); no conversion for controlCmd %d\n",
                  command);
  else
    std::snprintf(buf, sizeof buf,
                  "QMotionPlatformFCS::SendPacket(); controlCommand %d unknown; sending StateOff(0)",
                  command);
  *problem = buf;
}

}  // namespace

// Appends to out, which may already hold bytes. An unknown command still returns true and is told
// only through problem, which is left untouched when there is nothing to report. An unsupported
// protocol returns false, but in unicast a header with a data length of 0 has been added to out by
// then.
bool QFCSWire::EncodeHost(const PktHostToMotionFCS& h, int protocolOut, bool multicast, uint32_t msgCount,
                          uint32_t& protocol10Number, std::vector<uint8_t>& out, std::string* problem) {
  const size_t start = out.size();
  // The header's room is reserved first, because the length it carries is known only once the body
  // is written.
  if (!multicast) out.resize(start + QFCSHeader::BYTES);
  QByteWriter w(&out);
  bool supported = true;
  bool known = true;
  switch (protocolOut) {
    case 0:
      w.S32BE(h.channelCmd);
      w.F32BE(h.forceInput);
      w.F32BE(h.forceOff);
      w.F32BE(h.forceGrad);
      w.F32BE(h.vel);
      break;
    case 1:
      Cues(w, h);
      w.F32BE(h.vel);
      w.F32BE(h.roll);
      w.F32BE(h.pitch);
      break;
    case 2:
      // Three channel blocks of 15 words each, 180 bytes in all. The first has the wheel forces;
      // the other two have zeros there and put rpm, clutch and maxGear in the last three of their
      // first eight words, so every block keeps the same length.
      for (int i = 0; i < 3; i++) {
        w.S32BE(h.channelCmd);
        if (i == 0) {
          w.F32BE(h.forceInput);
          w.F32BE(h.forceOff);
          w.F32BE(h.forceGrad);
          w.F32BE(h.vel);
          Zeros(w, 2);
          w.S32BE(0);
        } else {
          Zeros(w, 3);
          w.F32BE(h.vel);
          w.F32BE(h.rpm);
          w.F32BE(h.clutch);
          w.F32BE(static_cast<float>(h.maxGear));
        }
        Zeros(w, 6);
        w.S32BE(h.systemModelSw);
      }
      break;
    case 3:
      // The same vehicle values as in Middle but in another order, so that helper cannot be used
      // here.
      Cues(w, h);
      w.F32BE(h.vel);
      w.F32BE(h.roll);
      w.F32BE(h.pitch);
      w.S32BE(h.systemModelSw);
      Floats(w, h.vehiclePQRb, 3);
      w.F32BE(h.terrSlopeRoll);
      w.F32BE(h.groundFlightSwitch);
      Zeros(w, 5);
      break;
    case 4:
    case 5:
      Cues(w, h);
      Middle(w, h);
      // Protocol 5 is protocol 4 with 18 pva words between the vehicle values and the wheel, which
      // makes the body 168 bytes instead of 96.
      if (protocolOut == 5) Floats(w, h.pva, 18);
      Wheel(w, h);
      break;
    case 6:
    case 8:
      w.S32BE(h.controlCommand);
      Floats(w, h.a, 3);
      // Protocol 8 sends zeros in place of angleA; the rest of its layout is that of protocol 6,
      // and both bodies are 46 words.
      if (protocolOut == 6)
        Floats(w, h.angleA, 3);
      else
        Zeros(w, 3);
      Floats(w, h.buffetA, 3);
      Middle(w, h);
      Floats(w, h.pva, 18);
      Wheel(w, h);
      w.F32BE(h.jamPos);
      w.F32BE(h.jamOvrd);
      Zeros(w, 2);
      break;
    case 7:
      w.S32BE(Protocol7Command(h.controlCommand, &known));
      w.F32BE(h.roll);
      w.F32BE(h.pitch);
      if (!known) NoConversion(h.controlCommand, 7, problem);
      break;
    case 10:
      // The number is written before it is raised: a counter of 0 sends 0 and is left at 1. It
      // counts protocol 10 packets apart from the msgCount of the header.
      w.U32BE(protocol10Number++);
      w.S32BE(Protocol10Command(h.controlCommand, &known));
      w.S32BE(h.systemModelSw);
      if (!known) NoConversion(h.controlCommand, 10, problem);
      break;
    default:
      supported = false;
      if (problem) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "VMotionFCS: send protocol (%d) not supported\n", protocolOut);
        *problem = buf;
      }
      break;
  }
  if (!multicast) {
    // The length leaves out the header itself, so a protocol 7 body of three words gives 12. The
    // address is taken from out only now, since growing the vector may have moved its bytes.
    const size_t body = out.size() - start - QFCSHeader::BYTES;
    QFCSHeader::Data(static_cast<uint32_t>(body), msgCount).Encode(out.data() + start);
  }
  return supported;
}

void QFCSWire::EncodeConnectRequest(std::vector<uint8_t>& out) {
  // The header goes after whatever out already holds.
  out.resize(out.size() + QFCSHeader::BYTES);
  QFCSHeader::ConnectRequest().Encode(out.data() + out.size() - QFCSHeader::BYTES);
}

void QFCSWire::EncodeDisconnect(std::vector<uint8_t>& out) {
  out.resize(out.size() + QFCSHeader::BYTES);
  QFCSHeader::Disconnect().Encode(out.data() + out.size() - QFCSHeader::BYTES);
}

// Header, warning and status are separate outputs: header is filled only by a bare-header
// datagram, and the status body is stored only with STATUS_READ. Both pointers may be null.
QFCSWire::Result QFCSWire::Decode(const uint8_t* data, size_t size, int protocolIn, bool multicast,
                                  PktMotionToHostFCS& status, QFCSHeader* header, std::string* warning) {
  if (size == 0) return NOTHING;
  // The size alone decides, before multicast or the protocol is looked at, so a datagram of
  // exactly 24 bytes is never read as a body. Its outcome is also left in respCode, 0 for an
  // acknowledgement and -1 for anything else.
  if (size == QFCSHeader::BYTES) {
    const QFCSHeader h = QFCSHeader::Decode(data);
    if (header) *header = h;
    const bool ack = h.IsAcknowledgement();
    status.respCode = ack ? 0 : -1;
    return ack ? HEADER_ACK : HEADER_OTHER;
  }
  QByteReader r(data, size);
  if (!multicast) r.Skip(QFCSHeader::BYTES);
  // Read into a copy: a body cut short changes nothing.
  PktMotionToHostFCS s = status;
  switch (protocolIn) {
    case 0:
      s.respCode = r.S32BE();
      s.chnSt = r.S32BE();
      s.sftySt = r.S32BE();
      s.pos = r.F32BE();
      s.force = r.F32BE();
      s.buttons = r.S32BE();
      s.brake = r.F32BE();
      s.throttle = r.F32BE();
      break;
    case 1:
      r.Skip(4);
      s.stateMot = r.S32BE();
      break;
    case 2: {
      s.respCode = r.S32BE();
      s.chnSt = r.S32BE();
      s.sftySt = r.S32BE();
      s.pos = r.F32BE();
      s.force = r.F32BE();
      r.Skip(4);
      // The pedals arrive as percentages here: 50 becomes 0.5.
      s.brake = r.F32BE() * 0.01f;
      s.throttle = r.F32BE() * 0.01f;
      s.clutch = r.F32BE() * 0.01f;
      r.Skip(6 * 4);
      // The body has three channel blocks of 14 words with the state as the second word, so the
      // states are words 1, 15 and 29. A 1024 (WHEEL_FAIL) in either later block overrides the
      // first one's state, so a failure there is not lost.
      if (r.S32BE() == 1024) s.chnSt = 1024;
      r.Skip(13 * 4);
      if (r.S32BE() == 1024) s.chnSt = 1024;
      r.Skip(12 * 4);
      s.buttonNumber = r.S32BE();
      // Buttons are numbered from 1; a number past the 32 bits is no button.
      s.buttons =
          s.buttonNumber >= 1 && s.buttonNumber <= 32 ? static_cast<int32_t>(1u << (s.buttonNumber - 1)) : 0;
      s.interLocks = s.emergency = s.fault = 0;
      // No motion state is read in this layout, so it is always set to 11, EndOfTrainingHold.
      s.stateMot = 11;
      break;
    }
    case 3:
      r.Skip(4);
      s.stateMot = r.S32BE();
      r.Skip(3 * 4);
      // These are not read in this layout and are cleared so that no earlier value remains in the
      // record.
      s.interLocks = s.emergency = s.fault = 0;
      break;
    case 4:
    case 9:
    case 6:
      s.respCode = r.S32BE();
      s.stateMot = r.S32BE();
      s.interLocks = r.S32BE();
      s.emergency = r.S32BE();
      s.w11 = r.S32BE();
      s.w10 = r.S32BE();
      s.w12 = r.S32BE();
      s.w13 = r.S32BE();
      s.w14 = r.S32BE();
      s.fault = r.S32BE();
      s.chnSt = r.S32BE();
      s.sftySt = r.S32BE();
      s.pos = r.F32BE();
      s.force = r.F32BE();
      // The three protocols share all the words above; only 6 adds these 18 floats.
      if (protocolIn == 6) {
        Floats(r, s.Mp, 6);
        Floats(r, s.Mv, 6);
        Floats(r, s.Ma, 6);
      }
      r.Skip(4);
      // State 12 is folded into 11, the state the sequences know as STATE_HOLD.
      if (s.stateMot == 12) s.stateMot = 11;
      break;
    case 7:
      s.respCode = r.S32BE();
      s.stateMot = r.S32BE();
      // This protocol numbers the states differently from 11 up: 11 becomes 16 (Resetting) and
      // higher ones move down by one, so 12 becomes 11. The two cases must stay exclusive, or 12
      // would end up as 16.
      if (s.stateMot == 11)
        s.stateMot = 16;
      else if (s.stateMot > 11)
        s.stateMot -= 1;
      s.w4 = r.S32BE();
      s.w5 = r.S32BE();
      s.w6 = r.S32BE();
      s.sftySt = r.S32BE();
      s.w7 = r.S32BE();
      s.emergency = 0;
      break;
    case 8: {
      // Starts from a blank record, unlike the other protocols, so fields this layout lacks do not
      // keep earlier values.
      s = PktMotionToHostFCS();
      s.respCode = 0;
      s.stateMot = -1;
      s.respCode = r.S32BE();
      const int32_t motion = r.S32BE();
      s.w6 = r.S32BE();
      r.Skip(4);
      s.fault = r.S32BE();
      s.sftySt = r.S32BE();
      s.w11 = r.S32BE();
      s.w10 = r.S32BE();
      s.interLocks = 0;
      r.Skip(18 * 4);
      s.chnSt = Protocol8WheelState(r.S32BE());
      r.Skip(4);
      s.pos = r.F32BE();
      s.force = r.F32BE();
      s.stateMot = Protocol8MotionState(motion);
      break;
    }
    case 10: {
      s.w0 = r.S32BE();
      s.w1 = r.S32BE();
      s.respCode = r.S32BE();
      const int32_t raw = r.S32BE();
      bool known = true;
      s.stateMot = Protocol10MotionState(raw, &known);
      // The reader is checked too, so that a word missing from a short datagram is not reported as
      // an unknown state.
      if (!known && warning && r.Ok()) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "QMotionPlatformFCS::RecvPacket(); state %d unknown; assuming FAIL",
                      raw);
        *warning = buf;
      }
      s.w6 = r.S32BE();
      s.w43 = r.S32BE();
      s.w44 = r.S32BE();
      s.sftySt = r.S32BE();
      s.w45 = r.S32BE();
      s.w7 = r.S32BE();
      break;
    }
    default:
      return STATUS_UNSUPPORTED;
  }
  if (!r.Ok()) {
    // The status is dropped, so a warning about its contents must not reach the caller either.
    if (warning) warning->clear();
    return STATUS_SHORT;
  }
  status = s;
  return STATUS_READ;
}

// Maps each protocol's safety words to the bit order of MotionSafetyToText. It must be given the
// protocol the status was decoded with, since the same word has different meanings: bit 0x4 of
// interLocks gives 0x6000 in protocol 9 but 0x6 in the default case.
int QFCSWire::SafetyBits(const PktMotionToHostFCS& s, int protocolIn) {
  int bits = 0;
  const uint32_t sf = static_cast<uint32_t>(s.sftySt);
  const uint32_t il = static_cast<uint32_t>(s.interLocks);
  switch (protocolIn) {
    // Nothing is taken from the safety words here; only the motion state below can set a bit.
    case 2:
    case 3:
      break;
    case 7: {
      // Indexed by the bit number in sftySt: 0x5 gives 0x201, Emergency button and Mech. brk gnd.
      // Several inputs share a result, such as bits 3 and 7, which both mean Safety belt.
      static const int kBits[11] = {0x1, 0x8, 0x200, 0x4, 0x400, 0x80, 0x800, 0x4, 0x400, 0x1000, 0x800};
      for (int i = 0; i < 11; i++)
        if (sf & (1u << i)) bits |= kBits[i];
      break;
    }
    case 8:
      // One input bit can stand for several texts: 0x8 sets Door open, Door 2 open and Seat, and
      // 0x10 sets FIRE and Gate.
      if (sf & 0x8) bits |= 0x3080;
      if (sf & 0x10) bits |= 0x4800;
      if (sf & 0x1) bits |= 0x1;
      if (sf & 0x2) bits |= 0x8;
      if (sf & 0x4) bits |= 0x20;
      break;
    case 9:
      if (il & 0x1) bits |= 0x800;
      if (il & 0x4) bits |= 0x6000;
      // The mask is the low byte without bits 0 and 2, which have their own texts above; higher
      // bits are ignored.
      if (il & 0xFA) bits |= 0x40;
      if (s.emergency & 1) bits |= 0x1;
      if (s.fault & 1) bits |= 0x40;
      break;
    default:
      if (il & 0x2) bits |= 0x80;
      if (il & 0x4) bits |= 0x6;
      if (s.emergency & 1) bits |= 0x1;
      if (s.fault & 1) bits |= 0x40;
      break;
  }
  // Applies to every protocol and relies on stateMot already being in the common numbering, where
  // 3 is ForcedDisengaging.
  if (s.stateMot == 3) bits |= 0x10;
  return bits;
}

// Both 0 and 1 are sent as 0; 3, 5 and 6 keep their numbers. Any other command, such as 2, also
// returns 0 but with known false, which is how a caller tells it from a real 0.
int32_t QFCSWire::Protocol7Command(int32_t command, bool* known) {
  int32_t v = -1;
  switch (command) {
    case 0:
    case 1:
      v = 0;
      break;
    case 3:
      v = 3;
      break;
    case 5:
      v = 5;
      break;
    case 6:
      v = 6;
      break;
  }
  if (known) *known = v >= 0;
  return v < 0 ? 0 : v;
}

// Here the numbers do change: engage 3 is sent as 4, reset 5 as 6 and release hold 6 as 2. A
// command without a case returns 0 with known false.
int32_t QFCSWire::Protocol10Command(int32_t command, bool* known) {
  int32_t v = -1;
  switch (command) {
    case 0:
      v = 0;
      break;
    case 1:
      v = 1;
      break;
    case 3:
      v = 4;
      break;
    case 5:
      v = 6;
      break;
    case 6:
      v = 2;
      break;
  }
  if (known) *known = v >= 0;
  return v < 0 ? 0 : v;
}

int32_t QFCSWire::Protocol8WheelState(int32_t s) {
  static const int32_t kMap[14] = {0, 1, 2, 14, 4, 1, 5, 7, 11, 10, 10, 7, 9, -1};
  if (s >= 0 && s <= 13) return kMap[s];
  return s;  // 1024 stays, as does every other value
}

// The table is indexed by the received number: 8 becomes 7 (Engaged) and 11 becomes 10
// (Disengaged). A number outside it passes unchanged, so -1 remains the unknown state.
int32_t QFCSWire::Protocol8MotionState(int32_t s) {
  static const int32_t kMap[19] = {11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 13, 12, 1, 18, 15, 17};
  if (s >= 0 && s <= 18) return kMap[s];
  return s;
}

int32_t QFCSWire::Protocol10MotionState(int32_t s, bool* known) {
  // Fail is the starting value, so a number without a case counts as a failure. A received 13
  // gives the same 1 but is a known state, which only the flag tells apart.
  int32_t v = 1;
  bool k = true;
  switch (s) {
    case 0:
      v = 11;
      break;
    case 2:
      v = 0;
      break;
    case 4:
    case 5:
    case 7:
    case 9:
      v = s;
      break;
    case 13:
      v = 1;
      break;
    case 14:
      v = 16;
      break;
    default:
      k = false;
      break;
  }
  if (known) *known = k;
  return v;
}

const char* QFCSWire::MotionCommandName(int code) {
  static const char* const kNames[] = {"<none>",
                                       "EndOfTraining",
                                       "Disengage",
                                       "ReadyForTraining",
                                       "Engage",
                                       "Hold",
                                       "Reset",
                                       "ReleaseEndOfTrainingHold",
                                       "HardEndOfTrainingHold",
                                       "Break"};
  // The first name belongs to code -1, so the index is shifted by one and the upper limit is the
  // table size less two.
  return code >= -1 && code <= 8 ? kNames[code + 1] : "<unknown ECUE_MCOM_xxx>";
}

std::string QFCSWire::MotionStateName(int state, int language) {
  static const char* const kNames[] = {"EndOfTraining",    "Fail",
                                       "NonFail",          "ForcedDisengaging",
                                       "Preparing",        "Initializing",
                                       "ReadyForTraining", "Engaged",
                                       "Holding",          "Disengaging",
                                       "Disengaged",       "EndOfTrainingHold",
                                       "RampGoesUp",       "RampGoesDown/RampToSafePos",
                                       "RampToIngressPos", "Booting",
                                       "Resetting",        "Mech brake test",
                                       "Mech buffer test"};
  if (state == -1) return language == 1 ? "Inconnue" : "Unknown";
  if (state >= 0 && state <= 18) return kNames[state];
  return "<unknown_Ecue_State_" + std::to_string(state) + ">";
}

// Class 2 is for Fail and ForcedDisengaging, class 1 for the passing states and the unknown -1.
// Class 0 takes the rest, among them Engaged (7), Disengaged (10) and numbers without a name.
int QFCSWire::MotionStateClass(int state) {
  switch (state) {
    case 1:
    case 3:
      return 2;
    case 2:
    case 4:
    case 5:
    case 8:
    case 9:
    case 12:
    case 13:
    case 14:
    case -1:
      return 1;
    default:
      return 0;
  }
}
