// The console words of the environment, rendering and views without a
// display: weather with its replies and clamping, the sun and the time of
// day, the debug display switches, the view distance, the main ini's car
// and track, and each word's sources. The renderer's words run with the
// sample car in the race host's display tests.
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/track/venv.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrack.h>

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// Collects the console text of the line being run. The print hook is handed nothing but the text,
// so the buffer sits at namespace scope where the hook and the fixture both reach it.
std::string g_viewWordsConsole;

// Appends instead of assigning, so a reply that is printed in several pieces is still compared as
// one string.
void ViewWordsPrint(const char* text) {
  g_viewWordsConsole += text;
}

// Gives each test a manager with a scene and a track that has a sun, but no scene graph. Tests
// send lines through Run and then look at the environment, the sun or the flag words to see what
// the line changed.
class ViewWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_viewWordsConsole.clear();
    // The words' defaults are reset through a static call and do not belong to a manager, so they
    // are put back here and again in TearDown. Otherwise settings from one test could reach the
    // next.
    VCommandWords::ResetDefaults();
    VManager::SetConsolePrintHook(ViewWordsPrint);
    // Written before the manager is created, with the names that the test of "show car" and "show
    // track" expects to get back.
    testkit::WriteFile("vorta.ini", "race\n{\n  car=sample\n  track=ringwood\n}\n");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    // The time, flare and sun words act on the track's sun, so the track needs one before it goes
    // into the scene.
    track.sun = std::make_unique<VSun>();
    manager->GetScene()->SetTrack(&track);
    // Drops whatever creating the manager and setting the track has printed.
    g_viewWordsConsole.clear();
  }
  void TearDown() override {
    // The manager goes first, while the track it was given and the print hook are still there.
    manager.reset();
    VManager::SetConsolePrintHook(nullptr);
    VCommandWords::ResetDefaults();
  }
  // Returns the output of this one line, since the buffer is emptied before the line runs. The
  // source decides whether the word may run at all and is the console unless a test says
  // otherwise.
  std::string Run(const char* line, VCommandSource source = VCMD_CONSOLE) {
    g_viewWordsConsole.clear();
    ExecCommand(line, source);
    return g_viewWordsConsole;
  }

  // Declared before the track and the manager, and so destroyed after both of them.
  testkit::TempDir dir{true};
  VTrack track;
  std::unique_ptr<VManager> manager;
};

}  // namespace

TEST_F(ViewWordsTest, WeatherRepliesWithTheTypedValueAndClamps) {
  Venv* env = manager->GetEnvironment();
  ASSERT_NE(env, nullptr);
  // The reply repeats the typed number with two decimals, while the environment keeps the clamped
  // one: 1.5 is answered as 1.50 and stored as 1.
  EXPECT_EQ(Run("rain 1.5"), "Rain set to 1.50\n");
  EXPECT_FLOAT_EQ(env->GetRain(), 1);
  EXPECT_FLOAT_EQ(env->GetSnow(), 0);
  EXPECT_EQ(Run("snow 0"), "Snow set to 0.00\n");
  EXPECT_FLOAT_EQ(env->GetRain(), 1) << "snow 0 leaves the rain";
  // Snow above zero takes the place of rain: the rain of 1 set earlier drops to 0. The "snow 0"
  // before it did not do that.
  EXPECT_EQ(Run("snow 0.4"), "Snow set to 0.40\n");
  EXPECT_FLOAT_EQ(env->GetRain(), 0);
  EXPECT_FLOAT_EQ(env->GetSnow(), 0.4f);
  // The lower end of the clamp: -2 is echoed as typed and stored as 0.
  EXPECT_EQ(Run("thunder -2"), "Thunder set to -2.00\n");
  EXPECT_FLOAT_EQ(env->GetThunder(), 0);
  for (const char* line :
       {"clouds 0.3", "cloudheight 1500", "cloudspeed x 4", "cloudspeed y -2", "sunny 0.7"})
    EXPECT_EQ(Run(line), "") << line;
  // These words gave no reply, so the stored values are the proof that they ran. Height and speed
  // are not held to the range 0 to 1: 1500 and -2 arrive unchanged.
  EXPECT_FLOAT_EQ(env->GetClouds(), 0.3f);
  EXPECT_FLOAT_EQ(env->GetCloudHeight(), 1500);
  EXPECT_FLOAT_EQ(env->GetCloudSpeed()[0], 4);
  EXPECT_FLOAT_EQ(env->GetCloudSpeed()[1], -2);
  EXPECT_FLOAT_EQ(env->GetSunny(), 0.7f);
  // This reply has no line end, unlike those for rain, snow and thunder, and the value goes to the
  // manager instead of the environment.
  EXPECT_EQ(Run("visibility 850"), "Visibility set to 850");
  EXPECT_FLOAT_EQ(manager->GetVisibility(), 850);
}

TEST_F(ViewWordsTest, TimeTakesFourCharactersOfHoursAndMinutes) {
  VSun* sun = track.sun.get();
  const struct {
    const char* line;
    const char* reply;
    int seconds;  // -1: unchanged
  } cases[] = {
      {"time 1330", "Time set to 13:30\n", 13 * 3600 + 30 * 60},
      {"time 0000", "Time set to 00:00\n", 0},
      {"time 2359", "Time set to 23:59\n", 23 * 3600 + 59 * 60},
      {"time 2360", "Time invalid, use HHMM", -1},
      {"time 2400", "Time invalid, use HHMM", -1},
      {"time 12", "Time invalid, use HHMM", -1},  // the line ends inside
      {"time ab00", "Time invalid, use HHMM", -1},
  };
  for (const auto& c : cases) {
    // A valid HHMM gives a multiple of 60 seconds, and 4321 is 72 * 60 + 1. No accepted time can
    // produce it, so finding it afterwards means that the word left the clock alone.
    sun->SetTimeOfDay(4321, false);
    EXPECT_EQ(Run(c.line), c.reply) << c.line;
    EXPECT_EQ(sun->GetTimeOfDay(), c.seconds < 0 ? 4321 : c.seconds) << c.line;
  }
  EXPECT_EQ(Run("fast_time 0"), "Fast time disabled\n");
  // The same line twice gives the same reply, so the word sets the state from its number and does
  // not toggle it.
  EXPECT_EQ(Run("fast_time 0"), "Fast time disabled\n");
  EXPECT_EQ(Run("fast_time 60"), "Fast time enabled\n");
  EXPECT_EQ(Run("flare 0"), "Flare disabled\n");
  EXPECT_FALSE(sun->IsFlareOn());
  EXPECT_EQ(Run("flare 1"), "Flare enabled\n");
  EXPECT_TRUE(sun->IsFlareOn());
  EXPECT_EQ(Run("sun ambient 0.25"), "");
  EXPECT_EQ(Run("sun diffuse 0.5"), "");
  EXPECT_EQ(Run("sun specular 0.75"), "");
  // One number fills all three components of a colour.
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(sun->ambient[i], 0.25f);
    EXPECT_FLOAT_EQ(sun->diffuse[i], 0.5f);
    EXPECT_FLOAT_EQ(sun->specular[i], 0.75f);
  }
  // Setting x to 1 turns (0, 1, 0) into (1, 1, 0), which has length sqrt(2). The direction is kept
  // at unit length, so x and y both become 1 / sqrt(2) = sqrt(0.5).
  sun->SetDirection(0, 1, 0);
  Run("sundirx 1");
  EXPECT_NEAR(sun->GetDirection()[0], std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(sun->GetDirection()[1], std::sqrt(0.5f), 1e-5f);
  Run("sun azimuth 30");
  EXPECT_FLOAT_EQ(sun->azimuthOffset, 30);
}

TEST_F(ViewWordsTest, DisplaySwitchesAndPhysicsWireframe) {
  const struct {
    const char* name;
    int word;  // 0 main, 1 debug, 3 third
    uint32_t bit;
  } cases[] = {
      {"names", 0, VManager::SHOW_NAMES},          {"carpoints", 1, VManager::DBG_SHOW_CAR_POINTS},
      {"carbbox", 1, VManager::DBG_SHOW_CAR_BBOX}, {"splines", 1, VManager::DBG_SHOW_SPLINE_TRIS},
      {"aero", 3, VManager::X_SHOW_AERO},
  };
  // Looks the bit up in the flag word a case belongs to. 0 and 1 are tested for and everything
  // else falls through to GetFlags3, which is where the 3 in the table ends up.
  auto on = [&](int word, uint32_t bit) {
    const uint32_t w = word == 0   ? manager->GetFlags()
                       : word == 1 ? manager->GetDebugFlags()
                                   : manager->GetFlags3();
    return (w & bit) != 0;
  };
  for (const auto& c : cases) {
    // Hiding comes before showing so that the result does not depend on how the switch starts out:
    // the bit has to be clear after the first line and set after the second.
    EXPECT_EQ(Run((std::string("hide ") + c.name).c_str()), "") << c.name;
    EXPECT_FALSE(on(c.word, c.bit)) << c.name;
    EXPECT_EQ(Run((std::string("show ") + c.name).c_str()), "") << c.name;
    EXPECT_TRUE(on(c.word, c.bit)) << c.name;
  }
  Run("wireframephys on");
  EXPECT_TRUE(on(1, VManager::DBG_WIRE_PHYSICS));
  Run("wireframephys off");
  EXPECT_FALSE(on(1, VManager::DBG_WIRE_PHYSICS));
  EXPECT_EQ(Run("show motion_state"), "");
  // Without a scene graph the renderer's words do nothing and say nothing.
  for (const char* line :
       {"render off", "triangles on", "wireframe on", "exposure 2", "fog density 0.01", "motionblur method 1",
        "distort edit", "mask edit", "edgetest on", "fullscreen", "clear"})
    EXPECT_EQ(Run(line), "") << line;
  // Unlike the words in the loop above, this one answers even without a scene graph.
  EXPECT_EQ(Run("distort save"), "Saving distortion settings.");
}

TEST_F(ViewWordsTest, ShowCarAndTrackReadTheMainIniAsItIsNow) {
  EXPECT_EQ(Run("show car"), "sample\n");
  EXPECT_EQ(Run("show track"), "ringwood\n");
  // The file changes while the manager lives on, so the new answer shows that the ini is read
  // again for the word. With the track line gone, the reply is an empty name and its line end.
  testkit::WriteFile("vorta.ini", "race\n{\n  car=other\n}\n");
  EXPECT_EQ(Run("show car"), "other\n");
  EXPECT_EQ(Run("show track"), "\n");
}

TEST_F(ViewWordsTest, EachWordRunsFromItsSources) {
  // C console, F file, T trigger, S script, N network, E engine.
  const struct {
    // The trailing blank in words such as "rain " is part of the text that is looked up; an
    // argument would follow it.
    const char* word;
    int pass;
    const char* mask;
  } cases[] = {
      {"sunny ", 1, "CFTSNE"},        {"rain ", 3, "CFTSNE"},         {"cloudspeed x ", 3, "CF-SNE"},
      {"fog density ", 3, "CFTSNE"},  {"time ", 3, "CFTSNE"},         {"fast_time ", 3, "CF-SNE"},
      {"flare ", 3, "CF-SNE"},        {"sundirx ", 3, "CF-SNE"},      {"visibility ", 3, "CFTSNE"},
      {"render off", 3, "CF-SNE"},    {"wireframe on", 3, "CF-SNE"},  {"wireframephys off", 3, "CF-SNE"},
      {"envmap render", 3, "CF-SNE"}, {"hide names", 1, "CF-SNE"},    {"show carbbox", 1, "CF-SNE"},
      {"show car", 1, "CF-SNE"},      {"show track", 1, "CF-SNE"},    {"motionblur method ", 3, "CF---E"},
      {"distort save", 3, "CF---E"},  {"mask edit", 3, "CF---E"},     {"edgetest on", 3, "CF---E"},
      {"fullscreen", 3, "CF---E"},    {"clear", 3, "CF---E"},         {"show motion_state", 1, "CF---E"},
      {"edit tod", 3, "CF---E"},      {"trackmap save", 3, "CF---E"}, {"image ", 1, "CF---E"},
  };
  // Indexed by the source's number, so the letters must stand in the order of VCommandSource and
  // there must be one for each of the VCMD_SOURCES. A source that is not allowed leaves a dash:
  // "CF-SNE" is a word that a trigger may not run.
  const char kLetters[] = "CFTSNE";
  for (const auto& c : cases) {
    const VCommandWord* w = VCommandWords::Find(c.word, c.pass);
    // Stops the test before the missing word is dereferenced below.
    ASSERT_NE(w, nullptr) << c.word;
    std::string mask;
    for (int s = 0; s < VCMD_SOURCES; s++)
      mask += (w->sources & VCommandSourceBit(VCommandSource(s))) ? kLetters[s] : '-';
    EXPECT_EQ(mask, c.mask) << c.word;
  }
  // Words whose action another part of the engine builds have its handler.
  for (const char* w : {"envmap render", "trackmap save", "edit tod", "image "})
    EXPECT_NE(VCommandWords::Find(w)->handler, nullptr) << w;
  // The masks are now tried through ExecCommand. Rain has the S and runs, while "fullscreen" lacks
  // the N and is refused with a message that quotes the line and names the source.
  EXPECT_EQ(Run("rain 0.2", VCMD_SCRIPT), "Rain set to 0.20\n");
  EXPECT_EQ(Run("fullscreen", VCMD_NETWORK), "** 'fullscreen' may not be run from a network\n");
  EXPECT_EQ(Run("show names", VCMD_TRIGGER), "** 'show names' may not be run from a trigger line\n");
}
