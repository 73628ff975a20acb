// Console command datagrams: the first byte picks the sender (loopback, an
// allowed address or a stranger), the rest is the datagram, handed to the
// console's command reader and run through ExecCommand with every word
// open to network lines and a handler that reads its arguments. The same
// bytes are also printed, through the line cutting and the log.
#include <engine/net/vconsole.h>
#include <engine/session/enginehelpers.h>
#include <engine/session/vcommandwords.h>
#include <wirra/qnaddress.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void ReadArgs(const VCommandCall& call) {
  volatile int n = std::atoi(call.args);
  (void)n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VConsole* console = nullptr;
  static QNAddress senders[3];
  if (!console) {
    for (int i = 0; i < VCommandWords::Count(); i++) {
      VCommandWord& w = VCommandWords::Get(i);
      w.handler = ReadArgs;
      w.sources = VCMD_FROM_ALL;
    }
    SetScreenScaleWindow(800, 600);
    VConsoleNetSettings net;
    net.open = false;
    net.allow = "10.0.0.7";
    console = new VConsole(0, 200, 480, 200, 10, 3000, "", 26000, 26002, "", VConsole::ENABLED | VConsole::PAINT,
                           net);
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
