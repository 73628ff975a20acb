// The gpu layer on Mesa under the test run's virtual display: programs
// compile, link per combination, bind and unbind, take parameters and draw.
#include <platform/gpu.h>
#include <platform/window.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <testkit/tempdir.h>

using namespace platform;

namespace {
// A vertex program passing the position through the fixed matrices and the
// first texture coordinate on; SCALE (an option) shrinks the quad.
const char* kVertex =
    "#version 120\n"
    "#ifndef SCALE\n"
    "#define SCALE 1.0\n"
    "#endif\n"
    "void main() {\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * vec4(gl_Vertex.xyz * SCALE, 1.0);\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_FrontColor = gl_Color;\n"
    "}\n";
// A second vertex program that colours from a uniform.
const char* kVertexTint =
    "#version 120\n"
    "uniform vec3 tint;\n"
    "void main() {\n"
    "  gl_Position = ftransform();\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_FrontColor = vec4(tint, 1.0);\n"
    "}\n";
// A fragment program with a colour uniform; RED (an option) overrides it.
const char* kFragment =
    "#version 120\n"
    "uniform vec4 color;\n"
    "void main() {\n"
    "#ifdef RED\n"
    "  gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "#else\n"
    "  gl_FragColor = color;\n"
    "#endif\n"
    "}\n";
const char* kFragmentVaryingColor =
    "#version 120\n"
    "void main() { gl_FragColor = gl_Color; }\n";
const char* kFragmentTexture =
    "#version 120\n"
    "uniform sampler2D decal;\n"
    "uniform sampler2D second;\n"
    "uniform float mixer;\n"
    "void main() {\n"
    "  gl_FragColor = mix(texture2D(decal, gl_TexCoord[0].st), texture2D(second, gl_TexCoord[0].st), "
    "mixer);\n"
    "}\n";

class GpuLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !WindowDisplayAvailable())
      GTEST_FAIL() << "these tests need a display: " << WindowLastError();
    WindowDesc d;
    d.title = "gpu";
    d.width = 64;
    d.height = 64;
    window = WindowOpen(d);
    ASSERT_NE(window, nullptr) << WindowLastError();
    gl = GLContextCreate(window, nullptr);
    ASSERT_NE(gl, nullptr) << WindowLastError();
    ASSERT_TRUE(GLMakeCurrent(window, gl));
    ctx = GpuContextCreate();
    ASSERT_NE(ctx, nullptr) << GpuContextCreateError();
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
  }
  void TearDown() override {
    if (ctx) GpuContextDestroy(ctx);
    if (gl) {
      GLMakeCurrent(nullptr, nullptr);
      GLContextDelete(gl);
    }
    if (window) WindowClose(window);
  }

  GpuProgram* Make(GpuKind kind, const char* text, const char* name, const char* const* options = nullptr) {
    GpuProgram* p = GpuProgramFromText(ctx, kind, text, name, "main", options);
    EXPECT_NE(p, nullptr) << name << ": " << GpuLastListing(ctx);
    if (p) {
      EXPECT_TRUE(GpuProgramLoad(p)) << GpuLastListing(ctx);
    }
    return p;
  }

  // Clears to black and draws a square over the whole view (or the middle
  // half with half = true) as two triangles, blue, texture coordinates 0..1.
  void Draw(bool half = false) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    float s = half ? 0.5f : 1.0f;
    const float corner[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    glColor4f(0, 0, 1, 1);
    glBegin(GL_TRIANGLES);
    for (const auto& c : corner) {
      glTexCoord2f((c[0] + 1) / 2, (c[1] + 1) / 2);
      glVertex3f(c[0] * s, c[1] * s, 0);
    }
    glEnd();
  }
  std::string Pixel(int x = 32, int y = 32) {
    unsigned char px[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d,%d,%d", px[0], px[1], px[2]);
    return buf;
  }

  Window* window = nullptr;
  GLContext* gl = nullptr;
  GpuContext* ctx = nullptr;
};
}  // namespace

TEST_F(GpuLayer, ContextReportsKindsAndTheShadingLanguage) {
  EXPECT_TRUE(GpuKindSupported(ctx, GPU_VERTEX));
  EXPECT_TRUE(GpuKindSupported(ctx, GPU_FRAGMENT));
  // Mesa's compatibility context has GLSL 1.50 and up, so geometry too.
  EXPECT_GE(GpuShadingLanguageVersion(ctx), 150);
  EXPECT_TRUE(GpuKindSupported(ctx, GPU_GEOMETRY));
  EXPECT_STREQ(GpuKindName(GPU_GEOMETRY), "geometry");
  EXPECT_STREQ(GpuKindName(7), "unknown");
  int code = -1;
  EXPECT_EQ(GpuTakeError(ctx, &code), nullptr);
  EXPECT_EQ(code, GPU_NO_ERROR);
}

TEST_F(GpuLayer, BindEnableDisableAndUnbindSwitchBetweenProgramsAndTheFixedPipeline) {
  GpuProgram* vs = Make(GPU_VERTEX, kVertex, "v.cg");
  GpuProgram* fs = Make(GPU_FRAGMENT, kFragment, "f.cg");
  ASSERT_TRUE(vs && fs);
  GpuSetParameter4f(GpuGetNamedParameter(fs, "color"), 0, 1, 0, 1);

  // Bound but not enabled: the fixed pipeline draws the blue vertex colour.
  GpuBindProgram(vs);
  GpuBindProgram(fs);
  EXPECT_EQ(GpuCurrentGLProgram(ctx), 0u);
  Draw();
  EXPECT_EQ(Pixel(), "0,0,255");

  GpuEnableKind(ctx, GPU_VERTEX);
  GpuEnableKind(ctx, GPU_FRAGMENT);
  EXPECT_NE(GpuCurrentGLProgram(ctx), 0u);
  Draw();
  EXPECT_EQ(Pixel(), "0,255,0");

  // Only the vertex program: fixed fragment processing takes its colour.
  GpuDisableKind(ctx, GPU_FRAGMENT);
  Draw();
  EXPECT_EQ(Pixel(), "0,0,255");
  // Only the fragment program.
  GpuEnableKind(ctx, GPU_FRAGMENT);
  GpuUnbindProgram(ctx, GPU_VERTEX);
  EXPECT_EQ(GpuBoundProgram(ctx, GPU_VERTEX), nullptr);
  Draw();
  EXPECT_EQ(Pixel(), "0,255,0");
  GpuUnbindProgram(ctx, GPU_FRAGMENT);
  EXPECT_EQ(GpuCurrentGLProgram(ctx), 0u);
  Draw();
  EXPECT_EQ(Pixel(), "0,0,255");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GpuLayer, CombinationsAreLinkedOnceAndValuesFollowTheProgramIntoEveryCombination) {
  GpuProgram* v1 = Make(GPU_VERTEX, kVertex, "v1.cg");
  GpuProgram* v2 = Make(GPU_VERTEX, kVertexTint, "v2.cg");
  GpuProgram* fs = Make(GPU_FRAGMENT, kFragment, "f.cg");
  ASSERT_TRUE(v1 && v2 && fs);
  GpuEnableKind(ctx, GPU_VERTEX);
  GpuEnableKind(ctx, GPU_FRAGMENT);
  GpuResetStats(ctx);

  GpuBeginChanges(ctx);
  GpuBindProgram(v1);
  GpuBindProgram(fs);
  GpuEndChanges(ctx);
  EXPECT_EQ(GpuGetStats(ctx).links, 1);
  EXPECT_EQ(GpuGetStats(ctx).programSwitches, 1);
  // Set while the program is current: sent at once.
  GpuParameter* color = GpuGetNamedParameter(fs, "color");
  GpuSetParameter4f(color, 1, 1, 0, 1);
  EXPECT_EQ(GpuGetStats(ctx).uniformUploads, 1);
  Draw();
  EXPECT_EQ(Pixel(), "255,255,0");

  // The same program with another vertex program: a new link, and the value
  // the fragment program holds is sent to it.
  GpuBindProgram(v2);
  EXPECT_EQ(GpuGetStats(ctx).links, 2);
  EXPECT_EQ(GpuGetStats(ctx).uniformUploads, 2);
  Draw();
  EXPECT_EQ(Pixel(), "255,255,0");

  // Back to the first combination: no link, and nothing to send (it has
  // the value already).
  GpuBindProgram(v1);
  EXPECT_EQ(GpuGetStats(ctx).links, 2);
  EXPECT_EQ(GpuGetStats(ctx).uniformUploads, 2);
  // Set while another combination is current: sent when it comes back.
  GpuBindProgram(v2);
  GpuSetParameter4f(color, 1, 0, 1, 1);  // sent to (v2, fs) now
  EXPECT_EQ(GpuGetStats(ctx).uniformUploads, 3);
  GpuBindProgram(v1);  // (v1, fs) gets it on the switch
  EXPECT_EQ(GpuGetStats(ctx).uniformUploads, 4);
  Draw();
  EXPECT_EQ(Pixel(), "255,0,255");
  EXPECT_EQ(GpuGetStats(ctx).links, 2);
}

TEST_F(GpuLayer, RedundantValuesAreSkippedAndCounted) {
  GpuProgram* fs = Make(GPU_FRAGMENT, kFragment, "f.cg");
  ASSERT_TRUE(fs);
  GpuBindProgram(fs);
  GpuEnableKind(ctx, GPU_FRAGMENT);
  GpuParameter* color = GpuGetNamedParameter(fs, "color");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(GpuParameterType(color), GPU_FLOAT4);
  GpuResetStats(ctx);
  for (int k = 0; k < 5; k++) GpuSetParameter4f(color, 0.5f, 0.25f, 0, 1);
  EXPECT_EQ(GpuGetStats(ctx).uniformUploads, 1);
  EXPECT_EQ(GpuGetStats(ctx).uniformSkips, 4);
  float v[4];
  ASSERT_EQ(GpuGetParameterValue(color, v, 4), 4);
  EXPECT_EQ(v[1], 0.25f);
  // A partial change sends the value again.
  GpuSetParameterfv(color, v, 2);
  EXPECT_EQ(GpuGetStats(ctx).uniformSkips, 5);
  v[0] = 0.75f;
  GpuSetParameterfv(color, v, 1);
  EXPECT_EQ(GpuGetStats(ctx).uniformUploads, 2);
}

TEST_F(GpuLayer, AFirstValueEqualToZeroReplacesTheProgramsOwnInitialValue) {
  // A GLSL initialiser gives the uniform a value the layer never saw: the
  // first value set, zeros included, must reach the program.
  const char* text =
      "#version 120\n"
      "uniform vec3 tint = vec3(0.5);\n"
      "uniform float gain = 1.0;\n"
      "void main() { gl_FragColor = vec4(tint * gain, 1.0); }\n";
  GpuProgram* fs = Make(GPU_FRAGMENT, text, "init.cg");
  ASSERT_TRUE(fs);
  GpuBindProgram(fs);
  GpuEnableKind(ctx, GPU_FRAGMENT);
  Draw();
  EXPECT_EQ(Pixel(), "128,128,128");  // never set: the initialiser holds
  GpuSetParameter3f(GpuGetNamedParameter(fs, "tint"), 0, 0, 0);
  Draw();
  EXPECT_EQ(Pixel(), "0,0,0");
  GpuSetParameter3f(GpuGetNamedParameter(fs, "tint"), 1, 1, 1);
  GpuSetParameter1f(GpuGetNamedParameter(fs, "gain"), 0);
  Draw();
  EXPECT_EQ(Pixel(), "0,0,0");
}

TEST_F(GpuLayer, OptionsBecomeDefinesAndTheEntryPointCanBeNamed) {
  const char* red[] = {"-DRED", "-O3", nullptr};
  GpuProgram* fs = Make(GPU_FRAGMENT, kFragment, "f.cg", red);
  const char* small[] = {"-DSCALE=0.5", nullptr};
  GpuProgram* vs = Make(GPU_VERTEX, kVertex, "v.cg", small);
  ASSERT_TRUE(fs && vs);
  // With RED the colour uniform is gone.
  EXPECT_EQ(GpuGetNamedParameter(fs, "color"), nullptr);
  GpuBindProgram(fs);
  GpuBindProgram(vs);
  GpuEnableKind(ctx, GPU_FRAGMENT);
  GpuEnableKind(ctx, GPU_VERTEX);
  Draw();
  EXPECT_EQ(Pixel(), "255,0,0");
  EXPECT_EQ(Pixel(4, 4), "0,0,0");  // the quad was scaled to the middle

  GpuProgram* named =
      GpuProgramFromText(ctx, GPU_FRAGMENT, "#version 120\nvoid shade() { gl_FragColor = vec4(1.0); }\n",
                         "named.cg", "shade", nullptr);
  ASSERT_NE(named, nullptr) << GpuLastListing(ctx);
  ASSERT_TRUE(GpuProgramLoad(named));
  GpuBindProgram(named);
  Draw();
  EXPECT_EQ(Pixel(), "255,255,255");
  // A broken option is refused before compiling.
  const char* bad[] = {"-DX=1\n#define Y", nullptr};
  EXPECT_EQ(GpuProgramFromText(ctx, GPU_FRAGMENT, kFragment, "f.cg", nullptr, bad), nullptr);
  int code = 0;
  EXPECT_NE(GpuTakeError(ctx, &code), nullptr);
  EXPECT_EQ(code, GPU_INVALID_OPTION);
}

TEST_F(GpuLayer, CompileFailuresNameFileAndLineAndLeaveTheContextUsable) {
  testkit::TempDir dir;
  std::string file = dir.file("bad_f.cg");
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("#version 120\n// fine\nvoid main() {\n  gl_FragColor = undeclaredThing;\n}\n", f);
  std::fclose(f);
  const char* opts[] = {"-DA", "-DB", "-DC", nullptr};
  EXPECT_EQ(GpuProgramFromFile(ctx, GPU_FRAGMENT, file.c_str(), "main", opts), nullptr);
  int code = 0;
  const char* err = GpuTakeError(ctx, &code);
  EXPECT_EQ(code, GPU_COMPILER_ERROR);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(std::strstr(err, "bad_f.cg"), nullptr) << err;
  // Line 4 of the file, though three lines were added before it.
  std::string listing = GpuLastListing(ctx);
  EXPECT_NE(listing.find(file + "(4) : error"), std::string::npos) << listing;
  EXPECT_EQ(GpuTakeError(ctx, &code), nullptr);

  // A missing file.
  EXPECT_EQ(GpuProgramFromFile(ctx, GPU_VERTEX, dir.file("none.cg").c_str(), nullptr, nullptr), nullptr);
  GpuTakeError(ctx, &code);
  EXPECT_EQ(code, GPU_FILE_READ_ERROR);

  // The context goes on: a good program from a file compiles and draws.
  f = std::fopen(file.c_str(), "wb");
  std::fputs(kFragment, f);
  std::fclose(f);
  GpuProgram* good = GpuProgramFromFile(ctx, GPU_FRAGMENT, file.c_str(), "main", opts);
  ASSERT_NE(good, nullptr) << GpuLastListing(ctx);
  ASSERT_TRUE(GpuProgramLoad(good));
  GpuSetParameter4f(GpuGetNamedParameter(good, "color"), 1, 1, 1, 1);
  GpuBindProgram(good);
  GpuEnableKind(ctx, GPU_FRAGMENT);
  Draw();
  EXPECT_EQ(Pixel(), "255,255,255");
}

TEST_F(GpuLayer, CombinationsThatDoNotLinkRunTheFixedPipelineAndSayWhy) {
  GpuProgram* vs = Make(
      GPU_VERTEX, "#version 120\nvarying float a;\nvoid main(){ gl_Position = ftransform(); }\n", "v_noa.cg");
  GpuProgram* fs = Make(GPU_FRAGMENT,
                        "#version 120\nvarying float b;\nvoid main(){ gl_FragColor = vec4(b); }\n", "f_b.cg");
  ASSERT_TRUE(vs && fs);
  GpuEnableKind(ctx, GPU_VERTEX);
  GpuEnableKind(ctx, GPU_FRAGMENT);
  GpuBeginChanges(ctx);
  GpuBindProgram(vs);
  GpuBindProgram(fs);
  GpuEndChanges(ctx);
  int code = 0;
  const char* err = GpuTakeError(ctx, &code);
  EXPECT_EQ(code, GPU_COMPILER_ERROR);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(std::strstr(err, "v_noa.cg"), nullptr);
  EXPECT_NE(std::string(GpuLastListing(ctx)).find("f_b.cg"), std::string::npos);
  EXPECT_EQ(GpuCurrentGLProgram(ctx), 0u);
  Draw();
  EXPECT_EQ(Pixel(), "0,0,255");
  // Not linked again when it comes back ((vs alone) was linked when vs was
  // loaded).
  long links = GpuGetStats(ctx).links;
  GpuUnbindProgram(ctx, GPU_FRAGMENT);
  GpuBindProgram(fs);
  EXPECT_EQ(GpuGetStats(ctx).links, links);
  EXPECT_EQ(GpuTakeError(ctx, &code), nullptr);
}

TEST_F(GpuLayer, TextureParametersBindTheirTexturesToTheirUnits) {
  GpuProgram* fs = Make(GPU_FRAGMENT, kFragmentTexture, "tex_f.cg");
  ASSERT_NE(fs, nullptr);
  GpuParameter* decal = GpuGetNamedParameter(fs, "decal");
  GpuParameter* second = GpuGetNamedParameter(fs, "second");
  ASSERT_TRUE(decal && second);
  EXPECT_EQ(GpuParameterType(decal), GPU_SAMPLER_2D);
  // Units in the order the driver placed the samplers: 0 and 1.
  EXPECT_EQ(GpuGetTextureUnit(decal) + GpuGetTextureUnit(second), 1);
  EXPECT_NE(GpuGetTextureUnit(decal), GpuGetTextureUnit(second));

  GLuint tex[2];
  glGenTextures(2, tex);
  const unsigned char green[4] = {0, 255, 0, 255}, red[4] = {255, 0, 0, 255};
  for (int k = 0; k < 2; k++) {
    glBindTexture(GL_TEXTURE_2D, tex[k]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, k ? red : green);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  GpuSetTextureParameter(decal, tex[0]);
  GpuSetTextureParameter(second, tex[1]);
  GpuEnableTextureParameter(decal);
  GpuEnableTextureParameter(second);
  GpuBindProgram(fs);
  GpuEnableKind(ctx, GPU_FRAGMENT);
  GpuParameter* mixer = GpuGetNamedParameter(fs, "mixer");
  GpuSetParameter1f(mixer, 0);
  Draw();
  EXPECT_EQ(Pixel(), "0,255,0");
  GpuSetParameter1f(mixer, 1);
  Draw();
  EXPECT_EQ(Pixel(), "255,0,0");
  // Units swapped: each sampler reads the other's texture.
  GpuSetTextureUnit(decal, 1);
  GpuSetTextureUnit(second, 0);
  Draw();
  EXPECT_EQ(Pixel(), "0,255,0");
  // The active unit was kept.
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  // A value parameter is no texture.
  GpuSetTextureParameter(mixer, tex[0]);
  int code = 0;
  GpuTakeError(ctx, &code);
  EXPECT_EQ(code, GPU_INVALID_PARAMETER);
  glDeleteTextures(2, tex);
}

TEST_F(GpuLayer, ParametersOfEveryKindAndPerVertexInputs) {
  const char* text =
      "#version 120\n"
      "uniform mat4 modelViewProj;\n"
      "uniform mat4 boneMatrixArray[4];\n"
      "uniform vec2 cloudSpeed;\n"
      "uniform float time;\n"
      "uniform int count;\n"
      "attribute vec3 tangent;\n"
      "void main() {\n"
      "  vec4 p = boneMatrixArray[count] * gl_Vertex;\n"
      "  gl_Position = modelViewProj * p + vec4(tangent * time, 0.0) + vec4(cloudSpeed, 0.0, 0.0);\n"
      "}\n";
  GpuProgram* vs = Make(GPU_VERTEX, text, "params_v.cg");
  ASSERT_NE(vs, nullptr);
  GpuParameter* mvp = GpuGetNamedParameter(vs, "modelViewProj");
  GpuParameter* bones = GpuGetNamedParameter(vs, "boneMatrixArray");
  GpuParameter* tangent = GpuGetNamedParameter(vs, "tangent");
  ASSERT_TRUE(mvp && bones && tangent);
  EXPECT_EQ(GpuParameterType(mvp), GPU_FLOAT4X4);
  EXPECT_EQ(GpuParameterComponents(mvp), 16);
  EXPECT_EQ(GpuParameterArraySize(bones), 4);
  EXPECT_EQ(GpuParameterType(GpuGetNamedParameter(vs, "cloudSpeed")), GPU_FLOAT2);
  EXPECT_EQ(GpuParameterType(GpuGetNamedParameter(vs, "count")), GPU_INT);
  EXPECT_EQ(GpuParameterType(tangent), GPU_ATTRIBUTE);
  EXPECT_EQ(GpuGetAttributeIndex(tangent), 6);
  EXPECT_EQ(GpuGetAttributeIndex(mvp), -1);
  EXPECT_EQ(GpuGetNamedParameter(vs, "missing"), nullptr);

  float m[16] = {};
  for (int k = 0; k < 16; k += 5) m[k] = 2;
  GpuSetMatrixParameter(mvp, m);
  float back[16];
  GpuGetParameterValue(mvp, back, 16);
  EXPECT_EQ(back[15], 2);
  // Array elements 2 and 3 only.
  float two[32];
  for (int k = 0; k < 32; k++) two[k] = float(k);
  GpuSetParameterArray(bones, 2, 2, two);
  float all[64];
  ASSERT_EQ(GpuGetParameterValue(bones, all, 64), 64);
  EXPECT_EQ(all[31], 0);
  EXPECT_EQ(all[32], 0);
  EXPECT_EQ(all[33], 1);
  EXPECT_EQ(all[63], 31);
  int code = 0;
  GpuSetParameterArray(bones, 3, 2, two);  // past the end
  GpuTakeError(ctx, &code);
  EXPECT_EQ(code, GPU_INVALID_VALUE);
  GpuSetMatrixParameter(GpuGetNamedParameter(vs, "time"), m);
  GpuTakeError(ctx, &code);
  EXPECT_EQ(code, GPU_INVALID_PARAMETER);
  GpuSetParameter1f(tangent, 1);
  GpuTakeError(ctx, &code);
  EXPECT_EQ(code, GPU_INVALID_PARAMETER);
  // Integers take the floats' values.
  GpuSetParameter1i(GpuGetNamedParameter(vs, "count"), 3);
  float c = 0;
  GpuGetParameterValue(GpuGetNamedParameter(vs, "count"), &c, 1);
  EXPECT_EQ(c, 3);
  // All of it links and binds without a GL error.
  GpuBindProgram(vs);
  GpuEnableKind(ctx, GPU_VERTEX);
  EXPECT_NE(GpuCurrentGLProgram(ctx), 0u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GpuLayer, AnnotationsAndGeometryPrograms) {
  const char* text =
      "#version 150 compatibility\n"
      "#pragma annotation Annotations adjacency 0\n"
      "#pragma annotation Annotations vertOut 4\n"
      "layout(triangles) in;\n"
      "layout(triangle_strip, max_vertices = 4) out;\n"
      "uniform float shift;\n"
      "void main() {\n"
      "  for (int i = 0; i < 3; i++) {\n"
      "    gl_Position = gl_in[i].gl_Position + vec4(shift, 0.0, 0.0, 0.0);\n"
      "    gl_FrontColor = vec4(1.0, 0.5, 0.0, 1.0);\n"
      "    EmitVertex();\n"
      "  }\n"
      "  EndPrimitive();\n"
      "}\n";
  GpuProgram* gs = Make(GPU_GEOMETRY, text, "shift_g.cg");
  ASSERT_NE(gs, nullptr);
  int v = -1;
  EXPECT_TRUE(GpuGetAnnotationInt(gs, "Annotations", "vertOut", &v));
  EXPECT_EQ(v, 4);
  EXPECT_EQ(GpuGetGeometryVerticesOut(gs), 4);
  EXPECT_TRUE(GpuGetAnnotationInt(gs, "Annotations", "adjacency", &v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(GpuGetAnnotationInt(gs, "Annotations", "missing", &v));
  EXPECT_FALSE(GpuGetAnnotationInt(gs, "Annotations", "vertOut", &v, 1));
  GpuParameter* shift = GpuGetNamedParameter(gs, "shift");
  ASSERT_NE(shift, nullptr);

  // Alone (with the layer's pass-through vertex program) and with ours.
  GpuBindProgram(gs);
  GpuEnableKind(ctx, GPU_GEOMETRY);
  GpuSetParameter1f(shift, 0);
  Draw(true);
  EXPECT_EQ(Pixel(), "255,128,0");
  GpuProgram* vs = Make(GPU_VERTEX, kVertex, "v.cg");
  GpuBindProgram(vs);
  GpuEnableKind(ctx, GPU_VERTEX);
  GpuSetParameter1f(shift, 1.0f);  // moved right by half the view
  Draw(true);
  EXPECT_EQ(Pixel(16, 32), "0,0,0");
  EXPECT_EQ(Pixel(56, 32), "255,128,0");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GpuLayer, DestroyingABoundProgramUnbindsItAndAReplacementTakesOver) {
  GpuProgram* old = Make(GPU_FRAGMENT, kFragment, "f.cg");
  ASSERT_NE(old, nullptr);
  GpuSetParameter4f(GpuGetNamedParameter(old, "color"), 0, 1, 0, 1);
  GpuBindProgram(old);
  GpuEnableKind(ctx, GPU_FRAGMENT);
  Draw();
  EXPECT_EQ(Pixel(), "0,255,0");
  // A reload: the new program is made first, then the old one goes.
  const char* red[] = {"-DRED", nullptr};
  GpuProgram* fresh = Make(GPU_FRAGMENT, kFragment, "f.cg", red);
  ASSERT_NE(fresh, nullptr);
  GpuProgramDestroy(old);
  EXPECT_EQ(GpuBoundProgram(ctx, GPU_FRAGMENT), nullptr);
  EXPECT_EQ(GpuCurrentGLProgram(ctx), 0u);
  GpuBindProgram(fresh);
  Draw();
  EXPECT_EQ(Pixel(), "255,0,0");
  // Binding before loading works too; loading afterwards keeps it bound.
  GpuProgram* late =
      GpuProgramFromText(ctx, GPU_FRAGMENT, kFragmentVaryingColor, "late.cg", nullptr, nullptr);
  ASSERT_NE(late, nullptr);
  GpuBindProgram(late);
  ASSERT_TRUE(GpuProgramLoad(late));
  EXPECT_NE(GpuCurrentGLProgram(ctx), 0u);
  Draw();
  EXPECT_EQ(Pixel(), "0,0,255");
}

// A program's text of another kind is refused before the driver sees it
// (nothing compiled or linked); the right kind of the same text is made.
TEST_F(GpuLayer, AProgramOfAnotherKindIsRefusedBeforeTheDriver) {
  const char* fragment = "#version 120\nvoid main() {\n  gl_FragColor = vec4(1.0);\n}\n";
  const char* vertex = "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
  const struct {
    GpuKind kind;
    const char* text;
    const char* word;
  } cases[] = {{GPU_VERTEX, fragment, "gl_FragColor"},
               {GPU_GEOMETRY, fragment, "gl_FragColor"},
               {GPU_FRAGMENT, vertex, "gl_Position"}};
  for (const auto& c : cases) {
    GpuResetStats(ctx);
    EXPECT_EQ(GpuProgramFromText(ctx, c.kind, c.text, "wrong.cg", "main", nullptr), nullptr);
    int code = 0;
    const char* error = GpuTakeError(ctx, &code);
    EXPECT_EQ(code, GPU_INVALID_PROGRAM);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("'wrong.cg' is not a " + std::string(GpuKindName(c.kind)) +
                                      " program (it uses '" + c.word + "')"),
              std::string::npos)
        << error;
    EXPECT_EQ(GpuGetStats(ctx).compiles, 0);
    EXPECT_EQ(GpuGetStats(ctx).links, 0);
  }
  GpuProgram* f = Make(GPU_FRAGMENT, fragment, "right.cg");
  ASSERT_NE(f, nullptr);
  GpuProgramDestroy(f);
}

// One file that keeps its vertex and its fragment part apart with "#ifdef":
// each kind is made from the part its options keep, the two draw together,
// and the file loaded as a kind whose part the options do not keep is still
// refused before the driver.
TEST_F(GpuLayer, AFileWithBothPartsApartIsMadeAsEitherKind) {
  const char* both =
      "#version 120\n"
      "// The vertex part with -DVERTEX_PART, the fragment part without.\n"
      "#ifdef VERTEX_PART\n"
      "void main() {\n"
      "  gl_Position = ftransform();\n"
      "  gl_FrontColor = vec4(1.0, 0.0, 0.0, 1.0);\n"
      "}\n"
      "#else\n"
      "void main() {\n"
      "  gl_FragColor = vec4(gl_Color.r, 1.0, 0.0, 1.0);\n"
      "}\n"
      "#endif\n";
  const char* vertexOptions[] = {"-DVERTEX_PART", "-O3", nullptr};
  const char* fragmentOptions[] = {"-O3", nullptr};
  GpuResetStats(ctx);
  GpuProgram* vs = Make(GPU_VERTEX, both, "both.cg", vertexOptions);
  GpuProgram* fs = Make(GPU_FRAGMENT, both, "both.cg", fragmentOptions);
  ASSERT_TRUE(vs && fs);
  EXPECT_EQ(GpuGetStats(ctx).compiles, 2);
  GpuBindProgram(vs);
  GpuBindProgram(fs);
  GpuEnableKind(ctx, GPU_VERTEX);
  GpuEnableKind(ctx, GPU_FRAGMENT);
  Draw();
  // Red from the vertex part, green from the fragment part.
  EXPECT_EQ(Pixel(), "255,255,0");
  GpuUnbindProgram(ctx, GPU_VERTEX);
  GpuUnbindProgram(ctx, GPU_FRAGMENT);
  GpuProgramDestroy(vs);
  GpuProgramDestroy(fs);

  const struct {
    GpuKind kind;
    const char* const* options;
    const char* word;
  } wrong[] = {{GPU_VERTEX, fragmentOptions, "gl_FragColor"},
               {GPU_FRAGMENT, vertexOptions, "gl_Position"},
               {GPU_GEOMETRY, vertexOptions, "ftransform"}};
  for (const auto& w : wrong) {
    GpuResetStats(ctx);
    EXPECT_EQ(GpuProgramFromText(ctx, w.kind, both, "both.cg", "main", w.options), nullptr);
    int code = 0;
    const char* error = GpuTakeError(ctx, &code);
    EXPECT_EQ(code, GPU_INVALID_PROGRAM);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("'both.cg' is not a " + std::string(GpuKindName(w.kind)) +
                                      " program (it uses '" + w.word + "')"),
              std::string::npos)
        << error;
    EXPECT_EQ(GpuGetStats(ctx).compiles, 0);
  }
}
