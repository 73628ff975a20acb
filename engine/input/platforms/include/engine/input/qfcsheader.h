// QFCSHeader: the 24-byte header that starts every unicast datagram of the
// FCS motion platform link, all fields big-endian on the wire. A datagram of
// the header alone from the platform is an acknowledgement when its fields
// say so (IsAcknowledgement).
#pragma once

#include <cstdint>

struct QFCSHeader {
  enum { BYTES = 24, VERSION = 2 };
  enum : uint16_t { MSG_DATA = 0, MSG_ACK = 3, MSG_DISCONNECT = 7, MSG_CONNECT = 9 };

  uint16_t dstProcess = 0, dstObject = 0, srcProcess = 0, srcObject = 0;
  uint16_t msgType = 0, objectType = 0;
  uint32_t dataLength = 0;  // bytes after the header
  uint8_t info = 0, waitForACK = 0;
  uint16_t version = VERSION;
  uint32_t msgCount = 0;

  // The headers the host sends.
  static QFCSHeader Data(uint32_t bodyLength, uint32_t msgCount);
  static QFCSHeader ConnectRequest();
  static QFCSHeader Disconnect();

  void Encode(uint8_t out[BYTES]) const;
  static QFCSHeader Decode(const uint8_t in[BYTES]);
  // The platform's acknowledgement: to process 1, object 0, from object 0,
  // type 3, no data, info and waitForACK 0, count 1.
  bool IsAcknowledgement() const;
};
