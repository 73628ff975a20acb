// The full-screen passes' quad: (0, 0) to (w, h) with the whole texture.
#pragma once

#include <marl/dgl.h>

inline void WorldTexturedQuad(const DGL& gl, float w, float h) {
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, 0);
  gl.Vertex2f(0, 0);
  gl.TexCoord2f(1, 0);
  gl.Vertex2f(w, 0);
  gl.TexCoord2f(1, 1);
  gl.Vertex2f(w, h);
  gl.TexCoord2f(0, 1);
  gl.Vertex2f(0, h);
  gl.End();
}
