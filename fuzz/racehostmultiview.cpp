// Fuzz target: multi-screen messages as the race host receives them, over
// the link's own sockets. The race host runs a slave and a master of the
// multi-screen link on one engine; the other side of each is a loopback ENet
// peer of raw library calls that runs the link's handshake (with the key of
// the settings) and then sends the input's messages:
//   slave:  the messages come from the master and go through
//           VMultiviewLink::Receive (VLinkAuth::ClientReceive, the client's
//           Receive) into RaceHostMultiview::SlaveFrame and Apply: start,
//           break, console lines, race settings, new and removed cars (the
//           slave makes them), the cars' state and the shared variables;
//   master: the messages come from a slave and go through
//           VMultiviewLink::HandleServerInput (the server's Receive,
//           VLinkAuth::ServerInput, ready and car requests) into the race
//           host's master frame, which reads shared variables into the
//           engine's scripts.
//   remote start (byte 0 bit 2): the messages come from the controlling
//           race host to a remote-start slave and go through
//           VAutoJoin::HandleInput and Receive (VLinkAuth::ClientReceive)
//           to the command words, race settings to the race host's
//           RaceHostMultiview::ApplyRemoteRaceSettings.
// A peer the link drops (a repeated handshake, say) connects again at the
// next input. Empty messages are not sent.
//
// Input: byte 0 bit 0: 0 the slave, 1 the master; bit 1 the messages go
// unreliable; bit 2 remote start (bit 0 unused). The rest: up to four messages, each but the last a 16-bit
// little-endian length and that many bytes (the time stamp, the kind, the
// fields).
#include <engine/net/vautojoin.h>
#include <engine/net/vlinkauth.h>
#include <engine/net/vmultiviewlink.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <racehost/racehost.h>
#include <racehost/racehostmultiview.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "enet_fuzz.h"
#include "fuzz_support.h"

namespace {

const char kKey[] = "fuzz-shared-key";
constexpr int kPeerId = 71;

// The raw side of one link: an ENet host that runs the handshake of VLinkAuth
// as the master (listening) or as a slave (connecting), then sends bytes.
struct RawPeer {
  bool listening;
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  VLinkAuth auth;
  bool ready = false;  // the handshake is done
  int port = 0;        // the listening host's port

  RawPeer(bool listen, const char* link) : listening(listen), auth(link, kKey) {
    host = enetfuzz::LoopbackHost(listening);
    if (listening) port = enetfuzz::PortOf(host);
  }

  void SendMessage(const QNMessage& m, bool reliable) {
    enetfuzz::SendBytes(peer, m.GetData(), size_t(m.GetLength()), reliable);
  }
  void Send(const std::string& bytes, bool reliable) {
    enetfuzz::SendBytes(peer, bytes.data(), bytes.size(), reliable);
  }

  // Connects to the link's master (the raw slave).
  void Connect(int masterPort) {
    if (listening || peer) return;
    auth.ClientReset();
    ready = false;
    peer = enetfuzz::ConnectLoopback(host, masterPort);
  }

  // One poll: the handshake's steps; what else arrives is dropped.
  void Poll() {
    ENetEvent ev;
    while (host && enet_host_service(host, &ev, 0) > 0) {
      QNMessage in, out;
      bool answer = false;
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
          peer = ev.peer;
          ready = false;
          if (listening) {
            auth.ServerForget(kPeerId);
            if (auth.ServerConnect(kPeerId, ev.peer->address.host, &out)) SendMessage(out, true);
          }
          break;
        case ENET_EVENT_TYPE_RECEIVE:
          in.MakeFrom(ev.packet->data, int(ev.packet->dataLength));
          enet_packet_destroy(ev.packet);
          if (ready) break;
          if (listening) {
            auth.ServerInput(kPeerId, &in, &out, &answer);
            ready = auth.IsClientAuthenticated(kPeerId);
          } else {
            auth.ClientInput(&in, &out, &answer);
            ready = auth.IsServerAuthenticated();
          }
          if (answer) SendMessage(out, true);
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          if (ev.peer == peer) {
            peer = nullptr;
            ready = false;
          }
          break;
        default:
          break;
      }
    }
  }
};

struct Rig {
  std::unique_ptr<VManager> manager;
  std::unique_ptr<RaceHostMultiview> slave, master;
  std::unique_ptr<RawPeer> rawMaster, rawSlave, rawController;
  std::unique_ptr<VAutoJoin> remote;
  QInfo remoteInfo{"", QInfo::QUIET};  // no file: nothing is written back
  int masterPort = 0;

  Rig() {
    qnInit();
    rawMaster = std::make_unique<RawPeer>(true, "VMultiview");
    rawSlave = std::make_unique<RawPeer>(false, "VMultiview");
    rawController = std::make_unique<RawPeer>(true, "VAutoJoin");
    manager = std::make_unique<VManager>(0);
    if (!manager->Create()) return;
    manager->Pause(true);
    QInfo* info = manager->GetInfo();
    info->SetString("multiview.key", kKey);
    info->SetString("multiview.master", "127.0.0.1");
    info->SetInt("multiview.particle_sync", 0);
    // The master first: its port is free now, the raw master's is taken.
    masterPort = enetfuzz::FreeUdpPort();
    info->SetInt("multiview.port", masterPort);
    master = std::make_unique<RaceHostMultiview>(manager.get(), RaceHostMultiview::MASTER, nullptr);
    if (!master->Create()) master.reset();
    info->SetInt("multiview.port", rawMaster->port);
    slave = std::make_unique<RaceHostMultiview>(manager.get(), RaceHostMultiview::SLAVE,
                                                [](int) -> VSceneCar* { return new RaceHost::Car(); });
    if (!slave->Create()) slave.reset();
    // The remote-start slave, its race settings taken as the race host takes
    // them.
    remoteInfo.SetInt("autojoin.slave", 1);
    remoteInfo.SetString("multiplayer.server", "127.0.0.1");
    remoteInfo.SetInt("autojoin.port", rawController->port);
    remoteInfo.SetString("autojoin.key", kKey);
    VAutoJoin::SetRaceSettingsHandler(RaceHostMultiview::ApplyRemoteRaceSettings);
    remote = std::make_unique<VAutoJoin>();
    remote->SetPrint([](const char*) {});
    if (!remote->Create(&remoteInfo) || !remote->GetClient()) remote.reset();
  }

  // Every command word the remote-start slave has received.
  void PollRemote() {
    qstring command;
    for (int guard = 0; guard < 16 && remote->HandleInput(command); guard++) {
    }
  }
  bool RemoteReady() {
    if (!remote || !rawController->port) return false;
    auto handshake = [&] {
      return enetfuzz::Until(
          [&] {
            rawController->Poll();
            PollRemote();
            return rawController->ready && remote->IsConnected();
          },
          2000);
    };
    if (handshake()) return true;
    remote->Connect();  // the first time, or again after a drop
    return handshake();
  }

  // Both links through their handshakes (each bounded).
  bool SlaveReady() {
    if (!slave || !rawMaster->port) return false;
    auto handshake = [&] {
      return enetfuzz::Until(
          [&] {
            rawMaster->Poll();
            slave->Frame();
            return rawMaster->ready && slave->GetLink()->IsConnected();
          },
          2000);
    };
    if (handshake()) return true;
    slave->GetLink()->Connect();  // again, after a drop
    return handshake();
  }
  bool MasterReady() {
    if (!master) return false;
    if (!rawSlave->peer) rawSlave->Connect(masterPort);
    return enetfuzz::Until(
        [&] {
          rawSlave->Poll();
          master->Frame();
          return rawSlave->ready;
        },
        2000);
  }
};

int Received(RaceHostMultiview* h) {
  int n = 0;
  for (int k = 0; k < 256; k++) n += h->GetCount(k);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > 4 * size_t(QNMessage::MAX_LEN)) return 0;
  // The working folder while the process lives; removed when it ends.
  static testkit::TempDir dir(true);
  static Rig* rig = new Rig();
  const bool toMaster = (data[0] & 1) != 0;
  const bool reliable = (data[0] & 2) == 0;
  const std::vector<std::string> messages = fuzz::SplitParts(data + 1, size - 1, 4);
  if (data[0] & 4) {
    if (!rig->RemoteReady()) return 0;
    for (const std::string& m : messages)
      if (!m.empty() && m.size() <= size_t(QNMessage::MAX_LEN)) rig->rawController->Send(m, reliable);
    for (int i = 0; i < 4; i++) {
      rig->rawController->Poll();
      rig->PollRemote();
    }
  } else if (!toMaster) {
    if (!rig->SlaveReady()) return 0;
    // A fresh scene for every input: the cars of earlier inputs are gone.
    VScene* scene = rig->manager->GetScene();
    while (scene && scene->GetCarCount() > 0) scene->RemoveCar(scene->GetCar(0));
    const int before = Received(rig->slave.get());
    int sent = 0;
    for (const std::string& m : messages) {
      if (m.empty() || m.size() > size_t(QNMessage::MAX_LEN)) continue;
      rig->rawMaster->Send(m, reliable);
      sent++;
    }
    enetfuzz::Until(
        [&] {
          rig->rawMaster->Poll();
          rig->slave->Frame();
          return Received(rig->slave.get()) >= before + sent || !rig->rawMaster->peer;
        },
        reliable ? 200 : 20);
  } else {
    if (!rig->MasterReady()) return 0;
    for (const std::string& m : messages)
      if (!m.empty() && m.size() <= size_t(QNMessage::MAX_LEN)) rig->rawSlave->Send(m, reliable);
    // The packets are in the master's socket: a few frames take them all.
    for (int i = 0; i < 4; i++) {
      rig->rawSlave->Poll();
      rig->master->Frame();
    }
  }
  return 0;
}
