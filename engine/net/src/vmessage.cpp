// The multiplayer codec. Fields after the time stamp and the kind byte:
//
//   kind  name               sender   fields
//   0     request new car    client   str car; i32 0; u8 grid; str driver; str cid; i32 object; str setup
//   1     new car            server   u8 accepted; 1: str car; u8 owner; i32 object; u8 grid; str driver;
//                                     str cid; str setup; 0: str reason
//   4     car state          any      i32 object; 3f pos; 4f rot; 3f vel; 3f rotvel; per wheel 5f;
//                                     f engine rotvel; f throttle; f brakes; u8 flags; f torque; i32 raceflags
//   5     close connection   client   -
//   6     remove car         server   u8 grid
//   7     request cars       client   -
//   8     car placement      server   u8 grid; u8 unused; 3f pos; 3f vel; 3f rotvel; 4f rot
//   9     time request       client   i32 real time
//   10    time reply         server   i32 time of the request
//   11    race end           server   404-byte lap record
//   12    chat               any      i32 author; str text
//   13    console command    server   str line
//   14    collision velocity server   u8 grid; 3f velocity
//   15    next grid          server   i32 count; count x i32 object
//   16    client status      client   i32 cars; u8 all present
//   17    object-id batch    server   i32 count; i32 first; i32 race state
//   18    race event         server   VEvent::Pack
//   19    round-trip request client   i32 client time
//   20    round-trip result  server   i32 echoed; i32 server time; i32 client offset
//   21    round trip         server   i32 sim time; i32 real time
//   22    round-trip reply   client   the two of 21
//   23    shared variables   any      VScriptManager::WriteSharedVariables
#include <engine/net/vmessage.h>

#include <engine/net/vnetscene.h>
#include <engine/net/vnetwork.h>
#include <engine/session/vscenecar.h>
#include <tessel/qdebug.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kStringBuffer = VMessage::MAX_STRING + 1;

// The longest round trip taken as one; an answer later than this is stale.
constexpr int32_t kMaxRoundTripMs = 60000;

// The highest first id of a batch a server may hand out: a server counts
// ids from 1, ten per client, and the client adds its cars' numbers to the
// first, which must stay far from the int limit.
constexpr int32_t kMaxFirstObjectId = 1 << 30;

// Bytes left to read.
int Remaining(const QNMessage* m) {
  return m->GetLength() - m->GetReadIndex();
}

// n floats, or false (and nothing read) when the message ends first.
bool ReadFloats(QNMessage* m, float* f, int n) {
  return Remaining(m) >= 4 * n && m->GetFloats(f, n);
}

bool ReadVector(QNMessage* m, DVector3* v) {
  float f[3];
  if (!ReadFloats(m, f, 3)) return false;
  v->Set(f[0], f[1], f[2]);
  return true;
}

bool ReadQuaternion(QNMessage* m, DQuaternion* q) {
  float f[4];
  if (!ReadFloats(m, f, 4)) return false;
  q->Set(f[0], f[1], f[2], f[3]);
  return true;
}

bool AddVector(QNMessage* m, const DVector3& v) {
  const float f[3] = {v.x, v.y, v.z};
  return m->AddFloats(f, 3);
}

bool AddQuaternion(QNMessage* m, const DQuaternion& q) {
  const float f[4] = {q.w, q.x, q.y, q.z};
  return m->AddFloats(f, 4);
}

bool ReadByte(QNMessage* m, int* out) {
  if (Remaining(m) < 1) return false;
  *out = uint8_t(m->GetChar());
  return true;
}

bool ReadInt(QNMessage* m, int32_t* out) {
  if (Remaining(m) < 4) return false;
  *out = m->GetInt();
  return true;
}

// A string for the wire: longer than a receiver takes is refused.
bool AddWireString(QNMessage* m, const char* s) {
  if (!s) s = "";
  if (std::strlen(s) > size_t(VMessage::MAX_STRING)) {
    qwarn("VMsg: text of %zu bytes is longer than %d; not sent", std::strlen(s), VMessage::MAX_STRING);
    return false;
  }
  return m->AddString(s);
}

}  // namespace

VMessage::VMessage(VNetwork* network_, QNMessage* msg_) : network(network_), msg(msg_) {}

bool VMessage::IsHost() const {
  return network && network->IsHost();
}

void VMessage::Print(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  VNetScene* s = network ? network->GetScene() : nullptr;
  if (s)
    s->Print(buf);
  else
    qdbg("%s", buf);
}

bool VMessage::Begin(uint8_t kind, bool reliable) {
  if (!msg) return false;
  msg->Reset(true);
  if (reliable) msg->SetReliable();
  return msg->AddChar(char(kind));
}

// --- Strings and car states -----------------------------------------------------

bool VMessage::ReadString(QNMessage* m, char* buf) {
  buf[0] = 0;
  if (Remaining(m) < 2) return false;
  const int start = m->GetReadIndex();
  const uint8_t* d = m->GetData() + start;
  uint16_t len = uint16_t(d[0] | (d[1] << 8));
  if (m->IsSwapped()) len = uint16_t((len >> 8) | (len << 8));
  if (len > MAX_STRING || Remaining(m) < 2 + int(len)) return false;
  m->GetString(buf, kStringBuffer);
  return true;
}

bool VMessage::ReadCarState(QNMessage* m, int wheels, VNetCarState* out) {
  if (wheels < 0) wheels = 0;
  if (wheels > VNetCarState::MAX_WHEELS) wheels = VNetCarState::MAX_WHEELS;
  out->wheels = wheels;
  if (!ReadVector(m, &out->position) || !ReadQuaternion(m, &out->rotation) ||
      !ReadVector(m, &out->velocity) || !ReadVector(m, &out->rotVelocity))
    return false;
  for (int i = 0; i < wheels; i++) {
    float f[5];
    if (!ReadFloats(m, f, 5)) return false;
    VNetCarState::Wheel& w = out->wheel[i];
    w.height = f[0];
    w.steering = f[1];
    w.slipRatio = f[2];
    w.skidLong = f[3];
    w.skidLat = f[4];
  }
  float e[3];
  if (!ReadFloats(m, e, 3)) return false;
  out->engineRotV = e[0];
  out->throttle = e[1];
  out->brakes = e[2];
  int flags;
  if (!ReadByte(m, &flags)) return false;
  out->flags = uint8_t(flags);
  if (!ReadFloats(m, &out->engineTorque, 1)) return false;
  return ReadInt(m, &out->raceFlags);
}

bool VMessage::IsFinite(const VNetCarState& s) {
  auto fin = [](float f) { return std::isfinite(f); };
  auto vec = [&](const DVector3& v) { return fin(v.x) && fin(v.y) && fin(v.z); };
  if (!vec(s.position) || !vec(s.velocity) || !vec(s.rotVelocity) || !fin(s.rotation.w) ||
      !fin(s.rotation.x) || !fin(s.rotation.y) || !fin(s.rotation.z))
    return false;
  const int wheels = s.wheels < 0                          ? 0
                     : s.wheels > VNetCarState::MAX_WHEELS ? VNetCarState::MAX_WHEELS
                                                           : s.wheels;
  for (int i = 0; i < wheels; i++) {
    const VNetCarState::Wheel& w = s.wheel[i];
    if (!fin(w.height) || !fin(w.steering) || !fin(w.slipRatio) || !fin(w.skidLong) || !fin(w.skidLat))
      return false;
  }
  return fin(s.engineRotV) && fin(s.throttle) && fin(s.brakes) && fin(s.engineTorque);
}

bool VMessage::WriteCarState(QNMessage* m, const VNetCarState& s) {
  bool ok = m->AddInt(s.objectId) && AddVector(m, s.position) && AddQuaternion(m, s.rotation) &&
            AddVector(m, s.velocity) && AddVector(m, s.rotVelocity);
  const int wheels = s.wheels < 0                          ? 0
                     : s.wheels > VNetCarState::MAX_WHEELS ? VNetCarState::MAX_WHEELS
                                                           : s.wheels;
  for (int i = 0; ok && i < wheels; i++) {
    const VNetCarState::Wheel& w = s.wheel[i];
    const float f[5] = {w.height, w.steering, w.slipRatio, w.skidLong, w.skidLat};
    ok = m->AddFloats(f, 5);
  }
  const float e[3] = {s.engineRotV, s.throttle, s.brakes};
  return ok && m->AddFloats(e, 3) && m->AddChar(char(s.flags & 0xEF)) && m->AddFloat(s.engineTorque) &&
         m->AddInt(s.raceFlags);
}

// --- Sending ------------------------------------------------------------------------

void VMessage::SendToServer() {
  QNClient* c = network ? network->GetClient() : nullptr;
  if (c && msg) c->Send(msg);
}

void VMessage::SendTo(int clientId) {
  QNServer* s = network ? network->GetServer() : nullptr;
  if (s && msg) s->Send(msg, clientId);
}

void VMessage::SendToAll() {
  QNServer* s = network ? network->GetServer() : nullptr;
  if (s && msg) s->Send(msg, -1);
}

// --- Builders -----------------------------------------------------------------------

void VMessage::OutRequestNewCar(const char* car, int gridPosition, const char* driver, const char* customerId,
                                int objectId, const char* setup) {
  if (!driver || !*driver) driver = "ADriver";
  if (!Begin(REQUEST_NEW_CAR, true)) return;
  if (!AddWireString(msg, car) || !msg->AddInt(0) || !msg->AddChar(char(gridPosition)) ||
      !AddWireString(msg, driver) || !AddWireString(msg, customerId) || !msg->AddInt(objectId) ||
      !AddWireString(msg, setup))
    return;
  SendToServer();
}

void VMessage::OutNewCar(bool accepted, const char* car, int owner, int objectId, int gridPosition,
                         const char* driver, const char* customerId, const char* setup, const char* reason,
                         int toClient) {
  if (!customerId) customerId = "<playerID>";
  if (!setup) setup = "";
  if (!reason) reason = "<no_reason>";
  if (!Begin(NEW_CAR, true) || !msg->AddChar(accepted ? 1 : 0)) return;
  bool ok;
  if (accepted)
    ok = AddWireString(msg, car) && msg->AddChar(char(owner)) && msg->AddInt(objectId) &&
         msg->AddChar(char(gridPosition)) && AddWireString(msg, driver) && AddWireString(msg, customerId) &&
         AddWireString(msg, setup);
  else
    ok = AddWireString(msg, reason);
  if (!ok) return;
  if (toClient >= 0) {
    Print("OutNewCar: msg only to client %d [%s]\n", toClient, "");
    SendTo(toClient);
  } else {
    SendToAll();
  }
  if (IsHost() && accepted) {
    // The host makes the car itself, from the message just built.
    const int saved = sender;
    msg->Rewind(true);
    msg->GetChar();
    InNewCar();
    sender = saved;
  }
}

bool VMessage::OutCarState(const VSceneCar* car) {
  VNetScene* scene = network ? network->GetScene() : nullptr;
  if (!car || !scene || (car->flags & VSceneCar::FLAG_NETWORK)) return false;
  if (IsHost()) {
    QNServer* s = network->GetServer();
    if (!s || s->GetClientCount() <= 1) return false;
  }
  VNetCarState state;
  scene->GetCarState(car, &state);
  state.objectId = car->objectId;
  if (!Begin(CAR_STATE, false) || !WriteCarState(msg, state)) return false;
  SendToServer();
  return true;
}

void VMessage::OutCloseConnection() {
  if (Begin(CLOSE_CONNECTION, true)) SendToServer();
}

void VMessage::OutRequestCars() {
  if (Begin(REQUEST_CARS, true)) SendToServer();
}

void VMessage::OutRemoveCar(const VSceneCar* car) {
  VNetScene* scene = network ? network->GetScene() : nullptr;
  const int slot = scene ? scene->FindGridPositionOfCar(car) : -1;
  Print("OutRemoveCar car at gridPos %d\n", slot);
  if (slot < 0) return;
  if (Begin(REMOVE_CAR, true) && msg->AddChar(char(slot))) SendToAll();
}

void VMessage::OutTimeRequest() {
  VNetScene* scene = network ? network->GetScene() : nullptr;
  if (Begin(TIME_REQUEST, false) && msg->AddInt(scene ? scene->GetRealTime() : 0)) SendToServer();
}

void VMessage::OutRaceEnd(const void* record) {
  if (!record) return;
  if (Begin(RACE_END, true) && msg->AddChars(record, RACE_RECORD_SIZE)) SendToAll();
}

void VMessage::OutChat(const char* text) {
  const int me = network ? network->GetClientID() : 0;
  if (!Begin(CHAT, true) || !msg->AddInt(me) || !AddWireString(msg, text)) return;
  if (IsHost()) {
    if (QNServer* s = network->GetServer()) s->SendToAllBut(msg, me);
  } else {
    SendToServer();
  }
}

void VMessage::OutCommand(const char* command, bool reliable) {
  if (Begin(COMMAND, reliable) && AddWireString(msg, command)) SendToAll();
}

void VMessage::OutCollision(const VSceneCar* a, const VSceneCar* b, float restitution) {
  VNetScene* scene = network ? network->GetScene() : nullptr;
  if (!a || !b || !scene) return;
  const DVector3 dp = b->position - a->position;
  const DVector3 dv = b->velocity - a->velocity;
  if (dp.Dot(dv) > 0) return;  // moving apart
  auto send = [&](const VSceneCar* car, const DVector3& v) {
    const int slot = scene->FindGridPositionOfCar(car);
    if (slot < 0 || !Begin(COLLISION, true) || !msg->AddChar(char(slot)) || !AddVector(msg, v)) return;
    SendTo(car->clientId);
  };
  send(a, b->velocity * restitution);
  send(b, a->velocity * restitution);
}

void VMessage::OutNextGrid(const int* objectIds, int count) {
  Print("OutNextGrid()\n");
  if (count < 0) count = 0;
  if (count > MAX_NEXT_GRID) count = MAX_NEXT_GRID;
  for (int i = 0; i < count && i < 6; i++) Print("  ong: %d=obj %d\n", i, objectIds[i]);
  if (!Begin(NEXT_GRID, true) || !msg->AddInt(count)) return;
  for (int i = 0; i < count; i++)
    if (!msg->AddInt(objectIds[i])) return;
  SendToAll();
}

void VMessage::OutClientStatus() {
  VNetScene* scene = network ? network->GetScene() : nullptr;
  const int cars = scene ? scene->GetCarCount() : 0;
  const bool present = scene ? scene->AllCarsPresent() : true;
  if (Begin(CLIENT_STATUS, true) && msg->AddInt(cars) && msg->AddChar(present ? 1 : 0)) SendToServer();
}

int VMessage::OutBatchID(int clientId) {
  QNServer* s = network ? network->GetServer() : nullptr;
  if (!s) return 0;
  const int first = s->NextObjectID();
  for (int i = 1; i < BATCH_SIZE; i++) s->NextObjectID();
  Print("OutBatchID for client %d [%d objID's from %d]\n", clientId, BATCH_SIZE, first);
  VNetScene* scene = network->GetScene();
  if (!Begin(BATCH_ID, true) || !msg->AddInt(BATCH_SIZE) || !msg->AddInt(first) ||
      !msg->AddInt(scene ? scene->GetRaceState() : 0))
    return 0;
  SendTo(clientId);
  return first;
}

void VMessage::OutRoundTripRequest() {
  if (Begin(ROUND_TRIP_REQUEST, false) && msg->AddInt(qnGetTime())) SendToServer();
}

void VMessage::OutRoundTrip() {
  VNetScene* scene = network ? network->GetScene() : nullptr;
  if (!scene) return;
  if (Begin(ROUND_TRIP, false) && msg->AddInt(scene->GetSimTime()) && msg->AddInt(scene->GetRealTime()))
    SendToAll();
}

bool VMessage::OutSharedVars() {
  VNetScene* scene = network ? network->GetScene() : nullptr;
  if (!scene || !Begin(SHARED_VARS, true)) return false;
  const int before = msg->GetLength();
  if (!scene->WriteSharedVariables(msg) || msg->GetLength() == before) return false;
  if (IsHost())
    SendToAll();
  else
    SendToServer();
  return true;
}

// --- Dispatch -------------------------------------------------------------------------

void VMessage::Handle() {
  VNetScene* scene = network ? network->GetScene() : nullptr;
  if (!msg || !scene || !scene->HasTrack()) return;
  if (msg->GetLength() < 5) return;
  msg->Rewind(true);
  const int kind = uint8_t(msg->GetChar());
  if (IsHost()) {
    if (msg->GetID() == -1) {
      Print("Message %d ignored; client %s is not connected\n", kind, msg->GetAddress()->ToString());
      return;
    }
    sender = msg->GetID();
  } else {
    sender = SERVER_ID;
  }
  if (IsHost() && !FromServer()) {
    // What clients send to the server.
    switch (kind) {
      case REQUEST_NEW_CAR:
        return InRequestNewCar();
      case CLOSE_CONNECTION:
        return InCloseConnection();
      case REQUEST_CARS:
        return InRequestCars(sender);
      case TIME_REQUEST:
        return InTimeRequest();
      case CLIENT_STATUS:
        return InClientStatus();
      case ROUND_TRIP_REQUEST:
        return InRoundTripRequest();
      case ROUND_TRIP_REPLY:
        return InRoundTripReply();
      default:
        break;
    }
  }
  switch (kind) {
    case CAR_STATE:
      return InCarState();
    case CHAT:
      return InChat();
    case SHARED_VARS:
      return InSharedVars();
    default:
      break;
  }
  // What only the server sends.
  if (!FromServer()) return;
  switch (kind) {
    case NEW_CAR:
      return InNewCar();
    case REMOVE_CAR:
      return InRemoveCar();
    case CAR_PLACEMENT:
      return InCarPlacement();
    case TIME_REPLY:
      return InTimeReply();
    case COMMAND:
      return InCommand();
    case COLLISION:
      return InCollision();
    case NEXT_GRID:
      return InNextGrid();
    case BATCH_ID:
      return InBatchID();
    case ROUND_TRIP_RESULT:
      return InRoundTripResult();
    case ROUND_TRIP:
      return InRoundTrip();
    default:
      break;
  }
}

// --- Server handlers --------------------------------------------------------------------

void VMessage::InRequestNewCar() {
  VNetScene* scene = network->GetScene();
  char car[kStringBuffer], driver[kStringBuffer], cid[kStringBuffer], setup[kStringBuffer];
  int32_t unused = 0, objectId = 0;
  int requested = 0;
  if (!ReadString(msg, car) || !ReadInt(msg, &unused) || !ReadByte(msg, &requested) ||
      !ReadString(msg, driver) || !ReadString(msg, cid) || !ReadInt(msg, &objectId) ||
      !ReadString(msg, setup)) {
    qwarn("VMessage:InRequestNewCar(); malformed request from client %d", sender);
    return;
  }
  Print("InReqNW: %s [%d] on gridPos %d\n", car, objectId, requested);
  const int requester = sender;
  auto deny = [&](const char* reason) {
    qinfo("VMessage:InRequestNewCar(); deny car (%s)", reason);
    OutNewCar(false, car, requester, objectId, 0, driver, cid, setup, reason, requester);
  };
  const VNetwork::ClientInfo* client = requester >= 0 ? network->FindClientInfo(requester) : nullptr;
  if (!client) return deny("Client is not known at server");
  // A car's object id comes from its machine's batch: no client names
  // (or takes over) an id the server handed another.
  if (!client->OwnsObjectID(objectId)) return deny("Object id is not from the client's batch.");
  // The folder and set-up become paths on every machine: only an
  // installed car's plain name, and a plain set-up name.
  if (!scene->IsInstalledCar(car)) return deny("Unknown car.");
  for (const char* p = setup; *p; p++) {
    const char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == ' ' || (c == '.' && p != setup);
    if (!plain) return deny("Bad setup name.");
  }
  scene->DumpGrid("InRequestNewCar");
  int slot = scene->FindGridPositionByObjectID(objectId);
  if (slot >= 0) {
    // The same request again: the car keeps its place. Only its owner may
    // ask again.
    VSceneCar* existing = scene->GetCarAtGridPosition(slot);
    if (existing && existing->clientId != requester) return deny("Object id in use.");
    Print("This car request was already seen.\n");
  } else {
    if (const char* why = scene->NewCarRefusal()) return deny(why);
    const int count = scene->GetTrackGridCount();
    if (count > 0 && requested >= count) {
      qwarn("Gridpos %d larger than track gridpos count (%d); capping", requested, count);
      requested = count - 1;
    }
    slot = scene->FindEmptyGridPosition(requested);
    Print("Gridpos: %d requested, %d assigned.\n", requested, slot);
    if (slot < 0) return deny("No more space on the grid.");
    if (slot >= count) return deny("Not enough grid positions defined in track to place car.");
    scene->ReserveGridPosition(slot, objectId);
    scene->DumpGrid("InRequestNewCar reserve");
  }
  OutNewCar(true, car, requester, objectId, slot, driver, cid, setup, nullptr);
}

void VMessage::InCloseConnection() {
  Print("VMessage:InCloseConnection() NYI\n");
  qwarn("VMessage:InCloseConnection() NYI");
}

void VMessage::InRequestCars(int clientId) {
  VNetScene* scene = network ? network->GetScene() : nullptr;
  if (!scene) return;
  const int n = scene->GetCarCount();
  Print("VMsg:InRequestCars(); sending %d cars to clientID %d\n", n, clientId);
  for (int i = 0; i < n; i++) {
    VSceneCar* car = scene->GetCar(i);
    if (!car) continue;
    if (car->clientId == -1) {
      qwarn("VMessage:InRequestCars() BUG; car %d has no client", i);
      continue;
    }
    if (car->clientId == clientId) continue;
    const qstring folder = car->GetFolderName();
    const qstring driver = scene->GetDriverName(car);
    const qstring cid = scene->GetCustomerId(car);
    OutNewCar(true, folder.cstr(), car->clientId, car->objectId, scene->FindGridPositionOfCar(car),
              driver.cstr(), cid.cstr(), "", nullptr, clientId);
  }
}

void VMessage::InTimeRequest() {
  int32_t t = 0;
  if (!ReadInt(msg, &t)) return;
  // The reply goes back to the machine that asked.
  if (Begin(TIME_REPLY, false) && msg->AddInt(t)) SendTo(sender);
}

void VMessage::InClientStatus() {
  int32_t cars = 0;
  int present = 0;
  if (!ReadInt(msg, &cars) || !ReadByte(msg, &present)) return;
  Print("VMsg:InClientStatus (cars=%d) (display=%s)\n", cars, present ? "yes" : "no");
  if (VNetwork::ClientInfo* c = network->FindClientInfo(sender)) {
    c->cars = cars;
    c->display = present != 0;
  }
}

void VMessage::InRoundTripRequest() {
  int32_t echoed = 0;
  if (!ReadInt(msg, &echoed)) return;
  // The client's newest time (requests may arrive late or in any order).
  if (VNetwork::ClientInfo* c = network->FindClientInfo(sender))
    if (!c->timed || int32_t(uint32_t(echoed) - uint32_t(c->clientTime)) > 0) {
      c->timed = true;
      c->clientTime = echoed;
    }
  int32_t offset = 0;
  if (QNServer* s = network->GetServer()) {
    const int idx = s->FindClient(sender);
    if (idx >= 0) offset = s->GetClient(idx).offset;
  }
  if (Begin(ROUND_TRIP_RESULT, false) && msg->AddInt(echoed) && msg->AddInt(network->GetTime()) &&
      msg->AddInt(offset))
    SendTo(sender);
}

void VMessage::InRoundTripReply() {
  int32_t simTime = 0, realTime = 0;
  if (!ReadInt(msg, &simTime) || !ReadInt(msg, &realTime)) return;
  // Clock values of peers wrap: their difference is taken as the clocks do.
  qdbg("InRoundTripReply: client %d, roundtrip %d ms\n", sender,
       int32_t(uint32_t(network->GetScene()->GetSimTime()) - uint32_t(simTime)));
}

// --- Client handlers --------------------------------------------------------------------

void VMessage::InNewCar() {
  VNetScene* scene = network->GetScene();
  int accepted = 0;
  if (!ReadByte(msg, &accepted)) return;
  if (!accepted) {
    char reason[kStringBuffer];
    if (!ReadString(msg, reason)) return;
    Print("Car rejected: %s\n", reason);
    scene->CarRefused(reason);
    return;
  }
  char car[kStringBuffer], driver[kStringBuffer], cid[kStringBuffer], setup[kStringBuffer];
  int owner = 0, slot = 0;
  int32_t objectId = 0;
  if (!ReadString(msg, car) || !ReadByte(msg, &owner) || !ReadInt(msg, &objectId) || !ReadByte(msg, &slot) ||
      !ReadString(msg, driver) || !ReadString(msg, cid) || !ReadString(msg, setup))
    return;
  if (scene->GetCarAtGridPosition(slot)) return;
  if (!scene->IsInstalledCar(car)) {
    Print("Can't load car '%s'; not installed\n", car);
    return;
  }
  VNetScene::CarRole role;
  if (scene->IsAudience() || owner != network->GetClientID()) {
    role = VNetScene::CAR_NETWORK;
    Print("This is a NETWORK car\n");
  } else if (scene->CountGridPositionsOfClient(owner) > 0) {
    if (scene->IsPaceCarEnabled()) {
      role = VNetScene::CAR_LOCAL_PACE;
      Print("This is a local PACE/AI car\n");
    } else {
      role = VNetScene::CAR_LOCAL_AI;
      Print("This is a local AI car\n");
    }
  } else {
    role = VNetScene::CAR_LOCAL_PLAYER;
    Print("This is a local player car\n");
  }
  VNetNewCar info;
  info.folder = car;
  info.owner = owner;
  info.objectId = objectId;
  info.gridPosition = slot;
  info.driver = driver;
  info.customerId = cid;
  info.setup = setup;
  // A car that does not load here is left out on this machine; the game
  // goes on (the scene reports it).
  VSceneCar* made = scene->CreateCar(info, role);
  if (!made) return;
  // dbg_car.start_ai: a car driven here goes to the computer driver, except
  // where cars are only watched (an audience or a multi-screen slave).
  if (role != VNetScene::CAR_NETWORK && scene->IsStartAIEnabled() && !scene->IsAudience() &&
      !scene->IsMultiviewSlave())
    scene->StartAI(made);
  // The local player's car gets the scene's ghost car when there is none.
  std::string ghostFolder;
  bool ghost = false;
  if (role == VNetScene::CAR_LOCAL_PLAYER && scene->IsGhostEnabled() && !scene->HasGhostCar()) {
    ghostFolder = std::string(car) + "_ghost";
    VNetNewCar g = info;
    g.folder = ghostFolder.c_str();
    g.ghost = true;
    ghost = scene->CreateGhostCar(g);
    if (!ghost) Print("Can't load ghost car '%s'\n", ghostFolder.c_str());
  }
  OutClientStatus();
  scene->AnnounceToScreens(info);
  if (ghost) {
    VNetNewCar g = info;
    g.folder = ghostFolder.c_str();
    g.ghost = true;
    scene->AnnounceToScreens(g);
  }
  scene->RunCommandFile("oncar");
  if (network->IsInternetPublic()) {
    Print("Notifying list server (%s) of car.\n", network->GetListServer());
    const bool sent = scene->NotifyListServer(network->GetListServer(), scene->GetCarCount());
    Print("Notification result: %d\n", sent ? 1 : 0);
  }
  scene->LoadStateOnJoin();
}

void VMessage::InCarState() {
  VNetScene* scene = network->GetScene();
  int32_t objectId = 0;
  if (!ReadInt(msg, &objectId)) return;
  VSceneCar* car = scene->FindCarByObjectID(objectId);
  if (!car) return;
  const bool fromClient = IsHost() && !FromServer();
  // Only the machine that drives a car tells where it is.
  if (fromClient && car->clientId != sender) return;
  // The whole state is read and checked before it is forwarded or applied:
  // a damaged or non-finite one goes nowhere.
  VNetCarState state;
  state.objectId = objectId;
  if (!ReadCarState(msg, scene->GetWheelCount(car), &state)) return;
  if (!IsFinite(state)) {
    if (nonFiniteReported.insert(sender).second)
      qwarn("VMessage: client %d sent a car state that is not finite (car %d); refused", sender, objectId);
    return;
  }
  if (fromClient) {
    int32_t offset = 0;
    if (QNServer* s = network->GetServer()) {
      const int idx = s->FindClient(sender);
      if (idx >= 0) offset = s->GetClient(idx).offset;
      // The client's clock and its offset come from the peer: they wrap.
      msg->SetTime(int32_t(uint32_t(msg->GetTime()) - uint32_t(offset)));
      s->Forward(msg, sender, network->GetClientID());
    }
  }
  if (car->clientId == network->GetClientID() && !scene->IsAudience()) return;  // our own
  const int32_t time = msg->GetTime();
  scene->ApplyCarState(car, state, time, network->GetLagCorrection(car), network->GetTime(),
                       network->IsLinear());
}

void VMessage::InRemoveCar() {
  VNetScene* scene = network->GetScene();
  int slot = 0;
  if (!ReadByte(msg, &slot)) return;
  VSceneCar* car = scene->GetCarAtGridPosition(slot);
  if (!car) return;
  Print("Car %s removed from server\n", car->GetFolderName());
  network->ForgetCar(car);
  scene->RemoveCar(car);
}

void VMessage::InCarPlacement() {
  VNetScene* scene = network->GetScene();
  int slot = 0, unused = 0;
  DVector3 pos, vel, rotVel;
  DQuaternion rot;
  if (!ReadByte(msg, &slot) || !ReadByte(msg, &unused) || !ReadVector(msg, &pos) || !ReadVector(msg, &vel) ||
      !ReadVector(msg, &rotVel) || !ReadQuaternion(msg, &rot))
    return;
  // As the protocol always did: the car on the first grid position.
  if (VSceneCar* car = scene->GetCarAtGridPosition(0)) scene->PlaceCar(car, pos, vel, rotVel, rot);
}

void VMessage::InTimeReply() {
  int32_t t = 0;
  ReadInt(msg, &t);
}

void VMessage::InChat() {
  VNetScene* scene = network->GetScene();
  int32_t claimed = 0;
  char text[kStringBuffer];
  if (!ReadInt(msg, &claimed) || !ReadString(msg, text)) return;
  // On the host the sender is known; elsewhere the server named it.
  const int author = IsHost() ? sender : claimed;
  const char* name = "<unknown_driver>";
  for (int i = 0; i < scene->GetCarCount(); i++) {
    const VSceneCar* car = scene->GetCar(i);
    if (car && car->clientId == author) {
      name = scene->GetDriverName(car);
      break;
    }
  }
  if (!IsHost()) {
    Print("%s says: %s\n", name, text);
    return;
  }
  if (author == network->GetClientID() || author == SERVER_ID) return;
  Print("%s says: %s\n", name, text);
  // Passed on with the true author.
  if (!Begin(CHAT, true) || !msg->AddInt(author) || !AddWireString(msg, text)) return;
  if (QNServer* s = network->GetServer()) {
    for (int i = 0; i < s->GetClientCount(); i++) {
      const int id = s->GetClient(i).id;
      if (id != author && id != network->GetClientID()) s->Send(msg, id);
    }
  }
}

void VMessage::InCommand() {
  char line[kStringBuffer];
  if (!ReadString(msg, line)) return;
  network->GetScene()->ExecNetworkCommand(line);
}

void VMessage::InCollision() {
  VNetScene* scene = network->GetScene();
  int slot = 0;
  DVector3 v;
  if (!ReadByte(msg, &slot) || !ReadVector(msg, &v)) return;
  if (VSceneCar* car = scene->GetCarAtGridPosition(slot)) scene->SetCarVelocity(car, v);
}

void VMessage::InNextGrid() {
  VNetScene* scene = network->GetScene();
  int32_t count = 0;
  if (!ReadInt(msg, &count)) return;
  Print("InNextGrid()\n");
  int ids[MAX_NEXT_GRID] = {};
  int n = 0;
  if (count < 0) count = 0;
  while (n < count && n < MAX_NEXT_GRID && Remaining(msg) >= 4) ids[n] = msg->GetInt(), n++;
  const bool store = !IsHost();
  if (store) {
    Print("clt, so store grid\n");
    if (n < 6)
      for (int i = 0; i < n; i++) Print("InNextGrid: %d=obj %d\n", i, ids[i]);
  }
  scene->SetNextGrid(ids, n, store);
}

void VMessage::InBatchID() {
  int32_t count = 0, first = 0, state = 0;
  if (!ReadInt(msg, &count) || !ReadInt(msg, &first) || !ReadInt(msg, &state)) return;
  network->GetScene()->SetRaceState(state);
  if (first < 1 || first > kMaxFirstObjectId) {
    qwarn("VMessage:InBatchID(); the server's first object id %d is out of range (1 to %d); no batch", first,
          kMaxFirstObjectId);
    return;
  }
  Print("InBatchID(); base ID=%d\n", first);
  network->SetObjectIdBase(first);
}

void VMessage::InRoundTripResult() {
  int32_t echoed = 0, serverTime = 0, offset = 0;
  if (!ReadInt(msg, &echoed) || !ReadInt(msg, &serverTime) || !ReadInt(msg, &offset)) return;
  network->SetServerOffset(offset);
  // The echoed time is the peer's word: a sample from the future or older
  // than any real answer is not a round trip and leaves the estimate alone.
  const int32_t sample = int32_t(uint32_t(qnGetTime()) - uint32_t(echoed));
  if (sample < 0 || sample > kMaxRoundTripMs) return;
  const int64_t r = network->GetRoundTripTime();
  network->SetRoundTripTime(int32_t(sample + (r - sample) / 2));
}

void VMessage::InRoundTrip() {
  int32_t simTime = 0, realTime = 0;
  if (!ReadInt(msg, &simTime) || !ReadInt(msg, &realTime)) return;
  network->SetServerSimTime(simTime);
  if (Begin(ROUND_TRIP_REPLY, false) && msg->AddInt(simTime) && msg->AddInt(realTime)) SendToServer();
}

void VMessage::InSharedVars() {
  if (IsHost() && FromServer()) return;  // our own, back from the server
  network->GetScene()->ReadSharedVariables(msg, IsHost());
}
