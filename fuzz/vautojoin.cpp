// Remote-start messages as a slave reads them: byte 0 bit 0 runs the
// message through the slave's side of the handshake first (bit 1: with a
// key); the rest is the message. Each becomes its command word; race
// settings are also read as the host reads them.
#include <engine/net/vautojoin.h>
#include <engine/net/vlinkauth.h>
#include <engine/net/vmultiviewlink.h>

#include "fuzz_support.h"

#include <tessel/qstring.h>
#include <wirra/qnmessage.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > size_t(QNMessage::MAX_LEN) + 1) return 0;
  const uint8_t mode = data[0];
  QNMessage m;
  m.MakeFrom(data + 1, int(size - 1));
  if (mode & 1) {
    VLinkAuth auth("VAutoJoin", (mode & 2) ? "key" : "");
    QNMessage reply;
    bool answer = false;
    if (auth.ClientInput(&m, &reply, &answer) != VLinkAuth::PASS) return 0;
  }
  qstring cmd;
  VAutoJoin::Interpret(&m, cmd);
  if (cmd == "SET_RACE") {
    std::vector<std::string> values;
    m.Rewind(true);
    m.GetChar();
    VMultiviewLink::ReadRaceSettings(&m, &values);
  }
  return 0;
}
