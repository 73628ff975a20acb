/*
 * Draws a graph of one curve and lets the mouse and keyboard edit its points. SelectCurve sets the
 * current curve, usually one of the slots that AddGhostCurve fills, and painting and events do
 * nothing without it. CurveToScreen and ScreenToCurve are each other's inverse, so what is painted
 * and what the mouse hits agree at every zoom. Motion highlights a point, a press grabs it or adds
 * a new one, further motion drags it, and release lets go, or removes the point if it was left
 * outside the graph. Saving can move a curve to another file, which it then belongs to.
 */
#include <engine/track/pcurved.h>

#include <marl/dgl.h>
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qcomm.h>
#include <tessel/qcurve.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int kKeySpace = 32;
constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;
// Letter keys are compared as upper-case codes with the modifiers or-ed on, so plain S, Ctrl-S and
// Ctrl-Shift-S are three different cases in HandleKey.
constexpr int kKeyL = 'L';
constexpr int kKeyS = 'S';
constexpr int kKeyZ = 'Z';

// A span to divide by: a zero, inverted or non-finite one counts as 1, so
// that a curve file with a collapsed range still paints and edits.
float SafeSpan(float span) {
  // The isfinite test is there for infinity, which would pass the comparison; a NaN fails both. A
  // range of 5 to 5 has span 0 and is divided by 1.
  return std::isfinite(span) && span > 0 ? span : 1.0f;
}

// Prefers the canvas of GetBC() over the shell's. Null means there is nothing to draw on yet, and
// Paint then returns at once.
QCanvas* AppCanvas() {
  if (!app) return nullptr;
  if (app->GetBC()) return app->GetBC()->GetCanvas();
  return app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

}  // namespace

// The delegated call gives a 720 by 520 graph, which stays when there is no app or its window has
// no area.
PCurved::PCurved() : PCurved(800, 600) {
  if (app && app->GetWindowRect().wid > 0 && app->GetWindowRect().hgt > 0) {
    width = app->GetWindowRect().wid - 80;
    height = app->GetWindowRect().hgt - 80;
  }
}

PCurved::PCurved(int windowWidth, int windowHeight) : width(windowWidth - 80), height(windowHeight - 80) {
  // ScreenToCurve divides by both sizes, so a window of 80 pixels or less must still leave a graph
  // of at least 1 pixel.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
}

PCurved::~PCurved() = default;

// Takes the first empty slot. The same curve added twice takes two slots, and FindCurve then
// reports the lower one.
bool PCurved::AddGhostCurve(QCurve* curve) {
  for (int i = 0; i < MAX_CURVES; i++) {
    if (curves[i]) continue;
    curves[i] = curve;
    curveCount++;
    return true;
  }
  qwarn("PCurved:AddGhostCurve(); out of space (max %d curves)", MAX_CURVES);
  return false;
}

// The point indexes belong to the old curve, so they are cleared with the switch. A curve that is
// in no slot can still be shown and edited; its index is -1, which turns the Left and Right keys
// off.
void PCurved::SelectCurve(QCurve* curve) {
  current = curve;
  currentIndex = FindCurve(curve);
  highlighted = dragged = -1;
  draggedOutside = false;
}

int PCurved::FindCurve(QCurve* curve) const {
  // Empty slots hold null, so a search for null would otherwise find one of them.
  if (!curve) return -1;
  for (int i = 0; i < MAX_CURVES; i++)
    if (curves[i] == curve) return i;
  return -1;
}

void PCurved::Print(const char* fmt, ...) {
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  // Longer text is cut to 1023 characters plus the terminator.
  std::vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  if (output) output->OutLine(buf);
}

// Top of the visible value range. With a range of 10 to 60 and zoom 5 the graph shows 10 to 20; a
// zero, negative or non-finite zoom counts as 1.
float PCurved::GetZoomedYMax() const {
  if (!current) return 1;
  const float z = zoom > 0 && std::isfinite(zoom) ? zoom : 1.0f;
  // The span shrinks by the zoom from ymin up (ymax / zoom when ymin is 0).
  return current->GetYMin() + (current->GetYMax() - current->GetYMin()) / z;
}

// The y axis is flipped: ymin lands on the bottom edge and the zoomed maximum on the top edge, so
// larger values go above the panel. With width 720 and an x range of 0 to 24, x = 6 lands 180
// pixels right of the left edge.
void PCurved::CurveToScreen(float x, float y, float* sx, float* sy) const {
  if (!current) {
    *sx = x;
    *sy = y;
    return;
  }
  const float xmin = current->GetXMin(), ymin = current->GetYMin();
  *sx = (x - xmin) * float(width) / SafeSpan(current->GetXMax() - xmin) + float(left);
  *sy = float(height + top) - (y - ymin) * float(height) / SafeSpan(GetZoomedYMax() - ymin);
}

// Must stay the inverse of CurveToScreen, with the same SafeSpan and zoomed maximum, or a dragged
// point would drift away from the mouse. With height 520 and a visible range of 0 to 1, a press
// 130 pixels below the top gives 0.75.
void PCurved::ScreenToCurve(float sx, float sy, float* x, float* y) const {
  if (!current) {
    *x = sx;
    *y = sy;
    return;
  }
  const float xmin = current->GetXMin(), ymin = current->GetYMin();
  *x = xmin + (sx - float(left)) * SafeSpan(current->GetXMax() - xmin) / float(width);
  *y = (float(height) - (sy - float(top))) * SafeSpan(GetZoomedYMax() - ymin) / float(height) + ymin;
}

bool PCurved::IsInside(float sx, float sy) const {
  // Both bounds: a press beside the graph would add a point outside the
  // curve's x range.
  return sy >= float(top) && sy < float(top + height) && sx >= float(left) && sx < float(left + width);
}

void PCurved::Paint() {
  Paint(AppCanvas());
}

void PCurved::Paint(QCanvas* cv) {
  if (!current || !cv) return;
  cv->Select();
  cv->Set2D();
  // Texturing and lighting stay off after painting; only line smoothing and blending are switched
  // back at the end.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);

  // Panel.
  cv->SetBlending(true);
  // The fill turns fully transparent during a drag as well, so the scene behind shows the effect
  // of the edit. The frame and texts stay visible.
  cv->SetColor(255, 255, 255, (flags & OPAQUE) && dragged < 0 ? 240 : 0);
  cv->Rectfill(left, top, width, height);
  cv->SetColor(0, 0, 0, 200);
  cv->Rectangle(left, top, width, height);

  // Texts.
  char buf[512];
  const int tx = left + 50;
  cv->SetColor(0, 0, 0, 255);
  cv->Text("TIME-OF-DAY Editor", tx, top + 5);
  cv->Text(
      "ESC to exit, ^S to save one (Ctrl-Shift-S to save all), ^L to reload, N for numeric entry, SPACE to "
      "toggle transparency, Left/Right to select curve, [] to move time, Shift-[] to move time fast",
      tx, top + 29);
  std::snprintf(buf, sizeof(buf), "Z to toggle zoom vertically (current zoom: %g)", double(zoom));
  cv->Text(buf, tx, top + 53);
  std::snprintf(buf, sizeof(buf), "Curve: %s [%d out of %d curves]", current->GetFileName().cstr(),
                currentIndex + 1, curveCount);
  cv->Text(buf, tx, top + 77);
  std::snprintf(buf, sizeof(buf), "X-axis: %s", current->GetXName().cstr());
  cv->Text(buf, tx, top + 93);
  std::snprintf(buf, sizeof(buf), "Y-axis: %s", current->GetYName().cstr());
  cv->Text(buf, tx, top + 109);
  std::snprintf(buf, sizeof(buf), "X-range: %g - %g", double(current->GetXMin()), double(current->GetXMax()));
  cv->Text(buf, tx, top + 125);
  std::snprintf(buf, sizeof(buf), "Y-range: %g - %g", double(current->GetYMin()), double(GetZoomedYMax()));
  cv->Text(buf, tx, top + 141);
  std::snprintf(buf, sizeof(buf), "Points: %d", current->GetCount());
  cv->Text(buf, tx, top + 157);
  if (highlighted >= 0 && highlighted < current->GetCount()) {
    const QCurvePoint* p = current->GetPoint(highlighted);
    std::snprintf(buf, sizeof(buf), "Current point: ( %.4f , %.4f )\n", double(p->x), double(p->y));
  } else {
    std::snprintf(buf, sizeof(buf), "Current point: ---");
  }
  cv->Text(buf, tx, top + 173);

  // Lines: smoothed and blended.
  glEnable(GL_LINE_SMOOTH);
  cv->SetBlending(true);
  cv->SetLineStipple(0xF0F0, 1);
  for (int i = 0; i < 24; i++) {
    // Multiplying before dividing keeps the rounding from adding up: at width 730 column 23 lies
    // at 699, while 23 steps of 730 / 24 = 30 would reach only 690. The labels span the full
    // width, which fits an x range of 0 to 24.
    const int x = left + i * width / 24;
    if (i > 0) {
      cv->SetColor(128, 128, 128, i % 6 == 0 ? 150 : 50);
      cv->Line(x, top, x, top + height - 1);
    }
    std::snprintf(buf, sizeof(buf), "%02d:00", i);
    cv->SetColor(0, 0, 0, 255);
    cv->Text(buf, x, top + height - 15);
  }
  cv->LineStippleOff();

  // Time marker.
  const float xspan = SafeSpan(current->GetXMax() - current->GetXMin());
  const int mx = left + int((currentHour - current->GetXMin()) / xspan * float(width));
  cv->SetColor(128, 256, 128, 150);
  cv->Line(mx, top, mx, top + height - 1);

  // Value grid.
  const float ymin = current->GetYMin(), ytop = GetZoomedYMax();
  // Labels run from the visible maximum at the top (i = 0) down to ymin (i = 10); for a range of 0
  // to 10, row 3 reads 7.000. Row 0 gets no line because the frame is already there.
  for (int i = 0; i <= 10; i++) {
    const int y = top + i * height / 10;
    if (i > 0) {
      cv->SetLineStipple(0xF0F0, 1);
      cv->SetColor(128, 128, 128, 50);
      cv->Line(left, y, left + width - 1, y);
      cv->LineStippleOff();
    }
    std::snprintf(buf, sizeof(buf), "%.3f", double(ymin + (ytop - ymin) * float(10 - i) / 10));
    cv->SetColor(0, 0, 0, 255);
    cv->Text(buf, left + 3, y + 3);
  }

  // The curve through its visible points.
  cv->SetColor(200, 0, 0, 255);
  // No line leads to the first visible point. An excluded point is skipped, so its neighbours are
  // joined directly and the graph already looks as it will after the point is removed.
  bool have = false;
  float px = 0, py = 0;
  for (int i = 0; i < current->GetCount(); i++) {
    const QCurvePoint* p = current->GetPoint(i);
    if (p->flags & QCurvePoint::EXCLUDED) continue;
    float sx, sy;
    CurveToScreen(p->x, p->y, &sx, &sy);
    if (have) cv->Line(int(px), int(py), int(sx), int(sy));
    px = sx;
    py = sy;
    have = true;
  }
  // The points.
  for (int i = 0; i < current->GetCount(); i++) {
    const QCurvePoint* p = current->GetPoint(i);
    if (p->flags & QCurvePoint::EXCLUDED) continue;
    float sx, sy;
    CurveToScreen(p->x, p->y, &sx, &sy);
    // A grabbed point is highlighted too, so the dragged test has to come first.
    if (i == dragged)
      cv->SetColor(255, 255, 255, 255);
    else if (i == highlighted)
      cv->SetColor(0, 0, 0, 255);
    else
      cv->SetColor(255, 0, 0, 255);
    cv->Rectfill(int(sx) - 3, int(sy) - 3, 7, 7);
    cv->SetColor(0, 0, 0, 255);
    cv->Rectangle(int(sx) - 3, int(sy) - 3, 7, 7);
  }
  glDisable(GL_LINE_SMOOTH);
  cv->SetBlending(false);
}

// With a curve selected, all three mouse events return true, even for a press beside the graph; a
// key press returns HandleKey's answer.
bool PCurved::HandleEvent(QEvent* e) {
  if (!current || !e) return false;
  switch (e->type) {
    case QEvent::MOTIONNOTIFY: {
      // A dragged index that no longer fits the curve is treated as no drag, which keeps GetPoint
      // below within range.
      if (dragged < 0 || dragged >= current->GetCount()) {
        highlighted = -1;
        for (int i = 0; i < current->GetCount(); i++) {
          const QCurvePoint* p = current->GetPoint(i);
          if (p->flags & QCurvePoint::EXCLUDED) continue;
          float sx, sy;
          CurveToScreen(p->x, p->y, &sx, &sy);
          const float dx = sx - float(e->x), dy = sy - float(e->y);
          // The first point within reach wins, not the nearest one. Comparing squares saves the
          // square root.
          if (dx * dx + dy * dy < float(HOVER_DISTANCE * HOVER_DISTANCE)) {
            highlighted = i;
            break;
          }
        }
        return true;
      }
      QCurvePoint* p = current->GetPoint(dragged);
      float x, y;
      ScreenToCurve(float(e->x), float(e->y), &x, &y);
      if (!IsInside(float(e->x), float(e->y))) {
        // The point is only marked here, not removed, so the dragged index stays valid and the
        // point returns when the mouse comes back inside before release.
        p->flags |= QCurvePoint::EXCLUDED;
        draggedOutside = true;
      } else {
        p->flags &= ~QCurvePoint::EXCLUDED;
        draggedOutside = false;
      }
      // A file without a value range (ymax not above ymin) is not clamped.
      if (current->GetYMax() > current->GetYMin()) {
        if (y < current->GetYMin()) y = current->GetYMin();
        if (y > current->GetYMax()) y = current->GetYMax();
      }
      // Only the value follows the mouse. The point keeps its x, so the order of the points, and
      // with it the dragged index, cannot change during a drag.
      p->y = y;
      flags |= CHANGED;
      return true;
    }
    case QEvent::BUTTONPRESS: {
      // Relies on the last motion event having set the highlighted point; a press does not search
      // for one itself.
      if (highlighted >= 0 && highlighted < current->GetCount()) {
        dragged = highlighted;
        return true;
      }
      if (!IsInside(float(e->x), float(e->y))) return true;
      float x, y;
      ScreenToCurve(float(e->x), float(e->y), &x, &y);
      // The third argument is the point's type. The returned index is where the point went, and it
      // is grabbed at once so the same press can drag it on; a negative index leaves the state
      // unchanged.
      const int at = current->AddPoint(x, y, 1);
      if (at >= 0) {
        dragged = highlighted = at;
        draggedOutside = false;
        flags |= CHANGED;
      }
      return true;
    }
    case QEvent::BUTTONRELEASE:
      if (draggedOutside && dragged >= 0 && dragged < current->GetCount()) {
        current->RemovePoint(dragged);
        flags |= CHANGED;
      }
      draggedOutside = false;
      dragged = highlighted = -1;
      return true;
    case QEvent::KEYPRESS:
      return HandleKey(e->n);
    default:
      return false;
  }
}

// Left, Right and Z act but still return false, so false does not mean that nothing changed.
bool PCurved::HandleKey(int key) {
  switch (key) {
    case kKeySpace:
      if (flags & OPAQUE) Print("Hiding editor - SPACE to show again\n");
      flags ^= OPAQUE;
      return true;
    case kKeyLeft:
      if (currentIndex > 0) SelectCurve(curves[currentIndex - 1]);
      return false;
    case kKeyRight:
      // The upper bound is tested before the next slot is read. Stepping stops at either end and
      // does not wrap round.
      if (currentIndex >= 0 && currentIndex < MAX_CURVES - 1 && curves[currentIndex + 1])
        SelectCurve(curves[currentIndex + 1]);
      return false;
    case kKeyZ:
      // Steps 1, 5, 10, 100, 1000 and back to 1; any other value also goes to 1. The exact
      // comparisons hold because floats store these whole numbers exactly.
      zoom = zoom == 1 ? 5 : zoom == 5 ? 10 : zoom == 10 ? 100 : zoom == 100 ? 1000 : 1;
      return false;
    case kKeyL | QK_CTRL:
      Print("Reloading curve...\n");
      ReloadCurve();
      flags |= CHANGED;
      // Loading may change the number of points, so the old indexes must not be used again.
      highlighted = dragged = -1;
      draggedOutside = false;
      return true;
    case kKeyS | QK_CTRL:
      Print("Saving single curve...\n");
      SaveCurve(current);
      return true;
    case kKeyS | QK_CTRL | QK_SHIFT:
      Print("Saving ALL %d curves...\n", curveCount);
      for (int i = 0; i < MAX_CURVES; i++) {
        if (!curves[i]) continue;
        qdbg("%d: %s\n", i, curves[i]->GetFileName().cstr());
        SaveCurve(curves[i]);
      }
      return true;
    default:
      return false;
  }
}

bool PCurved::ReloadCurve() {
  if (!current) return false;
  const qstring path = current->GetFileName();
  // Checked before loading, so a missing file leaves the points in memory as they are.
  if (path.IsEmpty() || !QFileExists(path.cstr())) {
    Print("Can't reload the curve: '%s' is missing\n", path.cstr());
    return false;
  }
  QInfo info(path.cstr());
  return current->Load(&info, "curve");
}

bool PCurved::SaveCurve(QCurve* curve) {
  if (!curve) return false;
  const qstring from = curve->GetFileName();
  // The target is savePath's answer, or the curve's own file when there is no callback or it
  // returns an empty path.
  qstring to = savePath ? savePath(curve) : qstring();
  if (to.IsEmpty()) to = from;
  if (to.IsEmpty()) {
    Print("Can't save the curve: it has no file\n");
    return false;
  }
  // A new file starts from the one the curve was read from, so that its
  // other keys stay.
  const bool moving = !(to == from.cstr());
  std::error_code ec;
  if (moving) {
    const std::filesystem::path dir = std::filesystem::path(to.cstr()).parent_path();
    // The error code keeps a failure from throwing. It is not looked at here; a file that cannot
    // be written is caught by the IsModified test after saving.
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  }
  // A target that already exists is not copied over, so it keeps its own other keys.
  if (moving && !QFileExists(to.cstr()) && from.IsNotEmpty() && QFileExists(from.cstr()))
    std::filesystem::copy_file(from.cstr(), to.cstr(), ec);
  QInfo info(to.cstr(), QInfo::QUIET);
  // The excluded point (one dragged out of the graph) is not saved.
  QCurve copy;
  // Points are left out of a temporary copy and not of the curve itself, where removing one would
  // shift the indexes the editor is using.
  copy.SetXName(curve->GetXName().cstr());
  copy.SetYName(curve->GetYName().cstr());
  copy.SetSteps(curve->GetXSteps(), curve->GetYSteps());
  copy.SetRange(curve->GetXMin(), curve->GetYMin(), curve->GetXMax(), curve->GetYMax());
  for (int i = 0; i < curve->GetCount(); i++) {
    const QCurvePoint* p = curve->GetPoint(i);
    if (!(p->flags & QCurvePoint::EXCLUDED)) copy.AddPoint(p->x, p->y, p->type);
  }
  copy.Save(&info, "curve");
  // An info that is still marked modified after Save counts as not written.
  bool ok = !info.IsModified();
  if (ok) {
    // A damaged file can keep its own structure over the keys just set (a
    // key that also holds a block keeps its old value): a curve that does
    // not read back is written anew, alone in its file.
    QInfo check(to.cstr(), QInfo::QUIET);
    QCurve back;
    back.Load(&check, "curve");
    // Only the number of points is compared, not their values: 6 saved and 0 read back starts the
    // rewrite.
    if (back.GetCount() != copy.GetCount()) {
      qwarn("PCurved: '%s' is damaged; the curve is written into a new file", to.cstr());
      std::filesystem::remove(to.cstr(), ec);
      QInfo fresh(to.cstr(), QInfo::QUIET);
      copy.Save(&fresh, "curve");
      ok = !fresh.IsModified();
    }
  }
  if (!ok) {
    Print("Can't write the curve file '%s'\n", to.cstr());
    return false;
  }
  if (moving) {
    // The curve belongs to its new file from now on (reload reads it).
    QInfo back(to.cstr());
    // The load replaces the points with the saved ones, so indexes into the current curve are
    // dropped first. Another curve has no indexes here to protect.
    if (curve == current) highlighted = dragged = -1;
    curve->Load(&back, "curve");
  }
  return true;
}
