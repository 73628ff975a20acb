#include <engine/session/vpaintstate.h>
#include <engine/session/vstatspages.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vcartelemetry.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vprofile.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <marl/dcamera.h>
#include <marl/dfps.h>
#include <marl/dgl.h>
#include <marl/dtexfont.h>
#include <marl/dtexture.h>
#include <marl/dvector3.h>
#include <marl/dworld.h>
#include <platform/os_thread.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <tessel/qthread.h>
#include <world/worlddetailcontrol.h>
#include <world/worldrendererbase.h>
#include <world/worldscene.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct PageInfo {
  const char* name;
  int subPages;
};
const PageInfo kPages[VStatsPages::PAGES] = {{"Tires", 2},      {"Timing/aero", 1}, {"Surface", 1},
                                             {"Controls", 1},   {"Network", 1},     {"Profile", 2},
                                             {"Suspension", 1}, {"Driveline", 2},   {"Telemetry", 1}};

// The pen moves down this many pixels (unscaled) between the header and
// the page.
constexpr int kHeaderGap = 10;
// A text scale of 0 or below (stats.scale missing, as in the sample
// installation) would paint every line at zero size on the same y: the
// pages then use this one.
constexpr float kDefaultScale = 1.0f;

int g_page = 0;
int g_sub = 0;
int g_flags = 0;
float g_scale = kDefaultScale;
bool g_initialised = false;
std::vector<VStatsPages::Area> g_taken;
VStatsLines g_lastLines;
VStatsPages::Layout g_lastLayout;
DTexFont* g_font = nullptr;
VStatsCarWriter g_writer;

// Marks of the gathered lines: a gap of raw pixels, and a copy painted one
// pixel to the right.
constexpr int kRawGap = -1;

std::string Format(const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  return buf;
}

VSceneCar* FocusCar() {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  return scene ? scene->GetFocusCar() : nullptr;
}

const char* GearName(int gearIndex) {
  static const char* const kNames[] = {"N", "R", "1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th"};
  return gearIndex >= 0 && gearIndex < 10 ? kNames[gearIndex] : "G??";
}

// Page 5: what this library knows of the session's cars. The network's own
// figures belong to the network library (above this one): without a network
// object the page says it is off.
void NetworkPage(const VSceneCar* car, VStatsLines* out) {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  // The network session's own lines, when it installed them.
  if (!VStatsPages::WriteSection(VStatsPages::SECTION_NETWORK, car, out) && vmgr &&
      vmgr->GetSlot(VManager::SLOT_NETWORK).IsEmpty())
    out->Int("Enabled", 0);
  const int cars = scene ? scene->GetCarCount() : 0;
  out->Int("Cars", cars);
  for (int i = 0; i < cars; i++) {
    const VSceneCar* c = scene->GetCar(i);
    char label[32];
    std::snprintf(label, sizeof label, "Car%d", i);
    // The car's driver as the race names it (its driver profile).
    const char* driver = VLapTiming::CarDriver(c);
    out->Printf(label,
                "client %d, objID %d, car %s, gridpos %d, isAI %d, isNetwork %d, isPace %d, driver %s, cid "
                "%s, level %d",
                c->clientId, c->objectId, c->folderName.cstr(), i, (c->flags & VSceneCar::FLAG_AI) ? 1 : 0,
                (c->flags & VSceneCar::FLAG_NETWORK) ? 1 : 0,
                (c->flags & (VSceneCar::FLAG_PACE_CAR | VSceneCar::FLAG_PACE_CAR2)) ? 1 : 0,
                driver && *driver ? driver : "<no driver>", "<no_cid>", 0);
  }
}

// Page 6, sub-page 0: processor shares, cores, frame rates, the track.
void ProfilePage(VStatsLines* out) {
  VProfile* profile = vmgr ? vmgr->GetProfile() : nullptr;
  // The time since the last switch is charged first, so the shares cover
  // the period up to now.
  if (profile && profile->IsEnabled()) profile->Switch(profile->GetCurrent());
  // Each line and its profiling section. The controller engine is timed in
  // section 9: "CPU% controls" shows it ("CPU% events" keeps section 8).
  static const struct {
    const char* label;
    int section;
  } kShares[] = {{"CPU% physics", 0},
                 {"CPU% AI", 12},
                 {"CPU% CD:wheels-splines", 1},
                 {"CPU% CD:wheels-track", 2},
                 {"CPU% CD:car-track", 3},
                 {"CPU% CD:car-car", 4},
                 {"CPU% CD:car-objects", 5},
                 {"CPU% graphics", 6},
                 {"CPU% swap", 7},
                 {"CPU% controls", 9},
                 {"CPU% external hardware", 11},
                 {"CPU% events", 8},
                 {"CPU% network", 13},
                 {"CPU% other", 10}};
  for (const auto& s : kShares) out->Float(s.label, profile ? profile->GetPercentage(s.section) : 0.0f);
  VStatsPages::WriteSection(VStatsPages::SECTION_SCRIPTS, nullptr, out);
  out->Int("Main thread core", platform::CurrentCpu());
  VPhysicsThread* stepper = vmgr ? vmgr->GetPhysicsThread() : nullptr;
  const QThread* worker = stepper ? stepper->GetWorker() : nullptr;
  if (worker) {
    out->Printf("Physics thread core", "%d (physics.async=1)", worker->GetCPU());
    VTime* time = vmgr->GetTime();
    const int sim = time ? time->GetSimTime() : 0;
    out->Printf("Physics thread simtime", "%d catching up to realtime %d", sim, stepper->GetTarget());
    out->Printf("Physics thread time lag", "%d", stepper->GetTarget() - sim);
  } else if (vmgr && vmgr->GetPhysicsAsyncAsked()) {
    // The settings asked for the worker: the page says who steps instead.
    const char* reason = vmgr->GetPhysicsSyncReason();
    // The reason on a line of its own: the page's column is as wide as
    // its widest line.
    out->Text("Physics thread core", "- (same as main thread; physics.async=0, settings: 1)");
    out->Text("Physics async off", *reason ? reason : "the physics runs on the main thread");
  } else {
    out->Text("Physics thread core", "- (same as main thread; physics.async=0)");
  }
  // The renderer's counts of the last view, its frame-rate throttler, the
  // frame-rate extremes and the camera.
  WorldScene* graph = vmgr ? vmgr->GetSceneGraph() : nullptr;
  WorldRendererBase* renderer = graph ? graph->GetRenderer() : nullptr;
  if (const WorldRenderStatistics* st = renderer ? renderer->GetStatistics() : nullptr) {
    const int drawn = st->indices / 3;
    const DWorld* world = graph->GetRenderWorld();
    const int total = world ? world->GetTriangleCount() : 0;
    out->Int("Renderer: triangles drawn", drawn);
    out->Float("Renderer: % tris visible", total > 0 ? float(drawn) * 100.0f / float(total) : 0.0f);
    out->Int("Renderer OpenGL draw calls", st->drawCalls);
    out->Int("Renderer blocks drawn", graph->GetRenderBlockCount());
    out->Int("Renderer blocks: opaque", st->opaqueBlocks);
    out->Int("Renderer blocks: transparent", st->blendedBlocks);
    if (const WorldDetailControl* detail = graph->GetDetailControl()) {
      out->Int("Renderer desired FPS", detail->GetDesiredFPS());
      out->Float("Renderer throttler detail", detail->GetDetail());
    }
    out->Float("Min FPS", vmgr->GetFpsLow());
    out->Float("Max FPS", vmgr->GetFpsHigh());
    DVector3 eye;
    graph->GetCamera()->GetFrom(&eye);
    out->Printf("Camera pos", "%.3f %.3f %.3f", double(eye.x), double(eye.y), double(eye.z));
  }
  // The textures alive in the process and their GL names: steady in a steady race.
  out->Printf("Textures alive", "%d, %d OpenGL names", DTexture::GetLiveCount(),
              DTexture::GetLiveNameCount());
  VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  out->Text("Track", track ? track->name.cstr() : "");
  out->Float("Track length", track ? track->trackLength : 0.0f);
}

// Page 6, sub-page 1: GPU counters, which this platform does not have.
void GpuCountersPage(VStatsLines* out) {
  out->Int("nVidia PerfSDK active", 0);
  out->Line("(for nVidia performance counters to work, install PerfSDK)");
  out->Line("(and make sure to turn instrumentation on in the tray)");
}

}  // namespace

// --- VStatsLines ---------------------------------------------------------------

void VStatsLines::Line(const char* text, int step) {
  entries.push_back(Entry{text ? text : "", step});
}

void VStatsLines::Text(const char* label, const char* value) {
  Printf(label, "%s", value ? value : "");
}

void VStatsLines::Int(const char* label, int value) {
  Printf(label, "%d", value);
}

void VStatsLines::Float(const char* label, float value) {
  Printf(label, "%.3f", double(value));
}

void VStatsLines::Vector(const char* label, const DVector3& v) {
  Vector(label, v.x, v.y, v.z);
}

void VStatsLines::Vector(const char* label, float x, float y, float z) {
  Printf(label, "(%.3f, %.3f, %.3f)", double(x), double(y), double(z));
}

void VStatsLines::Pair(const char* label, float a, float b) {
  Printf(label, "%.3f %.3f", double(a), double(b));
}

void VStatsLines::Printf(const char* label, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = label;
  text += ": ";
  text += Format(fmt, ap);
  va_end(ap);
  entries.push_back(Entry{std::move(text), STEP});
}

void VStatsLines::PlainPrintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  entries.push_back(Entry{Format(fmt, ap), STEP});
  va_end(ap);
}

const char* VStatsLines::Find(const char* label) const {
  const size_t n = std::strlen(label);
  for (const Entry& e : entries)
    if (e.text.size() > n && e.text.compare(0, n, label) == 0 && e.text[n] == ':') return e.text.c_str();
  return nullptr;
}

// --- VStatsPages ---------------------------------------------------------------

void VStatsPages::Init() {
  if (g_initialised) return;
  g_initialised = true;
  float scale = 0;
  if (QInfo* info = vmgr ? vmgr->GetInfo() : nullptr) {
    scale = info->GetFloat("stats.scale", 0.0f);
    g_flags =
        (info->GetInt("stats.fps", 0) ? SHOW_FPS : 0) | (info->GetInt("stats.show_gear", 1) ? SHOW_GEAR : 0);
  } else {
    g_flags = SHOW_GEAR;
  }
  g_scale = scale > 0 ? scale : kDefaultScale;
  if (app && app->GetShell()) {
    g_font = new DTexFont("data/fonts/din14");
    g_font->SetScale(ScaleToScreenWidth(0.8f) * g_scale, ScaleToScreenY(1) * g_scale);
  }
}

void VStatsPages::Release() {
  delete g_font;
  g_font = nullptr;
  g_initialised = false;
}

void VStatsPages::ResetState() {
  Release();
  g_page = g_sub = g_flags = 0;
  g_scale = kDefaultScale;
  g_taken.clear();
  g_lastLines.Clear();
  g_lastLayout = Layout{};
}

int VStatsPages::GetPage() {
  return g_page;
}
int VStatsPages::GetSubPage() {
  return g_sub;
}
int VStatsPages::GetFlags() {
  return g_flags;
}
float VStatsPages::GetScale() {
  return g_scale;
}
bool VStatsPages::IsInitialised() {
  return g_initialised;
}

const char* VStatsPages::PageName(int page) {
  return page >= 1 && page <= PAGES ? kPages[page - 1].name : "";
}

int VStatsPages::SubPageCount(int page) {
  return page >= 1 && page <= PAGES ? kPages[page - 1].subPages : 1;
}

std::string VStatsPages::Title(int page, int sub) {
  std::string t = PageName(page);
  const int n = SubPageCount(page);
  if (n > 1) t += " " + std::to_string(sub + 1) + "/" + std::to_string(n);
  return t;
}

void VStatsPages::Select(int page, int sub) {
  g_page = std::clamp(page, 0, PAGES);
  g_sub = std::clamp(std::min(sub, SubPageCount(g_page) - 1), 0, 1);
}

void VStatsPages::Toggle(int page) {
  page = std::clamp(page, 0, PAGES);
  g_sub = page == g_page ? 1 - g_sub : 0;
  g_page = page;
}

bool VStatsPages::HandleKey(int key) {
  if (!(key & KEY_CTRL)) return false;
  const int k = key & ~KEY_CTRL;
  if (k >= '0' && k <= '9') {
    Toggle(k - '0');
    return true;
  }
  switch (k) {
    case 'I':
      g_page = (g_page + 1) % (PAGES + 1);
      return true;
    case 'F':
      g_flags ^= SHOW_FPS;
      if ((g_flags & SHOW_FPS) && vmgr) vmgr->ResetFrameRateExtremes();
      return true;
    case 'G':
      g_flags ^= SHOW_GEAR;
      return true;
    default:
      return false;
  }
}

namespace {
VStatsPages::SectionWriter g_sections[VStatsPages::SECTIONS] = {};
}  // namespace

void VStatsPages::SetSectionWriter(int section, SectionWriter writer) {
  if (section >= 0 && section < SECTIONS) g_sections[section] = writer;
}

bool VStatsPages::WriteSection(int section, const VSceneCar* car, VStatsLines* out) {
  if (section < 0 || section >= SECTIONS || !g_sections[section] || !out) return false;
  g_sections[section](car, out);
  return true;
}

void VStatsPages::SetCarWriter(const VStatsCarWriter* writer) {
  g_writer = writer ? *writer : VStatsCarWriter{};
}

const VStatsCarWriter& VStatsPages::GetCarWriter() {
  return g_writer;
}

void VStatsPages::GatherPage(const VSceneCar* car, int page, int sub, VStatsLines* out) {
  // A page with two sub-pages shows nothing above its second; a page with
  // one ignores the sub-page (Ctrl+I keeps it).
  if (SubPageCount(page) == 1) sub = 0;
  if (sub > 1) return;
  switch (page) {
    case 5:
      NetworkPage(car, out);
      return;
    case 6:
      if (sub == 0)
        ProfilePage(out);
      else
        GpuCountersPage(out);
      return;
    default:
      if (g_writer.page && car) g_writer.page(car, page, sub, out);
  }
}

void VStatsPages::Gather(VStatsLines* out) {
  Init();
  const VSceneCar* car = FocusCar();
  if (!car) return;
  if (g_flags & SHOW_FPS) {
    WorldScene* graph = vmgr ? vmgr->GetSceneGraph() : nullptr;
    DFPS* fps = graph ? graph->GetFPS() : nullptr;
    out->Float("FPS", fps ? fps->GetFPS() : 0.0f);
  }
  if (g_flags & SHOW_GEAR) {
    VCarTelemetry t;
    car->GetTelemetry(&t);
    out->Text("Gear", GearName(t.gearIndex));
  }
  out->Line("", kRawGap);
  if (g_page != 0) {
    const std::string title = Title(g_page, g_sub);
    out->Line(title.c_str(), 0);
    out->Line(title.c_str(), -25);  // one pixel to the right, then 25 down
  }
  GatherPage(car, g_page, g_sub, out);
}

void VStatsPages::SetTaken(const std::vector<Area>& taken) {
  g_taken = taken;
}

const VStatsLines& VStatsPages::LastLines() {
  return g_lastLines;
}

const VStatsPages::Layout& VStatsPages::LastLayout() {
  return g_lastLayout;
}

VStatsPages::Layout VStatsPages::LayOut(const VStatsLines& lines, const LayoutSettings& s,
                                        const std::function<int(const std::string&)>& width) {
  Layout out;
  int top = s.top;
  for (const Area& t : s.taken)
    if (!t.IsEmpty() && t.x < s.screenW / 2 && t.y + t.h < s.screenH / 2)
      top = std::max(top, t.y + t.h + 2 * s.pad + 1);
  int x = s.left, y = top;
  int columnWidth = 0, columnBottom = top;
  size_t columnFirst = 0;
  auto closeColumn = [&] {
    if (out.lines.size() == columnFirst) return;
    out.boxes.push_back(
        Area{x - s.pad, top - s.pad, columnWidth + 2 * s.pad, columnBottom - top + 2 * s.pad});
    x += columnWidth + 3 * s.pad;
    y = top;
    columnWidth = 0;
    columnBottom = top;
    columnFirst = out.lines.size();
  };
  const std::vector<VStatsLines::Entry>& entries = lines.Entries();
  for (size_t i = 0; i < entries.size(); i++) {
    const VStatsLines::Entry& e = entries[i];
    if (e.step == kRawGap) {
      y += s.headerGap;
      continue;
    }
    // A negative step: the copy one pixel to the right (the title).
    const int dx = e.step < 0 ? 1 : 0;
    const int step = int(float(e.step < 0 ? -e.step : e.step) * s.stepScale);
    if (!e.text.empty()) {
      if (y + s.lineHeight + 1 > s.screenH - s.pad && out.lines.size() > columnFirst) closeColumn();
      const Area cell{x + dx, y, width(e.text) + 1, s.lineHeight + 1};
      out.lines.push_back(Layout::Line{i, cell});
      columnWidth = std::max(columnWidth, cell.x + cell.w - x);
      columnBottom = std::max(columnBottom, cell.y + cell.h);
    }
    y += step;
  }
  closeColumn();
  return out;
}

void VStatsPages::Paint() {
  Init();
  if (!FocusCar()) return;
  const VPaintState paintState(VPaintState::ManagerPipe());
  VStatsLines lines;
  {
    // The cars are read between steps, not while a worker moves them.
    VPhysicsThread::Hold hold(vmgr ? vmgr->GetPhysicsThread() : nullptr);
    Gather(&lines);
  }
  if (!g_font || !g_font->GetTexture()) return;
  const DGL& gl = DGL::Get();
  gl.Disable(GL_CULL_FACE);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  gl.Disable(GL_BLEND);
  const int H = vmgr ? vmgr->GetResHeight() : VIRTUAL_SCREEN_HEIGHT;
  const int W = vmgr ? vmgr->GetResWidth() : VIRTUAL_SCREEN_WIDTH;
  // The first line's bottom 18 virtual pixels below the top, as the
  // header's place has always been.
  const int lineHeight = std::max(1, int(std::ceil(g_font->GetHeight())));
  LayoutSettings settings;
  settings.screenW = W;
  settings.screenH = H;
  settings.left = int(ScaleToScreenWidth(8));
  settings.top = std::max(0, H - int(float(H) - ScaleToScreenY(18)) - lineHeight);
  settings.lineHeight = lineHeight;
  settings.stepScale = ScaleToScreenY(1) * g_scale;
  settings.headerGap = kHeaderGap;
  settings.pad = std::max(2, int(ScaleToScreenWidth(3)));
  settings.taken = g_taken;
  g_lastLayout = LayOut(lines, settings,
                        [](const std::string& t) { return int(std::ceil(g_font->GetWidth(t.c_str()))); });
  g_lastLines = lines;
  const Layout& layout = g_lastLayout;
  // The boxes: the picture under them darkened, so that the text reads
  // over sky and road alike and the page's extent shows.
  gl.Disable(GL_TEXTURE_2D);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Color4f(0, 0, 0, 0.45f);
  gl.Begin(GL_QUADS);
  for (const Area& b : layout.boxes) {
    const float x0 = float(b.x), x1 = float(b.x + b.w), y0 = float(H - b.y - b.h), y1 = float(H - b.y);
    gl.Vertex2f(x0, y0);
    gl.Vertex2f(x1, y0);
    gl.Vertex2f(x1, y1);
    gl.Vertex2f(x0, y1);
  }
  gl.End();
  gl.Disable(GL_BLEND);
  gl.Color4f(1, 1, 1, 1);
  const QColor keep = g_font->color;
  if (vmgr && vmgr->IsPaused()) {
    g_font->color = QColor(255, 255, 180, 255);
    g_font->Paint("PAUSED", float(W / 2 - 50), float(H - settings.top - lineHeight));
  }
  const std::vector<VStatsLines::Entry>& entries = lines.Entries();
  for (const Layout::Line& l : layout.lines) {
    const char* text = entries[l.entry].text.c_str();
    // GL counts rows from the bottom: the text's bottom left, its shadow one
    // pixel right and down.
    const float x = float(l.cell.x), y = float(H - l.cell.y - lineHeight);
    g_font->color = QColor(64, 64, 64, 255);
    g_font->Paint(text, x + 1, y - 1);
    g_font->color = QColor(255, 255, 180, 255);
    g_font->Paint(text, x, y);
  }
  g_font->color = keep;
  gl.Disable(GL_TEXTURE_2D);
}
