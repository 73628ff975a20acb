/*
 * Converts between the E2M records and their little-endian datagrams, and names the codes found in
 * them. Outgoing, a host record or a request becomes a type word followed by its fields, laid out
 * by the protocol number. Incoming, the type word selects between a status body, a text and a stop
 * notice, and the result tells the caller which it was. The safety bits and the viewer's position
 * are derived from the decoded status record. Nothing is kept between calls, so the caller holds
 * the sequence number and the records.
 */
#include <engine/input/pkthosttomotione2m.h>
#include <engine/input/pktmotiontohoste2m.h>
#include <engine/input/qe2mwire.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>

#include <cstring>

namespace {

// Radians to degrees as the platform's wheel position is kept.
constexpr float kDegreesPerRadian = 57.29578f;
// The viewer's platform height at rest.
constexpr float kRestHeight = -2.015f;

void Zeros(QByteWriter& w, int count) {
  for (int i = 0; i < count; i++) w.F32LE(0.0f);
}

void Floats(QByteReader& r, float* out, int count) {
  for (int i = 0; i < count; i++) out[i] = r.F32LE();
}

}  // namespace

// The field order is the wire format, so a field may be zeroed but not dropped or moved. With an
// unknown protocol the answer is false, yet the type and sequence words are already in out.
bool QE2MWire::EncodeHost(const PktHostToMotionE2M& h, int protocolOut, int32_t seq,
                          std::vector<uint8_t>& out) {
  QByteWriter w(&out);
  w.S32LE(HOST);
  w.S32LE(seq);
  switch (protocolOut) {
    case 0:
    case 2:
      w.S32LE(h.controlCommand);
      for (float v : h.a) w.F32LE(v);
      for (float v : h.angleA) w.F32LE(v);
      Zeros(w, 3);  // buffet
      w.F32LE(h.vel);
      // These 42 floats (168 bytes) hold the place of values that are not sent, so that channelCmd
      // lands at its offset.
      Zeros(w, 6 + 18 + 18);  // roll, pitch, rates, slope; two unused groups
      w.S32LE(h.channelCmd);
      w.S32LE(h.clMode);
      w.F32LE(h.forceInput);
      w.F32LE(h.forceOff);
      w.F32LE(h.forceGrad);
      w.F32LE(h.fwdDamping);
      w.F32LE(h.jamPos);
      w.F32LE(h.jamOvrd);
      w.F32LE(h.friction);
      w.S32LE(h.seatMode);
      w.S32LE(h.doorsMode);
      // Protocol 2 is protocol 0 with the steering limits added, half the range to each side: a
      // steerRange of 900 is sent as 450 and -450.
      if (protocolOut == 2) {
        w.F32LE(h.steerRange * 0.5f);
        w.F32LE(-h.steerRange * 0.5f);
        w.S32LE(0);
      }
      return true;
    // Protocol 1 carries wheel fields only, with the fixed end stops in place of steerRange.
    case 1:
      w.S32LE(h.channelCmd);
      w.S32LE(h.clMode);
      Zeros(w, 3);
      w.F32LE(h.fwdDamping);
      w.F32LE(WHEEL_END_STOP);
      w.F32LE(-WHEEL_END_STOP);
      w.F32LE(h.forceInput);
      Zeros(w, 8);
      return true;
    default:
      return false;
  }
}

void QE2MWire::EncodeRequest(int32_t code, std::vector<uint8_t>& out) {
  QByteWriter w(&out);
  w.S32LE(REQUEST);
  w.S32LE(code);
}

// STATUS_READ is the one result after which status holds a newly decoded body; a stop notice
// changes motionState alone, and the other results leave the record as it was. The text argument
// may be null, and is written only for the two text kinds.
QE2MWire::Result QE2MWire::Decode(const uint8_t* data, size_t size, int protocolIn, bool hackInterlock,
                                  PktMotionToHostE2M& status, std::string* text) {
  QByteReader r(data, size);
  const int32_t kind = r.S32LE();
  if (!r.Ok()) return IGNORED;
  switch (kind) {
    case STATUS: {
      // Read into a copy: a datagram cut short changes nothing.
      PktMotionToHostE2M s = status;
      r.S32LE();  // not used
      if (protocolIn == 0) {
        // The size is checked against the layout of the chosen protocol before any field is read.
        if (size < STATUS_BYTES_0) return STATUS_SHORT;
        s.motionState = r.S32LE();
        for (int i = 0; i < 6; i++) s.statusWords[i] = r.S32LE();
        s.settled = r.S32LE();
        for (int i = 6; i < 9; i++) s.statusWords[i] = r.S32LE();
        Floats(r, s.group1, 6);
        Floats(r, s.group2, 6);
        Floats(r, s.group3, 6);
        Floats(r, s.trailing, 18);
        s.wheelStatus = r.S32LE();
        s.wheelWord = r.S32LE();
        s.wheelPosition = r.F32LE() * kDegreesPerRadian;
        s.wheelValue2 = r.F32LE();
        s.brake = r.F32LE();
        s.throttle = r.F32LE();
        s.buttons = (r.S32LE() != 0 ? 1 : 0) | (r.S32LE() != 0 ? 2 : 0);
        s.interlock = r.S32LE();
        // The word as an unsigned one: the sign bit must not spread.
        if (hackInterlock) s.interlock = static_cast<int32_t>(static_cast<uint32_t>(s.interlock) >> 1);
      } else if (protocolIn == 1) {
        if (size < STATUS_BYTES_1) return STATUS_SHORT;
        s.wheelStatus = r.S32LE();
        s.wheelWord = r.S32LE();
        r.Skip(8);
        s.wheelPosition = r.F32LE() * kDegreesPerRadian;
        r.Skip(20);
        s.wheelValue2 = r.F32LE();
        r.Skip(16);
        s.brake = r.F32LE();
        s.throttle = r.F32LE();
        s.buttons = (r.S32LE() != 0 ? 1 : 0) | (r.S32LE() != 0 ? 2 : 0);
        // No interlock word is read in this layout, so one left in the record from earlier is
        // cleared.
        s.interlock = 0;
      } else {
        return STATUS_UNSUPPORTED;
      }
      if (!r.Ok()) return STATUS_SHORT;
      status = s;
      return STATUS_READ;
    }
    case ERROR_TEXT:
    case LOG_TEXT:
      if (text) {
        // The type word was read successfully, so size is at least 4 and the subtraction cannot
        // wrap. The text ends at the first NUL, at the end of the datagram or after TEXT_BUFFER -
        // 1 characters, whichever comes first, so the sender need not terminate it.
        size_t n = size - 4;
        if (n > TEXT_BUFFER - 1) n = TEXT_BUFFER - 1;
        const char* t = reinterpret_cast<const char*>(data + 4);
        const void* nul = std::memchr(t, 0, n);
        if (nul) n = static_cast<size_t>(static_cast<const char*>(nul) - t);
        text->assign(t, n);
      }
      return kind == ERROR_TEXT ? TEXT_ERROR : TEXT_LOG;
    case STOPPED:
      // A stop notice has no body to read, so the state is set directly to 1, Stopped.
      status.motionState = 1;
      return STOPPED_NOTICE;
    default:
      return IGNORED;
  }
}

// The result uses the bit order of MotionSafetyToText. An interlock of 0x41 gives 0x2080, Seat and
// Door open. With a protocol other than 0 the interlock word is ignored and only the motion state
// can set a bit.
int QE2MWire::SafetyBits(const PktMotionToHostE2M& s, int protocolIn) {
  int bits = 0;
  if (protocolIn == 0) {
    const uint32_t w = static_cast<uint32_t>(s.interlock);
    if (w & 0x1) bits |= 0x2000;    // Seat
    if (w & 0x2) bits |= 0x8000;    // SeatLeft
    if (w & 0x4) bits |= 0x10000;   // SeatRight
    if (w & 0x40) bits |= 0x80;     // Door open
    if (w & 0x80) bits |= 0x1000;   // Door 2 open
    if (w & 0x30) bits |= 0x20000;  // Bridge
    if (w & ~0xF7u) bits |= 0x40;   // Failure: bit 3, or any bit from 8 up
  }
  if (s.motionState == 10) bits |= 0x10;  // Forced Disengage
  return bits;
}

// In the listed states the platform is drawn at its rest height whatever group1 holds, so 2.015 is
// sent as the second float. In other states, such as 6 (Engaged), it is the negated group1[2].
void QE2MWire::EncodeViewer(const PktMotionToHostE2M& s, uint8_t out[VIEWER_BYTES]) {
  const int m = s.motionState;
  const bool rest = m == 1 || m == 2 || m == 3 || m == 8 || m == 10;
  const float height = rest ? kRestHeight : s.group1[2];
  QByteWriter w(out, VIEWER_BYTES);
  w.F32LE(-s.group1[1]);
  w.F32LE(-height);
  w.F32LE(s.group1[0]);
}

const char* QE2MWire::MotionCommandName(int code) {
  static const char* const kNames[] = {"<none>", "Stop", "Off", "Ready", "Run", "Reset", "Park", "Settle"};
  // The table starts with the name of code -1, hence the shift by one; the range test must follow
  // any change of the table.
  return code >= -1 && code <= 6 ? kNames[code + 1] : "<unknown E2M_MOTION_CMD_xxx>";
}

const char* QE2MWire::WheelCommandName(int code) {
  static const char* const kNames[] = {"Off", "Run", "Reset"};
  return code >= 0 && code <= 2 ? kNames[code] : "<unknown E2M_CL_CMD_xxx>";
}

std::string QE2MWire::MotionStateName(int state, int language) {
  static const char* const kNames[] = {
      "PowerOff",    "Stopped",           "Off",         "MoveBridge", "Initializing", "Ready", "Engaged",
      "Disengaging", "ForcedDisengaging", "FDockBridge", "Fail",       "Parking",      "Parked"};
  if (state == -1) return language == 1 ? "Inconnue" : "Unknown";
  if (state >= 0 && state <= 12) return kNames[state];
  return "<unknown_E2M_MOTION_STATE_" + std::to_string(state) + ">";
}

// Class 2 is for ForcedDisengaging and Fail, class 1 for Initializing, Disengaging and the unknown
// state -1; all other states, also those without a name, are class 0.
int QE2MWire::MotionStateClass(int state) {
  if (state == 4 || state == 7 || state == -1) return 1;
  if (state == 8 || state == 10) return 2;
  return 0;
}

const char* QE2MWire::WheelStateName(int state) {
  static const char* const kNames[] = {"Unknown", "Off", "Initializing", "Running", "Disengaging", "Fail"};
  return state >= -1 && state <= 4 ? kNames[state + 1] : "<E2M_CL_CHN_STATUS_xxx?>";
}

// Bits outside the table are not reported, so flags of 0x2 alone read as OK. Flags of 0x5 give
// "Ctrl&Model timeout- IOCard problem".
std::string QE2MWire::ControllerErrorText(int flags) {
  std::string s;
  const struct {
    int bit;
    const char* text;
  } kFlags[] = {{0x1, "Ctrl&Model timeout"}, {0x4, "IOCard problem"}, {0x8, "IOCard not found"}};
  for (const auto& f : kFlags) {
    if (!(flags & f.bit)) continue;
    if (!s.empty()) s += "- ";
    s += f.text;
  }
  return s.empty() ? "OK" : s;
}
