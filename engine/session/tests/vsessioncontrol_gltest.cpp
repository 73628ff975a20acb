// Loading the sample track for a race through the manager: the track
// becomes the current one, the start lights go to stage 0, and asking for
// it again keeps it.
#include <engine/session/vmanager.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/track/vtrack.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;

class VSessionControlDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("sessiontest", "Session GL test", 400, 300));
    marlGetDGlobal();
    hooks.setLights = [](VRace*, int stage) { g_calls.push_back("lights " + std::to_string(stage)); };
    hooks.messageBox = [](const char* caption, const char*, bool) {
      g_calls.push_back(std::string("box ") + caption);
      return true;
    };
    VSessionControl::SetHooks(&hooks);
  }
  void TearDown() override {
    VSessionControl::SetHooks(nullptr);
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }

  testkit::TempDir dir{true};
  VSessionHooks hooks;
};

}  // namespace

TEST_F(VSessionControlDisplay, SampleTrackLoadsOnceForARace) {
  auto* m = new VManager(0);
  ASSERT_TRUE(m->Create());
  int steps = 0;
  ASSERT_TRUE(m->LoadTrack("ringwood", [&steps](int, int, const char*) {
    steps++;
    return true;
  }));
  VTrack* track = m->GetCurrentTrack();
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->shortName, "ringwood");
  EXPECT_GT(steps, 0);
  EXPECT_FALSE(track->GetProgress()) << "the progress procedure is taken off again";
  EXPECT_EQ(g_calls, (std::vector<std::string>{"lights 0"}));
  EXPECT_TRUE(m->LoadTrack("ringwood"));
  EXPECT_EQ(m->GetCurrentTrack(), track) << "not loaded again";
  // A failing name leaves no track, the old one gone too.
  {
    ReportCapture reports;
    EXPECT_FALSE(m->LoadTrack("nosuchtrack"));
  }
  EXPECT_EQ(m->GetCurrentTrack(), nullptr);
  delete m;
}
