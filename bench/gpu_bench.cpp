// GPU program binding: 1,000 materials drawn with 20 program pairs, each
// material binding its programs, setting two uniforms (a colour and an
// alpha) and drawing one small quad. Ours goes through the GPU program
// manager (DGPUShaderManager::BindSet, DGPUShader setters); the peer issues
// the same draws as bare GL calls (glUseProgram, glUniform*). Materials come
// either interleaved (a program switch for every material) or sorted by
// program as the renderer sorts its blocks (20 switches a frame). Without
// the draws (draw:0) the figures are the binding cost alone, which the
// software rasteriser's drawing time otherwise hides. perKind:1 binds the
// two programs one at a time (Bind) instead of as a set (BindSet).
//
// Needs a display (run under xvfb-run); without one the benchmarks report an
// error and measure nothing. Counters per frame: program switches, uniform
// values sent and values skipped as unchanged.
#include <marl/dglobal.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <tessel/qpath.h>
#include <testkit/tempdir.h>

#include <platform/gl.h>
#include <platform/gpu.h>
#include <platform/window.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr int kMaterials = 1000;
constexpr int kPrograms = 20;

std::string VertexText(int i) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "#version 120\n"
                "void main() {\n"
                "  gl_Position = ftransform() + vec4(%d.0 * 0.0001, 0.0, 0.0, 0.0);\n"
                "  gl_FrontColor = gl_Color;\n"
                "}\n",
                i);
  return buf;
}

std::string FragmentText(int i) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "#version 120\n"
                "uniform vec3 Kd;\n"
                "uniform float alpha;\n"
                "void main() { gl_FragColor = vec4(Kd * %d.0 / %d.0, alpha) * gl_Color; }\n",
                i + 1, kPrograms);
  return buf;
}

struct Material {
  int program;
  float kd[3];
  float alpha;
};

std::vector<Material> Materials(bool sorted) {
  std::vector<Material> v;
  for (int m = 0; m < kMaterials; m++) {
    Material mat;
    mat.program = sorted ? m * kPrograms / kMaterials : m % kPrograms;
    mat.kd[0] = float(m % 7) / 7.0f;
    mat.kd[1] = float(m % 11) / 11.0f;
    mat.kd[2] = float(m % 13) / 13.0f;
    mat.alpha = (m % 3 == 0) ? 1.0f : 0.5f;
    v.push_back(mat);
  }
  return v;
}

// One window, context and quad for all benchmarks of this file.
struct Scene {
  platform::Window* window = nullptr;
  platform::GLContext* gl = nullptr;
  std::string error;
  testkit::TempDir dir;
  GLuint vbo = 0;

  static Scene& Get() {
    static Scene s;
    return s;
  }

  bool Ready() {
    if (gl) return true;
    if (!error.empty()) return false;
    if (!std::getenv("DISPLAY") || !platform::WindowDisplayAvailable()) {
      error = "no display (run under xvfb-run)";
      return false;
    }
    platform::WindowDesc d;
    d.title = "gpu bench";
    d.width = 256;
    d.height = 256;
    window = platform::WindowOpen(d);
    gl = window ? platform::GLContextCreate(window, nullptr) : nullptr;
    if (!gl || !platform::GLMakeCurrent(window, gl)) {
      error = "no GL context";
      gl = nullptr;
      return false;
    }
    for (int i = 0; i < kPrograms; i++) {
      char name[64];
      std::snprintf(name, sizeof name, "bench%02d_v.cg", i);
      Write(dir.file(name), VertexText(i));
      std::snprintf(name, sizeof name, "bench%02d_f.cg", i);
      Write(dir.file(name), FragmentText(i));
    }
    glViewport(0, 0, 256, 256);
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    return true;
  }

  static void Write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
};

// The same small quad for every draw.
const float kQuad[8] = {-0.1f, -0.1f, 0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f};

void DrawQuad() {
  glVertexPointer(2, GL_FLOAT, 0, kQuad);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void Ours(benchmark::State& state, bool sorted, bool perKind, bool draw) {
  Scene& scene = Scene::Get();
  if (!scene.Ready()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  DGlobal* g = marlGetDGlobal();
  g->GetGPUShaderPath()->Reset();
  g->GetGPUShaderPath()->Add(scene.dir.path().string().c_str());
  DGPUShaderManager* mgr = marlGetGPUShaderManager();
  int vs[kPrograms], fs[kPrograms];
  DGPUShader* frag[kPrograms];
  for (int i = 0; i < kPrograms; i++) {
    char name[64];
    std::snprintf(name, sizeof name, "bench%02d_v.cg", i);
    vs[i] = mgr->LoadVertexShader(name);
    std::snprintf(name, sizeof name, "bench%02d_f.cg", i);
    fs[i] = mgr->LoadFragmentShader(name);
    frag[i] = mgr->GetGPUShader(fs[i]);
    if (!vs[i] || !frag[i]) {
      state.SkipWithError("a benchmark program did not compile");
      return;
    }
  }
  std::vector<Material> mats = Materials(sorted);
  platform::GpuContext* ctx = mgr->GetContext();
  // One frame to link every combination.
  auto frame = [&]() {
    for (const Material& m : mats) {
      if (perKind) {
        mgr->Bind(vs[m.program]);
        mgr->Bind(fs[m.program]);
      } else {
        mgr->BindSet(vs[m.program], fs[m.program], 0);
      }
      DGPUShader* s = frag[m.program];
      s->SetVector3(DGPUShader::P_KD, m.kd[0], m.kd[1], m.kd[2]);
      s->SetFloat(DGPUShader::P_ALPHA, m.alpha);
      if (draw) DrawQuad();
    }
    mgr->UnbindAll();
    glFinish();
  };
  frame();
  platform::GpuResetStats(ctx);
  for (auto _ : state) frame();
  const platform::GpuStats& st = platform::GpuGetStats(ctx);
  double frames = double(state.iterations());
  state.counters["switches"] = double(st.programSwitches) / frames;
  state.counters["uploads"] = double(st.uniformUploads) / frames;
  state.counters["skips"] = double(st.uniformSkips) / frames;
  state.counters["links"] = double(st.links);
  state.SetItemsProcessed(int64_t(state.iterations()) * kMaterials);
  for (int i = 0; i < kPrograms; i++) {
    mgr->Release(vs[i]);
    mgr->Release(fs[i]);
  }
}

// Bare GL: the same programs linked by hand, the same draws.
void Bare(benchmark::State& state, bool sorted, bool draw) {
  Scene& scene = Scene::Get();
  if (!scene.Ready()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  auto CreateShader = (PFNGLCREATESHADERPROC)platform::GLGetProcAddress("glCreateShader");
  auto ShaderSource = (PFNGLSHADERSOURCEPROC)platform::GLGetProcAddress("glShaderSource");
  auto CompileShader = (PFNGLCOMPILESHADERPROC)platform::GLGetProcAddress("glCompileShader");
  auto CreateProgram = (PFNGLCREATEPROGRAMPROC)platform::GLGetProcAddress("glCreateProgram");
  auto AttachShader = (PFNGLATTACHSHADERPROC)platform::GLGetProcAddress("glAttachShader");
  auto LinkProgram = (PFNGLLINKPROGRAMPROC)platform::GLGetProcAddress("glLinkProgram");
  auto UseProgram = (PFNGLUSEPROGRAMPROC)platform::GLGetProcAddress("glUseProgram");
  auto GetUniformLocation = (PFNGLGETUNIFORMLOCATIONPROC)platform::GLGetProcAddress("glGetUniformLocation");
  auto Uniform3f = (PFNGLUNIFORM3FPROC)platform::GLGetProcAddress("glUniform3f");
  auto Uniform1f = (PFNGLUNIFORM1FPROC)platform::GLGetProcAddress("glUniform1f");
  auto DeleteProgram = (PFNGLDELETEPROGRAMPROC)platform::GLGetProcAddress("glDeleteProgram");
  auto DeleteShader = (PFNGLDELETESHADERPROC)platform::GLGetProcAddress("glDeleteShader");
  GLuint prog[kPrograms], shaders[2 * kPrograms];
  GLint kd[kPrograms], alpha[kPrograms];
  for (int i = 0; i < kPrograms; i++) {
    std::string v = VertexText(i), f = FragmentText(i);
    const char* vt = v.c_str();
    const char* ft = f.c_str();
    GLuint a = CreateShader(GL_VERTEX_SHADER), b = CreateShader(GL_FRAGMENT_SHADER);
    ShaderSource(a, 1, &vt, nullptr);
    ShaderSource(b, 1, &ft, nullptr);
    CompileShader(a);
    CompileShader(b);
    prog[i] = CreateProgram();
    AttachShader(prog[i], a);
    AttachShader(prog[i], b);
    LinkProgram(prog[i]);
    shaders[2 * i] = a;
    shaders[2 * i + 1] = b;
    kd[i] = GetUniformLocation(prog[i], "Kd");
    alpha[i] = GetUniformLocation(prog[i], "alpha");
  }
  std::vector<Material> mats = Materials(sorted);
  long switches = 0, uploads = 0;
  for (auto _ : state) {
    for (const Material& m : mats) {
      UseProgram(prog[m.program]);
      Uniform3f(kd[m.program], m.kd[0], m.kd[1], m.kd[2]);
      Uniform1f(alpha[m.program], m.alpha);
      if (draw) DrawQuad();
      switches++;
      uploads += 2;
    }
    UseProgram(0);
    glFinish();
  }
  double frames = double(state.iterations());
  state.counters["switches"] = double(switches) / frames;
  state.counters["uploads"] = double(uploads) / frames;
  state.SetItemsProcessed(int64_t(state.iterations()) * kMaterials);
  for (int i = 0; i < kPrograms; i++) DeleteProgram(prog[i]);
  for (GLuint s : shaders) DeleteShader(s);
}
}  // namespace

// Arguments: sorted by program (0/1), draw the quads (0/1); for ours also
// one bind per kind instead of BindSet (0/1).
static void BM_GpuBindDraw_Ours(benchmark::State& state) {
  Ours(state, state.range(0) != 0, state.range(2) != 0, state.range(1) != 0);
}
static void BM_GpuBindDraw_Bare(benchmark::State& state) {
  Bare(state, state.range(0) != 0, state.range(1) != 0);
}
BENCHMARK(BM_GpuBindDraw_Ours)
    ->ArgNames({"sorted", "draw", "perKind"})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 1})
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GpuBindDraw_Bare)
    ->ArgNames({"sorted", "draw"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);
