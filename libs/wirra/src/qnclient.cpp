/*
 * Runs the client end of an ENet connection to one server. Connect just starts an attempt; the
 * caller must keep calling ReceiveChecked, which services ENet and lets HandleEvent turn the
 * attempt into a connection, note its loss or hand out a message. pendingPeer is the attempt under
 * way and peer the established connection, with bit 0 of state set alongside it. Send goes to the
 * simulator when one is set and otherwise straight to SendNow.
 */
#include <wirra/qnclient.h>

#include <enet/enet.h>

#include <platform/os_clock.h>
#include <tessel/qdebug.h>
#include <wirra/qnet.h>
#include <wirra/qninternetsimulator.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include "qnpacketpool.h"

QNClient::QNClient(int peerCount)
    : state(0),
      clientID(0),
      host(nullptr),
      peer(nullptr),
      pendingPeer(nullptr),
      pendingSinceMs(0),
      pendingRetries(0),
      serverHost(0),
      serverPort(0),
      channels(2),
      simulator(nullptr) {
  qnInit();
  // A null address makes this a host that accepts no incoming connections; 2 is the channel limit,
  // and the two zeros leave bandwidth unlimited.
  host = enet_host_create(nullptr, size_t(peerCount > 0 ? peerCount : 1), 2, 0, 0);
  if (!host) qerr("QNClient: failed to create enet_host");
  receiveMsg = new QNMessage();
  event = new ENetEvent();
  packets = new QNPacketPool();
}

QNClient::~QNClient() {
  // Comes before Disconnect, as SendNow refuses messages once the peer is gone.
  if (simulator) simulator->Flush();
  Disconnect();
  if (pendingPeer) enet_peer_reset(pendingPeer);
  delete receiveMsg;
  delete event;
  // Destroying the host lets go of the pool's packets still queued: the
  // pool goes last.
  if (host) enet_host_destroy(host);
  delete packets;
}

// True means that an attempt has started or that a connection already exists. In the second case
// the new host and port are ignored, so disconnect first to change servers.
bool QNClient::Connect(const char* hostName, int port, int channels_) {
  if (IsConnected()) return true;
  if (!host) return false;
  Disconnect();
  // A half-open attempt (peer created, no connect event yet) is dropped.
  if (pendingPeer) {
    enet_peer_reset(pendingPeer);
    pendingPeer = nullptr;
  }
  channels = channels_;
  ENetAddress addr;
  if (!hostName || enet_address_set_host(&addr, hostName) != 0) {
    qwarn("QNClient:Connect(); can't resolve host '%s'", hostName ? hostName : "");
    return false;
  }
  addr.port = enet_uint16(port);
  // Kept so that SendConnect can repeat the attempt without another name lookup.
  serverHost = addr.host;
  serverPort = addr.port;
  pendingRetries = 0;
  if (!SendConnect()) {
    qwarn("QNClient:Connect(); failed to create enet peer; out of connections");
    return false;
  }
  qinfo("QNClient:Connect() attempt to %s:%d", hostName, port);
  return true;
}

bool QNClient::SendConnect() {
  ENetAddress addr;
  addr.host = serverHost;
  addr.port = serverPort;
  ENetPeer* p = enet_host_connect(host, &addr, size_t(channels), 0);
  if (p) {
    pendingPeer = p;
    // Starts the time window in which HandleEvent may take a disconnect as stale.
    pendingSinceMs = platform::MonotonicMs();
  }
  enet_host_flush(host);
  return p != nullptr;
}

// Handles at most one ENet event per call and does not wait for one. Null also comes back after a
// connect or disconnect event, so it does not prove that no message is waiting.
QNMessage* QNClient::ReceiveChecked() {
  if (simulator) simulator->Update();
  if (!host) return nullptr;
  if (enet_host_service(host, event, 0) <= 0) return nullptr;
  return HandleEvent();
}

QNMessage* QNClient::HandleEvent() {
  ENetEvent& ev = *event;
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
      if (ev.peer == pendingPeer) pendingPeer = nullptr;
      if (peer && peer != ev.peer) {
        qinfo("QNClient: connect event but peer already connected, so drop this one");
        enet_peer_disconnect(ev.peer, 0);
        enet_host_flush(host);
        return nullptr;
      }
      state |= 1;
      peer = ev.peer;
      // ENet's outgoingPeerID is the slot the server gave this connection, counted from 0, so slot
      // 0 becomes FIRST_CLIENT_ID.
      clientID = int(peer->outgoingPeerID) + QNServer::FIRST_CLIENT_ID;
      qinfo("QNClient: connected to server (our clientID=%d)", clientID);
      // Must follow the assignment of peer, which SetThrottle needs. With deceleration 0, a
      // growing round trip does not make ENet start dropping unreliable packets.
      SetThrottle(1000, 0, 0);
      return nullptr;
    case ENET_EVENT_TYPE_DISCONNECT:
      qdbg("QNClient: event DISCONNECT\n");
      if (ev.peer == peer) {
        qinfo("QNClient %d disconnected from server", clientID);
        state &= ~1;
        peer = nullptr;
      } else if (ev.peer == pendingPeer && !peer && pendingRetries < STALE_DISCONNECT_RETRIES &&
                 platform::MonotonicMs() - pendingSinceMs < uint64_t(STALE_DISCONNECT_MS)) {
        // The server's last word to our previous connection through this
        // peer slot, arriving late: the attempt itself was never answered.
        pendingPeer = nullptr;
        // Limits the restarts: at STALE_DISCONNECT_RETRIES the next disconnect ends the attempt.
        // Connect sets the count back to 0.
        pendingRetries++;
        qdbg("QNClient: connection attempt ended by a stale disconnect; trying again\n");
        SendConnect();
      } else {
        if (ev.peer == pendingPeer) pendingPeer = nullptr;
        qinfo("QNClient: disconnect event but non-relevant peer (peer giving up connecting?)");
      }
      return nullptr;
    case ENET_EVENT_TYPE_RECEIVE:
      receiveMsg->MakeFrom(ev.packet->data, int(ev.packet->dataLength));
      enet_packet_destroy(ev.packet);
      receiveMsg->SetID(QNServer::SERVER_ID);
      // The client owns this one message and reuses it; the next packet received overwrites it.
      return receiveMsg;
    default:
      return nullptr;
  }
}

bool QNClient::Send(QNMessage* msg) {
  if (simulator) {
    simulator->Update();
    return simulator->Store(msg, this);
  }
  return SendNow(msg);
}

bool QNClient::SendNow(QNMessage* msg) {
  if (!IsConnected() || !peer || !msg) return false;
  msg->SetTime(qnGetTime());
  return packets->Send(peer, 0, msg->GetData(), size_t(msg->GetLength()),
                       msg->IsReliable() ? ENET_PACKET_FLAG_RELIABLE : 0);
}

// Blocks for up to DISCONNECT_WAIT_MS while the server answers, then resets the peer on this side
// alone. Messages that arrive during the wait are thrown away. Without a connection it returns at
// once, which is why Connect and the destructor can call it unconditionally.
void QNClient::Disconnect() {
  qdbg("QNClient:Disconnect()\n");
  if (!peer || !IsConnected() || !host) return;
  enet_peer_disconnect(peer, 0);
  uint64_t start = platform::MonotonicMs();
  bool done = false;
  ENetEvent ev;
  while (!done && platform::MonotonicMs() - start < uint64_t(DISCONNECT_WAIT_MS)) {
    if (enet_host_service(host, &ev, 1) <= 0) continue;
    if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
      qdbg("QNClient:Disconnect() succeeded.");
      done = true;
    } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
      // ENet leaves a received packet to the receiver, so it would leak without this.
      enet_packet_destroy(ev.packet);
    }
  }
  if (!done) {
    qdbg("QNClient:Disconnect() timeout - no response from server\n");
    enet_peer_reset(peer);
  }
  state &= ~1;
  peer = nullptr;
}

// The quick form of Disconnect: it sends the notice once and does not wait for an answer. If that
// notice is lost, the server has to find out by its own timeout.
void QNClient::Abort() {
  if (!IsConnected() || !peer) return;
  enet_peer_disconnect(peer, 0);
  // Must come before the reset, which discards whatever is still queued for the peer.
  enet_host_flush(host);
  enet_peer_reset(peer);
  state &= ~1;
  peer = nullptr;
}

void QNClient::SetThrottle(int interval, int acceleration, int deceleration) {
  if (!peer) {
    qwarn("QNClient:SetThrottle(); no peer yet");
    return;
  }
  enet_peer_throttle_configure(peer, enet_uint32(interval), enet_uint32(acceleration),
                               enet_uint32(deceleration));
}

// Changes the bookkeeping alone and sends nothing. Switching on does not supply a peer, so SendNow
// still refuses while peer is null.
void QNClient::SetConnected(bool on) {
  if (on) {
    state |= 1;
  } else {
    state &= ~1;
    peer = nullptr;
  }
}

int QNClient::GetRoundTripTime() const {
  return peer ? int(peer->roundTripTime) : 0;
}

void QNClient::Flush() {
  if (host) enet_host_flush(host);
}

// True while a reliable message is either sent but not yet acknowledged or still queued;
// unreliable ones do not count.
bool QNClient::HasPendingReliable() const {
  if (!peer) return false;
  if (!enet_list_empty(&peer->sentReliableCommands)) return true;
  // Queued commands that want an acknowledgement are the reliable ones.
  for (ENetListIterator it = enet_list_begin(&peer->outgoingCommands);
       it != enet_list_end(&peer->outgoingCommands); it = enet_list_next(it)) {
    // The cast works because the list node is the first member of ENetOutgoingCommand.
    const ENetOutgoingCommand* c = reinterpret_cast<const ENetOutgoingCommand*>(it);
    if (c->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) return true;
  }
  return false;
}

bool QNClient::ShareServer(void*) {
  qerr("QNClient:ShareServer() not supported/needed in ENet variant.");
  return false;
}
