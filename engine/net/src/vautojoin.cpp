/*
 * Sends START, BREAK, QUIT and race settings from one program to others over the network, after a
 * key handshake. Create picks the role from the settings: a slave gets a client that receives,
 * otherwise a server listens and sends. On the server, Poll must be called regularly; it carries
 * the handshake, drops peers that fail it and brings a newly proven client into a race already
 * under way. On the client, Connect opens the link and HandleInput turns each message into a
 * command word. The manager owns the object through the maker table below, and the "svmaster" word
 * reaches it there to change hosts.
 */
#include <engine/net/vautojoin.h>

#include <engine/net/vlinkauth.h>
#include <engine/net/vmultiviewlink.h>
#include <engine/session/hosthooks.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include <cstdio>
#include <cstring>

namespace {

void (*g_raceSettings)(QNMessage*) = nullptr;

// The object is handed over even when Create fails. It then has no server, so Poll and the Send
// methods return early and the program runs on without remote start.
void* MakeAutoJoin(VManager* m) {
  auto* a = new VAutoJoin();
  a->Create(m->GetInfo());
  // The word is ours while the object lives (the word table may have been
  // reset since the maker was installed).
  VCommandWords::SetHandler("svmaster ", CommandSvMaster, 2);
  return a;
}

void DeleteAutoJoin(void* o) {
  delete static_cast<VAutoJoin*>(o);
}

// The address of this table also serves as a mark: Current compares it before casting the slot's
// untyped pointer.
const VManager::AutoJoinMaker kAutoJoinMaker = {MakeAutoJoin, DeleteAutoJoin};

}  // namespace

VAutoJoin::VAutoJoin() {
  qnInit();
  message = std::make_unique<QNMessage>();
  reply = std::make_unique<QNMessage>();
  host = "localhost";
}

VAutoJoin::~VAutoJoin() {
  Destroy();
}

// Client and auth go together here, which is why Connect and Receive can test client alone before
// they use auth. Repeated calls do nothing more.
void VAutoJoin::Destroy() {
  server.reset();
  client.reset();
  auth.reset();
}

// The slot's object is a VAutoJoin only if our own maker is installed, so the cast waits for that
// test. Callers must expect null, also when the slot is empty.
VAutoJoin* VAutoJoin::Current() {
  if (!vmgr || VManager::GetAutoJoinMaker() != &kAutoJoinMaker) return nullptr;
  return static_cast<VAutoJoin*>(vmgr->GetSlot(VManager::SLOT_AUTOJOIN).object);
}

void VAutoJoin::Print(const char* text) {
  qdbg("%s", text);
  if (print)
    print(text);
  else if (vmgr)
    vmgr->ConsolePrint(text);
}

bool VAutoJoin::RaceRunning() const {
  if (raceRunning) return raceRunning();
  VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  return race && race->IsInProgress();
}

bool VAutoJoin::Create(QInfo* info_) {
  info = info_;
  port = info ? info->GetInt("autojoin.port", 25011) : 25011;
  qstring key;
  if (info) info->GetString("autojoin.key", key, "");
  auth = std::make_unique<VLinkAuth>("VAutoJoin", key.cstr() ? key.cstr() : "");
  if (info && info->GetInt("autojoin.slave", 0)) {
    host = "";
    info->GetHost("multiplayer.server", host, "");
    client = std::make_unique<QNClient>(1);
    return true;
  }
  qstring bind;
  if (info) info->GetString("autojoin.bind", bind, "127.0.0.1");
  const char* bindHost = bind.cstr() && *bind.cstr() ? bind.cstr() : "127.0.0.1";
  if (!auth->HasKey() && !VLinkAuth::IsLoopbackHost(bindHost)) {
    qwarn("VAutoJoin: autojoin.bind %s needs autojoin.key; listening on 127.0.0.1 only", bindHost);
    bindHost = "127.0.0.1";
  }
  const bool any = std::strcmp(bindHost, "0.0.0.0") == 0 || std::strcmp(bindHost, "*") == 0;
  server = std::make_unique<QNServer>();
  if (!server->Create(port, MAX_CLIENTS, any ? nullptr : bindHost)) {
    const char* words = qnErrorText(qnGetLastError());
    qerr(
        "Autojoin: can't create server on port %d. Check firewall settings, or are you running Vorta twice? "
        "Here %s; remote start is off",
        port, words ? words : "the port could not be opened");
    server.reset();
    return false;
  }
  return true;
}

bool VAutoJoin::Connect() {
  return client && auth->ClientConnect(client.get(), GetHost(), port, "VAutoJoin", "server", "autojoin.key");
}

bool VAutoJoin::IsConnected() const {
  return client && client->IsConnected() && auth && auth->IsServerAuthenticated();
}

QNMessage* VAutoJoin::Receive() {
  return client ? auth->ClientReceive(client.get(), reply.get()) : nullptr;
}

int VAutoJoin::GetAuthenticatedCount() const {
  if (!server || !auth) return 0;
  int n = 0;
  for (int i = 0; i < server->GetClientCount(); i++)
    if (auth->IsClientAuthenticated(server->GetClient(i).id)) n++;
  return n;
}

// Starts the one shared message afresh. The kind byte must come first, since Interpret reads it
// before any payload.
void VAutoJoin::Begin(uint8_t kind) {
  message->Reset(true);
  message->SetReliable();
  message->AddChar(char(kind));
}

// Sends client by client instead of broadcasting, so a peer that is connected but has not finished
// the handshake gets nothing. The caller must have checked that server exists.
void VAutoJoin::ToAll() {
  for (int i = 0; i < server->GetClientCount(); i++) {
    const int id = server->GetClient(i).id;
    if (auth->IsClientAuthenticated(id)) server->Send(message.get(), id);
  }
  server->Flush();
}

void VAutoJoin::SendStart() {
  if (!server) return;
  Begin(START);
  ToAll();
}

void VAutoJoin::SendBreak() {
  if (!server) return;
  Begin(BREAK);
  ToAll();
}

void VAutoJoin::SendQuit() {
  if (!server) return;
  Begin(QUIT);
  ToAll();
}

void VAutoJoin::SendRaceSettings() {
  if (!server) {
    qwarn("VAutoJoin:SendRaceSettings(); not a server");
    return;
  }
  Begin(RACE_SETTINGS);
  VMultiviewLink::PackRaceSettings(message.get(), info);
  // Each client is sent five copies, and Interpret applies every one that arrives, so a settings
  // handler has to bear repeated calls.
  for (int i = 0; i < 5; i++) ToAll();
}

// Takes at most one message and one event per call, so a backlog is worked off over several calls.
void VAutoJoin::Poll() {
  if (!server) return;
  if (QNMessage* m = server->Receive()) {
    // Only the handshake travels this way; anything else refuses the client.
    const int id = m->GetID();
    bool answer = false;
    const VLinkAuth::Verdict v = auth->ServerInput(id, m, reply.get(), &answer);
    if (v == VLinkAuth::REFUSED || v == VLinkAuth::PASS) {
      if (v == VLinkAuth::PASS) qwarn("VAutoJoin: client %d sent a message; only the server sends", id);
      auth->ServerForget(id);
      server->DisconnectClient(id);
    } else {
      if (answer) server->Send(reply.get(), id);
      server->Flush();
      // The handshake answer has been sent and flushed by now, ahead of any race message. Both
      // sends below go through ToAll, so clients that joined earlier receive the settings and
      // START again.
      if (auth->IsClientAuthenticated(id)) {
        char text[64];
        std::snprintf(text, sizeof(text), "AutoJoin: client %d connected\n", id);
        Print(text);
        if (RaceRunning()) {
          SendRaceSettings();
          SendStart();
        }
      }
    }
  }
  // Peers that never prove the key hold no slot.
  for (int id : auth->ServerTakeOverdue()) server->DisconnectClient(id);
  QNEvent e;
  if (!server->events.Get(&e)) return;
  if (e.type == QNEvent::CONNECT) {
    const int idx = server->FindClient(e.clientID);
    const uint32_t ip = idx >= 0 ? server->GetClient(idx).address.GetIP() : 0;
    const int peerPort = idx >= 0 ? server->GetClient(idx).address.GetPort() : 0;
    if (!auth->ServerConnect(e.clientID, ip, reply.get(), peerPort)) {
      server->DisconnectClient(e.clientID);
      return;
    }
    server->Send(reply.get(), e.clientID);
    server->Flush();
  } else if (e.type == QNEvent::DISCONNECT) {
    auth->ServerForget(e.clientID);
    char text[64];
    std::snprintf(text, sizeof(text), "AutoJoin: Client %d DISCONNECTED\n", e.clientID);
    Print(text);
  }
}

void VAutoJoin::Interpret(QNMessage* m, qstring& cmd) {
  m->Rewind(true);
  // A message shorter than 5 is not read: it gets -1, which matches no kind and leaves cmd empty.
  // The cast keeps byte values above 127 positive, apart from that -1.
  const int kind = m->GetLength() >= 5 ? uint8_t(m->GetChar()) : -1;
  switch (kind) {
    case START:
      cmd = "START";
      break;
    case BREAK:
      cmd = "BREAK";
      break;
    case QUIT:
      cmd = "QUIT";
      break;
    case RACE_SETTINGS:
      if (g_raceSettings)
        g_raceSettings(m);
      else
        HostSetRaceSettings(m);
      cmd = "SET_RACE";
      break;
    default:
      cmd = "";
      break;
  }
}

// True means that a message came in, not that it was understood: an unknown kind returns true with
// an empty cmd. On false, cmd is left as it was.
bool VAutoJoin::HandleInput(qstring& cmd) {
  if (!client) return false;
  QNMessage* m = Receive();
  if (!m) return false;
  Interpret(m, cmd);
  qdbg("VAutoJoin:HandleInput: cmd='%s'\n", cmd.cstr() ? cmd.cstr() : "");
  return true;
}

void VAutoJoin::SwitchHost(const char* newHost) {
  if (!newHost) newHost = "";
  qdbg("VAutoJoin:SwitchHost(%s)\n", newHost);
  if (client) qdbg("  client connected: %d\n", client->IsConnected() ? 1 : 0);
  char text[400];
  std::snprintf(text, sizeof(text), "VAutoJoin:SwitchHost(%s)\n", newHost);
  Print(text);
  if (!client) {
    qerr("VAutoJoin:SwitchHost(%s); autojoin is not enabled", newHost);
    return;
  }
  if (RaceRunning()) {
    qdbg("Not in menu; don't switch to avoid loss of connection\n");
    return;
  }
  if (client->IsConnected()) client->Abort();
  client.reset();
  if (info) {
    // Create reads the host back from info, so the new name has to be stored before that call. The
    // fresh client is not connected here.
    info->SetString("multiplayer.server", newHost);
    qstring back;
    info->GetHost("multiplayer.server", back, "");
    qdbg("newHost=%s\n", back.cstr() ? back.cstr() : "");
  }
  server.reset();
  Create(info);
}

void VAutoJoin::SetRaceSettingsHandler(void (*handler)(QNMessage*)) {
  g_raceSettings = handler;
}

void InstallAutoJoin() {
  VManager::SetAutoJoinMaker(&kAutoJoinMaker);
  VCommandWords::SetHandler("svmaster ", CommandSvMaster, 2);
}

void CommandSvMaster(const VCommandCall& call) {
  VAutoJoin* a = VAutoJoin::Current();
  if (!a) return;
  a->SwitchHost(call.args ? call.args : "");
}
