// VEvent: a race event the server of a multiplayer session sends to every
// client (network message kind 18): a time stamp, a type and two values.
// Nothing in the engine creates one yet; the race calls OnRaceEvent when a
// car crosses the finish line and when all cars have finished.
//
// Wire form inside a QNMessage (the message's own byte order): time (4),
// type (1), then for the known types 1 and 2 the first value as a signed
// 16-bit number and the second as one byte.
//
// Plain record; any thread (Pack reads the simulated clock).
#pragma once

#include <cstdint>

class QNMessage;

class VEvent {
 public:
  enum Type : uint8_t { QUALIFYING = 0, QUALIFYING_RACING = 1, RACING = 2 };

  VEvent() = default;
  // A type-1 event with the two values.
  VEvent(int32_t first, int32_t second) : value1(first), value2(second), type(QUALIFYING_RACING) {}

  // Stamps the time with the simulated time (ms; 0 without a clock) and
  // appends the event. A type other than 1 and 2 is reported and only time
  // and type go out.
  void Pack(QNMessage* msg);
  // Reads an event packed by Pack; an unknown type is reported and reads
  // nothing beyond time and type.
  void Unpack(QNMessage* msg);

  int32_t time = 0;    // simulated ms
  int32_t value1 = 0;  // sent as 16 bits, signed
  int32_t value2 = 0;  // sent as 8 bits
  uint8_t type = QUALIFYING;
};

// The display name of an event type; "<?eventType?>" for others.
const char* EventTypeName(int type);

// The race-event hook; it does nothing.
void OnRaceEvent();
