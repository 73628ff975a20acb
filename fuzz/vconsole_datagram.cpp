// Console command datagrams: the first byte picks the sender (loopback, an
// allowed address or a stranger), the rest is the datagram, handed to the
// console's command reader and run through ExecCommand with every word
// open to network lines and a handler that reads its arguments. The same
// bytes are also printed, through the line cutting.
#include "vconsole_fuzz.h"

#include <wirra/qnaddress.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VConsole* console = nullptr;
  static QNAddress senders[3];
  if (!console) {
    console = vconsole_fuzz::MakeConsole("10.0.0.7", 3000);
    senders[0].GetByName("127.0.0.1");
    senders[1].GetByName("10.0.0.7");
    senders[2].GetByName("192.0.2.1");
    for (QNAddress& a : senders) a.SetPort(40000);
  }
  if (size == 0) return 0;
  const QNAddress& sender = senders[data[0] % 3];
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const int n = int(size - 1);
  qstring cmd;
  console->HandleDatagram(bytes, n, sender, &cmd);
  const std::string text(bytes, size_t(n));
  console->Print(text.c_str());
  return 0;
}
