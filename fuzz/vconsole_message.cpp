// Console-server messages: the bytes are a message's data (time stamp,
// then the string), handed to the console's message reader from a loopback
// client and run through ExecCommand with every word open to network lines
// and a handler that reads its arguments.
#include <engine/net/vconsole.h>
#include <engine/session/enginehelpers.h>
#include <engine/session/vcommandwords.h>
#include <wirra/qnaddress.h>
#include <wirra/qnmessage.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void ReadArgs(const VCommandCall& call) {
  volatile int n = std::atoi(call.args);
  (void)n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VConsole* console = nullptr;
  static QNAddress client;
  if (!console) {
    for (int i = 0; i < VCommandWords::Count(); i++) {
      VCommandWord& w = VCommandWords::Get(i);
      w.handler = ReadArgs;
      w.sources = VCMD_FROM_ALL;
    }
    SetScreenScaleWindow(800, 600);
    VConsoleNetSettings net;
    net.open = false;
    console = new VConsole(0, 200, 480, 200, 10, 0, "", 26000, 26002, "", VConsole::ENABLED | VConsole::PAINT, net);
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
