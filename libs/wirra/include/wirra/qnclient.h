// QNClient: the ENet client side of the message transport; connects to one
// QNServer. Poll Receive once per frame.
#pragma once

#include <cstdint>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;
class QNMessage;
class QNInternetSimulator;
class QNPacketPool;

// ENet's service call, declared as <enet/enet.h> declares it, so that a poll
// (Receive, inline) calls it straight from the caller's loop: one call level
// less on the way back from the socket read that nearly every poll makes.
extern "C" int enet_host_service(ENetHost* host, ENetEvent* event, unsigned int timeout);

class QNClient {
 public:
  static constexpr int DISCONNECT_WAIT_MS = 1000;
  // A connection attempt ended by a disconnect this soon after it was sent
  // was ended by a late datagram of the connection before it through the
  // same peer slot (the server never ends an attempt it has not answered,
  // and an unanswered attempt times out after 5 s at the earliest): it is
  // sent again, at most this many times.
  static constexpr int STALE_DISCONNECT_MS = 4000;
  static constexpr int STALE_DISCONNECT_RETRIES = 3;

  explicit QNClient(int peerCount = 1);
  ~QNClient();
  QNClient(const QNClient&) = delete;
  QNClient& operator=(const QNClient&) = delete;

  // Starts a connection attempt; the connect event in Receive completes it.
  // False when the host cannot be resolved or no peer is free.
  bool Connect(const char* host, int port, int channels = 2);
  // Handles at most one ENet event; returns the received message (valid
  // until the next call) or null.
  QNMessage* Receive() {
    if (simulator || !host) return ReceiveChecked();
    if (enet_host_service(host, event, 0) <= 0) return nullptr;
    return HandleEvent();
  }
  // Through the attached simulator when there is one, else SendNow.
  bool Send(QNMessage* msg);
  // Stamps the network time and sends on channel 0; false when not
  // connected or ENet refuses the packet.
  bool SendNow(QNMessage* msg);
  void Disconnect();
  void Abort();
  void SetThrottle(int interval, int acceleration, int deceleration);
  bool IsConnected() const { return (state & 1) != 0; }
  // An attempt sent and not yet answered.
  bool IsConnecting() const { return pendingPeer != nullptr; }
  void SetConnected(bool on);
  int GetRoundTripTime() const;
  void Flush();
  bool HasPendingReliable() const;
  int GetClientID() const { return clientID; }
  bool HasHost() const { return host != nullptr; }

  bool ShareServer(void* server);
  bool IsSharingServer() const { return false; }
  bool TakeSharedMessage(QNMessage*) { return false; }

  // Not owned; null detaches.
  void SetSimulator(QNInternetSimulator* sim) { simulator = sim; }
  QNInternetSimulator* GetSimulator() const { return simulator; }

 private:
  // Receive with a simulator attached or without a host.
  QNMessage* ReceiveChecked();
  // What the event that the service call filled in means for us.
  QNMessage* HandleEvent();
  // Sends a connect to the server address; the attempt becomes pendingPeer.
  bool SendConnect();

  int state;
  int clientID;
  ENetHost* host;
  ENetPeer* peer;           // the server, from the connect event on
  ENetPeer* pendingPeer;    // a connection attempt not yet answered
  uint64_t pendingSinceMs;  // when the attempt was sent
  int pendingRetries;       // attempts made again after a stale disconnect
  uint32_t serverHost;      // network order
  uint16_t serverPort;
  QNMessage* receiveMsg;
  ENetEvent* event;       // filled by each service call of Receive
  QNPacketPool* packets;  // the packets sent; outlives the host
  int channels;
  QNInternetSimulator* simulator;
};
