// Script painting under the display: rectangles, textures and text drawn
// by a paint script into the back buffer and read back; textures live as
// long as their script, and the painter counts their bytes and GL names;
// fonts load once per base name.
#include <engine/script/vscriptmanager.h>
#include <engine/script/vscriptpainter.h>
#include <marl/dgl.h>
#include <marl/dtexfont.h>
#include <marl/dtexture.h>
#include <tessel/qcanvas.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scriptbindrig.h"

namespace {

constexpr int kW = 256, kH = 256;

class VScriptPainterGL : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("scriptpaint", "Script paint", kW, kH));
    marlRegisterTexFonts();  // as the engine's host does
    rig = std::make_unique<ScriptBindRig>();
    rig->mgr.AddList(VScriptManager::KIND_PAINT);
  }
  void TearDown() override {
    rig.reset();
    delete app;
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
  }
  // Runs the source once as a paint script in a 2-D projection of the window.
  void Paint(const std::string& source) {
    ASSERT_NE(rig->Add(VScriptManager::KIND_PAINT, source), nullptr) << rig->mgr.GetCompileMessage().cstr();
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    app->GetShell()->GetCanvas()->Set2D();
    rig->Tick(VScriptManager::KIND_PAINT, 1);
    testkit::ReadBackBuffer(kW, kH, &pixels);
  }
  // Pixel at (x, y), y counted upward from the bottom.
  const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * kW + size_t(x)) * 4]; }
  bool Lit(int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++)
        if (At(x, y)[0] | At(x, y)[1] | At(x, y)[2]) return true;
    return false;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<ScriptBindRig> rig;
  std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(VScriptPainterGL, RectanglesCountUpwardFromTheBottom) {
  Paint("set color float[4]{1.0, 0.0, 0.0, 1.0}\npaint rect at int[2]{10, 20} size int[2]{30, 40}\n");
  EXPECT_EQ(At(20, 30)[0], 255);
  EXPECT_EQ(At(20, 30)[1], 0);
  EXPECT_EQ(At(20, 58)[0], 255);
  EXPECT_EQ(At(20, 62)[0], 0);
  EXPECT_EQ(At(20, 18)[0], 0);
  EXPECT_EQ(At(45, 30)[0], 0);
}

TEST_F(VScriptPainterGL, TexturesPaintAndGoWithTheirScript) {
  ASSERT_TRUE(std::filesystem::exists("data/images/hud_bar.tga"));
  Paint(
      "vtex $t = create tex \"data/images/hud_bar.tga\"\nkeep $t == 0\n"
      "paint $t at int[2]{100, 100} size int[2]{64, 64}\n"
      "keep (create tex \"data/images/none.tga\") == 0\n");
  EXPECT_EQ(rig->Kept(), "0, 1");
  EXPECT_TRUE(Lit(100, 100, 164, 164));
  EXPECT_FALSE(Lit(0, 0, 90, 90));
  EXPECT_EQ(rig->mgr.GetPainter()->GetObjectCount(), 1);
  // 128 x 16 and its mipmap levels, 4 bytes a texel; one GL name.
  EXPECT_EQ(rig->mgr.GetPainter()->GetObjectBytes(), 4 * (2048 + 512 + 128 + 32 + 8 + 4 + 2 + 1));
  EXPECT_EQ(rig->mgr.GetPainter()->GetObjectNameCount(), 1);
  const int alive = DTexture::GetLiveCount(), names = DTexture::GetLiveNameCount();
  rig->mgr.RemoveAllScripts();
  EXPECT_EQ(rig->mgr.GetPainter()->GetObjectCount(), 0);
  EXPECT_EQ(rig->mgr.GetPainter()->GetObjectBytes(), 0);
  EXPECT_EQ(rig->mgr.GetPainter()->GetObjectNameCount(), 0);
  EXPECT_EQ(DTexture::GetLiveCount(), alive - 1);
  EXPECT_EQ(DTexture::GetLiveNameCount(), names - 1);
}

TEST_F(VScriptPainterGL, TheObjectsBytesCountEveryLevelAndTheirNamesEveryCreatedOne) {
  const struct {
    int w, h;
    bool mipmap, created;
    int64_t bytes;
  } cases[] = {
      {8, 4, false, true, 4 * 32},    {8, 4, true, true, 4 * (32 + 8 + 2 + 1)},
      {1, 1, true, false, 4},         {16, 1, true, true, 4 * (16 + 8 + 4 + 2 + 1)},
      {2, 64, false, false, 4 * 128},
  };
  VScriptPainter* p = rig->mgr.GetPainter();
  const int machine = 0;
  int64_t bytes = 0;
  int names = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.mipmap ? " mipmapped" : ""));
    auto* t = new DTexture;
    t->EnableMipmap(c.mipmap);
    t->SetSize(c.w, c.h);
    // The creator's one reference, with or without its GL texture.
    if (c.created)
      t->CreateTexture();
    else
      t->Attach();
    p->AddObject(&machine, t);
    bytes += c.bytes;
    names += c.created;
    EXPECT_EQ(p->GetObjectBytes(), bytes);
    EXPECT_EQ(p->GetObjectNameCount(), names);
  }
  p->RemoveObjects(&machine);
  EXPECT_EQ(p->GetObjectBytes(), 0);
  EXPECT_EQ(p->GetObjectNameCount(), 0);
}

TEST_F(VScriptPainterGL, ATextureMadeOnEveryPassIsTheOneMadeFirst) {
  // The obvious way to write it: the texture made again on each pass.
  Paint(
      "vtex $logo = create tex \"data/images/hud_bar.tga\"\nkeep $logo == 0\n"
      "paint $logo at int[2]{100, 100} size int[2]{64, 64}\n");
  EXPECT_TRUE(Lit(100, 100, 164, 164));
  const int handles = rig->mgr.GetHandles().Count();
  const int alive = DTexture::GetLiveCount();
  for (int pass = 2; pass <= 300; pass++) rig->Tick(VScriptManager::KIND_PAINT, pass);
  ASSERT_EQ(rig->kept.size(), 300u);
  for (const std::string& k : rig->kept) EXPECT_EQ(k, "0");
  // One texture, known by one handle, however many passes made it.
  EXPECT_EQ(rig->mgr.GetPainter()->GetObjectCount(), 1);
  EXPECT_EQ(rig->mgr.GetHandles().Count(), handles);
  EXPECT_EQ(DTexture::GetLiveCount(), alive);
  // Another script asking for the same file has a texture of its own.
  ASSERT_NE(rig->Add(VScriptManager::KIND_PAINT, "vtex $t = create tex \"data/images/hud_bar.tga\"\n",
                     nullptr, "other"),
            nullptr);
  rig->Tick(VScriptManager::KIND_PAINT, 301);
  rig->Tick(VScriptManager::KIND_PAINT, 302);
  EXPECT_EQ(rig->mgr.GetPainter()->GetObjectCount(), 2);
  rig->mgr.RemoveAllScripts();
  EXPECT_EQ(rig->mgr.GetPainter()->GetObjectCount(), 0);
}

TEST_F(VScriptPainterGL, TextWithTheCurrentFontAndColour) {
  VScriptPainter* p = rig->mgr.GetPainter();
  ASSERT_NE(p->GetFont(), nullptr);
  EXPECT_EQ(p->GetFontCount(), 1);
  // The same base name from another folder and with an extension: cached.
  Paint(
      "set font \"fonts/din14.dtf\"\nset color float[4]{0.0, 1.0, 0.0, 1.0}\npaint \"WWWW\" at int[2]{20, "
      "100}\n");
  EXPECT_EQ(p->GetFontCount(), 1);
  EXPECT_EQ(p->GetColor().GetRGBA(), 0x00FF00FFu);
  EXPECT_TRUE(Lit(20, 90, 120, 130));
  // A font that cannot be made leaves the current one.
  ReportCapture rc;
  QFont* before = p->GetFont();
  EXPECT_FALSE(p->SetFont("data/fonts/nothing"));
  EXPECT_EQ(p->GetFont(), before);
}

// The writers' page: a file that is there but no picture gives no texture
// (0, as for a file that is not there), and a font that cannot be loaded
// leaves the current one; each is reported once, with the script's file and
// line, however many passes ask for it.
TEST_F(VScriptPainterGL, APictureThatDoesNotReadAndAFontThatDoesNotLoadAsThePageSaysThem) {
  EXPECT_EQ(ScriptPageLacks(
                "language.md",
                {"A file that is there but is no picture the engine reads gives 0 too; the log says so once, "
                 "with the script's file and line, however often the script asks for it.",
                 "A font that cannot be loaded (no texture font `din14.dtf` of that name) leaves the current "
                 "font as it was; the log says so once, with the script's file and line, however often the "
                 "script asks for it."}),
            std::vector<std::string>{});
  testkit::WriteFile("notes.tga", "these are notes, not a picture\n");
  testkit::WriteFile("empty.jpg", "");
  const int alive = DTexture::GetLiveCount();
  ReportCapture reports;
  Paint(
      "vtex $t = create tex \"notes.tga\"\nkeep $t == 0\npaint $t at int[2]{100, 100} size int[2]{64, 64}\n"
      "set font \"data/fonts/nosuch\"\nset color float[4]{0.0, 1.0, 0.0, 1.0}\n"
      "paint \"WWWW\" at int[2]{20, 20}\nkeep (create tex \"empty.jpg\") == 0\n"
      "keep (create tex \"nothere.tga\") == 0\n");
  EXPECT_EQ(rig->Kept(), "1, 1, 1");
  EXPECT_FALSE(Lit(100, 100, 164, 164));
  EXPECT_TRUE(Lit(20, 10, 120, 50));
  // Nothing is read, made or reported again on later passes.
  const int first = reports.Total();
  std::string kept = "1, 1, 1";
  for (int pass = 2; pass <= 50; pass++) {
    rig->Tick(VScriptManager::KIND_PAINT, pass);
    kept += ", 1, 1, 1";
  }
  EXPECT_EQ(rig->Kept(), kept);
  EXPECT_EQ(reports.Total(), first) << reports.All();
  EXPECT_EQ(
      reports.Count("create.tex.$: No texture from 'notes.tga': it is no picture the engine reads. In '"), 1)
      << reports.All();
  EXPECT_EQ(
      reports.Count("create.tex.$: No texture from 'empty.jpg': it is no picture the engine reads. In '"), 1)
      << reports.All();
  EXPECT_EQ(reports.Count("create.tex.$: No texture from 'nothere.tga': there is no such file. In '"), 1)
      << reports.All();
  EXPECT_EQ(reports.Count("s.vsx' line 1."), 1) << reports.All();
  EXPECT_EQ(reports.Count("s.vsx' line 7."), 1) << reports.All();
  EXPECT_EQ(reports.Count("s.vsx' line 8."), 1) << reports.All();
  EXPECT_EQ(reports.Count("set.font.$: Font 'data/fonts/nosuch' can't be loaded"), 1) << reports.All();
  EXPECT_EQ(reports.Count("s.vsx' line 4."), 1) << reports.All();
  EXPECT_EQ(rig->mgr.GetPainter()->GetObjectCount(), 0);
  EXPECT_EQ(DTexture::GetLiveCount(), alive);
}
