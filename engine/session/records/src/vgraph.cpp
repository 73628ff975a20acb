/*
 * Records a value over time in a ring of samples and draws it as a coloured curve with texts for
 * its name, range and extremes. An Add method picks the source, Sample reads it and pushes it into
 * the ring, and Paint gets the curve's points from Plot and the text positions from Layout.
 * SetSize ties the ring's length to the width in pixels, one sample per column. The manager's
 * graphs live in slots of the VManager and share one box, which graph 0 draws, so they are painted
 * in index order.
 */
#include <engine/session/vgraph.h>
#include <engine/session/vpaintstate.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <marl/dgl.h>
#include <marl/dtexfont.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Below this span of the plotted range the line lies on the centre band
// (a range of min = max would divide by zero).
constexpr float kMinSpan = 1e-6f;

void FillRect(const DGL& gl, float x0, float y0, float x1, float y1) {
  gl.Begin(GL_QUADS);
  gl.Vertex2f(x0, y0);
  gl.Vertex2f(x1, y0);
  gl.Vertex2f(x1, y1);
  gl.Vertex2f(x0, y1);
  gl.End();
}

void Color(const DGL& gl, int r, int g, int b, int a) {
  gl.Color4f(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f);
}

int ResHeight() {
  return vmgr ? vmgr->GetResHeight() : VIRTUAL_SCREEN_HEIGHT;
}

}  // namespace

VGraph::VGraph(int colourIndex_, int flags_) : flags(flags_), colourIndex(colourIndex_) {}

// The graph keeps the pointer and reads through it at each Sample, so the source has to outlive
// its use here. The other sources are cleared as well, which is why AddInt and AddCar start from
// this method and then set their own.
void VGraph::AddFloat(const float* source, const char* name_, const char* unit_, int factor_) {
  floatSource = source;
  intSource = nullptr;
  reader = nullptr;
  car = nullptr;
  name = name_ ? name_ : "";
  unit = unit_ ? unit_ : "";
  factor = factor_;
}

void VGraph::AddInt(const int32_t* source, const char* name_, const char* unit_, int factor_) {
  AddFloat(nullptr, name_, unit_, factor_);
  intSource = source;
}

// The car is kept as a plain pointer; Sample looks it up in the scene before the reader gets it.
void VGraph::AddCar(CarReader reader_, const VSceneCar* car_, int code_, const char* name_, const char* unit_,
                    int factor_) {
  AddFloat(nullptr, name_, unit_, factor_);
  reader = reader_;
  car = car_;
  code = code_;
}

void VGraph::SetSize(float width_, float height_) {
  // At least 1, as AddValue takes the write position modulo the width; at most MAX_SAMPLES, so
  // that the points of Plot fit the array in Paint.
  const int w = std::clamp(int(ScaleToScreenXPlain(width_)), 1, MAX_SAMPLES);
  height = int(ScaleToScreenY(height_));
  if (w != width) {
    // The ring is as wide as the box: its samples and positions belong to
    // the old width.
    width = w;
    Clear();
  }
}

void VGraph::Clear() {
  count = 0;
  writePos = 0;
}

void VGraph::Remove() {
  floatSource = nullptr;
  intSource = nullptr;
  reader = nullptr;
  car = nullptr;
  count = 0;
}

float VGraph::ReadSource() const {
  if (floatSource) return *floatSource;
  if (intSource) return float(*intSource);
  if (reader) return reader(car, code);
  return 0;
}

int VGraph::Sample() {
  if (car) {
    // The car may have left the scene (and been deleted): follow it no
    // further.
    VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
    if (!scene || scene->GetCarIndex(car) < 0) {
      reader = nullptr;
      car = nullptr;
    }
  }
  if (!HasSource()) return count;
  // The factor is applied before storing, so the plotted range and the extremes are in scaled
  // units: 0.5 with a factor of 100 is stored as 50.
  AddValue(ReadSource() * float(factor));
  return count;
}

void VGraph::AddValue(float value) {
  samples[writePos] = value;
  writePos = (writePos + 1) % width;
  if (count < width) count++;
}

float VGraph::GetSample(int i) const {
  const int n = std::min(count, width);
  if (i < 0 || i >= n) return 0;
  // Index 0 is the oldest sample. In a full ring that is the one the next write replaces: with
  // width 4 and writePos 1, i = 0 reads samples[1] and i = 3 reads samples[0], the newest.
  return count < width ? samples[i] : samples[(writePos + i) % width];
}

// The caller's array needs room for one point per stored sample. The extremes come from the
// samples themselves, also when the curve shows differences.
int VGraph::Plot(int windowHeight, Point* out, float* lowest, float* highest) const {
  const int n = std::min(count, width);
  float lo = 0, hi = 0;
  const float span = rangeMax - rangeMin;
  int points = 0;
  for (int i = 0; i < n; i++) {
    const float s = GetSample(i);
    if (i == 0 || s < lo) lo = s;
    if (i == 0 || s > hi) hi = s;
    float v = s;
    if (IsDelta()) {
      // The oldest sample has no predecessor: it has no difference to show.
      if (i == 0) continue;
      v = s - GetSample(i - 1);
    }
    float canvasY;
    // The range maps to the box less a small margin: with y 0, height 100 and a range of 0 to 10,
    // the value 10 gives 97 - 96 = 1 and 0 gives 97. Values outside the range are not clipped.
    if (std::fabs(span) < kMinSpan)
      canvasY = float(y) + float(height) * 0.5f;
    else
      canvasY = float(y + height - 3) - (v - rangeMin) / span * float(height - 4);
    // canvasY counts down from the top and GL's y counts up, hence the flip by the window height.
    out[points++] = Point{float(x + i), float(windowHeight) - canvasY};
  }
  if (lowest) *lowest = lo;
  if (highest) *highest = hi;
  return points;
}

void VGraph::Layout(int windowHeight, float lowest, float highest, Texts* out) const {
  char buf[128];
  // Each colour index moves its texts one row further in from the top and bottom edges, so graphs
  // in the same box do not overprint each other.
  const float yoff = float(int(ScaleToScreenY(20) * float(colourIndex)));
  const float inset = ScaleToScreenX(4);
  out->name = name;
  std::snprintf(buf, sizeof buf, "%.3f %s", double(rangeMax), unit.cstr());
  out->maxText = buf;
  std::snprintf(buf, sizeof buf, "%.3f %s", double(rangeMin), unit.cstr());
  out->minText = buf;
  std::snprintf(buf, sizeof buf, "Range: [ %.4f : %.4f ]", double(lowest), double(highest));
  out->rangeText = buf;
  out->nameRight = float(x + width) - inset;
  out->maxX = float(x) + inset;
  out->topY = float(windowHeight - y) - ScaleToScreenY(20) - yoff;
  out->minX = float(x) + inset;
  out->bottomY = float(windowHeight - y - height) + yoff;
  out->rangeRight = out->nameRight;
}

void VGraph::Colour(int index, uint8_t rgb[3]) {
  static const uint8_t kColours[8][3] = {{255, 255, 255}, {55, 255, 55},  {255, 55, 55},  {55, 55, 255},
                                         {255, 55, 255},  {55, 255, 255}, {255, 255, 55}, {55, 55, 55}};
  const uint8_t* c = kColours[index >= 1 && index <= 7 ? index : 0];
  rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
}

void VGraph::Paint() {
  if (IsFree()) return;
  const VPaintState paintState(VPaintState::ManagerPipe());
  const DGL& gl = DGL::Get();
  const int H = ResHeight();
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_CUBE_MAP);
  gl.Disable(GL_CULL_FACE);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The box (graph 0 only: the four share it), y measured from the top.
  const float bx0 = float(x), bx1 = float(x + width);
  const float by1 = float(H - y), by0 = float(H - y - height);
  if (colourIndex == 0) {
    Color(gl, 50, 150, 50, 210);
    FillRect(gl, bx0, by0, bx1, by1);
    Color(gl, 0, 0, 0, 200);
    gl.Begin(GL_LINE_LOOP);
    gl.Vertex2f(bx0 + 0.5f, by0 + 0.5f);
    gl.Vertex2f(bx1 - 0.5f, by0 + 0.5f);
    gl.Vertex2f(bx1 - 0.5f, by1 - 0.5f);
    gl.Vertex2f(bx0 + 0.5f, by1 - 0.5f);
    gl.End();
    const float mid = float(H - (y + height / 2 - 1));
    Color(gl, 20, 25, 20, 210);
    FillRect(gl, bx0, mid - 2, bx1, mid);
  }
  uint8_t rgb[3];
  Colour(colourIndex, rgb);
  // One array serves all graphs and is overwritten at each call, so painting has to stay on one
  // thread.
  static Point points[MAX_SAMPLES];
  float lowest = 0, highest = 0;
  const int n = Plot(H, points, &lowest, &highest);
  gl.Enable(GL_LINE_SMOOTH);
  Color(gl, rgb[0], rgb[1], rgb[2], 255);
  gl.Begin(GL_LINE_STRIP);
  for (int i = 0; i < n; i++) gl.Vertex2f(points[i].x, points[i].y);
  gl.End();
  gl.Disable(GL_LINE_SMOOTH);
  // The texts in the manager's default texture font.
  auto* font = vmgr ? static_cast<DTexFont*>(vmgr->GetSlot(VManager::SLOT_TEXFONT).object) : nullptr;
  if (!font || !font->GetTexture()) return;
  Texts t;
  Layout(H, lowest, highest, &t);
  // The font is the manager's, so its colour is put back after the texts.
  const QColor keep = font->color;
  font->color = QColor(rgb[0], rgb[1], rgb[2], 255);
  font->Paint(t.name, t.nameRight - font->GetWidth(t.name), t.topY);
  font->Paint(t.maxText, t.maxX, t.topY);
  font->Paint(t.minText, t.minX, t.bottomY);
  font->Paint(t.rangeText, t.rangeRight - font->GetWidth(t.rangeText), t.bottomY);
  font->color = keep;
  gl.Disable(GL_TEXTURE_2D);
}

// --- The manager's graphs ----------------------------------------------------

void VGraph::CreateManagerGraphs(VManager* manager) {
  for (int i = 0; i < MANAGER_GRAPHS; i++) {
    VManagerSlot& s = manager->GetSlot(VManager::Slot(VManager::SLOT_GRAPH_0 + i));
    // A filled slot stays as it is, so a repeated call makes no second graph.
    if (!s.IsEmpty()) continue;
    s.object = new VGraph(i, STEP);
    s.destroy = [](void* o) { delete static_cast<VGraph*>(o); };
  }
}

VGraph* VGraph::GetManagerGraph(int i) {
  if (!vmgr || i < 0 || i >= MANAGER_GRAPHS) return nullptr;
  return static_cast<VGraph*>(vmgr->GetSlot(VManager::Slot(VManager::SLOT_GRAPH_0 + i)).object);
}

void VGraph::SampleManagerGraphs(bool step) {
  for (int i = 0; i < MANAGER_GRAPHS; i++) {
    VGraph* g = GetManagerGraph(i);
    // The first free graph ends the loop: a graph behind it is not sampled, so they have to be
    // filled from 0 upwards.
    if (!g || g->IsFree()) return;
    if (g->IsStep() == step) g->Sample();
  }
}

void VGraph::PaintManagerGraphs() {
  for (int i = 0; i < MANAGER_GRAPHS; i++)
    if (VGraph* g = GetManagerGraph(i)) g->Paint();
}

VGraph* VGraph::PickManagerGraph() {
  VGraph* first = GetManagerGraph(0);
  // Once graph 0 is taken the answer is graph 1, even if that has a source already; adding to it
  // then replaces that source.
  if (first && first->IsFree()) return first;
  return GetManagerGraph(1);
}
