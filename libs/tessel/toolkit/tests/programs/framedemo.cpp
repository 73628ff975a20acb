// A small program on the application frame, driven from outside by the
// end-to-end test (keys, wheel and clicks through the display). It draws a
// pad that turns from red to green once clicked and the text typed so far;
// when its window is closed it writes what it received to "framedemo.txt"
// in the working folder and checks it: the expected input ends with code 0
// (through the frame's own handling of the close), anything else with 3.
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qevent.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qwindow.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qwndproc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// The pad: a click takes the focus, double clicks are counted.
struct Pad : QWindow {
  Pad() : QWindow(app->GetShell(), 100, 80, 120, 90) {}
  bool EvButtonPress(int button, int, int) override {
    if (button != 1) return false;
    presses++;
    app->GetWindowManager()->SetFocus(this);
    return true;
  }
  bool EvProcess(QEvent* e) override {
    if (e->type == QEvent::DOUBLECLICK) {
      doubles++;
      return true;
    }
    return QWindow::EvProcess(e);
  }
  int presses = 0, doubles = 0;
};

Pad* g_pad = nullptr;
std::string g_typed;
std::vector<int> g_wheel;

void Frame() {
  QSleep(10);
  // Everything is drawn "into the front buffer"; the frame presents it.
  app->GetShell()->Paint(nullptr);
  QCanvas* cv = g_pad->GetCanvas();
  if (g_pad->presses > 0)
    cv->SetColor(0, 255, 0, 255);
  else
    cv->SetColor(255, 0, 0, 255);
  cv->Rectfill(0, 0, g_pad->GetWidth(), g_pad->GetHeight());
  QCanvas* shell = app->GetShell()->GetCanvas();
  if (!g_typed.empty() && shell->GetFont()) {
    shell->SetColor(0, 0, 0, 255);
    shell->Text(g_typed.c_str(), 10, 10);
  }
}

std::string Report() {
  std::string r = "typed=";
  char hex[8];
  for (unsigned char c : g_typed) {
    std::snprintf(hex, sizeof hex, "%02x ", c);
    r += hex;
  }
  r += "\nwheel=";
  for (int w : g_wheel) r += std::to_string(w) + " ";
  r += "\npresses=" + std::to_string(g_pad->presses);
  r += "\ndoubles=" + std::to_string(g_pad->doubles);
  r += std::string("\nscreenshot=") + (QFileExists("ui00001.tga") ? "yes" : "no") + "\n";
  return r;
}

bool Expected() {
  return g_typed == "aB\xEB" && g_wheel == std::vector<int>{120, -120, -120} && g_pad->presses == 2 &&
         g_pad->doubles == 1 && QFileExists("ui00001.tga");
}

bool OnEvent(QEvent* e) {
  // FRAMEDEMO_TRACE=1 lists every event that reaches the program.
  static const bool trace = std::getenv("FRAMEDEMO_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "event %d n=0x%x x=%d y=%d\n", e->type, e->n, e->x, e->y);
  switch (e->type) {
    case QEvent::KEYPRESS:
      if (unsigned char c = QKeyToChar(e->n)) g_typed += char(c);
      return false;
    case QEvent::WHEEL:
      g_wheel.push_back(e->y);
      return true;
    case QEvent::CLOSE: {
      const std::string r = Report();
      QWriteFile("framedemo.txt", r.data(), int(r.size()));
      // Unexpected input: end with a failure code; else the frame's own
      // handling of an unhandled close ends the program with 0.
      if (!Expected()) {
        std::fputs(r.c_str(), stderr);
        app->Exit(3);
      }
      return false;
    }
    default:
      return false;
  }
}

void OnExit() {
  delete g_pad;
  g_pad = nullptr;
}

void CleanUp() {
  const char line[] = "cleanup=yes\n";
  FILE* f = QFOpen("framedemo.txt", "ab");
  if (f) {
    std::fwrite(line, 1, sizeof line - 1, f);
    QFClose(f);
  }
}
}  // namespace

int main() {
  QApp* a = new QApp("framedemo", "Frame demo");
  a->SetWindowRect(QRect(0, 0, 400, 300));
  a->PrefNoBC();
  a->Create();
  g_pad = new Pad();
  g_pad->Create();
  a->SetIdleProc(Frame);
  a->SetEventProc(OnEvent);
  a->SetExitProc(OnExit);
  a->AddCleanupProc(CleanUp);
  a->Run();
}
