// QNServer: the ENet server side of the message transport. Accepts up to 100
// clients, numbers them 71..170 (the server itself is 70), estimates each
// client's clock offset and reports connects and disconnects through its
// event queue. Poll Receive once per frame, then drain the event queue.
#pragma once

#include <cstdint>

#include <tessel/qstring.h>
#include <wirra/qnaddress.h>
#include <wirra/qneventqueue.h>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
class QNMessage;
class QNPacketPool;

class QNServer {
 public:
  static constexpr int MAX_CLIENTS = 100;
  static constexpr int SERVER_ID = 70;
  static constexpr int FIRST_CLIENT_ID = 71;  // ENet peer index + 71
  static constexpr int FIRST_OBJECT_ID = 500;
  static constexpr int DISCONNECT_WAIT_MS = 1000;  // per peer, then a forced reset

  struct Client {
    ENetPeer* peer = nullptr;
    int id = -1;
    QNAddress address;
    int32_t offset = 0;  // ms: the client's clock minus our network time (estimated)
    int32_t rtt = 0;     // never measured; see GetClientRoundTripTimeByID_Enet
    // Hears only what is sent to it by its id: what goes to every client
    // (Send with -1, SendToAllBut, Forward) leaves it out.
    bool held = false;
  };

  explicit QNServer(int value = 0);
  ~QNServer();
  QNServer(const QNServer&) = delete;
  QNServer& operator=(const QNServer&) = delete;

  // Opens the port on every interface, or only on bindHost when one is given
  // (tests keep to 127.0.0.1).
  bool Create(int port, int maxClients, const char* bindHost = nullptr);
  // Handles at most one ENet event; returns the received message (valid
  // until the next call) or null.
  QNMessage* Receive();
  bool Send(QNMessage* msg, int clientID);
  bool Send(const void* data, int len, int clientID);
  bool SendToAllBut(QNMessage* msg, int clientID);
  void Forward(QNMessage* msg, int id1, int id2);
  // 1 sent, 0 no host, -1 unknown id, -2 ENet refused the packet.
  int SendToClient(QNMessage* msg, int clientID);
  // 0 stamped, -1 unknown id.
  int StampTime(QNMessage* msg, int clientID);
  // Holds a client (a peer that has still to prove a key hears nothing of
  // what the others are sent) or lets it hear everything again. False for
  // an unknown id.
  bool HoldClient(int clientID, bool held);
  // Every client that connects from now on starts held (its owner lets it
  // go once it proved itself).
  void HoldNewClients(bool on) { holdNew = on; }
  bool DisconnectClient(int clientID);
  // Drops a client at once (a peer that went silent: nothing is waited
  // for); the disconnect event follows as for a client that left. False
  // for an unknown id.
  bool DropClient(int clientID);
  void Disconnect();
  void Destroy();
  void Flush();
  bool AddClient(const QNAddress& address);
  bool RemoveClient(int clientID);
  int FindClient(int clientID) const;
  int FindClientByAddress(const QNAddress& address) const;
  int NextObjectID() { return nextObjectID++; }
  int GetValue() const { return value; }
  int GetClientRoundTripTimeByID_Enet(int clientID);
  int GetClientRoundTripTimeByID(int clientID);
  void DbgPrint();

  int GetClientCount() const { return clientCount; }
  const Client& GetClient(int index) const { return clients[index]; }
  bool HasHost() const { return host != nullptr; }
  int GetPort() const;
  int GetPeerCapacity() const;

  // The clock-offset estimate after one more sample: stamp the sender's
  // time stamp, rtt the round-trip time (ms), now our network time.
  static int32_t UpdateOffset(int32_t offset, int32_t stamp, uint32_t rtt, int32_t now);

  QNEventQueue events;

 private:
  void CopyClient(int to, int from);
  // The connect and disconnect events of Receive.
  void OnConnect(ENetPeer* peer);
  void OnDisconnect(ENetPeer* peer);

  int value;
  qstring name;
  Client clients[MAX_CLIENTS];
  int clientCount;
  int nextObjectID;
  ENetHost* host;
  QNMessage* receiveMsg;
  QNPacketPool* packets;  // the packets sent; outlives the host
  bool holdNew = false;
};
