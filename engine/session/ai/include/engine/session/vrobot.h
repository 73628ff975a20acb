// VRobot: a car's computer driver. It follows the track's AI lines at their
// speeds, follows or overtakes the cars ahead, puts a car that stayed off
// the road back on it, revs the engine on the grid, and hands its controls
// to the car. It can also learn a line from a lap someone drives.
//
//   state  0 start     neutral, throttle blips, until the race runs
//          1 driving   line following, opponents, steering, speed
//          2 airborne  (nothing leads here)
//          3 recover   off the road; after 5 s with no car within 50 m the
//                      car is put back on the track
//          4 learn     each line the car crosses records its u and speed
//
// The periodic part (Update, ApplyControls, Learn) runs every
// ai.time_per_update ms of simulated time, SmoothTarget every 1 ms step; the
// scene calls them through its hooks (InstallHooks). Its clock is the
// manager's simulation clock. The scene car owns its driver.
//
// Units: metres, seconds, m/s; u across the road 0 (left) .. 1 (right).
// Runs on the thread that steps the cars; takes no lock.
#pragma once

#include <engine/session/vailines.h>
#include <marl/dvector3.h>

#include <memory>

class QInfo;
class VRobotCar;
class VSceneCar;
struct VAILine;
struct VSceneHooks;

// What the driver knows of another car of the scene (one per scene index).
struct VRobotOpponent {
  VSceneCar* car = nullptr;
  float dLat = 0;          // m: own u minus its u, times its line's width
  float dLon = 0;          // m along the track, + when it is ahead
  float otherU = 0;        // its position across the road
  float distance = 0;      // m between the bodies
  float relVel = 0;        // m/s: own speed minus its speed
  float timeToImpact = 0;  // s; 100: none
  bool near = false;
  bool alongside = false;
};

class VRobot {
 public:
  enum State { STATE_START = 0, STATE_DRIVING, STATE_AIRBORNE, STATE_RECOVER, STATE_LEARN };
  enum Substate { SUBSTATE_CLEAR = 0, SUBSTATE_OBSTACLE };
  static constexpr int MAX_OPPONENTS = 50;
  static constexpr int RECOVER_TIME = 5000;   // ms off the road before a reset
  static constexpr float RECOVER_CLEAR = 50;  // m to the nearest car for a reset

  // car: the car driven; the driver owns it (the car's side of the link).
  // With a current track the lines are built at once (BindTrack).
  explicit VRobot(std::unique_ptr<VRobotCar> car);
  ~VRobot();
  VRobot(const VRobot&) = delete;
  VRobot& operator=(const VRobot&) = delete;

  // The driver of a scene car; null when it has none.
  static VRobot* Of(const VSceneCar* car);
  // Fills the computer-driver slots of the scene's hooks.
  static void InstallHooks(VSceneHooks* hooks);
  // Puts a car that stayed off the road back on the track at its distance
  // (the session's placement). None set: the car is stood on the road's
  // middle at its distance, facing along the road.
  using PlaceProc = void (*)(VSceneCar* car);
  static void SetPlaceCarOnTrack(PlaceProc proc);
  // The race announces that the pace car leaves (none set: nothing).
  using RemoveProc = void (*)(VSceneCar* car);
  static void SetRemoveCar(RemoveProc proc);

  void Reset();
  // Lines from the current track's spline, then its AI file for the car.
  void BindTrack();
  void SetLearning(bool on);
  void Learn();
  void Update();
  void ApplyControls();
  void SmoothTarget();
  // Writes the lines in use to the track's AI file of the car.
  bool SaveLines();
  // The same once a learned lap is complete; else false.
  bool SaveLearnedLine();
  void CheckRecovery();
  bool Overturned() const;
  // A car leaves the scene: no record, no car ahead and no car waited
  // behind or gone round is that car any more.
  void ForgetCar(const VSceneCar* gone);

  static const char* GetStateName(int state);
  static const char* GetSubstateName(int substate);

  VRobotCar* GetCar() const { return car.get(); }
  int GetState() const { return state; }
  int GetSubstate() const { return substate; }
  VAILines* GetLines() const { return lines; }
  VAILines* GetTrackLines() { return &trackLines; }
  VAILines* GetLearnedLines() { return &learnedLines; }
  const VRobotOpponent& GetOpponent(int i) const { return opponents[i]; }
  const VRobotOpponent* GetOppLeft() const { return oppLeft; }
  const VRobotOpponent* GetOppRight() const { return oppRight; }
  const VRobotOpponent* GetOppFront() const { return oppFront; }
  int GetSector() const { return sector; }
  // Simulation time at which recovery began (ms).
  int GetRecoverStart() const { return recoverStart; }

  float performance = 1;     // factor on every desired speed
  float targetUCorrect = 1;  // lateral smoothing rate, 1/s
  float uOffset = 0;         // added to every line's racing u

  // The driver's working values (statistics page, tests).
  float uSmooth = 0.4f, uSmoothOffset = 0, uGoal = 0.4f, uAvoid = 0.4f;
  DVector3 target, nextTarget, prevTarget;
  float lastU = 0.4f, lastVel = 0, futureU = 0.4f, futureVel = 0, currentU = 0, currentVel = 0;
  float lineFraction = 0;
  DVector3 lineDir;
  float lineWidth = 0;
  float steerInput = 0;
  float desiredVel = 0;  // m/s
  float startThrottle = 0;
  float steerOut = 0;  // -1..1
  float accOut = 0;    // -1..1: + throttle, - brakes

  // A proportional-derivative controller on an error signal:
  // P x error + D x (error - previous error) / dt.
  struct Controller {
    void Load(const QInfo* info, const char* prefix);
    float Run(float error, float dt);
    float proportional = 1, derivative = 0;
    float lastError = 0;
  };
  Controller accelPid, steerPid;

 private:
  void ScanOpponents();
  void FollowLine();
  void WatchStandingCar();
  bool Avoid();
  void Steer();
  DVector3 AimPoint(float ahead) const;
  void RunControllers();
  void Reverse(bool on);
  bool WayBehindClear() const;
  void ForgetOpponents();
  void HoldBrakesShortOfTheLock(float dt);
  float OwnFrontU() const;
  float Speed() const;
  int Now() const;

  std::unique_ptr<VRobotCar> car;
  VSceneCar* sceneCar;
  int state = STATE_START;
  int substate = SUBSTATE_CLEAR;
  VAILines* lines;
  VAILines trackLines, learnedLines;
  VRobotOpponent opponents[MAX_OPPONENTS];
  VRobotOpponent *oppLeft = nullptr, *oppRight = nullptr, *oppFront = nullptr;
  int sector = 0;
  const VAILine *targetLine = nullptr, *nextLine = nullptr, *carLine = nullptr;
  int recoverStart = 0;  // ms
  // The car's distance when a wheel was last on the road (off it the car
  // has no lap distance): where a recovery puts it back.
  float roadDistance = 0;
  bool hasRoadDistance = false;
  // The lateral place of the target, kept for the lines past it while the
  // car keeps its own place (the grid, the pit side).
  bool keepTargetU = false;
  // The standing car ahead the driver waits behind, since when (ms), and the
  // one it drives round after waiting. Both are forgotten when the car
  // leaves the scene (ForgetCar), and read only through the opponent
  // records of the last scan.
  const VSceneCar* blockedBy = nullptr;
  int blockedSince = 0;
  const VSceneCar* goingRound = nullptr;
  bool roundAtLock = false;
  bool boxedIn = false;  // going round, too close to turn out, a car right behind
  bool reversing = false;
  float slide = 0;  // rad: the way the car moves from its heading, + toward its x axis
  // The brakes: the most the driver presses now (0..1), and whether they are
  // off while a wheel slides.
  float brakeMost = 1;
  bool brakeSliding = false;
  DVector3 prevPos;
};
