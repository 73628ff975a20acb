// Painting of one HUD element, in 2-D (window pixels, y up) or in the car
// body's frame (metres).
#include <engine/session/vmanager.h>
#include <engine/session/vviewelt.h>

#include <marl/dgl.h>
#include <marl/dgpushadermanager.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dtexfont.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <world/worldscene.h>

#include <cmath>
#include <utility>

namespace {
// The scene graph's state cache, or null (then OpenGL is set directly).
DPipe* Pipe() {
  WorldScene* graph = vmgr ? vmgr->GetSceneGraph() : nullptr;
  return graph ? graph->GetPipe() : nullptr;
}

void Switch(DPipe* pipe, uint32_t bit, GLenum cap, bool on) {
  if (pipe) {
    if (on)
      pipe->Enable(bit);
    else
      pipe->Disable(bit);
    return;
  }
  if (on)
    DGL::Get().Enable(cap);
  else
    DGL::Get().Disable(cap);
}

void TexEnv(DPipe* pipe, GLenum mode) {
  if (pipe)
    pipe->SetTexEnvMode(mode);
  else
    DGL::Get().TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(mode));
}

// Column-major matrices multiplied onto the current one (the table has no
// glTranslatef or glRotatef).
void Translate(float x, float y, float z) {
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  DGL::Get().MultMatrixf(m);
}
// About one of the axes 0 (x), 1 (y), 2 (z), by degrees.
void Rotate(float degrees, int axis) {
  const float r = degrees * 3.14159265358979f / 180.0f, c = std::cos(r), s = std::sin(r);
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  m[a * 4 + a] = c;
  m[a * 4 + b] = s;
  m[b * 4 + a] = -s;
  m[b * 4 + b] = c;
  DGL::Get().MultMatrixf(m);
}

// The aspect an element corrects: the screen's pixel aspect, and for a
// flat element also the stretch of the virtual screen over the window (a
// cockpit element is drawn through the camera's own projection).
float PixelAspect(bool is3D) {
  if (!vmgr) return 1.0f;
  return is3D ? vmgr->GetPixelAspect() : vmgr->GetPixelAspect() * vmgr->GetHudStretch();
}
}  // namespace

void VViewElt::BindPrograms() {
  if (!Is3D() || !shader) return;
  if (DGPUShaderManager* m = marlPeekGPUShaderManager())
    m->BindSet(shader->vertexShader, shader->fragmentShader, 0);
}

void VViewElt::Paint() {
  const DGL& gl = DGL::Get();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  Translate(x, y, z);
  if (ya != 0) Rotate(ya, 1);
  if (xa != 0) Rotate(xa, 0);
  if (za != 0) Rotate(za, 2);
  switch (kind) {
    case STATIC:
      PaintQuad(0, 0);
      break;
    case ANGULAR:
      PaintQuad(GetAngle(), 0);
      break;
    case LINEAR:
      PaintQuad(0, GetOffset());
      break;
    case TIME:
      PaintTime();
      break;
    case DIGITAL:
      PaintDigital();
      break;
    default:
      break;
  }
  gl.PopMatrix();
}

void VViewElt::PaintQuad(float angle, float offset) {
  const DGL& gl = DGL::Get();
  DPipe* pipe = Pipe();
  DTexture* tex = image ? marlGetTexture(image) : nullptr;
  if (tex) tex->Select();
  Switch(pipe, DPipe::TEXTURE_2D, GL_TEXTURE_2D, true);
  Switch(pipe, DPipe::BLEND, GL_BLEND, true);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const float a = PixelAspect(Is3D());
  if (kind == ANGULAR) {
    // The quad below is narrowed (or lowered) by the aspect, which gives it
    // its true shape; the needle turns about its pivot, corrected the same
    // way, and keeps that shape at every angle: it reaches as far along
    // the dial at 8000 rpm as at 0. (A further scale of y by 1 / a about
    // the pivot would shorten the needle of a wide screen by that factor
    // so that it no longer reaches the dial's marks.)
    const float px = a > 1 ? pivotX / a : pivotX, py = a < 1 ? pivotY * a : pivotY;
    Translate(px, py, pivotZ);
    Rotate(Is3D() ? -angle : angle, 2);
    Translate(-px, -py, -pivotZ);
  } else if (kind == LINEAR) {
    if (flags & HORIZONTAL)
      Translate(offset, 0, 0);
    else
      Translate(0, offset, 0);
  }
  float w = width, h = height;
  if (a > 1)
    w /= a;
  else if (a < 1)
    h *= a;
  BindPrograms();
  // Cockpit elements are seen from behind their quad: the image is
  // mirrored so it reads the right way round.
  const float s0 = Is3D() ? 1.0f : 0.0f, s1 = 1.0f - s0;
  gl.Begin(GL_QUADS);
  gl.Normal3f(normal[0], normal[1], normal[2]);
  gl.TexCoord2f(s0, 0);
  gl.Vertex2f(-w / 2, -h / 2);
  gl.TexCoord2f(s1, 0);
  gl.Vertex2f(w / 2, -h / 2);
  gl.TexCoord2f(s1, 1);
  gl.Vertex2f(w / 2, h / 2);
  gl.TexCoord2f(s0, 1);
  gl.Vertex2f(-w / 2, h / 2);
  gl.End();
  Switch(pipe, DPipe::BLEND, GL_BLEND, false);
  Switch(pipe, DPipe::TEXTURE_2D, GL_TEXTURE_2D, false);
}

void VViewElt::PaintTime() {
  char text[MAX_TEXT];
  FormatTimeText(GetIntValue(), text);
  DPipe* pipe = Pipe();
  Switch(pipe, DPipe::BLEND, GL_BLEND, false);
  Switch(pipe, DPipe::TEXTURE_2D, GL_TEXTURE_2D, false);
  Switch(pipe, DPipe::LIGHTING, GL_LIGHTING, false);
  Switch(pipe, DPipe::CULL_FACE, GL_CULL_FACE, false);
  TexEnv(pipe, GL_REPLACE);
  BindPrograms();
  auto* font = vmgr ? static_cast<DTexFont*>(vmgr->GetSlot(VManager::SLOT_TEXFONT).object) : nullptr;
  if (font) font->Paint(text, 0, 0);
}

void VViewElt::PaintDigital() {
  char text[MAX_TEXT];
  FormatDigital(format, digits, GetValue(), text);
  const DGL& gl = DGL::Get();
  DPipe* pipe = Pipe();
  DTexture* tex = image ? marlGetTexture(image) : nullptr;
  if (tex) tex->Select();
  Switch(pipe, DPipe::LIGHTING, GL_LIGHTING, false);
  Switch(pipe, DPipe::CULL_FACE, GL_CULL_FACE, false);
  TexEnv(pipe, GL_REPLACE);
  Switch(pipe, DPipe::BLEND, GL_BLEND, true);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  Switch(pipe, DPipe::TEXTURE_2D, GL_TEXTURE_2D, true);
  BindPrograms();
  const float iw = tex && tex->GetWidth() > 0 ? float(tex->GetWidth()) : 1.0f;
  const float ih = tex && tex->GetHeight() > 0 ? float(tex->GetHeight()) : 1.0f;
  const float advance = Is3D() ? -charDx : charDx;
  float pen = 0;
  gl.Begin(GL_QUADS);
  for (const char* c = text; *c; c++) {
    int g;
    if (*c >= '0' && *c <= '9') {
      g = *c - '0';
    } else if (*c == '.') {
      g = 10;
    } else if (*c == ':') {
      g = 11;
    } else if (*c == '+') {
      g = 12;
    } else if (*c == '-') {
      g = 13;
    } else {
      if (*c == ' ') pen += advance;
      continue;
    }
    float s0 = (float(srcCharX) + float(g) * float(srcCharWid)) / iw;
    float s1 = (float(srcCharX) + float(g + 1) * float(srcCharWid)) / iw;
    if (Is3D()) std::swap(s0, s1);
    const float tBottom = 1.0f - (float(srcCharY) + float(srcCharHgt)) / ih;
    const float tTop = 1.0f - float(srcCharY) / ih;
    gl.TexCoord2f(s0, tBottom);
    gl.Vertex2f(pen, 0);
    gl.TexCoord2f(s1, tBottom);
    gl.Vertex2f(pen + charWid, 0);
    gl.TexCoord2f(s1, tTop);
    gl.Vertex2f(pen + charWid, charHgt);
    gl.TexCoord2f(s0, tTop);
    gl.Vertex2f(pen, charHgt);
    pen += advance;
  }
  gl.End();
  Switch(pipe, DPipe::BLEND, GL_BLEND, false);
  Switch(pipe, DPipe::TEXTURE_2D, GL_TEXTURE_2D, false);
}
