// Console-server messages: the bytes are a message's data (time stamp,
// then the string), handed to the console's message reader from a loopback
// client and run through ExecCommand with every word open to network lines
// and a handler that reads its arguments.
#include "vconsole_fuzz.h"

#include <wirra/qnaddress.h>
#include <wirra/qnmessage.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VConsole* console = nullptr;
  static QNAddress client;
  if (!console) {
    console = vconsole_fuzz::MakeConsole("", 0);
    client.GetByName("127.0.0.1");
  }
  if (size == 0 || size > size_t(QNMessage::MAX_LEN)) return 0;
  QNMessage msg;
  msg.MakeFrom(data, int(size));
  msg.SetID(71);
  qstring cmd;
  console->HandleServerMessage(&msg, client, &cmd);
  return 0;
}
