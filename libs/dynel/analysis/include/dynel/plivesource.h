// PLiveSource: where a live run's datagrams come from. The simulator's
// telemetry receiver (a UDP socket on a port) implements it above this
// library; tests hand in datagrams of their own. Main thread.
#pragma once

#include <cstdint>

class PLiveSource {
 public:
  static constexpr int PACKET_BYTES = 164;

  virtual ~PLiveSource() = default;
  // One pending datagram of PACKET_BYTES into packet, without waiting; false
  // when none is waiting.
  virtual bool Receive(uint8_t* packet) = 0;
  virtual int GetPort() const = 0;
};
