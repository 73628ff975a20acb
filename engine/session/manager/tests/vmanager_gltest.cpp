// The engine manager on a real window (the test run's Xvfb) and the sample
// installation: start-up builds what needs the display (the loading
// indicator's images, the info painter's font), tear-down gives every
// texture reference back, and both run twice in one process.
#include <engine/session/vaudio.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vloadingindicator.h>
#include <engine/session/vmanager.h>
#include <engine/session/vparticlemanager.h>

#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <marl/dtexturemanager.h>
#include <tessel/qapp.h>
#include <tessel/qfont.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qlanguage.h>
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <platform/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_steps;
void Record(const char* step, bool filled) {
  g_steps.push_back(std::string(step) + (filled ? "" : " (empty)"));
}

// A program's working folder: the installation's data/ linked in and no
// ini file of its own, so the engine finds vorta.ini and server.ini in
// data/. An application window of 400 x 300.
class VManagerDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("sessiontest", "Session GL test", 400, 300));
    marlGetDGlobal();
  }
  void TearDown() override {
    VManager::SetStepHook(nullptr);
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }

  testkit::TempDir dir{true};
};

}  // namespace

TEST_F(VManagerDisplay, StartsAndTearsDownTwiceOnTheSampleInstallation) {
  DTextureManager* textures = marlGetDGlobal()->GetTextureManager();
  ASSERT_NE(textures, nullptr);
  const char* images[] = {"data/images/loading_busy.tga", "data/images/loading_ready.tga",
                          "data/images/loading_network.tga"};
  VManager::SetStepHook(Record);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    ReportCapture rc;
    g_steps.clear();
    auto* m = new VManager(1);
    ASSERT_TRUE(m->Create());
    // The sample installation's settings, read from data/.
    EXPECT_EQ(m->GetResWidth(), 1024);
    EXPECT_EQ(m->GetServerInfo()->GetInt("server.port"), 25000);
    EXPECT_TRUE(m->GetParticlesInfo()->PathExists("smoke"));
    ASSERT_NE(m->GetInfoPaint(), nullptr);
    EXPECT_NE(m->GetInfoPaint()->GetFont(), nullptr);
    ASSERT_NE(m->GetLoadingIndicator(), nullptr);
    ASSERT_NE(m->GetAudio(), nullptr);
    // The texture font of graphics.default_font and the three system fonts.
    auto* texFont = static_cast<DTexFont*>(m->GetSlot(VManager::SLOT_TEXFONT).object);
    ASSERT_NE(texFont, nullptr);
    EXPECT_GT(texFont->GetGlyphCount(), 0);
    for (VManager::Slot f :
         {VManager::SLOT_FONT_BIG, VManager::SLOT_FONT_SMALL, VManager::SLOT_FONT_DEFAULT}) {
      auto* font = static_cast<QFont*>(m->GetSlot(f).object);
      ASSERT_NE(font, nullptr) << f;
      EXPECT_TRUE(font->IsCreated()) << f;
    }
    // The scene graph, and on it the particle types of particles.ini as named
    // systems.
    EXPECT_FALSE(m->GetSlot(VManager::SLOT_SCENE_GRAPH).IsEmpty());
    ASSERT_NE(m->GetParticleManager(), nullptr);
    EXPECT_NE(m->GetParticleManager()->FindSystem("smoke"), nullptr);
    EXPECT_NE(m->GetParticleManager()->FindSystem("dust"), nullptr);
    EXPECT_GE(m->GetHeatVar(), 0);
    // The skid marks (off in the sample settings), the rain and the fade
    // overlay hang in the scene graph.
    for (VManager::Slot s : {VManager::SLOT_SKIDMARKS, VManager::SLOT_RAIN, VManager::SLOT_RAIN_TEXTURE,
                             VManager::SLOT_FOREGROUND})
      EXPECT_FALSE(m->GetSlot(s).IsEmpty()) << s;
    EXPECT_FALSE(m->LoadSkidMarks(dir.path().string().c_str()));
    EXPECT_STREQ(m->GetLanguageUC()->GetString("loading", "?"), "Loading");
    EXPECT_STREQ(m->GetLocale()->GetString("console.activated", "?"), "Console activated");
    for (const char* image : images) {
      const int ref = textures->FindName(image);
      ASSERT_NE(ref, 0) << image;
      EXPECT_EQ(textures->GetRefCount(ref), 1) << image;
      EXPECT_NE(marlGetTexture(ref), nullptr) << image;
    }
    // Every file start-up reads is in the installation.
    EXPECT_FALSE(rc.Reported("QInfo: can't open")) << rc.All();
    EXPECT_FALSE(rc.Reported("can't open font")) << rc.All();
    EXPECT_FALSE(rc.Reported("data/images/loading_")) << rc.All();
    EXPECT_FALSE(rc.Reported("particles_v.cg")) << rc.All();
    EXPECT_FALSE(rc.Reported("VTime:SetSpan")) << rc.All();
    const std::vector<std::string> startup = g_steps;
    for (const char* step :
         {"fonts", "info painter", "scene graph", "particle manager", "skidmarks", "rain", "foreground"})
      EXPECT_NE(std::find(startup.begin(), startup.end(), step), startup.end()) << step;
    g_steps.clear();
    delete m;
    EXPECT_EQ(vmgr, nullptr);
    for (const char* step :
         {"info painter", "loading indicator", "scene graph", "particle manager", "texture font", "big font",
          "small font", "default font", "skidmarks", "rain", "rain texture", "foreground"})
      EXPECT_NE(std::find(g_steps.begin(), g_steps.end(), step), g_steps.end()) << step;
    // The loading indicator gave its three images back.
    for (const char* image : images) {
      const int ref = textures->FindName(image);
      EXPECT_TRUE(ref == 0 || textures->GetRefCount(ref) == 0) << image;
    }
  }
}
