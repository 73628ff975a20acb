// The scene's stepping and frame update: the order of one step, the
// neighbours along the lap-wrapped track, the ghost car's visibility, the
// wheel-effect and computer-driver periods, the frame update's calls and
// the sound listener, and the race reset.
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vtime.h>
#include <engine/track/vanimated.h>
#include <engine/track/venv.h>
#include <engine/track/vmovablelist.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrack.h>

#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The hook lambdas in these tests capture nothing, so they report through file-level variables
// like this one. Tests compare the whole vector, which checks the order of the calls and also that
// no unexpected call was made. Such a variable outlives a test, so each user has to start from a
// cleared one.
std::vector<std::string> g_stepLog;
void StepLog(const std::string& s) {
  g_stepLog.push_back(s);
}

// A car that writes its steps into the log.
struct LogCar : VSceneCar {
  // An empty tag keeps Step and PostStep out of the log, for cars whose steps are of no interest
  // to the test. The distance goes straight into trackDistance, so the neighbour tests need no
  // driving.
  explicit LogCar(std::string tag_ = "", float distance = -1) : tag(std::move(tag_)) {
    trackDistance = distance;
  }
  void Step() override {
    if (!tag.empty()) StepLog(tag + ".step");
  }
  void PostStep() override {
    if (!tag.empty()) StepLog(tag + ".post");
  }
  void UpdateWheelEffects() override { effects++; }
  void ResetBody() override {
    // The base class does the real reset, which the race test relies on when it expects a velocity
    // of 0; the log entry comes on top and is written even for an empty tag.
    VSceneCar::ResetBody();
    StepLog(tag + ".rest");
  }
  std::string tag;
  int effects = 0;
};

// A car that keeps what the scene handed it of the sun and the weather.
struct EnvCar : LogCar {
  void SetEnvironment(const DVector3& direction, bool night_, float rain_, float temperature_) override {
    calls++;
    sun = direction;
    night = night_;
    rain = rain_;
    temperature = temperature_;
  }
  int calls = 0;
  DVector3 sun;
  // The starting values differ from what the weather test expects (no night, rain 0), so a value
  // the scene failed to hand over shows up.
  bool night = true;
  float rain = -1, temperature = -100;
};

// The manager made whole (clock, replays, its scene), its scene on a track
// of a 1000 m lap with four grid slots.
class VSceneStepping : public ::testing::Test {
 protected:
  void SetUp() override {
    g_stepLog.clear();
    // The settings file has to exist before the manager is created. A test that changes `ini`
    // therefore calls TearDown and SetUp again, and takes its pointers afresh afterwards.
    testkit::WriteFile("vorta.ini", ini);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    scene = manager->GetScene();
    ASSERT_NE(scene, nullptr);
    track.trackLength = 1000;
    for (int i = 0; i < 4; i++) {
      VTrackPos p;
      // The slots stand 10 m apart along x, so a car's x after a race reset tells its slot: x 20
      // is slot 2.
      p.from[0] = float(i) * 10;
      p.to[0] = float(i) * 10;
      p.to[2] = -1;  // the car looks away from `to`: towards +z
      track.grid.push_back(p);
    }
    scene->SetTrack(&track);
  }
  void TearDown() override {
    // The scene code holds a pointer to the fixture's `hooks`, so it is taken back before the
    // fixture goes. The scene belongs to the manager and must let go of the track before the
    // manager is destroyed; it is still null if SetUp stopped early.
    VScene::SetHooks(nullptr);
    if (scene) scene->SetTrack(nullptr);
    manager.reset();
  }
  LogCar* Add(const std::string& tag, float distance = -1, uint32_t flags = 0) {
    auto* c = new LogCar(tag, distance);
    // The flags are set before the car joins, so the scene never sees it without them. The scene
    // owns the car from then on, and the returned pointer ends with RemoveAllCars or Reset.
    c->flags = flags;
    EXPECT_TRUE(scene->AddCar(c));
    return c;
  }
  void StepTime(int steps) {
    for (int i = 0; i < steps; i++) {
      // The drivers run before the clock moves on by 1 ms, so n calls see the times t0 to t0 + n -
      // 1 and the first one falls exactly on the starting time.
      scene->StepRobots();
      manager->GetTime()->AddSimTime(1);
    }
  }

  std::string ini;
  testkit::TempDir dir{true};
  VTrack track;
  std::unique_ptr<VManager> manager;
  VScene* scene = nullptr;
  VSceneHooks hooks;
};

}  // namespace

// The distance is other minus car, so a positive one means ahead, and it is brought into half a
// lap either way. From 0 to 600 on a 1000 m lap is more than 500, so 600 - 1000 gives -400: the
// other car is behind.
TEST(VRace, TrackDistanceWrapsTheShorterWayRoundBothWays) {
  const struct {
    float car, other, length, expect;
  } cases[] = {
      {10, 50, 1000, 40},     {50, 10, 1000, -40},
      {990, 10, 1000, 20},     // the other car is just past the line, ahead
      {10, 990, 1000, -20},    // and the other way round: behind, not 980 ahead
      {0, 500, 1000, 500},     // exactly half a lap stays
      {0, 600, 1000, -400},    //
      {1010, 1050, 1000, 40},  // distances beyond one lap count within the lap
      {10, 990, 0, 980},       // no road: unwrapped
  };
  for (const auto& c : cases) {
    VSceneCar a, b;
    a.trackDistance = c.car;
    b.trackDistance = c.other;
    EXPECT_FLOAT_EQ(VRace::GetTrackDistance(&a, &b, c.length), c.expect) << c.car << " " << c.other;
  }
}

TEST_F(VSceneStepping, NeighboursAreTheNearestVisibleCarsWithin100Metres) {
  const struct {
    const char* what;
    float own;
    std::vector<float> others;
    int hidden;  // index into others, -1 none
    // Also indices into others, -1 for no neighbour. In "the nearest wins" the gaps from 500 are
    // +40, +20, -30 and -10, so index 1 is ahead and index 3 behind.
    int ahead, behind;
  } cases[] = {
      {"one ahead", 500, {550}, -1, 0, -1},
      {"exactly 100 m is too far", 500, {600, 400}, -1, -1, -1},
      {"99 m both ways", 500, {599, 401}, -1, 0, 1},
      {"level is neither", 500, {500}, -1, -1, -1},
      {"the nearest wins", 500, {540, 520, 470, 490}, -1, 1, 3},
      {"hidden cars do not count", 500, {510, 530}, 0, 1, -1},
      {"across the line ahead", 980, {30}, -1, 0, -1},
      {"across the line behind", 20, {970}, -1, -1, 0},
  };
  for (const auto& c : cases) {
    // Each row starts with an empty scene, or the cars of the row before would count as
    // neighbours.
    scene->RemoveAllCars();
    LogCar* own = Add("", c.own);
    std::vector<LogCar*> others;
    for (size_t i = 0; i < c.others.size(); i++)
      others.push_back(Add("", c.others[i], int(i) == c.hidden ? uint32_t(VSceneCar::FLAG_HIDDEN) : 0u));
    scene->FindAllNeighbours();
    EXPECT_EQ(own->carAhead, c.ahead < 0 ? nullptr : others[size_t(c.ahead)]) << c.what;
    EXPECT_EQ(own->carBehind, c.behind < 0 ? nullptr : others[size_t(c.behind)]) << c.what;
  }
  scene->RemoveAllCars();
  LogCar* alone = Add("", 10);
  // A stale neighbour is planted to show that the search clears the pointer when it finds nobody,
  // instead of leaving the old car in place.
  alone->carAhead = alone;
  scene->FindNeighbours(alone);
  EXPECT_EQ(alone->carAhead, nullptr);
  EXPECT_EQ(alone->carBehind, nullptr);
}

TEST_F(VSceneStepping, AStepRunsItsPartsInOrder) {
  hooks.outSharedVars = [] { StepLog("vars"); };
  hooks.lapTime = [](const VSceneCar*) {
    StepLog("lap");
    return 0;
  };
  hooks.paceNotes = [](VTrack*, float d) { StepLog("notes " + std::to_string(int(d))); };
  VScene::SetHooks(&hooks);
  // The cars are 50 m apart, within the 100 m of the neighbour search, so b has to turn up ahead
  // of a.
  LogCar* a = Add("a", 300);
  Add("b", 350);
  LogCar ghost;
  scene->SetGhostCar(&ghost);
  // The pace notes are given the focus car's distance: 300 is a's, while b would have logged
  // "notes 350".
  scene->SetFocusCar(a);
  scene->Step(0);
  EXPECT_EQ(g_stepLog,
            (std::vector<std::string>{"vars", "a.step", "b.step", "lap", "a.post", "b.post", "notes 300"}));
  EXPECT_NE(a->carAhead, nullptr) << "neighbours were found in the step";
  g_stepLog.clear();
  // A step number other than 0 leaves out the shared variables, the lap time and the pace notes;
  // both cars still finish Step before either one gets its PostStep.
  scene->Step(1);
  EXPECT_EQ(g_stepLog, (std::vector<std::string>{"a.step", "b.step", "a.post", "b.post"})) << "cars only";
}

namespace {
// One row of the ghost test: t is what the lapTime hook returns, lapTime, keys and enabled are
// what ghostPlayback fills in, and playback is its return value. The last field is the expected
// visibility.
struct GhostCase {
  const char* what;
  bool network, playback;
  int t, lapTime, keys;
  bool enabled, shown;
};
GhostCase g_ghost;
// -1 stands for "ghostApply was not called"; the test puts it back before each row.
int g_applied = -1;
std::vector<int> g_keys;
}  // namespace

TEST_F(VSceneStepping, TheGhostCarShowsOnlyWithAPlaybackToShow) {
  hooks.lapTime = [](const VSceneCar*) { return g_ghost.t; };
  hooks.ghostPlayback = [](int* lap, int* keys, bool* enabled) {
    *lap = g_ghost.lapTime;
    *keys = g_ghost.keys;
    *enabled = g_ghost.enabled;
    return g_ghost.playback;
  };
  hooks.ghostApply = [](int t, VSceneCar*) { g_applied = t; };
  VScene::SetHooks(&hooks);
  // A local ghost needs a playback, a running lap (t above 0), at least one key and the enabled
  // setting. A network ghost needs the playback and the setting too, but a recorded lap time takes
  // the place of t and the keys, as the first network row shows with both at 0.
  const GhostCase cases[] = {
      {"local, all there", false, true, 500, 0, 3, true, true},
      {"local, no playback", false, false, 500, 0, 3, true, false},
      {"local, lap not begun", false, true, 0, 0, 3, true, false},
      {"local, no keys", false, true, 500, 0, 0, true, false},
      {"local, disabled", false, true, 500, 0, 3, false, false},
      {"network, lap time", true, true, 0, 61000, 0, true, true},
      {"network, no lap time", true, true, 500, 0, 3, true, false},
      {"network, disabled", true, true, 500, 61000, 3, false, false},
      {"network, no playback", true, false, 500, 61000, 3, true, false},
  };
  LogCar ghost;
  scene->SetGhostCar(&ghost);
  for (const auto& c : cases) {
    g_ghost = c;
    g_applied = -1;
    ghost.flags = c.network ? uint32_t(VSceneCar::FLAG_NETWORK) : 0u;
    if (!c.shown) ghost.flags &= ~VSceneCar::FLAG_HIDDEN;  // shown before: the step hides it
    // Each row starts in the opposite state to the expected one, so the step has to change the
    // flag itself; a step that did nothing would fail every row.
    if (c.shown) ghost.flags |= VSceneCar::FLAG_HIDDEN;
    scene->Step(0);
    EXPECT_EQ((ghost.flags & VSceneCar::FLAG_HIDDEN) == 0, c.shown) << c.what;
    EXPECT_EQ(g_applied, c.shown && !c.network ? c.t : -1) << c.what << ": only a local ghost is driven";
  }
  // No hooks at all: a ghost car stays hidden.
  VScene::SetHooks(nullptr);
  // No flags means a visible local ghost, so the hidden flag checked below can only come from the
  // step.
  ghost.flags = 0;
  scene->Step(0);
  EXPECT_TRUE(ghost.flags & VSceneCar::FLAG_HIDDEN);
}

TEST_F(VSceneStepping, TheGhostRecorderTakesTheLocalCarsKeyAtKeyTimes) {
  hooks.lapTime = [](const VSceneCar*) { return g_ghost.t; };
  hooks.ghostIsKeyTime = [](int t) { return t % 100 == 0; };
  hooks.ghostRecordKey = [](const VSceneCar* car, int t) {
    EXPECT_FALSE(car->flags & VSceneCar::FLAG_NETWORK);
    g_keys.push_back(t);
  };
  VScene::SetHooks(&hooks);
  // The network car comes first, so a recorder that simply took the first car would trip the check
  // inside the hook.
  Add("net", -1, VSceneCar::FLAG_NETWORK);
  Add("local");
  g_stepLog.clear();
  g_keys.clear();
  LogCar ghost;
  // The time left in g_ghost by this test or the one before is a multiple of 100, thus a key time,
  // so the empty list is down to the missing ghost car and not to the time.
  scene->Step(0);
  EXPECT_TRUE(g_keys.empty()) << "no ghost car, no recording";
  scene->SetGhostCar(&ghost);
  for (int t : {0, 50, 100, 150, 200}) {
    g_ghost.t = t;
    scene->Step(0);
  }
  // 50 and 150 are no key times. One entry for each remaining time also shows that just one of the
  // two cars is recorded.
  EXPECT_EQ(g_keys, (std::vector<int>{0, 100, 200}));
}

namespace {
int g_updates = 0, g_controls = 0, g_learns = 0;
}  // namespace

TEST_F(VSceneStepping, WheelEffectsAndDriversRunAtTheirPeriods) {
  g_updates = g_controls = g_learns = 0;
  // Learning hangs on the object id here and not on FLAG_AI, so the human car can be the learner
  // while the update hook insists on an AI car.
  hooks.robotLearning = [](VSceneCar* car) { return car->objectId == 7; };
  hooks.robotLearn = [](VSceneCar*) { g_learns++; };
  hooks.robotUpdate = [](VSceneCar* car) {
    EXPECT_TRUE(car->flags & VSceneCar::FLAG_AI);
    g_updates++;
  };
  hooks.robotControl = [](VSceneCar*) { g_controls++; };
  VScene::SetHooks(&hooks);
  LogCar* human = Add("h");
  human->objectId = 7;
  LogCar* ai = Add("ai", -1, VSceneCar::FLAG_AI);
  scene->Reset();  // the timers start now; Reset removes the cars
  human = Add("h");
  human->objectId = 7;
  ai = Add("ai", -1, VSceneCar::FLAG_AI);
  const int t0 = manager->GetTime()->GetSimTime();
  // The first AI update is due on the very first step. With a 10 ms period the updates fall on t0,
  // t0 + 10 and so on to t0 + 290, which makes 30 in 300 steps and leaves the next one due at t0 +
  // 300.
  manager->GetTime()->SetNextAIUpdate(t0);
  StepTime(300);
  EXPECT_EQ(human->effects, 3) << "fx.interval 100: steps 0, 100 and 200";
  EXPECT_EQ(ai->effects, 3);
  EXPECT_EQ(g_updates, 30) << "one AI car, every 10 ms";
  EXPECT_EQ(g_learns, 30) << "the learning driver learns at the AI period";
  EXPECT_EQ(g_controls, 300) << "the AI car's control every step";
  EXPECT_EQ(manager->GetTime()->GetNextAIUpdate(), t0 + 300);
}

TEST_F(VSceneStepping, AnEffectsIntervalFromTheSettings) {
  ini = "fx\n{\n  interval=25\n}\nai\n{\n  time_per_update=50\n}\n";
  TearDown();
  SetUp();
  LogCar* car = Add("c");
  scene->Reset();
  car = Add("c");
  StepTime(100);
  // At an interval of 25 the effects run at steps 0, 25, 50 and 75.
  EXPECT_EQ(car->effects, 4);
}

// The wheel-effect and replay periods lie between 0 (every step) and a
// minute: one outside is refused with a warning naming the key, and 100 ms
// stays. The
// timers start at a reset well into the session, where a huge period would
// carry the next time past the clock's range.
TEST_F(VSceneStepping, PeriodsOutsideTheirRangeAreRefused) {
  struct Case {
    const char* value;  // null: the keys are absent
    int period;
    // The step at time 0 counts: a period of 25 fires at 0, 25 and on to 275, which is 12 times,
    // and 60000 fires just once. Periods of 0 and 1 both fire at every step, as the clock moves 1
    // ms a step.
    int effects;  // in 300 steps
  } cases[] = {
      {nullptr, 100, 3}, {"25", 25, 12}, {"1", 1, 300},     {"60000", 60000, 1},
      {"0", 0, 300},     {"-7", 100, 3}, {"60001", 100, 3}, {"2147483647", 100, 3},
  };
  for (const Case& c : cases) {
    const std::string what = c.value ? c.value : "(absent)";
    ini = c.value ? std::string("fx\n{\n  interval=") + c.value + "\n}\nreplay\n{\n  interval=" + c.value +
                        "\n}\n"
                  : "";
    TearDown();
    // The capture starts after the old fixture is gone and before the new one reads its settings,
    // so it holds the warnings of this row's values.
    ReportCapture reports;
    SetUp();
    // A row counts as refused when it names a value and still ends at 100. A row with a valid
    // "100" would be mistaken for a refused one, so the table cannot hold it without a separate
    // field.
    const bool refused = c.value && c.period == 100;
    EXPECT_EQ(reports.Warned("fx.interval"), refused) << what << reports.All();
    EXPECT_EQ(reports.Warned("replay.interval"), refused) << what << reports.All();
    EXPECT_EQ(scene->GetFxInterval(), c.period) << what;
    EXPECT_EQ(scene->GetReplayInterval(), c.period) << what;
    // From 5000 ms on, adding 2147483647 would exceed what a 32-bit int holds.
    manager->GetTime()->AddSimTime(5000);
    scene->Reset();
    LogCar* car = Add("c");
    StepTime(300);
    EXPECT_EQ(car->effects, c.effects) << what;
  }
}

TEST_F(VSceneStepping, TheFrameUpdateCallsItsSlotsInOrder) {
  hooks.graphs = [] { StepLog("graphs"); };
  hooks.sun = [](VTrack* t) { StepLog(t ? "sun" : "sun without track"); };
  hooks.environment = [] { StepLog("environment"); };
  hooks.ambientSounds = [](VTrack*) { StepLog("ambient"); };
  hooks.audioSets = [] { StepLog("audio sets"); };
  hooks.consolePoll = [] { StepLog("console"); };
  // This slot is filled although no call is expected, so that an unwanted call would appear in the
  // log.
  hooks.focusFrontCar = [](VScene*) { StepLog("front car"); };
  hooks.audioUpdate = [] { StepLog("audio"); };
  VScene::SetHooks(&hooks);
  scene->Update();
  std::vector<std::string> expect{"graphs", "sun", "environment", "ambient", "audio sets", "console"};
  if (manager->GetAudio()) expect.push_back("audio");
  EXPECT_EQ(g_stepLog, expect) << "the front-car focus only with camera.focus_front_car";
}

TEST_F(VSceneStepping, TheCarsFollowTheSunAndTheWeatherWhenTheyChange) {
  Venv* env = manager->GetEnvironment();
  ASSERT_NE(env, nullptr) << "the manager keeps the running scene's weather";
  track.sun = std::make_unique<VSun>();
  track.sun->SetDirection(0, 1, 0);
  auto* car = new EnvCar();
  ASSERT_TRUE(scene->AddCar(car));
  scene->Update();
  EXPECT_EQ(car->calls, 1);
  EXPECT_NEAR(car->sun.y, 1, 1e-6f);
  EXPECT_FALSE(car->night);
  EXPECT_EQ(car->rain, 0);
  EXPECT_FLOAT_EQ(car->temperature, env->GetTemperature());
  scene->Update();
  EXPECT_EQ(car->calls, 1) << "nothing changed: the car keeps what it was given";
  struct Case {
    const char* what;
    // Each change is made to the same weather and sun, so it lasts into the following rows: the
    // 0.75 of the snow row is still expected when the sun moves. Snow reaches the car through the
    // same rain value. The sun's new direction has length 1 (0.36 + 0.64), so x is 0.6 whether or
    // not it is normalised.
    void (*change)(Venv* env, VSun* sun);
    float rain, sunX;
  };
  const Case cases[] = {
      {"rain", [](Venv* e, VSun*) { e->SetRain(0.5f); }, 0.5f, 0},
      {"snow instead", [](Venv* e, VSun*) { e->SetSnow(0.75f); }, 0.75f, 0},
      {"the sun moves", [](Venv*, VSun* s) { s->SetDirection(0.6f, 0.8f, 0); }, 0.75f, 0.6f},
  };
  // The first update has already made one call; each row must add exactly one more, so a call too
  // many fails as well as a missing one.
  int calls = 1;
  for (const Case& c : cases) {
    c.change(env, track.sun.get());
    scene->Update();
    EXPECT_EQ(car->calls, ++calls) << c.what;
    EXPECT_FLOAT_EQ(car->rain, c.rain) << c.what;
    EXPECT_NEAR(car->sun.x, c.sunX, 1e-5f) << c.what;
  }
  // A car that joins later is told too.
  auto* late = new EnvCar();
  ASSERT_TRUE(scene->AddCar(late));
  scene->Update();
  EXPECT_EQ(late->calls, 1);
  EXPECT_FLOAT_EQ(late->rain, 0.75f);
  // One that takes a leaving car's place (the count unchanged) too.
  ASSERT_TRUE(scene->RemoveCar(late));  // the scene deletes it
  auto* again = new EnvCar();
  ASSERT_TRUE(scene->AddCar(again));
  scene->Update();
  EXPECT_EQ(again->calls, 1);
  track.sun.reset();
}

TEST_F(VSceneStepping, TheListenerHearsFromTheCameraWithDopplerOutsideTheCar) {
  ASSERT_NE(manager->GetAudio(), nullptr);
  LogCar* car = Add("c");
  // An empty file leaves the car's cameras at their defaults, which the expected eye position
  // rests on: the car at z 20 faces +z, and 5 m behind it is z 15.
  testkit::WriteFile("car.ini", "");
  QInfo carIni("car.ini");
  car->LoadCameras(&carIni);
  car->Place(DVector3(10, 0, 20), 0);
  scene->SetCamMode(VScene::CAM_MODE_CAR);
  scene->Update();
  // This is a reference into the scene, so the checks after the second Update read the
  // helicopter's values without fetching the listener again.
  const VScene::Listener& l = scene->GetListener();
  EXPECT_TRUE(l.placed);
  EXPECT_FLOAT_EQ(l.doppler, 0);
  EXPECT_FLOAT_EQ(l.distanceFactor, 1);
  EXPECT_FLOAT_EQ(l.rolloff, 0) << "audio.rolloff_factor defaults to 0";
  EXPECT_FLOAT_EQ(l.position.x, 10);
  EXPECT_FLOAT_EQ(l.position.y, -1);
  EXPECT_FLOAT_EQ(l.position.z, 15) << "camera 0's eye: 5 m behind the car";
  scene->PlaceHelicopter(DVector3(1, 50, 2));
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  scene->Update();
  EXPECT_FLOAT_EQ(l.doppler, 1);
  EXPECT_FLOAT_EQ(l.position.y, 50);
}

namespace {
int g_mode = 0;
}  // namespace

TEST_F(VSceneStepping, ARaceResetPutsTheCarsOnTheirGridSlots) {
  hooks.gridPositionOfCar = [](const VSceneCar* car) { return car->objectId; };
  hooks.raceMode = [] { return g_mode; };
  hooks.resetMovables = [](VTrack*) { StepLog("movables"); };
  hooks.clearLapTimes = [] { StepLog("lap times"); };
  VScene::SetHooks(&hooks);
  std::string console;
  // The print hook captures nothing and reaches the local string through this static pointer. The
  // hook has to be removed before the string goes out of scope.
  static std::string* out;
  out = &console;
  VManager::SetConsolePrintHook([](const char* t) { *out += t; });
  LogCar* a = Add("a");
  LogCar* b = Add("b");
  LogCar* pace = Add("pace", -1, VSceneCar::FLAG_PACE_CAR);
  a->objectId = 2;   // grid slot 2
  b->objectId = -1;  // none: its own index, slot 1
  pace->objectId = 0;
  a->velocity.Set(5, 0, 0);
  g_stepLog.clear();
  g_mode = 0;
  scene->ResetForRace();
  VManager::SetConsolePrintHook(nullptr);
  // The console shows the position as the hook gave it, -1 for b, even though b is then placed on
  // slot 1.
  EXPECT_EQ(console, "Car 0: pos 2\nCar 1: pos -1\nCar 2: pos 0\n");
  EXPECT_FLOAT_EQ(a->position.x, 20);
  EXPECT_FLOAT_EQ(b->position.x, 10);
  EXPECT_FLOAT_EQ(pace->position.x, 0);
  EXPECT_NEAR(a->rotation[8], 1, 1e-6f) << "looking away from the slot's `to`";
  EXPECT_FLOAT_EQ(a->velocity.x, 0) << "at rest";
  EXPECT_TRUE(pace->flags & VSceneCar::FLAG_PACE_CAR2);
  EXPECT_FALSE(a->flags & VSceneCar::FLAG_PACE_CAR2);
  // All cars are put to rest before the movables are reset, and the lap times are cleared last.
  EXPECT_EQ(g_stepLog, (std::vector<std::string>{"a.rest", "b.rest", "pace.rest", "movables", "lap times"}));
  g_mode = 1;
  scene->ResetForRace();
  EXPECT_FLOAT_EQ(a->position.x, 0) << "race mode 1 puts every car on slot 0";
  EXPECT_FLOAT_EQ(b->position.x, 0);
}

namespace {

// A track with a movable-object list of one object that counts its resets
// and frame updates.
struct MovablesTrack : VTrack {
  struct Counter : VAnimated {
    Counter() : VAnimated("counter") {}
    int GetType() const override { return 0; }
    void Reset() override { resets++; }
    void Update(const int*) override { updates++; }
    int resets = 0, updates = 0;
  };
  MovablesTrack() { list.AddMovableBody(counter = new Counter()); }
  VMovableList* GetMovables() const override { return &list; }
  // GetMovables is const but hands out a pointer through which the list can be changed, hence
  // mutable.
  mutable VMovableList list;
  Counter* counter;
};

}  // namespace

TEST_F(VSceneStepping, WithoutTheMovablesSlotTheTracksOwnMovablesAreResetAndStepped) {
  MovablesTrack t;
  // The scene places cars by the track's grid, so the replacement track gets the same slots.
  t.grid = track.grid;
  scene->SetTrack(&t);
  scene->ResetForRace();
  EXPECT_EQ(t.counter->resets, 2) << "reset, a world step of no time, reset again";
  // The local track ends with this test, before TearDown runs, so the scene is pointed back at the
  // fixture's track first.
  scene->SetTrack(&track);
}

TEST_F(VSceneStepping, SavingResultsSavesTheRecordsAndEveryProfile) {
  hooks.saveLapRecords = [](VTrack* t) { StepLog(t ? "records" : "no track"); };
  // The cast holds because every car this test adds is a LogCar.
  hooks.saveProfile = [](VSceneCar* car) { StepLog(static_cast<LogCar*>(car)->tag); };
  VScene::SetHooks(&hooks);
  Add("a");
  Add("b");
  g_stepLog.clear();
  scene->SaveResults();
  EXPECT_EQ(g_stepLog, (std::vector<std::string>{"records", "a", "b"}));
}
