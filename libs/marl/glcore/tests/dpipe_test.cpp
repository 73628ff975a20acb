// DPipe without a display: every OpenGL call is counted by a recorder that
// passes it on to the do-nothing stubs, so the tests see exactly which calls
// a state change makes and that a repeated one makes none.
#include <marl/dgl.h>
#include <marl/dglrecorder.h>
#include <marl/dpipe.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Holds DPipe's cached state against the OpenGL calls it sends out. Each test puts a DGLRecorder
// in place first and builds the DPipe after it, so the pipe's calls land in the recorder. Where a
// test checks the total, it clears the recorder once the pipe exists, so only the calls under test
// are counted. Bad arguments are followed through ReportCapture, which collects the warnings the
// pipe reports.
struct SwitchCase {
  uint32_t bit;
  GLenum cap;
};

// DEPTH_WRITE is not in this table because it goes out as glDepthMask, not as glEnable or
// glDisable; it has its own test below.
const SwitchCase kSwitches[] = {
    {DPipe::LIGHTING, GL_LIGHTING},
    {DPipe::LIGHT0, GL_LIGHT0},
    {DPipe::DEPTH_TEST, GL_DEPTH_TEST},
    {DPipe::CULL_FACE, GL_CULL_FACE},
    {DPipe::POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_FILL},
    {DPipe::ALPHA_TEST, GL_ALPHA_TEST},
    {DPipe::BLEND, GL_BLEND},
    {DPipe::FOG, GL_FOG},
    {DPipe::ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_COVERAGE_ARB},
    {DPipe::TEXGEN_S, GL_TEXTURE_GEN_S},
    {DPipe::TEXGEN_T, GL_TEXTURE_GEN_T},
    {DPipe::TEXGEN_R, GL_TEXTURE_GEN_R},
    {DPipe::TEXGEN_Q, GL_TEXTURE_GEN_Q},
    {DPipe::TEXTURE_2D, GL_TEXTURE_2D},
    {DPipe::TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP},
};

TEST(DPipe, EachSwitchReachesOpenGLOnlyWhenItChanges) {
  for (const SwitchCase& s : kSwitches) {
    SCOPED_TRACE(s.bit);
    // A fresh recorder and pipe for each row, so that a switch left cached by one row cannot
    // swallow a call in the next.
    DGLRecorder rec(&DGL::Stubs());
    DPipe pipe;
    rec.Clear();
    pipe.Enable(s.bit);
    pipe.Enable(s.bit);
    // One call from two Enables also shows that the switch starts off: a cache that began as on
    // would have sent nothing.
    EXPECT_EQ(rec.Count("glEnable", s.cap), 1);
    pipe.Disable(s.bit);
    pipe.Disable(s.bit);
    EXPECT_EQ(rec.Count("glDisable", s.cap), 1);
    // The total rules out side calls: one glEnable and one glDisable are all that four requests
    // may produce.
    EXPECT_EQ(rec.Total(), 2) << rec.Dump();
  }
}

TEST(DPipe, DepthWritingIsTheDepthMask) {
  DGLRecorder rec(&DGL::Stubs());
  DPipe pipe;
  rec.Clear();
  pipe.Enable(DPipe::DEPTH_WRITE);
  pipe.Enable(DPipe::DEPTH_WRITE);
  pipe.Disable(DPipe::DEPTH_WRITE);
  EXPECT_EQ(rec.Count("glDepthMask", GL_TRUE), 1);
  EXPECT_EQ(rec.Count("glDepthMask", GL_FALSE), 1);
  EXPECT_EQ(rec.Total(), 2);
}

TEST(DPipe, TextureSwitchesActOnTheCurrentUnitOnly) {
  DGLRecorder rec(&DGL::Stubs());
  DPipe pipe;
  // There is no Clear after construction here, so the checks count calls by name and unit instead
  // of using the total.
  pipe.SetActiveTexture(2);
  pipe.SetActiveTexture(2);
  EXPECT_EQ(rec.Count("glActiveTextureARB", GL_TEXTURE2_ARB), 1);
  // OpenGL keeps a separate active unit for client state such as texture coordinate arrays, so
  // both selectors have to move together.
  EXPECT_EQ(rec.Count("glClientActiveTextureARB", GL_TEXTURE2_ARB), 1);
  pipe.Enable(DPipe::TEXTURE_2D);
  for (int u = 0; u < DPipe::MAX_TEXTURE_UNITS; u++)
    EXPECT_EQ(pipe.GetTexUnit(u).state, u == 2 ? DPipe::TexUnit::TEX_2D : 0u) << u;
  // Texture switches are stored in the unit's own state, so the pipe-wide mask stays 0 even though
  // Enable was called on the pipe.
  EXPECT_EQ(pipe.GetEnables(), 0u);
}

TEST(DPipe, UnknownSwitchesAreReportedAndChangeNothing) {
  DGLRecorder rec(&DGL::Stubs());
  DPipe pipe;
  rec.Clear();
  ReportCapture cap;
  // The warnings print the value in decimal, so 0x4000 is looked for as 16384 below.
  pipe.Enable(0x4000);
  pipe.Disable(0x3);
  pipe.GetTexUnit(0).Enable(4);
  pipe.GetTexUnit(0).Disable(-1);
  EXPECT_TRUE(cap.Warned("DPipe:Enable(16384) unknown"));
  EXPECT_TRUE(cap.Warned("DPipe:Disable(3) unknown"));
  EXPECT_TRUE(cap.Warned("DPipe:TexUnit:Enable(4) unknown"));
  EXPECT_TRUE(cap.Warned("DPipe:TexUnit:Disable(-1) unknown"));
  EXPECT_EQ(rec.Total(), 0) << rec.Dump();
  EXPECT_EQ(pipe.GetEnables(), 0u);
}

TEST(DPipe, UnitCountIsTheDriversAtMostEight) {
  // Each pair is the driver's answer and the count expected from it: 16 is cut to 8, smaller
  // answers pass through, and 0 stays 0.
  const int answers[][2] = {{16, 8}, {8, 8}, {4, 4}, {0, 0}};
  for (const auto& a : answers) {
    // Being static, the variable can be read by the lambda below without a capture, which keeps
    // the lambda convertible to a plain function pointer. It is assigned on its own line because a
    // static initialiser would run only for the first pair.
    static int answer;
    answer = a[0];
    DGLRecorder rec(&DGL::Stubs());
    // Replaced before the pipe is built, so that a query made during construction already gets
    // this answer. Other queries leave the caller's value untouched.
    rec.Forward().GetIntegerv = [](GLenum pname, GLint* v) {
      if (pname == GL_MAX_TEXTURE_UNITS_ARB) *v = answer;
    };
    DPipe pipe;
    EXPECT_EQ(pipe.GetTexUnitCount(), a[1]) << a[0];
  }
}

TEST(DPipe, PerspectiveSlicesTheSymmetricFrustum) {
  DGLRecorder rec(&DGL::Stubs());
  DPipe pipe;
  rec.Clear();
  // The half height at the near plane is 1 * tan(45 degrees) = 1 and the aspect of 2 makes the
  // half width 2. The slice from 0.5 to 1 of the width -2..2 therefore runs from 0 to 2, with the
  // height unchanged.
  pipe.Perspective(90, 2, 1, 100, 0.5f, 1);
  pipe.Perspective(90, 2, 1, 100);
  // Must stop the test on failure, because the loop below indexes both recorded calls.
  ASSERT_EQ(rec.Total(), 2);
  const double slice[] = {0, 2, -1, 1, 1, 100}, whole[] = {-2, 2, -1, 1, 1, 100};
  for (int i = 0; i < 6; i++) {
    EXPECT_NEAR(rec.Calls()[0].arg[i], slice[i], 1e-6) << i;
    EXPECT_NEAR(rec.Calls()[1].arg[i], whole[i], 1e-6) << i;
  }
  EXPECT_EQ(rec.Calls()[0].fn, DGL::FN_Frustum);
}

// Every cached value: set to what the cache holds (no call), to something
// new (one call), and again (no call).
TEST(DPipe, CachedValuesCallOpenGLOnlyOnChange) {
  // Apart from red, these are the material colours a new pipe holds; they equal OpenGL's initial
  // material values.
  const float grey[4] = {0.2f, 0.2f, 0.2f, 1}, red[4] = {1, 0, 0, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1},
              black[4] = {0, 0, 0, 1};
  struct Case {
    const char* name;
    const char* glName;
    // Both run on a new pipe, so "same" has to name its starting value. If a default in DPipe
    // changes, the matching row must change too.
    std::function<void(DPipe&)> same, change;
  };
  // The starting depth function is GL_LEQUAL, not OpenGL's own GL_LESS. The alpha row changes only
  // the reference value, so a cache that compared just the function would fail it. Arrays start
  // disabled, which makes DisableArray their "same".
  const Case cases[] = {
      {"cull face", "glCullFace", [](DPipe& p) { p.SetCullFace(GL_BACK); },
       [](DPipe& p) { p.SetCullFace(GL_FRONT); }},
      {"matrix mode", "glMatrixMode", [](DPipe& p) { p.SetMatrixMode(GL_MODELVIEW); },
       [](DPipe& p) { p.SetMatrixMode(GL_PROJECTION); }},
      {"depth func", "glDepthFunc", [](DPipe& p) { p.SetDepthFunc(GL_LEQUAL); },
       [](DPipe& p) { p.SetDepthFunc(GL_LESS); }},
      {"alpha func", "glAlphaFunc", [](DPipe& p) { p.SetAlphaFunc(GL_ALWAYS, 0); },
       [](DPipe& p) { p.SetAlphaFunc(GL_ALWAYS, 0.5f); }},
      {"tex env", "glTexEnvi", [](DPipe& p) { p.SetTexEnvMode(GL_MODULATE); },
       [](DPipe& p) { p.SetTexEnvMode(GL_REPLACE); }},
      {"shininess", "glMaterialf", [](DPipe& p) { p.SetShininess(0); }, [](DPipe& p) { p.SetShininess(20); }},
      {"ambient", "glMaterialfv", [&](DPipe& p) { p.SetAmbient(grey); },
       [&](DPipe& p) { p.SetAmbient(red); }},
      {"diffuse", "glMaterialfv", [&](DPipe& p) { p.SetDiffuse(diffuse); },
       [&](DPipe& p) { p.SetDiffuse(red); }},
      {"specular", "glMaterialfv", [&](DPipe& p) { p.SetSpecular(black); },
       [&](DPipe& p) { p.SetSpecular(red); }},
      {"emission", "glMaterialfv", [&](DPipe& p) { p.SetEmission(black); },
       [&](DPipe& p) { p.SetEmission(red); }},
      {"vertex array", "glEnableClientState", [](DPipe& p) { p.DisableArray(DPipe::ARRAY_VERTEX); },
       [](DPipe& p) { p.EnableArray(DPipe::ARRAY_VERTEX); }},
      {"tangent array", "glEnableVertexAttribArrayARB",
       [](DPipe& p) { p.DisableArray(DPipe::ARRAY_TANGENT); },
       [](DPipe& p) { p.EnableArray(DPipe::ARRAY_TANGENT); }},
      {"texcoord array", "glEnableClientState", [](DPipe& p) { p.GetCurrentTexUnit().DisableArray(); },
       [](DPipe& p) { p.GetCurrentTexUnit().EnableArray(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DGLRecorder rec(&DGL::Stubs());
    DPipe pipe;
    rec.Clear();
    c.same(pipe);
    EXPECT_EQ(rec.Total(), 0) << rec.Dump();
    c.change(pipe);
    c.change(pipe);
    EXPECT_EQ(rec.Total(), 1) << rec.Dump();
    // The four colour rows share glMaterialfv, so this proves which function was called but not
    // which material parameter was set.
    EXPECT_EQ(rec.Count(c.glName), 1) << rec.Dump();
  }
}

TEST(DPipe, TangentArrayIsVertexAttributeFourteen) {
  DGLRecorder rec(&DGL::Stubs());
  DPipe pipe;
  pipe.EnableArray(DPipe::ARRAY_TANGENT);
  pipe.DisableArray(DPipe::ARRAY_TANGENT);
  // The tangent array is switched as generic vertex attribute 14, not through glEnableClientState
  // as the vertex array is.
  EXPECT_EQ(rec.Count("glEnableVertexAttribArrayARB", 14), 1);
  EXPECT_EQ(rec.Count("glDisableVertexAttribArrayARB", 14), 1);
  ReportCapture cap;
  pipe.EnableArray(0x2);
  EXPECT_TRUE(cap.Warned("DPipe:EnableArray(2) unknown"));
}

TEST(DPipe, DbgPrintListsArraysAndUnits) {
  DGLRecorder rec(&DGL::Stubs());
  DPipe pipe;
  pipe.EnableArray(DPipe::ARRAY_VERTEX);
  // Switched on through the unit, so it shows up as TEXCOORD_ARRAY[0] while the pipe's own array
  // mask stays at 0x1.
  pipe.GetTexUnit(0).EnableArray();
  pipe.Enable(DPipe::TEXTURE_2D);
  ReportCapture cap;
  pipe.DbgPrint("frame");
  std::string all;
  // The pieces are joined first, so the searches do not depend on how the output is split into
  // messages.
  for (const std::string& s : cap.Debug()) all += s;
  EXPECT_NE(all.find(": frame\n"), std::string::npos) << all;
  // 5888 is GL_MODELVIEW in decimal. The enable mask is 0x0 although TEXTURE_2D is on, because
  // that switch lives in the unit.
  EXPECT_NE(all.find("  arrays: 0x1, enable 0x0, matrixMode 5888\n"), std::string::npos) << all;
  EXPECT_NE(all.find("  arrays enabled: VERTEX_ARRAY     TEXCOORD_ARRAY[0] \n"), std::string::npos) << all;
  EXPECT_NE(all.find("  texunits tex2D enabled: unit0----\n"), std::string::npos) << all;
}

}  // namespace
