#include <engine/net/vnetwork.h>

#include <engine/net/vlagcorrection.h>
#include <engine/net/vlinkauth.h>
#include <engine/net/vmessage.h>
#include <engine/net/vnetenginescene.h>
#include <engine/net/vnetscene.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vevent.h>
#include <engine/session/vgrid.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vstandings.h>
#include <engine/session/vtime.h>
#include <engine/vehicle/vcar.h>
#include <platform/os_clock.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qtimer.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>
#include <wirra/qninternetsimulator.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

VNetwork* g_current = nullptr;
// The thread that made the session current (the main thread): the only one
// the session runs on.
std::thread::id g_currentThread;

// Cars that touched in a step on another thread (the physics worker with
// physics.async): their object ids and the restitution, for the session's
// next step on its own thread to send. Each pair waits once (the message is
// built from the cars as they are when it is sent), so every pair that
// touched is sent however many touched: at most one per pair of the
// scene's cars.
struct PendingCollision {
  int32_t a, b;
  float restitution;
};
std::mutex g_collisionLock;
std::vector<PendingCollision> g_collisions;

void Print(VNetScene* scene, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Print(VNetScene* scene, const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  if (scene)
    scene->Print(buf);
  else
    qdbg("%s", buf);
}

void StepCurrent() {
  // The scene's step calls the slot on the thread that steps the cars: with
  // physics.async that is the physics worker, where the session must not
  // run (its sockets, its shared message and its cars' corrections belong
  // to the main thread). There the stepper's hand-over calls the slot
  // again, on the main thread, once per frame.
  if (g_current && std::this_thread::get_id() == g_currentThread) g_current->Step();
}

void ResetCurrent() {
  if (g_current) g_current->OnSceneReset();
}

// The language text of key, else the fallback, with the server filled in.
void ServerText(VNetScene* scene, const char* key, const char* fallback, const char* server, int port,
                qstring& out) {
  const char* pattern = scene ? scene->GetLanguageText(key) : nullptr;
  VNetwork::FormatServerText(pattern && *pattern ? pattern : fallback, server, port, out);
}

}  // namespace

VNetwork::VNetwork(const QInfo* info, VNetScene* scene_) : scene(scene_) {
  qnInit();
  message = std::make_unique<QNMessage>();
  codec = std::make_unique<VMessage>(this, message.get());
  simulator = std::make_unique<QNInternetSimulator>();
  if (info) simulator->LoadSettings(const_cast<QInfo*>(info), "dev.internet_simulator");
  LoadSettings(info);
  message->GetAddress()->Set(QNAddress::FAMILY_INET, 0x7F000001u, port);
}

VNetwork::~VNetwork() {
  if (g_current == this) g_current = nullptr;
  client.reset();
  server.reset();
  auth.reset();
  authReply.reset();
  simulator.reset();
  codec.reset();
  message.reset();
}

void VNetwork::LoadSettings(const QInfo* info) {
  auto getInt = [info](const char* key, int def) { return info ? info->GetInt(key, def) : def; };
  // Counts and times: a value out of range is refused with a warning naming
  // the key. Times are at most a week, in seconds or ms as their keys have them.
  constexpr int kWeek = 7 * 24 * 3600;
  auto getIntIn = [info](const char* key, int lo, int hi, int def) {
    return info ? info->GetIntInRange(key, lo, hi, def) : def;
  };
  enabled = getInt("multiplayer.enable", 0) != 0;
  qstring keyText;
  if (info) info->GetString("multiplayer.key", keyText, "");
  key = keyText.cstr() ? keyText.cstr() : "";
  port = getIntIn("multiplayer.port", 0, 65535, 25000);
  serverName = "";
  if (info) info->GetHost("multiplayer.server", serverName, "");
  flags &= HOSTING | CREATED;
  if (getInt("multiplayer.allow_remote", 0)) flags |= ALLOW_REMOTE;
  if (getInt("multiplayer.internet.public", 0)) {
    flags |= INTERNET_PUBLIC;
    if (info) info->GetString("multiplayer.internet.listserver", listServer, "0.0.0.0");
  }
  if (getInt("multiplayer.linear_interpolation", 0)) flags |= LINEAR_INTERPOLATION;
  expectedClients = getIntIn("multiplayer.expected_clients", 0, MAX_CLIENTS, 0);
  expectedClientsTimeout = getIntIn("multiplayer.expected_clients_timeout", 0, kWeek, 120);
  timeoutConnect = getIntIn("multiplayer.timeout_connect", 0, kWeek * 1000, 0);
  connectAttempts = getIntIn("multiplayer.connect_attempts", 0, 1000000, 0);
  timePerUpdate = getIntIn("multiplayer.time_per_update", 0, kWeek * 1000, 1000);
  audience = getInt("multiplayer.audience", 0) != 0;
  correctFactor = info ? info->GetFloat("multiplayer.lag.correct_factor", 1.0f) : 1.0f;
  devWaitForRemoteClient = getInt("dev.wait_for_remote_client", 0) != 0;
}

bool VNetwork::Create() {
  const char* name = GetServerName();
  if (std::strcmp(name, "localhost") == 0 || std::strcmp(name, "127.0.0.1") == 0) {
    server = std::make_unique<QNServer>();
    // Other machines reach the server only when the settings open it.
    const char* bind = (flags & ALLOW_REMOTE) ? nullptr : "127.0.0.1";
    if (!server->Create(port, MAX_CLIENTS, bind))
      qfatal(
          "VNetwork:Create(); can't create server on UDP port %d. Check firewall settings, or are you "
          "running "
          "Vorta twice?",
          port);
    flags |= HOSTING;
  }
  flags |= CREATED;
  if (!key.empty()) {
    auth = std::make_unique<VLinkAuth>("VNetwork", key.c_str());
    authReply = std::make_unique<QNMessage>();
    // A client hears nothing of the game until it proved the key (it takes
    // nothing from a server before the server proved it, and would give up
    // the connection over a car state sent to every client).
    if (server) server->HoldNewClients(true);
  }
  VLagCorrection::SetSettings(timePerUpdate, correctFactor);
  client = std::make_unique<QNClient>(1);
  if (simulator->IsEnabled()) client->SetSimulator(simulator.get());
  serverAddress.GetByName(name);
  serverAddress.SetPort(port);
  return true;
}

bool VNetwork::BeginConnect() {
  if (!client) return false;
  // Each attempt is a connection of its own: one that was made but never
  // became ready (the server's handshake or its object ids never came, a
  // host that went away without a word) is dropped first. Kept, the
  // attempt would only wait on it again, its handshake started over while
  // the server's was half done.
  if (client->IsConnected() && !IsReady()) client->Abort();
  if (auth) auth->ClientReset();
  attemptConnected = attemptKeyAsked = attemptAnswered = attemptNotProved = false;
  if (!client->Connect(GetServerName(), port, 1)) {
    qwarn("VNetwork::ConnectToServer(); can't output client connect request");
    return false;
  }
  return true;
}

bool VNetwork::IsReady() const {
  return client && client->IsConnected() && objectIdBase != 0;
}

bool VNetwork::ConnectToServer() {
  qdbg("VNetwork:ConnectToServer()\n");
  if (IsHost() && devWaitForRemoteClient) DevWaitForRemoteClient();
  qstring text;
  bool everConnected = false;
  connectFailure = CONNECT_OK;
  for (int attempt = 1;; attempt++) {
    ServerText(scene, "multiplayer.connecting", "Connecting to %s:%d", GetServerName(), port, text);
    Print(scene, "%s\n", text.cstr() ? text.cstr() : "");
    if (scene) scene->ShowLoadingText(text.cstr());
    if (!BeginConnect()) {
      if (scene) scene->ShowLoadingText("");
      connectFailure = NO_ANSWER;
      return false;
    }
    qdbg("VNetwork: waiting for connecting id response...\n");
    const uint64_t start = platform::MonotonicMs();
    bool ok = false;
    while (platform::MonotonicMs() - start < uint64_t(timeoutConnect > 0 ? timeoutConnect : 0)) {
      Handle();
      if (client->IsConnected()) attemptConnected = true;
      if (IsReady()) {
        Print(scene, "Connected (objectIDbatch=%d)\n", objectIdBase);
        ok = true;
        break;
      }
      // The key decides: another moment changes nothing (the server let
      // go of an answer it did not take, or asks for a key there is none of).
      if (attemptKeyAsked || attemptNotProved || (attemptAnswered && !client->IsConnected())) break;
      platform::SleepMs(1);
    }
    qdbg("VNetwork: out of loop, client connected: %d, id %d (objectIDbatch=%d)\n", IsConnected() ? 1 : 0,
         GetClientID(), objectIdBase);
    if (ok) {
      qdbg("VNetwork: succesfully connected to server.\n");
      if (scene) scene->ShowLoadingText("");
      connectFailure = CONNECT_OK;
      return true;
    }
    everConnected = everConnected || attemptConnected;
    connectFailure = attemptKeyAsked    ? KEY_ASKED
                     : attemptNotProved ? KEY_NOT_PROVED
                     : attemptAnswered  ? KEY_REFUSED
                     : attemptConnected ? (auth ? KEY_NOT_PROVED : NO_OBJECT_IDS)
                     : everConnected    ? NO_OBJECT_IDS
                                        : NO_ANSWER;
    if (connectFailure == KEY_ASKED || connectFailure == KEY_REFUSED) break;
    if (attempt >= connectAttempts) break;
    qdbg("VNetwork: connect attempt failed; be persistent (try %d/%d)\n", attempt, connectAttempts);
  }
  ServerText(scene, "multiplayer.could_not_connect", "Could not connect to %s:%d", GetServerName(), port,
             text);
  // The program goes on: the user sees why there is no game.
  Print(scene, "%s\n", text.cstr() ? text.cstr() : "");
  if (scene) {
    scene->ShowLoadingText(text.cstr());
    scene->ShowError(text.cstr());
  } else {
    qwarn("%s", text.cstr() ? text.cstr() : "");
  }
  return false;
}

uint64_t VNetwork::DevNow() const {
  return devClock.now ? devClock.now(devClock.user) : platform::MonotonicMs();
}

void VNetwork::DevSleep(int ms) {
  if (devClock.sleep)
    devClock.sleep(devClock.user, ms);
  else
    platform::SleepMs(ms);
}

void VNetwork::DevWaitForRemoteClient() {
  qinfo("Dev: Waiting for remote client to connect BEFORE localhost does! (%d seconds)", 5);
  auto clients = [this] { return server ? server->GetClientCount() : 0; };
  auto cars = [this] { return scene ? scene->GetCarCount() : 0; };
  char text[128];
  const uint64_t start = DevNow();
  while (DevNow() - start < uint64_t(DEV_WAIT_MS)) {
    Handle();
    if (clients() > 0 && cars() > 0) {
      qinfo("Found remote client that connected!\n");
      break;
    }
    std::snprintf(text, sizeof(text), "DevWaitForRemoteClient; clients=%d, cars=%d", clients(), cars());
    if (scene) scene->ShowLoadingText(text);
    // The loop polls; it need not spin.
    DevSleep(DEV_POLL_MS);
  }
  std::snprintf(text, sizeof(text), "DevWaitForRemoteClient DONE; clients=%d, cars=%d", clients(), cars());
  if (scene) scene->ShowLoadingText(text);
  DevSleep(DEV_DONE_SLEEP_MS);
  if (clients() == 0) qinfo("DevWaitForRemote didn't see any clients; giving up\n");
}

int32_t VNetwork::GetTime() const {
  const int32_t t = qnGetTime();
  return IsHost() ? t : int32_t(uint32_t(t) - uint32_t(serverOffset));
}

int VNetwork::GetClientID() const {
  if (client) return client->GetClientID();
  return localClientId;
}

bool VNetwork::IsConnected() const {
  return client && client->IsConnected();
}

void VNetwork::SetLocalRole(bool hosting, int clientId) {
  if (hosting)
    flags |= HOSTING;
  else
    flags &= ~HOSTING;
  localClientId = clientId;
}

void VNetwork::Handle() {
  if (!IsHost() && roundTripSwitch) codec->OutRoundTripRequest();
  for (;;) {
    QNMessage* m = server ? server->Receive() : nullptr;
    const bool fromServerSocket = m != nullptr;
    if (!m && client) {
      const bool wasConnected = client->IsConnected();
      m = client->Receive();
      if (m) serverHeardMs = platform::MonotonicMs();
      if (wasConnected && !client->IsConnected()) {
        Print(scene, "Server dropped connection.\n");
        qwarn("Server dropped connection; stopping game.\n");
        if (scene) scene->BreakGame();
      }
    }
    if (!m) break;
    // A challenge of the engine links' handshake that this machine has no
    // key to answer: the server asks for multiplayer.key.
    if (!fromServerSocket && !auth && m->GetLength() == 5 + VLinkAuth::NONCE) {
      m->Rewind(true);
      if (uint8_t(m->GetChar()) == VLinkAuth::CHALLENGE) {
        attemptKeyAsked = true;
        continue;
      }
    }
    // With a key the handshake comes first.
    if (auth && !(fromServerSocket ? AuthServerInput(m) : AuthClientInput(m))) continue;
    // The codec works on the shared message.
    message->MakeFrom(m->GetData(), m->GetLength());
    message->SetID(m->GetID());
    message->GetAddress()->Copy(*m->GetAddress());
    codec->Handle();
  }
  if (!IsHost()) {
    if (audience) {
      const int64_t now = int64_t(platform::MonotonicMs());
      if (now - lastTimeRequest > 10) {
        lastTimeRequest = now;
        codec->OutTimeRequest();
      }
    }
    if (client) client->Flush();
    return;
  }
  HandleServerEvents();
  if (server) server->Flush();
  if (client) client->Flush();
}

void VNetwork::HandleServerEvents() {
  QNEvent ev;
  while (server && server->events.Get(&ev)) {
    if (ev.type == QNEvent::DISCONNECT) {
      Print(scene, "Client %d disconnects.\n", ev.clientID);
      if (scene) {
        for (int i = scene->GetCarCount() - 1; i >= 0; i--) {
          VSceneCar* car = scene->GetCar(i);
          if (!car || car->clientId != ev.clientID) continue;
          Print(scene, "Remove car %s [index=%d]\n", car->GetFolderName(), i);
          // As the race announces a removal: the screens, then the clients.
          scene->AnnounceRemovalToScreens(car);
          codec->OutRemoveCar(car);
          ForgetCar(car);
          scene->RemoveCar(car);
        }
      }
      const bool taken = !auth || auth->IsClientAuthenticated(ev.clientID);
      if (auth) auth->ServerForget(ev.clientID);
      if (!RemoveClientInfo(ev.clientID) && taken)
        qwarn("VNetwork:Handle(); couldn't find clientInfo for id %d\n", ev.clientID);
    } else if (ev.type == QNEvent::CONNECT) {
      const int idx = server->FindClient(ev.clientID);
      Print(scene, "Client %d connects [%s].\n", ev.clientID,
            idx >= 0 ? server->GetClient(idx).address.ToString() : "<no_ip>");
      if (auth) {
        // The client proves the key first (the challenge); it is taken then.
        const uint32_t ip = idx >= 0 ? server->GetClient(idx).address.GetIP() : 0;
        const int peerPort = idx >= 0 ? server->GetClient(idx).address.GetPort() : 0;
        if (!auth->ServerConnect(ev.clientID, ip, authReply.get(), peerPort)) {
          server->DisconnectClient(ev.clientID);
          continue;
        }
        server->Send(authReply.get(), ev.clientID);
        continue;
      }
      WelcomeClient(ev.clientID);
    }
  }
  // Peers that never prove the key hold no slot.
  if (auth)
    for (int id : auth->ServerTakeOverdue()) server->DisconnectClient(id);
}

void VNetwork::WelcomeClient(int id) {
  if (server) server->HoldClient(id, false);
  if (!AddClientInfo(id)) {
    // No record: the client could not be looked after; it is sent away.
    qwarn("VNetwork:Handle(); couldn't add clientInfo for id %d\n", id);
    server->DisconnectClient(id);
    return;
  }
  const int first = codec->OutBatchID(id);
  if (first > 0) SetClientBatch(id, first, VMessage::BATCH_SIZE);
  if (welcomeListener) welcomeListener(id);
  codec->InRequestCars(id);
}

bool VNetwork::AuthServerInput(QNMessage* m) {
  const int id = m->GetID();
  const bool wasAuthed = auth->IsClientAuthenticated(id);
  bool answer = false;
  const VLinkAuth::Verdict v = auth->ServerInput(id, m, authReply.get(), &answer);
  if (v == VLinkAuth::REFUSED) {
    Print(scene, "Client %d refused: it did not prove multiplayer.key.\n", id);
    auth->ServerForget(id);
    server->DisconnectClient(id);
    return false;
  }
  if (v == VLinkAuth::TAKEN) {
    if (answer) server->Send(authReply.get(), id);
    if (!wasAuthed && auth->IsClientAuthenticated(id)) WelcomeClient(id);
    return false;
  }
  m->Rewind(true);
  return true;
}

bool VNetwork::AuthClientInput(QNMessage* m) {
  bool answer = false;
  const VLinkAuth::Verdict v = auth->ClientInput(m, authReply.get(), &answer);
  if (answer) {
    client->SendNow(authReply.get());
    attemptAnswered = true;
  }
  if (v == VLinkAuth::REFUSED) {
    attemptNotProved = true;
    Print(scene, "The server did not prove multiplayer.key; not connected.\n");
    client->Abort();
    return false;
  }
  if (v != VLinkAuth::PASS) return false;
  m->Rewind(true);
  return true;
}

bool VNetwork::DropClient(int id) {
  if (!server || !server->DropClient(id)) return false;
  Print(scene, "Client %d dropped.\n", id);
  HandleServerEvents();
  return true;
}

VNetwork::ClientInfo* VNetwork::AddClientInfo(int id) {
  if (ClientInfo* c = FindClientInfo(id)) return c;
  if (clientCount >= MAX_CLIENTS) {
    qwarn("VNetwork:AddClientInfo(); out of clients");
    return nullptr;
  }
  ClientInfo& c = clients[clientCount++];
  c = ClientInfo();
  c.id = id;
  return &c;
}

VNetwork::ClientInfo* VNetwork::FindClientInfo(int id) {
  if (id < 0) return nullptr;
  for (int i = 0; i < clientCount; i++)
    if (clients[i].id == id) return &clients[i];
  return nullptr;
}

bool VNetwork::RemoveClientInfo(int id) {
  for (int i = 0; i < clientCount; i++) {
    if (clients[i].id != id) continue;
    for (int j = i; j < clientCount - 1; j++) clients[j] = clients[j + 1];
    clients[--clientCount] = ClientInfo();
    return true;
  }
  return false;
}

void VNetwork::ResetClientInfo() {
  for (ClientInfo& c : clients) c = ClientInfo();
  clientCount = 0;
  objectIdBase = 0;
}

void VNetwork::OnSceneReset() {
  ResetClientInfo();
  // The scene deleted its cars: nothing may be looked up by their records.
  lag.clear();
  nextSend.clear();
  if (scene) scene->SceneWasReset();
}

bool VNetwork::SetClientBatch(int id, int first, int count) {
  ClientInfo* c = FindClientInfo(id);
  if (!c) return false;
  c->batchFirst = first;
  c->batchCount = count;
  return true;
}

void VNetwork::FormatServerText(const char* pattern, const char* server, int port, qstring& out) {
  std::string s;
  bool usedServer = false, usedPort = false;
  for (const char* p = pattern ? pattern : ""; *p; p++) {
    if (p[0] == '%' && p[1] == '%') {
      s += '%';
      p++;
    } else if (p[0] == '%' && p[1] == 's' && !usedServer) {
      s += server ? server : "";
      usedServer = true;
      p++;
    } else if (p[0] == '%' && p[1] == 'd' && !usedPort) {
      s += std::to_string(port);
      usedPort = true;
      p++;
    } else {
      s += *p;
    }
  }
  out = s.c_str();
}

void VNetwork::DbgPrintClients() {
  const int n = server ? server->GetClientCount() : 0;
  Print(scene, "%d clients:\n", n);
  for (int i = 0; i < n; i++)
    Print(scene, "Client %d: ID %d, addr %s\n", i, server->GetClient(i).id,
          server->GetClient(i).address.ToString());
  const int cars = scene ? scene->GetCarCount() : 0;
  Print(scene, "%d cars:\n", cars);
  for (int i = 0; i < cars; i++) Print(scene, "Car %d: client %d\n", i, scene->GetCar(i)->clientId);
}

bool VNetwork::NotifyRace() {
  qerr("VNetwork:NotifyRace() is obsolete");
  return false;
}

bool VNetwork::Disconnect() {
  if (client) client->Disconnect();
  return true;
}

void VNetwork::Send(VEvent* event) {
  if (!IsHost()) {
    qwarn("VNetwork:Send() called from client");
    return;
  }
  if (!event) return;
  message->Reset(true);
  message->SetReliable();
  message->AddChar(char(VMessage::RACE_EVENT));
  event->Pack(message.get());
  codec->SendToAll();
}

// --- Cars ---------------------------------------------------------------------------

VLagCorrection* VNetwork::GetLagCorrection(const VSceneCar* car) {
  if (!car) return nullptr;
  auto& slot = lag[car];
  if (!slot) slot = std::make_unique<VLagCorrection>();
  return slot.get();
}

void VNetwork::ForgetCar(const VSceneCar* car) {
  lag.erase(car);
  nextSend.erase(car);
}

void VNetwork::Step() {
  if (!scene) return;
  const int now = scene->GetSimTime();
  const int n = scene->GetCarCount();
  for (int i = 0; i < n; i++) {
    VSceneCar* car = scene->GetCar(i);
    if (!car) continue;
    if (car->flags & VSceneCar::FLAG_NETWORK) {
      scene->StepNetworkCar(car, GetLagCorrection(car), now, GetTime(), IsLinear());
      continue;
    }
    if (audience) continue;
    auto it = nextSend.find(car);
    if (it == nextSend.end()) it = nextSend.emplace(car, now).first;
    if (now >= it->second) {
      codec->OutCarState(car);
      it->second = now + timePerUpdate;
    }
  }
  codec->OutSharedVars();
  // What the physics worker's steps left for this thread.
  std::vector<PendingCollision> pending;
  {
    std::lock_guard<std::mutex> lock(g_collisionLock);
    pending.swap(g_collisions);
  }
  for (const PendingCollision& p : pending) {
    VSceneCar* a = scene->FindCarByObjectID(p.a);
    VSceneCar* b = scene->FindCarByObjectID(p.b);
    if (a && b) codec->OutCollision(a, b, p.restitution);
  }
}

void VNetwork::SetCurrent(VNetwork* n) {
  g_current = n;
  g_currentThread = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(g_collisionLock);
  g_collisions.clear();
}

VNetwork* VNetwork::GetCurrent() {
  return g_current;
}

namespace {

bool GridObjectIdBatch(int* start) {
  VNetwork* n = VNetwork::GetCurrent();
  if (!n || n->GetObjectIdBase() == 0) return false;
  *start = n->GetObjectIdBase();
  return true;
}

void GridRequestCar(const char* car, const char* driver, const char* id, const char* setup, int gridSlot,
                    int objectId) {
  VNetwork* n = VNetwork::GetCurrent();
  if (n && n->GetMessage()) n->GetMessage()->OutRequestNewCar(car, gridSlot, driver, id, objectId, setup);
}

void GridOutRemoveCar(VSceneCar* car) {
  VNetwork* n = VNetwork::GetCurrent();
  if (n && n->GetMessage() && n->IsHost()) n->GetMessage()->OutRemoveCar(car);
}

void GridScreensRemoveCar(VSceneCar* car) {
  AnnounceCarRemovalToScreens(car);
}

}  // namespace

void VNetwork::FillGridNetHooks(VGridNetHooks* hooks) {
  hooks->objectIdBatch = GridObjectIdBatch;
  hooks->requestCar = GridRequestCar;
  hooks->outRemoveCar = GridOutRemoveCar;
  hooks->multiviewRemoveCar = GridScreensRemoveCar;
}

namespace {

bool RaceIsHost() {
  VNetwork* n = VNetwork::GetCurrent();
  return n && n->IsHost();
}

bool RaceInMultiplayer() {
  return VNetwork::GetCurrent() != nullptr;
}

void RaceOutCommand(const char* command) {
  VNetwork* n = VNetwork::GetCurrent();
  if (n && n->IsHost() && n->GetMessage() && command) n->GetMessage()->OutCommand(command, true);
}

void RaceSendNextGrid(const int* objectIds, int count) {
  VNetwork* n = VNetwork::GetCurrent();
  if (n && n->IsHost() && n->GetMessage() && objectIds) n->GetMessage()->OutNextGrid(objectIds, count);
}

void StandingsSendCrossings(const int32_t* table, int count) {
  VNetwork* n = VNetwork::GetCurrent();
  if (!n || !n->IsHost() || !n->GetMessage() || !table) return;
  // The record is the whole table; a shorter one is not sent.
  if (count * int(sizeof(int32_t)) < VMessage::RACE_RECORD_SIZE) return;
  n->GetMessage()->OutRaceEnd(table);
}

}  // namespace

bool VNetwork::ClientsReady(VRace* race) {
  VNetScene* s = scene;
  const int expectedCars = race ? race->GetExpectedCars() : 0;
  int connected = 0;
  for (int i = 0; i < clientCount; i++) {
    const ClientInfo& c = clients[i];
    if (c.id < 0) continue;
    connected++;
    if (c.cars < expectedCars) {
      Print(s, "Not all cars loaded yet on client %d\n", c.id);
      return false;
    }
    if (!c.display) {
      Print(s, "Not ready to display (waiting on MV clients?) on client %d\n", c.id);
      return false;
    }
  }
  if (connected < expectedClients) {
    const int nowMs = vmgr && vmgr->GetTime() ? vmgr->GetTime()->GetRealTime() : 0;
    Print(s, "Waiting for clients (%d out of %d) - timeout %d/%d\n", connected, expectedClients, nowMs / 1000,
          expectedClientsTimeout);
    if (int64_t(nowMs) > int64_t(expectedClientsTimeout) * 1000) {
      qwarn("Not all clients connected yet; timeout, giving up, ending game");
      if (s) s->BreakGame();
    }
    return false;
  }
  return true;
}

namespace {

bool RaceClientsReady(VRace* race) {
  VNetwork* n = VNetwork::GetCurrent();
  return !n || n->ClientsReady(race);
}

}  // namespace

void VNetwork::FillRaceNetHooks(VRaceHooks* hooks) {
  hooks->isHost = RaceIsHost;
  hooks->inMultiplayer = RaceInMultiplayer;
  hooks->clientsReady = RaceClientsReady;
  hooks->outCommand = RaceOutCommand;
  hooks->sendNextGrid = RaceSendNextGrid;
}

void VNetwork::FillStandingsNetHooks(VStandingsHooks* hooks) {
  hooks->sendCrossings = StandingsSendCrossings;
}

bool VNetwork::CarCollision(VCar* a, VCar* b) {
  VNetwork* n = GetCurrent();
  if (!n || !n->GetMessage()) return false;
  if (n->IsHost()) {
    const QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
    const float restitution = info ? info->GetFloat("collision.restitution_network", 1.0f) : 1.0f;
    if (std::this_thread::get_id() == g_currentThread) {
      n->GetMessage()->OutCollision(a, b, restitution);
    } else {
      // The contact came from the physics worker: the session's next step
      // on its own thread sends it.
      std::lock_guard<std::mutex> lock(g_collisionLock);
      bool waiting = false;
      for (PendingCollision& p : g_collisions)
        if ((p.a == a->objectId && p.b == b->objectId) || (p.a == b->objectId && p.b == a->objectId)) {
          p.restitution = restitution;
          waiting = true;
        }
      if (!waiting) g_collisions.push_back({a->objectId, b->objectId, restitution});
    }
  }
  return true;
}

void VNetwork::FillSceneHooks(VSceneHooks* hooks) {
  hooks->outSharedVars = StepCurrent;
  hooks->resetNetwork = ResetCurrent;
}

void CommandMp(const VCommandCall& call) {
  VNetwork* n = VNetwork::GetCurrent();
  if (!n || !n->GetMessage()) return;
  n->GetMessage()->OutCommand(call.args, true);
}
