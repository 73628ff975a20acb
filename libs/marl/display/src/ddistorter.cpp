/*
 * Bends the picture by a texture of displacements that is computed from a grid of control points,
 * and lets the user adjust the grid from the keyboard. The points come from the settings; MakeWarp
 * runs splines through them and encodes an offset for each texel it reaches, and Generate uploads
 * the result. ProcessEvent changes the points, the test pattern mode and the attached edge blend.
 * An arrow key just starts a timer, so Update has to be called regularly for the moved point to
 * show. PaintPoints and PaintOverlay draw the editing aids over the frame.
 */
#include <marl/dbitmaptexture.h>
#include <marl/ddistorter.h>
#include <marl/dedgeblend.h>
#include <marl/dgl.h>
#include <marl/dutil.h>
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "displaypaint.h"

namespace {
// Compared with the low 16 bits of a key event's n; the Ctrl bit is tested apart from them.
enum Keys {
  KEY_ENTER = 0x0D,
  KEY_ESC = 0x1B,
  KEY_SPACE = 0x20,
  KEY_PAGEUP = 0x21,
  KEY_PAGEDOWN = 0x22,
  KEY_LEFT = 0x25,
  KEY_UP = 0x26,
  KEY_RIGHT = 0x27,
  KEY_DOWN = 0x28,
  KEY_D = 0x44,
  KEY_R = 0x52,
  KEY_S = 0x53,
  KEY_OPEN = 0xDB,   // [
  KEY_CLOSE = 0xDD,  // ]
};
// Pick distance of a control point (pixels).
constexpr float kPickRadius = 10;

// Column x, row y counted from the top, while the bitmap's rows count from the bottom. Pixels
// outside are dropped, because lines and crosses of the test pattern may run over its edge.
inline void Put(QBitMap* bm, int x, int y, int r, int g, int b, int a) {
  if (x < 0 || y < 0 || x >= bm->GetWidth() || y >= bm->GetHeight()) return;
  uint8_t* p = bm->GetAddress(x, bm->GetHeight() - 1 - y);
  p[0] = uint8_t(r);
  p[1] = uint8_t(g);
  p[2] = uint8_t(b);
  p[3] = uint8_t(a);
}
}  // namespace

float DDistorter::tolerance = 0.001f;

DDistorter::DDistorter()
    : flags(0),
      viewWidth(0),
      viewHeight(0),
      textureWidth(8),
      textureHeight(8),
      warpTexture(nullptr),
      selected(-1),
      marked(-1),
      pointsAlpha(1),
      mode(MODE_NORMAL),
      testAlpha(255),
      testTexture(nullptr),
      edgeBlend(nullptr),
      settings(nullptr),
      generations(0) {
  // Gives 0 x 0 without a shell window; until SetViewSize is called all points then fall on pixel
  // 0,0 for picking and painting.
  displaypaint::ShellSize(&viewWidth, &viewHeight);
  // The grid's curves run from the first row (column) to the last: open,
  // with their ends reflected, so a straight line of points stays straight
  // (and the regular grid warps nothing).
  for (DNonUniformHermiteSpline& s : column) s.flags = 0;
  for (DNonUniformHermiteSpline& s : row) s.flags = 0;
  Reset();
}

DDistorter::~DDistorter() {
  Free();
}

// The pointers are null afterwards, so the destructor may run after an explicit Free. The edge
// blend is not released here.
void DDistorter::Free() {
  displaypaint::Release(&warpTexture);
  displaypaint::Release(&testTexture);
}

void DDistorter::SetViewSize(int width, int height) {
  viewWidth = width;
  viewHeight = height;
}

// Row r, column c goes to (c/4, r/4), so row 1, column 2 lies at (0.5, 0.25), with y counted from
// the top. The warp texture stays as it was until Generate runs.
void DDistorter::Reset() {
  for (int r = 0; r < GRID; r++)
    for (int c = 0; c < GRID; c++) point[r * GRID + c] = {c / 4.0f, r / 4.0f, 0};
}

void DDistorter::SetPoint(int i, float x, float y) {
  if (i < 0 || i >= POINTS) return;
  point[i].x = x;
  point[i].y = y;
}

// Keeps info for the Ctrl-S save, so it must outlive the editing. The warp is not built here:
// Generate has to follow.
void DDistorter::LoadSettings(QInfo* info, const char* prefix) {
  settings = info;
  settingsPrefix = prefix ? prefix : "";
  const qstring& pre = settingsPrefix;
  flags = 0;
  if (info->GetBool(pre + ".enable", false)) flags |= ENABLED;
  if (IsEnabled() && info->GetBool(pre + ".auto_edit", false)) flags |= EDITING;
  pointsAlpha = info->GetFloat(pre + ".points_alpha", 1);
  // A negative count makes the loop bound negative and leaves the mode alone.
  if (IsEditing()) {
    int n = info->GetInt(pre + ".init_testpattern", 1);
    // More than one round of the modes changes nothing further.
    for (int i = 0; i < n % MODES + (n >= MODES ? MODES : 0) && i < 2 * MODES; i++) NextMode();
  }
  // Size 0 keeps the present size silently; other sizes out of range keep it with a warning.
  int size = info->GetInt(pre + ".texture_size", 1024);
  if (size != 0 && (size < MIN_TEXTURE || size > MAX_TEXTURE)) {
    qwarn("DDistorter: %s.texture_size %d out of range (%d..%d); keeps %d", pre.cstr(), size, MIN_TEXTURE,
          MAX_TEXTURE, int(textureWidth));
  } else if (size != 0) {
    textureWidth = textureHeight = size;
  }
  for (int i = 0; i < GRID; i++) {
    for (int j = 0; j < GRID; j++) {
      char key[32];
      // The digits are row and column: control_point_12 is row 1, column 2. The present point
      // serves as the default, so missing keys change nothing.
      snprintf(key, sizeof(key), ".control_point_%d%d", i, j);
      Point& p = point[i * GRID + j];
      float defs[2] = {p.x, p.y};
      float v[2] = {p.x, p.y};
      info->GetFloats(pre + key, 2, v, defs);
      // A pair is taken whole or not at all; one infinite or NaN coordinate would spread through
      // the splines.
      if (std::isfinite(v[0]) && std::isfinite(v[1])) {
        p.x = v[0];
        p.y = v[1];
      }
    }
  }
}

// The answer is that of the final Write, which also carries whatever was set in info before. Six
// decimals are enough to keep an arrow key's step of 1/1024 (0.000977).
bool DDistorter::SaveSettings(QInfo* info, const char* prefix) {
  if (!info) return false;
  qstring pre(prefix ? prefix : "");
  qdbg("DDistorter:SaveSettings(path %s)\n", pre.cstr());
  for (int i = 0; i < GRID; i++) {
    for (int j = 0; j < GRID; j++) {
      char key[32], value[64];
      snprintf(key, sizeof(key), ".control_point_%d%d", i, j);
      const Point& p = point[i * GRID + j];
      snprintf(value, sizeof(value), "%f %f", double(p.x), double(p.y));
      info->SetString(pre + key, value);
    }
  }
  return info->Write();
}

// Spreads n samples over the unit range, starting half a step in. For n = 3, m is 2 and the
// samples are 0.25, 0.65 and 1.05: the last can pass 1, which MakeWarp handles by evaluating with
// reflection and dropping what lands outside. Fewer than two samples would divide by zero, hence
// the fixed middle.
float DDistorter::SamplePosition(int k, int n) {
  if (n < 2) return 0.5f;
  const float m = float(n - 1);
  return k / (m + 1 / m) + 0.5f / m;
}

int DDistorter::Encode(float d) {
  // Half away from zero; -1..1 views over 0..65535.
  float v = (d + 1) / 2 * 65535;
  // No displacement gives 32767.5 and so 32768, stored as the bytes 128 and 0; -1 gives 0 and 1
  // gives 65535.
  int e = int(std::floor(v + 0.5f));
  return e < 0 ? 0 : (e > 65535 ? 65535 : e);
}

// Works forwards: it walks over the unwarped picture, finds where each sample lands, and stores
// there how far back the source lies. A spline down each grid column gives the points of one
// horizontal curve, and a spline along that curve gives the samples. Where several samples hit one
// texel the last one stays. The caller owns the bitmap; it is null while the distorter is
// disabled.
QBitMap* DDistorter::MakeWarp() {
  if (!IsEnabled()) return nullptr;
  const int W = textureWidth, H = textureHeight;
  qdbg("DDistorter:Generate() %dx%d\n", W, H);
  // Texels no sample reaches keep transparent black: a displacement of a
  // full view down and left, outside the frame.
  QBitMap* bm = new QBitMap(32, W, H);
  for (int c = 0; c < GRID; c++) {
    // Each grid column has two splines, the even one for x and the odd one for y, both over the
    // row position.
    DNonUniformHermiteSpline& xs = column[c * 2];
    DNonUniformHermiteSpline& ys = column[c * 2 + 1];
    xs.Clear();
    ys.Clear();
    for (int r = 0; r < GRID; r++) {
      xs.AddPoint(r / 4.0f, point[r * GRID + c].x);
      ys.AddPoint(r / 4.0f, point[r * GRID + c].y);
    }
  }
  // Two samples per texel each way, so that places the grid stretches up to about twice still get
  // a sample in nearly every texel.
  const int rows = 2 * H, cols = 2 * W;
  for (int k = 0; k < rows; k++) {
    const float t = SamplePosition(k, rows);
    row[0].Clear();
    row[1].Clear();
    for (int c = 0; c < GRID; c++) {
      row[0].AddPoint(c / 4.0f, column[c * 2].EvaluateReflected(t));
      row[1].AddPoint(c / 4.0f, column[c * 2 + 1].EvaluateReflected(t));
    }
    for (int l = 0; l < cols; l++) {
      const float u = SamplePosition(l, cols);
      const float x = row[0].EvaluateReflected(u), y = row[1].EvaluateReflected(u);
      // Written as a negated test so that NaN is skipped as well, before the casts to int.
      if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) continue;
      // A sample at exactly 1 falls on the last texel.
      int px = int(W * x), py = int(H * y);
      if (px >= W) px = W - 1;
      if (py >= H) py = H - 1;
      // Both offsets lead from the landing place back to the source. A sample from u = 0.5 landing
      // at x = 0.25 stores 0.25, encoded as 40959. The y term is subtracted the other way round
      // because y and t count downwards and the texture upwards.
      const int dx = Encode(u - x), dy = Encode(y - t);
      uint8_t* p = bm->GetAddress(px, H - 1 - py);
      // Sixteen bits per axis, high byte first: red and green hold x, blue and alpha hold y.
      p[0] = uint8_t(dx >> 8);
      p[1] = uint8_t(dx);
      p[2] = uint8_t(dy >> 8);
      p[3] = uint8_t(dy);
    }
  }
  for (DNonUniformHermiteSpline& s : column) s.Clear();
  for (DNonUniformHermiteSpline& s : row) s.Clear();
  return bm;
}

// While disabled the old texture and the count stay. Without a GL context nothing is uploaded, yet
// the count still rises.
void DDistorter::Generate() {
  QBitMap* bm = MakeWarp();
  if (!bm) return;
  // Clamped to the edge texels: a linear filter that reached the border
  // colour would read a full view away along the picture's edges.
  displaypaint::ToTexture(&warpTexture, bm, {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, true, true});
  delete bm;
  generations++;
}

// A distorter that was off may have no warp texture yet, so it is built on being enabled.
void DDistorter::StartEditing() {
  flags |= EDITING;
  if (!IsEnabled()) {
    flags |= ENABLED;
    Generate();
  }
}

// Each arrow key restarts the timer, so a run of presses costs one rebuild, REGENERATE_MS after
// the last of them.
void DDistorter::Update() {
  if (editTimer.IsRunning() && editTimer.GetMilliSeconds() >= REGENERATE_MS) {
    Generate();
    editTimer.Stop();
    editTimer.Reset();
  }
}

// Both patterns are switched off before the new mode brings up its own, so they never show
// together. The edge blend's opacity is copied to testAlpha, and the test grid that may follow
// starts with it.
void DDistorter::NextMode() {
  mode = (mode + 1) % MODES;
  displaypaint::Release(&testTexture);
  if (edgeBlend) edgeBlend->TestPatternOff();
  if (mode == MODE_EDGE_BLEND && edgeBlend) {
    edgeBlend->TestPatternOn();
    testAlpha = edgeBlend->GetTestAlpha();
  } else if (mode == MODE_TEST_GRID) {
    BuildTestPattern();
  }
}

QBitMap* DDistorter::MakeTestPattern() const {
  QBitMap* bm = new QBitMap(32, PATTERN_WIDTH, PATTERN_HEIGHT);
  // The lines and crosses follow the blend strip's width, 256 without an edge blend. A width of 0
  // puts one line just past the right edge, where Put drops it.
  const int a = edgeBlend ? int(edgeBlend->GetWidth()) : 256;
  const int alpha = testAlpha;
  auto vline = [&](int x, int r, int g, int b) {
    for (int y = 0; y < PATTERN_HEIGHT; y++) Put(bm, x, y, r, g, b, alpha);
  };
  vline(30, 255, 0, 0);
  vline(a, 255, 0, 0);
  vline(PATTERN_WIDTH - a, 255, 255, 255);
  vline(993, 255, 255, 255);
  const int rowsAt[4] = {64, 192, 320, 448};
  auto cross = [&](int cx, int cy, int r, int g, int b) {
    // Arms reach an eighth of the strip each way: a width of 64 gives d from -8 to 7.
    for (int d = -a / 8; d < a / 8; d++) {
      Put(bm, cx + d, cy, r, g, b, alpha);
      Put(bm, cx, cy + d, r, g, b, alpha);
    }
  };
  for (int cy : rowsAt) {
    cross(a / 2, cy, 255, 0, 0);
    cross(PATTERN_WIDTH - a / 2, cy, 255, 255, 255);
  }
  return bm;
}

void DDistorter::BuildTestPattern() {
  QBitMap* bm = MakeTestPattern();
  displaypaint::ToTexture(&testTexture, bm, {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, false, false});
  delete bm;
}

// The lowest index wins where points overlap; -1 means none. Squares are compared and the radius
// itself is outside: 6 and 7 pixels off (85) hits, 6 and 8 (100) does not. y counts from the top
// of the view.
int DDistorter::PickPoint(int x, int y) const {
  for (int i = 0; i < POINTS; i++) {
    const float dx = point[i].x * viewWidth - x, dy = point[i].y * viewHeight - y;
    if (dx * dx + dy * dy < kPickRadius * kPickRadius) return i;
  }
  return -1;
}

// True means the key was used up. Wheel and button events answer false even when they had an
// effect, so the caller can pass them on.
bool DDistorter::ProcessEvent(const QEvent* ev) {
  if (!ev || !IsEditing()) return false;
  if (ev->type == QEvent::WHEEL) {
    if (edgeBlend && mode == MODE_EDGE_BLEND) {
      // One notch of 120 units changes the value by 0.01, so gamma 1.8 becomes 1.81. The ramps
      // hold the computed curve and must be rebuilt after it.
      const float delta = ev->y / 120.0f * 0.01f;
      bool ctrl = (ev->n & QK_CTRL) || (app && (app->GetModifiers() & QK_CTRL));
      if (ctrl)
        edgeBlend->SetP(edgeBlend->GetP() + delta);
      else
        edgeBlend->SetGamma(edgeBlend->GetGamma() + delta);
      edgeBlend->BuildRamps();
    }
    return false;
  }
  if (ev->type == QEvent::BUTTONRELEASE) {
    // Letting go of button 1 ends the selection and rebuilds at once, without waiting for the
    // timer.
    if (ev->n == 1 && selected >= 0) {
      selected = -1;
      Generate();
    }
    return false;
  }
  if (ev->type != QEvent::KEYPRESS) return false;
  const int key = ev->n & 0xFFFF;
  const bool ctrl = (ev->n & QK_CTRL) != 0;
  switch (key) {
    case KEY_ENTER:
    case KEY_ESC:
      // Only editing ends; the warp stays enabled.
      flags &= ~EDITING;
      return true;
    case KEY_SPACE:
      NextMode();
      return true;
    case KEY_D:
      tolerance /= 10;
      qdbg("DDistorter: tolerance %g\n", double(tolerance));
      return true;
    case KEY_S:
      if (ctrl) {
        qdbg("Distorter Save?\n");
        // The grid and the edge blend's shape go to the settings they came
        // from, so an evening's adjusting survives the program.
        if (edgeBlend && settings) {
          // The edge blend's keys sit beside the distorter's, under the
          // renderer's prefix.
          std::string ebPrefix(settingsPrefix.cstr());
          // The part after the last dot is replaced: "view.warp" gives "view.edge_blend". A prefix
          // without a dot leaves the edge blend unsaved. This comes before the grid's save because
          // that one does the writing to file.
          size_t dot = ebPrefix.rfind('.');
          if (dot != std::string::npos) {
            ebPrefix = ebPrefix.substr(0, dot) + ".edge_blend";
            edgeBlend->SaveSettings(settings, ebPrefix.c_str());
          }
        }
        if (settings && !SaveSettings(settings, settingsPrefix.cstr()))
          qwarn("DDistorter: can't save the warp settings to '%s'",
                settings->GetFileName() ? settings->GetFileName() : "");
        return true;
      }
      tolerance *= 10;
      qdbg("DDistorter: tolerance %g\n", double(tolerance));
      return true;
    case KEY_UP:
    case KEY_DOWN:
      if (ctrl) {
        int a = (edgeBlend && mode == MODE_EDGE_BLEND) ? edgeBlend->GetTestAlpha() : testAlpha;
        // Steps of 32 with clamping: 224 goes to 255, and down again to 223. The opacity is part
        // of the pattern's pixels, so a visible pattern is rebuilt; SetTestAlpha does that for the
        // edge blend's.
        a += key == KEY_UP ? 32 : -32;
        a = a < 0 ? 0 : (a > 255 ? 255 : a);
        if (edgeBlend && mode == MODE_EDGE_BLEND) {
          edgeBlend->SetTestAlpha(a);
          testAlpha = a;
        } else {
          testAlpha = a;
          if (testTexture) BuildTestPattern();
        }
        return true;
      }
      // Without Ctrl these two move the selected point, as left and right do.
      [[fallthrough]];
    case KEY_LEFT:
    case KEY_RIGHT: {
      if (selected < 0) return true;
      // A step is 1/1024 of the view, 2 pixels in a view 2048 wide. Points may leave the 0..1
      // range; samples landing out there are skipped by MakeWarp.
      const float step = 1.0f / 1024;
      Point& p = point[selected];
      if (key == KEY_UP) p.y -= step;
      if (key == KEY_DOWN) p.y += step;
      if (key == KEY_LEFT) p.x -= step;
      if (key == KEY_RIGHT) p.x += step;
      editTimer.Reset();
      editTimer.Start();
      return true;
    }
    case KEY_R:
      Reset();
      Generate();
      return true;
    case KEY_CLOSE:
      // Both bracket keys wrap round. With nothing selected (-1) this one starts at the first
      // point, the other at the last.
      selected = selected >= POINTS - 1 ? 0 : selected + 1;
      return true;
    case KEY_OPEN:
      selected = selected <= 0 ? POINTS - 1 : selected - 1;
      return true;
    case KEY_PAGEDOWN:
      if (pointsAlpha > 0) pointsAlpha -= 0.05f;
      return true;
    case KEY_PAGEUP:
      if (pointsAlpha < 1) pointsAlpha += 0.05f;
      return true;
    default:
      return false;
  }
}

void DDistorter::PaintPoints() {
  QCanvas* cv = displaypaint::Begin2D();
  const DGL& gl = DGL::Get();
  gl.Disable(GL_TEXTURE_2D);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Enable(GL_POINT_SMOOTH);
  gl.Hint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  for (int i = 0; i < POINTS; i++) {
    // Points count y downwards and the 2-D projection upwards, hence the flip.
    const float x = point[i].x * viewWidth, y = (1 - point[i].y) * viewHeight;
    gl.PointSize(20);
    if (i == selected)
      gl.Color4f(1, 1, 1, pointsAlpha);
    else if (i == marked)
      gl.Color4f(0.9f, 0.8f, 0.3f, pointsAlpha);
    else
      gl.Color4f(0.5f, 0.8f, 0.3f, pointsAlpha);
    gl.Begin(GL_POINTS);
    gl.Vertex2f(x, y);
    gl.End();
    // A smaller black dot over the coloured one leaves a ring, visible on light and dark pictures.
    gl.PointSize(10);
    gl.Color4f(0, 0, 0, pointsAlpha);
    gl.Begin(GL_POINTS);
    gl.Vertex2f(x, y);
    gl.End();
  }
  gl.PointSize(1);
  gl.Disable(GL_POINT_SMOOTH);
  // The text needs a canvas with a font, and is left out over the test grid.
  if (!edgeBlend || mode == MODE_TEST_GRID || !cv || !cv->GetFont()) return;
  gl.Color4f(1, 1, 1, 1);
  char line[64];
  cv->Text("Edgeblend/distort editing:", 100, 100);
  snprintf(line, sizeof(line), "Gamma %f", double(edgeBlend->GetGamma()));
  cv->Text(line, 100, 120);
  snprintf(line, sizeof(line), "P %f", double(edgeBlend->GetP()));
  cv->Text(line, 100, 140);
  cv->Text("Help:", 100, 180);
  static const char* const help[] = {
      "- Scroll wheel to modify gamma",
      "- Control+scroll wheel to modify p",
      "- SPACE to toggle test grid",
      "- Ctrl-Up/Down to modify test pattern alpha",
      "- [ ] to select control point",
      "- PageUp/PageDown to modify alpha of control points",
      "- Up/down/left/right to move control point",
      "- Ctrl-S to save settings",
  };
  for (int i = 0; i < 8; i++) cv->Text(help[i], 100, 200 + 20 * i);
}

void DDistorter::PaintOverlay() {
  // The edge blend's own pattern goes first; the test grid is then not drawn.
  if (edgeBlend && edgeBlend->IsEnabled() && edgeBlend->IsTestPatternOn()) {
    edgeBlend->Paint();
    return;
  }
  if (!testTexture) return;
  displaypaint::Begin2D();
  int w, h;
  displaypaint::ShellSize(&w, &h);
  if (w <= 0 || h <= 0) return;
  // One of several side-by-side views; a window narrower than tall is one
  // view.
  int views = w / h;
  // A window of 2560 x 1024 gives two views and a pattern 1280 wide. One of 1080 x 1920 gives 0,
  // raised to 1 because the width is divided by it.
  if (views < 1) views = 1;
  DGL::Get().Color4f(1, 1, 1, 1);
  marlPaintTexturedRect(testTexture, 0, 0, w / views, h, 1);
}
