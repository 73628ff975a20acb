// Skid marks, effect nodes, rain and projected lights drawn on the display
// (the test run's Xvfb, Mesa's software renderer) and read back. With
// VT_EFFECTS_FRAMES set to a folder each test leaves its frame there as a
// PPM picture for a look by eye.
#include <marl/dbitmaptexture.h>
#include <marl/dcamera.h>
#include <marl/dglobal.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/marlrandom.h>
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldbillboardnode.h>
#include <world/worlddrawrecord.h>
#include <world/worldflarenode.h>
#include <world/worldforegroundnode.h>
#include <world/worldgraphicsnode.h>
#include <world/worldlightnode.h>
#include <world/worldrainnode.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldsinglepolynode.h>
#include <world/worldskidmarknode.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 128;
const std::string kSource = VT_SOURCE_DIR;

// A quad of 4 x 4 m at z = -5 facing the camera, or a floor of 10 x 20 m at
// y = -1 ahead of it, drawn with its shader.
class QuadNode : public WorldGraphicsNode {
 public:
  QuadNode(WorldScene* s, DShader* sh, const float* vertices, const DBox& b)
      : WorldGraphicsNode(s, "quad", "quad"), shader(sh) {
    draw.indices = 6;
    draw.vertices = 4;
    draw.index = kIndex;
    draw.vertex = vertices;
    draw.texCoord = kTex;
    box = b;
  }
  const char* TypeName() const override { return "quad"; }
  int Enter(WorldTraversal*) override {
    WorldRenderBlock* b = ReserveRenderBlock();
    b->shader = shader;
    b->draw = &draw;
    return 0;
  }
  DShader* shader;
  WorldDrawRecord draw;
  static constexpr uint16_t kIndex[6] = {0, 1, 2, 0, 2, 3};
  static constexpr float kTex[8] = {0, 0, 1, 0, 1, 1, 0, 1};
};
constexpr float kWall[12] = {-2, -2, -5, 2, -2, -5, 2, 2, -5, -2, 2, -5};
constexpr float kFloor[12] = {-5, -1, -1, 5, -1, -1, 5, -1, -21, -5, -1, -21};

class EffectsGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("worldtest", "Effect nodes GL test", kSize, kSize));
    reports = std::make_unique<ReportCapture>();
    marlSeedRandom(1);
    // The nodes find their images under data/images of the installation.
    previous = std::filesystem::current_path();
    std::filesystem::current_path(kSource);
  }
  void TearDown() override {
    nodes.clear();
    for (DShader* s : shaders) delete s;
    shaders.clear();
    scene.reset();
    for (DTexture* t : textures)
      if (t->Detach()) delete t;
    textures.clear();
    reports.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    std::filesystem::current_path(previous);
  }
  void MakeScene() {
    scene = std::make_unique<WorldScene>(WorldRenderer::Make);
    r = static_cast<WorldRenderer*>(scene->GetRenderer());
    r->SetShaderFolder(Shaders().c_str());
    DCamera* c = scene->GetCamera();
    c->method = DCamera::METHOD_LOOKAT;
    c->target.Set(0, 0, -1);
    c->fov = 60;
    c->aspect = 1;
    c->viewportWidth = c->viewportHeight = kSize;
    // The state cache starts from what OpenGL holds.
    scene->GetPipe()->Sync();
  }
  static std::string Shaders() { return kSource + "/data/renderer/shaders"; }
  DTexture* Texture(const QColor& color, uint8_t alpha = 255) {
    QBitMap bm(32, 4, 4);
    const QColor c(color.GetR(), color.GetG(), color.GetB(), alpha);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) bm.SetColorAt(x, y, c);
    DTexture* t = new DBitMapTexture(&bm);
    textures.push_back(t);
    return t;
  }
  // An opaque one-layer shader over a texture of one colour.
  DShader* Shader(const QColor& color) {
    DShader* s = new DShader();
    shaders.push_back(s);
    s->layers = 1;
    DShaderLayer& l = s->layer[0];
    l.SetTexture(Texture(color));
    l.blendSrc = GL_ONE;
    l.blendDst = GL_ZERO;
    l.depthFunc = GL_LEQUAL;
    l.alphaFunc = GL_ALWAYS;
    l.texEnv = GL_MODULATE;
    l.flags |= DShaderLayer::DEPTH_WRITE;
    s->flags &= ~(DShader::FOG | DShader::CULL_BACK);
    return s;
  }
  template <class T>
  T* Add(T* node) {
    nodes.emplace_back(node);
    scene->AddNode(node);
    return node;
  }
  void AddWall(const QColor& c) {
    Add(new QuadNode(scene.get(), Shader(c), kWall, DBox(DVector3(-2, -2, -5), DVector3(2, 2, -5))));
  }
  void AddFloor(const QColor& c) {
    Add(new QuadNode(scene.get(), Shader(c), kFloor, DBox(DVector3(-5, -1, -21), DVector3(5, -1, -1))));
  }
  // The scene drawn on a cleared back buffer, read back whole (rows from the
  // bottom).
  void RenderFrame(const char* name) {
    glReadBuffer(GL_BACK);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    scene->Render();
    glFinish();
    frame.assign(size_t(kSize) * kSize * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    if (const char* dir = std::getenv("VT_EFFECTS_FRAMES")) {
      const std::string path = std::string(dir) + "/" + name + ".ppm";
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6 %d %d 255\n", kSize, kSize);
        for (int y = kSize - 1; y >= 0; y--)
          for (int x = 0; x < kSize; x++) std::fwrite(&frame[size_t(y * kSize + x) * 4], 1, 3, f);
        std::fclose(f);
      }
    }
  }
  const uint8_t* Px(int x, int y) const { return &frame[size_t(y * kSize + x) * 4]; }
  // Pixels of the frame whose channel c is above the level.
  int Count(int c, int level) const {
    int n = 0;
    for (int i = 0; i < kSize * kSize; i++) n += frame[size_t(i) * 4 + size_t(c)] > level;
    return n;
  }

  std::filesystem::path previous;
  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<WorldScene> scene;
  WorldRenderer* r = nullptr;
  std::vector<DShader*> shaders;
  std::vector<DTexture*> textures;
  std::vector<std::unique_ptr<WorldNode>> nodes;
  std::vector<uint8_t> frame;
};

class WorldSkidmarkNodeGL : public EffectsGL {};
class WorldRainNodeGL : public EffectsGL {};
class WorldLightNodeGL : public EffectsGL {};
class WorldEffectNodesGL : public EffectsGL {};

}  // namespace

TEST_F(WorldSkidmarkNodeGL, MarksDarkenTheRoadBehindTheWheel) {
  MakeScene();
  AddFloor(QColor(200, 200, 200));
  testkit::TempDir dir;
  testkit::WriteFile(dir.file("m.ini"), "fx\n{\n skid_mark_enable=1\n skid_mark_buffer=100\n}\n");
  QInfo info(dir.file("m.ini").c_str());
  WorldSkidmarkNode* skids = Add(new WorldSkidmarkNode(scene.get(), "skidmark"));
  skids->Create(&info, "fx", Shaders().c_str());
  ASSERT_NE(skids->GetTexture(), nullptr) << reports->All();
  ASSERT_GT(skids->GetVertexProgram(), 0) << reports->All();
  // Two wheels braking along -z, 0.8 m either side of the middle.
  for (float side : {-0.8f, 0.8f}) {
    int s = -1;
    for (int i = 0; i < 30; i++) s = skids->AddPoint(s, DVector3(side, -0.99f, -2.0f - 0.5f * i), 1, 0.3f);
    skids->EndStrip(s);
  }
  RenderFrame("skidmarks");
  // Below the horizon the floor is grey; the marks are darker, left and
  // right of the middle, with road between them.
  int y = 30;
  int darkLeft = 0, darkRight = 0;
  for (int x = 0; x < kSize; x++) {
    if (Px(x, y)[0] < 120) (x < kSize / 2 ? darkLeft : darkRight)++;
  }
  EXPECT_GT(darkLeft, 0);
  EXPECT_GT(darkRight, 0);
  EXPECT_GT(Px(kSize / 2, y)[0], 150);
  EXPECT_GT(Px(2, y)[0], 150);
  // Disabled marks paint nothing and leave the road as it was.
  skids->Create(nullptr, "fx", Shaders().c_str());
  RenderFrame("skidmarks_off");
  EXPECT_GT(Px(kSize / 2 - 10, y)[0], 150);
}

TEST_F(WorldRainNodeGL, BoxesDrawStreaksByIntensity) {
  MakeScene();
  WorldRainNode* rain = Add(new WorldRainNode(scene.get(), "rain"));
  testkit::TempDir dir;
  testkit::WriteFile(dir.file("r.ini"), "renderer\n{\n rain\n {\n  particles_per_box=2000\n }\n}\n");
  QInfo info(dir.file("r.ini").c_str());
  rain->LoadSettings(&info, "renderer.rain", Shaders().c_str());
  ASSERT_TRUE(rain->HasParticles()) << reports->All();
  rain->SetSnow(1);  // big flakes, full light
  RenderFrame("snow");
  EXPECT_EQ(rain->GetPaintedBoxes(), 20);
  const int full = Count(0, 10);
  EXPECT_GT(full, 50);
  rain->SetSnow(0.525f);
  RenderFrame("snow_half");
  EXPECT_EQ(rain->GetPaintedBoxes(), 11);
  EXPECT_NEAR(rain->GetPaintedAlpha(), 0.2f * 0.5f, 1e-4);
  const int half = Count(0, 10);
  EXPECT_GT(half, 0);
  EXPECT_LT(half, full);
  rain->SetSnow(0);
  RenderFrame("snow_none");
  EXPECT_EQ(Count(0, 0), 0);
}

TEST_F(WorldRainNodeGL, EachViewFadesByItsOwnEye) {
  MakeScene();
  WorldRainNode* rain = Add(new WorldRainNode(scene.get(), "rain"));
  testkit::TempDir dir;
  testkit::WriteFile(dir.file("r.ini"), "renderer\n{\n rain\n {\n  particles_per_box=100\n }\n}\n");
  QInfo info(dir.file("r.ini").c_str());
  rain->LoadSettings(&info, "renderer.rain", Shaders().c_str());
  rain->SetRain(1);
  DCamera* cam = scene->GetCamera();
  DCamera mirror;
  mirror.method = DCamera::METHOD_LOOKAT;
  mirror.position.Set(100, 0, 0);
  mirror.target.Set(100, 0, -1);
  mirror.viewportWidth = mirror.viewportHeight = kSize;
  // Two views far apart painted in turn: neither fades the other.
  for (int i = 0; i < 3; i++) {
    scene->Render();
    EXPECT_FLOAT_EQ(rain->GetPaintedAlpha(), 0.1f);
    r->SetCamera(&mirror);
    rain->Paint(r);
    EXPECT_FLOAT_EQ(rain->GetPaintedAlpha(), 0.1f) << "paint " << i;
  }
  // The main eye moving half a unit per paint fades to half.
  cam->position.Set(0, 0, 0.5f);
  cam->target.Set(0, 0, -0.5f);
  scene->Render();
  EXPECT_FLOAT_EQ(rain->GetPaintedAlpha(), 0.05f);
}

TEST_F(WorldLightNodeGL, ProjectedLightsAddUpInFrontOfTheProjectorOnly) {
  MakeScene();
  AddWall(QColor(60, 60, 60));
  r->EnableFlags(WorldRendererBase::FLAG_PROJECTED_LIGHTS);
  WorldLightNode* a = Add(new WorldLightNode(scene.get(), "carPrjLight", Shaders().c_str()));
  a->aspect = 1;
  a->color[0] = 0.5f;
  a->color[1] = a->color[2] = 0;
  a->SetTexture(Texture(QColor(255, 255, 255)));
  ASSERT_TRUE(a->IsReady()) << reports->All();
  for (int p :
       {DGPUShader::P_MODELMATRIX, DGPUShader::P_TEXTUREMATRIX, DGPUShader::P_FAR, DGPUShader::P_CENTER})
    EXPECT_TRUE(a->GetVertexProgram()->HasParam(p)) << DGPUShader::ParamName(p);
  RenderFrame("light_one");
  // Each light adds its colour times what the picture lacks of white.
  const uint8_t* c = Px(kSize / 2, kSize / 2);
  EXPECT_NEAR(c[0], 60 + 128 * 195 / 255, 3);
  EXPECT_NEAR(c[1], 60, 2);
  // 20 degrees wide at 5 m: about 1.76 m across, the wall's edge stays unlit.
  EXPECT_NEAR(Px(kSize / 2 + 40, kSize / 2)[0], 60, 2);
  // A second light on the same spot adds its own, bounded the same way.
  WorldLightNode* b = Add(new WorldLightNode(scene.get(), "second", Shaders().c_str()));
  b->aspect = 1;
  b->color[0] = b->color[1] = 0;
  b->color[2] = 0.5f;
  b->SetTexture(Texture(QColor(255, 255, 255)));
  RenderFrame("light_two");
  c = Px(kSize / 2, kSize / 2);
  EXPECT_NEAR(c[0], 60 + 128 * 195 / 255, 3);
  EXPECT_NEAR(c[2], 60 + 128 * 195 / 255, 3);
  EXPECT_EQ(scene->GetRenderLightCount(), 2);
  // Turned round, the projector looks away from the wall: its culling
  // volume (the one its texture covers) holds no block and nothing is lit.
  b->Disable();
  a->lightMatrix.SetRotationY(3.14159265f);
  RenderFrame("light_away");
  EXPECT_NEAR(Px(kSize / 2, kSize / 2)[0], 60, 2);
  DBox wall(DVector3(-2, -2, -5), DVector3(2, 2, -5));
  a->lightMatrix.SetIdentity();
  a->BeginLight(r, nullptr);
  EXPECT_FALSE(a->IsOutside(wall));
  a->EndLight(r, nullptr);
  a->lightMatrix.SetRotationY(3.14159265f);
  a->BeginLight(r, nullptr);
  EXPECT_TRUE(a->IsOutside(wall));
  a->EndLight(r, nullptr);
  // Projected lights switched off: no render light.
  r->DisableFlags(WorldRendererBase::FLAG_PROJECTED_LIGHTS);
  a->lightMatrix.SetIdentity();
  RenderFrame("light_off");
  EXPECT_EQ(scene->GetRenderLightCount(), 0);
  EXPECT_NEAR(Px(kSize / 2, kSize / 2)[0], 60, 2);
}

TEST_F(WorldEffectNodesGL, FadeOverlayDarkensTheFrame) {
  MakeScene();
  AddWall(QColor(200, 200, 200));
  WorldForegroundNode* fgr = Add(new WorldForegroundNode(scene.get(), "fgr"));
  fgr->SetValue(0.4f);  // drawn, still transparent
  RenderFrame("fade_clear");
  EXPECT_NEAR(Px(kSize / 2, kSize / 2)[0], 200, 1);
  fgr->SetValue(0.75f);  // alpha 0.5
  RenderFrame("fade_half");
  EXPECT_NEAR(Px(kSize / 2, kSize / 2)[0], 100, 2);
  fgr->SetValue(1);
  RenderFrame("fade_black");
  EXPECT_EQ(Px(kSize / 2, kSize / 2)[0], 0);
}

TEST_F(WorldEffectNodesGL, BillboardFlareAndShadowPolygon) {
  MakeScene();
  AddWall(QColor(200, 200, 200));
  // A red board facing the camera in front of the wall's left part.
  WorldBillBoardNode* bb = Add(new WorldBillBoardNode(scene.get(), "carNameBB", Shaders().c_str()));
  bb->SetTexture(Texture(QColor(255, 0, 0)));
  bb->SetPosition(DVector3(-1, 1, -4));
  bb->SetSize(0.3f, 0.3f);
  // A dark polygon on the wall's right half.
  WorldSinglePolyNode* poly = Add(new WorldSinglePolyNode(scene.get(), "simpleShadow"));
  // Counter-clockwise as the camera sees it: the front face.
  const float corners[12] = {0.5f, -1.5f, -4.9f, 1.5f, -1.5f, -4.9f, 1.5f, -0.5f, -4.9f, 0.5f, -0.5f, -4.9f};
  poly->SetCorners(corners);
  poly->SetAlpha(1);
  // A green flare in the middle, facing the camera, 4 m away.
  WorldFlareNode* flare = Add(new WorldFlareNode(scene.get(), "flare", nullptr, nullptr));
  flare->SetPosition(DVector3(0, 0, -4));
  flare->SetTexture(Texture(QColor(0, 255, 0)));
  RenderFrame("billboard_flare_poly");
  // Where each is drawn: the frame's columns and rows for x, y at z = -5
  // through a 60 degree view are 64 + 64 x / (5 tan 30).
  auto col = [](float x, float z) { return int(64 + 64 * x / (-z * std::tan(0.5236f))); };
  const uint8_t* board = Px(col(-1, -4), col(1, -4));
  EXPECT_GT(board[0], 200);
  EXPECT_LT(board[1], 60);
  const uint8_t* shadow = Px(col(1, -5), col(-1, -5));
  EXPECT_LT(shadow[0], 20);
  EXPECT_TRUE(flare->WasDrawn());
  const uint8_t* glow = Px(kSize / 2, kSize / 2);
  EXPECT_GT(glow[1], 240);
  EXPECT_GT(flare->GetBuiltSize(), 0);
  // Edge-on: not drawn.
  flare->SetNormal(DVector3(1, 0, 0));
  RenderFrame("flare_edge");
  EXPECT_FALSE(flare->WasDrawn());
  EXPECT_NEAR(Px(kSize / 2, kSize / 2)[1], 200, 2);
}
