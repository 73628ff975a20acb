// Fuzz target: what reaches a QNClient (the ENet client of the message
// layer). The client connects to a loopback server of raw ENet calls and is
// polled with Receive as its host polls it. The first input byte picks the
// way in:
//   bit 0 clear: the rest is a packet the server sends (on channel bit 2,
//                reliable when bit 1 is set); the received message's values
//                are then read out;
//   bit 0 set:   the rest is a UDP datagram to the client's port that need
//                not be ENet at all;
//   bit 3 set:   the server drops the client afterwards (it connects again
//                at the next input);
//   bit 4 set:   the client has a network simulator attached, so that its
//                polls go through ReceiveChecked as a developer's slow-network
//                test polls it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <wirra/qnclient.h>
#include <wirra/qnet.h>
#include <wirra/qninternetsimulator.h>

#include "enet_fuzz.h"
#include "fuzz_support.h"

namespace {

struct Rig {
  QNClient client;
  ENetHost* server = nullptr;
  ENetPeer* peer = nullptr;  // the client as the server sees it
  enetfuzz::RawSender raw;
  int port = 0;

  Rig() {
    ENetAddress a;
    enet_address_set_host(&a, "127.0.0.1");
    a.port = 0;
    server = enet_host_create(&a, 4, 2, 0, 0);
    port = enetfuzz::PortOf(server);
  }

  // One poll of both sides; true when the client returned a message.
  bool Poll() {
    QNMessage* m = client.Receive();
    ENetEvent ev;
    while (server && enet_host_service(server, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) peer = ev.peer;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer == peer) peer = nullptr;
    }
    if (m) enetfuzz::ReadValues(m);
    return m != nullptr;
  }

  bool Connected() const { return client.IsConnected() && peer && peer->state == ENET_PEER_STATE_CONNECTED; }

  bool Connect() {
    if (Connected()) return true;
    if (!client.IsConnected() && !client.Connect("127.0.0.1", port)) return false;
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
  if (!rig->server || !rig->port || !rig->client.HasHost()) return 0;
  if (!rig->Connect()) return 0;
  const uint8_t mode = data[0];
  static QNInternetSimulator simulator;
  rig->client.SetSimulator((mode & 16) ? &simulator : nullptr);
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  if (mode & 1) {
    rig->raw.Send(rig->peer->address.port, body, n);
    for (int i = 0; i < 8; i++) rig->Poll();
    return 0;
  }
  ENetPacket* p = enet_packet_create(body, n, (mode & 2) ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!p || enet_peer_send(rig->peer, (mode & 4) ? 1 : 0, p) < 0) {
    if (p) enet_packet_destroy(p);
    return 0;
  }
  enet_host_flush(rig->server);
  enetfuzz::Until([&] { return rig->Poll(); }, n == 0 ? 5 : 200);
  if (mode & 8) {
    enet_peer_disconnect(rig->peer, 0);
    enetfuzz::Until(
        [&] {
          rig->Poll();
          return !rig->client.IsConnected();
        },
        200);
  }
  return 0;
}
