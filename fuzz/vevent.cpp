// Fuzz target: a race event as a client receives it. The input is the
// message's data area; the event is read from it as packed, the type name
// looked up, and the event packed again into a fresh message.
#include <engine/session/vevent.h>

#include <wirra/qnmessage.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size == 0 || size > size_t(QNMessage::MAX_LEN)) return 0;
  QNMessage msg;
  msg.MakeFrom(data, int(size));
  msg.Rewind(false);
  VEvent e;
  e.Unpack(&msg);
  if (msg.GetReadIndex() > msg.GetLength()) std::abort();
  if (!EventTypeName(e.type)) std::abort();
  const bool known = e.type == VEvent::QUALIFYING_RACING || e.type == VEvent::RACING;
  if (known && (e.value1 < -32768 || e.value1 > 32767 || e.value2 < 0 || e.value2 > 255)) std::abort();
  QNMessage out;
  out.Reset(false);
  e.Pack(&out);
  if (out.GetLength() != (known ? 8 : 5)) std::abort();
  return 0;
}
