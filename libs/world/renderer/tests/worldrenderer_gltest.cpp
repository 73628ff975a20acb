// The renderer on the display (the test run's Xvfb, Mesa's software
// renderer): the colour and depth passes drawn and read back, GPU program
// parameters uploaded only when they change, the bloom chain, the auto
// exposure's measurement, the shadow-map atlas and particles.
#include <marl/dbitmaptexture.h>
#include <marl/dcamera.h>
#include <marl/dfbotexture.h>
#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <marl/dmaterial.h>
#include <marl/dmatrix4.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dvector3.h>
#include <marl/marlrandom.h>
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qopengl.h>
#include <tessel/qpath.h>
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldautoexposure.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>
#include <world/worldmotionblur.h>
#include <world/worldparticleemitter.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>
#include <world/worldshadowmapper.h>
#include <world/worldsunrecord.h>

#include <platform/gpu.h>
#include <platform/window.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRendererSize = 128;
const std::string kData = std::string(VT_SOURCE_DIR) + "/data/renderer";

// A quad of 2 x 2 m at z = -5 (world space), drawn with its shader.
class RendererQuadNode : public WorldGraphicsNode {
 public:
  RendererQuadNode(WorldScene* s, DShader* sh, const float* vertices = kVertex)
      : WorldGraphicsNode(s, "quad", "quad"), shader(sh) {
    draw.indices = 6;
    draw.vertices = 4;
    draw.index = kIndex;
    draw.vertex = vertices;
    draw.texCoord = kTex;
    box.Set(DVector3(-1, -1, -5), DVector3(1, 1, -5));
  }
  const char* TypeName() const override { return "quad"; }
  int Enter(WorldTraversal*) override {
    WorldRenderBlock* b = ReserveRenderBlock();
    b->shader = shader;
    b->draw = &draw;
    if (model) b->model = model;
    return 0;
  }
  DShader* shader;
  WorldDrawRecord draw;
  const DMatrix4* model = nullptr;  // none: world space
  static constexpr uint16_t kIndex[6] = {0, 1, 2, 0, 2, 3};
  static constexpr float kVertex[12] = {-1, -1, -5, 1, -1, -5, 1, 1, -5, -1, 1, -5};
  static constexpr float kTex[8] = {0, 0, 1, 0, 1, 1, 0, 1};
};

class WorldRendererGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        testkit::OpenTestApp("worldtest", "World renderer GL test", kRendererSize, kRendererSize));
    reports = std::make_unique<ReportCapture>();
    marlSeedRandom(1);
  }
  void TearDown() override {
    emitter.reset();
    quad.reset();
    delete shader;
    shader = nullptr;
    scene.reset();
    if (texture && texture->Detach()) delete texture;
    texture = nullptr;
    reports.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  // A scene with the renderer; settings from the text (a "renderer" tree).
  void MakeScene(const std::string& settings = "renderer\n{\n}\n") {
    scene = std::make_unique<WorldScene>(WorldRenderer::Make);
    r = static_cast<WorldRenderer*>(scene->GetRenderer());
    r->SetShaderFolder((kData + "/shaders").c_str());
    r->SetFullscreenShaderPath((kData + "/fullscreen_shaders_hdr").c_str());
    testkit::TempDir dir(true);
    testkit::WriteFile("r.ini", settings);
    QInfo info("r.ini");
    scene->LoadSettings(&info, "renderer");
    DCamera* c = scene->GetCamera();
    c->method = DCamera::METHOD_LOOKAT;
    c->target.Set(0, 0, -1);
    c->fov = 60;
    c->aspect = 1;
    c->viewportWidth = c->viewportHeight = kRendererSize;
  }
  // A one-layer shader over a 4 x 4 texture of one colour.
  DShader* Shader(const QColor& color) {
    QBitMap bm(32, 4, 4);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) bm.SetColorAt(x, y, color);
    texture = new DBitMapTexture(&bm);
    shader = new DShader();
    shader->layers = 1;
    DShaderLayer& l = shader->layer[0];
    l.SetTexture(texture);
    l.blendSrc = GL_ONE;
    l.blendDst = GL_ZERO;
    l.depthFunc = GL_LEQUAL;
    l.alphaFunc = GL_ALWAYS;
    l.texEnv = GL_MODULATE;
    l.flags |= DShaderLayer::DEPTH_WRITE;
    shader->flags &= ~(DShader::FOG | DShader::CULL_BACK);
    return shader;
  }
  static void Pixel(int x, int y, uint8_t out[4]) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  }
  static float Depth(int x, int y) {
    float d = -1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
  }
  void Clear() {
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // The scene drawn on a cleared back buffer, which pixels are then read from.
  void RenderFrame() {
    glReadBuffer(GL_BACK);
    Clear();
    scene->Render();
    glFinish();
  }

  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<WorldScene> scene;
  WorldRenderer* r = nullptr;
  DShader* shader = nullptr;
  DTexture* texture = nullptr;
  std::unique_ptr<RendererQuadNode> quad;
  std::unique_ptr<WorldParticleEmitter> emitter;
};

}  // namespace

TEST_F(WorldRendererGL, ColourPassDrawsTheBlocksTexture) {
  MakeScene();
  quad = std::make_unique<RendererQuadNode>(scene.get(), Shader(QColor(255, 0, 0)));
  scene->AddNode(quad.get());
  RenderFrame();
  uint8_t px[4];
  Pixel(kRendererSize / 2, kRendererSize / 2, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  Pixel(2, 2, px);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(r->GetStatistics()->drawCalls, 1);
  EXPECT_EQ(r->GetStatistics()->indices, 6);
  EXPECT_LT(Depth(kRendererSize / 2, kRendererSize / 2), 1.0f);
}

TEST_F(WorldRendererGL, DepthPassWritesDepthOnly) {
  MakeScene();
  quad = std::make_unique<RendererQuadNode>(scene.get(), Shader(QColor(255, 0, 0)));
  scene->AddNode(quad.get());
  Clear();
  scene->PrepareView(scene->GetCamera());
  r->RenderDepth();
  r->RestoreState();
  glFinish();
  uint8_t px[4];
  Pixel(kRendererSize / 2, kRendererSize / 2, px);
  EXPECT_EQ(px[0], 0);
  EXPECT_LT(Depth(kRendererSize / 2, kRendererSize / 2), 1.0f);
  EXPECT_FLOAT_EQ(Depth(2, 2), 1.0f);
}

TEST_F(WorldRendererGL, GPUParametersUploadOnlyWhenChanged) {
  MakeScene();
  testkit::TempDir dir(true);
  testkit::WriteFile(
      "count_v.cg",
      "#version 120\n"
      "uniform mat4 modelViewProj;\nuniform mat4 billBoardMatrix;\nuniform float shininess;\n"
      "uniform float fogDensity;\nuniform vec3 fogColor;\nuniform float exposure;\n"
      "void main() {\n"
      "  gl_Position = modelViewProj * billBoardMatrix * gl_Vertex * shininess * fogDensity * exposure"
      " + vec4(fogColor, 0.0);\n"
      "}\n");
  DGPUShaderManager* m = marlGetGPUShaderManager();
  DShader* sh = Shader(QColor(255, 255, 255));
  sh->vertexShader = m->LoadVertexShader(dir.file("count_v.cg").c_str());
  ASSERT_GT(sh->vertexShader, 0) << reports->All();
  DGPUShader* prog = m->GetGPUShader(sh->vertexShader);
  ASSERT_NE(prog, nullptr);
  r->SetCamera(scene->GetCamera());
  m->BindSet(sh->vertexShader, 0, 0);
  platform::GpuContext* ctx = m->GetContext();
  const long before = platform::GpuGetStats(ctx).uniformUploads;
  r->SetGPUParameters(sh, prog, nullptr);
  const long first = platform::GpuGetStats(ctx).uniformUploads - before;
  EXPECT_GE(first, 5);
  r->SetGPUParameters(sh, prog, nullptr);
  EXPECT_EQ(platform::GpuGetStats(ctx).uniformUploads - before, first) << "nothing changed: nothing sent";
  scene->GetFog().density = 0.5f;
  r->SetGPUParameters(sh, prog, nullptr);
  EXPECT_EQ(platform::GpuGetStats(ctx).uniformUploads - before, first + 1);
  // A camera looking down -z: the billboard matrix is the identity; a layer
  // shininess of 0 goes up as 1.
  const float* bb = prog->GetParam(DGPUShader::P_BILLBOARDMATRIX)->value;
  for (int i = 0; i < 16; i++) EXPECT_NEAR(bb[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
  EXPECT_FLOAT_EQ(prog->GetParam(DGPUShader::P_SHININESS)->value[0], 1.0f);
  // Exposure is the auto-exposure value times its factor.
  EXPECT_FLOAT_EQ(prog->GetParam(DGPUShader::P_EXPOSURE)->value[0],
                  scene->GetShaderParams()->word[1] * scene->GetShaderParams()->word[2]);
  m->UnbindAll();
}

// Blocks without programs fog through OpenGL: a frame hands it the scene's
// fog. OpenGL's own (a density of 1) would turn a fogged model a few metres
// off into the fog's colour.
TEST_F(WorldRendererGL, FixedFunctionFogTakesTheScenesFog) {
  MakeScene();
  quad = std::make_unique<RendererQuadNode>(scene.get(), Shader(QColor(255, 0, 0)));
  shader->flags |= DShader::FOG;
  scene->AddNode(quad.get());
  // The scene's own fog (exponential, density 0.001) hardly fogs the quad.
  RenderFrame();
  uint8_t px[4];
  Pixel(kRendererSize / 2, kRendererSize / 2, px);
  EXPECT_GE(px[0], 250);
  // Its settings, as OpenGL holds them after a frame.
  WorldFog& fog = scene->GetFog();
  fog.mode = GL_LINEAR;
  fog.density = 0.02f;
  fog.start = 5;
  fog.end = 50;
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1};
  for (int i = 0; i < 4; i++) fog.color[i] = colour[i];
  RenderFrame();
  GLint mode = 0;
  glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_EQ(mode, GL_LINEAR);
  float v = 0, c[4] = {};
  glGetFloatv(GL_FOG_DENSITY, &v);
  EXPECT_FLOAT_EQ(v, 0.02f);
  glGetFloatv(GL_FOG_START, &v);
  EXPECT_FLOAT_EQ(v, 5);
  glGetFloatv(GL_FOG_END, &v);
  EXPECT_FLOAT_EQ(v, 50);
  glGetFloatv(GL_FOG_COLOR, c);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(c[i], colour[i], 1e-3f) << i;
}

TEST_F(WorldRendererGL, NormalsReachTheProgramThroughTheInverseTranspose) {
  // A square on the model's plane x + z = 0, stretched three times along x
  // and turned about y so that the stretched surface faces the camera. Its
  // normals are the plane's (1, 0, 1) / sqrt 2: only the inverse transpose
  // of the model-view matrix turns them into the surface's normal (the
  // matrix itself would give 0.6 of the light, its inverse 0.83).
  MakeScene();
  testkit::TempDir dir(true);
  testkit::WriteFile("lit_v.cg",
                     "#version 120\n"
                     "uniform mat4 modelViewProj;\nuniform mat4 modelViewIT;\n"
                     "void main() {\n"
                     "  gl_Position = modelViewProj * gl_Vertex;\n"
                     "  vec3 n = normalize((modelViewIT * vec4(gl_Normal, 0.0)).xyz);\n"
                     "  gl_FrontColor = vec4(vec3(abs(n.z)), 1.0);\n"  // a light along the view
                     "}\n");
  DShader* sh = Shader(QColor(255, 255, 255));
  sh->vertexShader = marlGetGPUShaderManager()->LoadVertexShader(dir.file("lit_v.cg").c_str());
  ASSERT_GT(sh->vertexShader, 0) << reports->All();
  static const float kTilted[12] = {-0.5f, -1, 0.5f, 0.5f, -1, -0.5f, 0.5f, 1, -0.5f, -0.5f, 1, 0.5f};
  static const float kNormals[12] = {0.7071f, 0, 0.7071f, 0.7071f, 0, 0.7071f,
                                     0.7071f, 0, 0.7071f, 0.7071f, 0, 0.7071f};
  quad = std::make_unique<RendererQuadNode>(scene.get(), sh, kTilted);
  quad->draw.normal = kNormals;
  DMatrix4 model;
  model.SetRotationY(-std::atan(1.0f / 3));
  model.Scale(3, 1, 1);
  model.Translate(0, 0, -5);
  quad->model = &model;
  quad->GetBoundingBox().Set(DVector3(-2, -1, -7), DVector3(2, 1, -3));
  // The surface as placed faces the camera: its edges' cross product runs
  // along z.
  DVector3 p[3];
  for (int k = 0; k < 3; k++) {
    const DVector3 v(kTilted[3 * k], kTilted[3 * k + 1], kTilted[3 * k + 2]);
    model.TransformVector(v, &p[k]);
  }
  DVector3 facing;
  facing.Cross(p[1] - p[0], p[2] - p[1]);
  facing.Normalize();
  ASSERT_NEAR(std::fabs(facing.z), 1.0f, 1e-5f);
  scene->AddNode(quad.get());
  RenderFrame();
  uint8_t px[4];
  Pixel(kRendererSize / 2, kRendererSize / 2, px);
  EXPECT_GE(int(px[0]), 250) << reports->All();
  EXPECT_EQ(int(px[0]), int(px[1]));
  Pixel(2, 2, px);
  EXPECT_EQ(px[0], 0);
}

// Pieces packed into shared buffer objects: the record names where its
// vertices and indices start, and each run of blocks of one shader draws
// from there (the second block of the run reuses the first one's layers).
TEST_F(WorldRendererGL, BlocksDrawFromTheirPlaceInSharedBuffers) {
  MakeScene();
  ASSERT_TRUE(qglGenBuffersARB && qglBindBufferARB && qglBufferDataARB);
  // A quad off screen first, then the 2 x 2 m quad, then the same quad
  // shifted to the left, in one vertex buffer; texture coordinates likewise.
  const float far = 100;
  std::vector<float> v = {far, far, -5, far + 1, far, -5, far + 1, far + 1, -5, far, far + 1, -5};
  v.insert(v.end(), RendererQuadNode::kVertex, RendererQuadNode::kVertex + 12);
  for (int i = 0; i < 12; i++) v.push_back(RendererQuadNode::kVertex[i] - (i % 3 == 0 ? 2.5f : 0.0f));
  std::vector<float> tc;
  for (int q = 0; q < 3; q++) tc.insert(tc.end(), RendererQuadNode::kTex, RendererQuadNode::kTex + 8);
  std::vector<uint16_t> ix(6, 0);
  ix.insert(ix.end(), RendererQuadNode::kIndex, RendererQuadNode::kIndex + 6);
  GLuint names[4] = {};
  qglGenBuffersARB(3, names);
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, names[0]);
  qglBufferDataARB(GL_ARRAY_BUFFER_ARB, long(v.size() * 4), v.data(), GL_STATIC_DRAW_ARB);
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, names[1]);
  qglBufferDataARB(GL_ARRAY_BUFFER_ARB, long(tc.size() * 4), tc.data(), GL_STATIC_DRAW_ARB);
  qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, names[2]);
  qglBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, long(ix.size() * 2), ix.data(), GL_STATIC_DRAW_ARB);
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  quad = std::make_unique<RendererQuadNode>(scene.get(), Shader(QColor(0, 255, 0)));
  RendererQuadNode left(scene.get(), shader);
  for (RendererQuadNode* q : {quad.get(), &left}) {
    q->draw.vertex = nullptr;
    q->draw.texCoord = nullptr;
    q->draw.index = nullptr;
    q->draw.vboVertex = names[0];
    q->draw.vboTexCoord = names[1];
    q->draw.vboIndex = names[2];
    q->draw.vboIndexOffset = 12;  // past the six unused indices
  }
  quad->draw.vboFirstVertex = 4;
  left.draw.vboFirstVertex = 8;
  left.GetBoundingBox().Set(DVector3(-3.5f, -1, -5), DVector3(-1.5f, 1, -5));
  scene->AddNode(quad.get());
  scene->AddNode(&left);
  const bool baseVertex =
      QGLContext::GetCurrent()->GetOpenGL()->IsExtensionSupported("GL_ARB_draw_elements_base_vertex");
  // Both quads, then (the second pass) the left one from buffers of its own.
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    DGLRecorder rec;
    RenderFrame();
    uint8_t px[4];
    Pixel(kRendererSize / 2, kRendererSize / 2, px);
    EXPECT_EQ(int(px[1]), 255) << "the quad from vertex 4";
    // The shifted quad covers 2.5 m to the left of the middle: at z = -5
    // with 60 degrees of view, 1 m is about 22 pixels.
    Pixel(kRendererSize / 2 - 55, kRendererSize / 2, px);
    EXPECT_EQ(int(px[1]), 255) << "the quad from vertex 8";
    Pixel(kRendererSize / 2 - 30, kRendererSize / 2, px);
    EXPECT_EQ(int(px[1]), 0) << "between the two";
    EXPECT_EQ(r->GetStatistics()->drawCalls, 2);
    // Where the driver draws with a base vertex, the arrays point at the
    // start of the buffers and each piece's first vertex is its draw's base
    // vertex, so the second block of the run keeps the first one's arrays
    // when they lie in the same buffers (the kept blocks' draws are
    // gathered into one call).
    if (baseVertex) {
      EXPECT_EQ(rec.Count("glVertexPointer"), pass == 0 ? 1 : 2);
      EXPECT_EQ(rec.Count("glDrawElementsBaseVertex"), 1);
      EXPECT_EQ(rec.Count("glMultiDrawElementsBaseVertex"), pass == 0 ? 1 : 0);
      EXPECT_EQ(rec.Count("glDrawElements"), pass == 0 ? 0 : 1);
    } else {
      EXPECT_EQ(rec.Count("glVertexPointer"), 2);
      EXPECT_EQ(rec.Count("glDrawElements"), 2);
    }
    if (pass == 0) {
      // The left quad's vertices copied into a buffer of their own, where
      // they start at vertex 0.
      qglGenBuffersARB(1, &names[3]);
      qglBindBufferARB(GL_ARRAY_BUFFER_ARB, names[3]);
      qglBufferDataARB(GL_ARRAY_BUFFER_ARB, 48, v.data() + 24, GL_STATIC_DRAW_ARB);
      qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
      left.draw.vboVertex = names[3];
      left.draw.vboFirstVertex = 0;
      qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
      qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
  }
  qglDeleteBuffersARB(4, names);
}

// A run of one shader whose pieces share the vertex buffers but not the
// index buffers: the gathered draws go out before the index buffer changes,
// so each piece is drawn with its own indices. Three quads side by side,
// each with an index buffer of its own whose indices start after 6 x q
// unused ones (read from another quad's buffer they draw nothing).
TEST_F(WorldRendererGL, GatheredDrawsKeepEachPiecesIndexBuffer) {
  MakeScene();
  ASSERT_TRUE(qglGenBuffersARB && qglBindBufferARB && qglBufferDataARB);
  const float shifts[3] = {-2.5f, 0.0f, 2.2f};
  std::vector<float> v, tc;
  for (float shift : shifts) {
    for (int i = 0; i < 12; i++) v.push_back(RendererQuadNode::kVertex[i] + (i % 3 == 0 ? shift : 0.0f));
    tc.insert(tc.end(), RendererQuadNode::kTex, RendererQuadNode::kTex + 8);
  }
  GLuint names[5] = {};
  qglGenBuffersARB(5, names);
  auto upload = [](GLenum target, GLuint name, const void* data, long bytes) {
    qglBindBufferARB(target, name);
    qglBufferDataARB(target, bytes, data, GL_STATIC_DRAW_ARB);
    qglBindBufferARB(target, 0);
  };
  upload(GL_ARRAY_BUFFER_ARB, names[0], v.data(), long(v.size() * 4));
  upload(GL_ARRAY_BUFFER_ARB, names[1], tc.data(), long(tc.size() * 4));
  for (int q = 0; q < 3; q++) {
    std::vector<uint16_t> ix(size_t(6 * q), 3);
    ix.insert(ix.end(), RendererQuadNode::kIndex, RendererQuadNode::kIndex + 6);
    upload(GL_ELEMENT_ARRAY_BUFFER_ARB, names[2 + q], ix.data(), long(ix.size() * 2));
  }
  quad = std::make_unique<RendererQuadNode>(scene.get(), Shader(QColor(0, 255, 0)));
  RendererQuadNode left(scene.get(), shader), right(scene.get(), shader);
  RendererQuadNode* quads[3] = {&left, quad.get(), &right};
  for (int q = 0; q < 3; q++) {
    WorldDrawRecord& d = quads[q]->draw;
    d.vertex = d.texCoord = nullptr;
    d.index = nullptr;
    d.vboVertex = names[0];
    d.vboTexCoord = names[1];
    d.vboIndex = names[2 + q];
    d.vboIndexOffset = uint32_t(12 * q);
    d.vboFirstVertex = uint32_t(4 * q);
    quads[q]->GetBoundingBox().Set(DVector3(shifts[q] - 1, -1, -5), DVector3(shifts[q] + 1, 1, -5));
    scene->AddNode(quads[q]);
  }
  DGLRecorder rec;
  RenderFrame();
  // At z = -5 with 60 degrees of view 1 m is about 22 pixels.
  for (int dx : {-45, 0, 40}) {
    uint8_t px[4];
    Pixel(kRendererSize / 2 + dx, kRendererSize / 2, px);
    EXPECT_EQ(int(px[1]), 255) << dx;
  }
  uint8_t px[4];
  Pixel(kRendererSize / 2 - 28, kRendererSize / 2, px);
  EXPECT_EQ(int(px[1]), 0) << "between two quads";
  EXPECT_EQ(r->GetStatistics()->drawCalls, 3);
  if (QGLContext::GetCurrent()->GetOpenGL()->IsExtensionSupported("GL_ARB_draw_elements_base_vertex")) {
    // The first block sets the arrays and draws; the other two keep them.
    EXPECT_EQ(rec.Count("glMultiDrawElementsBaseVertex"), 2) << "one call for each index buffer";
  }
  qglDeleteBuffersARB(5, names);
}

// A model without vertex colours through the standard programs (which
// light gl_Color): the colour is white, whatever the last drawing left as
// the current colour (here black, as 2-D text might).
TEST_F(WorldRendererGL, ModelWithoutVertexColoursIsWhiteUnderTheStandardPrograms) {
  MakeScene();
  DGPUShaderManager* m = marlGetGPUShaderManager();
  DShader* sh = Shader(QColor(200, 100, 50));
  sh->vertexShader = m->LoadVertexShader((kData + "/shaders/dyn_standard_v.cg").c_str());
  sh->fragmentShader = m->LoadFragmentShader((kData + "/shaders/standard_f.cg").c_str());
  ASSERT_GT(sh->vertexShader, 0) << reports->All();
  ASSERT_GT(sh->fragmentShader, 0) << reports->All();
  // A sun of ambient light only: the lit colour is the vertex colour.
  scene->GetSun()->ambient.Set(1, 1, 1);
  scene->GetSun()->diffuse.Set(0, 0, 0);
  quad = std::make_unique<RendererQuadNode>(scene.get(), sh);
  scene->AddNode(quad.get());
  for (int frame = 0; frame < 2; frame++) {
    glColor4f(0, 0, 0, 1);
    RenderFrame();
    uint8_t px[4];
    Pixel(kRendererSize / 2, kRendererSize / 2, px);
    EXPECT_NEAR(int(px[0]), 200, 1) << "frame " << frame;
    EXPECT_NEAR(int(px[1]), 100, 1) << "frame " << frame;
    EXPECT_NEAR(int(px[2]), 50, 1) << "frame " << frame;
    Pixel(2, 2, px);
    EXPECT_EQ(px[0], 0);
  }
  m->UnbindAll();
}

namespace {
const char* kTargetSettings =
    "renderer\n{\n  bloom\n  {\n    enable=1\n    width=64\n    height=64\n  }\n"
    "  motion_blur\n  {\n    method=4\n    fbo_width=%d\n    fbo_height=%d\n  }\n}\n";
std::string TargetSettings(int w, int h) {
  char buf[512];
  std::snprintf(buf, sizeof(buf), kTargetSettings, w, h);
  return buf;
}
}  // namespace

TEST_F(WorldRendererGL, BloomKeepsOnlyTheBrightParts) {
  MakeScene(TargetSettings(128, 128));
  DFBOTexture* target = r->GetMotionBlur()->GetRenderTarget();
  ASSERT_NE(target, nullptr) << reports->All();
  QGLContext* ctx = QGLContext::GetCurrent();
  for (float level : {2.0f, 0.5f}) {
    ctx->BindFramebuffer(target);
    glClearColor(level, level, level, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ctx->BindFramebuffer(nullptr);
    r->RenderBloomMap();
    ASSERT_TRUE(r->GetFlags() & WorldRenderer::FLAG_BLOOM) << reports->All();
    EXPECT_EQ(r->GetBloomTarget(0)->GetWidth(), 64);
    EXPECT_EQ(r->GetBloomTarget(3)->GetWidth(), 16);
    EXPECT_EQ(r->GetMotionBlur()->GetBloomTexture(2), r->GetBloomTarget(3));
    ctx->BindReadFramebuffer(r->GetBloomTarget(3));
    uint8_t px[4];
    Pixel(8, 8, px);
    ctx->BindReadFramebuffer(nullptr);
    if (level > 1) {
      EXPECT_GE(px[0], 250) << "bright: kept";
    } else {
      EXPECT_LE(px[0], 2) << "dark: dropped";
    }
  }
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(WorldRendererGL, AutoExposureMeasuresTheTarget) {
  for (int h : {128, 32}) {  // a wide target ends in a 2 x 1 level
    MakeScene(TargetSettings(128, h));
    DFBOTexture* target = r->GetMotionBlur()->GetRenderTarget();
    ASSERT_NE(target, nullptr);
    QGLContext* ctx = QGLContext::GetCurrent();
    ctx->BindFramebuffer(target);
    glClearColor(0.5f, 0.25f, 1.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ctx->BindFramebuffer(nullptr);
    const float expected = 0.28f * 0.5f + 0.59f * 0.25f + 0.13f * 1.0f;
    EXPECT_NEAR(r->GetAutoExposure()->Measure(), expected, 0.01f) << h;
    scene.reset();
  }
}

TEST_F(WorldRendererGL, ParticlesDrawAsCameraFacingQuads) {
  MakeScene();
  testkit::TempDir dir(true);
  testkit::WriteFile("p.ini", "spark\n{\n  max=100\n  size=1\n  texture=none.tga\n}\n");
  QInfo info("p.ini");
  emitter = std::make_unique<WorldParticleEmitter>(scene.get(), &info, "spark", (kData + "/shaders").c_str());
  Shader(QColor(255, 255, 255));
  emitter->SetTexture(texture);
  ASSERT_TRUE(emitter->HasColorInput()) << reports->All();
  scene->AddNode(emitter.get());
  const float green[3] = {0, 1, 0};
  emitter->Spawn(DVector3(0, 0, -5), green, nullptr, 1);
  Clear();
  scene->Render();
  glFinish();
  uint8_t px[4];
  Pixel(kRendererSize / 2, kRendererSize / 2, px);
  EXPECT_EQ(px[0], 0);
  EXPECT_GE(px[1], 250);
  Pixel(2, 2, px);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(emitter->GetPaintedCount(), 1);
}

TEST_F(WorldRendererGL, ShadowMapHoldsTheCastersDepth) {
  MakeScene(
      "renderer\n{\n  shadowmapping\n  {\n    enable=1\n    profile0\n    {\n      splits=2\n"
      "      mapsize=64\n      splitdist0=20\n      splitdist1=40\n      splitrenderjump1=1\n    }\n  "
      "}\n}\n");
  WorldShadowMapper* sm = scene->GetShadowMapper();
  ASSERT_TRUE(sm->IsEnabled()) << reports->All();
  WorldShadowProfile* p = sm->GetCurrentProfile();
  ASSERT_NE(p->frameBuffer, nullptr);
  // A floor of 2 x 2 m under the camera, lit from straight above.
  static const float kFloor[12] = {-1, -1, -1, 1, -1, -1, 1, -1, 1, -1, -1, 1};
  DShader* sh = Shader(QColor(255, 255, 255));
  sh->flags |= DShader::CAST_SHADOW;
  quad = std::make_unique<RendererQuadNode>(scene.get(), sh, kFloor);
  quad->GetBoundingBox().Set(DVector3(-1, -1.01f, -1), DVector3(1, -0.99f, 1));
  scene->AddNode(quad.get());
  float* w = scene->GetShaderParams()->word;
  w[7] = 0;
  w[8] = -1;
  w[9] = 0;
  DCamera* cam = scene->GetCamera();
  cam->focus = 1;
  cam->shadowProfile = 0;
  sm->SetCamera(cam);
  sm->Render();
  EXPECT_EQ(p->frameCounter, 1u);
  QGLContext* ctx = QGLContext::GetCurrent();
  ctx->BindReadFramebuffer(p->frameBuffer);
  std::vector<float> depth(size_t(p->AtlasWidth() * p->AtlasHeight()), -1);
  glReadPixels(0, 0, p->AtlasWidth(), p->AtlasHeight(), GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  ctx->BindReadFramebuffer(nullptr);
  int covered[2] = {0, 0};
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 128; x++)
      if (depth[size_t(y * 128 + x)] < 1.0f) covered[x / 64]++;
  EXPECT_GT(covered[0], 0) << "split 0 sees the floor";
  EXPECT_GT(covered[1], 0) << "split 1 sees the floor";
  // The nearer split's tile shows the floor larger.
  EXPECT_GT(covered[0], covered[1]);
  EXPECT_NE(p->splitTextureMatrix[0], DMatrix4());
}

// A model piece whose material has no block in the shader file gets a shader
// made from its material (the render world's Add): under the sun it paints
// with its own texture and colours, as a shader-file block does, not black.
TEST_F(WorldRendererGL, AShaderMadeFromAMaterialPaintsItsTextureUnderTheSun) {
  MakeScene();
  QBitMap bm(32, 4, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) bm.SetColorAt(x, y, QColor(200, 100, 50));
  DMaterial m;
  m.SetTexture(0, new DBitMapTexture(&bm));  // the material's reference
  m.SetTextureCount(1);
  m.SetAmbient(1, 1, 1, 1);
  m.SetDiffuse(1, 1, 1, 1);
  marlGetDGlobal()->GetGPUShaderPath()->Add((kData + "/shaders").c_str());
  shader = new DShader();
  shader->CreateFromMaterial(&m);
  ASSERT_EQ(shader->layers, 1);
  EXPECT_GT(shader->vertexShader, 0) << reports->All();
  EXPECT_GT(shader->fragmentShader, 0) << reports->All();
  scene->GetSun()->ambient.Set(1, 1, 1);
  scene->GetSun()->diffuse.Set(0, 0, 0);
  quad = std::make_unique<RendererQuadNode>(scene.get(), shader);
  scene->AddNode(quad.get());
  for (int frame = 0; frame < 2; frame++) {
    RenderFrame();
    uint8_t px[4];
    Pixel(kRendererSize / 2, kRendererSize / 2, px);
    EXPECT_NEAR(int(px[0]), 200, 2) << "frame " << frame;
    EXPECT_NEAR(int(px[1]), 100, 2) << "frame " << frame;
    EXPECT_NEAR(int(px[2]), 50, 2) << "frame " << frame;
  }
  marlGetGPUShaderManager()->UnbindAll();
}
