// Fuzz target: what reaches a QNServer (the ENet server of the message
// layer). The server listens on a loopback port and is polled with Receive
// as its host polls it. The first input byte picks the way in:
//   bit 0 clear: the rest is a packet from a connected client (a raw ENet
//                peer): on channel bit 2, reliable when bit 1 is set; the
//                received message's values are then read out;
//   bit 0 set:   the rest is a UDP datagram to the server's port that need
//                not be ENet at all (made-up connects, commands, garbage);
//   bit 3 set:   the client disconnects afterwards (and connects again at
//                the next input).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <tessel/qdebug.h>
#include <wirra/qnet.h>
#include <wirra/qnserver.h>

#include "enet_fuzz.h"
#include "fuzz_support.h"

namespace {

struct Rig {
  QNServer server;
  ENetHost* remote = nullptr;
  ENetPeer* peer = nullptr;
  enetfuzz::RawSender raw;
  int port = 0;

  Rig() {
    // Another process may take the free port first: a few tries.
    for (int tries = 0; tries < 5 && !port; tries++) {
      const int p = enetfuzz::FreeUdpPort();
      if (p && server.Create(p, QNServer::MAX_CLIENTS, "127.0.0.1")) port = p;
    }
    remote = enet_host_create(nullptr, 1, 2, 0, 0);
  }

  // One poll of both sides; true when the server returned a message.
  bool Poll() {
    QNMessage* m = server.Receive();
    QNEvent e;
    while (server.events.Get(&e)) {
    }
    ENetEvent ev;
    while (remote && enet_host_service(remote, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer == peer) peer = nullptr;
    }
    if (m) enetfuzz::ReadValues(m);
    return m != nullptr;
  }

  bool Connected() const { return peer && peer->state == ENET_PEER_STATE_CONNECTED; }

  bool Connect() {
    if (Connected()) return true;
    if (peer) enet_peer_reset(peer);
    ENetAddress a;
    enet_address_set_host(&a, "127.0.0.1");
    a.port = enet_uint16(port);
    peer = enet_host_connect(remote, &a, 2, 0);
    if (!peer) return false;
    return enetfuzz::Until(
        [&] {
          Poll();
          return Connected();
        },
        2000);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > 8192) return 0;
  static Rig* rig = new Rig();
  if (!rig->port || !rig->remote) return 0;
  const uint8_t mode = data[0];
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  if (mode & 1) {
    rig->raw.Send(rig->port, body, n);
    for (int i = 0; i < 8; i++) rig->Poll();
    return 0;
  }
  if (!rig->Connect()) return 0;
  ENetPacket* p = enet_packet_create(body, n, (mode & 2) ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!p || enet_peer_send(rig->peer, (mode & 4) ? 1 : 0, p) < 0) {
    if (p) enet_packet_destroy(p);
    return 0;
  }
  enet_host_flush(rig->remote);
  // An empty packet may never come up as a message; the wait is bounded.
  enetfuzz::Until([&] { return rig->Poll(); }, n == 0 ? 5 : 200);
  if (mode & 8) {
    enet_peer_disconnect(rig->peer, 0);
    enetfuzz::Until(
        [&] {
          rig->Poll();
          return !rig->Connected();
        },
        200);
  }
  return 0;
}
