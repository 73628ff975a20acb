// Fuzz target: multiplayer messages as a session receives them, through
// VNetwork::Handle over the session's own sockets. Two sessions on stand-in
// scenes run in the process: a host (its server on a loopback port, its own
// client connected to it) and a client connected to a loopback ENet server
// of raw library calls. A raw ENet client connects to the host's server.
// The input's messages go
//   byte 0 bit 0 clear: from the raw server to the client session;
//   byte 0 bit 0 set:   from the raw client to the host session;
// byte 0 bit 1: unreliable. Each session's Handle takes them from its
// socket (server and client Receive, the codec's dispatcher, the host's
// connect and disconnect events) as a frame of the engine does. The rest
// of the input: up to four messages, each but the last a 16-bit
// little-endian length and that many bytes (the time stamp, the kind, the
// fields); empty ones are not sent.
#include <engine/net/vlagcorrection.h>
#include <engine/net/vnetwork.h>
#include <tessel/qinfo.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../engine/net/tests/support/fakenetscene.h"
#include "enet_fuzz.h"
#include "fuzz_support.h"

namespace {

struct Session {
  FakeNetScene scene;
  QInfo info{"", QInfo::QUIET};  // no file: nothing is written back
  std::unique_ptr<VNetwork> net;
  Session(const char* server, int port) {
    info.SetString("multiplayer.server", server);
    info.SetInt("multiplayer.port", port);
    info.SetInt("multiplayer.time_per_update", 50);
    net = std::make_unique<VNetwork>(&info, &scene);
  }
};

// A raw ENet host: the server the client session connects to, or the
// client that connects to the host session.
struct RawHost {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  int port = 0;
  explicit RawHost(bool listen) : host(enetfuzz::LoopbackHost(listen)) {
    if (listen) port = enetfuzz::PortOf(host);
  }
  void Connect(int to) { peer = enetfuzz::ConnectLoopback(host, to); }
  bool Connected() const { return peer && peer->state == ENET_PEER_STATE_CONNECTED; }
  void Poll() {
    ENetEvent ev;
    while (host && enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) peer = ev.peer;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer == peer) peer = nullptr;
    }
  }
  void Send(const std::string& bytes, bool reliable) {
    if (Connected()) enetfuzz::SendBytes(peer, bytes.data(), bytes.size(), reliable);
  }
};

struct Rig {
  std::unique_ptr<RawHost> rawServer, rawClient;
  std::unique_ptr<Session> host, client;
  bool ok = false;
  int hostPort = 0;
  Rig() {
    qnInit();
    VLagCorrection::SetSettings(100, 1.0f);
    rawServer = std::make_unique<RawHost>(true);
    rawClient = std::make_unique<RawHost>(false);
    hostPort = enetfuzz::FreeUdpPort();
    host = std::make_unique<Session>("127.0.0.1", hostPort);
    // "LOCALHOST" is this machine but not its name: the session does not host.
    client = std::make_unique<Session>("LOCALHOST", rawServer->port);
    ok = rawServer->port && hostPort && host->net->Create() && host->net->BeginConnect() &&
         client->net->Create() && client->net->BeginConnect();
  }
  void Pump() {
    rawServer->Poll();
    rawClient->Poll();
    host->net->Handle();
    client->net->Handle();
  }
  // The raw peers connected (again, after a session dropped them).
  bool Ready() {
    if (!ok) return false;
    auto connected = [&] {
      return enetfuzz::Until(
          [&] {
            Pump();
            return rawClient->Connected() && rawServer->Connected();
          },
          2000);
    };
    if (!rawClient->peer) rawClient->Connect(hostPort);
    if (connected()) return true;
    // A side that was dropped connects again.
    if (!rawClient->Connected()) {
      if (rawClient->peer) enet_peer_reset(rawClient->peer);
      rawClient->Connect(hostPort);
    }
    if (!rawServer->Connected()) client->net->BeginConnect();
    return connected();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > 4 * size_t(QNMessage::MAX_LEN)) return 0;
  static Rig* rig = new Rig();
  if (!rig->Ready()) return 0;
  const bool toHost = (data[0] & 1) != 0;
  const bool reliable = (data[0] & 2) == 0;
  RawHost* from = toHost ? rig->rawClient.get() : rig->rawServer.get();
  for (const std::string& m : fuzz::SplitParts(data + 1, size - 1, 4))
    if (!m.empty() && m.size() <= size_t(QNMessage::MAX_LEN)) from->Send(m, reliable);
  // The packets are in the session's socket: a few frames take them all.
  for (int i = 0; i < 4; i++) rig->Pump();
  // What the scenes kept of this input's prints and commands is not needed.
  for (Session* s : {rig->host.get(), rig->client.get()}) {
    s->scene.prints.clear();
    s->scene.commands.clear();
  }
  return 0;
}
