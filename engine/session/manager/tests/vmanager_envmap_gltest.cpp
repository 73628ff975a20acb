// The environment maps the manager's start-up makes when its settings ask
// (the test run's Xvfb): the default environment map from its image and the
// live track map's cube render target, both handed to the graphics library
// and taken back at tear-down.
#include <engine/session/vmanager.h>
#include <marl/dfbocubemap.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <tessel/qapp.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

// An uncompressed 32-bit TGA of 8 x 8 grey texels.
std::string EnvmapImage() {
  // The TGA header is 18 bytes: type 2 is uncompressed true colour, the width and height start at
  // bytes 12 and 14 with the low byte first, and byte 17 declares 8 alpha bits. With 8 * 8 * 4 =
  // 256 bytes of texels the file has 274 bytes.
  std::string b(18, '\0');
  b[2] = 2;
  b[12] = b[14] = 8;
  b[16] = 32;
  b[17] = 8;
  b.append(8 * 8 * 4, char(0x80));
  return b;
}

class VManagerEnvmapDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
    testkit::WriteFile("envtest.tga", EnvmapImage());
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("envmaptest", "Envmap GL test", 320, 240));
    marlGetDGlobal();
  }
  void TearDown() override {
    // The graphics library is cleaned up while the application still exists; deleting the
    // application comes last.
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  // The argument is the inside of the envmap block, with its own line ends. Call it before
  // creating the manager that is to read it.
  static void Settings(const std::string& envmap) {
    testkit::WriteFile("vorta.ini", "envmap\n{\n" + envmap + "}\n");
  }

  testkit::TempDir dir{true};
};

}  // namespace

TEST_F(VManagerEnvmapDisplay, TheDefaultMapAndTheLiveTargetAreMadeWhenAsked) {
  Settings(
      "  enable=1\n  default_texture=envtest.tga\n"
      "  live_track=1\n  {\n    fbo=1\n    size=64\n    bits=16\n  }\n");
  ReportCapture rc;
  {
    // The inner block ends the manager's life before the last two checks, which look at what its
    // destructor left in the global state.
    VManager m(1);
    m.SetNoAudio();
    ASSERT_TRUE(m.Create());
    EXPECT_FALSE(rc.Reported("Env mapping is enabled")) << rc.All();
    auto* envmap = static_cast<DTexture*>(m.GetSlot(VManager::SLOT_ENVMAP_TEXTURE).object);
    ASSERT_NE(envmap, nullptr);
    // The manager's slot and the graphics library must refer to the same texture object.
    EXPECT_EQ(marlGetDGlobal()->GetDefaultEnvMap(), envmap);
    EXPECT_NE(envmap->GetTextureID(), 0u);
    auto* cube = static_cast<DFBOCubeMap*>(m.GetSlot(VManager::SLOT_LIVE_ENVMAP).object);
    ASSERT_NE(cube, nullptr) << rc.All();
    EXPECT_TRUE(cube->IsCreated());
    EXPECT_EQ(cube->GetWidth(), 64);
    // The library is handed the cube's texture, while the slot holds the render target that owns
    // it.
    EXPECT_EQ(marlGetDGlobal()->GetLiveTrackEnvMap(), cube->GetTexture());
  }
  EXPECT_EQ(marlGetDGlobal()->GetDefaultEnvMap(), nullptr);
  EXPECT_EQ(marlGetDGlobal()->GetLiveTrackEnvMap(), nullptr);
}

TEST_F(VManagerEnvmapDisplay, NoImageOrNoLiveMapMakesNeither) {
  // The first two cases enable mapping without a usable image, one naming a file that does not
  // exist and one naming none, and expect the warning. The third has a good image and asks for the
  // live map, but enable=0 overrides both silently.
  const struct {
    const char* envmap;
    bool warned;
  } cases[] = {
      {"  enable=1\n  default_texture=nothere.tga\n", true},
      {"  enable=1\n", true},
      {"  enable=0\n  default_texture=envtest.tga\n  live_track=1\n", false},
  };
  for (const auto& c : cases) {
    Settings(c.envmap);
    ReportCapture rc;
    // A new manager in each pass reads that pass's settings, and it is destroyed at the end of the
    // pass, before the next file is written.
    VManager m(1);
    m.SetNoAudio();
    ASSERT_TRUE(m.Create());
    EXPECT_EQ(rc.Reported("VMGR: Env mapping is enabled, but no valid image"), c.warned) << c.envmap;
    EXPECT_TRUE(m.GetSlot(VManager::SLOT_ENVMAP_TEXTURE).IsEmpty()) << c.envmap;
    EXPECT_TRUE(m.GetSlot(VManager::SLOT_LIVE_ENVMAP).IsEmpty()) << c.envmap;
    EXPECT_EQ(marlGetDGlobal()->GetDefaultEnvMap(), nullptr);
  }
}
