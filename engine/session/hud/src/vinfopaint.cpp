/*
 * Shows a short message on the screen for a limited time. SetText stores the text with a time
 * stamp, and Paint first drops it if its time is over, then draws it with a shadow. Position, font
 * and duration come from the settings, with defaults when there are none. ShowLoadingScreen uses
 * the same text on top of the loading picture.
 */
#include <engine/session/vinfopaint.h>
#include <engine/session/vpaintstate.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/session/vsplash.h>
#include <engine/session/vtime.h>

#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qfont.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>

namespace {

constexpr int kDefaultY = 130;  // virtual-screen units

// Without a manager or clock the time stays 0, so a message then does not expire.
int Now() {
  return vmgr && vmgr->GetTime() ? vmgr->GetTime()->GetRealTime() : 0;
}

QCanvas* Canvas() {
  if (!app) return nullptr;
  if (app->GetBC()) return app->GetBC()->GetCanvas();
  return app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

}  // namespace

VInfoPaint::VInfoPaint() {
  QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  qstring fontName = "realvirtue40";
  float scale = 1.0f;
  if (info) {
    // At most an hour: the end of the message stays within the clock's range.
    displayTime = info->GetIntInRange("stats.info_time", 0, 3600 * 1000, 3000);
    int r[4] = {0, 0, 0, 0};
    info->GetInts("stats.info_pos", 4, r, 0);
    pos = QRect{r[0], r[1], r[2], r[3]};
    fontName = info->GetStringDirect("stats.font", "realvirtue40");
    scale = info->GetFloat("stats.font_scale_x", 1.0f);
  }
  // A y of 0 counts as not configured.
  if (pos.y == 0) pos.y = kDefaultY;
  qstring path = "data/fonts/";
  path += fontName;
  font = new QFont(path.cstr());
  // A missing font is content, not a reason to end the program: the
  // message is then not painted.
  if (!font->Create()) {
    qerr("VInfoPaint(); can't open font (%s)", path.cstr());
    delete font;
    font = nullptr;
    return;
  }
  font->SetScale(ScaleToScreenWidth(1) * scale, ScaleToScreenY(1) * scale);
}

VInfoPaint::~VInfoPaint() {
  delete font;
}

void VInfoPaint::SetText(const char* t) {
  text = t ? t : "";
  stamp = Now();
}

void VInfoPaint::ClearText() {
  text = "";
  stamp = Now();
}

void VInfoPaint::Expire() {
  const int now = Now();
  // Stamped at 1000 with a display time of 3000, the text is still there at 4000 and gone at 4001.
  if (!text.IsEmpty() && now > stamp + displayTime) {
    text = "";
    stamp = now;
  }
}

int VInfoPaint::GetTextX(const char* t) const {
  int x = int(ScaleToScreenX(float(pos.x)));
  // An x of 0 means centred on virtual x 400: at scale 1, a text 200 wide starts at 300.
  if (x == 0 && font) x = int(ScaleToScreenX(400)) - int(font->GetWidth(t)) / 2;
  return x;
}

void VInfoPaint::PaintText(int y, const char* t) {
  // -1 selects the configured height; other values are taken as screen units already.
  if (y == -1) y = int(ScaleToScreenY(float(pos.y)));
  QCanvas* cv = Canvas();
  if (!cv || !font || !t || !t[0]) return;
  const int x = GetTextX(t);
  cv->SetFont(font);
  cv->SetColor(0, 0, 0, 255);
  // The black copy goes first so that the white text lies over its own shadow.
  cv->Text(t, x + int(ScaleToScreenX(2)), y + int(ScaleToScreenY(2)));
  cv->SetColor(255, 255, 255, 255);
  cv->Text(t, x, y);
}

void VInfoPaint::Paint(int y) {
  const VPaintState paintState(VPaintState::ManagerPipe());
  Expire();
  PaintText(y, text.cstr());
}

bool VInfoPaint::ShowLoadingScreen() {
  // No buffer swap here, so the text can be added before the picture is shown; swapping is left to
  // the caller.
  const bool shown = ShowImage(GetLoadingImageName(), false, 0);
  if (QCanvas* cv = Canvas()) cv->Set2D();
  Paint(int(ScaleToScreenY(270)));
  return shown;
}
