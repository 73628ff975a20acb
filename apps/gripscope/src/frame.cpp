// The viewer's frame: start-up, settings, the paint, event and exit
// procedures and the error hook.
#include <cstdlib>
#include <cstring>
#include <string>

#include <engine/session/enginestartuphook.h>
#include <engine/vehicle/vtiremodel.h>
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>
#include <tessel/qopengl.h>
#include <tessel/qos.h>
#include <tessel/qradio.h>
#include <tessel/qshell.h>
#include <tessel/qtextdialog.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qwindowsetting.h>

#include "errorgate.h"
#include "tyregraph.h"
#include "viewer.h"

Viewer viewer;

namespace {

constexpr int kKeyEscape = 27;
constexpr int kKeyShiftQ = 0x10051;
// Frames that end with the program's own buffer swap; later frames are
// presented by the application frame.
constexpr int kSwappedFrames = 100;

QReportHook g_previousErrorHook = nullptr;
QReportHook g_previousWarnHook = nullptr;

void ShowError(const char* text) {
  QRect r(100, 100, 500, 150);
  QMessageDlg("Error", text, 0, &r);
}

ErrorGate g_errors(ShowError);

QCanvas* ShellCanvas() {
  return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

bool GraphsReady() {
  for (TyreGraph* g : viewer.graph)
    if (!g) return false;
  return true;
}

void PaintShadowCurves() {
  TyreGraph* g = viewer.graph[viewer.focus - 1];
  VTireModel* t = g->GetTyre();
  if (ShadowVariesLoad()) {
    // 0, 0.28, 0.56, 0.84 and 1.12 times the load.
    static const int kAlpha[5] = {20, 36, 52, 100, 80};
    const float load = t->load * 1000.0f;
    for (int i = 0; i < 5; i++) {
      t->SetLoadN(7.0f * load * float(i) / 25.0f);
      g->SetAlpha(float(kAlpha[i]) / 255.0f);
      g->Sample();
      g->Paint(true);
    }
    t->SetLoadN(load);
  } else {
    const float camber = t->camber;
    for (int i = 0; i < 6; i++) {
      t->camber = float(4 * i - 10);
      g->SetAlpha(float(50 - 10 * std::abs(i - 3)) / 255.0f);
      g->Sample();
      g->Paint(true);
    }
    t->camber = camber;
  }
}

}  // namespace

QInfo* OpenSettings() {
  if (QFileExists(GRIPSCOPE_INI)) return new QInfo(GRIPSCOPE_INI);
  // "HOME:bin/gripscope.ini": "HOME:" is the installation folder.
  if (const char* home = std::getenv("VORTA")) {
    std::string path = home;
    path += "/";
    path += GRIPSCOPE_HOME_INI + std::strlen("HOME:");
    if (QFileExists(path.c_str())) return new QInfo(path.c_str());
  }
  // Neither: every default, and what the program stores (the last car) goes
  // to the working folder, where the next start finds it.
  return new QInfo(GRIPSCOPE_INI, QInfo::QUIET);
}

qstring LastCarSetting(const QInfo& settings) {
  qstring last;
  settings.GetString("last.car", last, "");
  if (last.IsEmpty() || QIsPlainName(last.cstr())) return last;
  qerr("Gripscope: last.car (%s) is not a plain car name; no car opened", last.cstr());
  return qstring();
}

bool ShadowVariesLoad() {
  return !viewer.shadowChoice[1] || !viewer.shadowChoice[1]->GetState();
}

void GripscopeMain(int argc, char** argv) {
  // Neither argument is used.
  (void)argc;
  (void)argv;
  EngineStartupHook();
  viewer.settings = OpenSettings();
  QInfo* s = viewer.settings;
  qdbg_setup(s);
  const QRect window = QWindowSetting(*s, 0);
  viewer.area = QViewSetting(*s);

  QApp* a = new QApp(GRIPSCOPE_APP_NAME, GRIPSCOPE_APP_TITLE);
  a->PrefNoBC();
  a->PrefNoStateManager();
  a->SetWindowRect(window);
  if (s->GetInt("resolution.fullscreen", 0)) a->PrefFullScreen();
  a->GetDisplayPrefs().width = window.wid;
  a->GetDisplayPrefs().height = window.hgt;
  a->GetDisplayPrefs().bits = s->GetInt("resolution.bits", 16);
  a->Create();
  viewer.titleBar = new QTitleBar(a->GetShell(), GRIPSCOPE_TITLE, a->GetFont());
  Setup();
  a->Run();
}

void Setup() {
  // A viewer starts with no error dialogs behind it.
  g_errors.Reset();
  g_previousErrorHook = qerr_sethook(ErrorHook);
  CreateWidgets();
  app->ProcessPending();
  app->SetResting(true);
  app->RequestFrame();
  app->SetIdleProc(PaintProc);
  app->SetExitProc(ExitProc);
  app->SetEventProc(EventProc);
  // A refused last car is reported in the dialog of the car's load.
  g_errors.BeginBatch();
  viewer.carName = LastCarSetting(*viewer.settings);
  UpdateTitle();
  for (int kind = 0; kind < Viewer::GRAPHS; kind++) {
    TyreGraph* g = new TyreGraph(kind);
    g->SetArea(viewer.area);
    viewer.graph[kind] = g;
  }
  LoadCarIntoGraphs();
  LabelCoefficients();
  ApplyZoom();
  SetDefaults();
  SelectWheel(0);
  g_errors.EndBatch();
}

// Warnings while a car loads (a value that is no number, a tyre file cut
// short, a sign slip in the coefficients) are shown with the load's errors:
// the car loaded, but not as its files say, and the curves show it.
void LoadWarningHook(const char* text) {
  if (g_previousWarnHook) {
    g_previousWarnHook(text);
  } else {
    qwarn_sethook(nullptr);
    qwarn("%s", text);
    qwarn_sethook(LoadWarningHook);
  }
  std::string shown = "Warning: ";
  shown += text;
  g_errors.Report(shown.c_str());
}

void LoadCarIntoGraphs() {
  g_errors.BeginBatch();
  g_previousWarnHook = qwarn_sethook(LoadWarningHook);
  // One read of the car files (and one set of the tyre model's sign
  // warnings) for the three graphs.
  viewer.graph[0]->LoadCar(viewer.carName.cstr());
  for (int kind = 1; kind < Viewer::GRAPHS; kind++) viewer.graph[kind]->CopyTyres(*viewer.graph[0]);
  qwarn_sethook(g_previousWarnHook);
  g_previousWarnHook = nullptr;
  g_errors.EndBatch();
}

void PaintProc() {
  // The curves change only with input (or a loaded car, which input
  // starts): a frame is drawn when the application frame asks for one, and
  // in between the viewer rests.
  if (!app->TakeFrame()) return;
  QSleep(10);
  QCanvas* cv = ShellCanvas();
  // Nothing to draw on without the shell's GL context (a frame without a
  // display).
  if (!cv || !cv->GetGLContext() || !GraphsReady()) return;
  cv->Select();
  cv->Set2D();
  glClearColor(212.0f / 255.0f, 208.0f / 255.0f, 200.0f / 255.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  cv->SetBlending(false);
  cv->SetColor(255, 255, 255, 255);
  cv->Rectfill(viewer.area);
  cv->Outline(viewer.area);

  if (app->GetFont()) cv->SetFont(app->GetFont());
  cv->SetColor(100, 100, 255, 255);
  qstring model = "Model: ";
  model += viewer.graph[0]->GetTyre()->GetModelName();
  cv->Text(model.cstr(), 30, viewer.area.y + 10);

  viewer.graph[0]->PaintGrid();
  for (TyreGraph* g : viewer.graph) {
    g->SetAlpha(1.0f);
    g->Sample();
  }
  for (TyreGraph* g : viewer.graph) g->Paint(false);
  if (viewer.focus >= 1 && viewer.focus <= 3) PaintShadowCurves();

  app->GetWindowManager()->PaintAll();

  if (viewer.frameCount < kSwappedFrames) {
    app->GetShell()->Swap();
    viewer.frameCount++;
  }
}

bool EventProc(QEvent* e) {
  switch (e->type) {
    case QEvent::CLICK:
      // Something new: an error met again is worth a dialog again.
      g_errors.NewAction();
      return HandleControlEvent(e);
    case QEvent::CHANGE:
      return HandleControlEvent(e);
    case QEvent::KEYPRESS:
      if (e->n == kKeyEscape || e->n == kKeyShiftQ) {
        app->Exit(0);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void ExitProc() {
  if (viewer.settings) {
    viewer.settings->SetString("last.car", viewer.carName.cstr());
    viewer.settings->Write();
    delete viewer.settings;
    viewer.settings = nullptr;
  }
  for (QButton*& b : viewer.command) {
    delete b;
    b = nullptr;
  }
  delete viewer.enterButton;
  viewer.enterButton = nullptr;
}

void ErrorHook(const char* text) {
  // Logged first, as the reporter would without this hook, so that nothing
  // is lost whatever the dialog does.
  if (g_previousErrorHook) {
    g_previousErrorHook(text);
  } else {
    static const char kPrefix[] = "** Error: ";
    const char* bare = text;
    if (std::string(text).rfind(kPrefix, 0) == 0) bare += sizeof kPrefix - 1;
    qerr_sethook(nullptr);
    qerr("%s", bare);
    qerr_sethook(ErrorHook);
  }
  g_errors.Report(text);
}
