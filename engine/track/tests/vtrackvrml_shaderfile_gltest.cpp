// The template shader file of the sample track read back by the shader-file
// reader: one block per distinct material name, each dressed with the
// installation's template programs (the opaque and the transparent one).
#include <engine/track/vtracknode.h>
#include <engine/track/vtrackvrml.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <marl/dshaderloader.h>
#include <tessel/qapp.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <tessel/qpath.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

// Loads the sample track under a test application, writes its generated shader text to a temporary
// file and parses that file back block by block. The distinct material names gathered from the
// loaded models give the expected number of blocks, first in the raw text and then among the
// blocks parsed. The fixture opens the application for each test; its teardown cleans the
// renderer's globals before the application is deleted.
class ShaderFileDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in a helper returns from the helper only; this wrapper makes SetUp stop as
    // well, so the test body is not run without an application.
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("shdtest", "Shader file GL test", 64, 64));
  }
  void TearDown() override {
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
};

}  // namespace

TEST_F(ShaderFileDisplay, TheSampleTrackTemplateReadsBackWithItsPrograms) {
  testkit::TempDir dir;
  auto scene = std::make_unique<WorldScene>();
  // A set, because models may share a material name, and a shared name must count once to match
  // one block per name.
  std::set<std::string> names;
  const std::string path = dir.file("track_template.shd");
  {
    VTrackVRML t;
    t.SetDir(VT_SOURCE_DIR "/data/tracks/ringwood");
    t.SetScene(scene.get());
    ASSERT_TRUE(t.Load());
    for (int i = 0; i < t.GetNodeCount(); i++) {
      const DGeode* g = t.GetNode(i)->geode;
      if (!g) continue;
      for (int j = 0; j < g->GetMaterialCount(); j++) names.insert(g->GetMaterial(j)->GetName());
    }
    QFile f(path.c_str(), QFile::WRITE);
    ASSERT_TRUE(f.IsOpen());
    t.GenerateShaderFile(&f);
  }
  ASSERT_FALSE(names.empty());
  std::string text = testkit::ReadFile(path);
  size_t blocks = 0;
  // The leading newline restricts the count to names that begin a line, so a block at the very
  // first byte would not be counted.
  for (size_t at = text.find("\nshader_"); at != std::string::npos; at = text.find("\nshader_", at + 1))
    blocks++;
  EXPECT_EQ(blocks, names.size()) << text;
  // A cut-out block of the transparent template beside the generated ones.
  std::ofstream(path, std::ios::app)
      << "shader_cutout~vf_standard_transparent\n{\n  layer0\n  {\n    map=road.tga\n  }\n}\n";

  DGlobal* g = marlGetDGlobal();
  g->options |= DGlobal::OPT_GPU_SHADERS;
  g->GetGPUShaderPath()->Add(VT_SOURCE_DIR "/data/renderer/shaders");
  // Opened only after the append above, so the cut-out block is among the names iterated.
  QInfo info(path.c_str());
  const std::string folder = VT_SOURCE_DIR "/data/tracks/ringwood/";
  int parsed = 0;
  ReportCapture rc;
  QInfoIterator it(&info);
  qstring name;
  while (it.GetNext(name)) {
    const char* block = name.cstr();
    // rfind from position 0 is a prefix test: other entries of the file are passed over.
    if (std::string(block).rfind("shader_", 0) != 0) continue;
    SCOPED_TRACE(block);
    DShader s;
    DShaderLoader loader;
    ASSERT_TRUE(loader.Parse(&info, block, &s, folder.c_str()));
    EXPECT_NE(s.vertexShader, 0);
    EXPECT_NE(s.fragmentShader, 0);
    s.Reset();
    parsed++;
  }
  // One more than the generated blocks, for the cut-out block added by hand.
  EXPECT_EQ(parsed, int(names.size()) + 1);
  EXPECT_EQ(rc.Count("shader"), 0) << rc.All();
  g->options &= ~DGlobal::OPT_GPU_SHADERS;
  scene.reset();
}
