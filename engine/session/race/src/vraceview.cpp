/*
 * Paints the race overlay on a virtual 800 x 600 screen: the finish flag, the focus car's warning
 * flag and one of six views chosen by the race's view number. The race reaches the current view
 * through two hooks: paintOverlay leads to PaintStart on each painted frame, and fillResults leads
 * to UpdateResults when all cars have finished. PaintStart paints the pictures first, then lets
 * the chosen view paint its boxes while Text queues the words, and ends with FlushTexts, which
 * paints the queue over them. The results tables filled here also serve VRace, which builds the
 * next grid from the qualifying one.
 */
#include <engine/session/vraceview.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vstandings.h>
#include <engine/session/vtime.h>
#include <engine/track/vtimeline.h>
#include <engine/track/vtrack.h>

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qfont.h>
#include <tessel/qinfo.h>
#include <tessel/qlanguage.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qtabler.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A race's time as the lap times read (minutes, seconds and thousandths),
// with an hours field only from an hour up.
int RaceTimeFlags(int ms) {
  return ms >= 0 && ms < 3600000 ? FT_HOURS | FT_NO_HOURS : FT_HOURS;
}

// Literals such as 600 - 490 in the painters below count on this height too.
constexpr int kVirtualW = 800, kVirtualH = 600;  // the virtual screen
// The finish flag: the race picture's (512 x 256) rectangle x 155, y 0,
// 281 x 246, painted 150 x 130 centred across with its middle 225 above the
// screen's, where the start lights stood.
constexpr float kRacePictureW = 512, kRacePictureH = 256;
constexpr float kFinishFlagX = 155, kFinishFlagY = 0, kFinishFlagW = 281, kFinishFlagH = 246;
constexpr int kFinishQuadW = 150, kFinishQuadH = 130, kFinishQuadLift = 225;
// The car's wrong-direction race flag (the car model sets it).
constexpr uint32_t kRaceFlagWrongDirection = 4;

// Not owned. The race hooks carry no view of their own, so they find it here; the destructor
// clears it so that no hook reaches a deleted view.
VRaceView* g_current = nullptr;

struct Rgba {
  int r, g, b, a;
};
// Indexed by PaintLabel's kind, with RED as the upper bound there, so a new kind needs its colour
// at the matching place.
constexpr Rgba kBox[] = {
    {0, 0, 0, 200}, {255, 255, 255, 200}, {255, 163, 54, 200}, {90, 90, 90, 200}, {255, 0, 0, 200}};
constexpr Rgba kPositionBox = {250, 52, 52, 255};
// Behind the results table: light, so that the table's dark text reads
// over the standings picture (a dark panel) and over whatever picture is
// under it (the cool-down fades the race to black).
constexpr Rgba kResultsPanel = {236, 236, 236, 230};

int Now() {
  VTime* t = vmgr ? vmgr->GetTime() : nullptr;
  return t ? t->GetSimTime() : 0;
}

int Setting(const char* key, int def) {
  const QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  return info ? info->GetInt(key, def) : def;
}

// A key without a translation is shown as it stands, so the result is null only for a null key.
const char* Locale(const char* key) {
  QLanguage* l = vmgr ? vmgr->GetLocale() : nullptr;
  const char* s = l ? l->GetString(key, nullptr) : nullptr;
  return s ? s : key;
}

// The race grid answers through the scene's hook; no hook or no slot: -1.
int GridOf(int carIndex) {
  const VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  const VSceneCar* car = scene ? scene->GetCar(carIndex) : nullptr;
  const VSceneHooks& h = VScene::GetHooks();
  return car && h.gridPositionOfCar ? h.gridPositionOfCar(car) : -1;
}

}  // namespace

// The scene, timing, standings and race are only borrowed: the destructor deletes the font and
// releases the textures, nothing else. Scene, standings and race may be null, and the painters
// test for that.
VRaceView::VRaceView(VScene* scene_, VLapTiming* timing_, VStandings* standings_, VRace* race_)
    : scene(scene_), timing(timing_), standings(standings_), race(race_) {
  // The flag and standings pictures (with the graphics library only).
  if (marlPeekDGlobal()) {
    // A missing file gives texture 0, which PaintPicture refuses, so the overlay runs on without
    // that picture.
    auto picture = [](const char* path) { return QFileExists(path) ? marlGetTextureRef(path) : 0; };
    // The order must match the FLAG_ constants that FlagPictureOf returns, because PaintRaceFlag
    // uses them as the index into flagTextures.
    const char* flags[3] = {"data/images/flag_disqualify.tga", "data/images/flag_carproblem.tga",
                            "data/images/flag_wrongdir.tga"};
    for (int i = 0; i < 3; i++) flagTextures[i] = picture(flags[i]);
    standingsTexture = picture("data/images/standings.tga");
    raceTexture = picture("data/images/race.tga");
  }
  if (const QInfo* info = vmgr ? vmgr->GetInfo() : nullptr) {
    standingsAlpha = info->GetFloat("stats.standings_alpha_scale", 1.0f);
    int f[4] = {0, 0, 0, 0};
    qstring text;
    info->GetString("stats.flag_pos", text, "");
    // The setting replaces the default rectangle only when all four numbers can be read and the
    // width is not 0; "10 20 64" changes nothing.
    if (text.cstr() && std::sscanf(text.cstr(), "%d %d %d %d", &f[0], &f[1], &f[2], &f[3]) == 4 && f[2] != 0)
      flagRect = QRect{f[0], f[1], f[2], f[3]};
  }
  qstring path = "data/fonts/";
  path += vmgr && vmgr->GetDefaultFont() ? vmgr->GetDefaultFont() : "din14";
  font = new QFont(path.cstr());
  // Without its font the overlay paints its boxes and no text.
  if (!font->Create()) {
    qwarn("VRaceView: can't open the overlay font (%s)", path.cstr());
    delete font;
    font = nullptr;
  } else {
    font->SetScale(ScaleToScreenWidth(0.7f), ScaleToScreenY(0.7f));
  }
}

VRaceView::~VRaceView() {
  if (g_current == this) g_current = nullptr;
  delete font;
  // Once the graphics library is gone there is no texture manager to release to, and the releases
  // are skipped.
  DGlobal* g = marlPeekDGlobal();
  DTextureManager* m = g ? g->GetTextureManager() : nullptr;
  for (int t : flagTextures)
    if (t && m) m->Release(t);
  if (standingsTexture && m) m->Release(standingsTexture);
  if (raceTexture && m) m->Release(raceTexture);
}

// The gravest flag wins: a disqualified car that also drives the wrong way shows only the
// disqualification. The wrong-direction flag needs the race's setting as well.
int VRaceView::FlagPictureOf(uint32_t carRaceFlags, uint32_t raceFlags) {
  if (carRaceFlags & VSceneCar::RACE_FLAG_DISQUALIFIED) return FLAG_DISQUALIFY;
  if (carRaceFlags & VSceneCar::RACE_FLAG_CAR_PROBLEM) return FLAG_CAR_PROBLEM;
  if ((carRaceFlags & kRaceFlagWrongDirection) && (raceFlags & VRace::FLAG_SHOW_WRONG_DIRECTION))
    return FLAG_WRONG_DIRECTION;
  return NO_FLAG;
}

bool VRaceView::PaintPicture(int texture, const QRect& r, float a) {
  return PaintPicture(texture, r, a, Part());
}

// Paints the given part of a texture into a virtual-screen rectangle and returns whether it did;
// false means no texture or no shell to paint in. The part's edges are fractions of the image, 0
// to 1, counted from its top left.
bool VRaceView::PaintPicture(int texture, const QRect& r, float a, const Part& part) {
  DTexture* tex = texture ? marlGetTexture(texture) : nullptr;
  if (!tex || !app || !app->GetShell()) return false;
  const int h = app->GetShell()->GetHeight();
  const float x0 = ScaleToScreenX(float(r.x)), x1 = x0 + ScaleToScreenWidth(float(r.wid));
  // The rectangle's y runs down from the top but the vertices run up from the bottom. In a window
  // 600 high at scale 1, y 20 and height 24 give y0 = 580 and y1 = 556.
  const float y0 = float(h) - ScaleToScreenY(float(r.y)), y1 = y0 - ScaleToScreenY(float(r.hgt));
  const DGL& gl = DGL::Get();
  gl.Enable(GL_TEXTURE_2D);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_LIGHTING);
  gl.Color4f(1, 1, 1, a);
  tex->Select();
  // The texture's t runs up from the image's bottom row.
  const float tTop = 1 - part.top, tBottom = 1 - part.bottom;
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(part.left, tTop);
  gl.Vertex2f(x0, y0);
  gl.TexCoord2f(part.right, tTop);
  gl.Vertex2f(x1, y0);
  gl.TexCoord2f(part.right, tBottom);
  gl.Vertex2f(x1, y1);
  gl.TexCoord2f(part.left, tBottom);
  gl.Vertex2f(x0, y1);
  gl.End();
  // Texturing goes off and the colour back to white, so that plain boxes painted next are not
  // tinted or textured. Blending is left on.
  gl.Disable(GL_TEXTURE_2D);
  gl.Color4f(1, 1, 1, 1);
  return true;
}

void VRaceView::PaintRaceFlag(VRace* r) {
  const VSceneCar* car = scene ? scene->GetFocusCar() : nullptr;
  if (!car || r->GetState() != VRace::RUNNING) return;
  const int which = FlagPictureOf(car->raceFlags, r->GetFlags());
  const VTime* time = vmgr ? vmgr->GetTime() : nullptr;
  // Tied to the simulation time, so the blinking stands still whenever that time does.
  if (which == NO_FLAG || !FlagBlinkShown(time ? time->GetSimTime() : 0)) return;
  paintedFlag = PaintPicture(flagTextures[which], flagRect, 1);
}

// The standings picture centred across, its middle `lower` below the
// screen's.
void VRaceView::PaintStandingsPicture(int width, int height, int lower) {
  // For 703 x 500 lowered by 21 this gives x = 48 and y = 50 + 21 = 71.
  const QRect rect{(kVirtualW - width) / 2, (kVirtualH - height) / 2 + lower, width, height};
  // PaintPicture stands first in the condition so that it runs even when a picture was painted
  // before in this frame.
  paintedStandings = PaintPicture(standingsTexture, rect, standingsAlpha) || paintedStandings;
}

void VRaceView::SetCurrent(VRaceView* v) {
  g_current = v;
}

VRaceView* VRaceView::GetCurrent() {
  return g_current;
}

// Sets only these two hooks and leaves the others in h as they are. With no current view both do
// nothing.
void VRaceView::FillRaceHooks(VRaceHooks* h) {
  h->paintOverlay = [](VRace*) {
    if (g_current) g_current->PaintStart();
  };
  h->fillResults = [](VRace*) {
    if (g_current) g_current->UpdateResults();
  };
}

// The race given at construction goes before the manager's. The result can be null, so callers
// test it.
VRace* VRaceView::Race() const {
  return race ? race : vmgr ? vmgr->GetRace() : nullptr;
}

QCanvas* VRaceView::Canvas() const {
  if (!app) return nullptr;
  if (app->GetBC()) return app->GetBC()->GetCanvas();
  return app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

int VRaceView::GetSimNumber(const char* name) {
  if (!name) return 0;
  // The two-digit numbers come first because "_1" is also found inside "_12": "sim_12" must give
  // 12 and not 1. A name without such a mark gives 0.
  for (int n : {10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    char key[8];
    std::snprintf(key, sizeof(key), "_%d", n);
    if (std::strstr(name, key)) return n;
  }
  return 0;
}

// The caller's buffer must hold 32 characters. Tenths are cut, not rounded, and the hours are set
// off by a point: 65980 gives "1:05.9" and 3725450 gives "1.02:05.4".
void VRaceView::FormatRaceTime(int ms, char* out) {
  const int tenths = (ms / 100) % 10, s = (ms / 1000) % 60, m = (ms / 60000) % 60, h = ms / 3600000;
  if (ms >= 3600000)
    std::snprintf(out, 32, "%d.%02d:%02d.%d", h, m, s, tenths);
  else if (ms >= 60000)
    std::snprintf(out, 32, "%d:%02d.%d", m, s, tenths);
  else
    std::snprintf(out, 32, "%d.%d", s, tenths);
}

// Refills the table of the present session type from scene and timing. The ranking mode is read
// from the settings at each call, so a changed setting takes effect at the next fill. Without a
// race it fills the race table with a race time of 0.
void VRaceView::UpdateResults() {
  VRace* r = Race();
  const int type = r ? r->GetSessionType() : VRace::SESSION_RACE;
  VResultsTable* t = GetResults(type);
  t->SetMode(Setting(type == VRace::SESSION_QUALIFY ? "race.qualify_ranking" : "race.ranking", 0));
  t->Fill(scene, timing, r ? r->GetRaceTime() : 0, GridOf);
}

// Takes screen pixels, not virtual units. While deferTexts is set the text is only queued, and as
// callers reuse their buffers at once, the queue entry must keep its own copy.
void VRaceView::Text(const char* text, int x, int y, bool dark) {
  QCanvas* cv = Canvas();
  if (!cv || !font || !text || !*text) return;
  if (deferTexts) {
    pendingTexts.push_back(PendingText{text, x, y, dark});
    return;
  }
  cv->SetFont(font);
  if (dark)
    cv->SetColor(0, 0, 0, 255);
  else
    cv->SetColor(255, 255, 255, 255);
  cv->Text(text, x, y);
}

void VRaceView::FlushTexts() {
  // Cleared first: the system font branch calls Text, which would otherwise append to the very
  // list being walked.
  deferTexts = false;
  QCanvas* cv = Canvas();
  DTexFont* tf = font ? font->GetTexFont() : nullptr;
  if (cv && font && (!tf || cv->IsX())) {
    // A system font: the canvas paints each text.
    for (const PendingText& t : pendingTexts) Text(t.text.c_str(), t.x, t.y, t.dark);
  } else if (cv && tf && !pendingTexts.empty()) {
    // Where the canvas would put them (QCanvas::Text), white ones first and
    // then black ones, each colour one texture mode; the texts lie in
    // boxes of their own, so their order does not show.
    cv->Select();
    // The canvas counts y from the top and the texture font from the bottom, so each text's y is
    // subtracted from this height.
    const int top = cv->GetHeight() - cv->GetOffsetY() - font->GetAscent();
    const DTexFontPage page;
    for (const bool dark : {false, true})
      for (const PendingText& t : pendingTexts) {
        if (t.dark != dark) continue;
        tf->color = dark ? QColor(0, 0, 0, 255) : QColor(255, 255, 255, 255);
        tf->Paint(t.text.c_str(), float(t.x + cv->GetOffsetX()), float(top - t.y));
      }
  }
  // Emptied even when there was no canvas or font to paint with, so that texts do not pile up from
  // frame to frame.
  pendingTexts.clear();
}

// Paints one box with its text, given in virtual units. A positive inset aligns the text right,
// that far from the right edge; zero or a negative one aligns it left. So x 458, width 150 and
// inset 8 end the text at 600, and x 208 with inset -8 starts it at 216. A position other than -1
// counts from 0 and puts a square with position + 1 at the left end.
void VRaceView::PaintLabel(const QRect& r, int kind, const char* text, int inset, int position) {
  QCanvas* cv = Canvas();
  if (!cv) return;
  int x = int(ScaleToScreenX(float(r.x))), y = int(ScaleToScreenY(float(r.y)));
  int w = int(ScaleToScreenWidth(float(r.wid))), h = int(ScaleToScreenY(float(r.hgt)));
  const int lift = int(ScaleToScreenY(2));
  const int textHeight = font ? font->GetHeight() : 0;
  // Grows to the rectangle, in pixels, around all labels since PaintStart emptied it; a width of 0
  // means none yet. It is taken before the position square shifts x, so the square is included.
  if (labelBounds.wid <= 0) {
    labelBounds = QRect(x, y, w, h);
  } else {
    // The right and bottom edges must be worked out before x and y are moved, since they depend on
    // the old values.
    const int x1 = std::max(labelBounds.x + labelBounds.wid, x + w),
              y1 = std::max(labelBounds.y + labelBounds.hgt, y + h);
    labelBounds.x = std::min(labelBounds.x, x);
    labelBounds.y = std::min(labelBounds.y, y);
    labelBounds.wid = x1 - labelBounds.x;
    labelBounds.hgt = y1 - labelBounds.y;
  }
  cv->SetBlending(true);
  if (position != -1) {
    cv->SetColor(kPositionBox.r, kPositionBox.g, kPositionBox.b, kPositionBox.a);
    cv->Rectfill(x, y, h, h);
    char number[16];
    std::snprintf(number, sizeof(number), "%d", position + 1);
    const int nw = font ? int(font->GetWidth(number)) : 0;
    Text(number, x + (h - nw) / 2, y + h - lift - textHeight, false);
    // The square takes its width out of the label, so the box and its text move right while the
    // right edge stays in place.
    x += h;
    w -= h;
  }
  const Rgba& c = kBox[kind >= 0 && kind <= RED ? kind : 0];
  cv->SetColor(c.r, c.g, c.b, c.a);
  cv->Rectfill(x, y, w, h);
  if (!text || !*text) return;
  const int tw = font ? int(font->GetWidth(text)) : 0;
  const int tx = inset > 0 ? x + w - int(ScaleToScreenWidth(float(inset))) - tw
                           : x + int(ScaleToScreenWidth(float(-inset)));
  Text(text, tx, y + h - lift - textHeight, kind == WHITE || kind == ORANGE);
}

// Reports a car without a driver and returns null. The callers differ on it: the crossing views
// stop painting, while the results table leaves out that row and goes on.
const char* VRaceView::Driver(const VSceneCar* car, int index) const {
  const char* d = car ? VLapTiming::CarDriver(car) : nullptr;
  if (!d) qerr("No driver associated with car %d", index);
  return d;
}

void VRaceView::PaintStart() {
  labelBounds = QRect();
  VRace* r = Race();
  if (!r || !scene) return;
  QCanvas* cv = Canvas();
  if (cv) {
    cv->Set2D();
    cv->SetBlending(true);
  }
  paintedFlag = paintedStandings = paintedFinishFlag = false;
  if (r->GetState() == VRace::FINISH_FLAG) {
    // The picture lands at x = (800 - 150) / 2 = 325 and y = 300 - 225 - 65 = 10.
    const QRect quad{(kVirtualW - kFinishQuadW) / 2, kVirtualH / 2 - kFinishQuadLift - kFinishQuadH / 2,
                     kFinishQuadW, kFinishQuadH};
    const Part flag{kFinishFlagX / kRacePictureW, kFinishFlagY / kRacePictureH,
                    (kFinishFlagX + kFinishFlagW) / kRacePictureW,
                    (kFinishFlagY + kFinishFlagH) / kRacePictureH};
    paintedFinishFlag = PaintPicture(raceTexture, quad, 1, flag);
  }
  PaintRaceFlag(r);
  const int view = r->GetRaceView();
  // The table is live only in these two states. After the finish it must stay as the fillResults
  // hook left it, since a later refill would count time and distance driven during the cool-down.
  if (view == 4 && (r->GetState() == VRace::RUNNING || r->GetState() == VRace::START_SCENE)) UpdateResults();
  // Hides the views only: the flag pictures are already painted and the results already refreshed.
  if (r->GetFlags() & VRace::FLAG_NO_RACE_VIEW) return;
  // From here to FlushTexts the labels' texts are queued, so the boxes go out without a change to
  // the font between them. Every path after this line has to reach the flush.
  deferTexts = true;
  switch (view) {
    case 1:
      PaintCrossing();
      break;
    case 2:
      PaintSplits();
      break;
    case 3:
      PaintCrossingList();
      break;
    case 4:
      PaintResults();
      break;
    case 5:
      PaintSimList();
      break;
    case 6:
      PaintCarTimes();
      break;
    default:
      break;
  }
  FlushTexts();
}

// Shows the first two cars of the crossing order in rows at y 520 and 546: the first with the lap
// number, the second with its gap.
void VRaceView::PaintCrossing() {
  VRace* r = Race();
  if (!r || !standings) return;
  for (int i = 0; i < 2 && i < standings->GetCrossingCount(); i++) {
    const int c = standings->GetCrossingCar(i);
    const char* driver = Driver(scene->GetCar(c), c);
    if (!driver) return;
    const int y = 520 + 26 * i;
    char text[64];
    std::snprintf(text, sizeof(text), "%d", i + 1);
    PaintLabel(QRect{192, y, 16, 24}, RED, text, -4, -1);
    PaintLabel(QRect{208, y, 250, 24}, WHITE, driver, -8, -1);
    if (i == 0)
      std::snprintf(text, sizeof(text), "Lap %d", r->GetLaps() - r->GetLapsToGo() + 1);
    else
      FormatTime(standings->GetCrossingGap(i), text, 0);
    PaintLabel(QRect{458, y, 150, 24}, BLACK, text, 8, -1);
  }
}

// A car that has driven every lap shows the last one, not one beyond.
int VRaceView::HeaderLap(int currentLap, int laps) {
  // For 5 laps, a current lap of 3 shows 4, and both 4 and 5 show 5. With laps at 0 or
  // NO_LAP_LIMIT nothing is capped.
  const int lap = currentLap + 1;
  return laps > 0 && laps != VRace::NO_LAP_LIMIT && lap > laps ? laps : lap;
}

// Paints two rows, the lap and the driver, and returns true only if there is a focus car, a race
// and a timing. PaintCarTimes and PaintSplits rely on that and use the car and timing afterwards
// without testing them.
bool VRaceView::PaintCarHeader(int x, int y, int width) {
  VRace* r = Race();
  const VSceneCar* car = scene->GetFocusCar();
  if (!car || !r || !timing) return false;
  char text[128];
  const int lap = HeaderLap(timing->GetCurrentLap(car), r->GetLaps());
  if (r->GetLaps() && r->GetLaps() != VRace::NO_LAP_LIMIT)
    std::snprintf(text, sizeof(text), "Lap %d/%d - %s", lap, r->GetLaps(),
                  VRace::SessionTypeName(r->GetSessionType()));
  else
    std::snprintf(text, sizeof(text), "Lap %d - %s", lap, VRace::SessionTypeName(r->GetSessionType()));
  PaintLabel(QRect{x, y, width, ROW}, ORANGE, text, -6, -1);
  const char* driver = VLapTiming::CarDriver(car);
  const int position = standings ? standings->GetPosition(car->sceneIndex) : -1;
  PaintLabel(QRect{x, y + ROW, width, ROW}, WHITE, driver ? driver : "<no driver>", -6, position);
  return true;
}

void VRaceView::PaintCarTimes() {
  const int x = 20, w = 180;
  int y = 20;
  if (!PaintCarHeader(x, y, w)) return;
  const VSceneCar* car = scene->GetFocusCar();
  char text[64];
  FormatRaceTime(timing->GetCurrentLapTime(car), text);
  PaintLabel(QRect{x, y + 2 * ROW, w, ROW}, BLACK, text, 20, -1);
  // Past the two header rows and the time row, plus a quarter row of space.
  y += 3 * ROW + ROW / 4;
  const int position = standings ? standings->GetPosition(car->sceneIndex) : -1;
  // A car that is not in the standings has no neighbours to compare with.
  if (position < 0) return;
  const VSceneCar* ahead = position > 0 ? scene->GetCar(standings->GetStanding(position - 1)) : nullptr;
  const char* aheadDriver = ahead ? VLapTiming::CarDriver(ahead) : nullptr;
  const int gapAhead = ahead ? timing->GetGapAhead(car, ahead) : 0;
  if (aheadDriver && gapAhead > 0) {
    const std::string name = std::string("\x80 ") + aheadDriver;
    PaintLabel(QRect{x, y, w, ROW}, WHITE, name.c_str(), -6, -1);
    FormatTime(gapAhead, text, FT_NEGATIVE);
    PaintLabel(QRect{x, y + ROW, w, ROW}, GREY, text, 20, -1);
    // Moves on only when the car ahead was painted; otherwise the car behind takes its place and
    // leaves no hole.
    y += 2 * ROW;
  }
  const VSceneCar* behind = scene->GetCar(standings->GetStanding(position + 1));
  const char* behindDriver = behind ? VLapTiming::CarDriver(behind) : nullptr;
  const int gapBehind = behind ? timing->GetGapBehind(car, behind) : 0;
  if (behindDriver && gapBehind >= 1) {
    const std::string name = std::string("\x81 ") + behindDriver;
    PaintLabel(QRect{x, y, w, ROW}, WHITE, name.c_str(), -6, -1);
    FormatTime(gapBehind, text, 0);
    PaintLabel(QRect{x, y + ROW, w, ROW}, GREY, text, 20, -1);
  }
}

void VRaceView::PaintSplits() {
  const int x = 30, w = 180;
  int y = 30;
  if (!standings || !PaintCarHeader(x, y, w)) return;
  const VSceneCar* car = scene->GetFocusCar();
  // The split is brought up to the present time before it is read; showUntil and speedUntil above
  // 0 then mean that the split or its speed is to be shown.
  const VStandings::Split& s = standings->UpdateSplit(Now());
  char text[64];
  const bool shown = s.showUntil > 0;
  // While a split is on show its time stands still here; otherwise the current lap time runs.
  FormatRaceTime(shown ? s.time : timing->GetCurrentLapTime(car), text);
  PaintLabel(QRect{x, y + 2 * ROW, w, ROW}, BLACK, text, 20, -1);
  y += 3 * ROW;
  if (!shown) return;
  const VTrack* track = scene->GetTrack();
  const VTimeLine* line =
      track && s.timeline < track->GetTimeLineCount() ? track->GetTimeLine(s.timeline) : nullptr;
  if (s.timeline == 0)
    std::snprintf(text, sizeof(text), "Start/finish");
  else if (line && line->name.cstr() && *line->name.cstr())
    std::snprintf(text, sizeof(text), "%s", line->name.cstr());
  else
    std::snprintf(text, sizeof(text), "Intermediate %d", s.timeline);
  PaintLabel(QRect{x, y, w, ROW}, GREY, text, -6, -1);
  y += ROW;
  if (s.speedUntil > 0) {
    // From metres per second: 50 shows as 180.0 km/h.
    std::snprintf(text, sizeof(text), "%.1f km/h", double(s.speed * 3.6f));
    PaintLabel(QRect{x, y, w, ROW}, BLACK, text, 20, -1);
  }
  // Two rows whether or not the speed was painted, so the best car's block below does not jump
  // when the speed goes away.
  y += 2 * ROW;
  const VSceneCar* best = scene->GetCar(timing->GetFastestCar());
  const char* bestDriver = best ? VLapTiming::CarDriver(best) : nullptr;
  if (!bestDriver || !s.bestTime) return;
  PaintLabel(QRect{x, y, w, ROW}, WHITE, bestDriver, -6, -1);
  FormatRaceTime(s.bestTime, text);
  PaintLabel(QRect{x, y + ROW, w, ROW}, BLACK, text, 20, -1);
  std::snprintf(text, sizeof(text), "%.1f km/h", double(s.bestSpeed * 3.6f));
  PaintLabel(QRect{x, y + 2 * ROW, w, ROW}, BLACK, text, 20, -1);
  // NO_DIFFERENCE is a marker and not a time, so it has to be ruled out before the sign is looked
  // at.
  if (s.difference != VStandings::NO_DIFFERENCE) {
    // The size and the sign go in separately: -350 is passed as 350 with FT_NEGATIVE on grey. Zero
    // counts as not faster and is painted on red.
    FormatTime(s.difference < 0 ? -s.difference : s.difference, text, s.difference < 0 ? FT_NEGATIVE : 0);
    PaintLabel(QRect{x, y + 3 * ROW, w, ROW}, s.difference < 0 ? GREY : RED, text, 20, -1);
  }
}

void VRaceView::PaintCrossingList() {
  if (!standings) return;
  PaintStandingsPicture(703, 500, 21);
  for (int i = 0; i < standings->GetCrossingCount(); i++) {
    const int c = standings->GetCrossingCar(i);
    const VSceneCar* car = scene->GetCar(c);
    const char* driver = Driver(car, c);
    if (!driver) return;
    char text[256], gap[32];
    std::snprintf(text, sizeof(text), "%d     %s (%s)", i + 1, driver, VLapTiming::CarName(car));
    // The rows lie at virtual y 185, 225, 265 and so on.
    const int y = int(ScaleToScreenY(float(600 - 415 + 40 * i)));
    Text(text, int(ScaleToScreenX(90)), y, false);
    if (i == 0)
      FormatTime(standings->GetCrossingGap(0), gap, RaceTimeFlags(standings->GetCrossingGap(0)));
    else
      FormatTime(standings->GetCrossingGap(i), gap, 0);
    const int gw = font ? int(font->GetWidth(gap)) : 0;
    // The gap's width is taken off so that the times line up at their right edge, x 630.
    Text(gap, int(ScaleToScreenX(630)) - gw, y, false);
  }
}

// Paints the table that UpdateResults filled last and does no ranking of its own. Every row sets
// all seven fields, but only those added as columns are shown, so session type, ranking mode and
// racing class decide the layout in one place.
void VRaceView::PaintResults() {
  VRace* r = Race();
  if (!r) return;
  const int type = r->GetSessionType();
  const VResultsTable* t = GetResults(type);
  PaintStandingsPicture(801, 601, 0);
  QTabler tab;
  tab.SetStartX(92);
  const int fPos = tab.AddField(Locale("results.pos"));
  const int fName = tab.AddField(Locale("results.name"));
  const int fLaps = tab.AddField(Locale("results.laps"));
  const int fDist = tab.AddField(Locale("results.distance"));
  const int fTime = tab.AddField(Locale("results.racetime"));
  const int fSpeed = tab.AddField(Locale("results.speed"));
  const int fBest = tab.AddField(Locale("results.bestlap"));
  (void)fLaps;
  const int mode = t->GetMode();
  if (type == VRace::SESSION_RACE) {
    tab.AddColumn(fPos, 50);
    tab.AddColumn(fName, 180);
    // The third column shows what the ranking went by: distance for mode 1, race time for mode 0,
    // best lap for any other.
    tab.AddColumn(mode == 1 ? fDist : mode == 0 ? fTime : fBest, 150);
    tab.AddColumn(fSpeed, 120);
    if (r->GetRacingClass() != 1) tab.AddColumn(fBest, 100);
  } else if (type == VRace::SESSION_QUALIFY) {
    tab.AddColumn(fPos, 50);
    tab.AddColumn(fName, 250);
    tab.AddColumn(mode == 1 ? fDist : fBest, 150);
  } else {
    return;
  }
  {
    // The table's own panel: from above the header to below the last row.
    QCanvas* cv = Canvas();
    // The header counts as a row. Three entries give 4 rows, a top of 98 and a bottom of 110 + 120
    // + 12 = 242 plus one text height.
    const int rows = 1 + t->GetCount();
    const int top = int(ScaleToScreenY(float(600 - 490 - 12)));
    const int bottom =
        int(ScaleToScreenY(float(600 - 490 + 40 * (rows - 1) + 12))) + (font ? font->GetHeight() : 0);
    if (cv) {
      cv->SetBlending(true);
      cv->SetColor(kResultsPanel.r, kResultsPanel.g, kResultsPanel.b, kResultsPanel.a);
      cv->Rectfill(int(ScaleToScreenX(80)), top, int(ScaleToScreenWidth(640)), bottom - top);
    }
  }
  // Paints straight to the canvas instead of through Text: the tabler holds one row of values at a
  // time, so each row must be painted before the next car's values replace it. Row 0 paints the
  // column names.
  auto paintRow = [&](int row, bool grey) {
    QCanvas* cv = Canvas();
    if (!cv || !font) return;
    cv->SetFont(font);
    if (grey)
      cv->SetColor(80, 80, 80, 255);
    else
      cv->SetColor(0, 0, 0, 255);
    const int y = int(ScaleToScreenY(float(600 - 490 + 40 * row)));
    for (int i = 0; i < tab.GetColumnCount(); i++) {
      const char* v = row == 0 ? tab.GetColumnName(i) : tab.GetColumnValue(i);
      if (v && *v) cv->Text(v, int(ScaleToScreenX(float(tab.GetColumnX(i)))), y);
    }
  };
  paintRow(0, false);
  // Used only inside the loop, so an empty table never reads it.
  const VResultsTable::Entry* winner = t->GetEntry(0);
  // Counted apart from i: a car without a driver leaves no empty line, while the cars after it
  // keep their true position numbers.
  int row = 1;
  for (int i = 0; i < t->GetCount(); i++) {
    const VResultsTable::Entry* e = t->GetEntry(i);
    const VSceneCar* car = scene->GetCar(e->carIndex);
    const char* driver = Driver(car, e->carIndex);
    if (!driver) continue;
    char text[64];
    std::snprintf(text, sizeof(text), "%d", i + 1);
    tab.SetFieldValue(fPos, text);
    tab.SetFieldValue(fName, driver);
    std::snprintf(text, sizeof(text), "%d", e->lapsDone > 0 ? e->lapsDone : 0);
    tab.SetFieldValue(fLaps, text);
    // The distance is in metres: 12345 shows as "12.345 km".
    std::snprintf(text, sizeof(text), "%d.%03d km", e->distance / 1000, e->distance % 1000);
    tab.SetFieldValue(fDist, text);
    if (i == 0)
      FormatTime(e->totalTime, text, RaceTimeFlags(e->totalTime));
    else if (e->lapsDone < winner->lapsDone)
      std::snprintf(text, sizeof(text), "-%dL", winner->lapsDone - e->lapsDone);
    else
      FormatTime(e->totalTime - winner->totalTime, text, 0);
    tab.SetFieldValue(fTime, text);
    // Whole seconds are used for the average: 5000 m in 100 s gives 180.000 km/h. Under one second
    // the speed shows as 0, which avoids a division by zero.
    const int seconds = e->totalTime / 1000;
    if (e->lapsDone <= 0)
      std::snprintf(text, sizeof(text), "---");
    else
      std::snprintf(text, sizeof(text), "%.3f km/h", seconds ? double(e->distance) * 3.6 / seconds : 0.0);
    tab.SetFieldValue(fSpeed, text);
    // A best lap of 0 means that none was set.
    if (e->bestLap)
      FormatTime(e->bestLap, text, FT_HOURS | FT_NO_HOURS);
    else
      std::snprintf(text, sizeof(text), "---");
    tab.SetFieldValue(fBest, text);
    // Cars from the network are painted in grey, the others in black.
    paintRow(row++, car && (car->flags & VSceneCar::FLAG_NETWORK));
  }
}

// Writes at most size characters, the closing zero included, and nothing at all without a buffer.
// A null driver gives "-", and "sim_3" gives "sim 3 (sim 3)", or "(simu 3)" for language 1.
void VRaceView::FormatSimLabel(const char* driver, int language, char* out, int size) {
  if (!out || size <= 0) return;
  if (!driver) {
    std::snprintf(out, size_t(size), "-");
    return;
  }
  std::string name = driver;
  for (char& ch : name)
    if (ch == '_') ch = ' ';
  // The number is looked up in the original name, because GetSimNumber needs the underscores that
  // were just replaced.
  std::snprintf(out, size_t(size), language == 1 ? "%s (simu %d)" : "%s (sim %d)", name.c_str(),
                GetSimNumber(driver));
}

void VRaceView::PaintSimList() {
  if (!standings) return;
  // The standings end at the first negative entry or after MAX_CARS.
  for (int k = 0; k < VStandings::MAX_CARS && standings->GetStanding(k) >= 0; k++) {
    const VSceneCar* car = scene->GetCar(standings->GetStanding(k));
    if (!car) break;
    char text[128];
    std::snprintf(text, sizeof(text), "%d", k + 1);
    const int y = 40 + 24 * k;
    PaintLabel(QRect{30, y, 16, 24}, RED, text, -3, -1);
    FormatSimLabel(VLapTiming::CarDriver(car), language, text, int(sizeof(text)));
    // Rows alternate between black and grey, beginning with black, and touch each other as they
    // are as high as their spacing.
    PaintLabel(QRect{46, y, 250, 24}, k % 2 ? GREY : BLACK, text, -6, -1);
  }
}
