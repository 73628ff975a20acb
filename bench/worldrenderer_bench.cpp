// Renderer frame: 10,000 render blocks drawn with 50 shaders (fixed-function
// texture layers, one to three each) on the display's OpenGL (Mesa's
// software renderer under xvfb-run). Ours sorts the blocks by shader
// (WorldRenderer::SortBlocks) and draws them through the renderer's block
// loop (state cached in the pipe, layers packed into texture units, runs of
// one shader sharing their set-up). The peer is the plain loop a renderer
// without those would be: the same blocks in their collected (unsorted)
// order, every layer's state and texture set with bare calls for every
// block, one draw per layer.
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
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include "appwindow.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kBlocks = 10000;
constexpr int kShaders = 50;
constexpr int kSize = 256;

class BenchNode : public WorldGraphicsNode {
 public:
  explicit BenchNode(WorldScene* s) : WorldGraphicsNode(s, "b", "bench") {}
  const char* TypeName() const override { return "bench"; }
};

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

  static Frame& Get() {
    static Frame f;
    return f;
  }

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
      tex->CreateTexture();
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
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    scene->GetPipe()->Sync();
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
  state.counters["draws"] = double(rec.Count("glDrawElements"));
}

void BM_WorldRenderer_Frame(benchmark::State& state) {
  Frame& f = Frame::Get();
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
  Frame& f = Frame::Get();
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

// The sort alone (the CPU side of ours that the peer does not do).
void BM_WorldRenderer_SortBlocks(benchmark::State& state) {
  Frame& f = Frame::Get();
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
