/*
 * Implements the window tree: position, size, flags, default event handlers and textured painting.
 * A real window has an OS window of its own, while a soft window is an area drawn inside an
 * ancestor's OS window. The kind and the preferences have to be chosen before Create, which sets
 * up the canvas and registers the window with the window manager. Each window keeps a position
 * relative to its parent and, in rect, a resolved one that canvas offset and painting use. Changes
 * request repaints through Invalidate, which goes by way of the event queue.
 */
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qwindow.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qxwindow.h>

#include <GL/gl.h>

namespace {
// Shared by all windows; while it is null, both PaintTexture methods draw nothing.
QWindow::TextureBinder g_binder = nullptr;

QWindowManager* WM() {
  return app ? app->GetWindowManager() : nullptr;
}

constexpr int kKeyTab = 9;
}  // namespace

void QWindow::SetTextureBinder(TextureBinder bind) {
  g_binder = bind;
}

QWindow::QWindow(QWindow* parent_, int x, int y, int width, int height)
    : rect(x, y, width, height),
      relX(x),
      relY(y),
      icon(nullptr),
      xws(nullptr),
      parent(parent_),
      dialog(parent_ ? parent_->dialog : nullptr),
      compoundOwner(nullptr),
      flags(0),
      eventMask(0),
      tabOrder(-1),
      userValue(0),
      texture(nullptr),
      texGrid(),
      texCell(0),
      texOffsetX(0),
      texOffsetY(0) {
  // A window inside another starts from the parent's canvas; a top-level window, or one whose
  // parent has no canvas, gets a canvas on itself.
  cv = parent && parent->GetCanvas() ? new QCanvas(parent->GetCanvas()) : new QCanvas(this);
  // The window is not created yet, so this only turns the relative position into the absolute one
  // and sets the canvas offset.
  SetPos(x, y, true);
}

QWindow::~QWindow() {
  if (QWindowManager* wm = WM()) {
    if (wm->Contains(this))
      wm->RemoveWindow(this);
    else
      wm->Forget(this);
  }
  // Events still waiting in the queue would otherwise name a window that is gone.
  QEventCancelWindow(this);
  // The canvas goes before the OS window whose context it names.
  delete cv;
  cv = nullptr;
  delete xws;
  xws = nullptr;
}

void QWindow::SetCanvasOrigin() {
  if (!cv) return;
  // The rect of a real window is its place on the desktop, so drawing starts at 0, 0. A soft
  // window shares the OS window and shifts its drawing to its own corner.
  if (IsRealX())
    cv->SetOffset(0, 0);
  else
    cv->SetOffset(rect.x, rect.y);
}

// A second call does nothing and succeeds. A soft window needs an ancestor that already has an OS
// window, so parents are created before their children; otherwise this fails and the window stays
// uncreated.
bool QWindow::Create() {
  if (IsCreated()) return true;
  if (IsRealX()) {
    xws = new QXWindow(nullptr, rect.x, rect.y, rect.wid, rect.hgt);
    // The preferences and the icon are handed over before the OS window is created from them.
    xws->PrefWM((flags & PREF_WM) != 0);
    xws->PrefFullScreen((flags & PREF_FULLSCREEN) != 0);
    xws->SetIcon(icon);
    xws->Create();
    // A canvas on the window itself in the OS window's context, drawing
    // "into the front buffer".
    delete cv;
    cv = new QCanvas(this);
    cv->SetGLContext(xws->GetGLContext());
    cv->SetMode(0);
  } else {
    if (!GetQXWindow()) {
      qerr("QWindow::Create() without a parent real X window");
      return false;
    }
    // A window made before its parent was created copied a canvas without
    // a context: take the parent's again.
    if (cv && !cv->GetGLContext() && parent && parent->GetCanvas() && parent->GetCanvas()->GetGLContext()) {
      // The new canvas would lose a font already chosen for this window, so the font is carried
      // over.
      QFont* keep = cv->GetFont();
      delete cv;
      cv = new QCanvas(parent->GetCanvas());
      if (keep) cv->SetFont(keep);
    }
  }
  SetCanvasOrigin();
  flags |= CREATED;
  if (QWindowManager* wm = WM()) wm->AddWindow(this);
  return true;
}

void QWindow::Destroy() {
  if (xws) xws->Destroy();
}

void QWindow::MakeRealX() {
  if (IsCreated()) {
    qwarn("QWindow:MakeRealX() called after window was created");
    return;
  }
  // One OS window per program: only a top-level window gets its own; a
  // window inside another is drawn in its ancestor's OS window.
  if (!parent) flags |= REALX;
  SetCanvasOrigin();
}

void QWindow::MakeSoftWindow() {
  if (IsCreated()) {
    qwarn("QWindow:MakeSoftWindow() called after window was created");
    return;
  }
  // Clearing the flag changes what rect means, so the canvas offset is worked out again.
  flags &= ~REALX;
  SetCanvasOrigin();
}

void QWindow::PrefWM(bool on) {
  if (IsCreated()) {
    qwarn("QWindow:PrefWM() called after window was created");
    return;
  }
  if (on)
    flags |= PREF_WM;
  else
    flags &= ~PREF_WM;
}

void QWindow::PrefFullScreen(bool on) {
  if (IsCreated()) {
    qwarn("QWindow:PrefFullScreen() called after window was created");
    return;
  }
  if (on)
    flags |= PREF_FULLSCREEN;
  else
    flags &= ~PREF_FULLSCREEN;
}

// Takes a position relative to the parent. In a soft parent at (100, 50), the position (10, 20)
// gives rect (110, 70); in a real parent it stays (10, 20). Before creation only the numbers
// change, a real window moves its OS window, and a soft one repaints the areas it leaves and
// enters.
void QWindow::SetPos(int x, int y, bool repaint) {
  relX = x;
  relY = y;
  int ax = x, ay = y;
  // A real parent's stored position is its place on the desktop; its
  // children's positions are already relative to its client area.
  if (parent && !parent->IsRealX()) {
    ax += parent->rect.x;
    ay += parent->rect.y;
  }
  if (!IsCreated()) {
    rect.SetXY(ax, ay);
    SetCanvasOrigin();
    return;
  }
  if (IsRealX()) {
    rect.SetXY(ax, ay);
    if (xws) xws->Move(ax, ay);
    return;
  }
  if (repaint && parent) {
    // The old area is passed on before rect changes, in the parent's own coordinates.
    QRect old(rect.x - parent->rect.x, rect.y - parent->rect.y, rect.wid, rect.hgt);
    parent->Invalidate(&old);
  }
  rect.SetXY(ax, ay);
  SetCanvasOrigin();
  if (repaint) Invalidate();
}

void QWindow::Move(int dx, int dy, bool repaint) {
  // Starts from the relative position; using rect would add the parent's position a second time.
  SetPos(relX + dx, relY + dy, repaint);
}

// SetPos does not touch the children, so after a parent has moved, this works out a child's rect
// again from its unchanged relative position.
void QWindow::UpdatePos(bool repaint) {
  SetPos(relX, relY, repaint);
}

void QWindow::SetSize(int width, int height) {
  if (!IsCreated()) {
    rect.SetSize(width, height);
    return;
  }
  if (IsRealX()) {
    rect.SetSize(width, height);
    if (xws) xws->Resize(width, height);
    return;
  }
  if (parent) {
    // The parent repaints the old area first, since a smaller window would leave part of it
    // uncovered.
    QRect old(rect.x - parent->rect.x, rect.y - parent->rect.y, rect.wid, rect.hgt);
    parent->Invalidate(&old);
  }
  rect.SetSize(width, height);
  Invalidate();
}

QXWindow* QWindow::GetQXWindow() const {
  // The nearest OS window wins: the window's own if it has one, else that of the closest ancestor.
  for (const QWindow* w = this; w; w = w->parent)
    if (w->xws) return w->xws;
  return nullptr;
}

void QWindow::GetOSPosition(QRect* r) const {
  // A real window's own rectangle is its OS window's; a soft window's is
  // in its OS window's client area.
  *r = IsRealX() ? QRect(0, 0, rect.wid, rect.hgt) : rect;
  // Each owner's position is added on the way up: a soft window at (10, 20) in an OS window at
  // (300, 200) without an owner ends at (310, 220).
  for (QXWindow* x = GetQXWindow(); x; x = x->GetOwner()) {
    r->x += x->GetX();
    r->y += x->GetY();
  }
}

bool QWindow::IsEnabled() const {
  if (flags & DISABLED) return false;
  // A window also counts as disabled when its dialog is. The dialog may be the window itself, and
  // without that test the call would never end.
  if (dialog && dialog != this) return dialog->IsEnabled();
  return true;
}

bool QWindow::WantsEvents(int mask) const {
  // Looks at the window's own flags only; unlike IsEnabled, it does not ask the dialog.
  return (flags & (HIDDEN | DISABLED)) == 0 && (mask & eventMask) != 0;
}

bool QWindow::HasFocus() const {
  QWindowManager* wm = WM();
  return wm && wm->GetFocus() == this;
}

bool QWindow::IsDescendantOf(const QWindow* w) const {
  for (const QWindow* p = parent; p; p = p->parent)
    if (p == w) return true;
  return false;
}

void QWindow::Enable() {
  flags &= ~DISABLED;
  Invalidate();
}

void QWindow::Disable() {
  flags |= DISABLED;
  Invalidate();
}

void QWindow::SetTabOrder(int n) {
  // The value -2 asks for the next free place: with a highest order of 4 the window gets 5, and
  // without a window manager 0.
  if (n == -2) {
    QWindowManager* wm = WM();
    n = (wm ? wm->GetMaxTabOrder() : -1) + 1;
  }
  tabOrder = n;
}

void QWindow::SetMotionCompression(bool on) {
  if (on)
    flags |= MOTION_COMPRESSION;
  else
    flags &= ~MOTION_COMPRESSION;
}

void QWindow::Hide() {
  if (flags & HIDDEN) return;
  if (IsRealX()) {
    qwarn("Can't hide X QWindow");
    return;
  }
  if (parent) {
    // The parent has to repaint what the window covered, in its own coordinates.
    QRect area(rect.x - parent->rect.x, rect.y - parent->rect.y, rect.wid, rect.hgt);
    parent->Invalidate(&area);
  }
  flags |= HIDDEN;
}

void QWindow::Show() {
  flags &= ~HIDDEN;
  Invalidate();
}

void QWindow::Paint(QRect*) {}

// Passes the event's fields to the matching handler and returns its answer. Types without a case
// here, such as clicks, give false.
bool QWindow::EvProcess(QEvent* e) {
  switch (e->type) {
    case QEvent::KEYPRESS:
      return EvKeyPress(e->n, e->x, e->y);
    case QEvent::KEYRELEASE:
      return EvKeyRelease(e->n, e->x, e->y);
    case QEvent::BUTTONPRESS:
      return EvButtonPress(e->n, e->x, e->y);
    case QEvent::BUTTONRELEASE:
      return EvButtonRelease(e->n, e->x, e->y);
    case QEvent::MOTIONNOTIFY:
      return EvMotionNotify(e->x, e->y);
    case QEvent::ENTER:
      return EvEnter();
    case QEvent::LEAVE:
      return EvLeave();
    case QEvent::EXPOSE:
      return EvExpose(e->x, e->y, e->wid, e->hgt);
    case QEvent::RESIZE:
      return EvResize(e->wid, e->hgt);
    case QEvent::FOCUSIN:
      return EvFocusIn();
    case QEvent::FOCUSOUT:
      return EvFocusOut();
    default:
      return false;
  }
}

bool QWindow::EvButtonPress(int, int, int) {
  return false;
}
bool QWindow::EvButtonRelease(int, int, int) {
  return false;
}
bool QWindow::EvKeyRelease(int, int, int) {
  return false;
}
bool QWindow::EvMotionNotify(int, int) {
  return false;
}
bool QWindow::EvResize(int, int) {
  return false;
}
bool QWindow::EvEnter() {
  return true;
}
bool QWindow::EvLeave() {
  return true;
}

bool QWindow::EvExpose(int, int, int, int) {
  Paint(nullptr);
  return true;
}

bool QWindow::EvFocusIn() {
  Invalidate();
  return false;
}

bool QWindow::EvFocusOut() {
  Invalidate();
  return false;
}

bool QWindow::EvKeyPress(int key, int, int) {
  QWindowManager* wm = WM();
  // Tab moves the focus only while the window manager has navigation switched on; otherwise the
  // key is reported as not handled.
  if (!wm || !wm->IsNavigationOn()) return false;
  if (key == kKeyTab) {
    wm->FocusNext();
    return true;
  }
  // The shift state arrives as a bit within the key code, so Shift+Tab is a value of its own.
  if (key == (kKeyTab | QK_SHIFT)) {
    wm->FocusPrev();
    return true;
  }
  return false;
}

void QWindow::Invalidate(QRect* r) {
  // A real window requests nothing here, so invalidating it has no effect.
  if (IsRealX()) return;
  QEvent e;
  e.type = QEvent::EXPOSE;
  if (r) {
    e.x = r->x;
    e.y = r->y;
    e.wid = r->wid;
    e.hgt = r->hgt;
  } else {
    e.wid = rect.wid;
    e.hgt = rect.hgt;
  }
  e.win = this;
  // The ring drops expose events: repainting is the program's paint pass.
  QEventPush(e);
}

void QWindow::PaintBackground() {
  if (flags & NO_BACKGROUND) return;
  // Such a canvas is filled directly with the face colour; for others the window manager paints
  // the background.
  if (cv && cv->IsX()) {
    cv->SetColor(QCanvas::PX_FACE);
    cv->Rectfill(0, 0, rect.wid, rect.hgt);
  } else if (QWindowManager* wm = WM()) {
    wm->PaintBackground(this, nullptr);
  }
}

void QWindow::SendEvent(QEvent* e) {
  if (!e) return;
  // The window manager takes the event when there is one; otherwise it goes straight into the
  // event queue, which stores a copy.
  if (QWindowManager* wm = WM())
    wm->PostEvent(e);
  else
    QEventPush(*e);
}

void QWindow::SetTexture(DTexture* t, const QRect* grid) {
  texture = t;
  // Without a grid the previous one stays, so a texture can be swapped for another of the same
  // layout.
  if (grid) texGrid = *grid;
}

void QWindow::SetTextureCell(int index, int offsetX, int offsetY) {
  texCell = index;
  texOffsetX = offsetX;
  texOffsetY = offsetY;
}

// Draws the part src of a texture, in texels, into dst, in pixels relative to the window. The
// texture's own colours replace the current one and blending is off, so transparency has no effect
// here.
void QWindow::PaintTexture(DTexture* t, const QRect& src, const QRect& dst) {
  if (!t) {
    qwarn("QWindow:PaintTexture(); no texture");
    return;
  }
  int tw = 0, th = 0;
  if (!cv || !g_binder) return;
  cv->SetBlending(true);
  cv->Set3D();
  cv->Set2D();
  // The sizes are divisors below, so a texture that fails to bind or has no size is not drawn.
  if (!g_binder(t, &tw, &th) || tw <= 0 || th <= 0) return;
  // The window's place in its OS window plus the destination offset, in
  // the canvas's bottom-up rows.
  const float H = float(cv->GetHeight());
  const float x0 = float(rect.x + dst.x), x1 = x0 + float(dst.wid);
  // Rows are flipped: with a canvas height of 600, a top at 100 becomes 500, and a height of 40
  // puts the bottom at 460.
  const float yTop = H - float(rect.y + dst.y), yBottom = yTop - float(dst.hgt);
  // Texels become fractions of the texture: in a width of 256, an x of 64 with width 32 runs from
  // 0.25 to 0.375.
  const float s0 = float(src.x) / float(tw), s1 = float(src.x + src.wid) / float(tw);
  const float tTop = float(src.y + src.hgt) / float(th), tBottom = float(src.y) / float(th);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBegin(GL_QUADS);
  glTexCoord2f(s0, tTop);
  glVertex2f(x0, yTop);
  glTexCoord2f(s1, tTop);
  glVertex2f(x1, yTop);
  glTexCoord2f(s1, tBottom);
  glVertex2f(x1, yBottom);
  glTexCoord2f(s0, tBottom);
  glVertex2f(x0, yBottom);
  glEnd();
  // The canvas draws untextured.
  glDisable(GL_TEXTURE_2D);
}

// Stretches one cell of the window's texture over the whole window. The cells lie side by side in
// the top row of the texture, and texCell picks one, counted from 0.
void QWindow::PaintTexture() {
  if (!texture) {
    qwarn("QWindow:PaintTexture(); no texture");
    return;
  }
  if (texGrid.wid == 0) {
    qwarn("QWindow:PaintTexture(); texGrid.wid=0");
    return;
  }
  if (!cv || !g_binder) return;
  cv->SetBlending(true);
  cv->Set3D();
  cv->Set2D();
  int tw = 0, th = 0;
  if (!g_binder(texture, &tw, &th) || tw <= 0 || th <= 0) return;
  int across = tw / texGrid.wid;
  // A cell wider than the texture would give 0 and divide by zero below; it counts as one cell
  // across.
  if (across < 1) across = 1;
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // GL_MODULATE multiplies this colour into the texture, so a disabled window is drawn at 0.3 of
  // its opacity.
  glColor4f(1, 1, 1, IsEnabled() ? 1.0f : 0.3f);
  // Centred on the window's centre plus the cell offsets; rows counted from
  // the bottom of the OS window.
  const float H = float(cv->GetHeight());
  const float cx = float(rect.x + rect.wid / 2 + texOffsetX), cy = float(rect.y + rect.hgt / 2 + texOffsetY);
  const float x0 = cx - float(rect.wid) / 2, x1 = cx + float(rect.wid) / 2;
  const float yTop = H - 1 - (cy - float(rect.hgt) / 2), yBottom = H - 1 - (cy + float(rect.hgt) / 2);
  // A texture 256 wide with cells of 64 holds 4 across, so cell 1 runs from 0.25 to 0.5.
  const float s0 = float(texCell) / float(across), s1 = float(texCell + 1) / float(across);
  // The top row starts at 1 and reaches down by one cell: 64 of 256 gives a lower edge of 0.75.
  const float tTop = 1, tBottom = 1 - float(texGrid.hgt) / float(th);
  glBegin(GL_QUADS);
  glTexCoord2f(s0, tTop);
  glVertex2f(x0, yTop);
  glTexCoord2f(s1, tTop);
  glVertex2f(x1, yTop);
  glTexCoord2f(s1, tBottom);
  glVertex2f(x1, yBottom);
  glTexCoord2f(s0, tBottom);
  glVertex2f(x0, yBottom);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}
