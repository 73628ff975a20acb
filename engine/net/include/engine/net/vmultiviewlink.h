// VMultiviewLink: the multi-screen link over ENet. One master simulates and
// sends the slaves what they need to paint the same scene from their own
// viewpoint (camera, cars, new and removed cars, particles, race settings,
// start, break, quit, console lines, shared script variables); each slave
// asks the master for the cars and reports when it is ready. The engine
// consults it through VMultiview; the host makes it (HostCreateMultiview),
// drives it (Create or Connect, HandleServerInput and SendState each frame
// on the master) and decides what a slave does with each received kind.
//
// Wire: every message is the 4-byte time stamp, the kind byte, the fields
// (32-bit integers and floats little-endian, strings as a 16-bit length and
// the bytes, bytes as one byte):
//
//   0 START, 1 BREAK, 2 QUIT       -
//   3 SCRIPT                       str console line
//   10 RACE_SETTINGS               18 str (RaceSettingKeys)
//   20 STATE                       i32 sim time; u8 wait for clients; camera (3f pos, 3f target, 3f up,
//                                  f fov, u8 method, 3f angles); i32 time of day; u8 n; u8 followed car;
//                                  n cars (i32 id; 3f pos; 4f rot; 3f vel; w f rolling; w u8 steering;
//                                  w f rotational velocity; u8 flags; w f wheel heights); when there is a
//                                  ghost: i32, i32 time, 3f, 4f, 4f, i32; f lightning; f fade
//   27 STATE_CARS                  i32 sim time; u8 n; n cars as in STATE
//   21 NEW_CAR                     u8 grid; u8 ghost; str car; i32 id; str driver
//   22 REMOVE_CAR                  i32 id; str car
//   23 CARS_REQUEST                u8 cars the slave has
//   24 READY                       -
//   25 shared variables            VScriptManager::WriteSharedVariables
//   26 PARTICLE                    str system; 3f pos; u8 + 3f; u8 + 3f; i32 value
//   120-122                        the handshake (VLinkAuth)
//
// A STATE never goes out in part: the cars that do not fit into its 2,000
// bytes (about 19 of four wheels with a ghost) follow in STATE_CARS
// messages of the same frame. A slave takes only whole messages.
//
// The master listens on multiview.bind (127.0.0.1 unless set); beyond this
// machine both sides need the same multiview.key and run the handshake of
// VLinkAuth on each connection. A slave connects only to multiview.master
// and takes messages only once that master proved the key. A busy port is
// reported and leaves the link without a server.
//
// Main thread only.
#pragma once

#include <engine/session/vmultiview.h>
#include <marl/dquaternion.h>
#include <marl/dvector3.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QInfo;
class QNClient;
class QNMessage;
class QNServer;
class VLinkAuth;

struct VMultiviewCamera {
  DVector3 position, target{0, 0, -1}, up{0, 1, 0};
  float fov = 60;
  uint8_t method = 0;
  DVector3 angles;
};

// One car of STATE.
struct VMultiviewCar {
  static constexpr int MAX_WHEELS = 8;
  enum : uint8_t { BRAKES = 1, HIDDEN = 2, HEADLIGHTS = 4 };
  int32_t objectId = 0;
  DVector3 position;
  DQuaternion rotation;
  DVector3 velocity;
  int wheels = 4;
  float rolling[MAX_WHEELS] = {};
  float steering[MAX_WHEELS] = {};  // rad, -pi/2..pi/2 (a byte on the wire)
  float rotV[MAX_WHEELS] = {};
  uint8_t flags = 0;
  float height[MAX_WHEELS] = {};
};

// The ghost replay's frame in STATE.
struct VMultiviewGhost {
  int32_t first = 0;
  int32_t time = 0;
  float position[3] = {};
  float rotation[4] = {};
  float values[4] = {};
  int32_t second = 0;
};

struct VMultiviewState {
  int32_t simTime = 0;
  bool waitForClients = false;
  VMultiviewCamera camera;
  int32_t timeOfDay = 0;
  int followed = 0;
  std::vector<VMultiviewCar> cars;
  bool hasGhost = false;
  VMultiviewGhost ghost;
  float lightning = 0, fade = 0;
};

// A car as NEW_CAR announces it.
struct VMultiviewNewCar {
  int gridPosition = 0;
  bool ghost = false;
  std::string folder;
  int32_t objectId = 0;
  std::string driver;  // "<no_mv_driver>" without a driver
};

struct VMultiviewParticle {
  std::string system;
  float position[3] = {};
  bool hasFirst = false, hasSecond = false;
  float first[3] = {}, second[3] = {};
  int32_t value = 0;
};

// What the master reads from its scene (and a slave's console and shared
// variables).
class VMultiviewScene {
 public:
  virtual ~VMultiviewScene() = default;
  virtual void Print(const char* text) { (void)text; }
  // Real time in ms (the particle interval).
  virtual int GetRealTime() const = 0;
  virtual bool IsRaceRunning() const { return false; }
  virtual int GetSimTime() const { return 0; }
  virtual bool WaitForClients() const { return true; }
  // The camera of the first frame port; false: a default camera.
  virtual bool GetCamera(VMultiviewCamera* out) const {
    (void)out;
    return false;
  }
  virtual int GetTimeOfDay() const { return 0; }
  virtual int GetCarCount() const { return 0; }
  virtual void GetCarState(int index, VMultiviewCar* out) const { (void)index, (void)out; }
  virtual void GetNewCar(int index, VMultiviewNewCar* out) const { (void)index, (void)out; }
  virtual int GetFollowedCar() const { return 0; }
  // The ghost car and its replay frame; false: none.
  virtual bool GetGhost(VMultiviewNewCar* car, VMultiviewGhost* frame) const {
    (void)car, (void)frame;
    return false;
  }
  virtual float GetLightning() const { return 0; }
  virtual float GetFade() const { return 0; }
  virtual bool WriteSharedVariables(QNMessage* msg) {
    (void)msg;
    return false;
  }
  // A slave reported READY: the multiplayer session's client status.
  virtual void SendClientStatus() {}
  virtual int GetExpectedCars() const { return 0; }
};

class VMultiviewLink : public VMultiview {
 public:
  enum Kind : uint8_t {
    START = 0,
    BREAK = 1,
    QUIT = 2,
    SCRIPT = 3,
    RACE_SETTINGS = 10,
    STATE = 20,
    NEW_CAR = 21,
    REMOVE_CAR = 22,
    CARS_REQUEST = 23,
    READY = 24,
    SHARED_VARS = 25,
    PARTICLE = 26,
    STATE_CARS = 27,
  };
  enum Flags : uint32_t { TRACK = 1, USE_TOD = 2, RENDER_MIRROR = 4, DOUBLE_MIRROR = 8, STEREO_TEST = 16 };
  static constexpr int RACE_SETTING_COUNT = 18;
  static constexpr int MAX_CLIENTS = 8;
  static constexpr int MAX_STRING = 255;
  static const char* const kRaceSettingKeys[RACE_SETTING_COUNT];
  static constexpr const char* NO_DRIVER = "<no_mv_driver>";

  // scene: not owned, may be null (no cars, no camera).
  explicit VMultiviewLink(VMultiviewScene* scene = nullptr);
  ~VMultiviewLink() override;
  VMultiviewLink(const VMultiviewLink&) = delete;
  VMultiviewLink& operator=(const VMultiviewLink&) = delete;

  void SetScene(VMultiviewScene* s) { scene = s; }
  // Reads the settings and makes the server (master) or the client
  // (slave). False when the master's port could not be opened (reported).
  bool Create(const QInfo* info);
  // Slave: asks the client to connect to the master.
  bool Connect();
  // The client exists, is connected and the master proved the key.
  bool IsConnected() const;
  // Slave: one message of the master (handshake handled inside), or null.
  QNMessage* Receive();
  // One message whose data from the first byte are taken as text.
  bool ReceiveText(qstring& text);
  // Master, each frame: the slaves' messages; a kind it does not handle
  // itself is returned (null: none left).
  QNMessage* HandleServerInput();
  // Master: every slave that proved the key has reported READY (peers that
  // have not proved it do not count); slave: the race's expected cars are
  // here.
  bool AllCarsExpected() const;
  void Destroy();
  // Time a new slave has to prove the key before it is dropped (tests
  // shorten it; 0: the handshake's own).
  void SetHandshakeTime(int ms);

  // --- Senders (master) -----------------------------------------------------------
  void SendStart();
  void SendBreak() override;
  void SendQuit();
  void SendScript(const char* command) override;
  // Kind 10 three times; values: the 18 texts (null: from the settings).
  void SendRaceSettings(const QInfo* info);
  // STATE (and STATE_CARS as needed). False when nothing was sent.
  bool SendState();
  bool SendNewCar(const VMultiviewNewCar& car, int toClient = -1);
  bool SendRemoveCar(int objectId, const char* folder);
  bool SendSharedVarStackListServer();
  bool SendParticleData(const VMultiviewParticle& p);
  // --- Senders (slave) ------------------------------------------------------------
  bool SendCarsRequest(int carsHere);
  bool SendReady();
  bool SendSharedVarStackListClient();

  // --- VMultiview -----------------------------------------------------------------
  bool IsMaster() const override { return server != nullptr; }
  bool IsSlave() const override { return client != nullptr; }
  bool HasClients() const override;
  int GetFlags() const override { return int(flags); }
  void SendParticle(WorldParticleEmitter* system, const DVector3* position, const float* color,
                    const DVector3* velocity, int count) override;

  // --- Codec ----------------------------------------------------------------------
  // The number of wheels of a car by object id (slave's cars); unknown: 4.
  typedef std::function<int(int32_t objectId)> WheelCount;
  // Packs STATE of `state` (all its cars); extra: further messages of
  // STATE_CARS for the cars that do not fit. False (nothing packed) when
  // the camera's position is NaN or even one car does not fit.
  static bool PackState(QNMessage* msg, const VMultiviewState& state,
                        std::vector<std::unique_ptr<QNMessage>>* extra);
  // The fields of STATE or STATE_CARS after the kind byte. Cars are
  // appended. False when the message ends early or has bytes left over.
  static bool ReadState(QNMessage* msg, const WheelCount& wheels, VMultiviewState* out);
  static bool ReadStateCars(QNMessage* msg, const WheelCount& wheels, VMultiviewState* out);
  static void PackNewCar(QNMessage* msg, const VMultiviewNewCar& car);
  static bool ReadNewCar(QNMessage* msg, VMultiviewNewCar* out);
  static bool ReadRemoveCar(QNMessage* msg, int32_t* objectId, std::string* folder);
  // The current texts of the 18 keys (missing: empty).
  static void PackRaceSettings(QNMessage* msg, const QInfo* info);
  static bool ReadRaceSettings(QNMessage* msg, std::vector<std::string>* values);
  static bool ReadParticle(QNMessage* msg, VMultiviewParticle* out);
  static bool ReadScript(QNMessage* msg, std::string* line);
  // The race settings into the main tree. race.car and race.ai_car must be
  // installed cars, race.track an installed track (plain names of data/cars
  // and data/tracks, or what the checks given say); a refused name keeps
  // the tree's value (warned). False when anything was refused.
  typedef std::function<bool(const char*)> NameCheck;
  static bool ApplyRaceSettings(QInfo* info, const std::vector<std::string>& values,
                                const NameCheck& isCar = nullptr, const NameCheck& isTrack = nullptr);
  static uint8_t SteeringToByte(float angle);
  static float SteeringFromByte(uint8_t b);

  // --- State ----------------------------------------------------------------------
  int GetPort() const { return port; }
  const char* GetMasterHost() const { return masterHost.cstr() ? masterHost.cstr() : ""; }
  int GetParticleInterval() const { return particleInterval; }
  const std::set<int>& GetReadyClients() const { return readyClients; }
  QNServer* GetServer() const { return server.get(); }
  QNClient* GetClient() const { return client.get(); }
  QNMessage* GetMessage() const { return message.get(); }
  int GetOffsetX() const { return offsetX; }
  int GetOffsetY() const { return offsetY; }
  float GetFovFactor() const { return fovFactor; }
  float GetAngleFactor() const { return angleFactor; }
  float GetAspectFactor() const { return aspectFactor; }
  float GetProjectLeft() const { return projectLeft; }
  float GetProjectRight() const { return projectRight; }
  float GetEyeOffset() const { return eyeOffset; }
  float GetFocusDistance() const { return focusDistance; }
  // Authenticated slaves (master).
  int GetAuthenticatedCount() const;

 private:
  bool CheckServer(const char* who) const;
  bool CheckClient(const char* who) const;
  void Begin(uint8_t kind, bool reliable);
  void ToAll(bool flush);
  void Print(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Server events: connections (the challenge), disconnections.
  void HandleServerEvents();
  void BuildState(VMultiviewState* state) const;

  VMultiviewScene* scene;
  std::unique_ptr<QNServer> server;
  std::unique_ptr<QNClient> client;
  std::unique_ptr<QNMessage> message;
  std::unique_ptr<QNMessage> reply;
  std::unique_ptr<VLinkAuth> auth;
  uint32_t flags = 0;
  [[maybe_unused]] int32_t reserved = 1;
  int port = 25010;
  qstring masterHost;
  std::set<int> readyClients;
  int handshakeMs = 0;
  int offsetX = 0, offsetY = 0;
  float fovFactor = 1, angleFactor = 1, aspectFactor = 1;
  float projectLeft = 0, projectRight = 1;
  float eyeOffset = 0.03f;
  float focusDistance = 100;
  int particleInterval = 0;
  int lastParticleTime = 0;
  bool particleSent = false;
  const QInfo* settings = nullptr;
};
