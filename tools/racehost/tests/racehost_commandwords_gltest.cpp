// The console words of cars and drivers and of the environment, rendering
// and views on the race host with the sample car on the sample track under
// the test run's display: each line with its reply and what it changed on
// the car, its parts, the weather, the sky settings, the sun and the
// renderer.
#include <racehost/racehost.h>

#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/track/venv.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qlanguage.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldfog.h>
#include <world/worldrendererbase.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

// Feeds lines to ExecCommand and checks the text printed, the state read back from the engine's
// objects, or both. The fixture swaps in a clock stepped by hand and a print hook that gathers
// text in a global string; Run empties that string, executes one line and returns what was
// gathered. Both tests build a host, start it and step at least one frame before the first word.
// State carries over from line to line within a test, so the order of the lines matters.
std::atomic<uint32_t> g_wordsNow{0};
// Time stands still until a test adds to g_wordsNow, so the length of a frame is exactly what the
// test chose.
uint32_t WordsNow() {
  return g_wordsNow.load();
}
std::string g_wordsConsole;
// Appends, since a word may print its reply in several pieces.
void WordsPrint(const char* text) {
  g_wordsConsole += text;
}

class RaceHostWords : public ::testing::Test {
 protected:
  // The data and vorta.ini must be in place before the app opens. If opening it fails, the
  // assertion leaves SetUp here and the test body is not run.
  void SetUp() override {
    testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
    testkit::WriteFile("vorta.ini", "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\n");
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host words", 160, 160));
    marlGetDGlobal();
    g_wordsNow = 100;
    QTimer::SetClock(WordsNow);
    VManager::SetConsolePrintHook(WordsPrint);
    VCommandWords::ResetDefaults();
  }
  // The host is a local of the test body and is already gone here. Hook and clock are taken out
  // first, and the app goes last, after the globals.
  void TearDown() override {
    VManager::SetConsolePrintHook(nullptr);
    QTimer::SetClock(nullptr);
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  // Clearing first makes the result this line's output alone; an empty string means the line
  // printed nothing.
  static std::string Run(const char* line, VCommandSource source = VCMD_CONSOLE) {
    g_wordsConsole.clear();
    ExecCommand(line, source);
    return g_wordsConsole;
  }
  // Takes the expected text from the manager's own language table, so a reworded locale does not
  // break the test. With no language object the key comes back between question marks, as in
  // "?ai.enable?".
  static std::string Locale(VManager* m, const char* key) {
    QLanguage* lang = m->GetLocale();
    return lang ? lang->GetString(key) : std::string("?") + key + "?";
  }

  // Being a member, it is made before SetUp and removed after TearDown, so it outlives both host
  // and app.
  testkit::TempDir dir{true};
};

}  // namespace

TEST_F(RaceHostWords, CarWordsChangeTheSampleCar) {
  RaceHost::Options o;
  o.car = "sample";
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  VManager* m = host.GetManager();
  VCar* car = host.GetVehicle(0);
  ASSERT_NE(car, nullptr);
  // The lines below name no car, so the focus is set before the first of them runs.
  m->GetScene()->SetFocusCar(car);
  host.Start();
  // Five steps of 20 ms take the clock from 100 to 200.
  for (int i = 0; i < 5; i++) {
    g_wordsNow += 20;
    host.Frame();
  }
  ASSERT_EQ(car->GetWheelCount(), 4);
  // Degrees in a radian: the words take degrees while the wheels hold radians, so "camber 0 2"
  // must leave about 0.0349.
  const float kDeg = 57.29578f;

  // Aids and gearbox: the locale's texts.
  EXPECT_EQ(Run("abs on"), Locale(m, "drive_aids.abs_on"));
  EXPECT_TRUE(car->flags & VCar::CAR_ABS);
  EXPECT_EQ(Run("asl on"), Locale(m, "drive_aids.asl_on"));
  EXPECT_TRUE(car->flags & VCar::CAR_ASL);
  EXPECT_EQ(Run("tc on"), Locale(m, "drive_aids.tc_on"));
  // Traction control is kept in the engine's flags, unlike ABS and ASL, which are in the car's.
  EXPECT_TRUE(car->GetEngine()->GetFlags() & VEngine::TRACTION_CONTROL);
  EXPECT_EQ(Run("tc off"), Locale(m, "drive_aids.tc_off"));
  EXPECT_FALSE(car->GetEngine()->GetFlags() & VEngine::TRACTION_CONTROL);
  EXPECT_EQ(Run("abs off"), Locale(m, "drive_aids.abs_off"));
  EXPECT_FALSE(car->flags & VCar::CAR_ABS);
  EXPECT_EQ(Run("ai on"), Locale(m, "ai.enable"));
  EXPECT_TRUE(car->flags & VSceneCar::FLAG_AI);
  EXPECT_EQ(Run("ai off"), Locale(m, "ai.disable"));
  EXPECT_FALSE(car->flags & VSceneCar::FLAG_AI);

  // Set-up by index.
  EXPECT_EQ(Run("camber 0 2"), "");
  EXPECT_NEAR(car->GetWheelPart(0)->staticCamber, 2 / kDeg, 1e-6f);
  EXPECT_EQ(Run("toe 3 -1"), "");
  EXPECT_NEAR(car->GetWheelPart(3)->toe, -1 / kDeg, 1e-6f);
  // With four wheels the indices end at 3. This word passes over a wrong index without a reply,
  // whereas arbrate below answers with the valid range.
  EXPECT_EQ(Run("camber 9 2"), "");
  EXPECT_EQ(Run("arbrate 9 1"), "Suspension index 9 out of range, 0-3.");
  EXPECT_EQ(Run("suspstifffactor 1 1.5"), "");
  EXPECT_FLOAT_EQ(car->GetSuspension(1)->GetKFactor(), 1.5f);
  EXPECT_EQ(Run("suspdampfactor 2 0.5"), "");
  EXPECT_FLOAT_EQ(car->GetSuspension(2)->GetDamperFactor(), 0.5f);
  const int gears = car->GetGearBox()->GetGearCount();
  // The valid range includes the gear count itself, so the first index refused is one above it.
  EXPECT_EQ(Run(("gearratio " + std::to_string(gears + 1) + " 2").c_str()),
            "Gear index " + std::to_string(gears + 1) + " out of range, 0-" + std::to_string(gears) + ".");
  const int diffs = car->GetDifferentialCount();
  // Here the range ends one below the count: a car with one differential reports "0-0".
  EXPECT_EQ(Run("diffpowerratio 5 1"),
            "Differential index 5 out of range, 0-" + std::to_string(diffs - 1) + ".");
  EXPECT_EQ(Run("brakebalance 0.6"), "");
  // The balance is the share of wheels 0 and 1; wheels 2 and 3 get the rest, 1 - 0.6 = 0.4.
  EXPECT_FLOAT_EQ(car->GetWheelPart(0)->brakingFactor, 0.6f);
  EXPECT_FLOAT_EQ(car->GetWheelPart(1)->brakingFactor, 0.6f);
  EXPECT_FLOAT_EQ(car->GetWheelPart(2)->brakingFactor, 0.4f);
  EXPECT_FLOAT_EQ(car->GetWheelPart(3)->brakingFactor, 0.4f);
  // A copy taken before the change, to show that setting y leaves x as it was.
  const DVector3 cg = car->GetCG();
  EXPECT_EQ(Run("cg y 0.35"), "");
  EXPECT_FLOAT_EQ(car->GetCG().x, cg.x);
  EXPECT_FLOAT_EQ(car->GetCG().y, 0.35f);
  EXPECT_EQ(Run("grip 1.1"), "Setting player grip to 1.10.\n");

  // Car actions.
  EXPECT_EQ(Run("lights on"), "");
  EXPECT_TRUE(car->GetLights());
  EXPECT_EQ(Run("stop engine"), "");
  // No frame runs between the words and these checks, so stopping and starting must take effect at
  // once: the speed drops to 0, then is within 1 rpm of idle.
  EXPECT_TRUE(car->GetEngine()->IsStalled());
  EXPECT_FLOAT_EQ(car->GetEngine()->GetRPM(), 0);
  EXPECT_EQ(Run("start engine"), "");
  EXPECT_FALSE(car->GetEngine()->IsStalled());
  EXPECT_NEAR(car->GetEngine()->GetRPM(), car->GetEngine()->GetIdleRPM(), 1);
  EXPECT_EQ(Run("car hide"), "");
  EXPECT_TRUE(car->IsHidden());
  EXPECT_EQ(Run("car show"), "");
  EXPECT_FALSE(car->IsHidden());
  // The reply gives the amount added and then the new total; both are 5 because the car had no
  // penalty yet.
  EXPECT_EQ(Run("penalty 5"), "Penalty increased with 5 to 5.\n");
  EXPECT_EQ(car->GetPenalty(), 5);
  // A race flag on the local car fades the picture against motion sickness.
  EXPECT_EQ(Run("flag wrongdir"), "Prevent sickness; fade\n");
  EXPECT_TRUE(car->raceFlags & VCar::RACE_WRONG_DIRECTION);
  EXPECT_EQ(Run("flag !wrongdir"), "");
  EXPECT_FALSE(car->raceFlags & VCar::RACE_WRONG_DIRECTION);
  // A name with a path in it is refused, and the car already loaded must stay loaded.
  EXPECT_EQ(Run("reload car ../sample"), "** Car '../sample' is not installed\n");
  EXPECT_TRUE(car->IsLoaded());

  // Reset: 250 m along the road.
  EXPECT_EQ(Run("reset car 250"), "Car reset\n");
  float at[3], back[3];
  ASSERT_TRUE(host.GetTrack()->GetSplinePos(250, 0.5f, at, back));
  // The body stands on the road there (its reference point a little off the
  // centre line).
  const float dx = car->position.x - at[0], dz = car->position.z - at[2];
  // Measured in the ground plane only, so height does not count. The limit is strict: offsets of
  // 1.8 and 2.4 m make 3.0 m and would fail.
  EXPECT_LT(std::sqrt(dx * dx + dz * dz), 3.0f);
}

TEST_F(RaceHostWords, ViewWordsChangeWeatherSkySunAndRenderer) {
  RaceHost::Options o;
  o.car = "sample";
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  VManager* m = host.GetManager();
  WorldScene* graph = m->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  host.Start();
  g_wordsNow += 20;
  host.Frame();

  EXPECT_EQ(Run("rain 0.5"), "Rain set to 0.50\n");
  EXPECT_FLOAT_EQ(m->GetEnvironment()->GetRain(), 0.5f);
  EXPECT_EQ(Run("exposure 1.75"), "");
  // Read straight after the word with no frame between, so the word itself must write the shader
  // parameter.
  EXPECT_FLOAT_EQ(graph->GetShaderParams()->word[WorldShaderParams::EXPOSURE], 1.75f);
  EXPECT_EQ(Run("fog mie 0.002"), "");
  EXPECT_FLOAT_EQ(graph->GetShaderParams()->word[WorldShaderParams::MIE], 0.002f);
  EXPECT_EQ(Run("sun intensity 3"), "");
  EXPECT_FLOAT_EQ(graph->GetShaderParams()->word[WorldShaderParams::SUN_INTENSITY], 3);
  EXPECT_EQ(Run("sunny 0.2"), "");
  EXPECT_FLOAT_EQ(graph->GetShaderParams()->word[WorldShaderParams::SUNNY], 0.2f);
  EXPECT_EQ(Run("fog density 0.02"), "");
  // The density is read from the scene's fog, not from the shader parameters as the mie value is.
  EXPECT_FLOAT_EQ(graph->GetFog().density, 0.02f);

  VSun* sun = host.GetTrack()->sun.get();
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(Run("time 0615"), "Time set to 06:15\n");
  // The digits are hours and minutes while the sun counts seconds: 6 * 60 + 15 = 375 minutes, or
  // 22500.
  EXPECT_EQ(sun->GetTimeOfDay(), (6 * 60 + 15) * 60);

  WorldRendererBase* r = graph->GetRenderer();
  ASSERT_NE(r, nullptr);
  Run("render off");
  EXPECT_FALSE(r->GetFlags() & WorldRendererBase::FLAG_PAINT_TRIANGLES);
  // Sets the same flag that "render off" has just cleared, so this check depends on the line
  // before it.
  Run("triangles on");
  EXPECT_TRUE(r->GetFlags() & WorldRendererBase::FLAG_PAINT_TRIANGLES);
  Run("wireframe on");
  EXPECT_TRUE(r->GetFlags() & WorldRendererBase::FLAG_PAINT_WIREFRAME);
  Run("wireframe off");
  EXPECT_FALSE(r->GetFlags() & WorldRendererBase::FLAG_PAINT_WIREFRAME);
  // One frame painted on a black, transparent clear.
  EXPECT_EQ(Run("clear"), "");
  // The track map is saved on the next render of the environment map.
  EXPECT_EQ(Run("trackmap save"), "Envmap will be saved in data/dump/track*.tga on next render.\n");
}
