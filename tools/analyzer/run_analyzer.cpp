// run_analyzer: a host of the run analyser. No program of the tool set
// makes one; this host shows it in a window of its own, with the engine's
// live-data receiver and road map handed in.
//
//   run_analyzer [run.vtd ...]
//
// Settings come from "analyzer.ini" in the working folder (written back at
// the end): the window's size (resolution.width, resolution.height), the
// port of a live run to open at the start (app.live_run), who may send live
// data (dashlink.bind, dashlink.senders) and the file dialogs' folders. The runs named on the command line are opened in order.
// Escape ends the program.
#include <dynel/panalyzer.h>
#include <engine/input/vdashlinkserver.h>
#include <engine/session/enginestartuphook.h>
#include <engine/session/vminimap.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>

namespace {

constexpr int kKeyEscape = 27;

QInfo* g_settings = nullptr;
PAnalyzer* g_analyzer = nullptr;
VMinimap g_map;

void Paint() {
  QSleep(10);
  if (!g_analyzer) return;
  g_analyzer->Update();
  QCanvas* cv = app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
  if (!cv || !cv->GetGLContext()) return;
  cv->Select();
  cv->Set2D();
  g_analyzer->Paint();
}

bool Event(QEvent* e) {
  if (e->type == QEvent::KEYPRESS && e->n == kKeyEscape) {
    app->Exit(0);
    return true;
  }
  return g_analyzer && g_analyzer->HandleEvent(e);
}

void Exit() {
  delete g_analyzer;
  g_analyzer = nullptr;
  if (g_settings) {
    g_settings->Write();
    delete g_settings;
    g_settings = nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  EngineStartupHook();
  g_settings = new QInfo("analyzer.ini", QFileExists("analyzer.ini") ? 0 : QInfo::QUIET);
  qdbg_setup(g_settings);
  const int w = g_settings->GetInt("resolution.width", 1200);
  const int h = g_settings->GetInt("resolution.height", 760);
  QApp* a = new QApp("run_analyzer", "Vorta Run Analyzer");
  a->PrefNoBC();
  a->PrefNoStateManager();
  a->SetWindowRect(QRect(0, 0, w, h));
  a->GetDisplayPrefs().width = w;
  a->GetDisplayPrefs().height = h;
  a->Create();
  g_analyzer = new PAnalyzer(a->GetShell());
  g_analyzer->SetInfo(g_settings);
  // Live runs listen on 127.0.0.1 unless dashlink.bind and dashlink.senders say otherwise.
  VDashLinkServer::LoadSettings(g_settings);
  g_analyzer->SetLiveSourceFactory(VDashLinkServer::Create);
  g_analyzer->SetRoadMap(&g_map);
  g_analyzer->SetRect(0, 0, w, h);
  g_analyzer->LoadSettings();
  for (int i = 1; i < argc; i++) g_analyzer->OpenRun(argv[i]);
  a->SetIdleProc(Paint);
  a->SetEventProc(Event);
  a->SetExitProc(Exit);
  a->Run();
}
