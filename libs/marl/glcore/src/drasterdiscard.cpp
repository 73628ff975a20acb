#include <marl/dgl.h>
#include <marl/drasterdiscard.h>

bool DRasterDiscard::IsSupported() {
  const DGL& gl = DGL::Get();
  GLint major = 0;
  gl.GetIntegerv(GL_MAJOR_VERSION, &major);
  // Before OpenGL 3.0 the query itself is an error: it is taken back.
  if (major <= 0) gl.GetError();
  return major >= 3;
}

DRasterDiscard::DRasterDiscard(bool on_) : on(on_ && IsSupported()) {
  if (on) DGL::Get().Enable(GL_RASTERIZER_DISCARD);
}

DRasterDiscard::~DRasterDiscard() {
  if (on) DGL::Get().Disable(GL_RASTERIZER_DISCARD);
}
