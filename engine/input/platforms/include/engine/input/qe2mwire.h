// QE2MWire: the datagrams of the E2M motion platform, built and read byte
// for byte. Every field is 4 bytes, little-endian; no header, length or
// checksum: the first integer is the kind. Host packets (kind 1001) in
// three protocols, requests (kind 100), the platform's status (1000), error
// (11) and log (10) texts and its stopped notice (20), the 12-byte pose
// datagram for a viewer, the codes' names and the interlock word as the
// engine's safety bits. No socket here: QMotionPlatformE2M sends and reads.
//
// Pure functions; any thread. Names of unknown codes are formed per call,
// never in a shared buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PktHostToMotionE2M;
struct PktMotionToHostE2M;

class QE2MWire {
 public:
  enum Kind : int32_t {
    REQUEST = 100,
    HOST = 1001,
    STATUS = 1000,
    ERROR_TEXT = 11,
    LOG_TEXT = 10,
    STOPPED = 20
  };
  enum { MAX_DATAGRAM = 2000, TEXT_BUFFER = 1024, VIEWER_BYTES = 12 };
  // Request codes.
  enum { REQUEST_ERROR_REPORT = 3, REQUEST_SECOND = 7 };
  // Sizes of the host packet of protocols 0, 1 and 2, and of the status
  // datagrams of protocols_in 0 and 1.
  enum {
    HOST_BYTES_0 = 264,
    HOST_BYTES_1 = 76,
    HOST_BYTES_2 = 276,
    STATUS_BYTES_0 = 232,
    STATUS_BYTES_1 = 84
  };
  // The end stops protocol 1 always sends, rad.
  static constexpr float WHEEL_END_STOP = 3.1413612f;

  // Appends the host packet of protocol protocolOut with sequence number
  // seq to out. False for a protocol other than 0, 1, 2: then only the kind
  // and the sequence number are appended (the caller warns).
  static bool EncodeHost(const PktHostToMotionE2M& host, int protocolOut, int32_t seq,
                         std::vector<uint8_t>& out);
  // Appends a request datagram (kind 100, code).
  static void EncodeRequest(int32_t code, std::vector<uint8_t>& out);

  enum Result {
    IGNORED,             // shorter than a kind, or a kind without handling
    STATUS_READ,         // a status read into the record
    STATUS_SHORT,        // a status shorter than its protocol: record unchanged
    STATUS_UNSUPPORTED,  // a status of a protocol_in other than 0, 1
    TEXT_ERROR,          // an error text (kind 11) in text
    TEXT_LOG,            // a log text (kind 10) in text
    STOPPED_NOTICE,      // kind 20: the record's motion state is 1 (Stopped)
  };
  // Reads one datagram from the platform. A status of protocol_in 0 or 1
  // fills the record; with hackInterlock the interlock word is shifted
  // right by one bit. Texts are cut to TEXT_BUFFER - 1 bytes and end at a
  // NUL byte.
  static Result Decode(const uint8_t* data, size_t size, int protocolIn, bool hackInterlock,
                       PktMotionToHostE2M& status, std::string* text);
  // The engine's safety bits of a status (the interlock part only for
  // protocol_in 0; a motion state of 10 adds Forced Disengage).
  static int SafetyBits(const PktMotionToHostE2M& status, int protocolIn);
  // The 12-byte pose datagram for a platform viewer: -group1[1],
  // -group1[2], group1[0], the height at rest (-2.015) in states 1, 2, 3, 8
  // and 10.
  static void EncodeViewer(const PktMotionToHostE2M& status, uint8_t out[VIEWER_BYTES]);

  static const char* MotionCommandName(int code);
  static const char* WheelCommandName(int code);
  // language 1: French where there is a French name.
  static std::string MotionStateName(int state, int language = 0);
  // 0 settled, 1 transitional, 2 failure.
  static int MotionStateClass(int state);
  static const char* WheelStateName(int state);
  // The controller error flags as text ("OK" for none).
  static std::string ControllerErrorText(int flags);
};
