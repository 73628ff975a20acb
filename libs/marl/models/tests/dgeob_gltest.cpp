// Model pieces drawn from client arrays and from buffer objects.
#include "support/geobfixture.h"
#include "support/glframe.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <tessel/qopengl.h>
#include <testkit/reportcapture.h>

using testgeo::Fill;
using testgeo::Floats;

// Each test draws pieces whose triangles are given straight in clip-like coordinates from -1 to 1,
// then reads the frame back and judges single pixels by colour channel. The tests go through three
// painters: PaintBurst for one burst, PaintTriangles with pointers the test has set up itself, and
// the model's own Paint. ReportCapture stands by where a piece must be refused with a warning.
class DGeobGL : public GLFrameTest {};

TEST_F(DGeobGL, ArraysAndBufferObjectsDrawTheSamePieceInOneFrame) {
  DGeode model("m");
  // Left half: red from client arrays; right half: green from buffers.
  DGeob* left = model.AddGeob();
  Fill(left, {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0}, {0, 1, 2, 0, 2, 3});
  left->vcolor = Floats({1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0});
  DGeob* right = model.AddGeob();
  Fill(right, {0, -1, 0, 1, -1, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
  right->vcolor = Floats({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
  // A quad burst of blue at the top left, drawn by the burst painter.
  DGeob* quad = model.AddGeob();
  Fill(quad, {-1, 0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 1, 0, -1, 1, 0}, {0, 1, 2, 3});
  // Stored units, not indices: four indices go with 16 at burstVperP 4, as one triangle's three go
  // with 9 at burstVperP 3.
  quad->burstCount[0] = 16;
  quad->burstVperP[0] = 4;
  quad->vcolor = Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});

  glEnableClientState(GL_VERTEX_ARRAY);
  left->PaintBurst(0);
  quad->PaintBurst(0);

  right->EnableVBO();
  ASSERT_TRUE(right->IsVBOEnabled());
  ASSERT_NE(right->vboVertex, 0u);
  ASSERT_NE(right->vboIndex, 0u);
  // While a buffer is bound, the null pointer below means offset 0 in it. Each gl*Pointer call
  // records the buffer bound at that moment, so vertices and colours need their own bind first,
  // and unbinding afterwards leaves both pointers intact.
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, right->vboVertex);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, right->vboColor);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(3, GL_FLOAT, 0, nullptr);
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  right->PaintTriangles();
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  std::vector<uint8_t> px = ReadFrame();
  const uint8_t* l = Pixel(px, 16, 16);
  const uint8_t* r = Pixel(px, 48, 16);
  const uint8_t* q = Pixel(px, 8, 56);
  EXPECT_EQ(l[0], 255);
  EXPECT_EQ(l[1], 0);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 255);
  EXPECT_EQ(q[2], 255);
  EXPECT_EQ(q[0], 0);

  // A change of the arrays refreshes the buffers; disabling frees them.
  right->TranslateVertices(0, 0, 0);
  EXPECT_TRUE(right->IsVBOEnabled());
  right->DisableVBO();
  EXPECT_EQ(right->vboVertex, 0u);
  EXPECT_FALSE(right->IsVBOEnabled());
}

TEST_F(DGeobGL, BurstsOfOtherPrimitiveSizesAreReportedAndNotDrawn) {
  DGeob g(nullptr);
  Fill(&g, {-1, -1, 0, 1, -1, 0, 1, 1, 0}, {0, 1, 2});
  // Neither triangles (3) nor quads (4).
  g.burstVperP[0] = 5;
  ReportCapture rc;
  glEnableClientState(GL_VERTEX_ARRAY);
  g.PaintBurst(0);
  glDisableClientState(GL_VERTEX_ARRAY);
  EXPECT_TRUE(rc.Warned("DGeob; draw poly NYI"));
  std::vector<uint8_t> px = ReadFrame();
  // Column 40 is right of the diagonal at row 20, so this pixel lies inside the triangle and would
  // show it if drawn.
  EXPECT_EQ(Pixel(px, 40, 20)[0], 0);
}

TEST_F(DGeobGL, AModelPaintsItsPiecesWithTheirMaterialsAndSkipsPiecesWithout) {
  DGeode model("m");
  model.objectFlags |= DObject::FLAG_NO_CONTEXT;
  model.material[0] = new DMaterial();
  model.materials = 1;
  DGeob* g = model.AddGeob();
  Fill(g, {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0}, {0, 1, 2, 0, 2, 3});
  g->vcolor = Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
  DGeob* lost = model.AddGeob();  // names a material the model lacks
  Fill(lost, {0, -1, 0, 1, -1, 0, 1, 1, 0}, {0, 1, 2});
  // With materials at 1, only reference 0 is valid.
  lost->materialRef = 3;
  ReportCapture rc;
  model.Paint();
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(rc.Warned("DGeob::Paint(); no material in burst 0"));
  std::vector<uint8_t> px = ReadFrame();
  EXPECT_EQ(Pixel(px, 16, 32)[2], 255);
  EXPECT_EQ(Pixel(px, 48, 16)[2], 0);
  // Starts false so that only GL's answer can pass. Paint must leave depth writes on, since
  // glClear obeys the mask too.
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_TRUE(depthWrites);
}
