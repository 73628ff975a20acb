// Fuzz target: what reaches the console's network ports, over its own
// sockets on 127.0.0.1. Byte 0 (mod 4) picks the port; the rest is sent:
//   0: a datagram to the command port, taken by VConsole::Poll (ReceiveUDP)
//      and run as a network line;
//   1: a message to the console's ENet server from a loopback ENet client
//      (the time stamp, then the command as a string), taken by Poll
//      (ReceiveNetwork) and run;
//   2: a datagram to the ping and info port, read by the port's thread
//      (VConsolePing::Run) and answered through VConsole::AnswerQuery; a
//      "ping" behind it and its answer show that the thread has read it;
//   3: the bytes as a datagram to the command port and as a message to the
//      server, both taken by one series of polls.
// Every command word is open to network lines and reads its arguments.
#include <engine/net/vconsole.h>
#include <testkit/loopbackudp.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "enet_fuzz.h"
#include "fuzz_support.h"
#include "vconsole_fuzz.h"

namespace {

struct Rig {
  VConsole* console = nullptr;
  testkit::LoopbackUdp raw;
  ENetHost* client = nullptr;
  ENetPeer* peer = nullptr;
  Rig() {
    qnInit();
    const int port = enetfuzz::FreeUdpPort(), portMT = enetfuzz::FreeUdpPort();
    console = vconsole_fuzz::MakeConsole("", 0, port, portMT);
    console->AddNetworkServer(enetfuzz::FreeUdpPort());
    client = enetfuzz::LoopbackHost(false);
  }
  void Poll() {
    for (int i = 0; i < 8; i++) {
      ENetEvent ev;
      while (client && enet_host_service(client, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) peer = ev.peer;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer == peer) peer = nullptr;
      }
      qstring cmd;
      while (console->Poll(&cmd)) {
      }
    }
  }
  bool Connected() {
    if (!client || !console->GetServerPort()) return false;
    if (peer && peer->state == ENET_PEER_STATE_CONNECTED) return true;
    if (!peer) peer = enetfuzz::ConnectLoopback(client, console->GetServerPort());
    return enetfuzz::Until(
        [&] {
          Poll();
          return peer && peer->state == ENET_PEER_STATE_CONNECTED;
        },
        2000);
  }
  // Sends "ping" to the ping port and waits for its answer (the thread
  // reads in order, so what was sent before is read by then).
  void PingFence() {
    raw.Send(console->GetPingPort(), "ping");
    std::string reply;
    enetfuzz::Until([&] { return raw.Recv(&reply, 10) && reply == "ping ok"; }, 1000);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > 70000) return 0;
  static Rig* rig = new Rig();
  if (!rig->console->GetCommandPort() || !rig->console->GetPingPort()) return 0;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  const std::string datagram(reinterpret_cast<const char*>(body), n);
  switch (data[0] & 3) {
    case 0:
      rig->raw.Send(rig->console->GetCommandPort(), datagram);
      rig->Poll();
      break;
    case 1:
      if (n > 0 && rig->Connected()) enetfuzz::SendBytes(rig->peer, body, n, true);
      rig->Poll();
      break;
    case 2:
      rig->raw.Send(rig->console->GetPingPort(), datagram);
      rig->PingFence();
      break;
    default:
      rig->raw.Send(rig->console->GetCommandPort(), datagram);
      if (n > 0 && rig->Connected()) enetfuzz::SendBytes(rig->peer, body, n, true);
      rig->Poll();
      break;
  }
  return 0;
}
