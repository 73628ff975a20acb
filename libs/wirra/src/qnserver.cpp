/*
 * Runs the server end of ENet connections and keeps a compact table of clients. In normal running
 * each Receive call services the host for one event, so connects and disconnects are noticed only
 * while the program keeps calling it. OnConnect gives a peer its id and stores it in peer->data,
 * by which later packets are matched to a record. Clock offsets learned from received stamps let
 * StampTime express outgoing times in each client's own clock. Removing a client shifts the later
 * records down, so an index or reference is valid only until then.
 */
#include <wirra/qnserver.h>

#include <cerrno>
#include <cinttypes>

#include <enet/enet.h>

#include <cstdint>
#include <cstring>

#include <platform/os_clock.h>
#include <tessel/qdebug.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>

#include "qnpacketpool.h"
#include "qnprivate.h"

namespace {

// A null pointer reads as 0, which stands for a peer without a number, since ids start at
// FIRST_CLIENT_ID.
intptr_t PeerID(const ENetPeer* peer) {
  return reinterpret_cast<intptr_t>(peer->data);
}

}  // namespace

QNServer::QNServer(int value_)
    : events(MAX_CLIENTS),
      value(value_),
      name("qnServer"),
      clientCount(0),
      nextObjectID(FIRST_OBJECT_ID),
      host(nullptr) {
  qnInit();
  receiveMsg = new QNMessage();
  packets = new QNPacketPool();
}

QNServer::~QNServer() {
  Destroy();
  delete receiveMsg;
  // Destroying the host let go of the pool's packets still queued: the pool
  // goes last.
  delete packets;
}

bool QNServer::Create(int port, int maxClients, const char* bindHost) {
  if (maxClients > MAX_CLIENTS) {
    qwarn("QNServer:Create(); max. # clients limited to %d", MAX_CLIENTS);
    maxClients = MAX_CLIENTS;
  }
  if (host) Destroy();
  ENetAddress addr;
  addr.host = ENET_HOST_ANY;
  addr.port = enet_uint16(port);
  if (bindHost && enet_address_set_host(&addr, bindHost) != 0) {
    qerr("QNServer:Create(); can't resolve bind address '%s'", bindHost);
    return false;
  }
  // Always 100 peers: client ids are peer index + 71, so the table covers
  // every id whatever maxClients the caller asked for.
  errno = 0;
  host = enet_host_create(&addr, MAX_CLIENTS, 2, 0, 0);
  if (!host) {
    // The socket's error, for the callers that say what goes without the server.
    if (errno)
      qnSetLastErrorFromErrno();
    else
      qnSetLastError(0);
    const char* words = qnErrorText(qnGetLastError());
    qerr("QNServer:Create(); can't create enet host (port %d, maxClient=%d)%s%s", port, maxClients,
         words ? ": " : "", words ? words : "");
    return false;
  }
  return true;
}

int QNServer::GetPort() const {
  return host ? host->address.port : 0;
}

int QNServer::GetPeerCapacity() const {
  return host ? int(host->peerCount) : 0;
}

// Estimates how far a peer's clock is ahead of ours, assuming a message takes half the round trip.
// An offset of 0 counts as unset and takes the first difference whole; later ones only nudge it,
// which smooths out jitter. With offset 1000, stamp 5000, rtt 100 and now 3700, d is 350 and the
// offset becomes 1035.
int32_t QNServer::UpdateOffset(int32_t offset, int32_t stamp, uint32_t rtt, int32_t now) {
  int32_t d = int32_t(uint32_t(stamp) + (rtt / 2) - uint32_t(now) - uint32_t(offset));
  if (offset == 0) return d;
  // Network times wrap around, and so does the offset: a peer's time stamp
  // is any 32-bit number.
  if (d > 200) return int32_t(uint32_t(offset) + uint32_t(d / 10));
  // Differences from -19 to 19 divide to 0 and leave the offset alone.
  return int32_t(uint32_t(offset) + uint32_t(d / 20));
}

// Returns the one shared receiveMsg, which the next message overwrites and the caller must not
// delete. Null does not mean that nothing is left: a connect or disconnect also uses up a call and
// returns null.
QNMessage* QNServer::Receive() {
  if (!host) return nullptr;
  ENetEvent ev;
  if (enet_host_service(host, &ev, 0) <= 0) return nullptr;
  // Messages are the common event by far: connects and disconnects are
  // handled out of their way.
  if (ev.type != ENET_EVENT_TYPE_RECEIVE) {
    if (ev.type == ENET_EVENT_TYPE_CONNECT) {
      OnConnect(ev.peer);
    } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
      OnDisconnect(ev.peer);
    }
    return nullptr;
  }
  ENetPacket* packet = ev.packet;
  const int id = int(PeerID(ev.peer));
  const int idx = id ? FindClient(id) : -1;
  if (idx < 0) {
    // Not ours: the packet is still ours to free.
    enet_packet_destroy(packet);
    qerr("QNServer::Receive; unknown client");
    return nullptr;
  }
  QNMessage* m = receiveMsg;
  m->MakeFrom(packet->data, int(packet->dataLength));
  enet_packet_destroy(packet);
  m->SetID(id);
  Client& c = clients[idx];
  m->GetAddress()->Copy(c.address);
  m->Rewind(true);
  c.offset = UpdateOffset(c.offset, m->GetTime(), ev.peer->roundTripTime, qnGetTime());
  return m;
}

void QNServer::OnConnect(ENetPeer* peer) {
  QNAddress a;
  a.SetIP(peer->address.host);
  a.SetPort(peer->address.port);
  if (!AddClient(a)) {
    // No record can hold it: refuse the peer rather than keep an unnumbered
    // connection.
    enet_peer_disconnect_now(peer, 0);
    return;
  }
  // Ids follow the peer slot: slot 3 gives FIRST_CLIENT_ID + 3. A later connection in the same
  // slot gets the same id again.
  int id = int(peer->incomingPeerID) + FIRST_CLIENT_ID;
  clients[clientCount - 1].peer = peer;
  clients[clientCount - 1].id = id;
  clients[clientCount - 1].held = holdNew;
  peer->data = reinterpret_cast<void*>(intptr_t(id));
  events.Put(QNEvent::CONNECT, id, 0);
}

void QNServer::OnDisconnect(ENetPeer* peer) {
  int id = int(PeerID(peer));
  if (FindClient(id) < 0) {
    qwarn("QNServer: disconnect from client %d; not found in our own admin", id);
  } else {
    events.Put(QNEvent::DISCONNECT, id, 0);
    RemoveClient(id);
  }
  // ENet reuses peer slots, so the old id must not stay behind in one.
  peer->data = nullptr;
}

int QNServer::StampTime(QNMessage* msg, int clientID) {
  int idx = FindClient(clientID);
  if (idx < 0 || !msg) return -1;
  // This writes into the message itself, so it has to be sent before it is stamped for the next
  // client.
  msg->SetTime(qnGetTime() + clients[idx].offset);
  return 0;
}

// Gives 1 when ENet took the packet, 0 without a host, -1 for an unknown client, a missing peer or
// a null message, and -2 when the send is refused. The packet is queued until the host is next
// serviced or flushed.
int QNServer::SendToClient(QNMessage* msg, int clientID) {
  if (!host) return 0;
  int idx = FindClient(clientID);
  if (idx < 0 || !msg || !clients[idx].peer) return -1;
  const bool sent = packets->Send(clients[idx].peer, 0, msg->GetData(), size_t(msg->GetLength()),
                                  msg->IsReliable() ? ENET_PACKET_FLAG_RELIABLE : 0);
  return sent ? 1 : -2;
}

bool QNServer::Send(QNMessage* msg, int clientID) {
  if (!msg) return false;
  for (int i = 0; i < clientCount; i++) {
    int id = clients[i].id;
    // An id of -1 addresses all clients that are not held; a client named by its id gets the
    // message even while held.
    if (clientID != -1 ? id != clientID : clients[i].held) continue;
    StampTime(msg, id);
    SendToClient(msg, id);
  }
  // True says only that msg was not null: an unknown id or a refused send does not show.
  return true;
}

bool QNServer::Send(const void*, int, int) {
  qerr("QNServer:Send(data,len,clientID) NYI");
  return false;
}

bool QNServer::SendToAllBut(QNMessage* msg, int clientID) {
  if (clientID < 0) {
    qwarn("QNServer:SendToAllBut(msg,clientID) has bad clientID");
    return false;
  }
  if (!msg) return false;
  for (int i = 0; i < clientCount; i++) {
    int id = clients[i].id;
    if (id == clientID || clients[i].held) continue;
    StampTime(msg, id);
    SendToClient(msg, id);
  }
  return true;
}

// Passes a message on with the stamp it came with, unlike Send, which restamps it per client.
void QNServer::Forward(QNMessage* msg, int id1, int id2) {
  if (!msg) return;
  msg->Rewind(true);
  int32_t stamp = msg->GetTime();
  for (int i = 0; i < clientCount; i++) {
    int id = clients[i].id;
    if (id == id1 || id == id2 || clients[i].held) continue;
    SendToClient(msg, id);
  }
  msg->SetTime(stamp);
}

bool QNServer::HoldClient(int clientID, bool held) {
  const int idx = FindClient(clientID);
  if (idx < 0) return false;
  clients[idx].held = held;
  return true;
}

bool QNServer::DisconnectClient(int clientID) {
  if (!host) return false;
  int idx = FindClient(clientID);
  if (idx < 0) {
    qwarn("QNServer:DisconnectClient(%d); client not found", clientID);
    return false;
  }
  qdbg("QNServer: disconnect clientID %d (%s, peer %p)\n", clientID, clients[idx].address.ToString(),
       static_cast<void*>(clients[idx].peer));
  // ENet first sends what is queued for the peer. The record stays until the disconnect event
  // reaches OnDisconnect through Receive.
  if (clients[idx].peer) enet_peer_disconnect_later(clients[idx].peer, 0);
  return true;
}

// Cuts the client off at once. enet_peer_reset neither tells the other end nor raises an event, so
// the DISCONNECT event is queued here by hand.
bool QNServer::DropClient(int clientID) {
  const int idx = host ? FindClient(clientID) : -1;
  if (idx < 0) return false;
  ENetPeer* peer = clients[idx].peer;
  qdbg("QNServer: drop clientID %d (%s)\n", clientID, clients[idx].address.ToString());
  events.Put(QNEvent::DISCONNECT, clientID, 0);
  RemoveClient(clientID);
  if (peer) {
    peer->data = nullptr;
    enet_peer_reset(peer);
  }
  return true;
}

void QNServer::Disconnect() {
  if (!host) return;
  DbgPrint();
  // Records move down as they are removed, so the next one to handle is
  // always at index i. A record without a peer (added by hand, id -1) has
  // nobody to tell: it stays and is passed over, so it cannot hold up the
  // clients behind it.
  int n = clientCount;
  int i = 0;
  for (int k = 0; k < n && i < clientCount; k++) {
    Client& c = clients[i];
    // id and peer are copied out because after RemoveClient c refers to the next client's record.
    int id = c.id;
    ENetPeer* peer = c.peer;
    qdbg("QNServer: disconnect clientID %d (%s, peer %p)\n", id, c.address.ToString(),
         static_cast<void*>(peer));
    if (!peer) {
      i++;
      continue;
    }
    bool done = false;
    if (std::strcmp(c.address.ToString(), "127.0.0.1") == 0) {
      qdbg("  local client! Don't disconnect neatly.\n");
      done = true;
    } else {
      enet_peer_disconnect(peer, 0);
      uint64_t start = platform::MonotonicMs();
      ENetEvent ev;
      // Each client can hold the caller up for as long as DISCONNECT_WAIT_MS; messages received
      // meanwhile are thrown away.
      while (!done && platform::MonotonicMs() - start < uint64_t(DISCONNECT_WAIT_MS)) {
        if (enet_host_service(host, &ev, 1) <= 0) continue;
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
          if (ev.peer == peer) {
            qdbg("QNServer:Disconnect() for peer succeeded.");
            done = true;
          } else {
            qdbg("QNServer:Disconnect() from peer %p, not the one we disconnected (%p)",
                 static_cast<void*>(ev.peer), static_cast<void*>(peer));
          }
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          enet_packet_destroy(ev.packet);
        } else {
          qdbg("ENet unknown event during QNServer:Disconnect()");
        }
      }
    }
    peer->data = nullptr;
    RemoveClient(id);
    if (!done) {
      qwarn("QNServer:Disconnect(); timeout in disconnecting clientID %d (peer %p); forceful reset", id,
            static_cast<void*>(peer));
      enet_peer_reset(peer);
    }
    DbgPrint();
  }
}

void QNServer::Destroy() {
  if (!host) return;
  Disconnect();
  enet_host_destroy(host);
  host = nullptr;
  // Drops the records without a peer, which Disconnect passed over.
  clientCount = 0;
}

void QNServer::Flush() {
  if (host) enet_host_flush(host);
}

// Copies field by field, so a field added to Client has to be added here too, and to the resets in
// AddClient and RemoveClient.
void QNServer::CopyClient(int to, int from) {
  clients[to].peer = clients[from].peer;
  clients[to].id = clients[from].id;
  clients[to].address.Copy(clients[from].address);
  clients[to].offset = clients[from].offset;
  clients[to].rtt = clients[from].rtt;
  clients[to].held = clients[from].held;
}

// Appends a record with id -1 and no peer; OnConnect fills in both at index clientCount - 1. Until
// then FindClient cannot find it, as it rejects negative ids.
bool QNServer::AddClient(const QNAddress& address) {
  if (clientCount >= MAX_CLIENTS) {
    qwarn("QNServer:AddClient(); max #clients reached");
    return false;
  }
  Client& c = clients[clientCount++];
  c.peer = nullptr;
  c.id = -1;
  c.held = false;
  c.address.Copy(address);
  c.offset = 0;
  c.rtt = 0;
  return true;
}

bool QNServer::RemoveClient(int clientID) {
  int idx = FindClient(clientID);
  if (idx < 0) {
    qwarn("QNServer:RemoveClient(); id %d was not found in client list", clientID);
    return false;
  }
  // Removing index 0 of three moves 1 to 0 and 2 to 1, keeping the order, and slot 2 is then
  // cleared.
  for (int i = idx; i < clientCount - 1; i++) CopyClient(i, i + 1);
  clientCount--;
  Client& last = clients[clientCount];
  last.peer = nullptr;
  last.id = -1;
  last.offset = 0;
  last.rtt = 0;
  last.held = false;
  return true;
}

int QNServer::FindClient(int clientID) const {
  if (clientID < 0) return -1;
  for (int i = 0; i < clientCount; i++) {
    if (clients[i].id == clientID) return i;
  }
  return -1;
}

int QNServer::FindClientByAddress(const QNAddress& address) const {
  for (int i = 0; i < clientCount; i++) {
    if (clients[i].address.IsSameHost(address)) return i;
  }
  return -1;
}

int QNServer::GetClientRoundTripTimeByID_Enet(int clientID) {
  int idx = FindClient(clientID);
  if (idx < 0) {
    qwarn("QNServer:GetClientRoundTripTimeByID_Enet(); id %d was not found in client list", clientID);
    return 0;
  }
  // The estimate ENet keeps, in milliseconds; a result of 0 can also mean an unknown id or a
  // record without a peer.
  return clients[idx].peer ? int(clients[idx].peer->roundTripTime) : 0;
}

int QNServer::GetClientRoundTripTimeByID(int clientID) {
  int idx = FindClient(clientID);
  if (idx < 0) {
    qwarn("QNServer:GetClientRoundTripTimeByID(); id %d was not found in client list", clientID);
    return 0;
  }
  return clients[idx].rtt;
}

void QNServer::DbgPrint() {
  qdbg("QNServer(%p) has %d clients:\n", static_cast<void*>(this), clientCount);
  for (int i = 0; i < clientCount; i++) {
    // %p already carries "0x" (or "(nil)") here: print the bare hex digits.
    qdbg("#%d: %11s, id %d, peer 0x%" PRIxPTR "\n", i, clients[i].address.ToString(), clients[i].id,
         reinterpret_cast<uintptr_t>(clients[i].peer));
  }
}
