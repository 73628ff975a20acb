// RaceHostMultiview: the race host's part in the multi-screen link. As the
// master it hands the link its scene (the stand-in cars, a chase camera
// behind the focused or first car, the sun's time of day) and each frame
// takes the slaves' messages and sends STATE. As a slave it connects to the
// master, asks for the cars, reports READY and applies what arrives:
//
//   NEW_CAR        a stand-in car of that object id (none when it exists)
//   REMOVE_CAR     that car goes
//   STATE          the cars' places, rotations and speeds by object id; the
//                  camera follows the master's with this screen's offsets
//   RACE_SETTINGS  into the main settings (installed names only)
//   START, BREAK   the clock runs, stops
//   QUIT           the host's quit flag
//   SCRIPT         the line runs as a network command (the link has
//                  already checked that it came from the authenticated
//                  master)
//   shared vars    into the script manager
//   PARTICLE       counted
//
// The slave's camera: the master's with the field of view times
// multiview.fov_factor, turned about its up vector by offset_x / 800
// screens of that field of view times multiview.angle_factor (a screen to
// the right of an 800-pixel master shows what lies right of its view).
#pragma once

#include <engine/net/vmultiviewlink.h>

#include <functional>
#include <memory>
#include <string>

class VManager;
class VNetEngineScene;
class VSceneCar;

class RaceHostMultiview : public VMultiviewScene {
 public:
  enum Role { MASTER = 1, SLAVE = 2 };
  // Makes a stand-in car for a slave (grid slot), not yet in the scene.
  typedef std::function<VSceneCar*(int gridPosition)> CarMaker;

  RaceHostMultiview(VManager* manager, Role role, CarMaker maker);
  ~RaceHostMultiview() override;
  // Reads the settings and opens the link (the slave connects). False when
  // it could not (reported).
  bool Create();
  // The link of the newest object until the program's HostCreateMultiview
  // takes it (null: none waiting).
  static VMultiviewLink* TakePending();
  // The race settings that remote start hands the program's
  // HostSetRaceSettings (read position behind the kind): into the main
  // settings, installed names only.
  static void ApplyRemoteRaceSettings(QNMessage* msg);
  // One frame.
  void Frame();
  VMultiviewLink* GetLink() const { return link.get(); }
  Role GetRole() const { return role; }

  // --- Slave's view ------------------------------------------------------------------
  const VMultiviewCamera& GetSlaveCamera() const { return slaveCamera; }
  int GetCount(int kind) const { return kind >= 0 && kind < 256 ? counts[kind] : 0; }
  bool QuitAsked() const { return quit; }
  bool IsReady() const { return readySent; }

  // --- VMultiviewScene (master) ------------------------------------------------------
  void Print(const char* text) override;
  int GetRealTime() const override;
  bool IsRaceRunning() const override;
  int GetSimTime() const override;
  bool GetCamera(VMultiviewCamera* out) const override;
  int GetTimeOfDay() const override;
  int GetCarCount() const override;
  void GetCarState(int index, VMultiviewCar* out) const override;
  void GetNewCar(int index, VMultiviewNewCar* out) const override;
  int GetFollowedCar() const override;
  bool WriteSharedVariables(QNMessage* msg) override;

  // Rotation matrix (rows) and quaternion (w, x, y, z).
  static DQuaternion MatrixToQuaternion(const float m[9]);
  static void QuaternionToMatrix(const DQuaternion& q, float m[9]);

 private:
  void SlaveFrame();
  void Apply(QNMessage* msg);
  void ApplyState(const VMultiviewState& st);
  VSceneCar* FindCar(int32_t objectId) const;

  VManager* manager;
  Role role;
  CarMaker carMaker;
  std::unique_ptr<VMultiviewLink> link;
  std::unique_ptr<VNetEngineScene> scripts;
  VMultiviewCamera slaveCamera;
  VMultiviewState pending;  // the frame's STATE until its STATE_CARS
  int counts[256] = {};
  bool connecting = false;
  bool requested = false;
  bool readySent = false;
  bool quit = false;
};
