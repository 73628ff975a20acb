// The renderer without a display: layer packing into texture units and
// passes, the pass modes' choice of blocks, model matrices, statistics, the
// settings' flag word and depth-of-field jitter, all against a recording
// stand-in for the driver (passes and draw calls counted).
#include "support/worldfixture.h"

#include <marl/dcamera.h>
#include <marl/dcubemap.h>
#include <marl/dglrecorder.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worlddrawrecord.h>
#include <world/worldlightsource.h>
#include <world/worldmotionblur.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldrenderlight.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Texture unit count the fake driver reports. Make sets it before it builds a scene, so the
// renderer and its pipe see the count the test asked for.
int g_units = 2;

// Answers the unit-count query from g_units and every other integer query with 0; a null
// destination is left alone.
void APIENTRY FakeGetIntegerv(GLenum pname, GLint* v) {
  if (!v) return;
  *v = pname == GL_MAX_TEXTURE_UNITS_ARB ? g_units : 0;
}

// A node that draws one quad of a draw record.
class QuadNode : public WorldGraphicsNode {
 public:
  QuadNode(WorldScene* s, const char* name) : WorldGraphicsNode(s, name, "quad") {
    // Six indices over four vertices: two triangles that share the edge 0-2. Draw and index counts
    // in the tests below rest on these six indices. The arrays are static, so the pointers stay
    // good for as long as the record does.
    draw.indices = 6;
    draw.vertices = 4;
    draw.index = kIndex;
    draw.vertex = kVertex;
  }
  const char* TypeName() const override { return "quad"; }
  // Draws nothing and only counts the call, so a test can tell a node painting itself from the
  // renderer drawing its record.
  int Paint(WorldRendererBase*) override {
    paints++;
    return 0;
  }
  WorldDrawRecord draw;
  int paints = 0;
  static constexpr uint16_t kIndex[6] = {0, 1, 2, 0, 2, 3};
  static constexpr float kVertex[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
};

// Holds everything a render block points at. Blocks carry raw pointers to nodes, draw records and
// shaders, so the fixture keeps these until TearDown; nodes sit behind unique_ptr so that their
// addresses survive growth of the vector.
class WorldRendererTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_units = 2;
    reports = std::make_unique<ReportCapture>();
    // The recorder must stand before Make creates a scene, and it forwards to stubs, with the
    // integer query replaced by the fake above.
    rec = std::make_unique<DGLRecorder>(&DGL::Stubs());
    rec->Forward().GetIntegerv = FakeGetIntegerv;
  }
  void TearDown() override {
    nodes.clear();
    blocks.clear();
    // Shaders go before the textures their layers refer to, and the scene goes while the recorder
    // is still in place.
    for (DShader* s : shaders) delete s;
    shaders.clear();
    scene.reset();
    // Gives back the reference taken in Texture(); the texture is deleted here only if Detach
    // returns true.
    for (DTexture* t : textures)
      if (t->Detach()) delete t;
    textures.clear();
    rec.reset();
    reports.reset();
    WorldTest::TearDown();
  }
  // A scene whose renderer is the real one over a pipe with `units`
  // texture units, multitexturing on.
  void Make(int units) {
    g_units = units;
    scene = std::make_unique<WorldScene>(WorldRenderer::Make);
    r = static_cast<WorldRenderer*>(scene->GetRenderer());
    // With these two flags off, the number of draws depends on the layers and units alone. Tests
    // that want single pass switch it back on.
    r->DisableFlags(WorldRenderer::FLAG_SINGLE_PASS | WorldRenderer::FLAG_VELOCITY);
    // Drops whatever construction reported or called, so that a test sees only its own reports and
    // calls.
    reports->Clear();
    rec->Clear();
  }
  DTexture* Texture() {
    DTexture* t = new DTexture();
    t->Attach();  // the test's own reference, given back in TearDown
    textures.push_back(t);
    return t;
  }
  // A shader of n textured, opaque, depth-writing layers.
  DShader* Shader(int n, int sortOffset = 300) {
    DShader* s = new DShader();
    s->SetSortOffset(sortOffset);
    s->layers = n;
    for (int i = 0; i < n; i++) {
      s->layer[i].SetTexture(Texture());
      s->layer[i].blendSrc = GL_ONE;
      s->layer[i].blendDst = GL_ZERO;
      s->layer[i].depthFunc = GL_LEQUAL;
      s->layer[i].alphaFunc = GL_ALWAYS;
      s->layer[i].flags |= DShaderLayer::DEPTH_WRITE;
    }
    shaders.push_back(s);
    return s;
  }
  // Adds a block with a node of its own. The returned reference points into a vector, so a further
  // call to Block may invalidate it. The model matrix is borrowed and has to outlive Run.
  WorldRenderBlock& Block(DShader* s, const DMatrix4* model = nullptr) {
    nodes.push_back(std::make_unique<QuadNode>(scene.get(), "q"));
    WorldRenderBlock b{};
    b.shader = s;
    b.node = nodes.back().get();
    b.model = model;
    b.draw = &nodes.back()->draw;
    blocks.push_back(b);
    return blocks.back();
  }
  // Clears the recorder after the mode is set, so the counts cover RenderBlocks alone and one test
  // can call Run several times with different modes.
  void Run(int mode) {
    r->SetPassMode(mode);
    rec->Clear();
    r->RenderBlocks(blocks.data(), int(blocks.size()));
  }
  // Counts indexed draws only; geometry sent through glArrayElement does not show up here.
  int Draws() const { return rec->Count("glDrawElements"); }

  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<DGLRecorder> rec;
  std::unique_ptr<WorldScene> scene;
  // Borrowed from the scene: it dangles after scene.reset() until the next Make.
  WorldRenderer* r = nullptr;
  std::vector<std::unique_ptr<QuadNode>> nodes;
  std::vector<WorldRenderBlock> blocks;
  std::vector<DShader*> shaders;
  std::vector<DTexture*> textures;
};

TEST_F(WorldRendererTest, NewRendererHasItsFlagWordAndCubeMaps) {
  Make(2);
  // A separate renderer is checked because Make has already changed the flags of the scene's own.
  // Cube map indices run from 0 to 9, and 10 yields null.
  WorldRenderer fresh;
  EXPECT_EQ(fresh.GetFlags(), 0x2B2);
  ASSERT_NE(fresh.GetCubeMap(9), nullptr);
  EXPECT_STREQ(fresh.GetCubeMap(0)->GetName(), "cubeMap0");
  EXPECT_STREQ(fresh.GetCubeMap(9)->GetName(), "cubeMap9");
  EXPECT_EQ(fresh.GetCubeMap(10), nullptr);
  EXPECT_STREQ(fresh.GetFullscreenShaderPath(), "data/renderer/fullscreen_shaders");
}

TEST_F(WorldRendererTest, InitWithoutCombinersFallsBackToSinglePass) {
  Make(2);
  // Make cleared FLAG_SINGLE_PASS, so finding it set afterwards shows that Init did it.
  r->Init(scene->GetPipe());
  EXPECT_TRUE(reports->Warned("WorldRenderer: no ARB_texture_env_combine extension"));
  EXPECT_TRUE(reports->Warned("WorldRenderer: reverting back to single pass (no multitexture)"));
  EXPECT_TRUE(r->GetFlags() & WorldRenderer::FLAG_SINGLE_PASS);
}

// Layers packed into the units of a pass: (units, layers, single pass) to
// the number of passes drawn.
TEST_F(WorldRendererTest, LayersArePackedIntoTextureUnits) {
  // Passes are layers divided by units, rounded up: 3 layers on 2 units take 2 passes, 6 on 4 take
  // 2. In single pass mode each layer takes its own, so 3 layers take 3 whatever the units.
  struct Case {
    int units, layers;
    bool single;
    int passes;
  } cases[] = {{2, 3, false, 2}, {2, 3, true, 3},  {4, 3, false, 1}, {1, 3, false, 3},
               {2, 2, false, 1}, {4, 6, false, 2}, {2, 1, false, 1}};
  for (const Case& c : cases) {
    Make(c.units);
    if (c.single) r->EnableFlags(WorldRenderer::FLAG_SINGLE_PASS);
    // Leaves only this case's block in the list; otherwise the draws of earlier cases would be
    // added to its count.
    blocks.clear();
    Block(Shader(c.layers));
    Run(WorldRenderer::PASS_COLOR);
    EXPECT_EQ(Draws(), c.passes) << c.units << " units, " << c.layers << " layers, single " << c.single;
    // Without this, the assignment in Make would build the next scene before the old one was
    // destroyed.
    scene.reset();
  }
}

// A later layer whose state cannot share the pass starts a new one; the
// first layer never does.
TEST_F(WorldRendererTest, IncompatibleLayerStartsANewPass) {
  // Each kind changes one aspect of the second layer. NONE is the control: with 4 units two
  // matching layers share one draw, so a second draw in the other cases comes from the changed
  // state and not from a lack of units.
  enum { DEPTH, ALPHA, SHININESS, BLEND, OWN_PASS, NONE };
  for (int kind = DEPTH; kind <= NONE; kind++) {
    Make(4);
    blocks.clear();
    DShader* s = Shader(2);
    DShaderLayer& l = s->layer[1];
    if (kind == DEPTH) l.depthFunc = GL_LESS;
    if (kind == ALPHA) l.alphaFunc = GL_GREATER;
    if (kind == SHININESS) l.shininess = 40;
    if (kind == BLEND) {
      l.flags |= DShaderLayer::BLEND;
      l.blendSrc = GL_SRC_ALPHA;
    }
    if (kind == OWN_PASS) l.flags |= DShaderLayer::NO_MULTITEXTURE;
    Block(s);
    Run(WorldRenderer::PASS_COLOR);
    EXPECT_EQ(Draws(), kind == NONE ? 1 : 2) << "kind " << kind;
    scene.reset();
  }
}

TEST_F(WorldRendererTest, LayerWithoutTextureIsSkipped) {
  Make(2);
  DShader* s = Shader(2);
  // The fixture's own reference keeps the texture alive past this, which TearDown relies on when
  // it detaches it.
  s->layer[0].ReleaseTexture();
  Block(s);
  Run(WorldRenderer::PASS_COLOR);
  EXPECT_EQ(Draws(), 1);
}

// Two blocks share one matrix and still get a push, multiply and pop each; the two blocks with a
// null model get none.
TEST_F(WorldRendererTest, ModelMatricesArePushedPerBlock) {
  Make(2);
  DShader* s = Shader(1);
  DMatrix4 m;
  m.Translate(1, 2, 3);
  Block(s, &m);
  Block(s, &m);
  Block(s);
  Block(s);
  Run(WorldRenderer::PASS_COLOR);
  EXPECT_EQ(rec->Count("glPushMatrix"), 2);
  EXPECT_EQ(rec->Count("glPopMatrix"), 2);
  EXPECT_EQ(rec->Count("glMultMatrixf"), 2);
  EXPECT_EQ(Draws(), 4);
}

// The five blocks form three runs: s s s, t, s. A set-up for each block would enable fog four
// times, not twice.
TEST_F(WorldRendererTest, BlockRunsShareOneShaderSetUp) {
  Make(2);
  DShader* s = Shader(1);
  s->flags |= DShader::FOG;
  DShader* t = Shader(1);
  t->flags &= ~DShader::FOG;
  Block(s);
  Block(s);
  Block(s);
  Block(t);
  Block(s);
  Run(WorldRenderer::PASS_COLOR);
  // Fog follows the shader set-up: on for s, off for t, on again for s.
  EXPECT_EQ(rec->Count("glEnable", GL_FOG), 2);
  EXPECT_EQ(rec->Count("glDisable", GL_FOG), 1);
  EXPECT_EQ(Draws(), 5);
}

// Each shader differs from a plain one in what a depth pass looks at: shadow casting, sky, depth
// writing or blending. The order of the blocks matters, because the blended one ends the depth
// pass.
TEST_F(WorldRendererTest, DepthPassesChooseTheirBlocks) {
  Make(2);
  DShader* caster = Shader(3);
  caster->flags |= DShader::CAST_SHADOW;
  DShader* receiver = Shader(1);
  DShader* sky = Shader(1);
  sky->flags |= DShader::SKY | DShader::CAST_SHADOW;
  DShader* noDepth = Shader(1);
  noDepth->layer[0].flags &= ~DShaderLayer::DEPTH_WRITE;
  noDepth->flags |= DShader::CAST_SHADOW;
  DShader* blended = Shader(1);
  // The source factor alone marks this layer as blended; its BLEND flag is not set.
  blended->layer[0].blendSrc = GL_SRC_ALPHA;
  blended->flags |= DShader::CAST_SHADOW;
  // Would qualify for both depth passes, so its absence from the counts shows that they stop at
  // the blended block.
  DShader* after = Shader(1);
  after->flags |= DShader::CAST_SHADOW;
  Block(caster);
  Block(receiver);
  Block(sky);
  Block(noDepth);
  Block(blended);
  Block(after);
  // Depth only: one pass per block (first layer only), ending at the
  // blended block.
  Run(WorldRenderer::PASS_DEPTH);
  // The first layer of caster, and receiver; sky and noDepth are passed over.
  EXPECT_EQ(Draws(), 2);
  Run(WorldRenderer::PASS_SHADOW_DEPTH);
  // Only caster is left, since receiver does not cast a shadow.
  EXPECT_EQ(Draws(), 1);
  Run(WorldRenderer::PASS_COLOR);
  // The three layers of caster take 2 passes on 2 units, and the other five blocks one each: 7
  // draws.
  EXPECT_EQ(Draws(), 2 + 5);
}

TEST_F(WorldRendererTest, TrianglesOffDrawsOnlySelfPaintingNodes) {
  Make(2);
  r->DisableFlags(WorldRenderer::FLAG_PAINT_TRIANGLES);
  DShader* s = Shader(1);
  Block(s);
  WorldRenderBlock& self = Block(Shader(1));
  QuadNode* node = static_cast<QuadNode*>(self.node);
  // A self-painting node is called through Paint even with triangles off, while the ordinary block
  // before it is dropped.
  node->SetFlags(WorldNode::FLAG_SELF_PAINT);
  Run(WorldRenderer::PASS_COLOR);
  EXPECT_EQ(Draws(), 0);
  EXPECT_EQ(node->paints, 1);
}

TEST_F(WorldRendererTest, StatisticsCountIndicesAndDrawCalls) {
  Make(2);
  Block(Shader(3));
  Block(Shader(1));
  r->ResetStatistics();
  Run(WorldRenderer::PASS_COLOR);
  // Three layers on two units make 2 passes, plus 1 for the second block: 3 calls of 6 indices
  // each, 18 in all.
  EXPECT_EQ(r->GetStatistics()->drawCalls, 3);
  EXPECT_EQ(r->GetStatistics()->indices, 18);
}

TEST_F(WorldRendererTest, ArrayElementsSubmitsEveryIndex) {
  Make(2);
  r->SetArrayElements(true);
  Block(Shader(1));
  Run(WorldRenderer::PASS_COLOR);
  // The immediate path replaces glDrawElements: one glBegin, then one call for each of the quad's
  // six indices.
  EXPECT_EQ(Draws(), 0);
  EXPECT_EQ(rec->Count("glArrayElement"), 6);
  EXPECT_EQ(rec->Count("glBegin"), 1);
}

TEST_F(WorldRendererTest, BufferObjectsAndAdjacencyDrawFromOffsets) {
  Make(2);
  WorldRenderBlock& b = Block(Shader(1));
  QuadNode* n = static_cast<QuadNode*>(b.node);
  n->draw.vboIndex = 7;
  n->draw.vboVertex = 8;
  n->draw.mode = WorldDrawRecord::MODE_TRIANGLES_ADJACENCY;
  Run(WorldRenderer::PASS_COLOR);
  // Asserted first, since the loop below would check nothing if no draw had been recorded.
  ASSERT_EQ(Draws(), 1);
  for (const DGLRecorder::Call& c : rec->Calls()) {
    if (DGL::Name(c.fn) != std::string("glDrawElements")) continue;
    EXPECT_EQ(c.arg[0], 12);  // adjacency mode
    // A triangle with adjacency takes six indices instead of three, so the record's 6 become 12.
    EXPECT_EQ(c.arg[1], 12);  // twice the index count
  }
  EXPECT_EQ(rec->Count("glBindBufferARB", GL_ELEMENT_ARRAY_BUFFER_ARB), 2);  // bind and unbind
}

TEST_F(WorldRendererTest, WireframeOverlayFollowsARun) {
  Make(2);
  r->SetWireframe(true);
  DShader* s = Shader(1);
  Block(s);
  Block(s);
  Run(WorldRenderer::PASS_COLOR);
  // Two blocks of one run: two draws, one overlay after the run.
  EXPECT_EQ(rec->Count("glPolygonMode"), 2);
  // The overlay costs one draw for the run; one for each block would give 4.
  EXPECT_EQ(Draws(), 3);
}

TEST_F(WorldRendererTest, WithoutPipeNothingIsDrawn) {
  Make(2);
  WorldRenderer bare;
  // Shader, node and draw record are all null, so RenderBlocks has to give up before it looks at
  // the block.
  WorldRenderBlock b{};
  bare.RenderBlocks(&b, 1);
  bare.SetInitState();
  EXPECT_TRUE(reports->Warned("WorldRenderer:RenderBlocks(); no pipe yet"));
  EXPECT_TRUE(reports->Warned("WorldRenderer:SetInitState(); no pipe yet"));
}

TEST_F(WorldRendererTest, UnknownTexGenWarnsAndStillDraws) {
  Make(2);
  DShader* s = Shader(1);
  s->layer[0].texGen[1] = 1234;
  Block(s);
  Run(WorldRenderer::PASS_COLOR);
  // The report names both the texGen index and the rejected value; the block is drawn all the
  // same.
  EXPECT_TRUE(reports->Warned("WorldRenderer:SetupLayer(); texGen[1]=1234 unknown"));
  EXPECT_EQ(Draws(), 1);
}

// A printf format: Settings fills the single %d with the motion blur passes, so a literal percent
// sign added here would have to be doubled.
const char* kSettings = R"(renderer
{
  paint
  {
    wireframe=1
    normals=1
    triangles=0
  }
  use_array_elements=1
  fog=1
  use_envmaps=0
  use_vbo=1
  stencil_shadows=1
  projected_lights=0
  depth_of_field=1
  ati=1
  bloom
  {
    enable=1
    width=256
    height=128
  }
  motion_blur
  {
    passes=%d
  }
}
)";

std::string Settings(int passes) {
  char buf[1024];
  std::snprintf(buf, sizeof(buf), kSettings, passes);
  return buf;
}

TEST_F(WorldRendererTest, SettingsSetTheFlagWord) {
  Make(2);
  testkit::TempDir dir(true);
  testkit::WriteFile("r.ini", Settings(2));
  QInfo info("r.ini");
  r->LoadSettings(&info, "renderer");
  const int32_t f = r->GetFlags();
  EXPECT_TRUE(f & WorldRenderer::FLAG_PAINT_WIREFRAME);
  EXPECT_TRUE(f & WorldRenderer::FLAG_PAINT_NORMALS);
  EXPECT_FALSE(f & WorldRenderer::FLAG_PAINT_TRIANGLES);
  EXPECT_TRUE(f & WorldRenderer::FLAG_ARRAY_ELEMENTS);
  // This flag is stored inverted: fog=1 leaves FOG_OFF clear.
  EXPECT_FALSE(f & WorldRenderer::FLAG_FOG_OFF);
  EXPECT_FALSE(f & WorldRenderer::FLAG_ENVMAPS);
  EXPECT_FALSE(f & WorldRenderer::FLAG_VBO);  // no buffer-object support without a context
  EXPECT_TRUE(f & WorldRenderer::FLAG_SHADER_GLOBAL);
  EXPECT_FALSE(f & WorldRenderer::FLAG_PROJECTED_LIGHTS);
  // No key in the settings text bears this name, yet loading them is expected to leave the flag
  // on.
  EXPECT_TRUE(f & WorldRenderer::FLAG_HDR);
  EXPECT_TRUE(f & WorldRenderer::FLAG_BLOOM);
  EXPECT_TRUE(f & WorldRenderer::FLAG_DEPTH_OF_FIELD);
  EXPECT_TRUE(f & WorldRenderer::FLAG_ATI);
  EXPECT_EQ(r->GetBloomSize()[0], 256);
  EXPECT_EQ(r->GetBloomSize()[1], 128);
  EXPECT_TRUE(
      reports->Warned("use_vbo=1 but ARB_vertex_buffer_object extension is not present; not using VBO"));
  EXPECT_TRUE(
      reports->Erred("renderer.stencil_shadows is 1, but stencil shadows are not supported anymore."));
}

TEST_F(WorldRendererTest, DepthOfFieldNeedsTwoPasses) {
  Make(2);
  testkit::TempDir dir(true);
  // Same settings as the test above but one pass instead of two, which is enough to turn depth of
  // field off with a warning.
  testkit::WriteFile("r.ini", Settings(1));
  QInfo info("r.ini");
  r->LoadSettings(&info, "renderer");
  EXPECT_FALSE(r->GetFlags() & WorldRenderer::FLAG_DEPTH_OF_FIELD);
  EXPECT_TRUE(
      reports->Warned("Renderer.depth_of_field is on, but renderer.motion_blur.motionBlurPasses is only 1"));
}

// More passes than the jitter table holds: the values stay in their range
// and cameras that get the jitter keep their own position.
TEST_F(WorldRendererTest, JitterStaysInItsTableAndOffTheCamera) {
  Make(2);
  testkit::TempDir dir(true);
  testkit::WriteFile("r.ini", Settings(150));
  QInfo info("r.ini");
  r->LoadSettings(&info, "renderer");
  // The jitter checks below mean something only with depth of field on, so the test stops here
  // otherwise.
  ASSERT_TRUE(r->GetFlags() & WorldRenderer::FLAG_DEPTH_OF_FIELD);
  for (int i = 0; i < WorldRenderer::MAX_JITTER; i++) {
    EXPECT_GE(r->GetJitter(i), -0.00005f);
    EXPECT_LE(r->GetJitter(i), 0.09985f);
  }
  // One past the last valid index answers 0 instead of reading beyond the table.
  EXPECT_EQ(r->GetJitter(WorldRenderer::MAX_JITTER), 0.0f);
  DCamera cam;
  cam.method = DCamera::METHOD_FREE;
  cam.position.Set(1, 2, 3);
  cam.viewportWidth = 64;
  cam.viewportHeight = 32;
  // Repeated calls would make the position drift if the jitter were added to the camera itself.
  for (int frame = 0; frame < 5; frame++) r->SetCamera(&cam);
  EXPECT_EQ(cam.position, DVector3(1, 2, 3));
  EXPECT_EQ(cam.viewportWidth, 64);
  // The view matrix carries the jitter of pass 0.
  const float j = r->GetJitter(0);
  // Element 12 is the x translation of a column-major matrix, the negated eye position: with a
  // jitter of 0.05 and x = 1 it would be -1.05.
  EXPECT_NEAR(cam.modelView.m[12], -(1 + j), 1e-4f);
}

TEST_F(WorldRendererTest, ApplyShaderLeavesAPlainState) {
  Make(4);
  DShader* s = Shader(1);
  r->ApplyShader(s);
  DPipe* p = scene->GetPipe();
  // All four units are checked, though the shader has one layer: no 2D texturing, no enabled
  // arrays, and unit 0 active, so later drawing inherits nothing from the shader.
  for (int u = 0; u < 4; u++) EXPECT_FALSE(p->GetTexUnit(u).Has(DPipe::TexUnit::TEX_2D)) << u;
  EXPECT_EQ(p->GetArrays(), 0u);
  EXPECT_EQ(p->GetActiveTexture(), 0);
}

// A light that counts what the light pass asks of it; boxes right of x = 10
// lie outside its frustum.
class CountingLight : public WorldNode, public WorldLightSource {
 public:
  explicit CountingLight(WorldScene* s) : WorldNode(s, "light", "light") {}
  const char* TypeName() const override { return "light"; }
  void BeginLight(WorldRenderer*, WorldRenderLight*) override { begins++; }
  void EndLight(WorldRenderer*, WorldRenderLight*) override { ends++; }
  void SetBlockParameters(WorldRenderer*, const DMatrix4*, DShader*) override { blocks++; }
  bool IsOutside(const DBox& box) const override { return box.min.x > 10; }
  int begins = 0, ends = 0, blocks = 0;
};

TEST_F(WorldRendererTest, LightPassSkipsPlacedSkyAndOutsideBlocks) {
  Make(2);
  DShader* s = Shader(1);
  DShader* sky = Shader(1);
  sky->flags |= DShader::SKY;
  // Its contents do not matter; the light pass skips a block merely for having a model pointer.
  DMatrix4 m;
  auto add = [&](DShader* sh, const DMatrix4* model, float x) {
    nodes.push_back(std::make_unique<QuadNode>(scene.get(), "q"));
    nodes.back()->GetBoundingBox().Set(DVector3(x, 0, 0), DVector3(x + 1, 1, 1));
    // RenderLights takes no block list, so the blocks go into the scene's own list and not into
    // the fixture's vector.
    WorldRenderBlock* b = scene->ReserveRenderBlock();
    b->shader = sh;
    b->node = nodes.back().get();
    b->model = model;
    b->draw = &nodes.back()->draw;
  };
  add(s, nullptr, 0);    // drawn
  add(s, &m, 0);         // has a model matrix
  add(s, nullptr, 20);   // outside the light
  add(sky, nullptr, 0);  // sky
  CountingLight a(scene.get()), b(scene.get());
  scene->ReserveRenderLight(&a);
  scene->ReserveRenderLight(&b);
  rec->Clear();
  r->RenderLights();
  // One of the four blocks passes the tests, and each of the two lights draws it once.
  EXPECT_EQ(Draws(), 2);
  EXPECT_EQ(a.begins, 1);
  EXPECT_EQ(a.ends, 1);
  EXPECT_EQ(a.blocks, 1);
  EXPECT_EQ(b.blocks, 1);
  // The additive blend is set once for the whole pass, not once for each light.
  EXPECT_EQ(rec->Count("glBlendFunc", GL_ONE), 1);
  // No light stays current after the pass, so the renderer keeps no pointer to these local lights
  // there.
  EXPECT_EQ(r->GetCurrentLight(), nullptr);
}

TEST_F(WorldRendererTest, ObsoleteSortRefuses) {
  Make(2);
  // The call is expected to do no more than report an error, even on an empty scene.
  r->SortQuake3();
  EXPECT_TRUE(reports->Erred("WorldRenderer:SortQuake3() still has buggy camFrom"));
}

}  // namespace
