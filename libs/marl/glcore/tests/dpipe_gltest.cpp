// DPipe against a real OpenGL context: the cache keeps one truth with
// glGet after any sequence of changes, redundant changes never reach the
// driver, and changes made behind its back are found and repaired.
#include <marl/dgl.h>
#include <marl/dglrecorder.h>
#include <marl/dpipe.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/glwindow.h"

namespace {

// Each test lets a DPipe read the context with Sync() and then compares cache and driver with
// SyncCheck(). The random test also counts the calls that pass through a DGLRecorder, the
// outside-change test calls OpenGL past the cache, and the last one queries the driver itself. The
// context's state outlives a single DPipe, so a test that uses several has to put back what it
// changed.
class DPipeGL : public marltest::GLTest {};

// A snapshot of every cached word, to tell whether an operation changed the
// cache.
std::vector<uint32_t> Snapshot(DPipe& p) {
  std::vector<uint32_t> s = {p.GetEnables(),
                             p.GetArrays(),
                             p.GetMatrixMode(),
                             p.GetCullFace(),
                             uint32_t(p.GetActiveTexture()),
                             p.GetDepthFunc(),
                             p.GetAlphaFunc(),
                             p.GetTexEnvMode(),
                             uint32_t(p.GetShininess())};
  // One alpha reference and four colours of four floats make 17. Each colour is copied as 16 bytes
  // to offsets 1, 5, 9 and 13.
  float f[17] = {p.GetAlphaRef()};
  std::memcpy(f + 1, p.GetAmbient(), 16);
  std::memcpy(f + 5, p.GetDiffuse(), 16);
  std::memcpy(f + 9, p.GetSpecular(), 16);
  std::memcpy(f + 13, p.GetEmission(), 16);
  for (float v : f) {
    uint32_t u;
    // The bits are copied instead of converting the value, since a conversion to an integer would
    // make 0.2 and 0 look the same.
    std::memcpy(&u, &v, 4);
    s.push_back(u);
  }
  // Runs over the full array of units, beyond those the driver offers, so a stray write to an
  // unused one counts as a change.
  for (int i = 0; i < DPipe::MAX_TEXTURE_UNITS; i++) s.push_back(p.GetTexUnit(i).state);
  return s;
}

TEST_F(DPipeGL, RandomChangesKeepOneTruthAndRepeatsNeverReachOpenGL) {
  DPipe pipe;
  // With a single unit, choosing the active texture would have nothing to switch between.
  ASSERT_GE(pipe.GetTexUnitCount(), 2);
  // The cache has to take over the driver's state first, or the check below would compare it with
  // values it never read.
  pipe.Sync();
  ReportCapture cap;
  ASSERT_TRUE(pipe.SyncCheck("start")) << cap.All();

  // Sixteen entries, matching the pick(16) of the operations. The texture and texgen switches at
  // the end belong to the active unit, so their effect depends on earlier unit changes.
  const uint32_t switches[] = {DPipe::LIGHTING,
                               DPipe::LIGHT0,
                               DPipe::DEPTH_TEST,
                               DPipe::CULL_FACE,
                               DPipe::POLYGON_OFFSET_FILL,
                               DPipe::ALPHA_TEST,
                               DPipe::DEPTH_WRITE,
                               DPipe::BLEND,
                               DPipe::FOG,
                               DPipe::ALPHA_TO_COVERAGE,
                               DPipe::TEXGEN_S,
                               DPipe::TEXGEN_T,
                               DPipe::TEXGEN_R,
                               DPipe::TEXGEN_Q,
                               DPipe::TEXTURE_2D,
                               DPipe::TEXTURE_CUBE_MAP};
  const GLenum cullModes[] = {GL_BACK, GL_FRONT, GL_FRONT_AND_BACK};
  const GLenum funcs[] = {GL_LEQUAL, GL_LESS, GL_ALWAYS, GL_GREATER};
  const GLenum matrixModes[] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
  const uint32_t arrays[] = {DPipe::ARRAY_VERTEX, DPipe::ARRAY_COLOR, DPipe::ARRAY_NORMAL, DPipe::ARRAY_INDEX,
                             DPipe::ARRAY_TANGENT};
  const float colours[][4] = {{0.2f, 0.2f, 0.2f, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}};
  // A fixed seed, so that a failing step can be met again in the next run.
  std::mt19937 rng(1234);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  const int units = pipe.GetTexUnitCount();
  std::vector<std::function<void()>> ops = {
      [&] { pipe.Enable(switches[pick(16)]); },
      [&] { pipe.Disable(switches[pick(16)]); },
      [&] { pipe.SetActiveTexture(pick(units)); },
      [&] { pipe.SetCullFace(cullModes[pick(3)]); },
      [&] { pipe.SetDepthFunc(funcs[pick(4)]); },
      [&] { pipe.SetAlphaFunc(funcs[pick(4)], pick(2) * 0.5f); },
      [&] { pipe.SetMatrixMode(matrixModes[pick(3)]); },
      [&] { pipe.SetTexEnvMode(pick(2) ? GL_MODULATE : GL_REPLACE); },
      [&] { pipe.SetShininess(pick(3) * 10); },
      [&] { pipe.SetAmbient(colours[pick(3)]); },
      [&] { pipe.SetEmission(colours[pick(3)]); },
      [&] { pipe.EnableArray(arrays[pick(5)]); },
      [&] { pipe.DisableArray(arrays[pick(5)]); },
      [&] { pipe.GetCurrentTexUnit().EnableArray(); },
      [&] { pipe.GetCurrentTexUnit().DisableArray(); },
  };
  // Built without a table, it records the calls and still passes them to the driver. With stubs
  // behind it the driver would stay as it was and SyncCheck() would fail.
  DGLRecorder rec;
  int changes = 0, repeats = 0;
  for (int step = 0; step < 3000; step++) {
    const std::vector<uint32_t> before = Snapshot(pipe);
    // Cleared before each operation, so the total covers that one alone and leaves out the calls
    // of an earlier SyncCheck().
    rec.Clear();
    ops[pick(int(ops.size()))]();
    // The snapshots decide which rule applies: a changed cache needs at least one GL call, and an
    // unchanged one must make none. Enabling GL_FOG twice in a row, for example, gives a change
    // and then a repeat with a total of 0.
    const bool changed = Snapshot(pipe) != before;
    if (changed) {
      changes++;
      EXPECT_GT(rec.Total(), 0) << "step " << step;
    } else {
      repeats++;
      ASSERT_EQ(rec.Total(), 0) << "step " << step << ": " << rec.Dump();
    }
    // Checks after steps 499, 999 and so on up to 2999, six in all. The check goes back to unit 0,
    // so running it at every step would keep undoing the unit changes under test.
    if (step % 500 == 499) {
      SCOPED_TRACE(step);
      ASSERT_TRUE(pipe.SyncCheck("random")) << cap.All();
      // The check selects unit 0 again.
      EXPECT_EQ(pipe.GetActiveTexture(), 0);
    }
  }
  // Guards the test itself: if nearly all steps fell on one side, the other rule would hardly have
  // been tried.
  EXPECT_GT(changes, 500);
  EXPECT_GT(repeats, 500);
  EXPECT_EQ(cap.Total(), 0) << cap.All();
}

// Changes made behind the cache's back: reported with the cache's
// expectation, repaired by the sync, and the second check is clean.
TEST_F(DPipeGL, OutsideChangesAreReportedAndRepaired) {
  // The text is the warning expected from the check, and outside makes the change straight through
  // the GL table, without the pipe knowing.
  struct Case {
    const char* text;
    std::function<void()> outside;
  };
  const DGL& gl = DGL::Get();
  // The numbers in the texts are GL constants in decimal: 1028 is GL_FRONT, 1029 GL_BACK, 5888
  // GL_MODELVIEW and 5889 GL_PROJECTION.
  const Case cases[] = {
      {"DPipe: GL_FOG was expected to be off", [&] { gl.Enable(GL_FOG); }},
      {"DPipe: GL_BLEND was expected to be off", [&] { gl.Enable(GL_BLEND); }},
      {"DPipe: glDepthMask(FALSE) was expected", [&] { gl.DepthMask(GL_FALSE); }},
      {"DPipe: GL_TEXTURE_2D expected to be off for unit 1",
       [&] {
         // Unit 0 is selected again after the change, so the texture switch of unit 1 is the one
         // difference and not the active unit as well.
         gl.ActiveTextureARB(GL_TEXTURE1_ARB);
         gl.Enable(GL_TEXTURE_2D);
         gl.ActiveTextureARB(GL_TEXTURE0_ARB);
       }},
      {"DPipe: GL_TEXTURE_GEN_T expected to be off for unit 0", [&] { gl.Enable(GL_TEXTURE_GEN_T); }},
      {"GL_TEXTURE_COORD_ARRAY state not as expected: GL 1 vs pipe 0 (texUnit 0)",
       [&] { gl.EnableClientState(GL_TEXTURE_COORD_ARRAY); }},
      {"GL_TANGENT_ARRAY state not as expected: GL 1 vs pipe 0", [&] { gl.EnableVertexAttribArrayARB(14); }},
      {"GL_NORMAL_ARRAY state not as expected: GL 1 vs pipe 0",
       [&] { gl.EnableClientState(GL_NORMAL_ARRAY); }},
      {"DPipe: GL_CULL_FACE_MODE not as expected; OpenGL has 1028, pipe has 1029",
       [&] { gl.CullFace(GL_FRONT); }},
      {"DPipe: GL_ALPHA_TEST_REF not as expected; OpenGL has 0.500, pipe has 0.000",
       [&] { gl.AlphaFunc(GL_ALWAYS, 0.5f); }},
      {"DPipe: unexpected matrixmode: pipe had 5888, OpenGL has 5889", [&] { gl.MatrixMode(GL_PROJECTION); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new pipe for each case, synced to the restored context, so nothing remembered from the
    // case before can hide or cause a warning.
    DPipe pipe;
    pipe.Sync();
    ReportCapture cap;
    ASSERT_TRUE(pipe.SyncCheck("before"));
    c.outside();
    // False means that a difference was found. The label passed in comes back in brackets in the
    // warning, which tells the caller's place.
    EXPECT_FALSE(pipe.SyncCheck("frame"));
    EXPECT_TRUE(cap.Warned(c.text)) << cap.All();
    EXPECT_TRUE(cap.Warned("(frame)")) << cap.All();
    // Emptied so that a failure below prints just the reports of the second check.
    cap.Clear();
    EXPECT_TRUE(pipe.SyncCheck("again")) << cap.All();
    // Put the context back for the next case.
    gl.Disable(GL_FOG);
    gl.Disable(GL_BLEND);
    // The whole list runs after each case, whichever it was, so a new case needs its undo added
    // here.
    gl.DepthMask(GL_TRUE);
    gl.ActiveTextureARB(GL_TEXTURE1_ARB);
    gl.Disable(GL_TEXTURE_2D);
    // Back to unit 0 before the texgen switch, which is kept per unit and was turned on there.
    gl.ActiveTextureARB(GL_TEXTURE0_ARB);
    gl.Disable(GL_TEXTURE_GEN_T);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.DisableVertexAttribArrayARB(14);
    gl.DisableClientState(GL_NORMAL_ARRAY);
    gl.CullFace(GL_BACK);
    gl.AlphaFunc(GL_ALWAYS, 0);
    gl.MatrixMode(GL_MODELVIEW);
  }
}

TEST_F(DPipeGL, SyncReadsTheDriversStateAndLeavesDepthWritingOn) {
  const DGL& gl = DGL::Get();
  gl.Enable(GL_LIGHTING);
  gl.DepthMask(GL_FALSE);
  // Unit 3 stays active on purpose: Sync() has to visit the units itself and finish on unit 0,
  // wherever it started.
  gl.ActiveTextureARB(GL_TEXTURE3_ARB);
  gl.Enable(GL_TEXTURE_CUBE_MAP);
  gl.DepthFunc(GL_GREATER);
  // Four different values, so that a swapped component would show in the check of element 1.
  const float amb[4] = {0.5f, 0.25f, 0.125f, 1};
  gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
  DPipe pipe;
  pipe.Sync();
  EXPECT_EQ(pipe.GetTexUnitCount(), 8);
  EXPECT_TRUE(pipe.IsEnabled(DPipe::LIGHTING));
  // Depth writing is the exception to reading the driver: it was turned off above, yet after
  // Sync() it is on both in the cache and in OpenGL.
  EXPECT_TRUE(pipe.IsEnabled(DPipe::DEPTH_WRITE));
  EXPECT_EQ(pipe.GetTexUnit(3).state, DPipe::TexUnit::TEX_CUBE_MAP);
  EXPECT_EQ(pipe.GetActiveTexture(), 0);
  EXPECT_EQ(pipe.GetDepthFunc(), unsigned(GL_GREATER));
  EXPECT_FLOAT_EQ(pipe.GetAmbient()[1], 0.25f);
  // Starts at the opposite of the expected value, so a query that wrote nothing would fail the
  // check.
  GLboolean mask = GL_FALSE;
  gl.GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  GLint active = 0;
  gl.GetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  EXPECT_EQ(active, GL_TEXTURE0_ARB);
}

}  // namespace
