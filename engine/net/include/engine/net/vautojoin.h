// VAutoJoin: remote start. A controlling machine runs an ENet server on
// autojoin.port (25011) for at most 8 clients and sends them the race
// settings and start, break and quit; a machine with autojoin.slave runs a
// client of that server (multiplayer.server), turns each received message
// into a command word for its host and hands race settings to
// HostSetRaceSettings first.
//
// Wire: the 4-byte time stamp, the kind byte: 0 start, 1 break, 2 quit, 10
// race settings (the 18 strings of VMultiviewLink::PackRaceSettings); all
// reliable, to every client, each followed by a flush. Kinds 120-122 are
// the handshake of VLinkAuth.
//
// The server listens on autojoin.bind (127.0.0.1 unless set); beyond this
// machine both sides need the same autojoin.key, and a slave takes commands
// only once the server it connected to proved that key. The engine's
// start-up makes the object only where the host installed its maker
// (InstallAutoJoin): the track editor never opens the port. A busy port is
// reported and leaves the object without a server.
//
// Main thread only.
#pragma once

#include <tessel/qstring.h>

#include <functional>
#include <memory>

class QInfo;
class QNClient;
class QNMessage;
class QNServer;
class VLinkAuth;
struct VCommandCall;

class VAutoJoin {
 public:
  enum Kind : uint8_t { START = 0, BREAK = 1, QUIT = 2, RACE_SETTINGS = 10 };
  static constexpr int MAX_CLIENTS = 8;

  VAutoJoin();
  ~VAutoJoin();
  VAutoJoin(const VAutoJoin&) = delete;
  VAutoJoin& operator=(const VAutoJoin&) = delete;

  // info: the main tree (kept; SwitchHost writes multiplayer.server into
  // it). False when the server's port could not be opened (reported).
  bool Create(QInfo* info);
  bool Connect();
  // Connected and the server proved the key.
  bool IsConnected() const;
  // One message of the server past the handshake, or null.
  QNMessage* Receive();
  void SendStart();
  void SendBreak();
  void SendQuit();
  void SendRaceSettings();
  // Controlling machine, each frame.
  void Poll();
  // Slave: the next command into cmd; false when none waits.
  bool HandleInput(qstring& cmd);
  // The command word of a received message (read position anywhere): race
  // settings go to HostSetRaceSettings first; an unknown kind gives "".
  static void Interpret(QNMessage* msg, qstring& cmd);
  void SwitchHost(const char* host);
  void Destroy();

  // Whether a race runs (the host's; default: the manager's race state).
  void SetRaceRunning(std::function<bool()> f) { raceRunning = std::move(f); }
  // Where received race settings go (default: HostSetRaceSettings).
  static void SetRaceSettingsHandler(void (*handler)(QNMessage* msg));
  // Console output (default: the manager's console).
  void SetPrint(std::function<void(const char*)> f) { print = std::move(f); }

  bool IsServer() const { return server != nullptr; }
  QNServer* GetServer() const { return server.get(); }
  QNClient* GetClient() const { return client.get(); }
  int GetPort() const { return port; }
  const char* GetHost() const { return host.cstr() ? host.cstr() : ""; }
  int GetAuthenticatedCount() const;

  // The object in the manager's slot (null: none).
  static VAutoJoin* Current();

 private:
  void Begin(uint8_t kind);
  void ToAll();
  void Print(const char* text);
  bool RaceRunning() const;

  std::unique_ptr<QNServer> server;
  std::unique_ptr<QNClient> client;
  std::unique_ptr<QNMessage> message;
  std::unique_ptr<QNMessage> reply;
  std::unique_ptr<VLinkAuth> auth;
  [[maybe_unused]] int32_t reserved0 = 0, reserved1 = 1;
  int port = 25011;
  qstring host;
  QInfo* info = nullptr;
  std::function<bool()> raceRunning;
  std::function<void(const char*)> print;
};

// Installs the remote-start maker in the engine's start-up and the
// "svmaster " word (VAutoJoin::SwitchHost). Programs that take part in
// remote start call it before the manager's Create; the track editor does
// not.
void InstallAutoJoin();
// "svmaster <host>": the slave switches to another server.
void CommandSvMaster(const VCommandCall& call);
