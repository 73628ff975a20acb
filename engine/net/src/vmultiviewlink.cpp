/*
 * Links a master program to slave screens over the network, so that slaves can draw the race the
 * master runs. Create() reads the settings and makes this object either server or client. The
 * master packs frames, cars, particles and race settings into messages that begin with a kind
 * byte, and sends them to slaves that have passed the key handshake. A slave takes messages with
 * Receive() and unpacks them with the static Read functions. Slaves send back requests, readiness
 * and shared variables, which HandleServerInput() sorts. The senders share one message buffer, so
 * each must finish with it before the next begins.
 */
#include <engine/net/vmultiviewlink.h>

#include <engine/net/vlinkauth.h>
#include <engine/vehicle/vcar.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>
#include <world/worldparticleemitter.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kMvPi = 3.14159265358979f;
// Bytes of the tail of STATE: the ghost's frame and lightning and fade.
constexpr int kGhostBytes = 4 + 4 + 12 + 16 + 16 + 4;
// The lightning and fade floats that end a STATE message. ReadState() tells whether a ghost is
// present from the byte count alone: 56 + 8 = 64 bytes left means ghost, 8 means none. A field
// added to either part must be added to its constant too.
constexpr int kTailBytes = 8;

// Bytes not yet read. The Read helpers below compare against this before they take anything, so a
// message that ends early gives false instead of reading on.
int Left(const QNMessage* m) {
  return m->GetLength() - m->GetReadIndex();
}

bool ReadF(QNMessage* m, float* f, int n) {
  return Left(m) >= 4 * n && m->GetFloats(f, n);
}

bool ReadV(QNMessage* m, DVector3* v) {
  float f[3];
  if (!ReadF(m, f, 3)) return false;
  v->Set(f[0], f[1], f[2]);
  return true;
}

bool ReadI(QNMessage* m, int32_t* v) {
  if (Left(m) < 4) return false;
  *v = m->GetInt();
  return true;
}

// Goes through uint8_t so that byte 200 gives 200 and not a negative number where char is signed.
bool ReadB(QNMessage* m, int* v) {
  if (Left(m) < 1) return false;
  *v = uint8_t(m->GetChar());
  return true;
}

// A string of at most 255 bytes, whole.
bool ReadS(QNMessage* m, std::string* out) {
  if (Left(m) < 2) return false;
  char buf[VMultiviewLink::MAX_STRING + 2];
  const int start = m->GetReadIndex();
  // Looks at the length prefix, low byte first, without moving the read position. The string is
  // taken only when it is within MAX_STRING and all its bytes have arrived; a prefix of 5 needs at
  // least 7 bytes left.
  const uint8_t* d = m->GetData() + start;
  const int len = d[0] | (d[1] << 8);
  if (len > VMultiviewLink::MAX_STRING || Left(m) < 2 + len) return false;
  m->GetString(buf, sizeof(buf));
  out->assign(buf, size_t(len));
  return true;
}

// Null is sent as an empty string. A text over the limit adds nothing and returns false, because
// ReadS() at the other end would reject it.
bool AddS(QNMessage* m, const char* s) {
  if (!s) s = "";
  if (std::strlen(s) > size_t(VMultiviewLink::MAX_STRING)) {
    qwarn("VMV: text of %zu bytes is longer than %d; not sent", std::strlen(s), VMultiviewLink::MAX_STRING);
    return false;
  }
  return m->AddString(s);
}

bool AddV(QNMessage* m, const DVector3& v) {
  const float f[3] = {v.x, v.y, v.z};
  return m->AddFloats(f, 3);
}

// Size of one car as PackCar() writes it, which PackState() uses to divide cars over messages.
// Each wheel costs 13 bytes: three floats and one steering byte. A car with 4 wheels takes 44 + 52
// + 1 = 97 bytes. Keep this, PackCar() and ReadCar() in step.
int CarBytes(const VMultiviewCar& c) {
  const int w = c.wheels < 0                           ? 0
                : c.wheels > VMultiviewCar::MAX_WHEELS ? VMultiviewCar::MAX_WHEELS
                                                       : c.wheels;
  return 4 + 12 + 16 + 12 + 13 * w + 1;
}

// Writes each wheel quantity as a block for all wheels, not wheel by wheel. The wheel count itself
// is not sent, so the reader has to find the same number from the object id, or every later field
// is read from the wrong place.
bool PackCar(QNMessage* m, const VMultiviewCar& c) {
  const int w = c.wheels < 0                           ? 0
                : c.wheels > VMultiviewCar::MAX_WHEELS ? VMultiviewCar::MAX_WHEELS
                                                       : c.wheels;
  const float rot[4] = {c.rotation.w, c.rotation.x, c.rotation.y, c.rotation.z};
  bool ok = m->AddInt(c.objectId) && AddV(m, c.position) && m->AddFloats(rot, 4) && AddV(m, c.velocity);
  if (w > 0) ok = ok && m->AddFloats(c.rolling, w);
  for (int i = 0; i < w && ok; i++) ok = m->AddChar(char(VMultiviewLink::SteeringToByte(c.steering[i])));
  if (w > 0) ok = ok && m->AddFloats(c.rotV, w);
  ok = ok && m->AddChar(char(c.flags));
  if (w > 0) ok = ok && m->AddFloats(c.height, w);
  return ok;
}

// The id comes first because it is what the callback needs to give the wheel count; without a
// callback, 4 is assumed. The count is clamped to the array size, as in PackCar(), so both ends
// agree on it.
bool ReadCar(QNMessage* m, const VMultiviewLink::WheelCount& wheels, VMultiviewCar* c) {
  if (!ReadI(m, &c->objectId)) return false;
  int w = wheels ? wheels(c->objectId) : 4;
  if (w < 0) w = 0;
  if (w > VMultiviewCar::MAX_WHEELS) w = VMultiviewCar::MAX_WHEELS;
  c->wheels = w;
  float rot[4];
  if (!ReadV(m, &c->position) || !ReadF(m, rot, 4) || !ReadV(m, &c->velocity)) return false;
  c->rotation.Set(rot[0], rot[1], rot[2], rot[3]);
  if (w > 0 && !ReadF(m, c->rolling, w)) return false;
  for (int i = 0; i < w; i++) {
    int b;
    if (!ReadB(m, &b)) return false;
    c->steering[i] = VMultiviewLink::SteeringFromByte(uint8_t(b));
  }
  if (w > 0 && !ReadF(m, c->rotV, w)) return false;
  int flags;
  if (!ReadB(m, &flags)) return false;
  c->flags = uint8_t(flags);
  return w == 0 || ReadF(m, c->height, w);
}

bool IsPlainName(const char* s) {
  return s && *s && VCar::IsPlainName(s);
}

// Used when ApplyRaceSettings() gets no check of its own. The name is tested before it is joined
// into a path; null and empty names give false without touching the disk.
bool DefaultIsCar(const char* name) {
  return IsPlainName(name) && QFileExists((std::string("data/cars/") + name + "/car.ini").c_str());
}

bool DefaultIsTrack(const char* name) {
  return IsPlainName(name) && QIsDirectory((std::string("data/tracks/") + name).c_str());
}

}  // namespace

// The order is part of the message format: values travel without their keys and are matched by
// position. ApplyRaceSettings() also relies on index 0 being the car, 1 the track and 2 the AI
// car. Both ends need the same list.
const char* const VMultiviewLink::kRaceSettingKeys[RACE_SETTING_COUNT] = {"race.car",
                                                                          "race.track",
                                                                          "race.ai_car",
                                                                          "race.event_type",
                                                                          "race.competition",
                                                                          "race.competition_id",
                                                                          "race.racing_class",
                                                                          "race.ranking",
                                                                          "race.laps",
                                                                          "race.max_time_race",
                                                                          "race.qualify_laps",
                                                                          "race.qualify_time",
                                                                          "race.qualify_ranking",
                                                                          "race.expected_cars",
                                                                          "fx.sun.time_of_day",
                                                                          "fx.sun.fast_time_factor",
                                                                          "fx.sun.auto_time_of_day",
                                                                          "fx.sun.day_night_ramp"};

// The scene may be null: the methods here test for it before use, and then print nothing and
// report zero cars.
VMultiviewLink::VMultiviewLink(VMultiviewScene* scene_) : scene(scene_) {
  qnInit();
  message = std::make_unique<QNMessage>();
  reply = std::make_unique<QNMessage>();
  masterHost = "localhost";
}

VMultiviewLink::~VMultiviewLink() {
  Destroy();
}

// Leaves the link ready for another Create(), which only looks at whether a server or client
// exists. The ready set is emptied so that ids from the old server do not count for a new one.
void VMultiviewLink::Destroy() {
  server.reset();
  client.reset();
  auth.reset();
  readyClients.clear();
}

void VMultiviewLink::Print(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 1023 characters is cut off, and the buffer stays terminated.
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  if (scene) scene->Print(buf);
}

// Maps -pi/2..pi/2 onto 0..255, clamping angles outside it. The result is truncated: straight
// ahead gives 127.5, so 127, which SteeringFromByte() turns into about -0.006 rad. One step is
// pi/255, about 0.012 rad.
uint8_t VMultiviewLink::SteeringToByte(float angle) {
  // NaN is the one value that differs from itself. It would pass both clamps below, and converting
  // it to int is undefined, so it becomes 0.
  if (!(angle == angle)) angle = 0;
  if (angle < -kMvPi / 2) angle = -kMvPi / 2;
  if (angle > kMvPi / 2) angle = kMvPi / 2;
  const int b = int((angle + kMvPi / 2) / kMvPi * 255);
  return uint8_t(b < 0 ? 0 : b > 255 ? 255 : b);
}

float VMultiviewLink::SteeringFromByte(uint8_t b) {
  return float(b) / 255.0f * kMvPi - kMvPi / 2;
}

// Decides the role from multiview.slave. A slave only gets its client and view settings here and
// still has to call Connect(); a master is listening when this returns true. Calling it on a live
// link changes nothing and returns true.
bool VMultiviewLink::Create(const QInfo* info) {
  Print("VMultiview:Create()\n");
  qdbg("VMultiview:Create()\n");
  if (server || client) {
    qwarn("VMultiview:Create(); client already exists");
    return true;
  }
  // The pointer is kept, not a copy: SendRaceSettings() and AllCarsExpected() read through it
  // later, so info must outlive its use by this link.
  settings = info;
  auto getInt = [info](const char* k, int d) { return info ? info->GetInt(k, d) : d; };
  auto getFloat = [info](const char* k, float d) { return info ? info->GetFloat(k, d) : d; };
  port = getInt("multiview.port", 25010);
  qstring key;
  if (info) info->GetString("multiview.key", key, "");
  // Made before the role is known because both sides need it: the slave in Connect(), the master
  // to judge each peer.
  auth = std::make_unique<VLinkAuth>("VMultiview", key.cstr() ? key.cstr() : "");
  auth->SetHandshakeTime(handshakeMs);
  if (getInt("multiview.slave", 0)) {
    masterHost = "";
    if (info) info->GetHost("multiview.master", masterHost, "");
    qdbg("Multiview: we are client; client to master %s:%d\n", GetMasterHost(), port);
    client = std::make_unique<QNClient>(1);
    offsetX = getInt("multiview.offset_x", 0);
    offsetY = getInt("multiview.offset_y", 0);
    projectLeft = getFloat("multiview.project_left", 0.0f);
    projectRight = getFloat("multiview.project_right", 1.0f);
    aspectFactor = getFloat("multiview.aspect_factor", 1.0f);
    angleFactor = getFloat("multiview.angle_factor", 1.0f);
    fovFactor = getFloat("multiview.fov_factor", 1.0f);
    flags = 0;
    if (getInt("multiview.track", 0)) flags |= TRACK;
    if (getInt("multiview.use_tod", 0)) flags |= USE_TOD;
    if (getInt("multiview.render_mirror", 0)) {
      flags |= RENDER_MIRROR;
      if (!getInt("mirrors.texture.enable", 0))
        qerr("multiview.render_mirror=1 uses mirror texture. Set mirrors.texture.enable to 1!");
      // Only looked at when the mirror is rendered, so DOUBLE_MIRROR is never set here without
      // RENDER_MIRROR.
      if (getInt("multiview.double_mirror", 0)) flags |= DOUBLE_MIRROR;
    }
    eyeOffset = getFloat("multiview.eye_offset", 0.0f);
    focusDistance = getFloat("multiview.focus_distance", 50.0f);
    if (getInt("multiview.stereo_test", 0)) flags |= STEREO_TEST;
    return true;
  }
  qdbg("Multiview: we are the master/server\n");
  qstring bind;
  if (info) info->GetString("multiview.bind", bind, "127.0.0.1");
  const char* bindHost = bind.cstr() && *bind.cstr() ? bind.cstr() : "127.0.0.1";
  if (!auth->HasKey() && !VLinkAuth::IsLoopbackHost(bindHost)) {
    qwarn("VMultiview: multiview.bind %s needs multiview.key; listening on 127.0.0.1 only", bindHost);
    bindHost = "127.0.0.1";
  }
  // Any address: "0.0.0.0" or "*".
  const bool any = std::strcmp(bindHost, "0.0.0.0") == 0 || std::strcmp(bindHost, "*") == 0;
  server = std::make_unique<QNServer>();
  if (!server->Create(port, MAX_CLIENTS, any ? nullptr : bindHost)) {
    qerr(
        "Multiview: can't create server on port %d. Check firewall settings, or are you running Vorta twice?",
        port);
    // Dropping the failed server lets a later Create() try again instead of taking the link as
    // already made.
    server.reset();
    return false;
  }
  particleInterval = getInt("multiview.particle_sync", -1);
  // -1 turns particle messages off altogether. Other negative values become 0, which means no
  // minimum time between them.
  if (particleInterval < -1) particleInterval = 0;
  return true;
}

bool VMultiviewLink::Connect() {
  return client &&
         auth->ClientConnect(client.get(), GetMasterHost(), port, "VMultiview", "master", "multiview.key");
}

// True only once the master has also passed the handshake; an open connection alone is not enough.
// The client senders test this first.
bool VMultiviewLink::IsConnected() const {
  return client && client->IsConnected() && auth && auth->IsServerAuthenticated();
}

// Hands out messages that the handshake lets through, or null when there are none. The result is
// rewound to the kind byte, which the caller must read before passing the message to a Read
// function, since those start just after it.
QNMessage* VMultiviewLink::Receive() {
  QNMessage* m = client ? auth->ClientReceive(client.get(), reply.get()) : nullptr;
  if (m) m->Rewind(true);
  return m;
}

bool VMultiviewLink::ReceiveText(qstring& text) {
  QNMessage* m = Receive();
  if (!m) return false;
  std::string s(reinterpret_cast<const char*>(m->GetData()), size_t(m->GetLength()));
  // The assignment goes through a C string, so the text ends at the first zero byte in the
  // message.
  text = s.c_str();
  return true;
}

bool VMultiviewLink::HasClients() const {
  return server && GetAuthenticatedCount() > 0;
}

int VMultiviewLink::GetAuthenticatedCount() const {
  if (!server || !auth) return 0;
  int n = 0;
  for (int i = 0; i < server->GetClientCount(); i++)
    if (auth->IsClientAuthenticated(server->GetClient(i).id)) n++;
  return n;
}

// Guards the master's senders, because ToAll() uses the server without testing it. On a slave it
// logs the caller's name and returns false.
bool VMultiviewLink::CheckServer(const char* who) const {
  if (server) return true;
  qerr("%s: should not be called on client/slave machine (internal)", who);
  return false;
}

bool VMultiviewLink::CheckClient(const char* who) const {
  if (client) return true;
  qerr("%s: should not be called on server/master machine (internal)", who);
  return false;
}

// Starts the shared message over and writes the kind byte. Whatever a previous sender left in it
// is gone.
void VMultiviewLink::Begin(uint8_t kind, bool reliable) {
  message->Reset(true);
  if (reliable) message->SetReliable();
  message->AddChar(char(kind));
}

// To every authenticated slave.
void VMultiviewLink::ToAll(bool flush) {
  for (int i = 0; i < server->GetClientCount(); i++) {
    const int id = server->GetClient(i).id;
    if (auth->IsClientAuthenticated(id)) server->Send(message.get(), id);
  }
  if (flush) server->Flush();
}

void VMultiviewLink::SendStart() {
  if (!CheckServer("VMultiview::SendStart")) return;
  Begin(START, true);
  ToAll(true);
}

void VMultiviewLink::SendBreak() {
  if (!CheckServer("VMultiview::SendBreak")) return;
  Begin(BREAK, true);
  ToAll(true);
}

void VMultiviewLink::SendQuit() {
  if (!CheckServer("VMultiview::SendQuit")) return;
  Begin(QUIT, true);
  ToAll(true);
}

void VMultiviewLink::SendScript(const char* command) {
  if (!CheckServer("VMultiview::SendScript")) return;
  Begin(SCRIPT, true);
  if (!AddS(message.get(), command)) return;
  ToAll(false);
}

void VMultiviewLink::PackRaceSettings(QNMessage* msg, const QInfo* info) {
  for (const char* key : kRaceSettingKeys) {
    const char* v = info ? info->GetStringDirect(key, "") : "";
    AddS(msg, v ? v : "");
  }
}

void VMultiviewLink::SendRaceSettings(const QInfo* info) {
  if (!CheckServer("VMultiview::SendRaceSettings")) return;
  Begin(RACE_SETTINGS, true);
  PackRaceSettings(message.get(), info ? info : settings);
  // Each slave is given the same message three times, so the receiving side must be able to apply
  // the settings repeatedly.
  for (int i = 0; i < 3; i++) ToAll(false);
}

// Takes a snapshot of the scene, so that packing works on plain data. Without a scene the state is
// left as it was.
void VMultiviewLink::BuildState(VMultiviewState* st) const {
  if (!scene) return;
  st->simTime = scene->GetSimTime();
  st->waitForClients = scene->WaitForClients();
  // A failed call may have filled in part of the camera, so it is put back to the defaults.
  if (!scene->GetCamera(&st->camera)) st->camera = VMultiviewCamera();
  st->timeOfDay = scene->GetTimeOfDay();
  const int n = scene->GetCarCount();
  // The car count travels as one byte, so cars past the first 255 are left out.
  st->cars.resize(size_t(n < 0 ? 0 : n > 255 ? 255 : n));
  for (size_t i = 0; i < st->cars.size(); i++) scene->GetCarState(int(i), &st->cars[i]);
  st->followed = scene->GetFollowedCar();
  VMultiviewNewCar ghostCar;
  st->hasGhost = scene->GetGhost(&ghostCar, &st->ghost);
  st->lightning = scene->GetLightning();
  st->fade = scene->GetFade();
}

// Writes one frame: a STATE message with the camera, as many cars as fit, the ghost and the tail,
// then STATE_CARS messages in extra for the other cars. On false nothing should be sent, as the
// message may be half written. With a null extra the remaining cars are packed and then dropped.
bool VMultiviewLink::PackState(QNMessage* msg, const VMultiviewState& st,
                               std::vector<std::unique_ptr<QNMessage>>* extra) {
  // A NaN test on x alone, standing for the whole camera position; such a frame is refused before
  // anything is written.
  if (!(st.camera.position.x == st.camera.position.x)) {
    qerr("VMultiview:SendState(); vf->x NaN");
    return false;
  }
  msg->Reset(true);
  msg->AddChar(char(STATE));
  const VMultiviewCamera& c = st.camera;
  msg->AddInt(st.simTime);
  msg->AddChar(st.waitForClients ? 1 : 0);
  AddV(msg, c.position);
  AddV(msg, c.target);
  AddV(msg, c.up);
  msg->AddFloats(&c.fov, 1);
  msg->AddChar(char(c.method));
  AddV(msg, c.angles);
  msg->AddInt(st.timeOfDay);
  const int total = int(st.cars.size() > 255 ? 255 : st.cars.size());
  // As many cars as fit in front of the tail.
  const int tail = (st.hasGhost ? kGhostBytes : 0) + kTailBytes;
  // The 2 is for the car count and followed-car bytes, written after this sum. If 300 bytes
  // remain, three cars of 97 bytes use 291, and the fourth, finding only 9, starts the next
  // message.
  int room = QNMessage::MAX_LEN - msg->GetLength() - 2 - tail;
  int first = 0;
  while (first < total && CarBytes(st.cars[size_t(first)]) <= room)
    room -= CarBytes(st.cars[size_t(first++)]);
  if (first == 0 && total > 0) {
    qerr("VMultiview:SendState(); a car does not fit into a message; nothing sent");
    return false;
  }
  msg->AddChar(char(first));
  msg->AddChar(char(st.followed));
  for (int i = 0; i < first; i++) PackCar(msg, st.cars[size_t(i)]);
  if (st.hasGhost) {
    const VMultiviewGhost& g = st.ghost;
    msg->AddInt(g.first);
    msg->AddInt(g.time);
    msg->AddFloats(g.position, 3);
    msg->AddFloats(g.rotation, 4);
    msg->AddFloats(g.values, 4);
    msg->AddInt(g.second);
  }
  msg->AddFloats(&st.lightning, 1);
  msg->AddFloats(&st.fade, 1);
  if (extra) extra->clear();
  // The rest in further messages of the same frame.
  int next = first;
  while (next < total) {
    auto m = std::make_unique<QNMessage>();
    m->Reset(true);
    m->AddChar(char(STATE_CARS));
    // The frame's time is repeated so that ReadStateCars() can tell which frame these cars belong
    // to.
    m->AddInt(st.simTime);
    int left = QNMessage::MAX_LEN - m->GetLength() - 1;
    int count = 0;
    while (next + count < total && CarBytes(st.cars[size_t(next + count)]) <= left)
      left -= CarBytes(st.cars[size_t(next + count++)]);
    // Without this check a car too big for an empty message would never advance next, and the loop
    // would not end.
    if (count == 0) {
      qerr("VMultiview:SendState(); a car does not fit into a message; nothing sent");
      if (extra) extra->clear();
      return false;
    }
    m->AddChar(char(count));
    for (int i = 0; i < count; i++) PackCar(m.get(), st.cars[size_t(next + i)]);
    next += count;
    if (extra) extra->push_back(std::move(m));
  }
  return true;
}

// Reads what PackState() wrote after the kind byte. Cars are appended, so the state should come in
// with an empty list. On false it may be partly filled and should not be used.
bool VMultiviewLink::ReadState(QNMessage* m, const WheelCount& wheels, VMultiviewState* st) {
  VMultiviewCamera& c = st->camera;
  int b;
  if (!ReadI(m, &st->simTime) || !ReadB(m, &b)) return false;
  st->waitForClients = b != 0;
  if (!ReadV(m, &c.position) || !ReadV(m, &c.target) || !ReadV(m, &c.up) || !ReadF(m, &c.fov, 1) ||
      !ReadB(m, &b))
    return false;
  c.method = uint8_t(b);
  int n;
  if (!ReadV(m, &c.angles) || !ReadI(m, &st->timeOfDay) || !ReadB(m, &n) || !ReadB(m, &st->followed))
    return false;
  for (int i = 0; i < n; i++) {
    VMultiviewCar car;
    if (!ReadCar(m, wheels, &car)) return false;
    st->cars.push_back(car);
  }
  // No flag for the ghost is sent; the length left after the cars decides. Any length other than
  // 64 or 8 fails at the tail check below, which also catches a wrong wheel count that shifted the
  // reading.
  st->hasGhost = Left(m) == kGhostBytes + kTailBytes;
  if (st->hasGhost) {
    VMultiviewGhost& g = st->ghost;
    if (!ReadI(m, &g.first) || !ReadI(m, &g.time) || !ReadF(m, g.position, 3) || !ReadF(m, g.rotation, 4) ||
        !ReadF(m, g.values, 4) || !ReadI(m, &g.second))
      return false;
  }
  if (Left(m) != kTailBytes) return false;
  return ReadF(m, &st->lightning, 1) && ReadF(m, &st->fade, 1);
}

// Adds cars to a state that ReadState() has already filled, so the STATE message must be handled
// first. Cars read before a failure stay in the list.
bool VMultiviewLink::ReadStateCars(QNMessage* m, const WheelCount& wheels, VMultiviewState* st) {
  int32_t t;
  int n;
  if (!ReadI(m, &t) || !ReadB(m, &n)) return false;
  // Cars from another frame are refused, so one picture never mixes positions from two moments.
  if (t != st->simTime) return false;
  for (int i = 0; i < n; i++) {
    VMultiviewCar car;
    if (!ReadCar(m, wheels, &car)) return false;
    st->cars.push_back(car);
  }
  return Left(m) == 0;
}

bool VMultiviewLink::SendState() {
  if (!CheckServer("VMultiview::SendState")) return false;
  VMultiviewState st;
  BuildState(&st);
  std::vector<std::unique_ptr<QNMessage>> extra;
  if (!PackState(message.get(), st, &extra)) return false;
  ToAll(false);
  // ToAll() only sends the shared message, so the same pass over authenticated slaves is repeated
  // for the extra ones. They follow the STATE message, whose time the reader compares them with.
  for (auto& m : extra) {
    for (int i = 0; i < server->GetClientCount(); i++) {
      const int id = server->GetClient(i).id;
      if (auth->IsClientAuthenticated(id)) server->Send(m.get(), id);
    }
  }
  return true;
}

void VMultiviewLink::PackNewCar(QNMessage* m, const VMultiviewNewCar& c) {
  m->Reset(true);
  m->SetReliable();
  m->AddChar(char(NEW_CAR));
  m->AddChar(char(c.gridPosition));
  m->AddChar(c.ghost ? 1 : 0);
  AddS(m, c.folder.c_str());
  m->AddInt(c.objectId);
  // An empty driver is sent as the NO_DRIVER text, and ReadNewCar() turns that back into empty. A
  // driver with exactly that name would therefore arrive as empty too.
  AddS(m, c.driver.empty() ? NO_DRIVER : c.driver.c_str());
}

bool VMultiviewLink::ReadNewCar(QNMessage* m, VMultiviewNewCar* c) {
  int grid, ghost;
  if (!ReadB(m, &grid) || !ReadB(m, &ghost) || !ReadS(m, &c->folder) || !ReadI(m, &c->objectId) ||
      !ReadS(m, &c->driver))
    return false;
  c->gridPosition = grid;
  c->ghost = ghost != 0;
  if (c->driver == NO_DRIVER) c->driver.clear();
  return Left(m) == 0;
}

// A client id of 0 or more sends to that slave alone; a negative one sends to every authenticated
// slave.
bool VMultiviewLink::SendNewCar(const VMultiviewNewCar& car, int toClient) {
  if (!CheckServer("VMultiview::SendNewCar")) return false;
  PackNewCar(message.get(), car);
  if (toClient >= 0) return server->Send(message.get(), toClient);
  ToAll(false);
  return true;
}

bool VMultiviewLink::ReadRemoveCar(QNMessage* m, int32_t* id, std::string* folder) {
  return ReadI(m, id) && ReadS(m, folder) && Left(m) == 0;
}

bool VMultiviewLink::SendRemoveCar(int objectId, const char* folder) {
  if (!CheckServer("VMultiview::SendRemoveCar")) return false;
  Begin(REMOVE_CAR, true);
  message->AddInt(objectId);
  if (!AddS(message.get(), folder)) return false;
  ToAll(false);
  return true;
}

// The scene writes its variables straight behind the kind byte. If it has none to give or fails,
// nothing is sent. The client version below uses the same kind in the other direction.
bool VMultiviewLink::SendSharedVarStackListServer() {
  if (!CheckServer("VMultiview::SendSharedVarStackListServer")) return false;
  Begin(SHARED_VARS, true);
  if (!scene || !scene->WriteSharedVariables(message.get())) return false;
  ToAll(false);
  return true;
}

bool VMultiviewLink::SendSharedVarStackListClient() {
  if (!CheckClient("VMultiview::SendSharedVarStackListClient") || !IsConnected()) return false;
  Begin(SHARED_VARS, true);
  if (!scene || !scene->WriteSharedVariables(message.get())) return false;
  return client->SendNow(message.get());
}

// Returns false when the particle is not sent, whether switched off, too early or unfit to pack;
// early ones are dropped, not queued.
bool VMultiviewLink::SendParticleData(const VMultiviewParticle& p) {
  if (!CheckServer("VMultiview::SendParticle")) return false;
  if (particleInterval == -1) return false;
  const int now = scene ? scene->GetRealTime() : 0;
  // With an interval of 100 and the last one sent at 1000, a particle at 1099 is dropped and one
  // at 1100 goes out. The flag lets the first through whatever the clock says.
  if (particleSent && now - lastParticleTime < particleInterval) return false;
  Begin(PARTICLE, true);
  if (!AddS(message.get(), p.system.c_str())) return false;
  message->AddFloats(p.position, 3);
  message->AddChar(p.hasFirst ? 1 : 0);
  if (p.hasFirst) message->AddFloats(p.first, 3);
  message->AddChar(p.hasSecond ? 1 : 0);
  if (p.hasSecond) message->AddFloats(p.second, 3);
  message->AddInt(p.value);
  // Noted only after the name was accepted, so a particle that could not be packed does not hold
  // back the next.
  lastParticleTime = now;
  particleSent = true;
  ToAll(true);
  return true;
}

// Turns the emitter call into plain data: the colour goes into first and the velocity into second,
// and a null for either is sent as absent.
void VMultiviewLink::SendParticle(WorldParticleEmitter* system, const DVector3* position, const float* color,
                                  const DVector3* velocity, int count) {
  VMultiviewParticle p;
  p.system = system && system->GetName() ? system->GetName() : "";
  if (position) {
    p.position[0] = position->x;
    p.position[1] = position->y;
    p.position[2] = position->z;
  }
  if (color) {
    p.hasFirst = true;
    for (int i = 0; i < 3; i++) p.first[i] = color[i];
  }
  if (velocity) {
    p.hasSecond = true;
    p.second[0] = velocity->x;
    p.second[1] = velocity->y;
    p.second[2] = velocity->z;
  }
  p.value = count;
  SendParticleData(p);
}

// Each presence byte decides whether three floats follow it, so the fields must be read strictly
// in the order SendParticleData() writes them.
bool VMultiviewLink::ReadParticle(QNMessage* m, VMultiviewParticle* p) {
  int b;
  if (!ReadS(m, &p->system) || !ReadF(m, p->position, 3) || !ReadB(m, &b)) return false;
  p->hasFirst = b != 0;
  if (p->hasFirst && !ReadF(m, p->first, 3)) return false;
  if (!ReadB(m, &b)) return false;
  p->hasSecond = b != 0;
  if (p->hasSecond && !ReadF(m, p->second, 3)) return false;
  return ReadI(m, &p->value) && Left(m) == 0;
}

bool VMultiviewLink::ReadScript(QNMessage* m, std::string* line) {
  return ReadS(m, line) && Left(m) == 0;
}

bool VMultiviewLink::ReadRaceSettings(QNMessage* m, std::vector<std::string>* values) {
  values->assign(RACE_SETTING_COUNT, std::string());
  for (int i = 0; i < RACE_SETTING_COUNT; i++)
    if (!ReadS(m, &(*values)[size_t(i)])) return false;
  return Left(m) == 0;
}

// Checks each value by itself. A refused one keeps its old setting while the others are still
// stored, so false can mean partly applied. Only a null info or a wrong number of values leaves
// everything untouched.
bool VMultiviewLink::ApplyRaceSettings(QInfo* info, const std::vector<std::string>& values,
                                       const NameCheck& isCar, const NameCheck& isTrack) {
  if (!info || values.size() != size_t(RACE_SETTING_COUNT)) return false;
  bool ok = true;
  for (int i = 0; i < RACE_SETTING_COUNT; i++) {
    const char* key = kRaceSettingKeys[i];
    const std::string& v = values[size_t(i)];
    bool accept = true;
    for (char ch : v)
      if (uint8_t(ch) < 32) accept = false;
    // The car must always be an installed one, while the AI car may also be empty. The remaining
    // settings, apart from the track, only get the control character test.
    if (accept && (i == 0 || (i == 2 && !v.empty())))
      accept = isCar ? isCar(v.c_str()) : DefaultIsCar(v.c_str());
    else if (accept && i == 1)
      accept = isTrack ? isTrack(v.c_str()) : DefaultIsTrack(v.c_str());
    if (!accept) {
      qwarn("VMV: race setting %s is not an installed name; kept", key);
      ok = false;
      continue;
    }
    info->SetString(key, v.c_str());
  }
  return ok;
}

// Tells the master how many cars this slave has; the master answers with the full set if its own
// count differs. The number is clamped to fit one byte, so 300 is sent as 255.
bool VMultiviewLink::SendCarsRequest(int carsHere) {
  if (!CheckClient("VMultiview::SendCarsRequest") || !IsConnected()) return false;
  Print("VMV:SendCarsRequest\n");
  Begin(CARS_REQUEST, true);
  message->AddChar(char(carsHere < 0 ? 0 : carsHere > 255 ? 255 : carsHere));
  return client->SendNow(message.get());
}

bool VMultiviewLink::SendReady() {
  qdbg("VMV:SendReady()\n");
  if (!CheckClient("VMultiview::SendReady") || !IsConnected()) return false;
  Begin(READY, true);
  return client->SendNow(message.get());
}

// Handles at most one event per call, so several connections at once take several calls.
void VMultiviewLink::HandleServerEvents() {
  QNEvent e;
  if (!server->events.Get(&e)) return;
  if (e.type == QNEvent::CONNECT) {
    const int idx = server->FindClient(e.clientID);
    // A client that is already gone from the list is passed on with address and port 0.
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
    // Both records go together, so that a later peer given the same id has to prove itself and
    // report ready again.
    readyClients.erase(e.clientID);
  }
}

// Answers handshakes and slave requests itself and returns only SHARED_VARS messages, rewound to
// the kind byte. Connection events and overdue peers are handled only on the way to returning
// null, so call it repeatedly until it does.
QNMessage* VMultiviewLink::HandleServerInput() {
  if (!server) return nullptr;
  // The limit keeps a steady stream of messages from holding the caller here forever; what is left
  // waits for the next call.
  for (int guard = 0; guard < 256; guard++) {
    QNMessage* m = server->Receive();
    if (!m) break;
    const int id = m->GetID();
    const bool wasAuthed = auth->IsClientAuthenticated(id);
    bool answer = false;
    const VLinkAuth::Verdict v = auth->ServerInput(id, m, reply.get(), &answer);
    if (v == VLinkAuth::REFUSED) {
      auth->ServerForget(id);
      readyClients.erase(id);
      server->DisconnectClient(id);
      continue;
    }
    if (v == VLinkAuth::TAKEN) {
      if (answer) server->Send(reply.get(), id);
      // True only for the message that completes the handshake. A slave joining a running race
      // then gets the settings and the start, in that order; both go to all authenticated slaves,
      // not just the new one.
      if (!wasAuthed && auth->IsClientAuthenticated(id)) {
        server->Flush();
        Print("Multiview: Client %d connected\n", id);
        if (scene && scene->IsRaceRunning()) {
          SendRaceSettings(nullptr);
          SendStart();
        }
      }
      continue;
    }
    m->Rewind(true);
    const int kind = uint8_t(m->GetChar());
    if (kind == READY) {
      qdbg("MV srv: client %d says MSG_READY\n", id);
      if (server->FindClient(id) >= 0 && !readyClients.count(id)) readyClients.insert(id);
      if (scene) scene->SendClientStatus();
      continue;
    }
    if (kind == CARS_REQUEST) {
      int have = 0;
      if (!ReadB(m, &have)) continue;
      const int cars = scene ? scene->GetCarCount() : 0;
      // Only the counts are compared. If they differ, all cars are sent, not just the missing
      // ones, and the ghost after them.
      if (have == cars) {
        Print("  already enough cars; ignore car req\n");
        continue;
      }
      // To the slave that asked: several slaves on one machine (or behind
      // one address) share the address's host part.
      const int target = id;
      for (int i = 0; i < cars; i++) {
        VMultiviewNewCar c;
        scene->GetNewCar(i, &c);
        PackNewCar(message.get(), c);
        server->Send(message.get(), target);
      }
      VMultiviewNewCar ghost;
      VMultiviewGhost frame;
      if (scene && scene->GetGhost(&ghost, &frame)) {
        // Set here so that the slave takes it as a ghost whatever GetGhost() put in the field.
        ghost.ghost = true;
        PackNewCar(message.get(), ghost);
        server->Send(message.get(), target);
      }
      continue;
    }
    // Master-only kinds from a slave are not taken.
    if (kind != SHARED_VARS) {
      qwarn("VMV: slave %d sent kind %d, which only the master sends; dropped", id, kind);
      continue;
    }
    // The kind byte was read above; this gives the caller the message from its start.
    m->Rewind(true);
    return m;
  }
  HandleServerEvents();
  // Peers that never prove the key hold no slot.
  for (int id : auth->ServerTakeOverdue()) {
    readyClients.erase(id);
    server->DisconnectClient(id);
  }
  return nullptr;
}

// Works before or after Create(): the time is stored for a handshake object made later and passed
// on to one that already exists.
void VMultiviewLink::SetHandshakeTime(int ms) {
  handshakeMs = ms;
  if (auth) auth->SetHandshakeTime(ms);
}

// On a slave this compares the cars present with race.expected_cars. On the master it asks whether
// each authenticated slave has sent READY, and is true when there are no slaves.
bool VMultiviewLink::AllCarsExpected() const {
  if (!server) {
    const int expected = settings ? settings->GetInt("race.expected_cars", 0) : 0;
    return (scene ? scene->GetCarCount() : 0) >= expected;
  }
  // Only slaves that proved the key count: a peer still in (or stuck
  // before) its handshake is no screen of this race.
  for (int i = 0; i < server->GetClientCount(); i++) {
    const int id = server->GetClient(i).id;
    if (auth->IsClientAuthenticated(id) && !readyClients.count(id)) return false;
  }
  return true;
}
