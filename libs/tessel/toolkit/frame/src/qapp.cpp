#include <tessel/qalloc.h>
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qcontrol.h>
#include <tessel/qcrashhandler.h>
#include <tessel/qcursor.h>
#include <tessel/qdebug.h>
#include <tessel/qdisplay.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qfilter.h>
#include <tessel/qfont.h>
#include <tessel/qfx.h>
#include <tessel/qfxmanager.h>
#include <tessel/qgellist.h>
#include <tessel/qglcontext.h>
#include <tessel/qlanguage.h>
#include <tessel/qos.h>
#include <tessel/qscale.h>
#include <tessel/qshell.h>
#include <tessel/qstate.h>
#include <tessel/qstatemanager.h>
#include <tessel/qwindow.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qxwindow.h>

#include <platform/os_clock.h>
#include <platform/os_process.h>
#include <platform/window.h>
#include <platform/window_events.h>

#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

QApp* app = nullptr;

namespace {
constexpr int kKeyShift = 16, kKeyCtrl = 17, kKeyAlt = 18;
constexpr int kKeyF11 = 122;
constexpr int kMaxShotNumber = 99999;

const char* AppName() {
  return app ? app->GetName() : nullptr;
}

// The image filters' amount controls join the first effects manager.
void AddAmount(QControl* c) {
  if (app && app->GetFXManager(0)) app->GetFXManager(0)->Add(c);
}
void RemoveAmount(QControl* c) {
  if (app && app->GetFXManager(0)) app->GetFXManager(0)->Remove(c);
}
}  // namespace

bool QAppAddCleanupProc(void (*proc)()) {
  return app && app->AddCleanupProc(proc);
}

QApp::QApp(const char* name, const char* title_)
    : rect(0, 0, 1280, 1024),
      bcRect(nullptr),
      prefFlags(PREF_NO_STATE_MANAGER),
      icon(nullptr),
      runFlags(0),
      appName(qstrdup(name ? name : "")),
      title(title_ ? title_ : "Tessel"),
      idleProc(nullptr),
      eventProc(nullptr),
      exitProc(nullptr),
      keyHandler{},
      cleanup{},
      cleanupCount(0),
      display(nullptr),
      wm(nullptr),
      font(nullptr),
      fixedFont(nullptr),
      shell(nullptr),
      scaler(nullptr),
      shellCursor(nullptr),
      stateManager(nullptr),
      currentEvent(new QEvent),
      eventSerial(0),
      stepDepth(0),
      resting(false),
      frameTaken(false),
      frameDueAt(0),
      modifiers(0),
      mouseX(0),
      mouseY(0),
      buttons(0),
      language(nullptr),
      bc(nullptr),
      bcCursor(nullptr),
      fxManager{},
      gelList(nullptr) {
  if (app) qerr("QApp: a second application object ('%s'); the first one is no longer reached", appName);
  app = this;
  QInstallCrashHandler();
  qlog_setappnamehook(AppName);
  QXWindow::SetAppInfo(&prefs, title.cstr());
  language = new QLanguage();
  scaler = new QScale(800, 600);
  display = new QDisplay();
  display->Open();
}

QApp::~QApp() {
  QGLContext::SetSwapHook(nullptr);
  QFilter::SetAmountHooks(nullptr, nullptr);
  if (runFlags & RUN_OWN_FONT) delete font;
  if (runFlags & RUN_OWN_FIXED_FONT) delete fixedFont;
  font = fixedFont = nullptr;
  delete bc;
  bc = nullptr;
  // The recorder's buttons live in the shell: it goes first.
  delete stateManager;
  stateManager = nullptr;
  QFont::SetWindow(nullptr);
  delete shell;
  shell = nullptr;
  delete shellCursor;
  delete gelList;
  gelList = nullptr;
  for (QFXManager*& m : fxManager) {
    delete m;
    m = nullptr;
  }
  delete bcCursor;
  QEventFree();
  delete language;
  delete wm;
  wm = nullptr;
  delete scaler;
  qfree(appName);
  appName = nullptr;
  delete display;
  delete currentEvent;
  QXWindow::SetAppInfo(nullptr, nullptr);
  if (app == this) {
    app = nullptr;
    qlog_setappnamehook(nullptr);
  }
}

void QApp::SetWindowRect(const QRect& r) {
  rect = r;
  int ax = 0, ay = 0, aw = 0, ah = 0;
  if ((r.x == -1 || r.y == -1) && platform::DisplayWorkArea(&ax, &ay, &aw, &ah)) {
    // The work area's right (bottom) edge is ax + aw (ay + ah).
    if (r.x == -1) rect.x = (ax + aw - r.wid - ax) / 2;
    if (r.y == -1) rect.y = (ay + ah - r.hgt - ay) / 2;
  } else {
    // Without a display there is nothing to centre in.
    if (r.x == -1) rect.x = 0;
    if (r.y == -1) rect.y = 0;
  }
}

void QApp::PrefWM(bool on) {
  if (on)
    prefFlags |= PREF_WM;
  else
    prefFlags &= ~PREF_WM;
}

bool QApp::Create() {
  QEventInit();
  wm = new QWindowManager();
  wm->SetBackground(QColor(94, 94, 94, 255));
  QGLContext::SetSwapHook(BeforeSwap);
  if (!(prefFlags & PREF_NO_SHELL)) {
    shell = new QShell(nullptr, rect.x, rect.y, rect.wid, rect.hgt);
    if (prefFlags & PREF_WM) shell->PrefWM(true);
    if (prefFlags & PREF_FULLSCREEN) shell->PrefFullScreen(true);
    if (icon) shell->SetIcon(icon);
    shell->Create();
    if (QCanvas* cv = shell->GetCanvas()) cv->SetMode(0);
    shellCursor = new QCursor(1, 1);
    if (QXWindow* x = shell->GetQXWindow()) {
      shellCursor->ShowOn(x);
      if (prefFlags & PREF_NO_MAXIMIZE) x->RemoveMaximizeButton();
    }
    SetUI(shell);
    mouseX = shell->GetWidth() / 2;
    mouseY = shell->GetHeight() / 2;
  }
  if (!(prefFlags & PREF_NO_BC) && shell) {
    QBC* b = bcRect ? new QBC(shell, QBC::KIND_GIVEN, bcRect->x, bcRect->y, bcRect->wid, bcRect->hgt)
                    : new QBC(shell, QBC::KIND_PAL_SQUARE, 45, 45, 0, 0);
    b->Create();
    if (QCanvas* cv = b->GetCanvas()) cv->SetMode(1);
    bcCursor = new QCursor(0, 1);
    SetBC(b);
  }
  CreateDefaultFonts();
  if (!(prefFlags & PREF_NO_STATE_MANAGER)) {
    if (shell)
      stateManager = new QStateManager(shell, QRect(45, 634, 150, 40));
    else
      qwarn("QApp:Create(); no shell for the state recorder; running without it");
  }
  return true;
}

void QApp::SetUI(QShell* s) {
  shell = s;
  if (shell) QFont::SetWindow(shell->GetQXWindow());
  CreateDefaultFonts();
}

void QApp::SetBC(QBC* b) {
  bc = b;
  if (!font) CreateDefaultFonts();
  if (!bc) return;
  for (QFXManager*& m : fxManager) {
    if (!m) m = new QFXManager();
    m->SetWindow(bc);
  }
  if (!gelList) gelList = new QGelList();
  if (QCanvas* cv = shell ? shell->GetCanvas() : nullptr) gelList->SetCanvas(cv);
  fxManager[0]->SetGelList(gelList);
  QFilter::SetAmountHooks(AddAmount, RemoveAmount);
}

void QApp::CreateDefaultFonts() {
  if (font || !shell) return;
  font = new QFont("ms sans serif", 10, false, 0);
  fixedFont = new QFont("courier", 8, true, 0);
  font->Create();
  fixedFont->Create();
  runFlags |= RUN_OWN_FONT | RUN_OWN_FIXED_FONT;
  // Windows copy their canvas from the shell's, font included.
  if (QCanvas* cv = shell->GetCanvas()) cv->SetFont(font);
}

namespace {
// Canvases that named the old font take the new one (the old one may be
// about to be deleted).
void ReplaceFont(QWindowManager* wm, QShell* shell, QFont* old, QFont* now) {
  if (!old) return;
  if (shell && shell->GetCanvas() && shell->GetCanvas()->GetFont() == old) shell->GetCanvas()->SetFont(now);
  for (int i = 0; wm && i < wm->GetCount(); i++) {
    QCanvas* cv = wm->GetWindow(i)->GetCanvas();
    if (cv && cv->GetFont() == old) cv->SetFont(now);
  }
}
}  // namespace

void QApp::SetFont(QFont* f) {
  QFont* old = font;
  ReplaceFont(wm, shell, old, f);
  if (runFlags & RUN_OWN_FONT) delete old;
  runFlags &= ~RUN_OWN_FONT;
  font = f;
}

void QApp::SetFixedFont(QFont* f) {
  QFont* old = fixedFont;
  ReplaceFont(wm, shell, old, f);
  if (runFlags & RUN_OWN_FIXED_FONT) delete old;
  runFlags &= ~RUN_OWN_FIXED_FONT;
  fixedFont = f;
}

void QApp::SetLanguage(const char* fileName) {
  delete language;
  language = new QLanguage(fileName, QLanguage::FORM_INI);
}

bool QApp::AddKeyboardHandler(EventProc h) {
  for (EventProc& slot : keyHandler) {
    if (!slot) {
      slot = h;
      return true;
    }
  }
  qwarn("QApp::AddKeyboardHandler(); out of handlers");
  return false;
}

bool QApp::RemoveKeyboardHandler(EventProc h) {
  for (EventProc& slot : keyHandler) {
    if (slot && slot == h) {
      slot = nullptr;
      return true;
    }
  }
  qwarn("QApp::RemoveKeyboardHandler(); can't find handler (%p)", reinterpret_cast<void*>(h));
  return false;
}

bool QApp::AddCleanupProc(Proc p) {
  if (cleanupCount >= MAX_CLEANUP_PROCS) {
    qerr("QApp::AddCleanupProc(); out of space - memory leaks WILL occur!");
    return false;
  }
  cleanup[cleanupCount++] = p;
  return true;
}

QGLContext* QApp::ShellContext() const {
  QXWindow* x = shell ? shell->GetQXWindow() : nullptr;
  return x ? x->GetGLContext() : nullptr;
}

void QApp::ClearModifiers() {
  modifiers &= ~(QK_SHIFT | QK_ALT);
}

void QApp::GetMousePos(int* x, int* y) const {
  platform::MouseGlobalPosition(x, y);
}

qstring QApp::NextScreenshotName(const char* prefix) const {
  char name[64];
  for (int i = 1; i <= kMaxShotNumber; i++) {
    std::snprintf(name, sizeof name, "%s%05d.tga", prefix, i);
    qstring file = screenshotDir;
    if (file.IsNotEmpty() && file.cstr()[file.Length() - 1] != '/') file += "/";
    file += name;
    bool taken = QFileExists(file.cstr());
    for (const Shot& s : shots)
      if (s.file == file) taken = true;
    if (!taken) return file;
  }
  return qstring();
}

void QApp::QueueScreenshot(QDraw* w, const char* fileName) {
  if (!w || !fileName) return;
  shots.push_back(Shot{w, qstring(fileName)});
  RequestFrame();
}

void QApp::RequestFrame(int ms) {
  const uint64_t at = platform::MonotonicMs() + uint64_t(ms > 0 ? ms : 0);
  if (at < frameDueAt) frameDueAt = at;
}

bool QApp::TakeFrame() {
  if (!resting) return frameTaken = true;
  if (frameDueAt > platform::MonotonicMs()) return false;
  frameDueAt = UINT64_MAX;
  return frameTaken = true;
}

bool QApp::IsAtRest() const {
  return resting && (frameDueAt == UINT64_MAX || frameDueAt > platform::MonotonicMs() + MAX_REST_MS);
}

void QApp::Rest() {
  const uint64_t now = platform::MonotonicMs();
  if (frameDueAt <= now) return;
  const uint64_t wait = std::min<uint64_t>(frameDueAt - now, MAX_REST_MS);
  if (platform::WindowMessagesPossible())
    platform::WindowWaitMessage(int(wait));
  else
    QSleep(int(wait));
}

void QApp::TakeScreenshots(QGLContext* c) {
  // Taken in order; a context names the shots of windows drawn with it
  // (null takes all).
  for (size_t i = 0; i < shots.size();) {
    QDraw* w = shots[i].window;
    QXWindow* x = w->GetQXWindow();
    if (c && (!x || x->GetGLContext() != c)) {
      i++;
      continue;
    }
    Shot s = shots[i];
    shots.erase(shots.begin() + long(i));
    s.window->Screenshot(s.file.cstr());
  }
}

void QApp::BeforeSwap(QGLContext* c) {
  if (app && !app->shots.empty()) app->TakeScreenshots(c);
}

void QApp::UpdateInputState(QEvent* e) {
  switch (e->type) {
    case QEvent::KEYPRESS: {
      const int key = e->n & 0xFFFF;
      if (key == kKeyShift) modifiers |= QK_SHIFT;
      if (key == kKeyCtrl) modifiers |= QK_CTRL;
      if (key == kKeyAlt) modifiers |= QK_ALT;
      e->n = key | modifiers;
      // Ctrl+Alt+F11 seldom gets through: an X server keeps Ctrl+Alt with
      // the function keys for switching consoles. Ctrl+Shift+F11, which no
      // desktop keeps, saves the shell too.
      if (e->n == kKeyF11 || e->n == (kKeyF11 | QK_CTRL | QK_ALT) || e->n == (kKeyF11 | QK_CTRL | QK_SHIFT)) {
        const bool ui = e->n != kKeyF11;
        QDraw* w = ui ? static_cast<QDraw*>(shell) : static_cast<QDraw*>(bc);
        if (!w) {
          qdbg(ui ? "> No UI present.\n" : "> No BC present.\n");
        } else {
          qstring file = NextScreenshotName(ui ? "ui" : "bc");
          if (file.IsEmpty()) {
            qwarn("QApp: no free screenshot name left");
          } else {
            qdbg(ui ? "> Saving screenshot of UI in '%s'\n" : "> Saving screenshot of BC in '%s'\n",
                 file.cstr());
            QueueScreenshot(w, file.cstr());
          }
        }
      }
      break;
    }
    case QEvent::KEYRELEASE: {
      const int key = e->n & 0xFFFF;
      if (key == kKeyShift) modifiers &= ~QK_SHIFT;
      if (key == kKeyCtrl) modifiers &= ~QK_CTRL;
      if (key == kKeyAlt) modifiers &= ~QK_ALT;
      e->n = key | modifiers;
      break;
    }
    case QEvent::BUTTONPRESS:
      buttons |= 1 << (e->n & 31);
      break;
    case QEvent::BUTTONRELEASE:
      buttons &= ~(1 << (e->n & 31));
      break;
    case QEvent::MOTIONNOTIFY:
      mouseX = e->xRoot;
      mouseY = e->yRoot;
      break;
    case QEvent::ACTIVATE:
      ClearModifiers();
      break;
  }
}

void QApp::EndFrame(QGLContext* c, uint32_t swapsBefore) {
  // A resting program that drew nothing leaves the picture shown as it is.
  if (resting && !frameTaken) return;
  if (!c) {
    if (!shots.empty()) TakeScreenshots(nullptr);
    return;
  }
  // A program that swapped itself has presented its frame already.
  if (c->GetSwapCount() != swapsBefore) return;
  if (!c->PresentFront() && !shots.empty()) TakeScreenshots(nullptr);
}

namespace {
// Set once the main loop gave its ready signal.
bool g_readyGiven = false;

// The ready file (VT_READY_FILE): the process id, then "rest" when nothing
// moves (no frame is due within a rest's wait) or "moving".
void SignalReady(bool atRest) {
  g_readyGiven = true;
  const char* path = std::getenv("VT_READY_FILE");
  if (!path || !*path) return;
  // Written whole under another name, then renamed: a driver never sees a
  // part of it.
  const std::string part = std::string(path) + ".part";
  if (FILE* f = std::fopen(part.c_str(), "w")) {
    std::fprintf(f, "%ld\n%s\n", long(platform::CurrentProcessId()), atRest ? "rest" : "moving");
    const bool ok = std::fclose(f) == 0;
    if (ok) std::rename(part.c_str(), path);
  }
}

// After the ready signal, a driver that removes the ready file asks "have
// you taken everything I sent?": the next idle step (its frame drawn, no
// event waiting) writes the file again. The events are looked for once
// more after the file was seen missing, so input that reached the program
// before the question is always taken before the answer.
void AnswerIdleQuestion(bool atRest) {
  if (!g_readyGiven) return;
  static const char* const path = std::getenv("VT_READY_FILE");
  if (!path || !*path || access(path, F_OK) == 0 || QEventPending()) return;
  SignalReady(atRest);
}
}  // namespace

int QApp::Step() {
  QGLContext* ctx = ShellContext();
  const uint32_t swaps = ctx ? ctx->GetSwapCount() : 0;
  bool pending = QEventPending();
  if (!pending && resting) {
    Rest();
    pending = QEventPending();
  }
  if (!pending) {
    frameTaken = false;
    if (idleProc) idleProc();
    EndFrame(ShellContext(), swaps);
    AnswerIdleQuestion(IsAtRest());
    return STEP_IDLE;
  }
  // Whatever an event does may change the picture.
  RequestFrame();
  QEvent* e = currentEvent;
  // A step taken while another event is being handled (a modal loop run from
  // a handler) gives that event back when it ends: the handler and the rest
  // of its delivery go on with it.
  const bool nested = stepDepth > 0;
  const QEvent outer = *e;
  const uint32_t outerSerial = eventSerial;
  stepDepth++;
  QEventNext(e);
  eventSerial++;
  UpdateInputState(e);
  int result = STEP_UNHANDLED;
  if (e->type == QEvent::KEYPRESS || e->type == QEvent::KEYRELEASE) {
    for (EventProc h : keyHandler) {
      if (h && h(e)) {
        result = STEP_HANDLED;
        break;
      }
    }
  }
  if (result == STEP_UNHANDLED) {
    if ((wm && wm->ProcessEvent(e)) || (eventProc && eventProc(e)) ||
        (stateManager && stateManager->ProcessEvent(e)))
      result = STEP_HANDLED;
  }
  if (result == STEP_UNHANDLED && e->type == QEvent::CLOSE && e->win && e->win == shell) Exit(0);
  if (QGLContext::GetCurrent()) glFlush();
  stepDepth--;
  if (nested) {
    *e = outer;
    eventSerial = outerSerial;
  }
  return result;
}

void QApp::EnterStates(QState* state, QState* globalState) {
  if (!stateManager) return;
  // Only states that are given change anything: a nested loop that passes
  // none (a progress dialog's poll) keeps the program's global state.
  if (globalState) stateManager->SetGlobalState(globalState);
  if (state) {
    stateManager->GotoState(state);
    state->Start();
  }
  stateManager->Paint();
}

void QApp::Run(QState* state, QState* globalState) {
  EnterStates(state, globalState);
  bool ready = false;
  for (;;) {
    if (Step() == STEP_IDLE && !ready) {
      ready = true;
      SignalReady(IsAtRest());
    }
  }
}

void QApp::ProcessPending(QState* state, QState* globalState) {
  EnterStates(state, globalState);
  while (QEventPending()) Step();
}

void QApp::GotoState(QState* state) {
  if (stateManager) stateManager->GotoState(state);
}

void QApp::Exit(int code) {
  if (exitProc) exitProc();
  for (int i = 0; i < cleanupCount; i++) {
    qdbg("QApp: calling cleanup proc %d...\n", i);
    if (cleanup[i]) cleanup[i]();
    qdbg("  cleanup %d returned.\n", i);
  }
  if (runFlags & RUN_PREVENT_EXIT) {
    runFlags &= ~RUN_PREVENT_EXIT;
    return;
  }
  delete this;
  QExit(code);
}

void QApp::SettleEffects() {
  QFXManager* m = fxManager[0];
  if (!m) return;
  m->RunUntilDone();
  if (bc && gelList) {
    // Sprites still to be repainted get their passes (two at most are
    // needed; the bound keeps a sprite that marks itself from holding the
    // frame).
    for (int pass = 0; pass < 8 && gelList->AnyDirty(); pass++) m->Run(0);
  }
}

int QApp::GetEventFD() {
  qerr("QApp:GetEventFD() not supported on this platform.");
  return 0;
}

int QApp::AddTimer(int, Proc) {
  qerr("QApp:AddTimer() not supported on Win32/Linux");
  return 0;
}

void QApp::RemoveTimer(int) {}

int QApp::GetVTraceCount() {
  qfatal("QApp:GetVTraceCount() no longer supported");
}
