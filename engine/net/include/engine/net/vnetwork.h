// VNetwork: the engine's multiplayer session. It reads the multiplayer
// settings, makes the hosting machine a server and every machine a client
// of that server, connects the client, pumps the received messages into
// the codec (VMessage) once per race frame, keeps the table of connected
// clients, hands each new client its batch of object ids and the cars that
// exist, and keeps the network time that the lag correction uses.
//
//   constructed       settings read, no sockets
//   Create            "localhost" or "127.0.0.1" as multiplayer.server:
//                     this machine hosts (server on multiplayer.port, bound
//                     to 127.0.0.1 unless multiplayer.allow_remote); every
//                     machine gets its client
//   ConnectToServer   connected and holding an object-id base (kind 17)
//   Handle            once per frame; a lost server breaks the game off
//
// The client table holds 50 records: the host's own client and 49 others.
// A connection that finds no record is told to leave.
//
// With a shared key (multiplayer.key) every connection runs the engine
// links' handshake (VLinkAuth) before anything else of it counts: the host
// takes a client (its record, object ids and the cars) only once the
// client has proved the key, and refuses one with a wrong key or none; a
// client takes nothing from a server that has not proved it. The key is
// never sent or printed. Without a key nothing changes.
//
// Main thread only (the race frame and, through FillSceneHooks, the
// simulation step when it runs on the main thread; with physics.async the
// step slot does nothing on the physics worker and the stepper's hand-over
// runs it on the main thread once per frame).
#pragma once

#include <tessel/qstring.h>
#include <wirra/qnaddress.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class QInfo;
class QNClient;
class QNInternetSimulator;
class QNMessage;
class QNServer;
class VEvent;
class VLagCorrection;
class VLinkAuth;
class VMessage;
class VNetScene;
class VSceneCar;
struct VCommandCall;
struct VGridNetHooks;
struct VRaceHooks;
class VRace;
struct VStandingsHooks;
class VCar;
struct VSceneHooks;

class VNetwork {
 public:
  static constexpr int MAX_CLIENTS = 50;
  static constexpr int SERVER_ID = 70;
  enum Flags : uint32_t {
    HOSTING = 0x1,
    CREATED = 0x2,
    ALLOW_REMOTE = 0x4,
    INTERNET_PUBLIC = 0x8,
    LINEAR_INTERPOLATION = 0x10,
  };
  struct ClientInfo {
    int32_t id = -1;  // -1: free
    int32_t cars = 0;
    bool display = false;
    // The object ids the server handed the client (kind 17); its cars take
    // theirs from them.
    int32_t batchFirst = 0, batchCount = 0;
    // The client's clock (ms) of its newest round-trip request (kind 19):
    // how far the client's race has come.
    bool timed = false;
    int32_t clientTime = 0;
    bool OwnsObjectID(int objectId) const {
      return batchCount > 0 && objectId >= batchFirst && objectId - batchFirst < batchCount;
    }
  };

  // info: the main settings (null: every default). scene: the engine's side
  // of the protocol (not owned; it must outlive the session).
  VNetwork(const QInfo* info, VNetScene* scene);
  ~VNetwork();
  VNetwork(const VNetwork&) = delete;
  VNetwork& operator=(const VNetwork&) = delete;

  void LoadSettings(const QInfo* info);
  // Hosting machine: the server (a busy port is fatal); every machine: the
  // client. True.
  bool Create();
  // Connects and waits for the object-id batch, multiplayer.timeout_connect
  // ms per attempt, multiplayer.connect_attempts attempts; each attempt on
  // a new connection.
  bool ConnectToServer();
  // dev.wait_for_remote_client on the hosting machine (ConnectToServer
  // calls it first): up to 10 s of pumping until a client has connected and
  // the scene holds a car, the counts on the loading screen; then 500 ms of
  // sleep. Development aid.
  void DevWaitForRemoteClient();
  static constexpr int DEV_WAIT_MS = 10000, DEV_POLL_MS = 10, DEV_DONE_SLEEP_MS = 500;
  // The clock (ms) and the sleep of that wait (null: the monotonic clock
  // and a real sleep); tests hand in their own.
  struct DevClock {
    uint64_t (*now)(void* user) = nullptr;
    void (*sleep)(void* user, int ms) = nullptr;
    void* user = nullptr;
  };
  void SetDevClock(const DevClock& c) { devClock = c; }
  bool IsDevWaitForRemoteClient() const { return devWaitForRemoteClient; }
  // The first half of ConnectToServer: the connection request only (a
  // connection that never became ready is dropped first). False when the
  // client cannot ask.
  bool BeginConnect();
  // Connected with an object-id base.
  bool IsReady() const;
  // Why the last ConnectToServer gave up (CONNECT_OK before one did):
  // nothing answered at the server's address; the server asked for a key
  // and this machine has none; the server refused this machine's key (it
  // answered the server's challenge and was let go); this machine has a
  // key and the server proved none; the server took the connection but
  // handed no object ids. A refused or missing key ends the attempts at
  // once (another attempt meets the same key).
  enum ConnectFailure { CONNECT_OK, NO_ANSWER, KEY_ASKED, KEY_REFUSED, KEY_NOT_PROVED, NO_OBJECT_IDS };
  ConnectFailure GetConnectFailure() const { return connectFailure; }
  // Hosting machine: called for each client taken (its record and object
  // ids made, before the cars that exist are sent to it).
  void SetWelcomeListener(std::function<void(int clientId)> f) { welcomeListener = std::move(f); }
  // Client: the monotonic time (ms) the server's newest message reached
  // this machine (0: none yet).
  uint64_t GetServerHeardMs() const { return serverHeardMs; }
  // The per-frame pump.
  void Handle();
  // Network time (ms): the network clock on the host, else the network
  // clock minus the server's offset of this client.
  int32_t GetTime() const;
  VMessage* GetMessage() const { return codec.get(); }
  VNetScene* GetScene() const { return scene; }
  void SetScene(VNetScene* s) { scene = s; }

  // --- Client table ------------------------------------------------------------
  // The record of the id, appended when new; null (warned) when all 50 are
  // in use.
  ClientInfo* AddClientInfo(int id);
  ClientInfo* FindClientInfo(int id);
  bool RemoveClientInfo(int id);
  // All records free, no object-id base (a scene reset).
  void ResetClientInfo();
  // The scene was reset: the client table as ResetClientInfo, and the lag
  // corrections and send times of the cars it deleted.
  void OnSceneReset();
  // Records the batch a client was handed; false when it has no record.
  bool SetClientBatch(int id, int first, int count);
  int GetClientInfoCount() const { return clientCount; }
  const ClientInfo& GetClientInfo(int i) const {
    return clients[i < 0 ? 0 : i >= MAX_CLIENTS ? MAX_CLIENTS - 1 : i];
  }
  void DbgPrintClients();

  bool NotifyRace();
  bool Disconnect();
  // Hosting machine: a client that went silent is dropped at once; its
  // cars leave the race in the next pump as a leaving client's do. False
  // for an unknown id.
  bool DropClient(int id);
  // A race event to every client (kind 18; host only).
  void Send(VEvent* event);

  // --- State -------------------------------------------------------------------
  bool IsHost() const { return (flags & HOSTING) != 0; }
  bool IsLinear() const { return (flags & LINEAR_INTERPOLATION) != 0; }
  uint32_t GetFlags() const { return flags; }
  QNServer* GetServer() const { return server.get(); }
  QNClient* GetClient() const { return client.get(); }
  // This machine's client id (0 before it connected).
  int GetClientID() const;
  bool IsConnected() const;
  int GetObjectIdBase() const { return objectIdBase; }
  void SetObjectIdBase(int base) { objectIdBase = base; }
  int32_t GetServerOffset() const { return serverOffset; }
  void SetServerOffset(int32_t o) { serverOffset = o; }
  int32_t GetRoundTripTime() const { return roundTrip; }
  // The host's simulation time of its newest round trip (kind 21) that
  // reached this client; false before the first.
  bool GetServerSimTime(int32_t* out) const {
    if (hasServerSimTime) *out = serverSimTime;
    return hasServerSimTime;
  }
  void SetServerSimTime(int32_t t) {
    serverSimTime = t;
    hasServerSimTime = true;
  }
  void SetRoundTripTime(int32_t r) { roundTrip = r; }
  int GetPort() const { return port; }
  const char* GetServerName() const { return serverName.cstr() ? serverName.cstr() : ""; }
  int GetTimePerUpdate() const { return timePerUpdate; }
  int GetExpectedClients() const { return expectedClients; }
  int GetExpectedClientsTimeout() const { return expectedClientsTimeout; }  // s
  bool IsAudience() const { return audience; }
  // multiplayer.internet.public and its list server.
  bool IsInternetPublic() const { return (flags & INTERNET_PUBLIC) != 0; }
  const char* GetListServer() const { return listServer.cstr() ? listServer.cstr() : ""; }
  // A language text with the server's name for %s and its port for %d
  // (each taken once, in that order; "%%" is a percent sign; any other
  // conversion is copied as it stands): the texts come from a file.
  static void FormatServerText(const char* pattern, const char* server, int port, qstring& out);
  void SetRoundTripSwitch(bool on) { roundTripSwitch = on; }
  // multiplayer.key is set: connections prove it.
  bool HasKey() const { return !key.empty(); }
  // Without sockets (tests, the fuzz target): whether this machine hosts
  // and its client id.
  void SetLocalRole(bool hosting, int clientId);

  // --- Cars ----------------------------------------------------------------------
  // The lag correction of a network car (made on first use; dropped with
  // ForgetCar when the car leaves).
  VLagCorrection* GetLagCorrection(const VSceneCar* car);
  void ForgetCar(const VSceneCar* car);
  // One simulation step: the network cars placed by their lag correction
  // (through the scene's Place hook of the car), each own car's state
  // sent when its time came, the shared script variables sent.
  void Step();
  // The session whose Step the scene's per-step slot calls (null: none),
  // made current on the thread it runs on: the slot does nothing on any
  // other.
  static void SetCurrent(VNetwork* n);
  static VNetwork* GetCurrent();
  // Fills the scene's per-step slot (outSharedVars) with the current
  // session's Step, and its reset slot with the session's OnSceneReset.
  static void FillSceneHooks(VSceneHooks* hooks);
  // The race grid's network side through the current session: its
  // object-id batch, car requests (kind 0), and a removed car announced to
  // the clients (kind 6, hosting machine) and the multi-screen slaves.
  static void FillGridNetHooks(VGridNetHooks* hooks);
  // The race's multiplayer side through the current session: whether this
  // machine hosts and whether a session runs, the ready test of the
  // clients (each has its cars loaded and shows them; the expected clients
  // connected within multiplayer.expected_clients_timeout, else the game
  // is broken off), a console command and the next grid to every client
  // (hosting machine). Only the network's slots are written.
  static void FillRaceNetHooks(VRaceHooks* hooks);
  // The standings' crossing table to every client after each crossing
  // (kind 11, hosting machine).
  static void FillStandingsNetHooks(VStandingsHooks* hooks);
  // Two touching cars (VCar::OnCarCollision) to the collision message: on
  // the hosting machine each car's owner is sent the other's velocity times
  // collision.restitution_network; a client leaves the pair to the host.
  // A contact on another thread than the session's (the physics worker with
  // physics.async) is sent by the session's next Step. False without a
  // session (the cars collide on their own).
  static bool CarCollision(VCar* a, VCar* b);
  // The ready test on the hosting machine (prints why it waits).
  bool ClientsReady(VRace* race);

 private:
  void HandleServerEvents();
  // A client the host takes: its record, object ids and the cars there.
  void WelcomeClient(int id);
  // The handshake's part of a received message (with a key): false when it
  // is not for the codec.
  bool AuthServerInput(QNMessage* m);
  bool AuthClientInput(QNMessage* m);
  uint64_t DevNow() const;
  void DevSleep(int ms);

  std::unique_ptr<QNServer> server;
  std::unique_ptr<QNClient> client;
  QNAddress serverAddress;
  std::unique_ptr<QNMessage> message;
  std::unique_ptr<VMessage> codec;
  std::unique_ptr<QNInternetSimulator> simulator;
  std::string key;  // multiplayer.key
  std::unique_ptr<VLinkAuth> auth;
  std::unique_ptr<QNMessage> authReply;
  VNetScene* scene;
  int32_t objectIdBase = 0;
  qstring listServer;
  bool enabled = false;
  int port = 25000;
  qstring serverName;
  uint32_t flags = 0;
  int timeoutConnect = 0;
  int connectAttempts = 0;
  int expectedClients = 0;
  int expectedClientsTimeout = 120;
  int timePerUpdate = 1000;
  float correctFactor = 1.0f;
  bool audience = false;
  bool devWaitForRemoteClient = false;
  DevClock devClock;
  ClientInfo clients[MAX_CLIENTS];
  int clientCount = 0;
  int32_t serverOffset = 0;
  int32_t roundTrip = 0;
  int32_t serverSimTime = 0;
  bool hasServerSimTime = false;
  bool roundTripSwitch = false;
  int localClientId = 0;  // SetLocalRole
  int64_t lastTimeRequest = 0;
  ConnectFailure connectFailure = CONNECT_OK;
  // This connection attempt: the transport connected; a challenge came
  // that this machine could not answer (no key); this machine answered
  // the challenge; the server failed to prove the key.
  bool attemptConnected = false, attemptKeyAsked = false, attemptAnswered = false, attemptNotProved = false;
  std::function<void(int clientId)> welcomeListener;
  uint64_t serverHeardMs = 0;
  std::unordered_map<const VSceneCar*, std::unique_ptr<VLagCorrection>> lag;
  std::unordered_map<const VSceneCar*, int> nextSend;  // simulated ms of each own car's next state
};

// The "mp <text>" console word: the text as a command message to every
// client (hosting machine).
void CommandMp(const VCommandCall& call);
