// QNClient: the ENet client side of the message transport; connects to one
// QNServer. Poll Receive once per frame.
#pragma once

#include <cstdint>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
class QNMessage;
class QNInternetSimulator;
class QNPacketPool;

class QNClient {
 public:
  static constexpr int DISCONNECT_WAIT_MS = 1000;

  explicit QNClient(int peerCount = 1);
  ~QNClient();
  QNClient(const QNClient&) = delete;
  QNClient& operator=(const QNClient&) = delete;

  // Starts a connection attempt; the connect event in Receive completes it.
  // False when the host cannot be resolved or no peer is free.
  bool Connect(const char* host, int port, int channels = 2);
  QNMessage* Receive();
  // Through the attached simulator when there is one, else SendNow.
  bool Send(QNMessage* msg);
  // Stamps the network time and sends on channel 0; false when not
  // connected or ENet refuses the packet.
  bool SendNow(QNMessage* msg);
  void Disconnect();
  void Abort();
  void SetThrottle(int interval, int acceleration, int deceleration);
  bool IsConnected() const { return (state & 1) != 0; }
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
  int state;
  int clientID;
  ENetHost* host;
  ENetPeer* peer;         // the server, from the connect event on
  ENetPeer* pendingPeer;  // a connection attempt not yet answered
  uint32_t serverHost;    // network order
  uint16_t serverPort;
  QNMessage* receiveMsg;
  QNPacketPool* packets;  // the packets sent; outlives the host
  int channels;
  QNInternetSimulator* simulator;
};
