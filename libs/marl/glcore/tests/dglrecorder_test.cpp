// The GL entry-point table and its recorder without a display: names, the
// do-nothing stubs, counting with arguments, stand-in answers, and nesting.
#include <marl/dgl.h>
#include <marl/dglrecorder.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DGLRecorder, NamesAndNumbersOfEntryPoints) {
  EXPECT_STREQ(DGL::Name(DGL::FN_Enable), "glEnable");
  EXPECT_STREQ(DGL::Name(DGL::FN_BlitFramebufferEXT), "glBlitFramebufferEXT");
  // FN_COUNT is one past the last entry point, so it has no name. The -1 that Find() returns for a
  // miss also gives null.
  EXPECT_EQ(DGL::Name(DGL::FN_COUNT), nullptr);
  EXPECT_EQ(DGL::Name(-1), nullptr);
  EXPECT_EQ(DGL::Find("glTexImage2D"), DGL::FN_TexImage2D);
  EXPECT_EQ(DGL::Find("TexImage2D"), DGL::FN_TexImage2D);
  EXPECT_EQ(DGL::Find("glNothing"), -1);
  EXPECT_EQ(DGL::Find(nullptr), -1);
}

TEST(DGLRecorder, StubsDoNothingAndAnswerZero) {
  const DGL& s = DGL::Stubs();
  // The 7 is a marker: a stub leaves output arguments untouched, so a caller that reads one back
  // must set it first.
  GLint v = 7;
  s.GetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(s.GetError(), GLenum(0));
  EXPECT_EQ(s.IsEnabled(GL_BLEND), GL_FALSE);
  EXPECT_EQ(s.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(0));
}

TEST(DGLRecorder, RecordsCallsWithTheirArgumentsAndPassesThemOn) {
  const DGL* before = &DGL::Get();
  {
    // The recorder makes its own table the current one until the scope ends, so calls are seen
    // when they go through DGL::Get().
    DGLRecorder rec(&DGL::Stubs());
    EXPECT_NE(&DGL::Get(), before);
    const DGL& gl = DGL::Get();
    gl.Enable(GL_BLEND);
    gl.Enable(GL_FOG);
    gl.Enable(GL_BLEND);
    gl.Viewport(1, 2, 3, 4);
    const GLuint id = 5;
    gl.DeleteTextures(1, &id);
    EXPECT_EQ(rec.Total(), 5);
    EXPECT_EQ(rec.Count("glEnable"), 3);
    EXPECT_EQ(rec.Count("glEnable", GL_BLEND), 2);
    EXPECT_EQ(rec.Count(DGL::FN_Viewport), 1);
    // Index 3 is the fourth call, after the three Enables.
    const DGLRecorder::Call& vp = rec.Calls()[3];
    EXPECT_EQ(vp.argc, 4);
    EXPECT_EQ(vp.arg[3], 4);
    EXPECT_EQ(rec.Calls()[4].arg[1], 1) << "pointers are recorded as 1";
    EXPECT_NE(rec.Dump().find("glViewport(1, 2, 3, 4)\n"), std::string::npos) << rec.Dump();
    // A stand-in answer.
    rec.Forward().GetError = []() -> GLenum { return GL_OUT_OF_MEMORY; };
    // The reference gl was taken before the answer was replaced, yet gets the new one: the
    // recorder looks up its forward table at call time.
    EXPECT_EQ(gl.GetError(), GLenum(GL_OUT_OF_MEMORY));
    rec.SetRecording(false);
    gl.Enable(GL_BLEND);
    EXPECT_EQ(rec.Count("glEnable"), 3);
    rec.Clear();
    EXPECT_EQ(rec.Total(), 0);
  }
  EXPECT_EQ(&DGL::Get(), before);
}

TEST(DGLRecorder, NestedRecordersBothSeeEveryCall) {
  DGLRecorder outer(&DGL::Stubs());
  outer.Forward().GetError = []() -> GLenum { return GL_INVALID_ENUM; };
  {
    // Built without a table, it passes calls on to the one current at that moment, the outer
    // recorder's. It must end first, as the scope ensures, so that the outer one becomes current
    // again.
    DGLRecorder inner;
    DGL::Get().Enable(GL_FOG);
    // The inner one passes on where the outer one does.
    EXPECT_EQ(DGL::Get().GetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(inner.Total(), 2);
  }
  DGL::Get().Disable(GL_FOG);
  // Enable and GetError came through the inner recorder and Disable came directly, which makes
  // three.
  EXPECT_EQ(outer.Total(), 3);
}

}  // namespace
