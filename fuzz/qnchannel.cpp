// Fuzz target: UDP datagrams into the message layer. A datagram carrying the
// input is sent to a loopback UDP socket and received as its users receive
// it: through QNChannel::Receive (the UDP message channel) and through
// QNSocket::ReadMessage; each received message's values are then read out.
// The first input byte picks the way in (bit 0); the rest is the datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <wirra/qnaddress.h>
#include <wirra/qnchannel.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnsocket.h>

#include "enet_fuzz.h"
#include "fuzz_support.h"

namespace {

struct Rig {
  QNSocket socket;
  QNChannel channel;
  enetfuzz::RawSender raw;
  int port = 0;

  Rig() {
    qnInit();
    // Bound to the loopback address only, non-blocking, as a receiver.
    for (int tries = 0; tries < 5 && !port; tries++) {
      const int p = enetfuzz::FreeUdpPort();
      if (!p || !socket.Open(p, QNSocket::UDP, QNSocket::FLAG_NOBIND)) continue;
      QNAddress a;
      a.Set(QNAddress::FAMILY_INET, 0x7F000001, p);
      if (socket.Bind(a.GetRecord()) == 0)
        port = p;
      else
        socket.Close();
    }
    socket.SetNonBlocking(true);
    channel.SetSocket(&socket);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > 8192) return 0;
  static Rig* rig = new Rig();
  if (!rig->port) return 0;
  rig->raw.Send(rig->port, data + 1, size - 1);
  QNMessage m;
  // The datagram is there at once on loopback; the wait is bounded.
  enetfuzz::Until(
      [&] {
        if (data[0] & 1) return rig->socket.ReadMessage(&m) != 0;
        return rig->channel.Receive(&m);
      },
      50);
  if (m.GetLength() < 0 || m.GetLength() > QNMessage::MAX_LEN) std::abort();
  enetfuzz::ReadValues(&m);
  // Nothing is left over for the next input.
  uint8_t drain[QNSocket::MAX_READ];
  while (rig->socket.Read(drain, sizeof(drain)) > 0) {
  }
  return 0;
}
