// Renderer frame: 10,000 render blocks drawn with 50 shaders (fixed-function
// texture layers, one to three each) on the display's OpenGL (Mesa's
// software renderer under xvfb-run). Ours sorts the blocks by shader
// (WorldRenderer::SortBlocks) and draws them through the renderer's block
// loop (state cached in the pipe, layers packed into texture units, runs of
// one shader sharing their set-up). The quads are static geometry: they are
// packed into shared buffer objects, each block's record naming where its
// vertices start; the renderer points the arrays at the start of the
// buffers and draws each piece with its first vertex as the base vertex, so
// a run of one shader keeps its arrays and its draws go out as one
// multi-draw call (where the driver has ARB_draw_elements_base_vertex).
//
// Side by side (ratio ours/peer), where OpenSceneGraph is found: its draw
// traversal (osgUtil::RenderStage drawing the state graphs a cull left
// behind, osg::State applying only what changes) over the same quads, each
// an osg::Geometry whose state set holds the shader's layers as texture
// units (drawn as OpenSceneGraph draws geometry by default: each from its own
// display list). The cull and its sort are done once before timing and are not in
// the peer's time; ours keeps its sort. Both must cover the same pixels
// first. A plain unsorted loop (every layer's state set with bare calls for
// every block) is kept as a floor to read against.
//
// The blocks are small quads spread over the view, so the rasteriser's work
// stays small beside the state changes. Counters per frame: GL calls
// (counted in one frame through the call table) and draw calls.
//
// Needs a display (run under xvfb-run); without one the benchmarks report an
// error and measure nothing.
#include <marl/dcamera.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <marl/marlrandom.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>

#include <platform/window.h>
#include <tessel/qapp.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include "appwindow.h"
#include "sidebyside.h"

#ifdef VT_PEER_OSG
#include <osg/AlphaFunc>
#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Image>
#include <osg/Material>
#include <osg/State>
#include <osg/TexEnv>
#include <osg/Texture2D>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kBlocks = 10000;
constexpr int kShaders = 50;
constexpr int kSize = 256;

// One flat colour per texture, dark enough that three layers added stay
// below white.
std::vector<uint8_t> Texels(int t) {
  std::vector<uint8_t> px(4 * 4 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = uint8_t(t * 37 % 80);
    px[i + 1] = uint8_t(t * 53 % 80);
    px[i + 2] = uint8_t(t * 71 % 80);
    px[i + 3] = 255;
  }
  return px;
}

class BenchNode : public WorldGraphicsNode {
 public:
  explicit BenchNode(WorldScene* s) : WorldGraphicsNode(s, "b", "bench") {}
  const char* TypeName() const override { return "bench"; }
};

// The scene, its blocks and their shaders. Each benchmark makes its own and
// drops it at its end: a scene names its render world to the graphics
// library while it lives, and benchmarks that run after this one in the same
// process load models of their own.
struct Frame {
  std::string error;
  std::unique_ptr<WorldScene> scene;
  WorldRenderer* renderer = nullptr;
  std::vector<DShader*> shaders;
  std::vector<DTexture*> textures;
  std::vector<std::unique_ptr<BenchNode>> nodes;
  std::vector<WorldDrawRecord> draws;
  std::vector<float> vertices;
  std::vector<WorldRenderBlock> collected;  // in collection order
  uint16_t index[6] = {0, 1, 2, 0, 2, 3};
  float texCoord[8] = {0, 0, 1, 0, 1, 1, 0, 1};

  bool Ready() {
    if (scene) return true;
    if (!error.empty()) return false;
    if (!bench::OpenAppWindow("rendererbench", "Renderer benchmark", kSize, kSize, &error)) return false;
    scene = std::make_unique<WorldScene>(WorldRenderer::Make);
    renderer = static_cast<WorldRenderer*>(scene->GetRenderer());
    renderer->DisableFlags(WorldRenderer::FLAG_VELOCITY);
    marlSeedRandom(7);
    for (int t = 0; t < kShaders * 3; t++) {
      DTexture* tex = new DTexture();
      tex->SetSize(4, 4);
      tex->EnableMipmap(false);
      tex->CreateTexture();
      const std::vector<uint8_t> texels = Texels(t);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      textures.push_back(tex);
    }
    for (int s = 0; s < kShaders; s++) {
      DShader* sh = new DShader();
      sh->SetSortOffset(300 + s % 5);
      sh->flags &= ~(DShader::FOG | DShader::CULL_BACK);
      sh->layers = 1 + s % 3;
      for (int l = 0; l < sh->layers; l++) {
        DShaderLayer& ly = sh->layer[l];
        ly.SetTexture(textures[size_t(s * 3 + l)]);
        ly.blendSrc = GL_ONE;
        ly.blendDst = GL_ZERO;
        ly.depthFunc = GL_LEQUAL;
        ly.alphaFunc = (s % 4 == 0) ? GL_GREATER : GL_ALWAYS;
        ly.alphaRef = 0.5f;
        ly.texEnv = l == 0 ? GL_MODULATE : GL_ADD;
        ly.shininess = s % 7;
        ly.flags |= DShaderLayer::DEPTH_WRITE;
      }
      shaders.push_back(sh);
    }
    vertices.resize(size_t(kBlocks) * 12);
    draws.resize(kBlocks);
    for (int b = 0; b < kBlocks; b++) {
      const float x = float(marlRandom() % 2000) / 100.0f - 10, y = float(marlRandom() % 2000) / 100.0f - 10;
      const float z = -10.0f - float(marlRandom() % 1000) / 100.0f;
      float* v = &vertices[size_t(b) * 12];
      const float q[12] = {x, y, z, x + 0.05f, y, z, x + 0.05f, y + 0.05f, z, x, y + 0.05f, z};
      for (int i = 0; i < 12; i++) v[i] = q[i];
      WorldDrawRecord& d = draws[size_t(b)];
      d.indices = 6;
      d.vertices = 4;
      d.index = index;
      d.vertex = v;
      d.texCoord = texCoord;
      nodes.push_back(std::make_unique<BenchNode>(scene.get()));
      WorldRenderBlock rb{};
      rb.shader = shaders[size_t(marlRandom() % kShaders)];
      rb.node = nodes.back().get();
      rb.draw = &d;
      collected.push_back(rb);
    }
    if (!PutInBuffers()) {
      error = "no vertex buffer objects";
      return false;
    }
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    scene->GetPipe()->Sync();
    return true;
  }

  // The quads are static geometry, so they live in buffer objects, packed
  // one after the other as a scene's static pieces are: one buffer of every
  // quad's vertices, one of their texture coordinates, and their indices
  // (each quad's count from its own first vertex, so the same six serve all).
  bool PutInBuffers() {
    if (!qglGenBuffersARB || !qglBindBufferARB || !qglBufferDataARB) return false;
    auto upload = [](GLenum target, const void* data, long bytes) {
      GLuint name = 0;
      qglGenBuffersARB(1, &name);
      qglBindBufferARB(target, name);
      qglBufferDataARB(target, bytes, data, GL_STATIC_DRAW_ARB);
      return uint32_t(name);
    };
    std::vector<float> coords;
    for (int b = 0; b < kBlocks; b++) coords.insert(coords.end(), texCoord, texCoord + 8);
    const uint32_t v = upload(GL_ARRAY_BUFFER_ARB, vertices.data(), long(vertices.size() * sizeof(float)));
    const uint32_t tc = upload(GL_ARRAY_BUFFER_ARB, coords.data(), long(coords.size() * sizeof(float)));
    const uint32_t ix = upload(GL_ELEMENT_ARRAY_BUFFER_ARB, index, sizeof index);
    qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    if (!v || !tc || !ix) return false;
    for (size_t b = 0; b < draws.size(); b++) {
      WorldDrawRecord& d = draws[b];
      d.vboVertex = v;
      d.vboTexCoord = tc;
      d.vboIndex = ix;
      d.vboFirstVertex = uint32_t(b * 4);
    }
    return true;
  }
};

void OursFrame(Frame& f, std::vector<WorldRenderBlock>& blocks) {
  blocks = f.collected;
  f.renderer->SortBlocks(blocks.data(), int(blocks.size()));
  f.renderer->SetPassMode(WorldRenderer::PASS_COLOR);
  f.renderer->RenderBlocks(blocks.data(), int(blocks.size()));
  f.renderer->RestoreState();
  DGL::Get().Finish();
}

// Every block on its own: each layer's whole state and texture, then its
// draw, with no cache and no packing.
void PlainFrame(Frame& f) {
  const DGL& gl = DGL::Get();
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (const WorldRenderBlock& b : f.collected) {
    const DShader* s = b.shader;
    gl.VertexPointer(3, GL_FLOAT, 0, b.draw->vertex);
    gl.TexCoordPointer(2, GL_FLOAT, 0, b.draw->texCoord);
    for (int l = 0; l < s->layers; l++) {
      const DShaderLayer& ly = s->layer[l];
      gl.Disable(GL_BLEND);
      gl.Enable(GL_DEPTH_TEST);
      gl.DepthFunc(ly.depthFunc);
      gl.DepthMask(GL_TRUE);
      if (ly.alphaFunc == GL_ALWAYS) {
        gl.Disable(GL_ALPHA_TEST);
      } else {
        gl.AlphaFunc(ly.alphaFunc, ly.alphaRef);
        gl.Enable(GL_ALPHA_TEST);
      }
      gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, GLfloat(ly.shininess));
      gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ly.ambient);
      gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, ly.diffuse);
      gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, ly.specular);
      gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, ly.emission);
      gl.Enable(GL_TEXTURE_2D);
      gl.BindTexture(GL_TEXTURE_2D, ly.texture->GetTextureID());
      gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(ly.texEnv));
      gl.Color4f(1, 1, 1, 1);
      gl.DrawElements(GL_TRIANGLES, b.draw->indices, GL_UNSIGNED_SHORT, b.draw->index);
    }
  }
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.DisableClientState(GL_VERTEX_ARRAY);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_ALPHA_TEST);
  gl.Finish();
  f.scene->GetPipe()->Sync();
}

template <class F>
void CountCalls(benchmark::State& state, F frame) {
  DGLRecorder rec;
  frame();
  state.counters["glcalls"] = double(rec.Total());
  state.counters["draws"] = double(rec.Count("glDrawElements") + rec.Count("glDrawElementsBaseVertex") +
                                   rec.Count("glMultiDrawElementsBaseVertex"));
}

void BM_WorldRenderer_Frame(benchmark::State& state) {
  Frame f;
  if (!f.Ready()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  std::vector<WorldRenderBlock> blocks;
  OursFrame(f, blocks);
  for (auto _ : state) OursFrame(f, blocks);
  CountCalls(state, [&]() { OursFrame(f, blocks); });
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}
BENCHMARK(BM_WorldRenderer_Frame)->Unit(benchmark::kMillisecond);

void BM_WorldRenderer_FramePlainLoop(benchmark::State& state) {
  Frame f;
  if (!f.Ready()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  PlainFrame(f);
  for (auto _ : state) PlainFrame(f);
  CountCalls(state, [&]() { PlainFrame(f); });
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}
BENCHMARK(BM_WorldRenderer_FramePlainLoop)->Unit(benchmark::kMillisecond);

#ifdef VT_PEER_OSG
std::vector<uint8_t> ReadBack() {
  std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

void ClearFrame() {
  glClearColor(0, 0, 0, 0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The same blocks as OpenSceneGraph holds them: one geometry per block, one
// state set per shader (its layers as texture units, as ours packs them),
// culled once into a render stage whose draw traversal is the peer's frame.
struct OsgFrame {
  osg::ref_ptr<osg::Group> root = new osg::Group;
  osg::ref_ptr<osgUtil::CullVisitor> cv = new osgUtil::CullVisitor;
  osg::ref_ptr<osgUtil::StateGraph> graph = new osgUtil::StateGraph;
  osg::ref_ptr<osgUtil::RenderStage> stage = new osgUtil::RenderStage;
  osg::ref_ptr<osg::Viewport> viewport = new osg::Viewport(0, 0, kSize, kSize);
  osg::ref_ptr<osg::RefMatrix> projection =
      new osg::RefMatrix(osg::Matrix::frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100));
  osg::ref_ptr<osg::RefMatrix> view = new osg::RefMatrix(osg::Matrix::identity());
  osg::ref_ptr<osg::State> state = new osg::State;
  osg::RenderInfo info;

  explicit OsgFrame(const Frame& f) {
    std::vector<osg::ref_ptr<osg::StateSet>> sets;
    for (const DShader* sh : f.shaders) {
      osg::ref_ptr<osg::StateSet> ss = new osg::StateSet;
      const DShaderLayer& base = sh->layer[0];
      // The view's viewport with the state: the render stage's own is
      // left for the window's whole size while the leaves draw.
      ss->setAttribute(viewport.get());
      ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
      ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
      ss->setMode(GL_BLEND, osg::StateAttribute::OFF);
      ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
      ss->setAttribute(new osg::Depth(osg::Depth::Function(base.depthFunc), 0, 1, true));
      if (base.alphaFunc == GL_ALWAYS) {
        ss->setMode(GL_ALPHA_TEST, osg::StateAttribute::OFF);
      } else {
        ss->setAttributeAndModes(
            new osg::AlphaFunc(osg::AlphaFunc::ComparisonFunction(base.alphaFunc), base.alphaRef));
      }
      osg::ref_ptr<osg::Material> m = new osg::Material;
      m->setShininess(osg::Material::FRONT_AND_BACK, float(base.shininess));
      ss->setAttribute(m.get());
      for (int l = 0; l < sh->layers; l++) {
        const DShaderLayer& ly = sh->layer[l];
        const int t = int(std::find(f.textures.begin(), f.textures.end(), ly.texture) - f.textures.begin());
        osg::ref_ptr<osg::Image> img = new osg::Image;
        const std::vector<uint8_t> texels = Texels(t);
        img->allocateImage(4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        std::copy(texels.begin(), texels.end(), img->data());
        osg::ref_ptr<osg::Texture2D> tex = new osg::Texture2D(img.get());
        tex->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
        tex->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        ss->setTextureAttributeAndModes(unsigned(l), tex.get());
        ss->setTextureAttribute(unsigned(l), new osg::TexEnv(osg::TexEnv::Mode(ly.texEnv)));
      }
      sets.push_back(ss);
    }
    osg::ref_ptr<osg::Vec2Array> tc = new osg::Vec2Array;
    for (int i = 0; i < 4; i++) tc->push_back(osg::Vec2(f.texCoord[2 * i], f.texCoord[2 * i + 1]));
    osg::ref_ptr<osg::Vec4Array> white = new osg::Vec4Array;
    white->push_back(osg::Vec4(1, 1, 1, 1));
    for (const WorldRenderBlock& b : f.collected) {
      osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
      osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
      for (int i = 0; i < 4; i++)
        v->push_back(osg::Vec3(b.draw->vertex[3 * i], b.draw->vertex[3 * i + 1], b.draw->vertex[3 * i + 2]));
      g->setVertexArray(v.get());
      g->setColorArray(white.get(), osg::Array::BIND_OVERALL);
      for (int l = 0; l < b.shader->layers; l++) g->setTexCoordArray(unsigned(l), tc.get());
      g->addPrimitiveSet(new osg::DrawElementsUShort(GL_TRIANGLES, 6, f.index));
      const size_t s = size_t(std::find(f.shaders.begin(), f.shaders.end(), b.shader) - f.shaders.begin());
      g->setStateSet(sets[s].get());
      root->addChild(g.get());
    }
    // Every quad is kept: frustum culling only (small-feature culling would
    // drop these sub-pixel quads) and fixed planes.
    cv->setCullingMode(osg::CullSettings::VIEW_FRUSTUM_CULLING);
    cv->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    cv->setStateGraph(graph.get());
    cv->setRenderStage(stage.get());
    stage->setViewport(viewport.get());
    stage->setClearMask(0);
    state->setContextID(0);
    state->initializeExtensionProcs();
    info.setState(state.get());
    cv->setRenderInfo(info);
    cv->pushViewport(viewport.get());
    cv->pushProjectionMatrix(projection.get());
    cv->pushModelViewMatrix(view.get(), osg::Transform::ABSOLUTE_RF);
    root->accept(*cv);
    cv->popModelViewMatrix();
    cv->popProjectionMatrix();
    cv->popViewport();
    stage->sort();
  }
  int Leaves() const {
    int count = 0;
    for (osgUtil::StateGraph* sg : stage->getStateGraphList()) count += int(sg->_leaves.size());
    for (auto& child : stage->getRenderBinList())
      for (osgUtil::StateGraph* sg : child.second->getStateGraphList()) count += int(sg->_leaves.size());
    return count;
  }
  // The draw traversal, then OpenSceneGraph's state put back to its
  // defaults and the pipe told what the context now holds.
  void Draw(Frame& f) {
    osgUtil::RenderLeaf* previous = nullptr;
    stage->drawImplementation(info, previous);
    state->popAllStateSets();
    state->apply();
    DGL::Get().Finish();
    RestoreView(f);
  }
  static void RestoreView(Frame& f) {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    f.scene->GetPipe()->Sync();
  }
};

// The peer alone, one frame per iteration (for profiles). Its GL calls go
// past the call table, so they are not counted.
void BM_WorldRenderer_FramePeerOSG(benchmark::State& state) {
  Frame f;
  if (!f.Ready()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  OsgFrame peer(f);
  peer.Draw(f);
  for (auto _ : state) peer.Draw(f);
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}
BENCHMARK(BM_WorldRenderer_FramePeerOSG)->Unit(benchmark::kMillisecond);

// Side by side: the same pixels first, then frames in alternating batches.
void BM_WorldRenderer_FrameVsOSG(benchmark::State& state) {
  Frame f;
  if (!f.Ready()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  OsgFrame peer(f);
  std::vector<WorldRenderBlock> blocks;
  ClearFrame();
  OursFrame(f, blocks);
  const std::vector<uint8_t> ours = ReadBack();
  ClearFrame();
  peer.Draw(f);
  const std::vector<uint8_t> theirs = ReadBack();
  // The same quads must be covered; a few pixels where two quads of one
  // depth meet may go either way, as the two draw in different orders. The
  // colours are counted apart: where a block's layers combine differently
  // the two differ in colour but not in the work done.
  size_t drawn = 0, coverDiffers = 0, colourDiffers = 0;
  for (size_t i = 0; i < ours.size(); i += 4) {
    const bool a = ours[i] || ours[i + 1] || ours[i + 2], b = theirs[i] || theirs[i + 1] || theirs[i + 2];
    drawn += a;
    coverDiffers += a != b;
    colourDiffers += a && b && std::memcmp(&ours[i], &theirs[i], 3) != 0;
  }
  state.counters["peer_blocks"] = peer.Leaves();
  state.counters["pixels"] = double(drawn);
  state.counters["pixels_cover_differ"] = double(coverDiffers);
  state.counters["pixels_colour_differ"] = double(colourDiffers);
  if (peer.Leaves() != kBlocks || drawn == 0 || coverDiffers * 20 > drawn) {
    state.SkipWithError("the two frames differ");
    return;
  }
  sidebyside::Compare(
      state, [&] { OursFrame(f, blocks); }, [&] { peer.Draw(f); }, sidebyside::Clock::WALL);
}
BENCHMARK(BM_WorldRenderer_FrameVsOSG)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// The sort alone (the CPU side of ours that the peer does not do).
void BM_WorldRenderer_SortBlocks(benchmark::State& state) {
  Frame f;
  if (!f.Ready()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  std::vector<WorldRenderBlock> blocks;
  for (auto _ : state) {
    blocks = f.collected;
    f.renderer->SortBlocks(blocks.data(), int(blocks.size()));
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}
BENCHMARK(BM_WorldRenderer_SortBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
