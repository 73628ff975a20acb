#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vrobot.h>
#include <engine/session/vrobotcar.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kNoImpact = 100;    // s: no car to hit
constexpr float kAlongside = 8;     // m along the track
constexpr float kPitU = 0.87f;      // u of the pit side's edge (pit.side set), else 1 - 0.87
constexpr float kPaceCarU = 0.85f;  // where a pace car that stopped pacing pulls over
constexpr float kFarAway = 999999;  // m
constexpr int kLineLookAhead = 2;   // lines from the car's line to the target line
// The driver steers for a point on its line this far ahead in time (at
// least the target): at the target's two lines (9 m on the sample track) a
// car at 80 km/h asked for more than its tyres have for every half metre
// off its line, slid and was caught with full lock the other way.
constexpr float kAimTime = 0.7f;  // s
constexpr int kAimLinesMax = 40;
// A car sliding more than this (rad between its heading and the way it
// moves) gets less throttle, none from twice it: a rear-driven car given
// full throttle in a slide spins (the cars behind a slow one in a bunch,
// their speed wanted back).
constexpr float kSlideThrottle = 0.08f;
constexpr float kOffLine = 0.5f, kOffLineSlower = 0.05f, kOffLineLeast = 0.8f;
// A car ahead standing still (put back, stopped on the road) is no
// traffic to follow once the driver has waited this long behind it at a
// standstill: it goes round at a crawl until it is beside it.
constexpr float kStanding = 1;      // m/s
constexpr int kBlockedWait = 2000;  // ms
constexpr float kCrawl = 4;         // m/s
constexpr float kTurnRoom = 5;      // m from its back to the own front to turn out
constexpr float kRoundReach = 30;   // m ahead: further, the car is no longer gone round
constexpr float kReverseThrottle = 0.3f;
// A finished car stands clear of a racing car's way this many of its track
// widths across the road from it.
constexpr float kParkedClear = 1.5f;
// After its flag a computer car slows down to kCoolDownSpeed (m/s) no faster
// than kCoolDownBraking (m/s^2), so that the cars close behind still racing
// are not braked into, and pulls over to the side of the road, where it
// stops.
constexpr float kCoolDownSpeed = 5;
constexpr float kCoolDownBraking = 3;
// Backing up, the driver keeps this much room between its back and the
// front of a car behind it (m): it stops in reverse from a crawl within it.
constexpr float kBackRoom = 1.5f;
// Braking, the driver keeps its wheels turning near their tyres' optimal
// slip, where they brake hardest: a locked tread slides with less force and
// steers no more. When the wheel braked hardest slips more than kBrakeSlide
// times its tyre's optimal slip ratio, the pedal comes off until that wheel
// grips again (under its optimal slip); then the driver presses no harder
// than kBrakeBack of where the wheel locked, and that most creeps back up at
// kBrakeRise a second (a road with more grip, more load on the wheels).
// Slower than kBrakeWatch the brakes hold as pressed (a standing car stays).
constexpr float kBrakeSlide = 1.5f, kBrakeGrip = 1;
constexpr float kBrakeBack = 0.85f;
constexpr float kBrakeLeast = 0.1f;
constexpr float kBrakeRise = 0.5f;  // 1/s
constexpr float kBrakeWatch = 3;    // m/s

VRobot::PlaceProc g_place = nullptr;
VRobot::RemoveProc g_remove = nullptr;

const QInfo* MainInfo() {
  return vmgr ? vmgr->GetInfo() : nullptr;
}

int MainInt(const char* key, int def) {
  const QInfo* info = MainInfo();
  return info ? info->GetInt(key, def) : def;
}

float MainFloat(const char* key, float def) {
  const QInfo* info = MainInfo();
  return info ? info->GetFloat(key, def) : def;
}

VTrack* Track() {
  return vmgr ? vmgr->GetCurrentTrack() : nullptr;
}

int RaceState() {
  VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  return race ? race->GetState() : VRace::INACTIVE;
}

float Length(const DVector3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Speed(const VSceneCar* c) {
  return Length(c->velocity);
}

// Along the track from a to b (m, + when b is ahead), wrapped into half a
// lap either way on a closed road.
float TrackDistance(const VSceneCar* a, const VSceneCar* b) {
  float d = b->trackDistance - a->trackDistance;
  const VTrack* t = Track();
  const float len = t ? t->trackLength : 0;
  if (len > 0) {
    d = std::fmod(d, len);
    if (d > len / 2)
      d -= len;
    else if (d < -len / 2)
      d += len;
  }
  return d;
}

DVector3 PointAt(const VAILine& l, float u) {
  return DVector3(l.left[0] + u * (l.right[0] - l.left[0]), l.left[1] + u * (l.right[1] - l.left[1]),
                  l.left[2] + u * (l.right[2] - l.left[2]));
}

float FrontU(const VRobotCar* c) {
  float u0 = 0.5f, u1 = 0.5f, v = 0;
  if (c->GetRobotWheelCount() < 2) return 0.5f;
  c->GetWheelRoad(0, &u0, &v);
  c->GetWheelRoad(1, &u1, &v);
  return (u0 + u1) / 2;
}

// Where along one lap a car's distance lies: its distance counts the laps
// done (below 0 on the grid behind the line).
float LapPlace(float distance, float trackLength) {
  if (!(trackLength > 0)) return distance < 0 ? 0 : distance;
  float d = std::fmod(distance, trackLength);
  if (d < 0) d += trackLength;
  return d < trackLength ? d : 0;
}

// The scene's default placement: the road's middle at the car's place on
// its lap, facing along the road, at rest.
void PlaceOnRoad(VSceneCar* car, float distance) {
  VTrack* t = Track();
  float pos[3], back[3];
  if (!t || !t->GetSplinePos(LapPlace(distance, t->trackLength), 0.5f, pos, back)) return;
  car->PlaceOnGrid(DVector3(pos[0], pos[1], pos[2]), DVector3(back[0], back[1], back[2]));
  car->ResetBody();
}

}  // namespace

// --- Controller -----------------------------------------------------------

void VRobot::Controller::Load(const QInfo* info, const char* prefix) {
  char key[128];
  std::snprintf(key, sizeof(key), "%s.proportional", prefix);
  proportional = info ? info->GetFloat(key, 1) : 1;
  std::snprintf(key, sizeof(key), "%s.derivative", prefix);
  derivative = info ? info->GetFloat(key, 0) : 0;
}

float VRobot::Controller::Run(float error, float dt) {
  const float rate = dt > 0 ? (error - lastError) / dt : 0;
  lastError = error;
  return proportional * error + derivative * rate;
}

// --- Construction -----------------------------------------------------------

VRobot::VRobot(std::unique_ptr<VRobotCar> car_) : car(std::move(car_)), sceneCar(car->GetSceneCar()) {
  targetUCorrect = MainFloat("ai.target_u_correct", 1.0f);
  accelPid.Load(MainInfo(), "ai.pid_accelerate");
  steerPid.Load(MainInfo(), "ai.pid_steering");
  lines = &trackLines;
  if (Track()) BindTrack();
  learnedLines.Copy(trackLines);
}

VRobot::~VRobot() = default;

VRobot* VRobot::Of(const VSceneCar* c) {
  return c ? c->robot : nullptr;
}

void VRobot::SetPlaceCarOnTrack(PlaceProc proc) {
  g_place = proc;
}

void VRobot::SetRemoveCar(RemoveProc proc) {
  g_remove = proc;
}

void VRobot::InstallHooks(VSceneHooks* h) {
  h->robotLearning = [](VSceneCar* c) {
    VRobot* r = Of(c);
    return r && r->state == STATE_LEARN;
  };
  h->robotLearn = [](VSceneCar* c) {
    if (VRobot* r = Of(c)) r->Learn();
  };
  h->robotUpdate = [](VSceneCar* c) {
    if (VRobot* r = Of(c)) {
      r->Update();
      r->ApplyControls();
    }
  };
  h->robotControl = [](VSceneCar* c) {
    if (VRobot* r = Of(c)) r->SmoothTarget();
  };
  h->robotCarLeaves = [](VSceneCar* c, const VSceneCar* gone) {
    if (VRobot* r = Of(c)) r->ForgetCar(gone);
  };
}

void VRobot::Reset() {
  carLine = nullptr;
  target = DVector3();
  desiredVel = 0;
  state = STATE_START;
  substate = SUBSTATE_CLEAR;
  hasRoadDistance = false;
  blockedBy = goingRound = nullptr;
  roundAtLock = reversing = false;
  brakeSliding = false;
  brakeMost = 1;
}

void VRobot::BindTrack() {
  VTrack* t = Track();
  if (!t) return;
  trackLines.FromSpline(t->spline);
  if (car->LoadsAILines())
    trackLines.Load(t->GetDir().cstr(), t->GetDir().cstr(), car->GetAIName(), car->GetAIMaxVelocity());
  targetLine = nextLine = carLine = nullptr;
  if (lines == &learnedLines) lines = &trackLines;
  // Learning starts again from this track's lines: a lap learned over
  // another track's would be copied into these at its end.
  learnedLines.Copy(trackLines);
  if (state == STATE_LEARN) sector = 0;
}

int VRobot::Now() const {
  return vmgr && vmgr->GetTime() ? vmgr->GetTime()->GetSimTime() : 0;
}

float VRobot::Speed() const {
  return ::Speed(sceneCar);
}

float VRobot::OwnFrontU() const {
  return FrontU(car.get());
}

const char* VRobot::GetStateName(int s) {
  static char buffer[32];
  switch (s) {
    case STATE_START:
      return "start";
    case STATE_DRIVING:
      return "driving";
    case STATE_AIRBORNE:
      return "airborne";
    case STATE_RECOVER:
      return "recover";
    case STATE_LEARN:
      return "learn";
    default:
      std::snprintf(buffer, sizeof(buffer), "state%d", s);
      return buffer;
  }
}

const char* VRobot::GetSubstateName(int s) {
  static char buffer[32];
  if (s == SUBSTATE_CLEAR) return "clear";
  if (s == SUBSTATE_OBSTACLE) return "obstacle";
  std::snprintf(buffer, sizeof(buffer), "substate%d", s);
  return buffer;
}

// --- Learning ---------------------------------------------------------------

void VRobot::SetLearning(bool on) {
  if (on) {
    state = STATE_LEARN;
    carLine = nullptr;
    sector = 0;
    prevPos = sceneCar->position;
  } else {
    state = STATE_START;
  }
}

void VRobot::Learn() {
  if (state != STATE_LEARN) {
    qwarn("VRobot:Learn() called without STATE_LEARN");
    return;
  }
  const int n = learnedLines.GetCount();
  const DVector3 p = sceneCar->position, q = prevPos;
  prevPos = p;
  if (n == 0 || sector < 0 || sector >= n) return;
  VAILine& l = learnedLines.GetLines()[sector];
  const DVector3 a(l.left[0], l.left[1], l.left[2]), b(l.right[0], l.right[1], l.right[2]);
  const DVector3 ab(b.x - a.x, b.y - a.y, b.z - a.z);
  const float w = Length(ab);
  if (w < 1e-6f) return;
  auto dist = [](const DVector3& x, const DVector3& y) {
    return Length(DVector3(x.x - y.x, x.y - y.y, x.z - y.z));
  };
  if (dist(p, a) >= w || dist(p, b) >= w || dist(q, a) >= w || dist(q, b) >= w) return;
  // The vertical plane through the line: its normal is horizontal and
  // across the line.
  const float nx = -ab.z, nz = ab.x;
  const float sp = (p.x - a.x) * nx + (p.z - a.z) * nz;
  const float sq = (q.x - a.x) * nx + (q.z - a.z) * nz;
  if ((sp > 0) == (sq > 0)) return;
  l.uRacing = dist(p, a) / w;
  l.velocity = Speed();
  if (vmgr) {
    char text[64];
    std::snprintf(text, sizeof(text), "AI line %d recorded, %d%%\n", sector, (sector + 1) * 100 / n);
    vmgr->ConsolePrint(text);
  }
  sector++;
  if (sector >= n) {
    if (vmgr) vmgr->ConsolePrint("AI: lap completed; Ctrl-F7 to save.\n");
    trackLines.Copy(learnedLines);
    lines = &trackLines;
    lines->SetComplete(true);
    carLine = nullptr;
    sector = 0;
  }
}

bool VRobot::SaveLines() {
  VTrack* t = Track();
  if (!t || !lines) return false;
  return lines->Save(t->GetDir().cstr(), car->GetAIName());
}

bool VRobot::SaveLearnedLine() {
  if (!lines || !lines->IsComplete()) return false;
  return SaveLines();
}

// --- Periodic step ------------------------------------------------------------

void VRobot::Update() {
  if (!lines || lines->IsEmpty()) return;
  switch (state) {
    case STATE_START:
      if (RaceState() != VRace::RUNNING) {
        const float t = float(Now()) / 1000.0f;
        const float s1 = std::sin(2 * t);
        const float s2 = std::sin(t * (0.1f * s1 + 5));
        float p = (s2 + 0.5f) * 0.3333f;
        if (p < 0) p = 0;
        startThrottle = p / 2;
        steerInput = 0;
        desiredVel = 0;
        car->SetGear(0);
        RunControllers();
      } else {
        state = STATE_DRIVING;
        car->SetGear(2);
      }
      return;
    case STATE_DRIVING: {
      bool onRoad = false;
      float u, v;
      for (int i = 0; i < car->GetRobotWheelCount(); i++)
        if (car->GetWheelRoad(i, &u, &v)) onRoad = true;
      // A car on its side or roof drives no more, over the road or not.
      if (!onRoad || Overturned()) {
        state = STATE_RECOVER;
        recoverStart = Now();
      } else if (car->GetRobotWheelCount() > 0 && car->GetWheelRoad(0, &u, &v)) {
        // The car's distance comes from its first wheel: with that wheel off
        // the road it reads 0 (the lap's start) while another wheel is still
        // on it, and a car put back from there would go to the line.
        roadDistance = sceneCar->trackDistance;
        hasRoadDistance = true;
      }
      ScanOpponents();
      FollowLine();
      Steer();
      RunControllers();
      return;
    }
    case STATE_RECOVER:
      // Off the road the driver looks at no other car: the records of its
      // last scan would grow old.
      ForgetOpponents();
      CheckRecovery();
      FollowLine();
      Steer();
      RunControllers();
      return;
    default:
      return;
  }
}

// The body's up axis leans more than 60 degrees from the vertical: the car
// lies on its side or roof.
bool VRobot::Overturned() const {
  return sceneCar->rotation[4] < 0.5f;
}

void VRobot::CheckRecovery() {
  if (state != STATE_RECOVER) {
    qwarn("VRobot:CheckRecovery(); not in state RECOVER");
    return;
  }
  float u, v;
  for (int i = 0; i < car->GetRobotWheelCount() && !Overturned(); i++) {
    if (car->GetWheelRoad(i, &u, &v)) {
      state = STATE_DRIVING;
      recoverStart = 0;
      return;
    }
  }
  if (Now() - recoverStart <= RECOVER_TIME) return;
  float nearest2 = kFarAway * kFarAway;
  if (VScene* scene = vmgr ? vmgr->GetScene() : nullptr) {
    for (int i = 0; i < scene->GetCarCount(); i++) {
      const VSceneCar* o = scene->GetCar(i);
      if (o == sceneCar) continue;
      // A computer car waiting off the road to be put back is no traffic:
      // two such cars beside each other would otherwise wait for ever.
      const VRobot* other = Of(o);
      if (other && other->state == STATE_RECOVER) continue;
      // Nor is a car parked after its flag for a car still racing (it stays
      // there for good: a car that left the road beside it would wait for
      // ever).
      if ((o->flags & VSceneCar::FLAG_FINISHED) && !(sceneCar->flags & VSceneCar::FLAG_FINISHED)) continue;
      const DVector3 d(o->position.x - sceneCar->position.x, o->position.y - sceneCar->position.y,
                       o->position.z - sceneCar->position.z);
      const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
      if (d2 < nearest2) nearest2 = d2;
    }
  }
  if (nearest2 <= RECOVER_CLEAR * RECOVER_CLEAR) return;
  if (g_place) {
    g_place(sceneCar);
  } else if (vmgr && vmgr->GetScene() && vmgr->GetCurrentTrack()) {
    // Where it left the road, at that place on its lap, on a free spot (the manager's placement).
    const VTrack* t = vmgr->GetCurrentTrack();
    vmgr->PlaceCarOnTrack(
        sceneCar, LapPlace(hasRoadDistance ? roadDistance : sceneCar->trackDistance, t->trackLength), true);
    sceneCar->ResetBody();
  } else {
    PlaceOnRoad(sceneCar, hasRoadDistance ? roadDistance : sceneCar->trackDistance);
  }
  // A placed car stands in neutral: it drives on in first gear.
  state = STATE_DRIVING;
  car->SetGear(2);
}

void VRobot::ForgetOpponents() {
  oppLeft = oppRight = oppFront = nullptr;
  for (VRobotOpponent& o : opponents) o = VRobotOpponent();
}

void VRobot::ForgetCar(const VSceneCar* gone) {
  for (VRobotOpponent& o : opponents) {
    if (o.car != gone) continue;
    if (oppLeft == &o) oppLeft = nullptr;
    if (oppRight == &o) oppRight = nullptr;
    if (oppFront == &o) oppFront = nullptr;
    o = VRobotOpponent();
  }
  if (blockedBy == gone) blockedBy = nullptr;
  if (goingRound == gone) {
    goingRound = nullptr;
    roundAtLock = boxedIn = false;
    Reverse(false);
  }
}

void VRobot::ScanOpponents() {
  // Every record is written again below; a record of no car (an index past
  // the scene's cars) names none.
  ForgetOpponents();
  if (vmgr && (vmgr->GetDebugFlags() & VManager::DBG_AI_IGNORE_CARS)) return;
  VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  if (race && race->GetSessionType() == VRace::SESSION_QUALIFY) return;
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  if (!scene) return;
  const float v = Speed();
  const float ownU = OwnFrontU();
  const float ownLength = car->GetLength();
  const int n = scene->GetCarCount() < MAX_OPPONENTS ? scene->GetCarCount() : MAX_OPPONENTS;
  const int splineLines = lines->GetCount();
  for (int i = 0; i < n; i++) {
    VSceneCar* other = scene->GetCar(i);
    if (other == sceneCar) continue;
    VRobotOpponent& o = opponents[i];
    o.car = other;
    if (other->flags & VSceneCar::FLAG_HIDDEN) {
      o.near = o.alongside = false;
      o.distance = kFarAway;
      o.relVel = 0;
      o.dLat = 0;
      o.dLon = 99999;
      o.otherU = 0.5f;
      o.timeToImpact = kNoImpact;
      continue;
    }
    const VRobot* otherRobot = Of(other);
    const VRobotCar* oc = otherRobot ? otherRobot->car.get() : nullptr;
    const DVector3 d(other->position.x - sceneCar->position.x, other->position.y - sceneCar->position.y,
                     other->position.z - sceneCar->position.z);
    o.distance = Length(d);
    o.relVel = v - ::Speed(other);
    o.otherU = oc ? FrontU(oc) : 0.5f;
    float width = lineWidth;
    if (oc && splineLines > 0) {
      const int line = oc->GetCurrentLine();
      if (line >= 0) width = lines->GetLines()[line % splineLines].width;
    }
    o.dLat = (ownU - o.otherU) * width;
    o.dLon = TrackDistance(sceneCar, other);
    // A car that has seen the flag pulls over to the side of the road and
    // stops there: once it is out of the way, the cars still racing drive on
    // past it to their own flag instead of queueing behind it for good.
    // Until then (slowing down on the racing line, a driver's car standing
    // past the line) it is traffic like any other.
    const float otherTrack = oc ? oc->GetTrackWidth() : car->GetTrackWidth();
    if ((other->flags & VSceneCar::FLAG_FINISHED) && !(sceneCar->flags & VSceneCar::FLAG_FINISHED) &&
        std::fabs(o.dLat) >= kParkedClear * otherTrack) {
      o.near = o.alongside = false;
      o.timeToImpact = kNoImpact;
      continue;
    }
    const float lengths = ownLength + (oc ? oc->GetLength() : ownLength);
    if (o.relVel < 0.00001f || o.dLon < 1.5f * lengths) {
      o.timeToImpact = kNoImpact;
    } else {
      o.timeToImpact = (o.dLon - 1.5f * lengths) / o.relVel;
      if (o.timeToImpact < 0) o.timeToImpact = 0;
      if (o.timeToImpact > 5) o.timeToImpact = kNoImpact;
    }
    if (o.dLon > 0 && o.dLon < lengths) o.timeToImpact = 0;
    if (o.dLon > -kAlongside && o.dLon < kAlongside) {
      o.alongside = true;
      const float side = oc && oc->GetRobotWheelCount() > 0 ? std::fabs(oc->GetWheelLateralOffset(0)) : 0.8f;
      if (std::fabs(o.dLat) < 3 * side) {
        o.near = true;
        if (o.dLat > 0) {
          if (!oppLeft || o.dLat < oppLeft->dLat) oppLeft = &o;
        } else if (!oppRight || o.dLat > oppRight->dLat) {
          oppRight = &o;
        }
      } else {
        o.near = false;
      }
    } else {
      o.near = o.alongside = false;
    }
  }
  float best = kNoImpact;
  for (int i = 0; i < n; i++) {
    VRobotOpponent& o = opponents[i];
    if (o.car && o.car != sceneCar && o.timeToImpact < best) {
      best = o.timeToImpact;
      oppFront = &o;
    }
  }
  if (oppFront == oppLeft) oppLeft = nullptr;
  if (oppFront == oppRight) oppRight = nullptr;
}

void VRobot::FollowLine() {
  VTrack* t = Track();
  const int n = lines ? lines->GetCount() : 0;
  if (n == 0) return;
  const VAILine* all = lines->GetLines();
  const int s = ((car->GetCurrentLine() % n) + n) % n;
  sector = s;
  for (int i = 0; i < car->GetRobotWheelCount(); i++) {
    float u, v;
    if (!car->GetWheelRoad(i, &u, &v)) continue;
    carLine = &all[s];
    lineFraction = v;
    currentU = u;
    if (lineWidth > 0.00001f) currentU += car->GetWheelLateralOffset(i) / lineWidth;
    break;
  }
  const float speed = Speed();
  const float adjust = vmgr ? vmgr->GetLineAdjustDistance() : 0;
  const bool beforeAdjust = sceneCar->trackDistance < adjust;
  // A car that has finished pulls over to the pit side as one out of the race does: stopped on the racing
  // line just past the finish, it would block the cars still racing.
  const bool finished = (sceneCar->flags & VSceneCar::FLAG_FINISHED) != 0;
  const bool outOfRace =
      (sceneCar->raceFlags & (VSceneCar::RACE_FLAG_DISQUALIFIED | VSceneCar::RACE_FLAG_CAR_PROBLEM)) ||
      finished;
  const float pitU = t && t->pitSide != 0 ? kPitU : 1 - kPitU;
  const VAILine* newTarget = &all[(s + kLineLookAhead) % n];
  nextLine = &all[(s + kLineLookAhead + 1) % n];
  if (newTarget != targetLine) {
    if (targetLine) {
      lastU = futureU;
      lastVel = futureVel;
    } else {
      lastU = currentU;
      lastVel = speed;
    }
    targetLine = newTarget;
    futureU = targetLine->uRacing + uOffset;
    futureVel = targetLine->velocity;
    if (beforeAdjust) {
      if (sceneCar->trackDistance < -1000)
        qwarn(
            "Car telemetry distance less than -1km; is there a grid position that starts AFTER start/finish "
            "(=first spline)?");
      else
        futureU = lastU;
    }
    if (sceneCar->flags & 0x400) futureVel = 0;
    if (outOfRace) futureU = pitU;
    keepTargetU = beforeAdjust || outOfRace;
    if (sceneCar->flags & VSceneCar::FLAG_PACE_CAR) {
      if (sceneCar->flags & VSceneCar::FLAG_PACE_CAR2) {
        if (t && t->paceCarStopDistance > 0 && sceneCar->trackDistance > t->paceCarStopDistance) {
          if (MainInt("race.pace_car.disappear", 1) != 0) {
            if (g_remove) g_remove(sceneCar);
          } else {
            sceneCar->flags &= ~uint32_t(VSceneCar::FLAG_PACE_CAR2);
          }
        }
      } else {
        keepTargetU = true;
        futureU = kPaceCarU;
        float w = std::fabs(currentU - kPaceCarU);
        if (w < 0.1f) w = 0;
        futureVel *= w;
        lastVel = speed;
      }
    }
    lineDir = DVector3(targetLine->right[0] - targetLine->left[0], targetLine->right[1] - targetLine->left[1],
                       targetLine->right[2] - targetLine->left[2]);
    target = PointAt(*targetLine, futureU);
    lineWidth = Length(lineDir);
    float nextU = beforeAdjust ? futureU : nextLine->uRacing + uOffset;
    if (outOfRace) nextU = pitU;
    nextTarget = PointAt(*nextLine, nextU);
    prevTarget = target;
  }
  uGoal = lastU + (futureU - lastU) * lineFraction;
  const int rs = RaceState();
  const float formula = (lastVel + lineFraction * (futureVel - lastVel)) * performance;
  if (finished && rs >= VRace::FINISH_FLAG) {
    // A finished car slows down gently to a crawl, rolls to the side of the road and stops there; through
    // the cool-down too, when every car has seen its flag.
    const float dt = float(vmgr && vmgr->GetTime() ? vmgr->GetTime()->GetAIPeriod() : 10) / 1000.0f;
    const float slower = std::fmax(kCoolDownSpeed, std::fmin(desiredVel, speed) - kCoolDownBraking * dt);
    desiredVel = std::fabs(currentU - pitU) > 0.05f ? std::fmin(formula, slower) : 0;
  } else if (rs == VRace::RUNNING || rs == VRace::FINISH_FLAG) {
    desiredVel = formula;
  }
  {
    const float off = std::fabs(currentU - uGoal) * lineWidth - kOffLine;
    if (off > 0) desiredVel *= std::fmax(kOffLineLeast, 1 - kOffLineSlower * off);
  }
  if (Avoid()) {
    substate = SUBSTATE_OBSTACLE;
  } else if (substate == SUBSTATE_OBSTACLE) {
    futureVel = targetLine->velocity;
    substate = SUBSTATE_CLEAR;
  }
  if (std::fabs(uSmoothOffset) < 0.01f) {
    target = DVector3(prevTarget.x + lineFraction * (nextTarget.x - prevTarget.x),
                      prevTarget.y + lineFraction * (nextTarget.y - prevTarget.y),
                      prevTarget.z + lineFraction * (nextTarget.z - prevTarget.z));
  } else {
    const DVector3 a = PointAt(*targetLine, uSmooth), b = PointAt(*nextLine, uSmooth);
    target = DVector3(a.x + lineFraction * (b.x - a.x), a.y + lineFraction * (b.y - a.y),
                      a.z + lineFraction * (b.z - a.z));
    lineWidth = targetLine->width;
  }
}

void VRobot::WatchStandingCar() {
  roundAtLock = boxedIn = false;
  // The car being gone round: until it moves, falls behind or is far ahead.
  VRobotOpponent* g = nullptr;
  for (int i = 0; goingRound && i < MAX_OPPONENTS; i++)
    if (opponents[i].car == goingRound) g = &opponents[i];
  if (g && (::Speed(goingRound) >= kStanding || g->dLon < 0 || g->dLon > kRoundReach)) g = nullptr;
  if (!g) goingRound = nullptr;
  // Waiting behind a standing car: at the start the car ahead drives off
  // within the wait; one that does not is gone round.
  const VSceneCar* c = oppFront ? oppFront->car : nullptr;
  if (!goingRound && c && ::Speed(c) < kStanding && Speed() < kStanding) {
    if (blockedBy != c) {
      blockedBy = c;
      blockedSince = Now();
    } else if (Now() - blockedSince > kBlockedWait) {
      goingRound = c;
      g = oppFront;
    }
  } else if (!c || ::Speed(c) >= kStanding) {
    blockedBy = nullptr;
  }
  if (!g) {
    Reverse(false);
    return;
  }
  oppFront = g;
  // Too close behind to turn out past it: back up first, straight.
  const VRobot* other = Of(goingRound);
  const VRobotCar* oc = other ? other->car.get() : nullptr;
  const float room = (car->GetLength() + (oc ? oc->GetLength() : car->GetLength())) / 2 + kTurnRoom;
  const float track = oc ? oc->GetTrackWidth() : car->GetTrackWidth();
  const bool inLine = std::fabs(g->dLat) < 1.2f * track;
  // Only while the way behind is clear: a car queued behind stays untouched.
  const bool behindClear = WayBehindClear();
  if (!inLine || g->dLon > room + 1 || !behindClear)
    Reverse(false);
  else if (g->dLon < room && Speed() < kStanding)
    Reverse(true);
  // Too close to turn out and no way back: it waits where it stands until
  // the car behind or the one ahead moves.
  boxedIn = inLine && !reversing && !behindClear && g->dLon < room;
  // Then a turn at the lock until the car stands clear of its side.
  roundAtLock = inLine && !reversing && !boxedIn;
}

bool VRobot::Avoid() {
  uAvoid = uGoal;
  WatchStandingCar();
  const float ownU = OwnFrontU();
  const float racing = targetLine ? targetLine->uRacing : 0.5f;
  if (!oppFront) {
    if (oppRight && !oppLeft) {
      uAvoid = ownU < racing ? ownU : racing;
      return true;
    }
    if (oppLeft && !oppRight) {
      uAvoid = ownU > racing ? ownU : racing;
      return true;
    }
    if (oppLeft && oppRight) {
      uAvoid = ownU;
      return true;
    }
    return false;
  }
  const VRobotOpponent& f = *oppFront;
  const VSceneCar* c = f.car;
  const VRobot* otherRobot = Of(c);
  const VRobotCar* oc = otherRobot ? otherRobot->car.get() : nullptr;
  const float braking = car->GetMaxBraking();
  float d = braking > 0 ? f.relVel / braking * 1.5f : 0.5f;
  if (d < 0.5f) d = 0.5f;
  if (2 * d <= f.timeToImpact && !f.alongside && !goingRound) return false;
  const float otherSpeed = ::Speed(c);
  const float otherTrack = oc ? oc->GetTrackWidth() : car->GetTrackWidth();
  if (substate != SUBSTATE_OBSTACLE && 2 * d < 1.5f && !goingRound) {
    desiredVel = otherSpeed;
    return true;
  }
  if (goingRound) {
    if (boxedIn)
      desiredVel = 0;
    else if (std::fabs(f.dLat) < 1.5f * otherTrack)
      desiredVel = std::fmin(desiredVel, kCrawl);
  } else if (d > f.timeToImpact && std::fabs(f.dLat) < 1.5f * otherTrack) {
    desiredVel = otherSpeed * 0.95f;
  }
  const bool lower = (!f.alongside && f.otherU > 0.5f) || (f.alongside && f.otherU >= ownU);
  const float sign = lower ? -1.0f : 1.0f;
  const VAILine* line = targetLine;
  if (oc && lines->GetCount() > 0)
    line = &lines->GetLines()[((oc->GetCurrentLine() % lines->GetCount()) + lines->GetCount()) %
                              lines->GetCount()];
  const float w = line ? line->width : lineWidth;
  const float r = line ? line->uRacing : 0.5f;
  if (w <= 3) {
    uAvoid = r;
    return true;
  }
  float pos = f.otherU * w + sign * 1.5f * (1.5f * otherTrack);
  if (pos < 1.5f) pos = 1.5f;
  if (pos > w - 1.5f) pos = w - 1.5f;
  const bool beyond = lower ? r * w < pos : r * w > pos;
  uAvoid = beyond ? r : pos / w;
  return true;
}

void VRobot::SmoothTarget() {
  if (uAvoid != uGoal)
    uSmoothOffset += ((uAvoid - uGoal) - uSmoothOffset) * 0.001f * targetUCorrect;
  else
    uSmoothOffset -= targetUCorrect * uSmoothOffset * 0.001f;
  uSmooth = uGoal + uSmoothOffset;
}

void VRobot::Steer() {
  if (vmgr && (vmgr->GetDebugFlags() & VManager::DBG_AI_DRIVE_ALONGSIDE)) {
    VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
    const VSceneCar* first = scene ? scene->GetCar(0) : nullptr;
    if (first && first != sceneCar) futureVel = Speed() * (TrackDistance(sceneCar, first) > 0 ? 1.2f : 0.8f);
  }
  // The point aimed at: on the line, the target or further, as far ahead
  // as the car goes in kAimTime.
  const float speed = Speed();
  const DVector3 aim = AimPoint(speed * kAimTime);
  DVector3 dir(aim.x - sceneCar->position.x, 0, aim.z - sceneCar->position.z);
  const float len = Length(dir);
  if (len > 1e-6f) dir = DVector3(dir.x / len, 0, dir.z / len);
  const float* r = sceneCar->rotation;
  const float fx = r[2], fz = r[8];
  // Its angle from the body's heading, + toward the body's x axis.
  const float c = fz * dir.x - fx * dir.z;
  const float ahead = fx * dir.x + fz * dir.z;
  float angle = std::atan2(c, ahead);
  // A car moving forward aims its velocity, not its body: the front wheels
  // turn by the body's slip angle along the way it moves (a sliding car is
  // caught, its wheels pointing where it goes), then by the bend that
  // reaches the aimed point from there (the arc through it: its curvature
  // times the wheel base).
  const DVector3& v = sceneCar->velocity;
  const float vx = v.x * r[0] + v.y * r[3] + v.z * r[6], vz = v.x * r[2] + v.y * r[5] + v.z * r[8];
  const float slip = vz > 3 ? std::atan2(vx, vz) : 0;
  slide = slip;
  angle -= slip;
  if (angle > kPi) angle -= 2 * kPi;
  if (angle < -kPi) angle += 2 * kPi;
  const float reach = len > 1 ? len : 1;
  // A point behind it: as far round as the arc goes.
  float bend = angle > 0 ? kPi / 2 : -kPi / 2;
  if (std::fabs(angle) < kPi / 2) bend = std::atan(2 * car->GetWheelBase() * std::sin(angle) / reach);
  const float wheel = slip + bend;
  // A full steering output turns the front wheels half their lock (the
  // control record's half lock of the steering wheel).
  const float maxAngle = 0.5f * car->GetMaxSteerAngle();
  steerInput = maxAngle > 1e-6f ? wheel / maxAngle : 0;
  if (roundAtLock && targetLine) {
    // Toward the passing side's point on the target line.
    const DVector3 side = PointAt(*targetLine, uAvoid);
    const float sx = side.x - sceneCar->position.x, sz = side.z - sceneCar->position.z;
    steerInput = fz * sx - fx * sz > 0 ? 1.0f : -1.0f;
  }
  if (steerInput > 1) steerInput = 1;
  if (steerInput < -1) steerInput = -1;
  float u = car->GetUnderOversteer();
  if (u > 1) u = 1;
  if (u < -1) u = -1;
  float m = std::fabs(u) / 2;
  if (m > 0.9f) m = 0.9f;
  desiredVel *= 1 - m;
}

DVector3 VRobot::AimPoint(float ahead) const {
  const auto far = [&](const DVector3& p) {
    const float dx = p.x - sceneCar->position.x, dz = p.z - sceneCar->position.z;
    return dx * dx + dz * dz >= ahead * ahead;
  };
  const int n = lines ? lines->GetCount() : 0;
  if (n == 0 || far(target)) return target;
  const VAILine* all = lines->GetLines();
  // Past the target the line's own u with the target's offset from it (a
  // car passing another keeps to its side), or the target's u where the
  // car keeps its place across the road.
  const float keptU = std::fabs(uSmoothOffset) < 0.01f ? futureU : uSmooth;
  const float offset = keepTargetU ? 0 : uOffset + (std::fabs(uSmoothOffset) < 0.01f ? 0 : uSmoothOffset);
  DVector3 p = target;
  for (int k = kLineLookAhead + 1; k < kAimLinesMax && k < n; k++) {
    const VAILine& a = all[(sector + k) % n];
    const VAILine& b = all[(sector + k + 1) % n];
    const DVector3 pa = PointAt(a, keepTargetU ? keptU : a.uRacing + offset);
    const DVector3 pb = PointAt(b, keepTargetU ? keptU : b.uRacing + offset);
    p = DVector3(pa.x + lineFraction * (pb.x - pa.x), pa.y + lineFraction * (pb.y - pa.y),
                 pa.z + lineFraction * (pb.z - pa.z));
    if (far(p)) break;
  }
  return p;
}

// No car of the last scan stands behind within kBackRoom of the car's back,
// across the road where the car would back into it.
bool VRobot::WayBehindClear() const {
  const float ownLength = car->GetLength();
  for (const VRobotOpponent& o : opponents) {
    if (!o.car || o.car == sceneCar || o.dLon >= 0) continue;
    const VRobot* other = Of(o.car);
    const VRobotCar* oc = other ? other->car.get() : nullptr;
    const float lengths = (ownLength + (oc ? oc->GetLength() : ownLength)) / 2;
    const float track = oc ? oc->GetTrackWidth() : car->GetTrackWidth();
    if (o.dLon > -(lengths + kBackRoom) && std::fabs(o.dLat) < 1.2f * track) return false;
  }
  return true;
}

void VRobot::Reverse(bool on) {
  if (on == reversing) return;
  reversing = on;
  car->SetGear(on ? 1 : 2);
}

void VRobot::RunControllers() {
  const float dt = float(vmgr && vmgr->GetTime() ? vmgr->GetTime()->GetAIPeriod() : 10) / 1000.0f;
  steerOut += dt * steerPid.Run(steerInput - steerOut, dt);
  if (steerOut > 1) steerOut = 1;
  if (steerOut < -1) steerOut = -1;
  // Too slow gives throttle, too fast brakes.
  accOut = state == STATE_START ? startThrottle : accelPid.Run(desiredVel - Speed(), dt);
  if (accOut > 0 && std::fabs(slide) > kSlideThrottle) {
    const float keep = 2 - std::fabs(slide) / kSlideThrottle;
    accOut *= keep > 0 ? keep : 0;
  }
  // Backing up straight, slowly, in reverse.
  if (reversing) {
    steerOut = 0;
    accOut = Speed() < kCrawl / 2 ? kReverseThrottle : 0;
  }
  if (accOut > 1) accOut = 1;
  if (accOut < -1) accOut = -1;
  HoldBrakesShortOfTheLock(dt);
}

void VRobot::HoldBrakesShortOfTheLock(float dt) {
  const bool watch = accOut < 0 && !reversing && Speed() > kBrakeWatch;
  const float slip = watch ? car->GetBrakingSlip() : 0;
  if (watch && slip > kBrakeSlide) {
    if (!brakeSliding) brakeMost = std::fmax(kBrakeLeast, std::fmin(brakeMost, -accOut) * kBrakeBack);
    brakeSliding = true;
  } else if (!watch || slip < kBrakeGrip) {
    brakeSliding = false;
  }
  if (brakeSliding) {
    accOut = 0;
    return;
  }
  brakeMost = std::fmin(1.0f, brakeMost + dt * kBrakeRise);
  if (watch && accOut < -brakeMost) accOut = -brakeMost;
}

void VRobot::ApplyControls() {
  const float steer = car->GetSteeringLock() * kRadToDeg * 0.5f * steerOut;
  if (accOut >= 0)
    car->SetRobotControls(steer, accOut, 0);
  else
    car->SetRobotControls(steer, 0, -accOut);
}
