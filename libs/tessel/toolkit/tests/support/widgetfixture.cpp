/*
 * Runs widgets without a display by giving QFont a table of hooks with fixed metrics and the app
 * an event procedure that records. Paint8 appends to g_drawn and Record to g_posted while Run
 * steps the app; Drawn and Posted then hand the logs to the test. Both logs are shared by the
 * whole program, so SetUp and TearDown clear them.
 */
#include "support/widgetfixture.h"

#include <tessel/qapp.h>
#include <tessel/qeventqueue.h>
#include <tessel/qfont.h>

namespace widgetfix {
namespace {
std::vector<QEvent> g_posted;
std::vector<DrawnText> g_drawn;
int g_shellHeight = 0;

// Holds nothing, since no hook looks into the font; it gives each load its own pointer. Destroy
// has to cast back to this type before deleting.
struct Tex {};
DTexFont* Load(const char*) {
  return reinterpret_cast<DTexFont*>(new Tex);
}
void Destroy(DTexFont* t) {
  delete reinterpret_cast<Tex*>(t);
}
int Flags(const DTexFont*) {
  return 0;
}
float Height(const DTexFont*) {
  return float(kLineHeight);
}
float Width8(const DTexFont*, const char*, int len) {
  return float(kCharWidth * len);
}
float Width16(const DTexFont*, const uint16_t*, int len) {
  return float(kCharWidth * len);
}
void SetScale(DTexFont*, float, float) {}
float Scale(const DTexFont*) {
  return 1;
}
// x, y: OpenGL's (the bottom of the text, counted from the bottom).
void Paint8(DTexFont*, const QColor& c, const char* text, int x, int y, int len) {
  // Turns the bottom-based y into the top of the text: in a shell 100 high, y 84 gives 100 - 84 -
  // 16 = 0.
  g_drawn.push_back(
      DrawnText{std::string(text, size_t(len)), x, g_shellHeight - y - kLineHeight, c.GetRGBA()});
}
void Paint16(DTexFont*, const QColor&, const uint16_t*, int, int, int) {}

const QTexFontHooks kHooks = {Load,     Destroy, Flags, Height, Width8, Width16,
                              SetScale, Scale,   Scale, Paint8, Paint16};

// Keeps a copy, because the logged events are read after the step that delivered them.
bool Record(QEvent* e) {
  g_posted.push_back(*e);
  return false;
}
}  // namespace

void Chord(int vk, int mods) {
  static const int kModKeys[3][2] = {{QK_SHIFT, 16}, {QK_CTRL, 17}, {QK_ALT, 18}};
  int held = 0;
  for (const auto& m : kModKeys) {
    if (!(mods & m[0])) continue;
    // The bit is set before the press and cleared before the release, so each modifier event
    // carries the state after it. Shift and Ctrl together send 16 down, 17 down, the key down and
    // up, 16 up, 17 up.
    held |= m[0];
    appfix::Key(m[1], held, true);
  }
  appfix::Key(vk, held, true);
  appfix::Key(vk, held, false);
  for (const auto& m : kModKeys) {
    if (!(mods & m[0])) continue;
    held &= ~m[0];
    appfix::Key(m[1], held, false);
  }
}

void WidgetApp::SetUp() {
  HeadlessApp::SetUp();
  QFont::SetTexFontHooks(&kHooks);
  font = new QFont("fixed8x16");
  font->Create();
  app->SetFont(font);
  app->SetEventProc(Record);
  g_shellHeight = kHeight;
  g_posted.clear();
  g_drawn.clear();
}

void WidgetApp::TearDown() {
  // The app was given the font, so the frame comes down before the font is deleted; the hooks stay
  // until the font is gone.
  HeadlessApp::TearDown();
  delete font;
  font = nullptr;
  QFont::SetTexFontHooks(nullptr);
  g_posted.clear();
  g_drawn.clear();
}

void WidgetApp::Run() {
  // The bound keeps events that post new ones without end from hanging the test; Run then returns
  // with events still waiting.
  for (int i = 0; i < 10000 && QEventCount() > 0; i++) app->Step();
}

std::vector<QEvent> WidgetApp::Posted() {
  std::vector<QEvent> out;
  out.swap(g_posted);
  return out;
}

std::vector<DrawnText> WidgetApp::Drawn() {
  std::vector<DrawnText> out;
  out.swap(g_drawn);
  return out;
}

std::vector<QEvent> WidgetApp::OfType(const std::vector<QEvent>& ev, int type, const QWindow* w) {
  std::vector<QEvent> out;
  for (const QEvent& e : ev)
    if (e.type == type && (!w || e.win == w)) out.push_back(e);
  return out;
}

}  // namespace widgetfix

#include <tessel/qwindow.h>

namespace widgetfix {
QRect RelRect(const QWindow* w) {
  QRect r;
  w->GetRelRect(&r);
  return r;
}
}  // namespace widgetfix
