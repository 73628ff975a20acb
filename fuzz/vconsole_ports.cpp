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
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "enet_fuzz.h"
#include "fuzz_support.h"
#include "vconsole_fuzz.h"

namespace {

struct Rig {
  VConsole* console = nullptr;
  enetfuzz::RawSender raw;
  ENetHost* client = nullptr;
  ENetPeer* peer = nullptr;
  Rig() {
    qnInit();
    const int port = enetfuzz::FreeUdpPort(), portMT = enetfuzz::FreeUdpPort();
    console = vconsole_fuzz::MakeConsole("", 0, port, portMT);
    console->AddNetworkServer(enetfuzz::FreeUdpPort());
    client = enet_host_create(nullptr, 1, 2, 0, 0);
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
    if (!peer) {
      ENetAddress a;
      enet_address_set_host(&a, "127.0.0.1");
      a.port = uint16_t(console->GetServerPort());
      peer = enet_host_connect(client, &a, 2, 0);
    }
    return enetfuzz::Until(
        [&] {
          Poll();
          return peer && peer->state == ENET_PEER_STATE_CONNECTED;
        },
        2000);
  }
  void SendMessage(const uint8_t* data, size_t n) {
    ENetPacket* p = enet_packet_create(data, n, ENET_PACKET_FLAG_RELIABLE);
    if (p && enet_peer_send(peer, 0, p) < 0) enet_packet_destroy(p);
    enet_host_flush(client);
  }
  // Sends "ping" to the ping port and waits for its answer (the thread
  // reads in order, so what was sent before is read by then).
  void PingFence() {
    static const char kPing[] = "ping";
    raw.Send(console->GetPingPort(), reinterpret_cast<const uint8_t*>(kPing), 4);
    enetfuzz::Until(
        [&] {
          pollfd p{raw.fd, POLLIN, 0};
          if (::poll(&p, 1, 10) <= 0) return false;
          char reply[64];
          const ssize_t n = ::recv(raw.fd, reply, sizeof(reply), 0);
          return n == 7 && std::memcmp(reply, "ping ok", 7) == 0;
        },
        1000);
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
  switch (data[0] & 3) {
    case 0:
      rig->raw.Send(rig->console->GetCommandPort(), body, n);
      rig->Poll();
      break;
    case 1:
      if (n > 0 && rig->Connected()) rig->SendMessage(body, n);
      rig->Poll();
      break;
    case 2:
      rig->raw.Send(rig->console->GetPingPort(), body, n);
      rig->PingFence();
      break;
    default:
      rig->raw.Send(rig->console->GetCommandPort(), body, n);
      if (n > 0 && rig->Connected()) rig->SendMessage(body, n);
      rig->Poll();
      break;
  }
  return 0;
}
