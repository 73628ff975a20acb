/*
 * Draws a number as a row of textured digits on a background panel and carries its value over
 * through the settings. The constructor reads position, offsets, divider and last value, and the
 * destructor writes the value back under the same key. PaintCounter turns the configured rectangle
 * into window coordinates and passes it to Paint, which draws the background and then the cells
 * that Layout works out. Both quads use one texture, so its layout and the constants here must
 * agree.
 */
#include <engine/session/vdisplaycounter.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>

#include <cstdio>

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <tessel/qapp.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>

namespace {
// The background is the image below the digit strip, up to this height.
constexpr float kBackgroundTop = 0.6875f;
constexpr const char* kKey = "dspcounter.last_counter";

int32_t Clamp(int32_t n) {
  if (n < 0) return 0;
  if (n > VDisplayCounter::MAX_COUNTER) return VDisplayCounter::MAX_COUNTER;
  return n;
}
}  // namespace

VDisplayCounter::VDisplayCounter(QInfo* settings) {
  QInfo* info = settings ? settings : (vmgr ? vmgr->GetInfo() : nullptr);
  // When the counter is not enabled nothing more is read and no texture reference is taken.
  if (!info || !info->GetBool("dspcounter.enable", false)) return;
  flags |= 1;
  info->GetRect("dspcounter.pos", &pos);
  offX = float(info->GetInt("dspcounter.nr_off_x", 0));
  offY = float(info->GetInt("dspcounter.nr_off_y", 0));
  counter = Clamp(info->GetInt(kKey, 0));
  divider = info->GetInt("dspcounter.divider", 1);
  // Layout divides by this value, so anything below 1 is replaced by 1.
  if (divider == 0) {
    qwarn("divider=0, must have at least 1");
    divider = 1;
  } else if (divider < 0) {
    qwarn("dspcounter.divider=%d, must be at least 1", divider);
    divider = 1;
  }
  if (marlPeekDGlobal())
    image = marlGetTextureRef(QFileExists("data/images/counter.tga") ? "data/images/counter.tga"
                                                                     : "images/counter.tga");
}

VDisplayCounter::~VDisplayCounter() {
  // The undivided value is stored; a new divider therefore applies to the full count.
  if (IsEnabled() && vmgr && vmgr->GetInfo()) vmgr->GetInfo()->SetInt(kKey, counter);
  DGlobal* g = marlPeekDGlobal();
  if (image && g && g->GetTextureManager()) g->GetTextureManager()->Release(image);
  image = 0;
}

void VDisplayCounter::SetCounter(int32_t n) {
  counter = Clamp(n);
}

// The configured y counts down from the top of the window, the result up from the bottom. With a
// window height of 600 and a scaled y of 100, y is 500, the top edge of the panel.
void VDisplayCounter::ScreenRect(int windowHeight, float* x, float* y, float* w, float* h) const {
  *w = ScaleToScreenWidth(float(pos.wid));
  *h = ScaleToScreenY(float(pos.hgt));
  *x = ScaleToScreenX(float(pos.x));
  *y = float(windowHeight) - ScaleToScreenY(float(pos.y));
}

int VDisplayCounter::Layout(float x, float y, float w, float h, Cell out[DIGITS]) const {
  char text[16];
  // Padding to five characters keeps the number right-aligned: 1234 with divider 10 gives two
  // blanks and 123. Clamping rules out a minus sign, which has no cell in the strip.
  std::snprintf(text, sizeof(text), "%5d", Clamp(counter) / (divider > 0 ? divider : 1));
  // With w = 70 a digit is 10 wide, the first starts 5 from the left edge and the next ones follow
  // 11 apart.
  const float dw = w / 7.0f, dh = h * 0.8f;
  float px = x + dw * 0.5f + ScaleToScreenX(offX);
  const float py = y - h + h * 0.2f + ScaleToScreenY(offY);
  int n = 0;
  for (const char* c = text; *c && n < DIGITS; c++) {
    const int cell = *c == ' ' ? BLANK_CELL : *c - '0';
    out[n++] = Cell{cell, px, py, dw, dh};
    px += dw * 1.1f;
  }
  return n;
}

void VDisplayCounter::PaintCounter() {
  if (!IsEnabled() || !app || !app->GetShell()) return;
  float x, y, w, h;
  ScreenRect(app->GetShell()->GetHeight(), &x, &y, &w, &h);
  Paint(x, y, w, h);
}

void VDisplayCounter::Paint(float x, float y, float w, float h) {
  DTexture* tex = image ? marlGetTexture(image) : nullptr;
  const DGL& gl = DGL::Get();
  if (tex) tex->Select();
  gl.Enable(GL_TEXTURE_2D);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_LIGHTING);
  gl.Color4f(1, 1, 1, 1);
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, 0);
  gl.Vertex2f(x, y - h);
  gl.TexCoord2f(1, 0);
  gl.Vertex2f(x + w, y - h);
  gl.TexCoord2f(1, kBackgroundTop);
  gl.Vertex2f(x + w, y);
  gl.TexCoord2f(0, kBackgroundTop);
  gl.Vertex2f(x, y);
  gl.End();
  const float iw = tex && tex->GetWidth() > 0 ? float(tex->GetWidth()) : 512.0f;
  const float ih = tex && tex->GetHeight() > 0 ? float(tex->GetHeight()) : 256.0f;
  Cell cells[DIGITS];
  const int n = Layout(x, y, w, h, cells);
  gl.Begin(GL_QUADS);
  for (int i = 0; i < n; i++) {
    const Cell& c = cells[i];
    // The last tenth of the cell's width is left out of the quad.
    const float s0 = float(CELL_PIXELS * c.cell) / iw, s1 = s0 + 0.9f * float(CELL_PIXELS) / iw;
    const float t0 = 1.0f - float(STRIP_PIXELS) / ih, t1 = 1.0f;
    gl.TexCoord2f(s0, t0);
    gl.Vertex2f(c.x, c.y);
    gl.TexCoord2f(s1, t0);
    gl.Vertex2f(c.x + c.w, c.y);
    gl.TexCoord2f(s1, t1);
    gl.Vertex2f(c.x + c.w, c.y + c.h);
    gl.TexCoord2f(s0, t1);
    gl.Vertex2f(c.x, c.y + c.h);
  }
  gl.End();
}
