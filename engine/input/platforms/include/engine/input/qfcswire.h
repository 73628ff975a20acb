// QFCSWire: the datagrams of the FCS motion platform, built and read byte
// for byte. Body fields are 4 bytes, big-endian. To a unicast address each
// datagram starts with the 24-byte header (QFCSHeader) and a bare header
// from the platform is an acknowledgement; to a multicast group the header
// is left out. Host bodies in protocols 0-8 and 10, status bodies in
// protocols 0-4 and 6-10, the command and state conversions, the safety
// bits and the codes' names. No socket here: QMotionPlatformFCS sends and
// reads.
//
// Pure functions; any thread. Names of unknown codes are formed per call,
// never in a shared buffer.
#pragma once

#include <engine/input/qfcsheader.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PktHostToMotionFCS;
struct PktMotionToHostFCS;

class QFCSWire {
 public:
  enum { MAX_DATAGRAM = 2000 };

  // Appends one host datagram of protocol protocolOut: unless multicast the
  // data header (with msgCount and the body's length) first. protocol10Number
  // is the protocol-10 message number, advanced after each protocol-10
  // packet; it is an unsigned count that wraps from 0xFFFFFFFF to 0 (the
  // wire field is 32 bits). problem (when given) receives the text of a command that has no
  // conversion, or of an unsupported protocol; the packet still goes out
  // (command 0, or the header alone). False for an unsupported protocol.
  static bool EncodeHost(const PktHostToMotionFCS& host, int protocolOut, bool multicast, uint32_t msgCount,
                         uint32_t& protocol10Number, std::vector<uint8_t>& out,
                         std::string* problem = nullptr);
  static void EncodeConnectRequest(std::vector<uint8_t>& out);
  static void EncodeDisconnect(std::vector<uint8_t>& out);

  enum Result {
    NOTHING,             // empty datagram
    HEADER_ACK,          // exactly a header: an acknowledgement (respCode 0)
    HEADER_OTHER,        // exactly a header, not an acknowledgement (respCode -1)
    STATUS_READ,         // a status body read into the record
    STATUS_SHORT,        // a body shorter than its protocol: record unchanged
    STATUS_UNSUPPORTED,  // a protocol_in with no layout
  };
  // Reads one datagram from the platform. A datagram of exactly 24 bytes is
  // a header in either framing (header receives it). warning (when given)
  // receives the text of a protocol-10 state that is unknown (taken as
  // Fail).
  static Result Decode(const uint8_t* data, size_t size, int protocolIn, bool multicast,
                       PktMotionToHostFCS& status, QFCSHeader* header = nullptr,
                       std::string* warning = nullptr);

  // The engine's safety bits of a status by protocol_in.
  static int SafetyBits(const PktMotionToHostFCS& status, int protocolIn);

  // The command as protocols 7 and 10 send it; known is false where there
  // is no conversion (0 is sent).
  static int32_t Protocol7Command(int32_t command, bool* known = nullptr);
  static int32_t Protocol10Command(int32_t command, bool* known = nullptr);
  // The state conversions of protocols 8 (wheel, motion) and 10 (motion;
  // known false for a value taken as Fail).
  static int32_t Protocol8WheelState(int32_t state);
  static int32_t Protocol8MotionState(int32_t state);
  static int32_t Protocol10MotionState(int32_t state, bool* known = nullptr);

  static const char* MotionCommandName(int code);
  // language 1: French where there is a French name.
  static std::string MotionStateName(int state, int language = 0);
  // 0 settled, 1 transitional, 2 failure.
  static int MotionStateClass(int state);
};
