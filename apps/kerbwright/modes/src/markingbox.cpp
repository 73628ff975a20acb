/*
 * Draws a box outline as dashes that crawl along its edges. PaintMarchingBox saves the GL state,
 * draws the edges twice with opposite stipple patterns and restores the state. The dash position
 * follows from the given time alone, so nothing is stored between frames.
 */
#include <kerbwright_modes/markingbox.h>

#include <marl/dbox.h>
#include <marl/dgl.h>
#include <marl/dvector3.h>
#include <tessel/qapp.h>
#include <tessel/qopengl.h>

namespace {

// The twelve edges of a box moved by d.
void BoxEdges(const DBox& b, const DVector3& d) {
  const DGL& gl = DGL::Get();
  const float x[2] = {b.min.x + d.x, b.max.x + d.x}, y[2] = {b.min.y + d.y, b.max.y + d.y},
              z[2] = {b.min.z + d.z, b.max.z + d.z};
  gl.Begin(GL_LINES);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      gl.Vertex3f(x[0], y[i], z[j]);
      gl.Vertex3f(x[1], y[i], z[j]);
      gl.Vertex3f(x[i], y[0], z[j]);
      gl.Vertex3f(x[i], y[1], z[j]);
      gl.Vertex3f(x[i], y[j], z[0]);
      gl.Vertex3f(x[i], y[j], z[1]);
    }
  gl.End();
}

}  // namespace

void PaintMarchingBox(const DBox& box, const DVector3& shift, uint32_t ms) {
  // 0xF0F0 at step 0, 0x0F0F at step 4.
  const uint32_t k = (ms / 50) % 8;
  // The dashes march on: a resting editor draws again at the next step.
  if (app) app->RequestFrame(int(50 - ms % 50));
  // Takes the byte at bit k and multiplies by 257 to repeat it in both halves: step 1 gives 0x78,
  // so 0x7878. Step 8 would equal step 0, so the cycle has no jump.
  const uint16_t pattern = uint16_t(((0xF0F0F0u >> k) & 0xFF) * 257);
  const DGL& gl = DGL::Get();
  gl.PushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Enable(GL_DEPTH_TEST);
  gl.Enable(GL_LINE_SMOOTH);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Enable(GL_LINE_STIPPLE);
  glLineWidth(0.5f);
  glLineStipple(1, pattern);
  gl.Color4f(0, 0, 0, 1);
  BoxEdges(box, shift);
  // The complement puts white into the gaps of the black pass, since stippling restarts at each
  // GL_LINES segment.
  glLineStipple(1, uint16_t(~pattern));
  gl.Color4f(1, 1, 1, 1);
  BoxEdges(box, shift);
  gl.PopAttrib();
}
