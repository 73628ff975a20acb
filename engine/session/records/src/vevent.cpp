/*
 * Carries a session event over the network: Pack stamps it with the simulated time and Unpack
 * reads the fields back in the same order. Both stop after time and type when the type is not a
 * known one, so the two sides agree on the length.
 */
#include <engine/session/vevent.h>
#include <engine/session/vmanager.h>
#include <engine/session/vtime.h>

#include <tessel/qdebug.h>
#include <wirra/qnmessage.h>

namespace {
bool KnownType(int type) {
  return type == VEvent::QUALIFYING_RACING || type == VEvent::RACING;
}
}  // namespace

void VEvent::Pack(QNMessage* msg) {
  if (!msg) return;
  const VTime* clock = vmgr ? vmgr->GetTime() : nullptr;
  time = clock ? clock->GetSimTime() : 0;
  msg->AddInt(time);
  msg->AddChar(char(type));
  if (!KnownType(type)) {
    qerr("VEvent:Pack(); unkown type %d\n", type);
    return;
  }
  msg->AddShort(int16_t(value1));
  msg->AddChar(char(value2));
}

void VEvent::Unpack(QNMessage* msg) {
  if (!msg) return;
  time = msg->GetInt();
  type = uint8_t(msg->GetChar());
  if (!KnownType(type)) {
    qerr("VEvent:Unpack(); unkown type %d\n", type);
    return;
  }
  value1 = int16_t(msg->GetShort());
  // The cast undoes the sign of char: 200 comes back as 200, not as -56.
  value2 = uint8_t(msg->GetChar());
}

const char* EventTypeName(int type) {
  switch (type) {
    case VEvent::QUALIFYING:
      return "Qualifying";
    case VEvent::QUALIFYING_RACING:
      return "Qualifying+Racing";
    case VEvent::RACING:
      return "Racing";
    default:
      return "<?eventType?>";
  }
}

void OnRaceEvent() {}
