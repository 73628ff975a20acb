// GPU programs and their manager on Mesa under the virtual display: sharing
// by file, compiling, binding, reloading, the renderer's uniforms, compiler
// options, what a program that does not compile leaves behind, and the
// standard vertex program's sun light.
#include <marl/dglobal.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <tessel/qpath.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <platform/gpu.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/glwindow.h"

namespace {
const char* kRed =
    "#version 120\n"
    "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char* kGreen =
    "#version 120\n"
    "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
const char* kBroken =
    "#version 120\n"
    "// fine so far\n"
    "void main() {\n"
    "  gl_FragColor = notDeclaredAnywhere;\n"
    "}\n";
const char* kPass =
    "#version 120\n"
    "void main() { gl_Position = ftransform(); gl_FrontColor = gl_Color; }\n";

void Write(const std::string& path, const char* text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text, f);
  std::fclose(f);
}

class DGPUShaderGL : public marltest::GLTest {
 protected:
  void SetUp() override {
    marltest::GLTest::SetUp();
    if (HasFatalFailure()) return;
    mgr = marlGetGPUShaderManager();
    path = marlGetDGlobal()->GetGPUShaderPath();
    path->Add(dir.path().string().c_str());
    path->Add(VT_TEST_DATA "/gpu");
  }
  std::string File(const char* name) { return dir.file(name); }

  // Clears, draws a square over the view and reads the middle.
  std::string DrawAndRead() {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0, 0, 1, 1);
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(-1, 1);
    glVertex2f(1, 1);
    glEnd();
    uint8_t px[4];
    marltest::ReadPixel(kSize / 2, kSize / 2, px);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d,%d,%d", px[0], px[1], px[2]);
    return buf;
  }

  testkit::TempDir dir;
  DGPUShaderManager* mgr = nullptr;
  QPath* path = nullptr;
};
}  // namespace

TEST_F(DGPUShaderGL, ProgramsAreSharedByFileAndBindUnbindAndReload) {
  Write(File("colour_f.cg"), kRed);
  int a = mgr->LoadFragmentShader("colour_f.cg");
  int b = mgr->LoadFragmentShader("colour_f.cg");
  ASSERT_NE(a, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(mgr->GetRefCount(a), 2);
  DGPUShader* s = mgr->GetGPUShader(a);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->ClassName(), "gpuShader");
  EXPECT_EQ(std::string(s->GetName()), File("colour_f.cg"));
  EXPECT_EQ(s->GetKind(), DGPUShader::FRAGMENT);

  EXPECT_EQ(DrawAndRead(), "0,0,255");
  mgr->Bind(a);
  EXPECT_EQ(mgr->GetBound(DGPUShader::FRAGMENT), s);
  EXPECT_EQ(DrawAndRead(), "255,0,0");
  mgr->Unbind(DGPUShader::FRAGMENT);
  EXPECT_EQ(DrawAndRead(), "0,0,255");
  mgr->Bind(a);

  // Reload: the same reference, the new program in place, still bound.
  Write(File("colour_f.cg"), kGreen);
  mgr->ReloadAll();
  EXPECT_EQ(mgr->GetGPUShader(a), s);
  EXPECT_EQ(DrawAndRead(), "0,255,0");

  // A reload that does not compile keeps the working program and says why.
  Write(File("colour_f.cg"), kBroken);
  {
    ReportCapture cap;
    mgr->ReloadAll();
    EXPECT_TRUE(cap.Warned("Could not load new shader (" + File("colour_f.cg") +
                           "). Vorta will continue with the last working shader."))
        << cap.All();
  }
  EXPECT_EQ(DrawAndRead(), "0,255,0");

  mgr->UnbindAll();
  EXPECT_EQ(mgr->GetBound(DGPUShader::FRAGMENT), nullptr);
  EXPECT_EQ(DrawAndRead(), "0,0,255");
  mgr->Release(b);
  EXPECT_EQ(b, 0 + a);  // not the last reference: the variable keeps its value
  mgr->Release(a);
  EXPECT_EQ(a, 0);
  ReportCapture cap;
  EXPECT_EQ(mgr->GetGPUShader(1), nullptr);
  EXPECT_TRUE(cap.Warned("DGPUShaderManager:GetGPUShader(ref=1) gives 0-pointer"));
  EXPECT_EQ(mgr->GetGPUShader(0), nullptr);
  EXPECT_TRUE(cap.Warned("DGPUShaderManager:GetGPUShader(ref=0) out of range"));
}

TEST_F(DGPUShaderGL, AProgramThatDoesNotCompileIsReportedWithFileAndLineAndEndsNothing) {
  Write(File("broken_f.cg"), kBroken);
  mgr->AddCompilerOption("-DCSM");
  ReportCapture cap;
  int ref = mgr->LoadFragmentShader("broken_f.cg");
  EXPECT_EQ(ref, 0);
  std::string f = File("broken_f.cg");
  EXPECT_TRUE(cap.Warned("DGPUShaderManager:MakeObject(" + f + "): can't create CG fragment shader program"));
  // The listing names the file and its own line 4, though the options add
  // lines before it.
  EXPECT_TRUE(cap.Erred(f + "(4) : error")) << cap.All();
  EXPECT_EQ(mgr->FindName(f.c_str()), 0);
  // The manager goes on: a good program loads and binds.
  Write(File("red_f.cg"), kRed);
  int good = mgr->LoadFragmentShader("red_f.cg");
  ASSERT_NE(good, 0);
  mgr->Bind(good);
  EXPECT_EQ(DrawAndRead(), "255,0,0");
  mgr->Release(good);
}

TEST_F(DGPUShaderGL, TheRegistryKeyFollowsTheProgramSearchPath) {
  // Two folders with a program of one name: the first folder of the path
  // wins, and a path naming the other folder gives the other program.
  testkit::TempDir other;
  Write(other.file("same_f.cg"), kGreen);
  Write(File("same_f.cg"), kRed);
  int first = mgr->LoadFragmentShader("same_f.cg");
  path->Reset();
  path->Add(other.path().string().c_str());
  int second = mgr->LoadFragmentShader("same_f.cg");
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  EXPECT_NE(first, second);
  mgr->Bind(first);
  EXPECT_EQ(DrawAndRead(), "255,0,0");
  mgr->Bind(second);
  EXPECT_EQ(DrawAndRead(), "0,255,0");
  // The file as another kind is a program of its own, judged as that
  // kind: a fragment program is no vertex program.
  ReportCapture cap;
  EXPECT_EQ(mgr->LoadVertexShader("same_f.cg"), 0);
  EXPECT_TRUE(cap.Erred("is not a vertex program (it uses 'gl_FragColor')")) << cap.All();
  EXPECT_EQ(mgr->GetRefCount(second), 1);
  mgr->Release(first);
  mgr->Release(second);
}

TEST_F(DGPUShaderGL, TheRenderersUniformsAreFoundOrMissing) {
  int v = mgr->LoadVertexShader("all_v.cg");
  int f = mgr->LoadFragmentShader("few_f.cg");
  ASSERT_NE(v, 0);
  ASSERT_NE(f, 0);
  DGPUShader* all = mgr->GetGPUShader(v);
  DGPUShader* few = mgr->GetGPUShader(f);
  for (int p = 0; p < DGPUShader::P_COUNT; p++) {
    EXPECT_TRUE(all->HasParam(p)) << DGPUShader::ParamName(p);
    EXPECT_EQ(all->GetParam(p)->lastSet, -1);
  }
  int found = 0;
  for (int p = 0; p < DGPUShader::P_COUNT; p++) found += few->HasParam(p);
  EXPECT_EQ(found, 3);
  EXPECT_TRUE(few->HasParam(DGPUShader::P_KD));
  EXPECT_TRUE(few->HasParam(DGPUShader::P_ALPHA));
  EXPECT_TRUE(few->HasParam(DGPUShader::P_TIME));
  EXPECT_FALSE(few->HasParam(DGPUShader::P_MODELVIEWPROJ));
  EXPECT_STREQ(DGPUShader::ParamName(DGPUShader::P_FRESNELPOWER), "fresnelPower");
  EXPECT_EQ(DGPUShader::ParamKindOf(DGPUShader::P_CLOUDSPEED), DGPUShader::PK_VECTOR2);
  // vertOut 0: three vertices out.
  EXPECT_EQ(all->GetVerticesOut(), 3);
  EXPECT_EQ(platform::GpuGetAttributeIndex(all->GetParam(DGPUShader::P_TANGENT)->handle), 6);

  // Unchanged values are sent once.
  mgr->BindSet(v, f, 0);
  platform::GpuContext* ctx = mgr->GetContext();
  platform::GpuResetStats(ctx);
  EXPECT_TRUE(few->SetVector3(DGPUShader::P_KD, 1, 0.5f, 0, 7));
  EXPECT_FALSE(few->SetVector3(DGPUShader::P_KD, 1, 0.5f, 0, 8));
  EXPECT_EQ(few->GetParam(DGPUShader::P_KD)->lastSet, 7);
  EXPECT_TRUE(few->SetFloat(DGPUShader::P_ALPHA, 1));
  EXPECT_FALSE(few->SetMatrix(DGPUShader::P_MODELVIEWPROJ, nullptr));  // it has none
  EXPECT_EQ(platform::GpuGetStats(ctx).uniformUploads, 2);
  EXPECT_EQ(DrawAndRead(), "255,128,0");
  float bones[32] = {};
  EXPECT_TRUE(all->SetArray(DGPUShader::P_BONEMATRIXARRAY, 0, 2, bones));
  mgr->Release(v);
  mgr->Release(f);
}

TEST_F(DGPUShaderGL, TheStandardVertexProgramLightsByTheSunInWorldSpaceWhateverTheView) {
  // The shipped standard vertex program with a fragment program that shows
  // its colour: a white square facing +z, lit by a sun given in world space
  // (as the renderer gives it), reads the same however the view turns.
  path->Add(VT_SOURCE_DIR "/data/renderer/shaders");
  Write(File("colour_f.cg"), "#version 120\nvoid main() { gl_FragColor = gl_Color; }\n");
  int v = mgr->LoadVertexShader("dyn_standard_v.cg");
  int f = mgr->LoadFragmentShader("colour_f.cg");
  ASSERT_NE(v, 0);
  ASSERT_NE(f, 0);
  DGPUShader* standard = mgr->GetGPUShader(v);
  mgr->BindSet(v, f, 0);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_TRUE(standard->SetMatrix(DGPUShader::P_MODELMATRIX, identity));
  EXPECT_TRUE(standard->SetVector3(DGPUShader::P_LIGHTDIRECTION, 0.6f, 0, 0.8f));
  EXPECT_TRUE(standard->SetVector3(DGPUShader::P_LIGHTCOLOR, 0.6f, 0.4f, 0.2f));
  EXPECT_TRUE(standard->SetVector3(DGPUShader::P_LIGHTAMBIENT, 0.2f, 0.2f, 0.2f));
  // Ambient + diffuse x cos, cos = 0.8: (0.68, 0.52, 0.36).
  for (const float heading : {0.0f, 60.0f, -45.0f}) {
    SCOPED_TRACE(heading);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(heading, 0, 1, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    glNormal3f(0, 0, 1);
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(-1, 1);
    glVertex2f(1, 1);
    glEnd();
    uint8_t px[4];
    marltest::ReadPixel(kSize / 2, kSize / 2, px);
    EXPECT_NEAR(px[0], 173, 2);
    EXPECT_NEAR(px[1], 133, 2);
    EXPECT_NEAR(px[2], 92, 2);
  }
  glLoadIdentity();
  mgr->UnbindAll();
  mgr->Release(v);
  mgr->Release(f);
}

TEST_F(DGPUShaderGL, BindingTheBoundProgramCostsNothingAndBindSetSwitchesOnce) {
  Write(File("pass_v.cg"), kPass);
  Write(File("red_f.cg"), kRed);
  Write(File("green_f.cg"), kGreen);
  int v = mgr->LoadVertexShader("pass_v.cg");
  int r = mgr->LoadFragmentShader("red_f.cg");
  int g = mgr->LoadFragmentShader("green_f.cg");
  ASSERT_TRUE(v && r && g);
  platform::GpuContext* ctx = mgr->GetContext();
  platform::GpuResetStats(ctx);
  mgr->Bind(v);
  mgr->Bind(v);
  EXPECT_EQ(platform::GpuGetStats(ctx).programSwitches, 1);
  EXPECT_TRUE(platform::GpuKindEnabled(ctx, platform::GPU_VERTEX));
  mgr->Bind(r);
  EXPECT_EQ(DrawAndRead(), "255,0,0");
  platform::GpuResetStats(ctx);
  mgr->BindSet(v, g, 0);
  EXPECT_EQ(platform::GpuGetStats(ctx).programSwitches, 1);
  EXPECT_EQ(DrawAndRead(), "0,255,0");
  // A set without programs leaves the fixed pipeline.
  mgr->BindSet(0, 0, 0);
  EXPECT_EQ(DrawAndRead(), "0,0,255");
  ReportCapture cap;
  mgr->Bind(0);
  EXPECT_TRUE(cap.Warned("DGPUShaderManager:Bind(0) is not accepted"));
  mgr->Release(v);
  mgr->Release(r);
  mgr->Release(g);
}

TEST_F(DGPUShaderGL, CompilerOptionsBecomeDefinesAndAreBounded) {
  for (int i = 0; i < 31; i++) {
    char opt[16];
    std::snprintf(opt, sizeof opt, "-DOPT%d", i);
    EXPECT_TRUE(mgr->AddCompilerOption(opt)) << i;
  }
  ReportCapture cap;
  EXPECT_FALSE(mgr->AddCompilerOption("-DONE_TOO_MANY"));
  EXPECT_TRUE(cap.Warned("DGPUShaderManager:AddCompilerOption(-DONE_TOO_MANY) out of space"));
  EXPECT_EQ(mgr->GetCompilerOptionCount(), 31);
  mgr->ClearCompilerOptions();
  EXPECT_EQ(mgr->GetCompilerOptionCount(), 0);

  Write(File("opt_f.cg"),
        "#version 120\n"
        "void main() {\n"
        "#ifdef CSM\n"
        "  gl_FragColor = vec4(1.0, 1.0, 0.0, 1.0);\n"
        "#else\n"
        "  gl_FragColor = vec4(0.0, 1.0, 1.0, 1.0);\n"
        "#endif\n"
        "}\n");
  mgr->AddCompilerOption("-DCSM");
  mgr->AddCompilerOption("-O3");
  int ref = mgr->LoadFragmentShader("opt_f.cg");
  ASSERT_NE(ref, 0);
  mgr->Bind(ref);
  EXPECT_EQ(DrawAndRead(), "255,255,0");
  // A reload takes the options of the moment.
  mgr->ClearCompilerOptions();
  mgr->ReloadAll();
  EXPECT_EQ(DrawAndRead(), "0,255,255");
  mgr->Release(ref);
}

TEST_F(DGPUShaderGL, GeometryProgramsReadTheirAnnotations) {
  ASSERT_TRUE(mgr->Init());
  ASSERT_TRUE(mgr->HasGeometry());
  {
    ReportCapture cap;
    mgr->Init();
    EXPECT_TRUE(cap.Erred("DGPUShaderManager:Init() called twice"));
  }
  Write(File("adj_g.cg"),
        "#version 150 compatibility\n"
        "#pragma annotation Annotations adjacency 1\n"
        "#pragma annotation Annotations vertOut 3\n"
        "layout(triangles_adjacency) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "void main() {\n"
        "  for (int i = 0; i < 6; i += 2) { gl_Position = gl_in[i].gl_Position; EmitVertex(); }\n"
        "  EndPrimitive();\n"
        "}\n");
  int g = mgr->LoadGeometryShader("adj_g.cg");
  ASSERT_NE(g, 0);
  DGPUShader* s = mgr->GetGPUShader(g);
  EXPECT_TRUE(s->NeedsAdjacency());
  EXPECT_EQ(s->GetVerticesOut(), 3);
  EXPECT_EQ(s->GetKind(), DGPUShader::GEOMETRY);
  mgr->Bind(g);
  EXPECT_EQ(mgr->GetBound(DGPUShader::GEOMETRY), s);
  mgr->UnbindAll();
  mgr->Release(g);
}

TEST_F(DGPUShaderGL, DbgPrintCountsWhatIsHeld) {
  Write(File("red_f.cg"), kRed);
  int ref = mgr->LoadFragmentShader("red_f.cg");
  ASSERT_NE(ref, 0);
  ReportCapture cap;
  mgr->DbgPrint("t");
  std::string all;
  for (const std::string& s : cap.Debug()) all += s + "\n";
  EXPECT_NE(all.find("DGPUShaderManager:DbgPrint(t); 1 potential gpu shaders"), std::string::npos) << all;
  EXPECT_NE(all.find("(refCount 1)"), std::string::npos);
  EXPECT_NE(all.find("1 gpu shaders NOT RELEASED"), std::string::npos);
  mgr->Release(ref);
  cap.Clear();
  mgr->DbgPrint("t");
  all.clear();
  for (const std::string& s : cap.Debug()) all += s + "\n";
  EXPECT_NE(all.find("all gpu shaders released"), std::string::npos) << all;
}

// One file that keeps its vertex and its fragment part apart with "#ifdef"
// on the kinds' own names, as a shader file names it for both kinds with
// the engine's options in force: each kind is a program of its own from
// its part, the two draw together, and a reload keeps each kind's part.
// A part that the kind keeps and that uses another kind's words is still
// refused before the driver, whatever stands beside it.
TEST_F(DGPUShaderGL, AFileWithItsPartsApartLoadsAsVertexAndAsFragment) {
  const char* both =
      "#version 120\n"
      "/* Both parts of one program.\n"
      "   gl_FragColor in a comment is no use of it. */\n"
      "#define GREEN 1.0 // the fragment part's green\n"
      "#if defined(VERTEX_SHADER)\n"
      "void main() {\n"
      "  gl_Position = ftransform();\n"
      "#  ifdef CSM\n"
      "  gl_FrontColor = vec4(1.0, 0.0, 0.0, 1.0);\n"
      "#  else\n"
      "  gl_FrontColor = vec4(0.0, 0.0, 0.0, 1.0);\n"
      "#  endif\n"
      "}\n"
      "#elif defined FRAGMENT_SHADER\n"
      "void main() { gl_FragColor = vec4(gl_Color.r, GREEN, 0.0, 1.0); }\n"
      "#else\n"
      "void main() { EmitVertex(); }\n"
      "#endif\n";
  Write(File("both.cg"), both);
  mgr->AddCompilerOption("-DCSM");
  mgr->AddCompilerOption("-O3");
  int v = mgr->LoadVertexShader("both.cg");
  int f = mgr->LoadFragmentShader("both.cg");
  ASSERT_NE(v, 0);
  ASSERT_NE(f, 0);
  EXPECT_NE(v, f);
  EXPECT_EQ(mgr->GetGPUShader(v)->GetKind(), DGPUShader::VERTEX);
  EXPECT_EQ(mgr->GetGPUShader(f)->GetKind(), DGPUShader::FRAGMENT);
  // Each kind shares its own program.
  int v2 = mgr->LoadVertexShader("both.cg");
  EXPECT_EQ(v2, v);
  EXPECT_EQ(mgr->GetRefCount(v), 2);
  mgr->Release(v2);
  mgr->BindSet(v, f, 0);
  // Red from the vertex part (with CSM), green from the fragment part.
  EXPECT_EQ(DrawAndRead(), "255,255,0");
  mgr->ReloadAll();
  EXPECT_EQ(DrawAndRead(), "255,255,0");
  mgr->UnbindAll();

  // Kept parts of the wrong kind: the vertex part uses a fragment word
  // where the kind keeps it, or a file without parts is of another kind.
  const struct {
    const char* file;
    const char* text;
    bool vertex;  // loaded as a vertex program, else as a fragment one
    const char* word;
  } wrong[] = {
      {"wrong_a.cg",
       "#version 120\n#ifdef VERTEX_SHADER\nvoid main() { gl_Position = ftransform(); discard; }\n"
       "#else\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
       true, "discard"},
      {"wrong_b.cg",
       "#version 120\n#ifndef VERTEX_SHADER\n#if 0\nvoid f() {}\n#elif 1\n"
       "void main() { gl_Position = gl_Vertex; }\n#endif\n#endif\n",
       false, "gl_Position"},
      {"wrong_c.cg", "#version 120\n#define OUT gl_FragColor\nvoid main() { OUT = vec4(1.0); }\n", true,
       "gl_FragColor"},
      {"wrong_d.cg", kPass, false, "gl_Position"},
  };
  for (const auto& w : wrong) {
    SCOPED_TRACE(w.file);
    Write(File(w.file), w.text);
    ReportCapture cap;
    EXPECT_EQ(w.vertex ? mgr->LoadVertexShader(w.file) : mgr->LoadFragmentShader(w.file), 0);
    EXPECT_TRUE(cap.Erred(std::string("is not a ") + (w.vertex ? "vertex" : "fragment") +
                          " program (it uses '" + w.word + "')"))
        << cap.All();
  }
  mgr->Release(v);
  mgr->Release(f);
}
