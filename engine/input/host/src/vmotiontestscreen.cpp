/*
 * Builds and paints the panel for an E2M motion platform. Layout turns the platform's status and
 * the controller's safety bits into positioned, coloured texts without drawing, so the content can
 * be had without a canvas. Paint draws the background and frame and then those texts. Positions
 * come from the virtual screen through the scaling helpers, while rows advance by the line height
 * passed in. The data is read anew on each call, so the panel keeps no copy of the platform's
 * state.
 */
#include <engine/input/motionsafetytotext.h>
#include <engine/input/qmotionplatforme2m.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vcontrollerhost.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/input/vmotione2mcontroller.h>
#include <engine/input/vmotiontestscreen.h>
#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qfont.h>
#include <tessel/qshell.h>

#include <cstdio>
#include <cstring>

namespace {

int SX(float v) {
  return int(ScaleToScreenX(v));
}
int SW(float v) {
  return int(ScaleToScreenWidth(v));
}
int SY(float v) {
  return int(ScaleToScreenY(v));
}

// Prefers the canvas of the application's BC and falls back to the shell's; null when there is
// neither, which Paint accepts.
QCanvas* WindowCanvas() {
  if (!app) return nullptr;
  if (app->GetBC()) return app->GetBC()->GetCanvas();
  return app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

VMotionE2MController* FindE2M(VControllerEngine* engine) {
  if (!engine) return nullptr;
  for (int i = 0; i < engine->GetControllerCount(); i++) {
    VController* c = engine->GetController(i);
    if (std::strcmp(c->TypeName(), "motione2m") == 0) return static_cast<VMotionE2MController*>(c);
  }
  return nullptr;
}

}  // namespace

VMotionTestScreen::VMotionTestScreen() = default;

void VMotionTestScreen::GetRect(int& x, int& y, int& w, int& h) const {
  x = SX(50);
  y = SY(60);
  w = SW(700);
  h = SY(420);
}

std::vector<VMotionTestScreen::Item> VMotionTestScreen::Layout(int lh) const {
  std::vector<Item> items;
  auto add = [&items](std::string text, int x, int y, int r, int g, int b, int a) {
    Item it;
    it.text = std::move(text);
    it.x = x, it.y = y, it.r = r, it.g = g, it.b = b, it.a = a;
    items.push_back(it);
  };
  int rx, ry, rw, rh;
  GetRect(rx, ry, rw, rh);
  const int x = rx + SW(4);
  int y = ry + SY(4);
  // The right column starts three fifths of the panel's width in: 420 pixels for a width of 700.
  // Multiplying before dividing keeps the whole-number result from losing more than the final
  // fraction.
  const int x2 = x + rw * 3 / 5;
  VControllerEngine* e = engine ? engine : GetManagerControllerEngine(vmgr);
  VMotionE2MController* c = FindE2M(e);
  QMotionPlatformE2M* p = c ? c->GetPlatform() : nullptr;
  std::string title = "Motion platform testing";
  if (p && p->IsHeaveTestRunning()) title += " - HEAVE TEST";
  add(title, x, y, 0, 0, 0, 255);
  y += 2 * lh;
  // Without a platform the list ends after the title and this message, so the code below may use
  // both p and c.
  if (!p) {
    add("** No E2M motion connected or found (Moog not supported for this screen) **", x, y, 128, 0, 0, 255);
    return items;
  }
  add("Interlocks - RAW incoming bits", x, y, 128, 0, 0, 255);
  add("Interlocks - Contextual", x2, y, 128, 0, 0, 255);
  y += lh;
  const uint32_t raw = uint32_t(p->GetStatus().interlock);
  const uint32_t safety = uint32_t(c->GetSafety());
  const int language = e && e->GetHost() ? e->GetHost()->GetLanguage() : 0;
  char text[64];
  for (int i = 0; i < 32; i++) {
    const uint32_t mask = 1u << i;
    // The 32 bits fill two columns of 16: bit 19 lands in row 3 of the second column.
    const int row = y + (i % 16) * lh;
    const int offset = (i / 16) * SW(150);
    const bool on = (raw & mask) != 0;
    std::snprintf(text, sizeof text, "Interlock bit %d: %s", i, on ? "ON" : "---");
    add(text, x + offset, row, 0, 0, 0, on ? 255 : 64);
    qstring meaning;
    // One bit is passed at a time, so the text is the meaning of that bit alone.
    MotionSafetyToText(int(mask), meaning, language);
    const char* m = meaning.cstr();
    // The right half is lit by the controller's safety value and the left half by the raw bits, so
    // the two may differ for the same bit.
    add(std::string("- ") + (m && *m ? m : "-- undefined --"), x2 + offset, row, 0, 0, 0,
        (safety & mask) ? 255 : 64);
  }
  // Sixteen rows of bits and one empty line.
  y += 17 * lh;
  add("Pedalbox", x, y, 128, 0, 0, 255);
  y += lh;
  const int vx = x + SW(80);
  // Writes a label with its value and moves y down a line. The texts are copied into the items, so
  // the one buffer can be reused for the next row.
  auto row = [&](const char* label, const char* value) {
    add(label, x, y, 0, 0, 0, 255);
    add(value, vx, y, 0, 0, 0, 255);
    y += lh;
  };
  std::snprintf(text, sizeof text, "%.3f", double(p->GetStatus().throttle));
  row("Throttle", text);
  std::snprintf(text, sizeof text, "%.3f", double(p->GetStatus().brake));
  row("Brakes", text);
  row("Clutch", "N/A");
  std::snprintf(text, sizeof text, "%d", p->GetButton(0));
  row("Shift down", text);
  std::snprintf(text, sizeof text, "%d", p->GetButton(1));
  row("Shift up", text);
  return items;
}

void VMotionTestScreen::Paint() {
  QFont* font = vmgr ? static_cast<QFont*>(vmgr->GetSlot(VManager::SLOT_FONT_DEFAULT).object) : nullptr;
  Paint(WindowCanvas(), font);
}

void VMotionTestScreen::Paint(QCanvas* cv, QFont* font) {
  // Both flags must be set; CREATED is set from the start, so in practice VISIBLE decides.
  if ((flags & (CREATED | VISIBLE)) != (CREATED | VISIBLE) || !cv) return;
  cv->Set2D();
  // With 16-pixel lines the full layout just fits the 420-pixel panel: a margin of 4 plus 26 lines
  // of 16. Another row in Layout needs a taller rectangle in GetRect.
  const int lh = SY(16);
  int x, y, w, h;
  GetRect(x, y, w, h);
  // Blending must be on for the alpha values to count: the see-through background and the dimmed
  // text of bits that are off (64 against 255).
  cv->SetBlending(true);
  cv->SetColor(255, 255, 255, 220);
  cv->Rectfill(x, y, w, h);
  cv->SetColor(255, 255, 255, 100);
  cv->Rectangle(x, y, w, h);
  // Without a font the background and frame are still drawn.
  if (!font) return;
  cv->SetFont(font);
  for (const Item& it : Layout(lh)) {
    cv->SetColor(it.r, it.g, it.b, it.a);
    cv->Text(it.text.c_str(), it.x, it.y);
  }
}
